// Ordering, matching against 8-bit text and searching. Every operation reads
// the characters where they lie, in whichever widths the two sides have: the
// loops are templates over the unit types, instantiated for the four width
// combinations.
#include "vm/values/strings/String.h"

#include "vm/values/strings/UnicodeCase.h"

#include <algorithm>
#include <cmath>

namespace tolvane {
namespace {

template <class A, class B>
bool sameUnitsIgnoringCase(const A* a, const B* b, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        if (unicodeToUpperCase(a[i]) != unicodeToUpperCase(b[i]))
            return false;
    }
    return true;
}

// Whether the needle stands at position p of the haystack: first unit, then
// the rest.
template <class H, class N>
bool occursAt(const H* haystack, int32_t p, const N* needle, int32_t needleLength)
{
    return haystack[p] == needle[0] && sameUnits(haystack + p + 1, needle + 1, needleLength - 1);
}

// The first p in [first, last] where the needle occurs, else -1.
template <class H, class N>
int32_t searchForward(const H* haystack, int32_t first, int32_t last, const N* needle, int32_t needleLength)
{
    for (int32_t p = first; p <= last; ++p) {
        if (occursAt(haystack, p, needle, needleLength))
            return p;
    }
    return -1;
}

// The first p going down from last to 0 where the needle occurs, else -1.
template <class H, class N>
int32_t searchBackward(const H* haystack, int32_t last, const N* needle, int32_t needleLength)
{
    for (int32_t p = last; p >= 0; --p) {
        if (occursAt(haystack, p, needle, needleLength))
            return p;
    }
    return -1;
}

const uint8_t* latin1Units(const char* text)
{
    return reinterpret_cast<const uint8_t*>(text);
}

}  // namespace

int32_t String::compareRange(const String* other, int32_t start, int32_t length) const
{
    assert(other && start >= 0);
    if (this == other)
        return 0;
    const int32_t otherLength = other->m_length;
    // Two empty texts are equal, whichever objects hold them.
    if (start >= otherLength)
        return m_length == 0 && start == 0 ? 0 : -1;
    if (length < 1 || length > otherLength)
        length = otherLength;

    // Callers keep the compared units within other; should they not, the
    // reading stops at other's end, and this string, which goes on, is the
    // longer one.
    const int32_t wanted = std::min(m_length, length);
    const int32_t compared = std::min(wanted, otherLength - start);
    const CodeUnitView mine = view();
    const CodeUnitView theirs = other->view();
    const int32_t at = mine.visit([&](auto* a, int32_t) {
        return theirs.visit([&](auto* b, int32_t) { return firstMismatch(a, b + start, compared); });
    });
    if (at < compared)
        return static_cast<int32_t>(other->charCodeAt(start + at)) - static_cast<int32_t>(charCodeAt(at));
    if (compared < wanted || m_length > length)
        return -1;
    return m_length < length ? 1 : 0;
}

bool String::matchesLatin1AtExact(const char* text, int32_t textLength, int32_t index) const
{
    if (!fitsLatin1At(text, textLength, index))
        return false;
    return view().visit([&](auto* units, int32_t) { return sameUnits(units + index, latin1Units(text), textLength); });
}

bool String::matchesLatin1At(const char* text, int32_t textLength, int32_t index) const
{
    if (!fitsLatin1At(text, textLength, index))
        return false;
    return view().visit(
        [&](auto* units, int32_t) { return sameUnitsIgnoringCase(units + index, latin1Units(text), textLength); });
}

bool String::fitsLatin1At(const char* text, int32_t& textLength, int32_t& index) const
{
    if (!text || index >= m_length)
        return false;
    if (textLength < 0)
        textLength = strlenChecked(text);
    index = std::max(index, 0);
    return textLength <= m_length - index;
}

int32_t String::indexOfLatin1(const char* text, int32_t textLength, int32_t start, int32_t end) const
{
    if (!text)
        return -1;
    if (textLength < 0)
        textLength = strlenChecked(text);
    end = std::clamp(end, 0, m_length);
    start = std::max(start, 0);
    if (start >= end)
        return -1;
    if (textLength == 0)
        return start;
    const int32_t last = end - textLength;
    return view().visit(
        [&](auto* units, int32_t) { return searchForward(units, start, last, latin1Units(text), textLength); });
}

int32_t String::indexOfCharCode(uint32_t code, int32_t start, int32_t end) const
{
    end = std::clamp(end, 0, m_length);
    start = std::max(start, 0);
    return view().visit([&](auto* units, int32_t) -> int32_t {
        for (int32_t p = start; p < end; ++p) {
            if (units[p] == code)
                return p;
        }
        return -1;
    });
}

int32_t String::indexOf(const String* substring, int32_t start) const
{
    if (!substring)
        return -1;
    start = std::clamp(start, 0, m_length);
    const int32_t needleLength = substring->m_length;
    if (needleLength == 0)
        return start;
    if (m_length < needleLength)
        return -1;
    const int32_t last = m_length - needleLength;
    const CodeUnitView needle = substring->view();
    return view().visit([&](auto* haystack, int32_t) {
        return needle.visit([&](auto* units, int32_t) { return searchForward(haystack, start, last, units, needleLength); });
    });
}

int32_t String::lastIndexOf(const String* substring, int32_t start) const
{
    if (!substring || start < 0)
        return -1;
    const int32_t needleLength = substring->m_length;
    if (needleLength == 0)
        return std::min(start, m_length);
    if (m_length < needleLength)
        return -1;
    const int32_t last = std::min(start, m_length - needleLength);
    const CodeUnitView needle = substring->view();
    return view().visit([&](auto* haystack, int32_t) {
        return needle.visit([&](auto* units, int32_t) { return searchBackward(haystack, last, units, needleLength); });
    });
}

// ---- The Number forms of the natives

int32_t String::indexOf(const String* substring, double start) const
{
    int32_t from;
    if (std::isnan(start))
        from = 0;
    else if (start <= -1)
        from = -1;
    else if (start >= m_length)
        from = m_length;
    else
        from = static_cast<int32_t>(start);
    return indexOf(substring, from);
}

int32_t String::lastIndexOf(const String* substring, double start) const
{
    int32_t from;
    if (start <= -1)
        from = -1;
    else if (std::isnan(start) || start >= m_length)
        from = m_length;
    else
        from = static_cast<int32_t>(start);
    return lastIndexOf(substring, from);
}

}  // namespace tolvane
