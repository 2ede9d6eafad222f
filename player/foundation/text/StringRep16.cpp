#include "player/foundation/text/StringRep16.h"

#include "player/foundation/platform/CorePlayerServices.h"
#include "player/foundation/text/CStringCopy.h"
#include "player/foundation/text/CaseFolding.h"
#include "player/foundation/text/LegacyText.h"
#include "player/foundation/text/Utf16String.h"
#include "player/foundation/text/UtfConversion.h"
#include "vm/gc/GCBlockHeader.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/SystemAlloc.h"
#include "vm/values/strings/StringUtf16Buffer.h"
#include "vm/values/strings/UnicodeCase.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using Krgc::GC;

namespace {

constexpr int kStringAllocFlags = GC::kZero | GC::kContainsPointers;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

uint8_t codePageForVersion(int version) {
    return version < StringRep16::kFirstUnicodeVersion ? StringRep16::kLegacyCodePage : StringRep16::kUnicode;
}

void copyUnits(uint16_t* to, const uint16_t* from, int count) {
    if (count > 0) {
        std::memcpy(to, from, static_cast<size_t>(count) * sizeof(uint16_t));
    }
}

// The last step of every comparison: texts of the same codePage, or both pure
// ASCII, compare unit by unit; otherwise they differ.
int compareFlatUnits(const uint16_t* a, int aLength, uint8_t aCodePage, const uint16_t* b, int bLength,
                     uint8_t bCodePage) {
    if (aCodePage == bCodePage || (isAsciiUtf16(a, aLength) && isAsciiUtf16(b, bLength))) {
        return compareUtf16(a, b);
    }
    return 1;
}

// Four bytes, each moved to the low half of its unit (little-endian units).
uint64_t spreadFour(const uint8_t* bytes) {
    uint32_t four;
    std::memcpy(&four, bytes, sizeof four);
    uint64_t x = four;
    x = (x | (x << 16)) & 0x0000FFFF0000FFFFu;
    return (x | (x << 8)) & 0x00FF00FF00FF00FFu;
}

// Widens n bytes (n > 0) into n units: a text of eight bytes or more eight
// at a time, the last step overlapping the one before (it writes the same
// units again), a shorter one as two overlapping halves of four; never
// reading or writing past the n.
void widenAsciiBytes(uint16_t* units, const uint8_t* bytes, int n) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    if (n >= 8) {
        int i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const auto widenEight = [&](int at) {
            const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + at));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(units + at), _mm_unpacklo_epi8(eight, zero));
        };
#else
        const auto widenEight = [&](int at) {
            const uint64_t low = spreadFour(bytes + at);
            const uint64_t high = spreadFour(bytes + at + 4);
            std::memcpy(units + at, &low, sizeof low);
            std::memcpy(units + at + 4, &high, sizeof high);
        };
#endif
        for (; i + 8 <= n; i += 8) {
            widenEight(i);
        }
        if (i < n) {
            widenEight(n - 8);
        }
        return;
    }
    if (n >= 4) {
        const uint64_t head = spreadFour(bytes);
        const uint64_t tail = spreadFour(bytes + n - 4);
        std::memcpy(units + n - 4, &tail, sizeof tail);
        std::memcpy(units, &head, sizeof head);
        return;
    }
#endif
    for (int i = 0; i < n; ++i) {
        units[i] = bytes[i];
    }
}

bool isLowerCaseAscii(const uint16_t* units, int length) {
    for (int i = 0; i < length; ++i) {
        if (units[i] >= 0x80 || (units[i] >= 'A' && units[i] <= 'Z')) {
            return false;
        }
    }
    return true;
}

}  // namespace

// ---- Creation

// Six words: a short string with its units fits the size class the reader's
// texts are sized for (a 28-unit text in 112 bytes, not 120).
static_assert(sizeof(StringRep16) == 6 * sizeof(void*));

StringRep16::StringRep16(int length, uint8_t codePage) : m_length(length), m_codePage(codePage) {
    uint16_t* buffer = newUnitBuffer(length, false);
    buffer[length] = 0;
    m_chars = buffer;
}

StringRep16::StringRep16(int length, uint8_t codePage, InlineUnits) : m_length(length), m_codePage(codePage) {
    m_chars = const_cast<uint16_t*>(inlineUnits());
}

