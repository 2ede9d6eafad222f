// The case mapping of single units: the tables against their own rules and
// against ICU's simple case mapping, and the units whose mapping changes
// script or would change length under full case mapping.
#include "vm/values/strings/UnicodeCase.h"
#include "vm/values/strings/UnicodeCaseTables.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

namespace tolvane {
namespace {

using caseTables::kLowerSearch;
using caseTables::kUpperSearch;

std::string hex(uint32_t unit)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04X", unit);
    return text;
}

struct Direction {
    const char* name;
    uint16_t (*map)(uint16_t);
    UChar32 (*icu)(UChar32);
    // The units this mapping changes differently from ICU's simple mapping,
    // with the reason:
    //   U+03C2   final sigma: the Greek range rule moves it to U+03A2, where
    //            no character is assigned (and U+03A2 back);
    //   U+03F2   lunate sigma: upper case U+03A3 here; Unicode has given it
    //            its own capital, U+03F9, since version 4.0;
    //   U+10A0.. Georgian capitals: lower case in the Mkhedruli letters
    //            U+10D0.. here; Unicode maps them to Nuskhuri (U+2D00..)
    //            since version 4.1.
    std::set<uint32_t> differences;
    // The Unicode 3.1 case pairs the mapping leaves out.
    std::set<uint32_t> unmapped;
};

std::set<uint32_t> georgianCapitalsAndCapitalSigmaGap()
{
    std::set<uint32_t> units = {0x03A2};
    for (uint32_t u = 0x10A0; u <= 0x10C5; ++u)
        units.insert(u);
    return units;
}

const Direction kUpper{"upper", unicodeToUpperCase, u_toupper, {0x03C2, 0x03F2}, {0x00B5}};
const Direction kLower{"lower", unicodeToLowerCase, u_tolower, georgianCapitalsAndCapitalSigmaGap(), {}};

class CaseDirection : public ::testing::TestWithParam<const Direction*> {};

// Whether a unit was assigned by Unicode 3.1, the version whose case pairs
// the mapping holds.
bool assignedBy31(UChar32 unit)
{
    UVersionInfo age;
    u_charAge(unit, age);
    return u_charType(unit) != U_UNASSIGNED && (age[0] < 3 || (age[0] == 3 && age[1] <= 1));
}

// Every unit the mapping changes, it changes as Unicode does, apart from the
// listed units; and every case pair of Unicode 3.1 is mapped, apart from the
// micro sign, whose upper case is Greek.
TEST_P(CaseDirection, AgreesWithUnicodeAndHoldsEveryPairOfItsVersion)
{
    const Direction& d = *GetParam();
    std::set<uint32_t> differing;
    std::set<uint32_t> unmapped;
    for (uint32_t u = 0; u <= 0xFFFF; ++u) {
        const uint16_t result = d.map(static_cast<uint16_t>(u));
        const UChar32 expected = d.icu(static_cast<UChar32>(u));
        if (result != u && static_cast<UChar32>(result) != expected)
            differing.insert(u);
        if (result == u && expected != static_cast<UChar32>(u) && assignedBy31(static_cast<UChar32>(u))
            && assignedBy31(expected))
            unmapped.insert(u);
    }
    EXPECT_EQ(differing, d.differences) << d.name;
    EXPECT_EQ(unmapped, d.unmapped) << d.name;
}

INSTANTIATE_TEST_SUITE_P(Directions, CaseDirection, ::testing::Values(&kUpper, &kLower),
                         [](const auto& info) { return std::string(info.param->name); });

TEST(CaseTables, Latin1TablesFollowTheirRule)
{
    for (uint32_t u = 0; u < caseTables::kLatin1Units; ++u) {
        const bool asciiLower = u >= 'a' && u <= 'z';
        const bool latinLower = u >= 0xE0 && u != 0xF7;
        const bool asciiUpper = u >= 'A' && u <= 'Z';
        const bool latinUpper = u >= 0xC0 && u <= 0xDE && u != 0xD7;
        EXPECT_EQ(caseTables::kLatin1Upper[u], asciiLower || latinLower ? u - 0x20 : u) << hex(u);
        EXPECT_EQ(caseTables::kLatin1Lower[u], asciiUpper || latinUpper ? u + 0x20 : u) << hex(u);
        // ASCII stays ASCII, the rest of Latin-1 stays in 0x80..0xFE.
        EXPECT_EQ(caseTables::kLatin1Upper[u] < 0x80, u < 0x80) << hex(u);
        EXPECT_EQ(caseTables::kLatin1Lower[u] < 0x80, u < 0x80) << hex(u);
    }
}

// The search tables are consulted after the range rules: an entry that a
// rule decides first would be dead, and a key out of order would be missed
// by the binary search.
TEST(CaseTables, EverySearchTableEntryIsReachedInOrder)
{
    struct Table {
        const CasePair* begin;
        const CasePair* end;
        uint16_t (*map)(uint16_t);
    };
    for (const Table& t : {Table{kUpperSearch.begin(), kUpperSearch.end(), unicodeToUpperCase},
                           Table{kLowerSearch.begin(), kLowerSearch.end(), unicodeToLowerCase}}) {
        EXPECT_TRUE(std::is_sorted(t.begin, t.end, [](const CasePair& a, const CasePair& b) { return a.key < b.key; }));
        EXPECT_EQ(std::adjacent_find(t.begin, t.end, [](const CasePair& a, const CasePair& b) { return a.key == b.key; }),
                  t.end);
        for (const CasePair* pair = t.begin; pair != t.end; ++pair)
            EXPECT_EQ(t.map(pair->key), pair->value) << hex(pair->key);
    }
    EXPECT_EQ(kUpperSearch.size(), caseTables::kUpperSearchPairs);
    EXPECT_EQ(kLowerSearch.size(), caseTables::kLowerSearchPairs);
}

struct UnitCase {
    uint16_t unit;
    uint16_t upper;
    uint16_t lower;
    const char* why;
};

std::ostream& operator<<(std::ostream& out, const UnitCase& c)
{
    return out << "U+" << hex(c.unit) << " (" << c.why << ")";
}

class UnitCaseMapping : public ::testing::TestWithParam<UnitCase> {};

TEST_P(UnitCaseMapping, MapsOneUnitToOne)
{
    const UnitCase& c = GetParam();
    EXPECT_EQ(hex(unicodeToUpperCase(c.unit)), hex(c.upper)) << c;
    EXPECT_EQ(hex(unicodeToLowerCase(c.unit)), hex(c.lower)) << c;
}

INSTANTIATE_TEST_SUITE_P(
    Units, UnitCaseMapping,
    ::testing::Values(
        UnitCase{'a', 'A', 'a', "ASCII"}, UnitCase{'Z', 'Z', 'z', "ASCII"}, UnitCase{'@', '@', '@', "before A"},
        UnitCase{'[', '[', '[', "after Z"}, UnitCase{0xE9, 0xC9, 0xE9, "e acute"},
        UnitCase{0xF7, 0xF7, 0xF7, "division sign"}, UnitCase{0xD7, 0xD7, 0xD7, "multiplication sign"},
        UnitCase{0xFE, 0xDE, 0xFE, "thorn"},
        // Upper cases that need another script or two characters stay.
        UnitCase{0xB5, 0xB5, 0xB5, "micro sign"}, UnitCase{0xDF, 0xDF, 0xDF, "sharp s: SS in full mapping"},
        UnitCase{0xFF, 0x0178, 0xFF, "y diaeresis leaves Latin-1"},
        UnitCase{0x0130, 0x0130, 'i', "dotted capital I: i and a dot in full mapping"},
        UnitCase{0x0131, 'I', 0x0131, "dotless i"}, UnitCase{0x017F, 'S', 0x017F, "long s"},
        UnitCase{0x0149, 0x0149, 0x0149, "n with apostrophe: two characters in full mapping"},
        UnitCase{0x01C5, 0x01C4, 0x01C6, "title case DZ with caron"},
        UnitCase{0x01F0, 0x01F0, 0x01F0, "j with caron: two characters in full mapping"},
        UnitCase{0x0221, 0x0221, 0x0221, "d with curl, no capital"},
        UnitCase{0x0220, 0x0220, 0x0220, "N with long right leg"},
        UnitCase{0x0345, 0x0399, 0x0345, "combining ypogegrammeni to a capital letter"},
        UnitCase{0x03C2, 0x03A2, 0x03C2, "final sigma to the unassigned U+03A2"},
        UnitCase{0x03A3, 0x03A3, 0x03C3, "capital sigma"}, UnitCase{0x0390, 0x0390, 0x0390, "iota with dialytika and tonos"},
        UnitCase{0x03F4, 0x03F4, 0x03B8, "capital theta symbol"},
        UnitCase{0x1FB3, 0x1FBC, 0x1FB3, "alpha with ypogegrammeni: two characters in full mapping"},
        UnitCase{0x1FBE, 0x0399, 0x1FBE, "prosgegrammeni"},
        UnitCase{0x1F80, 0x1F88, 0x1F80, "alpha with psili and ypogegrammeni"},
        UnitCase{0x0483, 0x0483, 0x0483, "combining titlo inside the Cyrillic pairs"},
        UnitCase{0x0450, 0x0400, 0x0450, "ie with grave"}, UnitCase{0x0410, 0x0410, 0x0430, "Cyrillic A"},
        UnitCase{0x0561, 0x0531, 0x0561, "Armenian ayb"}, UnitCase{0x0587, 0x0587, 0x0587, "Armenian ech yiwn ligature"},
        UnitCase{0x10A0, 0x10A0, 0x10D0, "Georgian capital to another script block"},
        UnitCase{0x10D0, 0x10D0, 0x10D0, "Georgian letter without an upper case"},
        UnitCase{0x1E9B, 0x1E60, 0x1E9B, "long s with dot above"},
        UnitCase{0x1E96, 0x1E96, 0x1E96, "h with line below: two characters in full mapping"},
        UnitCase{0x2126, 0x2126, 0x03C9, "ohm sign to Greek omega"}, UnitCase{0x212A, 0x212A, 'k', "Kelvin sign to ASCII"},
        UnitCase{0x212B, 0x212B, 0xE5, "angstrom sign to Latin-1"},
        UnitCase{0x2170, 0x2160, 0x2170, "small roman numeral one"},
        UnitCase{0x24D0, 0x24B6, 0x24D0, "circled a"}, UnitCase{0xFF41, 0xFF21, 0xFF41, "fullwidth a"},
        UnitCase{0xFB00, 0xFB00, 0xFB00, "ff ligature: two characters in full mapping"},
        UnitCase{0xD83D, 0xD83D, 0xD83D, "a surrogate"}, UnitCase{0xFFFF, 0xFFFF, 0xFFFF, "the last unit"}));

}  // namespace
}  // namespace tolvane
