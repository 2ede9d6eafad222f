// The scratch buffer of the URL rules refuses every write past its
// capacity in every build (not only where assertions are compiled in): the
// text keeps what fitted, stays terminated, and the refusal is remembered.
#include "player/security/ScratchBuffer.h"
#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Compares the text, the length and the refusal flag with expected values after each kind of call.
// The first test gives every table row its own buffer, one bulk write and then a single character.
// The second keeps one buffer throughout, so each step starts from the text that the step before
// it left.
TEST(ScratchBufferTest, WritesPastTheCapacityAreRefused)
{
    struct Case {
        const char* what;
        size_t capacity;
        std::string written;
        std::string kept;
        bool refused;
    };
    const Case cases[] = {
        {"fits with its zero", 4, "abc", "abc", false},
        {"one too many", 4, "abcd", "abc", true},
        {"far too many", 4, std::string(1000, 'x'), "xxx", true},
        {"no capacity holds only the zero", 0, "a", "", true},
        {"nothing written", 1, "", "", false},
    };
    for (const Case& c : cases) {
        ScratchBuffer buffer(c.capacity);
        buffer.put(c.written.c_str(), c.written.size());
        // The flag is read before the extra character, which may itself be refused.
        EXPECT_EQ(std::string(buffer.text()), c.kept) << c.what;
        EXPECT_EQ(buffer.length(), c.kept.size()) << c.what;
        EXPECT_EQ(buffer.refusedWrite(), c.refused) << c.what;
        // In the first row 3 + 1 < 4 is false, so 'y' is dropped and "abc" stays. The max counts
        // capacity 0 as 1, the place of the terminating zero.
        buffer.put('y');
        EXPECT_EQ(std::string(buffer.text()), c.kept.size() + 1 < std::max<size_t>(c.capacity, 1)
                                                  ? c.kept + "y"
                                                  : c.kept)
            << c.what;
    }
}

TEST(ScratchBufferTest, CutsAndReadsStayInsideTheText)
{
    ScratchBuffer buffer(8);
    buffer.put("abcd");
    buffer.cut(10);
    EXPECT_EQ(std::string(buffer.text()), "abcd") << "a cut beyond the text changes nothing";
    buffer.cut(2);
    EXPECT_EQ(std::string(buffer.text()), "ab");
    EXPECT_EQ(buffer.at(1), 'b');
    EXPECT_EQ(buffer.at(2), '\0');
    EXPECT_EQ(buffer.at(100), '\0');
    EXPECT_EQ(buffer.last(), 'b');
    char* text = buffer.release();
    EXPECT_EQ(std::string(text), "ab");
    // After release the test holds the text and has to free it itself.
    Krgc::systemFree(text);
}

}  // namespace