StringRep16::StringRep16(StringRep16* left, StringRep16* right) {
    right->flatten();
    const int64_t length = static_cast<int64_t>(left->m_length) + right->m_length;
    // Checked now: the length must stay a signed 32-bit count, and a longer
    // text could never be flattened.
    unitBufferBytes(length);
    m_length = static_cast<int32_t>(length);
    m_codePage = left->m_codePage;
    m_left = left;
    // A right part left a rope by a failed flatten has no buffer of its whole
    // text to share; this node then has none either and never flattens.
    if (right->isFlat() && right->hasInlineUnits()) {
        // Shared, units inside the right part would not keep it alive: the
        // node takes a copy of its own.
        uint16_t* copy = newUnitBuffer(right->m_length, false);
        copyUnits(copy, right->m_chars, right->m_length);
        copy[right->m_length] = 0;
        m_chars = copy;
    } else {
        m_chars = right->isFlat() ? right->m_chars.value() : nullptr;
    }
}

StringRep16::StringRep16(StringRep16* source, int start, int count) : m_codePage(source->m_codePage) {
    const uint16_t* units = source->chars();
    const int sourceLength = units ? source->m_length : 0;
    start = std::clamp(start, 0, sourceLength);
    count = std::clamp(count, 0, sourceLength - start);
    m_length = count;
    uint16_t* buffer = newUnitBuffer(count, false);
    copyUnits(buffer, units ? units + start : nullptr, count);
    buffer[count] = 0;
    m_chars = buffer;
}

StringRep16::~StringRep16() {
    Krgc::systemFree(m_utf8);
    m_utf8 = nullptr;
    // Runs for a string deleted outright and for a dead one that made its
    // UTF-8 form. The string is its own container: its fields are cleared
    // without looking the container up again for each.
    GC* gc = GC::GetGC(this);
    m_left.set(gc, this, nullptr);
    m_lowerCase.set(gc, this, nullptr);
    m_chars.set(gc, this, nullptr);
}

size_t StringRep16::unitBufferBytes(int64_t length) const {
    const int64_t bytes = (length + 1) * static_cast<int64_t>(sizeof(uint16_t));
    if (bytes > std::numeric_limits<uint32_t>::max()) {
        gc()->heap()->abortObjectTooLarge();
    }
    return static_cast<size_t>(bytes);
}

uint16_t* StringRep16::newUnitBuffer(int64_t length, bool canFail) {
    return static_cast<uint16_t*>(gc()->alloc(unitBufferBytes(length), canFail ? GC::kCanFail : 0));
}

StringRep16* StringRep16::newFlat(GC* gc, const uint16_t* units, int length, uint8_t codePage) {
    auto* s = new (gc, kStringAllocFlags) StringRep16(length, codePage);
    copyUnits(s->mutableChars(), units, length);
    return s;
}

StringRep16* StringRep16::createPlayerEmptyString(GC* gc) {
    return newFlat(gc, nullptr, 0, kUnicode);
}

StringRep16* StringRep16::createFromUtf16N(CorePlayerServices* player, const uint16_t* units, int n, int version) {
    int length = 0;
    while (units && length < n && units[length] != 0) {
        ++length;
    }
    if (length == 0) {
        return getEmptyStringRep16(player);
    }
    return newFlat(player->gc(), units, length, codePageForVersion(version));
}

StringRep16* StringRep16::createFromAsciiBytes(CorePlayerServices* player, const uint8_t* bytes, int n,
                                               int version) {
    if (n <= 0) {
        return getEmptyStringRep16(player);
    }
    // One block: the string and its units (zeroed, so the last unit is the
    // terminating zero).
    auto* s = new (player->gc(), inlineUnitBytes(n), kStringAllocFlags)
        StringRep16(n, codePageForVersion(version), InlineUnits{});
    widenAsciiBytes(s->mutableChars(), bytes, n);
    return s;
}

StringRep16* StringRep16::createFromUtf16(CorePlayerServices* player, const uint16_t* units, int version) {
    return createFromUtf16N(player, units, std::numeric_limits<int>::max(), version);
}

