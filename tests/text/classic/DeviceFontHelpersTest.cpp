// The device-font code's small helpers: the byte-wise word test against the
// C library's memmem over random bytes (Shift_JIS pairs, NULs anywhere, a
// megabyte text with a time bound), the embedded-fonts test of a field's
// flags word and the OR of two display-list byte flags.

#include "tests/support/timing/ThreadCpuTime.h"
#include "tests/text/classic/ClassicTextTest.h"
#include "text/classic/DeviceFontHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace classic_text_test {
namespace {

// The library search with the word's own rule for the empty word; both
// strings end at their first NUL.
int librarySearch(const std::string& word, const std::string& text)
{
    const size_t wordLength = std::strlen(word.c_str());
    const size_t textLength = std::strlen(text.c_str());
    if (wordLength == 0)
        return 0;
    return memmem(text.data(), textLength, word.data(), wordLength) != nullptr ? 1 : 0;
}

struct WordCase {
    const char* what;
    const char* word;
    const char* text;
    int expected;
};

TEST(DeviceFontHelpersTest, FontNameContainsEdgeCases)
{
    const WordCase cases[] = {
        {"empty word in a text", "", "Mincho", 0},
        {"empty word in an empty text", "", "", 0},
        {"word in an empty text", "M", "", 0},
        {"word at the start", "MS", "MS Mincho", 1},
        {"word at the end", "Mincho", "MS Mincho", 1},
        {"word equal to the text", "MS Mincho", "MS Mincho", 1},
        {"word longer than the text", "MS Mincho Pro", "MS Mincho", 0},
        {"word longer by its last byte", "Osakaa", "Osaka", 0},
        {"capitals do not match small letters", "MINCHO", "ms mincho", 0},
        {"small letters do not match capitals", "mincho", "MS MINCHO", 0},
        {"word begins inside a failed partial match", "aab", "aaab", 1},
        {"overlapping repeats", "abab", "abaabab", 1},
        {"Shift_JIS word in Shift_JIS bytes", "\x96\xBE\x92\xA9", "\x82\x6C\x82\x72 \x96\xBE\x92\xA9", 1},
        {"Shift_JIS word is not its UTF-8 form", "\x96\xBE\x92\xA9", "\xE6\x98\x8E\xE6\x9C\x9D", 0},
        {"high bytes compare as bytes", "\xFC\x40", "\x81\xFC\x40", 1},
        {"text ends inside a comparison", "abc", "xxab", 0},
    };
    for (const WordCase& c : cases) {
        EXPECT_EQ(fontNameContains(c.word, c.text), c.expected) << c.what;
        if (c.word[0] != 0) {
            EXPECT_EQ(librarySearch(c.word, c.text), c.expected) << c.what << " (library)";
        }
    }
}

// Random texts over a small alphabet (so partial matches are common), with
// Shift_JIS lead and trail bytes, words cut from the text or made at random,
// and a NUL put at every position of text and word in turn.
TEST(DeviceFontHelpersTest, FontNameContainsAgreesWithMemmem)
{
    std::mt19937 random(20261219);
    const unsigned char alphabet[] = {'a', 'b', 'M', 0x81, 0x82, 0x96, 0xBE, 0x40, 0xFC, 0x9F};
    auto randomBytes = [&](size_t length) {
        std::string bytes(length, '\0');
        for (char& b : bytes)
            b = static_cast<char>(alphabet[random() % sizeof alphabet]);
        return bytes;
    };
    int found = 0;
    int checked = 0;
    for (int round = 0; round < 2000; ++round) {
        std::string text = randomBytes(random() % 40);
        std::string word;
        if (!text.empty() && random() % 2 == 0) {
            const size_t start = random() % text.size();
            word = text.substr(start, 1 + random() % (text.size() - start));
        } else {
            word = randomBytes(1 + random() % 4);
        }
        found += fontNameContains(word.c_str(), text.c_str());
        for (size_t nul = 0; nul <= text.size(); ++nul) {
            std::string cut = text;
            if (nul < cut.size())
                cut[nul] = '\0';
            ASSERT_EQ(fontNameContains(word.c_str(), cut.c_str()), librarySearch(word, cut))
                << "round " << round << " text NUL at " << nul;
            ++checked;
        }
        for (size_t nul = 0; nul < word.size(); ++nul) {
            std::string cut = word;
            cut[nul] = '\0';
            ASSERT_EQ(fontNameContains(cut.c_str(), text.c_str()), librarySearch(cut, text))
                << "round " << round << " word NUL at " << nul;
            ++checked;
        }
    }
    // Both answers occur often enough for the comparison to mean something.
    EXPECT_GT(found, 200);
    EXPECT_LT(found, 1800);
    EXPECT_GT(checked, 20000);
}

// A megabyte text: random bytes against the library, and the walk's worst
// case (every position matches all but the word's last byte) for a kilobyte
// word, which costs about a thousand million byte compares.
TEST(DeviceFontHelpersTest, FontNameContainsMegabyteTextWithinTimeBound)
{
    constexpr size_t kTextBytes = 1 << 20;
    constexpr size_t kWordBytes = 1 << 10;
    std::mt19937 random(7);
    std::string text(kTextBytes, '\0');
    for (char& b : text)
        b = static_cast<char>(1 + random() % 255);
    const std::string inside = text.substr(kTextBytes - 300, 200);
    std::string absent = inside;
    absent[100] = static_cast<char>(absent[100] == 'z' ? 'y' : 'z');

    const std::string same(kTextBytes, 'a');
    std::string nearly(kWordBytes - 1, 'a');
    nearly += 'b';

    const double start = testsupport::threadCpuSeconds();
    EXPECT_EQ(fontNameContains(inside.c_str(), text.c_str()), 1);
    EXPECT_EQ(fontNameContains(absent.c_str(), text.c_str()), librarySearch(absent, text));
    EXPECT_EQ(fontNameContains(nearly.c_str(), same.c_str()), 0);
    EXPECT_EQ(fontNameContains(same.substr(0, kWordBytes).c_str(), same.c_str()), 1);
    // The word one byte longer than the text ends at the text's NUL.
    EXPECT_EQ(fontNameContains((same + "a").c_str(), same.c_str()), 0);
    const double seconds = testsupport::threadCpuSeconds() - start;
    EXPECT_LT(seconds, 1.0 * testsupport::kSanitizerSlowdown);
}

class UsesEmbeddedFontsTest : public ClassicTextTest {};

TEST_F(UsesEmbeddedFontsTest, OnlyBit0x100Counts)
{
    RichEdit* field = makeField(10, 0, boundsForBox(100, 100));
    EXPECT_FALSE(field->usesEmbeddedFonts());
    field->flags = kEditEmbeddedFonts;
    EXPECT_TRUE(field->usesEmbeddedFonts());
    field->flags = 0;
    EXPECT_FALSE(field->usesEmbeddedFonts());
    for (uint32_t bit = 0; bit < 32; ++bit) {
        const uint32_t value = 1u << bit;
        field->flags = value;
        EXPECT_EQ(field->usesEmbeddedFonts(), value == kEditEmbeddedFonts) << "bit " << bit;
        field->flags = ~value;
        EXPECT_EQ(field->usesEmbeddedFonts(), value != kEditEmbeddedFonts) << "all but bit " << bit;
    }
}

TEST_F(UsesEmbeddedFontsTest, FieldCreatedWithEmbeddedFontsAnswersTrue)
{
    EXPECT_TRUE(makeField(10, kEditEmbeddedFonts, boundsForBox(100, 100))->usesEmbeddedFonts());
    EXPECT_FALSE(makeField(10, ~kEditEmbeddedFonts, boundsForBox(100, 100))->usesEmbeddedFonts());
}

TEST(DeviceFontHelpersTest, EitherFlagSet)
{
    struct FlagCase {
        uint8_t first;
        uint8_t second;
        uint8_t expected;
    };
    const FlagCase cases[] = {
        {0, 0, 0}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}, {0xFF, 0, 1}, {2, 7, 1}, {0, 2, 2}, {0, 0xFF, 0xFF},
    };
    for (const FlagCase& c : cases)
        EXPECT_EQ(eitherFlagSet(c.first, c.second), c.expected) << int(c.first) << " " << int(c.second);
    for (int first = 1; first < 256; ++first)
        for (int second = 0; second < 256; ++second)
            ASSERT_EQ(eitherFlagSet(uint8_t(first), uint8_t(second)), 1) << first << " " << second;
    for (int second = 0; second < 256; ++second)
        ASSERT_EQ(eitherFlagSet(0, uint8_t(second)), second);
}

}  // namespace
}  // namespace classic_text_test
