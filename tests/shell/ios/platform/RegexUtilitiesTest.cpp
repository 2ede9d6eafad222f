/*
 * Pins the answers of the regex helpers: escape, compile, match, substring, split and replace.
 * Subjects are bytes with a length, so they may hold NULs, while patterns are printf-style formats
 * that take escaped text through %s. Across the helpers -1 is a refusal, and a count of 0 or more
 * is a result. Split and replace share one rule for where a match cuts, so replacing equals
 * joining the pieces with the replacement. The last two tests check speed on large input and
 * compare the results with a plain string search.
 */
#include "shell/ios/platform/RegexUtilities.h"

#include "player/foundation/text/ZinthString.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::string escaped(const std::string& text)
{
    ZinthString out;
    EXPECT_EQ(regexEscape(text.data(), text.size(), &out), 1);
    // A null buffer stands for empty text here, as std::string must not be built from a null
    // pointer.
    return out.buffer() ? std::string(out.buffer(), static_cast<size_t>(out.length())) : std::string();
}

// Gathers the pieces as strings. A refusal shows only through `answer`, so tests of bad patterns
// have to pass it.
std::vector<std::string> split(const std::string& subject, const char* pattern, const char* options = "",
                               int* answer = nullptr)
{
    zpcre_string_list pieces;
    const int count = regexSplit(subject.data(), subject.size(), pattern, options, &pieces);
    if (answer)
        *answer = count;
    std::vector<std::string> texts;
    for (size_t i = 0; i < pieces.count(); ++i)
        texts.push_back(pieces.text(i));
    // The list starts empty, so the count answered must equal its size; with a list already in use
    // it would be the running total.
    if (count >= 0) {
        EXPECT_EQ(static_cast<size_t>(count), pieces.count());
    }
    return texts;
}

using Pieces = std::vector<std::string>;

