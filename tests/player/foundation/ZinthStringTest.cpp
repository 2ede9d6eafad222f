// The player's 8-bit string: buffer states and growth, assignment, appending,
// number text and the format language, escaping, inspection and ordering.
#include "player/foundation/text/ZinthString.h"

#include "OwnedText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

using ::textOf;

std::string textOf(const ZinthString& s) {
    return s.hasBuffer() ? std::string(s.buffer(), static_cast<size_t>(s.length())) : std::string("<none>");
}

// The three fields agree with each other: the text ends at the length.
void expectConsistent(const ZinthString& s) {
    if (!s.hasBuffer()) {
        EXPECT_EQ(s.length(), 0);
        EXPECT_EQ(s.bufferSize(), 0);
        return;
    }
    // The comparison is strict because the terminator needs a byte too. The shared empty buffer
    // just meets it, with length 0 and size 1.
    EXPECT_LT(s.length(), s.bufferSize());
    EXPECT_EQ(s.buffer()[s.length()], '\0');
}

TEST(ZinthStringGrowth, SingleByteAppendsFollowTheSlackRule) {
    struct Case {
        int appends;
        int expectedSize;
    };
    // 256 bytes of slack while the buffer is below 1024 bytes, then half the
    // size; a growth happens once the text plus terminator reaches the size.
    const Case cases[] = {
        {1, 258}, {256, 258}, {257, 514}, {512, 514}, {513, 770}, {769, 1026}, {1024, 1026}, {1025, 1539},
    };
    // One byte plus terminator needs 2, and 2 + 256 gives 258. The 257th append needs 258, which
    // reaches the size, so the buffer becomes 258 + 256 = 514. The 1025th needs 1026 in a buffer
    // of 1026, now past the 1024 limit, so half is added: 1026 + 513 = 1539.
    for (const Case& c : cases) {
        ZinthString s;
        for (int i = 0; i < c.appends; ++i) {
            s.appendChar(static_cast<char>('a' + i % 26));
        }
        EXPECT_EQ(s.length(), c.appends);
        EXPECT_EQ(s.bufferSize(), c.expectedSize) << c.appends << " appends";
        EXPECT_EQ(s.buffer()[c.appends - 1], static_cast<char>('a' + (c.appends - 1) % 26));
        expectConsistent(s);
    }
}

TEST(ZinthStringGrowth, FirstBufferAndLargeBuffers) {
    ZinthString fresh;
    fresh.appendN("abcde", 5);
    // Five bytes and the terminator need 6, and the slack of 256 brings that to 262.
    EXPECT_EQ(fresh.bufferSize(), 5 + 257);

    // A 1024-byte string holds at most 1022 bytes before its next append grows
    // it by half: needed (1024) + 512.
    ZinthString large(1024);
    const std::string filler(1022, 'x');
    large.append(filler.c_str());
    // The text takes 1022 + 1 = 1023 bytes, one below the size, so this append must not grow the
    // buffer. The next single byte does.
    EXPECT_EQ(large.bufferSize(), 1024);
    large.appendChar('y');
    EXPECT_EQ(large.bufferSize(), 1024 + 512);
    EXPECT_EQ(textOf(large), filler + "y");
}

TEST(ZinthStringGrowth, AppendingItsOwnTextAcrossAGrowth) {
    // The source bytes live in the buffer that the growth replaces.
    for (int length : {3, 200, 300}) {
        const std::string original(static_cast<size_t>(length), 'q');
        ZinthString s(original.c_str());
        s.append(s.buffer());
        EXPECT_EQ(textOf(s), original + original);
        // The source now starts inside the buffer instead of at its beginning, so its offset has
        // to survive as well if the block is replaced.
        s.appendN(s.buffer() + 1, 2);
        EXPECT_EQ(textOf(s), original + original + "qq");
        expectConsistent(s);
    }
}

