// Case mapping: a range table gives each code point a mapping type and an
// argument; type 6 points at a special entry with whole upper, title and
// lower sequences, followed by an alternative entry when it has a condition.

#include "text/services/tykUnicode.h"

#include "text/services/tykRangeLookup.h"

namespace tyk {

namespace {
#include "text/services/ucd/Case.inc"

constexpr auto kCaseMapAscii = tykAsciiWords(kCaseMap);

enum Which { Upper, Lower };

// The bits of conditions that meet the entry's top four bits select the alternative word, which
// then supplies every field. With conditions 0 the first word is used. A length is two bits wide,
// so out must have room for three code points.
std::uint32_t special(std::uint32_t cp, std::uint32_t index, std::uint32_t conditions, Which which,
                      std::uint32_t* out)
{
    std::uint32_t word = kCaseSpecial[index];
    if ((word >> 28) & conditions)
        word = kCaseSpecial[index + 1];
    std::uint32_t upper = (word >> 26) & 3;
    std::uint32_t title = (word >> 24) & 3;
    std::uint32_t lower = (word >> 22) & 3;
    std::uint32_t first = word & 0xFFFF;
    std::uint32_t length = which == Upper ? upper : lower;
    // The units of one entry lie in the order upper, title, lower. With lengths 2, 2 and 1, the
    // lower sequence starts at first + 4.
    if (which == Lower)
        first += upper + title;
    if (length == 0) {
        out[0] = cp;
        return 1;
    }
    for (std::uint32_t i = 0; i < length; i++)
        out[i] = kCaseUnits[first + i];
    return length;
}

std::uint32_t map(std::uint32_t cp, std::uint32_t conditions, Which which, std::uint32_t* out)
{
    std::uint32_t word = tykPagedRangeLookup(kCaseMap, kCaseMapPages, kCaseMapAscii, cp);
    std::uint32_t type = word >> 29;
    std::uint32_t argument = (word >> 21) & 0xFF;
    std::uint32_t result = cp;
    bool odd = cp & 1;
    switch (type) {
    // Case pairs whose upper member is even: 0x100 and 0x101 map to each other, and a code point
    // already in the wanted case stays. Type 2 is the mirror, with the upper member odd.
    case 1:
        if (which == Upper ? odd : !odd)
            result = which == Upper ? cp - 1 : cp + 1;
        break;
    case 2:
        if (which == Upper ? !odd : odd)
            result = which == Upper ? cp - 1 : cp + 1;
        break;
    // Three neighbours in the order upper, title, lower, where argument is the position among
    // them. For 0x1C5 with argument 1, upper gives 0x1C4 and lower 0x1C6.
    case 3:
        result = which == Upper ? cp - argument : cp + 2 - argument;
        break;
    case 4:
        if (which == Upper)
            result = std::uint32_t(std::int32_t(cp) - kCaseDelta[argument]);
        break;
    case 5:
        if (which == Lower)
            result = std::uint32_t(std::int32_t(cp) + kCaseDelta[argument]);
        break;
    case 6:
        return special(cp, argument, conditions, which, out);
    // Returns a count of 0 and leaves out unwritten, so a caller must check the count before
    // reading out.
    case 7:
        return 0;
    default:
        break;
    }
    out[0] = result;
    return 1;
}

} // namespace

std::uint32_t tykToUpper(std::uint32_t cp, std::uint32_t conditions, std::uint32_t* out)
{
    return map(cp, conditions, Upper, out);
}

std::uint32_t tykToLower(std::uint32_t cp, std::uint32_t conditions, std::uint32_t* out)
{
    return map(cp, conditions, Lower, out);
}

} // namespace tyk
