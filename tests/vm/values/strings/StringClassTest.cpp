// The String class object: conversion by call and construction, split by
// text and by pattern with its limits, the first-occurrence text replace,
// match and search through RegExps made from text, and fromCharCode widths.
#include "tests/vm/values/regexp/RegExpFixture.h"

#include "vm/values/strings/StringUtf8Buffer.h"

namespace tolvane {
namespace {

// Calls the methods of the String class object directly with atoms and compares the strings and
// arrays they answer. In split and replace a text argument is matched literally, while match and
// search compile it as a pattern; a RegExp argument acts as a pattern in all four. Argument arrays
// keep the receiver in slot 0, and the count passed with them leaves it out. The last test chains
// split by text, split by pattern and replace with a function over one large subject.
class StringClassTest : public RegExpFixture {
protected:
    // The UTF-8 form of a string value.
    std::string utf8Of(Atom value)
    {
        // The buffer is a local, so its bytes are copied out before it is destroyed; passing the
        // length keeps a zero byte inside the text.
        StringUtf8Buffer buffer(core->atomToString(value));
        return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
    }
    Texts split(std::string_view subject, Atom separator, uint32_t limit = 0xFFFFFFFF)
    {
        return elements(stringClass->_split(utf8(subject), separator, limit));
    }
};

TEST_F(StringClassTest, CallAndConstructConvert)
{
    Atom twelve[] = {kNullObjectAtom, integerToAtom(12)};
    EXPECT_EQ(textOf(stringClass->call(1, twelve)), "12");
    EXPECT_TRUE(isStringAtom(stringClass->construct(1, twelve)));
    Atom none[] = {kNullObjectAtom};
    // With no argument the answer is the core's own empty string, not a new one, so the atoms are
    // equal.
    EXPECT_EQ(stringClass->call(0, none), core->kEmptyString->toAtom());
    // Moving the start by one makes slot 1 the receiver and slot 2 the argument, so the same array
    // first converts null and then undefined.
    Atom nulls[] = {kNullObjectAtom, kNullObjectAtom, kUndefinedAtom};
    EXPECT_EQ(textOf(stringClass->construct(1, nulls)), "null");
    EXPECT_EQ(textOf(stringClass->construct(1, nulls + 1)), "undefined");
}

TEST_F(StringClassTest, SplitByTextWithLimits)
{
    struct Case {
        const char* subject;
        const char* separator;
        uint32_t limit;
        Texts pieces;
    };
    // A separator at the end leaves an empty last piece, and an empty subject still gives one
    // piece. An empty separator cuts between characters. The limit 3000000000 is above INT32_MAX,
    // so treating it as signed would turn it negative and lose the pieces; a limit of 0 gives an
    // empty array.
    const Case cases[] = {
        {"a,b,,c", ",", 0xFFFFFFFF, {"a", "b", "", "c"}},
        {"a,", ",", 0xFFFFFFFF, {"a", ""}},
        {"a,b,,c", ",", 2, {"a", "b"}},
        {"a,b,,c", ",", 3000000000u, {"a", "b", "", "c"}},
        {"a,b", ",", 0, {}},
        {"", ",", 0xFFFFFFFF, {""}},
        {"abc", "", 2, {"a", "b"}},
        {"abc", "", 0xFFFFFFFF, {"a", "b", "c"}},
        {"abc", "", 3000000000u, {"a", "b", "c"}},
        {"abc", "x", 0xFFFFFFFF, {"abc"}},
        {"a--b--", "--", 0xFFFFFFFF, {"a", "b", ""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(split(c.subject, key(c.separator), c.limit), c.pieces) << c.subject << " / " << c.separator;
    EXPECT_EQ(split("1020", integerToAtom(0)), (Texts{"1", "2", ""})) << "a separator is converted to text";
    // The pieces share the subject's characters.
    ArrayObject* pieces = stringClass->_split(utf8("first,second"), key(","), 0xFFFFFFFF);
    // Piece 1 is "second", which starts at character 6 of the subject. The cast relies on the
    // elements being string atoms.
    EXPECT_TRUE(static_cast<String*>(atomPointer(pieces->getUintProperty(1)))->isDependent());
}

TEST_F(StringClassTest, SplitByRegExp)
{
    EXPECT_EQ(split("a1b22c", regExp("\\d+")->toAtom()), (Texts{"a", "b", "c"}));
    EXPECT_EQ(split("", regExp("x")->toAtom()), Texts{""});
    EXPECT_EQ(split("a1b", regExp("(\\d)")->toAtom(), 0), Texts{});
    // Captured groups are placed between the pieces and count towards the limit: "a" and the
    // captured "1" already make 2.
    EXPECT_EQ(split("a1b2c", regExp("(\\d)")->toAtom(), 2), (Texts{"a", "1"}));
}

TEST_F(StringClassTest, ReplaceWithTextPatternsReplacesTheFirstOccurrenceLiterally)
{
    String* subject = utf8("abcb");
    EXPECT_EQ(text(stringClass->_replace(subject, key("b"), key("X"))), "aXcb");
    EXPECT_EQ(text(stringClass->_replace(subject, key("b"), key("$&"))), "a$&cb");
    // Without an occurrence the subject itself is answered, so the pointers are equal.
    EXPECT_EQ(stringClass->_replace(subject, key("q"), key("X")), subject);
    EXPECT_EQ(text(stringClass->_replace(subject, key("a"), key(""))), "bcb");
    EXPECT_EQ(text(stringClass->_replace(subject, key("abcb"), key(""))), "");

    TestFunction* f = newFunction();
    // The function answers an integer, which has to be converted to text before it is put in.
    f->result = integerToAtom(5);
    EXPECT_EQ(text(stringClass->_replace(subject, key("b"), f->toAtom())), "a5cb");
    EXPECT_EQ(f->lastArgc, 3);
    // The arguments are the matched text, its position and the subject. The first b of "abcb" is
    // at 1. Once behaviour is set its answer is used in place of result.
    f->behaviour = [&](int32_t, Atom* argv) {
        EXPECT_EQ(textOf(argv[1]), "b");
        EXPECT_EQ(argv[2], integerToAtom(1));
        EXPECT_EQ(argv[3], subject->toAtom());
        return key("!");
    };
    EXPECT_EQ(text(stringClass->_replace(subject, key("b"), f->toAtom())), "a!cb");
    // A RegExp pattern takes the $ substitutions.
    EXPECT_EQ(text(stringClass->_replace(subject, regExp("b", "g")->toAtom(), key("<$&>"))), "a<b>c<b>");
}

TEST_F(StringClassTest, MatchAndSearchMakeRegExpsFromText)
{
    EXPECT_EQ(elements(stringClass->_match(utf8("a1b2"), key("\\d"))), Texts{"1"});
    EXPECT_EQ(elements(stringClass->_match(utf8("a1b2"), regExp("\\d", "g")->toAtom())), (Texts{"1", "2"}));
    // As a pattern the dot matches the a at 0; a literal search would have found it at 1.
    EXPECT_EQ(stringClass->_search(utf8("a.b"), key(".")), 0) << "the text is a pattern";
    // The null atom becomes the pattern "null", found after the first x.
    EXPECT_EQ(stringClass->_search(utf8("xnullx"), kNullObjectAtom), 1);
    EXPECT_EQ(stringClass->_search(utf8("abc"), regExp("c")->toAtom()), 2);
}

TEST_F(StringClassTest, FromCharCodeWidths)
{
    Atom ab[] = {integerToAtom(65), integerToAtom(66)};
    String* s = stringClass->fromCharCode(ab, 2);
    EXPECT_EQ(text(s), "AB");
    EXPECT_TRUE(s->is8Bit());
    Atom euro[] = {integerToAtom(0x20AC)};
    String* e = stringClass->fromCharCode(euro, 1);
    EXPECT_FALSE(e->is8Bit());
    EXPECT_EQ(e->charCodeAt(0), 0x20AC);
    // Codes are taken modulo 65536: 65601 - 65536 = 65, the letter A.
    Atom wrapped[] = {integerToAtom(65601)};
    EXPECT_EQ(text(stringClass->fromCharCode(wrapped, 1)), "A");
    // The codes come as an integer, a text and a double, and all are converted. 0x10000 + 0x263A
    // wraps to 0x263A, which needs 16 bits, so the whole string is wide.
    Atom mixed[] = {integerToAtom(0xE9), key("66"), core->doubleToAtom(0x10000 + 0x263A)};
    String* m = stringClass->fromCharCode(mixed, 3);
    EXPECT_EQ(text(m), "\\u00E9B\\u263A");
    // A count of 0 allows a null array.
    EXPECT_EQ(stringClass->fromCharCode(nullptr, 0), core->kEmptyString);
}

// A 100 KB CSV text cut into lines and fields and put together again, then
// its addresses rewritten by a named-group pattern with a function; the
// expected text is built here without regular expressions.
TEST_F(StringClassTest, ACsvTextSplitsIntoLinesAndFieldsAndItsAddressesAreRewritten)
{
    std::string csv;
    std::string expected;
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same text on every
    // run.
    uint32_t state = 7;
    for (int line = 0; csv.size() < 100 * 1024; ++line) {
        state = state * 1103515245u + 12345u;
        // Some users end in a two-byte character, so byte offsets and character offsets in the
        // subject drift apart.
        const std::string user = "u" + std::to_string(line) + (state & 0x100 ? "\xC3\xA9" : "");
        const std::string host = "h" + std::to_string((state >> 16) % 97);
        const std::string row = std::to_string(line) + "," + user + "@" + host + ",x" + std::to_string(state % 1000) + "\n";
        csv += row;
        expected += std::to_string(line) + "," + host + ":" + user + ",x" + std::to_string(state % 1000) + "\n";
    }
    String* subject = utf8(csv);
    ArrayObject* lines = stringClass->_split(subject, key("\n"), 0xFFFFFFFF);
    // One RegExp serves all lines, so a split must not be affected by where the previous one
    // stopped.
    const Atom comma = regExp(",")->toAtom();
    std::string joined;
    size_t fieldCount = 0;
    for (uint32_t i = 0; i < lines->getLength(); ++i) {
        ArrayObject* fields =
            stringClass->_split(core->atomToString(lines->getUintProperty(i)), comma, 0xFFFFFFFF);
        for (uint32_t k = 0; k < fields->getLength(); ++k) {
            joined += (k ? "," : "") + std::string(utf8Of(fields->getUintProperty(k)));
            ++fieldCount;
        }
        // The newline goes between lines only. The text ends in a newline, so the last line is
        // empty and joining restores that final newline.
        if (i + 1 < lines->getLength())
            joined += "\n";
    }
    EXPECT_EQ(joined, csv);
    // A full row has 3 fields and the empty last line counts as 1: two rows give 3 lines and 3 * 2
    // + 1 = 7 fields.
    EXPECT_EQ(fieldCount, 3 * (lines->getLength() - 1) + 1) << "the last line is empty";

    TestFunction* swap = newFunction();
    swap->behaviour = [&](int32_t argc, Atom* argv) {
        // The five arguments are the whole match, the two groups, the position and the subject, so
        // argv[2] is the user and argv[3] the host.
        EXPECT_EQ(argc, 5);
        return core->concatStringsOrNull(core->concatStringsOrNull(core->atomToString(argv[3]), name(":")),
                                         core->atomToString(argv[2]))
            ->toAtom();
    };
    // The user group excludes the comma, so a match cannot reach back into the line number; it
    // accepts the accented letter, while the hosts need only word characters.
    RegExpObject* address = regExp("(?P<user>[^,@]+)@(?P<host>\\w+)", "g");
    EXPECT_EQ(utf8Of(stringClass->_replace(subject, address->toAtom(), swap->toAtom())->toAtom()), expected);
}

}  // namespace
}  // namespace tolvane