StringRep16* StringRep16::createFromCString(CorePlayerServices* player, const char* text, int version) {
    if (!text || text[0] == '\0') {
        return getEmptyStringRep16(player);
    }
    const size_t n = std::strlen(text);
    if (n > static_cast<size_t>(std::numeric_limits<int>::max() - 1)) {
        player->gc()->heap()->abortObjectTooLarge();
    }
    const int length = static_cast<int>(n);
    if (version < kFirstUnicodeVersion) {
        uint16_t* units = legacyBytesToNewUtf16(text, 0, length);
        StringRep16* s = createFromUtf16(player, units, version);
        Krgc::systemFree(units);
        return s;
    }
    uint16_t local[kLocalDecodeUnits];
    uint16_t* buffer = local;
    int capacity = kLocalDecodeUnits - 1;
    if (length >= kLocalDecodeUnits) {
        buffer = static_cast<uint16_t*>(Krgc::systemAlloc(2 * n + 2));
        capacity = length;
    }
    int count = utf8ToUtf16Buffer(reinterpret_cast<const uint8_t*>(text), length, buffer, capacity);
    // The decoder ends text cut short in the middle of a sequence with a zero
    // unit that it counts.
    if (count > 0 && buffer[count - 1] == 0) {
        --count;
    }
    StringRep16* s = createFromUtf16N(player, buffer, count, version);
    if (buffer != local) {
        Krgc::systemFree(buffer);
    }
    return s;
}

StringRep16* StringRep16::createFromString(CorePlayerServices* player, tolvane::String* s) {
    const tolvane::StringUtf16Buffer units(s);
    if (units.length() == 0) {
        return getEmptyStringRep16(player);
    }
    return newFlat(player->gc(), units.units(), units.length(), kUnicode);
}

StringRep16* StringRep16::concat(StringRep16* left, StringRep16* right) {
    if (int64_t{left->m_length} + right->m_length > kMaxLength) {
        return nullptr;
    }
    return new (left->gc(), kStringAllocFlags) StringRep16(left, right);
}

StringRep16* getEmptyStringRep16(CorePlayerServices* player) {
    return player->emptyStringRep16();
}

// ---- Reading

void StringRep16::flatten() {
    if (isFlat()) {
        return;
    }
    uint16_t* buffer = newUnitBuffer(m_length, true);
    if (!buffer) {
        return;
    }
    buffer[m_length] = 0;
    // Each node holds the units of its right part, which end where the whole
    // node ends; the first flat node met holds the start of the text.
    const StringRep16* node = this;
    for (;;) {
        const StringRep16* left = node->m_left;
        const int start = left ? left->m_length : 0;
        const int count = node->m_length - start;
        if (count > 0 && !node->m_chars.value()) {
            GC::freeObject(buffer);
            return;
        }
        copyUnits(buffer + start, node->m_chars, count);
        if (!left) {
            break;
        }
        node = left;
    }
    m_chars = buffer;
    m_left = nullptr;
}

const uint16_t* StringRep16::chars() {
    flatten();
    return isFlat() ? m_chars.value() : nullptr;
}

double StringRep16::charCodeAt(int index) {
    if (index < 0) {
        return kNaN;
    }
    if (index >= m_length) {
        return m_codePage == kLegacyCodePage ? 0 : kNaN;
    }
    const uint16_t* units = chars();
    return units ? units[index] : kNaN;
}

int StringRep16::compare(StringRep16* a, StringRep16* b) {
    if (a == b) {
        return 0;
    }
    const int aLength = a ? a->m_length : 0;
    if (!b || aLength == 0) {
        if (!b) {
            return aLength;
        }
        return b->isEmpty() ? 0 : 1;
    }
    if (b->isEmpty()) {
        return -1;
    }
    const uint16_t* aUnits = a->chars();
    const uint16_t* bUnits = b->chars();
    if (!aUnits || !bUnits) {
        return 1;
    }
    return compareFlatUnits(aUnits, a->m_length, a->m_codePage, bUnits, b->m_length, b->m_codePage);
}

int StringRep16::compareWithUnits(StringRep16* s, const uint16_t* units, uint8_t codePage) {
    if (s->m_chars.value() == units) {
        return 0;
    }
    if (!units) {
        return -1;
    }
    if (s->isEmpty()) {
        return units[0] != 0 ? 1 : 0;
    }
    if (units[0] == 0) {
        return -1;
    }
    const uint16_t* sUnits = s->chars();
    if (!sUnits) {
        return 1;
    }
    return compareFlatUnits(sUnits, s->m_length, s->m_codePage, units, -1, codePage);
}