TEST(ZinthStringStates, CapacityConstructor) {
    // A capacity of zero means no buffer at all, which is a different state from the shared empty
    // buffer that an empty text gives.
    ZinthString none(0);
    EXPECT_FALSE(none.hasBuffer());
    ZinthString sized(40);
    ASSERT_TRUE(sized.hasBuffer());
    EXPECT_EQ(sized.bufferSize(), 40);
    EXPECT_EQ(sized.length(), 0);
    sized.append("short");
    // "short" needs 6 of the 40 bytes, so the requested capacity stays and no slack is added.
    EXPECT_EQ(sized.bufferSize(), 40);
    EXPECT_EQ(textOf(sized), "short");
}

TEST(ZinthStringStates, SharedEmptyBufferIsNeverWrittenOrFreed) {
    ZinthString a("");
    ZinthString b(static_cast<const char*>(nullptr));
    for (const ZinthString* s : {&a, &b}) {
        EXPECT_TRUE(s->usesSharedEmptyBuffer());
        EXPECT_EQ(s->length(), 0);
        EXPECT_EQ(s->bufferSize(), 1);
    }
    // Both strings point at the same single byte. Null text counts as empty text here, not as a
    // missing buffer.
    EXPECT_EQ(a.buffer(), b.buffer());

    a.appendChar('z');
    EXPECT_FALSE(a.usesSharedEmptyBuffer());
    EXPECT_EQ(textOf(a), "z");
    // Leaving the shared buffer sizes the new one as for a first append: 2 bytes needed plus 256.
    EXPECT_EQ(a.bufferSize(), 258);
    // If the append had written into the shared byte, the other string would now show "z".
    EXPECT_STREQ(b.buffer(), "");

    b.clear();  // frees nothing; the sanitizer build reports a bad free
    EXPECT_FALSE(b.hasBuffer());
    ZinthString c;
    c = "";
    EXPECT_STREQ(c.buffer(), "");
}

TEST(ZinthStringAssign, LengthsAndNulls) {
    struct Case {
        const char* text;
        int n;
        const char* expected;
    };
    // A count of -1 takes the whole text, and a count past the end stops at the terminator, so 10
    // of "abc" copies three bytes. Null text gives an empty string whatever the count.
    const Case cases[] = {
        {"abcdef", 3, "abc"}, {"abc", -1, "abc"}, {"abc", 10, "abc"}, {"abc", 0, ""},
        {nullptr, -1, ""},    {nullptr, 5, ""},   {"", -1, ""},       {"abc", 3, "abc"},
    };
    for (const Case& c : cases) {
        ZinthString s("previous text");
        s.assign(c.text, c.n);
        EXPECT_EQ(textOf(s), c.expected) << textOf(c.text) << " " << c.n;
        // An empty result goes back to the shared buffer, even though the string already had one
        // of its own with room for the terminator.
        EXPECT_EQ(s.usesSharedEmptyBuffer(), c.expected[0] == '\0');
        expectConsistent(s);
    }
}

TEST(ZinthStringAssign, ReusesALargeEnoughBufferAndOtherwiseFitsExactly) {
    ZinthString s;
    s.appendChar('a');  // buffer of 258
    const char* buffer = s.buffer();
    s.assign("reused", -1);
    // The new text needs 7 of the 258 bytes, so the same block is kept. Comparing the address
    // shows that nothing was reallocated.
    EXPECT_EQ(s.buffer(), buffer);
    EXPECT_EQ(s.bufferSize(), 258);

    const std::string longer(300, 'L');
    s.assign(longer.c_str(), -1);
    // Assignment allocates the text plus terminator, 300 + 1, without the slack that appending
    // adds.
    EXPECT_EQ(s.bufferSize(), 301);
    EXPECT_EQ(textOf(s), longer);

    // A suffix of the string itself.
    s.assign(s.buffer() + 290, -1);
    EXPECT_EQ(textOf(s), std::string(10, 'L'));
}

