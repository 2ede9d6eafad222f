#include "player/foundation/text/ZinthString.h"

#include "player/foundation/numeric/FloatingPointHelpers.h"
#include "player/foundation/text/CaseFolding.h"
#include "vm/gc/SystemAlloc.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <cassert>
#include <cstring>
#include <limits>
#include <utility>

namespace {

// The empty text of every string assigned "" or null: costs no allocation.
// It is only ever read; every path that frees or writes a buffer checks for it.
constexpr char kSharedEmptyByte = '\0';

char* sharedEmptyBuffer() {
    return const_cast<char*>(&kSharedEmptyByte);
}

// Growth slack: a fixed 256 bytes while the buffer is small, then half the
// current size, so appends stay amortised without wasting memory on short text.
constexpr int32_t kSmallGrowthSlack = 256;
constexpr int32_t kHalvingGrowthFrom = 1024;

int64_t grownSize(int64_t needed, int32_t currentSize) {
    if (currentSize < kHalvingGrowthFrom) {
        return needed + kSmallGrowthSlack;
    }
    return needed + currentSize / 2;
}

}  // namespace

ZinthString::ZinthString(int capacity) {
    assert(capacity >= 0);
    if (capacity <= 0) {
        return;
    }
    m_buf = static_cast<char*>(Krgc::systemAlloc(static_cast<size_t>(capacity)));
    if (!m_buf) {
        return;
    }
    m_buf[0] = '\0';
    m_size = capacity;
}

ZinthString::ZinthString(const char* text) {
    assign(text, -1);
}

ZinthString::ZinthString(const tolvane::String* s) {
    assignFromString(s);
}

ZinthString::ZinthString(const ZinthString& other) {
    assignString(other);
}

ZinthString::ZinthString(ZinthString&& other) noexcept
    : m_buf(std::exchange(other.m_buf, nullptr)),
      m_len(std::exchange(other.m_len, 0)),
      m_size(std::exchange(other.m_size, 0)) {}

ZinthString::ZinthString(const ZinthString& src, int start, int end) {
    if (end == -1) {
        end = src.m_len - 1;
    }
    if (start < 0 || start >= src.m_len || end < start || end >= src.m_len) {
        return;
    }
    assign(src.m_buf + start, end - start + 1);
}

ZinthString::~ZinthString() {
    clear();
}

ZinthString& ZinthString::operator=(const char* text) {
    assign(text, -1);
    return *this;
}

ZinthString& ZinthString::operator=(const ZinthString& other) {
    if (&other != this) {
        assignString(other);
    }
    return *this;
}

