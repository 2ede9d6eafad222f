#include "vm/values/regexp/RegExpSubject.h"

#include "vm/values/strings/String.h"
#include "vm/values/strings/UtfConversion.h"

#include <cassert>

namespace tolvane {

namespace {

// PCRE is told not to check subjects (debug builds check them here): the encoder never writes surrogate
// values or broken sequences (a broken pair becomes U+FFFD).
[[maybe_unused]] bool isCheckedUtf8(const uint8_t* bytes, int32_t length)
{
    for (int32_t i = 0; i < length;) {
        uint32_t value = 0;
        const int32_t n = decodeUtf8Sequence(bytes + i, length - i, true, value);
        if (n <= 0 || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
            return false;
        i += n;
    }
    return true;
}

}  // namespace

RegExpSubject::RegExpSubject(String* subject)
    : m_string(subject)
    , m_utf8(subject)
    , m_pureAscii(m_utf8.length() == subject->length())
{
#ifdef TOLVANE_CHECK_REGEXP_SUBJECTS
    assert((m_pureAscii || isCheckedUtf8(m_utf8.bytes(), m_utf8.length())) && "subjects are valid UTF-8");
#endif
}

template <class Beyond>
void RegExpSubject::startWalk(Beyond beyond)
{
    if (!beyond())
        return;
    m_cachedIndex = m_anchorIndex;
    m_cachedByte = m_anchorByte;
    if (beyond())
        m_cachedIndex = m_cachedByte = m_anchorIndex = m_anchorByte = 0;
}

void RegExpSubject::anchor(int32_t byteOffset)
{
    m_anchorIndex = indexOfByte(byteOffset);
    m_anchorByte = m_pureAscii ? byteOffset : m_cachedByte;
}

void RegExpSubject::step(int32_t& units, int32_t& bytes) const
{
    const int32_t i = m_cachedIndex;
    const uint32_t unit = m_string->charCodeAt(i);
    units = 1;
    if (unit < 0x80) {
        bytes = 1;
    } else if (unit < 0x800) {
        bytes = 2;
    } else if (isHighSurrogate(unit) && i + 1 < m_string->length()) {
        // The next unit goes with it: a pair (four bytes) or U+FFFD.
        units = 2;
        bytes = isLowSurrogate(m_string->charCodeAt(i + 1)) ? 4 : 3;
    } else {
        bytes = 3;
    }
}

int32_t RegExpSubject::indexOfByte(int32_t byteOffset)
{
    if (m_pureAscii)
        return byteOffset;
    if (byteOffset > length())
        byteOffset = length();
    startWalk([&] { return m_cachedByte > byteOffset; });
    while (m_cachedByte < byteOffset) {
        int32_t units;
        int32_t bytes;
        step(units, bytes);
        m_cachedIndex += units;
        m_cachedByte += bytes;
    }
    return m_cachedIndex;
}

int32_t RegExpSubject::byteOfIndex(int32_t index)
{
    if (m_pureAscii)
        return index;
    startWalk([&] { return m_cachedIndex > index; });
    const int32_t end = m_string->length();
    while (m_cachedIndex < index && m_cachedIndex < end) {
        int32_t units;
        int32_t bytes;
        step(units, bytes);
        m_cachedIndex += units;
        m_cachedByte += bytes;
    }
    return m_cachedByte;
}

String* RegExpSubject::piece(int32_t start, int32_t end)
{
    if (m_pureAscii)
        return m_string->substringByIndex(start, end);
    const int32_t first = indexOfByte(start);
    return m_string->substringByIndex(first, indexOfByte(end));
}

}  // namespace tolvane