TEST(ZinthStringAssign, CopiesAndMoves) {
    const ZinthString none;
    const ZinthString empty("");
    const ZinthString text("text");

    ZinthString copy(text);
    EXPECT_EQ(textOf(copy), "text");
    EXPECT_NE(copy.buffer(), text.buffer());
    // Assigning a string without a buffer drops the target's own one. It does not leave an empty
    // text behind.
    copy = none;
    EXPECT_FALSE(copy.hasBuffer());
    copy = empty;
    EXPECT_TRUE(copy.usesSharedEmptyBuffer());
    // Self-assignment has to leave the shared buffer in place. An assignment that first cleared
    // its target would have cleared its source too.
    copy = copy;
    EXPECT_TRUE(copy.usesSharedEmptyBuffer());

    ZinthString source("moved");
    const char* buffer = source.buffer();
    ZinthString target(std::move(source));
    // A move hands over the block itself, so the address is unchanged. The source must then let go
    // of it, or both destructors would free it.
    EXPECT_EQ(target.buffer(), buffer);
    EXPECT_FALSE(source.hasBuffer());  // NOLINT: a moved-from string has no buffer
    target = ZinthString("again");
    EXPECT_EQ(textOf(target), "again");
}

TEST(ZinthStringAssign, SubstringConstructor) {
    struct Case {
        const char* source;
        int start;
        int end;
        const char* expected;  // null: no buffer
    };
    // The end index is inclusive, so 0 to 0 gives "h", and -1 stands for the last character. A
    // range that is reversed, starts at the length or ends past the last index gives no buffer; it
    // is not clipped, so 1 to 5 of "hello" yields nothing.
    const Case cases[] = {
        {"hello", 2, -1, "llo"}, {"hello", 3, 1, nullptr}, {"hello", 0, 0, "h"},  {"hello", 0, 4, "hello"},
        {"hello", 5, -1, nullptr}, {"hello", -1, 2, nullptr}, {"hello", 1, 5, nullptr}, {"", 0, -1, nullptr},
        {"hello", 4, 4, "o"},
    };
    for (const Case& c : cases) {
        const ZinthString source(c.source);
        const ZinthString part(source, c.start, c.end);
        if (!c.expected) {
            EXPECT_FALSE(part.hasBuffer()) << c.source << " " << c.start << " " << c.end;
        } else {
            EXPECT_EQ(textOf(part), c.expected) << c.source << " " << c.start << " " << c.end;
        }
    }
}

TEST(ZinthStringAppend, CountsAndNullTexts) {
    struct Case {
        const char* text;
        int n;
        const char* expected;
    };
    // The count is an upper limit, and a shorter text ends at its terminator, so 10 of "xy" adds
    // two bytes. Unlike in assign, -1 does not mean the whole text here: a negative count adds
    // nothing.
    const Case cases[] = {
        {"xyz", 2, "abcxy"},  {"xyz", 3, "abcxyz"}, {"xy", 10, "abcxy"}, {"xyz", 0, "abc"},
        {nullptr, 3, "abc"},  {"xyz", -1, "abc"},   {"xyz", -1000, "abc"},
    };
    for (const Case& c : cases) {
        ZinthString s("abc");
        const int sizeBefore = s.bufferSize();
        s.appendN(c.text, c.n);
        EXPECT_EQ(textOf(s), c.expected) << textOf(c.text) << " " << c.n;
        if (c.n < 0) {
            // A negative count leaves the string exactly as it was.
            EXPECT_EQ(s.bufferSize(), sizeBefore);
        }
        expectConsistent(s);
    }
}

TEST(ZinthStringAppend, WholeTextsAndThreeChars) {
    ZinthString s;
    s.append("Mon");
    s.append(nullptr);
    // At most three characters are taken from each text: ", 0" from the first and "Dec" from the
    // second. Null adds nothing.
    s.appendThreeChars(", 05 January");
    s.appendThreeChars("December");
    s.appendThreeChars(nullptr);
    EXPECT_EQ(textOf(s), "Mon, 0Dec");
}