TEST(RegexUtilitiesTest, EscapeKeepsWordBytesAndEscapesTheRest) {
    struct Row {
        std::string text;
        std::string escaped;
    };
    // Letters, digits and the underscore stay, other printable bytes get a backslash, and the rest
    // become \x with two hex digits: a newline, byte 10, gives \x0A. The row with a NUL needs its
    // explicit length, or the string would end at that byte.
    const Row rows[] = {
        {"a.b", "a\\.b"},
        {"\n", "\\x0A"},
        {"Az_09", "Az_09"},
        {" ~-", "\\ \\~\\-"},
        {std::string("\0\x7F\xFF", 3), "\\x00\\x7F\\xFF"},
        {"--==_boundary(1)", "\\-\\-\\=\\=_boundary\\(1\\)"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(escaped(row.text), row.escaped) << row.text;
    // Starts with old text to show that length 0 really clears it. A null text is accepted just
    // for that length.
    ZinthString out("old");
    EXPECT_EQ(regexEscape(nullptr, 0, &out), 1);
    EXPECT_EQ(out.length(), 0) << "length 0 clears";
    EXPECT_EQ(regexEscape(nullptr, 3, &out), -1);
    EXPECT_EQ(regexEscape("abc", 3, nullptr), -1);
    // Every escaped text matches itself literally.
    const std::string bytes = "a.b*c+d?e(f)[g]{h}|i^j$k\\l/m\x01\x80";
    RegexMatchVector match;
    // The escaped bytes go in through %s between anchors, so the pattern must cover the whole
    // subject, with no metacharacter left active.
    ASSERT_EQ(regexMatch(bytes.data(), bytes.size(), "^%s$", "", &match, escaped(bytes).c_str()), 1);
}

TEST(RegexUtilitiesTest, OptionLettersChangeTheMatchAndOthersRefuse) {
    struct Row {
        const char* options;
        const char* pattern;
        const char* subject;
        int answer;
    };
    // One unknown letter refuses the whole set even beside a valid one, as in "iq", and letters
    // are case-sensitive. Null options count as none.
    const Row rows[] = {
        {"", "ab", "AB", 0},
        {"i", "ab", "AB", 1},
        {"x", "a b # comment", "ab", 1},
        {"ix", "a b", "AB", 1},
        {"", "a.b", "a\nb", 0},
        {"s", "a.b", "a\nb", 1},
        {"", "^b", "a\nb", 0},
        {"m", "^b", "a\nb", 1},
        {"iq", "ab", "ab", -1},
        {"I", "ab", "ab", -1},
        {nullptr, "ab", "ab", 1},
    };
    for (const Row& row : rows) {
        RegexMatchVector match;
        EXPECT_EQ(regexMatch(row.subject, std::strlen(row.subject), row.pattern, row.options, &match), row.answer)
            << (row.options ? row.options : "null") << " " << row.pattern;
    }
    EXPECT_NE(regexCompile("a b", "ix"), nullptr);
    EXPECT_EQ(regexCompile("ab", "iq"), nullptr);
    EXPECT_EQ(regexCompile("(", ""), nullptr) << "refused by PCRE";
    EXPECT_NE(regexCompile("boundary=%s;%d", "", "xyz", 42), nullptr);
}

TEST(RegexUtilitiesTest, MatchAndSubstringsFollowTheGroups) {
    const std::string header = "Content-Disposition: form-data; name=\"file\"; filename=\"a b.txt\"";
    RegexMatchVector match;
    const int count = regexMatch(header.data(), header.size(), "name=\"([^\"]*)\"(; filename=\"([^\"]*)\")?(x)?", "i",
                                 &match);
    // The answer is one more than the highest group that took part: the whole match plus groups 1
    // to 3 gives 4.
    ASSERT_EQ(count, 4) << "three groups set, the fourth took no part";
    std::string text = "old";
    // A substring answers its length: 4 for "file", 7 for "a b.txt".
    EXPECT_EQ(regexSubstring(header.data(), &match, 1, &text), 4);
    EXPECT_EQ(text, "file");
    EXPECT_EQ(regexSubstring(header.data(), &match, 3, &text), 7);
    EXPECT_EQ(text, "a b.txt");
    EXPECT_EQ(regexSubstring(header.data(), &match, 4, &text), -1) << "a group that took no part";
    EXPECT_EQ(regexSubstring(header.data(), &match, 9, &text), -1) << "no such group";
    EXPECT_EQ(regexSubstring(header.data(), &match, -1, &text), -1);
    EXPECT_EQ(regexSubstring(nullptr, &match, 1, &text), -1);
    EXPECT_EQ(regexSubstring(header.data(), nullptr, 1, &text), -1);
    EXPECT_EQ(regexSubstring(header.data(), &match, 1, nullptr), -1);
    EXPECT_EQ(text, "a b.txt") << "untouched by refusals";
    RegexMatchVector empty;
    EXPECT_EQ(regexSubstring(header.data(), &empty, 0, &text), -1) << "no match stored";
    // Many groups: the vector follows the pattern, not a fixed 15 pairs.
    std::string many;
    std::string subject;
    // Each pass adds one group and one byte for it, so the match answers 41: 40 groups and the
    // whole match. Group 40 holds the byte at index 39, an "n".
    for (int i = 0; i < 40; ++i) {
        many += "(.)";
        subject += static_cast<char>('a' + i % 26);
    }
    RegexMatchVector wide;
    ASSERT_EQ(regexMatch(subject.data(), subject.size(), many.c_str(), "", &wide), 41);
    EXPECT_EQ(regexSubstring(subject.data(), &wide, 40, &text), 1);
    EXPECT_EQ(text, std::string(1, subject[39]));
}

TEST(RegexUtilitiesTest, MatchAnswersForTheEdges) {
    RegexMatchVector match;
    // Length 0 is decided before the pattern or the pointers are looked at; with length 3 the same
    // bad pattern or null pointer is refused with -1.
    EXPECT_EQ(regexMatch("", 0, "(", "", &match), 0) << "length 0 matches 0 even for a bad pattern";
    EXPECT_EQ(regexMatch(nullptr, 0, nullptr, "", nullptr), 0);
    EXPECT_EQ(regexMatch("abc", 3, "(", "", &match), -1);
    EXPECT_EQ(regexMatch("abc", 3, "", "", &match), -1);
    EXPECT_EQ(regexMatch("abc", 3, nullptr, "", &match), -1);
    EXPECT_EQ(regexMatch(nullptr, 3, "a", "", &match), -1);
    EXPECT_EQ(regexMatch("abc", 3, "a", "", nullptr), -1);
    EXPECT_EQ(regexMatch("abc", 3, "z", "", &match), 0);
    // The pattern spells the NUL as \x00, since a format string would end at a real one; the match
    // lies at offset 1.
    const std::string withNul("a\0b", 3);
    EXPECT_EQ(regexMatch(withNul.data(), withNul.size(), "\\x00b", "", &match), 1) << "subjects are bytes";
    EXPECT_EQ(regexMatch("abcdef", 3, "d", "", &match), 0) << "never past the length";
}

TEST(RegexUtilitiesTest, SplitGivesThePiecesBetweenMatches) {
    struct Row {
        const char* name;
        std::string subject;
        const char* pattern;
        Pieces pieces;
    };
    // An empty match cuts anywhere but at the end. For "abc" and x* the cuts fall at 0, 1 and 2,
    // giving "", "a", "b" and "c", while $ on "ab" matches only at 2 and cuts nothing. A match
    // with length does cut at the end, so ",a," closes with an empty piece.
    const Row rows[] = {
        {"four pieces, the third empty", "a,b,,c", ",", {"a", "b", "", "c"}},
        {"no match", "abc", ",", {"abc"}},
        {"a match at each end", ",a,", ",", {"", "a", ""}},
        {"empty matches step on and end", "abc", "x*", {"", "a", "b", "c"}},
        {"an empty match at the end only", "ab", "$", {"ab"}},
        {"a longer delimiter", "a--b----c", "--", {"a", "b", "", "c"}},
        {"bytes after a NUL", std::string("a\0,b", 4), ",", {std::string("a\0", 2), "b"}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(split(row.subject, row.pattern), row.pieces) << row.name;
    int answer = 0;
    EXPECT_EQ(split("", "("), Pieces{""}) << "length 0 is one empty piece";
    split("abc", "(", "", &answer);
    EXPECT_EQ(answer, -1);
    split("abc", "", "", &answer);
    EXPECT_EQ(answer, -1);
    split("abc", ",", "q", &answer);
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(regexSplit("abc", 3, ",", "", nullptr), -1);
    zpcre_string_list pieces;
    ASSERT_EQ(regexSplit("a,b", 3, ",", "", &pieces), 2);
    EXPECT_EQ(pieces.capacity(), zpcre_string_list::kCapacityStep);
    // Eleven commas make 12 pieces, which join the 2 already there; the answer is the list's total
    // of 14, and the capacity grows by a second step.
    ASSERT_EQ(regexSplit(",,,,,,,,,,,", 11, ",", "", &pieces), 14) << "pieces are appended to the list";
    EXPECT_EQ(pieces.capacity(), 2 * zpcre_string_list::kCapacityStep);
    EXPECT_EQ(pieces.at(3).data, nullptr) << "an empty piece has no data";
}

TEST(RegexUtilitiesTest, ReplaceJoinsThePiecesWithTheReplacement) {
    struct Row {
        std::string subject;
        const char* pattern;
        std::string replacement;
        std::string result;
        int answer;
    };
    // The answer counts replacements, one fewer than the pieces: "a,b,,c" has 4 pieces and 3
    // replacements. In the last row the replacement is a single NUL, which survives because its
    // length is passed.
    const Row rows[] = {
        {"a,b", ",", "; ", "a; b", 1},
        {"a,b,,c", ",", "", "abc", 3},
        {"abc", "z", "-", "abc", 0},
        {"abc", "x*", "-", "-a-b-c", 3},
        {"x--y", "-", std::string("\0", 1), std::string("x\0\0y", 4), 2},
    };
    for (const Row& row : rows) {
        std::string result = "old";
        EXPECT_EQ(regexReplace(row.subject.data(), row.subject.size(), row.pattern, "", row.replacement.data(),
                               row.replacement.size(), &result),
                  row.answer)
            << row.subject;
        EXPECT_EQ(result, row.result) << row.subject;
    }
    std::string result = "old";
    EXPECT_EQ(regexReplace("", 0, "(", "", nullptr, 0, &result), 0);
    EXPECT_EQ(result, "") << "length 0 empties the result";
    result = "kept";
    EXPECT_EQ(regexReplace("a,b", 3, "(", "", ";", 1, &result), -1);
    // A null replacement is refused because its length is 1; with length 0, as in the call on the
    // empty subject, it is allowed.
    EXPECT_EQ(regexReplace("a,b", 3, ",", "", nullptr, 1, &result), -1);
    EXPECT_EQ(regexReplace("a,b", 3, "", "", ";", 1, &result), -1);
    EXPECT_EQ(regexReplace("a,b", 3, ",", "", ";", 1, nullptr), -1);
    // None of the four refusals above may touch the result.
    EXPECT_EQ(result, "kept");
    // The format becomes [0-9]+, which replaces "1" and "22" once each.
    EXPECT_EQ(regexReplace("a1b22c", 6, "%s+", "", "#", 1, &result, "[0-9]"), 2) << "the pattern is a format";
    EXPECT_EQ(result, "a#b#c");
}

// A megabyte body split at its boundary in linear time, and a pattern that
// matches empty everywhere over a large subject.
TEST(RegexUtilitiesTest, LargeSubjectsSplitWithinATimeBound) {
    const std::string boundary = "----cosvela-boundary-0123456789";
    std::string body;
    std::string part(1000, 'p');
    int parts = 0;
    // Each round adds 1037 bytes: 2 dashes, the 31-byte boundary, 1000 bytes of content and two
    // line ends. The body passes 1,048,576 bytes after 1012 rounds, so the split should give 1013
    // pieces.
    while (body.size() < (size_t{1} << 20)) {
        body += "--" + boundary + "\r\n" + part + "\r\n";
        ++parts;
    }
    // CPU time of this thread, so a busy machine doesn't count against the limit; building the
    // body is left out.
    const double start = testsupport::threadCpuSeconds();
    zpcre_string_list pieces;
    ZinthString escapedBoundary;
    ASSERT_EQ(regexEscape(boundary.data(), boundary.size(), &escapedBoundary), 1);
    EXPECT_EQ(regexSplit(body.data(), body.size(), "\\-\\-%s\\r\\n", "", &pieces, escapedBoundary.buffer()),
              parts + 1);
    // The body opens with a delimiter, so piece 0 is empty and the first content is piece 1.
    EXPECT_EQ(pieces.text(1), part + "\r\n");
    zpcre_string_list everywhere;
    const std::string plain(256 << 10, 'a');
    // b* matches empty before each of the 262,144 bytes and the one at the end cuts nothing, which
    // leaves 262,145 pieces.
    EXPECT_EQ(regexSplit(plain.data(), plain.size(), "b*", "", &everywhere), static_cast<int>(plain.size()) + 1);
    const std::string nested(1 << 20, '(');
    zpcre_string_list parens;
    // Each match takes two parentheses, so 1,048,576 of them hold 524,288 matches and one piece
    // more.
    EXPECT_EQ(regexSplit(nested.data(), nested.size(), "\\((?:x|\\()", "", &parens), (1 << 19) + 1);
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 10.0 * testsupport::kSanitizerSlowdown);
}

// Mutated subjects and boundaries: splitting at an escaped boundary and
// joining again gives the subject back, and replacing gives what a plain
// string search gives.
TEST(RegexUtilitiesTest, FuzzedSubjectsAndBoundariesSplitAndReplaceLikeAStringSearch) {
    const char* env = std::getenv("ZINTH_SHELL_REGEX_FUZZ_ITERATIONS");
    // atoi gives 0 for text that isn't a number; max raises that to one round, so the test never
    // passes without doing anything.
    const int iterations = env ? std::max(1, std::atoi(env)) : 2000;
    // A fixed seed gives the same sequence on each run, so the index `i` in a failure message
    // leads back to the same input.
    std::mt19937 random(241);
    const double start = testsupport::threadCpuSeconds();
    for (int i = 0; i < iterations; ++i) {
        // One to six bytes, never none, as an empty pattern would be refused.
        std::string boundary(1 + random() % 6, 'x');
        // A quarter of the bytes are arbitrary, the rest come from a small set so that near
        // matches are common. The literal has 8 characters, so index 8 picks its closing NUL and
        // puts that byte in on purpose or by chance of the draw.
        for (char& c : boundary)
            c = static_cast<char>(random() % 4 == 0 ? random() : "-=ab\r\n(*"[random() % 9]);
        std::string subject;
        const int length = static_cast<int>(random() % 200);
        for (int k = 0; k < length; ++k) {
            // Whole boundaries are planted about once in ten steps; by chance alone the longer
            // ones would hardly turn up.
            if (random() % 10 == 0)
                subject += boundary;
            else
                subject += static_cast<char>(random() % 3 == 0 ? random() : "-=ab\r\n"[random() % 6]);
        }
        ZinthString pattern;
        // Escaping turns a NUL in the boundary into \x00, so the pattern survives being passed as
        // a C string.
        ASSERT_EQ(regexEscape(boundary.data(), boundary.size(), &pattern), 1);
        zpcre_string_list pieces;
        const int count = regexSplit(subject.data(), subject.size(), "%s", "", &pieces, pattern.buffer());
        ASSERT_GE(count, 1) << i;
        std::string joined;
        // The boundary goes before each piece but the first, which undoes the split exactly, empty
        // pieces at either end included.
        for (size_t p = 0; p < pieces.count(); ++p)
            joined += (p ? boundary : "") + pieces.text(p);
        ASSERT_EQ(joined, subject) << i;
        std::string expected;
        int found = 0;
        size_t at = 0;
        // The model searches from left to right and resumes behind each hit, so hits don't
        // overlap: boundary "aa" in "aaa" is found once, at 0, and gives "#a".
        for (size_t hit; !subject.empty() && (hit = subject.find(boundary, at)) != std::string::npos;
             at = hit + boundary.size(), ++found)
            expected += subject.substr(at, hit - at) + "#";
        expected += subject.empty() ? "" : subject.substr(at);
        std::string result;
        ASSERT_EQ(regexReplace(subject.data(), subject.size(), "%s", "", "#", 1, &result, pattern.buffer()),
                  subject.empty() ? 0 : found)
            << i;
        ASSERT_EQ(result, expected) << i;
    }
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 30.0 * testsupport::kSanitizerSlowdown);
}

}  // namespace