bool StringRep16::substringEquals(StringRep16* s, int start, int end, StringRep16* other) {
    const int length = s->m_length;
    const bool otherEmpty = !other || other->isEmpty();
    if (end == -1 || end > length) {
        end = length;
    }
    start = std::max(start, 0);
    if (start >= end || start >= length) {
        return otherEmpty;
    }
    const int count = end - start;
    if (otherEmpty || count != other->m_length) {
        return false;
    }
    if (s->m_codePage == kUnicode && other->m_codePage == kUnicode) {
        const uint16_t* sUnits = s->chars();
        const uint16_t* otherUnits = other->chars();
        return sUnits && otherUnits && compareUtf16N(sUnits + start, otherUnits, count) == 0;
    }
    StringRep16* range = new (s->gc(), kStringAllocFlags) StringRep16(s, start, count);
    return compare(range, other) == 0;
}

int StringRep16::indexOfChar(StringRep16* s, uint16_t unit, int start) {
    const uint16_t* units = s->chars();
    if (!units) {
        return -1;
    }
    for (int i = std::max(start, 0); i < s->m_length; ++i) {
        if (units[i] == unit) {
            return i == s->m_length - 1 ? -1 : i - start;
        }
    }
    return -1;
}

bool StringRep16::startsWithAscii(StringRep16* s, const char* text) {
    const uint16_t* units = s->chars();
    if (!units || !text) {
        return true;
    }
    for (int i = 0; i < s->m_length && units[i] != 0 && text[i] != '\0'; ++i) {
        if (units[i] != static_cast<signed char>(text[i])) {
            return false;
        }
    }
    return true;
}

const char* StringRep16::utf8() {
    if (isEmpty()) {
        return nullptr;
    }
    if (!m_utf8) {
        m_utf8 = utf16ToNewUtf8(chars(), false);
        if (m_utf8) {
            // From now on the string owns memory that only its destructor
            // frees.
            *GC::stateByteOf(this) |= Krgc::kItemFinalize;
        }
    }
    return m_utf8;
}

char* StringRep16::toNewUtf8() {
    const char* text = utf8();
    return text ? copyCString(text) : nullptr;
}

char* StringRep16::toNewCString() {
    if (isEmpty()) {
        return nullptr;
    }
    if (m_codePage == kLegacyCodePage) {
        return utf16ToNewLegacyBytes(chars(), 0, m_length);
    }
    return toNewUtf8();
}

// ---- Deriving

bool StringRep16::append(StringRep16*& held, StringRep16* other) {
    if (!other || other->isEmpty()) {
        return true;
    }
    if (!held || held->isEmpty()) {
        held = other;
        return true;
    }
    StringRep16* joined = concat(held, other);
    if (!joined) {
        return false;
    }
    held = joined;
    return true;
}

StringRep16* StringRep16::substring(CorePlayerServices* player, StringRep16* s, int start, int end) {
    const int length = s->m_length;
    if (end == -1 || end > length) {
        end = length;
    }
    start = std::max(start, 0);
    if (length == 0 || start >= length || end - start <= 0) {
        return getEmptyStringRep16(player);
    }
    return new (s->gc(), kStringAllocFlags) StringRep16(s, start, end - start);
}

StringRep16* StringRep16::mapCase(StringRep16* s, bool upper) {
    if (s->isEmpty()) {
        return s;
    }
    const uint16_t* units = s->chars();
    StringRep16* mapped = newFlat(s->gc(), units, units ? s->m_length : 0, s->m_codePage);
    uint16_t* out = mapped->mutableChars();
    int i = 0;
    // ASCII by the folding table until the first unit beyond it; from there on
    // every unit through the Unicode mapping.
    for (; i < mapped->m_length && out[i] < 0x80; ++i) {
        const auto c = static_cast<uint8_t>(out[i]);
        out[i] = upper ? foldToUpper(c) : foldToLower(c);
    }
    for (; i < mapped->m_length; ++i) {
        out[i] = upper ? tolvane::unicodeToUpperCase(out[i]) : tolvane::unicodeToLowerCase(out[i]);
    }
    return mapped;
}

StringRep16* StringRep16::toLowerCase(StringRep16* s) {
    return mapCase(s, false);
}

StringRep16* StringRep16::toUpperCase(StringRep16* s) {
    return mapCase(s, true);
}

StringRep16* StringRep16::lowerCaseForm(CorePlayerServices* player, StringRep16* s) {
    if (StringRep16* twin = s->m_lowerCase) {
        return twin;
    }
    const uint16_t* units = s->chars();
    if (!units || isLowerCaseAscii(units, s->m_length)) {
        s->m_lowerCase = s;
        return s;
    }
    StringRep16* twin = player->internStringRep(toLowerCase(s));
    twin->m_lowerCase = twin;
    s->m_lowerCase = twin;
    return twin;
}