TEST(ZinthStringNumbers, AppendInt) {
    struct Case {
        int value;
        int radix;
        const char* expected;
    };
    // Only radix 10 writes a sign. Other radixes show the 32-bit two's complement pattern, so -255
    // in radix 16 is ffffff01. Radixes 1 and 37 lie outside 2 to 36 and append nothing. INT32_MIN
    // is there because its magnitude does not fit in an int, so a plain negation would overflow.
    const Case cases[] = {
        {-255, 16, "ffffff01"}, {-255, 10, "-255"}, {7, 37, ""},          {7, 1, ""},
        {0, 2, "0"},            {255, 2, "11111111"}, {-1, 16, "ffffffff"}, {35, 36, "z"},
        {10, 36, "a"},          {INT32_MIN, 10, "-2147483648"}, {INT32_MAX, 10, "2147483647"},
        {INT32_MIN, 16, "80000000"}, {-8, 8, "37777777770"}, {123456789, 10, "123456789"},
    };
    for (const Case& c : cases) {
        ZinthString s("<");
        s.appendInt(c.value, c.radix);
        EXPECT_EQ(textOf(s), std::string("<") + c.expected) << c.value << " radix " << c.radix;
    }
}

TEST(ZinthStringNumbers, AppendNumberWritesTheClassicText) {
    struct Case {
        double value;
        const char* expected;
    };
    // The text holds up to 15 significant digits, hence the rounded 7 at the end of two thirds.
    // The pairs around the limits show where exponents begin: 0.00001 is still written out and
    // 0.000001 is not, while 1e10 is plain and 1e21 has an exponent. Negative zero loses its sign.
    const Case cases[] = {
        {42.0, "42"},          {-7.0, "-7"},      {0.5, "0.5"},          {1e10, "10000000000"},
        {0.000001, "1e-6"},    {0.00001, "0.00001"}, {1e21, "1e+21"},    {-0.0, "0"},
        {HUGE_VAL, "Infinity"}, {2.0 / 3.0, "0.666666666666667"},
    };
    for (const Case& c : cases) {
        ZinthString s("x=");
        s.appendNumber(c.value);
        EXPECT_EQ(textOf(s), std::string("x=") + c.expected) << c.value;
        expectConsistent(s);
    }
    ZinthString none;
    none.appendNumber(3.25);
    EXPECT_EQ(textOf(none), "3.25") << "a string without buffer gets one";
}

TEST(ZinthStringNumbers, AppendIntPadded) {
    struct Case {
        int value;
        int width;
        const char* expected;
    };
    // Zeros go in front of the finished text, sign included: "-5" is two characters, so width 3
    // puts one zero before the minus. A longer number is not cut, and a width of zero or less pads
    // nothing.
    const Case cases[] = {
        {5, 2, "05"}, {-5, 3, "0-5"}, {123, 2, "123"}, {7, 0, "7"}, {0, 3, "000"}, {42, -4, "42"}, {59, 2, "59"},
    };
    for (const Case& c : cases) {
        ZinthString s;
        s.appendIntPadded(c.value, c.width);
        EXPECT_EQ(textOf(s), c.expected) << c.value << " width " << c.width;
    }
}

TEST(ZinthStringFormat, Directives) {
    // The arguments are taken by value, so string literals arrive as plain pointers, as a variadic
    // call needs. The "stale" text would show up in the result if format appended instead of
    // replacing.
    auto formatted = [](auto... args) {
        ZinthString s("stale");
        s.format(args...);
        return textOf(s);
    };
    EXPECT_EQ(formatted("%2:%2", 5, 7), "05:07");
    // %b writes one letter, f for zero and t for another value such as 3.
    EXPECT_EQ(formatted("%b%b", 0, 3), "ft");
    // An unknown directive writes nothing and takes no argument, so the 4 is still there for %d.
    // If it used one up, the directives after it would read the wrong values.
    EXPECT_EQ(formatted("%q%d", 4), "4");
    EXPECT_EQ(formatted("50%"), "50");
    EXPECT_EQ(formatted("100%%"), "100%");
    // %c keeps the low byte of its argument: 0x142 becomes 0x42, which is B.
    EXPECT_EQ(formatted("%c%c", 'A', 0x142), "AB");
    EXPECT_EQ(formatted("%x/%d", -1, -1), "ffffffff/-1");
    EXPECT_EQ(formatted("[%s|%s]", "a", static_cast<const char*>(nullptr)), "[a|]");
    // After the percent sign, 3 writes the first three characters of a text and 2 writes a number
    // padded to two digits.
    EXPECT_EQ(formatted("%3 %2", "January", 9), "Jan 09");
    // The value needs more than 32 bits, so a pointer cut down to an int would lose its leading
    // digits.
    EXPECT_EQ(formatted("%p", reinterpret_cast<void*>(uintptr_t{0x1234ABCD5678})), "0x1234abcd5678");
    EXPECT_EQ(formatted("%p", static_cast<void*>(nullptr)), "0x0");
    EXPECT_EQ(formatted("plain"), "plain");
    // %f is the classic number text, and the directives after it still read
    // their own arguments.
    EXPECT_EQ(formatted("%d|%f|%d", 1, 2.5, 3), "1|2.5|3");
    EXPECT_EQ(formatted("%f %f %f", 0.1, -1e21, 1.0 / 3.0), "0.1 -1e+21 0.333333333333333");
    EXPECT_EQ(formatted("%f%f", std::nan(""), -HUGE_VAL), "NaN-Infinity");

    ZinthString none;
    // A null format leaves the string as it was, so no buffer is made for an empty result.
    none.format(nullptr);
    EXPECT_FALSE(none.hasBuffer());
}