ZinthString& ZinthString::operator=(ZinthString&& other) noexcept {
    if (&other != this) {
        clear();
        m_buf = std::exchange(other.m_buf, nullptr);
        m_len = std::exchange(other.m_len, 0);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

void ZinthString::releaseBuffer() {
    if (m_buf && m_buf != sharedEmptyBuffer()) {
        Krgc::systemFree(m_buf);
    }
}

void ZinthString::clear() {
    releaseBuffer();
    m_buf = nullptr;
    m_len = 0;
    m_size = 0;
}

bool ZinthString::usesSharedEmptyBuffer() const {
    return m_buf == sharedEmptyBuffer();
}

void ZinthString::assign(const char* text, int n) {
    size_t len = text ? std::strlen(text) : 0;
    if (n >= 0 && len > static_cast<size_t>(n)) {
        len = static_cast<size_t>(n);
    }
    if (len == 0) {
        clear();
        m_buf = sharedEmptyBuffer();
        m_size = 1;
        return;
    }
    assert(len < static_cast<size_t>(std::numeric_limits<int32_t>::max()));
    if (static_cast<int64_t>(len) + 1 > m_size) {
        // The text cannot lie inside a buffer too small to hold it, so the old
        // buffer may go before the copy.
        clear();
        m_buf = static_cast<char*>(Krgc::systemAlloc(len + 1));
        if (!m_buf) {
            return;
        }
        m_size = static_cast<int32_t>(len + 1);
    }
    // The text may be a part of this very string (assigning a suffix of itself).
    std::memmove(m_buf, text, len);
    m_buf[len] = '\0';
    m_len = static_cast<int32_t>(len);
}

void ZinthString::assignFromString(const tolvane::String* s) {
    if (!s || s->isEmpty()) {
        assign(nullptr, -1);
        return;
    }
    // The conversion holder takes a mutable string only to remember that an
    // 8-bit text turned out to be seven-bit; the text itself is not changed.
    tolvane::StringUtf8Buffer utf8(const_cast<tolvane::String*>(s));
    assign(utf8.c_str(), utf8.length());
}

void ZinthString::assignString(const ZinthString& other) {
    if (&other == this) {
        return;
    }
    if (other.m_buf) {
        assign(other.m_buf, -1);
    } else {
        clear();
    }
}

bool ZinthString::appendBytes(const char* bytes, int k) {
    assert(k >= 0);
    const int64_t needed = int64_t{m_len} + k + 1;
    if (needed >= m_size) {
        const int64_t newSize = grownSize(needed, m_size);
        if (newSize > std::numeric_limits<int32_t>::max()) {
            return false;
        }
        char* grown = static_cast<char*>(Krgc::systemAlloc(static_cast<size_t>(newSize)));
        if (!grown) {
            return false;
        }
        if (m_buf) {
            std::memcpy(grown, m_buf, static_cast<size_t>(m_len) + 1);
        }
        // The appended bytes are copied before the old buffer goes: they may
        // come from this string itself (s.append(s.buffer())).
        std::memcpy(grown + m_len, bytes, static_cast<size_t>(k));
        releaseBuffer();
        m_buf = grown;
        m_size = static_cast<int32_t>(newSize);
    } else {
        std::memmove(m_buf + m_len, bytes, static_cast<size_t>(k));
    }
    m_len += k;
    m_buf[m_len] = '\0';
    return true;
}

void ZinthString::appendChar(char c) {
    appendBytes(&c, 1);
}

void ZinthString::appendN(const char* text, int n) {
    // A negative count is a caller's mistake; taking it as a length would write
    // before the buffer, so it appends nothing.
    if (!text || n < 0) {
        return;
    }
    appendBytes(text, static_cast<int>(strnlen(text, static_cast<size_t>(n))));
}

void ZinthString::append(const char* text) {
    appendN(text, std::numeric_limits<int>::max());
}

void ZinthString::appendThreeChars(const char* text) {
    if (!text) {
        return;
    }
    appendBytes(text, 3);
}

void ZinthString::truncate(int length) {
    if (static_cast<uint32_t>(length) >= static_cast<uint32_t>(m_len)) {
        return;
    }
    m_buf[length] = '\0';
    m_len = length;
}

void ZinthString::toUpperCase() {
    if (!m_buf) {
        return;
    }
    for (char* p = m_buf; *p; ++p) {
        *p = static_cast<char>(foldToUpper(static_cast<uint8_t>(*p)));
    }
}

void ZinthString::toLowerCase() {
    if (!m_buf) {
        return;
    }
    for (char* p = m_buf; *p; ++p) {
        *p = static_cast<char>(foldToLower(static_cast<uint8_t>(*p)));
    }
}

double ZinthString::charCodeAt(int index) const {
    if (index < 0 || index >= m_len) {
        return quietNaN();
    }
    return static_cast<double>(static_cast<int8_t>(m_buf[index]));
}

bool ZinthString::equals(const ZinthString& other) const {
    if (&other == this) {
        return true;
    }
    if (m_buf && other.m_buf) {
        return std::strcmp(m_buf, other.m_buf) == 0;
    }
    return !m_buf && !other.m_buf;
}

bool ZinthString::equalsCString(const char* text) const {
    if (m_buf == text) {
        return true;
    }
    if (!m_buf || !text) {
        return false;
    }
    return std::strcmp(m_buf, text) == 0;
}

bool ZinthString::operator<(const ZinthString& other) const {
    if (&other == this) {
        return false;
    }
    if (m_buf) {
        return other.m_buf && std::strcmp(m_buf, other.m_buf) < 0;
    }
    return other.m_buf && other.m_buf[0] != '\0';
}
