// Character access and the ECMAScript slicing operations. Number arguments are
// reduced to integers and clamped in doubles, so that no value, however
// large, wraps; the clamped indices then fit the string.
#include "vm/values/strings/String.h"

#include "vm/values/numbers/NumberFunctions.h"

#include <algorithm>
#include <cmath>

namespace tolvane {
namespace {

// A negative index counts back from the length; the result lies in [0, n].
int32_t clampIndex(int64_t index, int32_t n)
{
    return static_cast<int32_t>(index < 0 ? std::max<int64_t>(index + n, 0) : std::min<int64_t>(index, n));
}

double clampNumberIndex(double index, int32_t n)
{
    return index < 0 ? std::max(index + n, 0.0) : std::min(index, static_cast<double>(n));
}

// ToInteger, then clampNumberIndex.
int32_t clampedIndex(double value, int32_t n)
{
    return static_cast<int32_t>(clampNumberIndex(doubleToInteger(value), n));
}

// ToInteger, then clamped into [0, n].
int32_t boundedIndex(double value, int32_t n)
{
    return static_cast<int32_t>(std::clamp(doubleToInteger(value), 0.0, static_cast<double>(n)));
}

// The index a Number gives charAt and charCodeAt: NaN is 0, -1 and below and
// n and above are out of range (-1), anything else is truncated. The range
// is checked again after the truncation: -0.5 truncates to 0, which an
// empty string does not have.
int32_t characterIndex(double index, int32_t n)
{
    if (std::isnan(index))
        index = 0;
    if (index <= -1 || index >= n)
        return -1;
    const auto truncated = static_cast<int32_t>(index);
    return truncated < n ? truncated : -1;
}

}  // namespace

String* String::substrByIndex(int32_t start, int32_t count)
{
    start = clampIndex(start, m_length);
    count = clampIndex(count, m_length);
    const int32_t end = start < m_length - count ? start + count : m_length;
    return substringByIndex(start, end);
}

double String::charCodeAt(double index) const
{
    const int32_t at = characterIndex(index, m_length);
    return at < 0 ? NAN : charCodeAt(at);
}

String* String::charAt(double index)
{
    return _charAt(characterIndex(index, m_length));
}

String* String::_charAt(int32_t index)
{
    if (index < 0 || index >= m_length)
        return emptyResult();
    return oneCharString(charCodeAt(index));
}

String* String::slice(double start, double end)
{
    const int32_t s = clampedIndex(start, m_length);
    const int32_t e = clampedIndex(end, m_length);
    return substringByIndex(s, std::max(e, s));
}

String* String::_slice(int32_t start, int32_t end)
{
    const int32_t s = clampIndex(start, m_length);
    const int32_t e = clampIndex(end, m_length);
    return substringByIndex(s, std::max(e, s));
}

String* String::substring(double start, double end)
{
    const int32_t s = boundedIndex(start, m_length);
    const int32_t e = boundedIndex(end, m_length);
    return substringByIndex(std::min(s, e), std::max(s, e));
}

String* String::_substring(int32_t start, int32_t end)
{
    const int32_t s = std::clamp(start, 0, m_length);
    const int32_t e = std::clamp(end, 0, m_length);
    return substringByIndex(std::min(s, e), std::max(s, e));
}

String* String::substr(double start, double count)
{
    const int32_t s = clampedIndex(start, m_length);
    const auto e = static_cast<int32_t>(clampNumberIndex(s + doubleToInteger(count), m_length));
    return substringByIndex(s, std::max(e, s));
}

String* String::_substr(int32_t start, int32_t count)
{
    const int32_t s = clampIndex(start, m_length);
    // The sum of two 32-bit values is exact in 64 bits, as it is in a double.
    const int32_t e = count == INT32_MAX ? m_length : clampIndex(int64_t{s} + count, m_length);
    return substringByIndex(s, std::max(e, s));
}

}  // namespace tolvane