TEST(ZinthStringFormat, AppendFormatKeepsTheText) {
    ZinthString s("GET ");
    s.appendFormat("%s HTTP/1.%d", "/index", 1);
    EXPECT_EQ(textOf(s), "GET /index HTTP/1.1");
    s.format("%d", 2);
    EXPECT_EQ(textOf(s), "2");
}

TEST(ZinthStringEscape, AppendEscaped) {
    struct Case {
        const char* text;
        int version;
        bool spaceAsPlus;
        bool useCodePage;
        const char* expected;
    };
    // Only ASCII letters and digits stay as they are, so even '-', '.', '_' and '~' are escaped. A
    // space becomes %20, or '+' on request. With the code page, é (C3 A9) shrinks to the single
    // byte E9 and the euro sign to 80. Version 5 ignores that setting and escapes the UTF-8 bytes.
    const Case cases[] = {
        {"a-b c", 9, false, false, "a%2Db%20c"},
        {"a-b c", 9, true, false, "a%2Db+c"},
        {"Az09", 9, false, false, "Az09"},
        {"~._*", 9, false, false, "%7E%2E%5F%2A"},
        {"\xC3\xA9", 9, false, false, "%C3%A9"},
        // The code-page setting escapes the Windows Latin-1 bytes from SWF 6 on.
        {"\xC3\xA9 \xE2\x82\xAC", 9, true, true, "%E9+%80"},
        {"\xC3\xA9", 6, false, true, "%E9"},
        {"\xC3\xA9", 5, false, true, "%C3%A9"},
        {"", 9, false, false, ""},
    };
    for (const Case& c : cases) {
        ZinthString s("q=");
        s.appendEscaped(c.text, c.version, c.spaceAsPlus, c.useCodePage);
        EXPECT_EQ(textOf(s), std::string("q=") + c.expected) << c.text;
    }
    ZinthString untouched("q=");
    untouched.appendEscaped(nullptr, 9, true, true);
    EXPECT_EQ(textOf(untouched), "q=");
}

TEST(ZinthStringInspect, Truncate) {
    struct Case {
        int length;
        const char* expected;
    };
    // Truncation can only shorten. A negative length, or one at or past the end, leaves the text
    // alone, while 2 keeps "he" and needs a new terminator at that place.
    const Case cases[] = {{-1, "hello"}, {5, "hello"}, {9, "hello"}, {2, "he"}, {0, ""}, {INT32_MIN, "hello"}};
    for (const Case& c : cases) {
        ZinthString s("hello");
        s.truncate(c.length);
        EXPECT_EQ(textOf(s), c.expected) << c.length;
        expectConsistent(s);
    }
    ZinthString none;
    none.truncate(0);
    EXPECT_FALSE(none.hasBuffer());
}

