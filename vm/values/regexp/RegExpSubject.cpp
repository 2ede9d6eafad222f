/*
 * Converts between byte offsets in a UTF-8 copy and indices of the string it came from.
 * Conversions move one cached pair (index and byte) forward over the string's units, so their cost
 * depends on the order in which they are asked for. startWalk prepares that pair, walk moves it
 * and the callers read it back; pure ASCII subjects skip all of this.
 */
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

// m_pureAscii reads m_utf8, so m_utf8 must stay declared before it. Equal lengths prove ASCII
// because other characters take more bytes than units: "é" is one unit but two bytes.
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
    if (m_pendingAnchor >= 0) {
        const int32_t byteOffset = m_pendingAnchor;
        // Cleared before the walk: walkToByte comes back through startWalk and would otherwise
        // take the same anchor again without end.
        m_pendingAnchor = -1;
        m_anchorIndex = walkToByte(byteOffset);
        m_anchorByte = m_cachedByte;
    }
    if (!beyond())
        return;
    m_cachedIndex = m_anchorIndex;
    m_cachedByte = m_anchorByte;
    // The target may lie before the anchor too; only the start of the string is then certain to be
    // behind it.
    if (beyond())
        m_cachedIndex = m_cachedByte = m_anchorIndex = m_anchorByte = 0;
}

void RegExpSubject::anchor(int32_t byteOffset)
{
    if (!m_pureAscii)
        m_pendingAnchor = byteOffset < length() ? byteOffset : length();
}

// Each character takes the units and bytes the encoder gives it.
template <class Unit, class Done>
void RegExpSubject::walkUnits(const Unit* units, Done done)
{
    const int32_t end = m_string->length();
    int32_t index = m_cachedIndex;
    int32_t byte = m_cachedByte;
    // Whole characters are stepped, so a target inside one ends after it. For units 0x41, 0xD83D,
    // 0xDE00 the pair goes (0,0), (1,1), (3,5), and asking for index 2 gives byte 5.
    while (index < end && !done(index, byte)) {
        const uint32_t unit = units[index];
        if (unit < 0x80) {
            index += 1;
            byte += 1;
        } else if (unit < 0x800) {
            index += 1;
            byte += 2;
        } else if (isHighSurrogate(unit) && index + 1 < end) {
            // The next unit goes with it: a pair (four bytes) or U+FFFD.
            byte += isLowSurrogate(units[index + 1]) ? 4 : 3;
            index += 2;
        } else {
            index += 1;
            byte += 3;
        }
    }
    m_cachedIndex = index;
    m_cachedByte = byte;
}

template <class Done>
void RegExpSubject::walk(Done done)
{
    if (m_string->is8Bit())
        walkUnits(m_string->chars8(), done);
    else
        walkUnits(m_string->chars16(), done);
}

int32_t RegExpSubject::walkToByte(int32_t byteOffset)
{
    startWalk([&] { return m_cachedByte > byteOffset; });
    walk([byteOffset](int32_t, int32_t byte) { return byte >= byteOffset; });
    return m_cachedIndex;
}

int32_t RegExpSubject::indexOfByte(int32_t byteOffset)
{
    if (m_pureAscii)
        return byteOffset;
    return walkToByte(byteOffset < length() ? byteOffset : length());
}

int32_t RegExpSubject::byteOfIndex(int32_t index)
{
    if (m_pureAscii)
        return index;
    startWalk([&] { return m_cachedIndex > index; });
    walk([index](int32_t at, int32_t) { return at >= index; });
    return m_cachedByte;
}

String* RegExpSubject::piece(int32_t start, int32_t end)
{
    if (m_pureAscii)
        return m_string->substringByIndex(start, end);
    // The start is converted first so that the walk to the end continues from it.
    const int32_t first = indexOfByte(start);
    return m_string->substringByIndex(first, indexOfByte(end));
}

}  // namespace tolvane
