// Verbose keyword lists: the bits and heap options each keyword switches,
// how tokens end, and which token is reported as unknown.
#include "vm/core/VerboseFlags.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvane {
namespace {

// Parses keyword lists and compares three results: the returned bits, the reported unknown token
// and the heap options. The unknown token comes back as a pointer into the caller's own list, so
// it is checked by offset, and the list has to outlive the comparison. Outputs are preset to wrong
// values before a call, which shows that the parser writes them even when it finds nothing to
// report.
struct ListCase {
    std::string list;
    uint32_t flags;
    // Offset of the reported unknown token, -1 for none.
    int unknownAt;
};

TEST(VerboseFlagsTest, KeywordListsGiveTheirBitsAndTheLastUnknownToken)
{
    // A token needs only to begin with a keyword, so "verifyall" counts as verify. With
    // "foo,bar,interp" both foo at 0 and bar at 4 are unknown, and the later one is reported. The
    // comma at the end of "verify," opens an empty token at offset 7, which is unknown as well.
    const ListCase cases[] = {
        {"parse,traits", kVerboseParse | kVerboseTraits, -1},
        {"verifyall", kVerboseVerify, -1},
        {"foo,verify", kVerboseVerify, 0},
        {"", 0, 0},
        {"parse verify", kVerboseParse, -1},
        {"verify,", kVerboseVerify, 7},
        {"foo,bar,interp", kVerboseInterp, 4},
        {"builtins,execpolicy", kVerboseBuiltins | kVerboseExecPolicy, -1},
        {"interp,parse,verify,traits", kVerboseInterp | kVerboseParse | kVerboseVerify | kVerboseTraits, -1},
        // A keyword must begin the token: a shorter token is no match.
        {"pars", 0, 0},
        // Control characters end the whole list.
        {"parse\ttraits", kVerboseParse, -1},
        {"parse\nfoo,traits", kVerboseParse, -1},
        // A byte of 128 or above ends the whole list.
        {"traits\x80,parse", kVerboseTraits, -1},
        {"\xC3\xA9,parse", 0, 0},
    };
    for (const ListCase& c : cases) {
        // A non-null start value that is never dereferenced; a list without unknown tokens must
        // reset it to null.
        const char* unknown = reinterpret_cast<const char*>(1);
        const uint32_t flags = parseVerboseFlags(c.list.c_str(), &unknown);
        EXPECT_EQ(flags, c.flags) << '"' << c.list << '"';
        if (c.unknownAt < 0)
            EXPECT_EQ(unknown, nullptr) << '"' << c.list << '"';
        else
            EXPECT_EQ(unknown, c.list.c_str() + c.unknownAt) << '"' << c.list << '"';
    }
}

TEST(VerboseFlagsTest, HeapKeywordsSetHeapOptionsAndNoBits)
{
    struct HeapCase {
        const char* list;
        VerboseHeapOptions expected;
    };
    const HeapCase cases[] = {
        {"memstats", {true, false, false}},
        {"sweep", {false, true, false}},
        {"occupancy", {false, false, true}},
        {"memstats,sweep,occupancy", {true, true, true}},
        {"sweeping,parse", {false, true, false}},
        {"traits", {false, false, false}},
    };
    for (const HeapCase& c : cases) {
        VerboseHeapOptions options;
        // Each option starts as the opposite of what is expected, so the parser has to write false
        // as well as true when it is handed an options object.
        options.memoryStatistics = !c.expected.memoryStatistics;
        options.eagerSweeping = !c.expected.eagerSweeping;
        options.heapVerbose = !c.expected.heapVerbose;
        const char* unknown = nullptr;
        const uint32_t flags = parseVerboseFlags(c.list, &unknown, &options);
        // Two rows also name parse or traits, so those bits are masked out; the heap keywords must
        // add no others.
        EXPECT_EQ(flags & ~uint32_t{kVerboseParse | kVerboseTraits}, 0u) << c.list;
        EXPECT_EQ(unknown, nullptr) << c.list;
        EXPECT_EQ(options.memoryStatistics, c.expected.memoryStatistics) << c.list;
        EXPECT_EQ(options.eagerSweeping, c.expected.eagerSweeping) << c.list;
        EXPECT_EQ(options.heapVerbose, c.expected.heapVerbose) << c.list;
    }
}

TEST(VerboseFlagsTest, EachKeywordOwnsOneDistinctBit)
{
    const char* keywords[] = {"parse", "verify", "interp", "traits", "builtins", "execpolicy"};
    uint32_t seen = 0;
    for (const char* keyword : keywords) {
        const char* unknown = nullptr;
        const uint32_t bit = parseVerboseFlags(keyword, &unknown);
        EXPECT_EQ(unknown, nullptr) << keyword;
        // Subtracting one and masking clears the lowest set bit: 4 & 3 is 0, but 6 & 5 leaves 4.
        // Zero would pass too, hence the next check.
        EXPECT_EQ(bit & (bit - 1), 0u) << keyword << " sets one bit";
        EXPECT_NE(bit, 0u) << keyword;
        EXPECT_EQ(seen & bit, 0u) << keyword << " shares a bit";
        seen |= bit;
    }
}

}  // namespace
}  // namespace tolvane