TEST(ZinthStringInspect, CaseFoldingTouchesAsciiLettersOnly) {
    // '@', '[', '`' and '{' sit directly next to the two letter ranges, so a range check that is
    // off by one would change them. The last two bytes are a UTF-8 é, which changing either byte
    // would break.
    ZinthString s("aBz[`{@-\xC3\xA9");
    s.toUpperCase();
    EXPECT_EQ(textOf(s), "ABZ[`{@-\xC3\xA9");
    s.toLowerCase();
    EXPECT_EQ(textOf(s), "abz[`{@-\xC3\xA9");

    ZinthString none;
    none.toUpperCase();
    EXPECT_FALSE(none.hasBuffer());
    ZinthString empty("");
    empty.toLowerCase();
    // There is nothing to fold in an empty text, so the string must not leave the shared buffer.
    EXPECT_TRUE(empty.usesSharedEmptyBuffer());
}

TEST(ZinthStringInspect, CharCodeAt) {
    // Bytes are read as signed values: E9 is 233 - 256 = -23 and 80 is -128. 7F is the largest
    // that stays positive.
    const ZinthString s("A\xE9\x7F\x80");
    EXPECT_EQ(s.charCodeAt(0), 65.0);
    EXPECT_EQ(s.charCodeAt(1), -23.0);
    EXPECT_EQ(s.charCodeAt(2), 127.0);
    EXPECT_EQ(s.charCodeAt(3), -128.0);
    // Index 4 equals the length. The terminator lies there, but it is not part of the text, so the
    // answer is NaN and not 0.
    for (int outside : {-1, 4, 100}) {
        EXPECT_TRUE(std::isnan(s.charCodeAt(outside))) << outside;
    }
    EXPECT_TRUE(std::isnan(ZinthString().charCodeAt(0)));
}

TEST(ZinthStringCompare, EqualsTellsTheEmptyStatesApart) {
    const ZinthString none;
    const ZinthString otherNone;
    const ZinthString empty("");
    const ZinthString abc("abc");
    const ZinthString abcCopy("abc");
    const ZinthString abd("abd");
    struct Case {
        // The members are references, so a case can compare an object with itself, and no copy can
        // alter the buffer state under test.
        const ZinthString& a;
        const ZinthString& b;
        bool equal;
    };
    const Case cases[] = {
        {none, none, true},   {none, otherNone, true}, {none, empty, false},  {empty, none, false},
        {empty, empty, true}, {abc, abcCopy, true},    {abc, abd, false},     {abc, none, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a.equals(c.b), c.equal) << textOf(c.a) << " vs " << textOf(c.b);
    }
}

TEST(ZinthStringCompare, EqualsCString) {
    const ZinthString none;
    const ZinthString abc("abc");
    // Null stands for the state without a buffer, so it matches only that one. The empty text does
    // not match it, although both have length 0.
    EXPECT_TRUE(none.equalsCString(nullptr));
    EXPECT_FALSE(none.equalsCString(""));
    EXPECT_FALSE(abc.equalsCString(nullptr));
    EXPECT_TRUE(abc.equalsCString("abc"));
    EXPECT_TRUE(abc.equalsCString(abc.buffer()));
    EXPECT_FALSE(abc.equalsCString("ABC"));
    EXPECT_TRUE(ZinthString("").equalsCString(""));
}

TEST(ZinthStringCompare, OrderForOrderedMaps) {
    const ZinthString none;
    const ZinthString otherNone;
    const ZinthString empty("");
    const ZinthString zero("0");
    const ZinthString a("a");
    const ZinthString b("b");
    const ZinthString high("\xE9");
    struct Case {
        const ZinthString& lhs;
        const ZinthString& rhs;
        bool less;
    };
    // A missing buffer and an empty text order as equal here, although equals() tells them apart,
    // so an ordered map would treat them as the same key. A string is not less than itself, as
    // such maps require. With signed bytes E9 would be negative and sort before "a".
    const Case cases[] = {
        {none, zero, true},   {none, a, true},      {none, empty, false}, {empty, none, false},
        {none, otherNone, false}, {none, none, false}, {a, a, false},     {a, b, true},
        {b, a, false},        {empty, a, true},     {a, none, false},     {a, high, true},  // unsigned bytes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.lhs < c.rhs, c.less) << textOf(c.lhs) << " < " << textOf(c.rhs);
    }
}

}  // namespace
