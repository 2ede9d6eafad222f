// The writers of PrintWriter over a stream that records every call, message
// templates, the diagnostic form of Atoms, a writer without a stream, and
// StringBuffer's text as a string.
#include "tests/support/vmcore/CoreTest.h"
#include "tests/support/vmcore/TestObject.h"

#include "vm/values/strings/PrintWriter.h"
#include "vm/values/strings/StringBuffer.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tolvane {
namespace {

// Keeps every write as its own run of bytes.
class RecordingStream final : public OutputStream {
public:
    // strlen ends the text at its first zero byte; only write, which takes a count, can record
    // bytes beyond one.
    int32_t writeText(const char* text) override { return write(text, static_cast<int32_t>(std::strlen(text))); }
    int32_t write(const void* bytes, int32_t count) override
    {
        writes.emplace_back(static_cast<const char*>(bytes), static_cast<size_t>(count));
        text += writes.back();
        // The answer is the total number of bytes received so far, not the count of this call. The
        // test of a writer without a stream relies on that when it expects 7 for a one-byte write.
        return static_cast<int32_t>(text.size());
    }

    // One entry per call, so a test can count the calls; text is the same bytes joined, for
    // comparing output alone.
    std::vector<std::string> writes;
    std::string text;
};

class PrintWriterTest : public CoreTest {
protected:
    // What one writer call writes.
    template <class Call>
    std::string written(Call&& call)
    {
        // Each call gets a fresh stream and writer, so nothing from an earlier case can show up in
        // the result.
        RecordingStream stream;
        PrintWriter writer(&stream, core);
        // The call must return a reference, which is why the lambdas below spell out their return
        // type: a deduced one would be a value and could not bind here.
        PrintWriter& answered = call(writer);
        EXPECT_EQ(&answered, &writer) << "every writer answers the writer";
        return stream.text;
    }
};

// The bytes a 16-bit string is written as: each unit on its own, zero units
// dropped, surrogates as three bytes each.
std::string unitByUnitUtf8(std::u16string_view units)
{
    std::string bytes;
    // Surrogates are not paired up. U+1F600 is the units D83D DE00; D83D falls into the last
    // branch and gives ED A0 BD, DE00 gives ED B8 80, six bytes instead of the four of regular
    // UTF-8.
    for (char16_t u : units) {
        if (u == 0)
            continue;
        if (u < 0x80) {
            bytes += static_cast<char>(u);
        } else if (u < 0x800) {
            // Two bytes carry 5 + 6 bits: for E9 the upper part is 3, giving C3, and the lower six
            // bits are 29, giving A9.
            bytes += static_cast<char>(0xC0 | (u >> 6));
            bytes += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            bytes += static_cast<char>(0xE0 | (u >> 12));
            bytes += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return bytes;
}

TEST_F(PrintWriterTest, WritesIntegersInDecimal)
{
    // INT32_MIN is in the list because its magnitude does not fit an int32_t, so plain negation
    // would overflow. 9, 10 and -10 sit where the digit count changes.
    for (int32_t value : {INT32_MIN, INT32_MIN + 1, -7, -1, 0, 1, 9, 10, -10, 1000000, INT32_MAX}) {
        EXPECT_EQ(written([&](PrintWriter& w) -> PrintWriter& { return w.writeInt(value); }), std::to_string(value));
    }
}

TEST_F(PrintWriterTest, WritesEveryByteAsTwoUpperCaseHexadecimalDigits)
{
    for (int byte = 0; byte < 256; ++byte) {
        // Two digits and the terminating zero. Values below 16 keep their leading zero, so 10 is
        // expected as 0A.
        char expected[3];
        std::snprintf(expected, sizeof expected, "%02X", byte);
        EXPECT_EQ(written([&](PrintWriter& w) -> PrintWriter& { return w.writeHexByte(static_cast<uint8_t>(byte)); }),
                  expected);
    }
}

TEST_F(PrintWriterTest, WritesTextAndCharacters)
{
    EXPECT_EQ(written([](PrintWriter& w) -> PrintWriter& { return w.writeCString("plain ").writeChar('c').writeChar('\0'); }),
              "plain c");
    // The stream is used directly here because written() answers only the joined text, in which a
    // write of zero bytes would be invisible.
    RecordingStream stream;
    PrintWriter writer(&stream, core);
    writer.writeChar('\0');
    EXPECT_TRUE(stream.writes.empty()) << "a zero byte writes nothing at all";
}

TEST_F(PrintWriterTest, Writes8BitStringsAsTheirBytesIn16BitOnesAsUtf8)
{
    struct Case {
        String* string;
        std::string bytes;
    };
    // 300 units cycling through characters of one, two and three bytes, 600 bytes in all, so the
    // encoded length differs from the unit count and characters start at uneven offsets.
    std::u16string longText;
    for (int i = 0; i < 300; ++i)
        longText += static_cast<char16_t>(i % 3 == 0 ? u'a' : i % 3 == 1 ? u'\u00E9' : u'\u4E2D');
    // The width of the string decides the bytes: E9 stays the single byte E9 in an 8-bit string
    // but becomes C3 A9 in a 16-bit one. The units 7F, 80, 7FF, 800 and FFFF lie at the edges of
    // the one-, two- and three-byte forms.
    const Case cases[] = {
        {utf16(u"\u00E9\U0001F600"), "\xC3\xA9\xED\xA0\xBD\xED\xB8\x80"},
        {latin1("\xE9"), "\xE9"},
        {latin1("caf\xE9"), "caf\xE9"},
        {utf16(u"a\u007F\u0080\u07FF\u0800\uFFFF"), unitByUnitUtf8(u"a\u007F\u0080\u07FF\u0800\uFFFF")},
        {utf16(std::u16string(u"x\0y", 3)), "xy"},
        {utf16(longText), unitByUnitUtf8(longText)},
        {utf16(u""), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(written([&](PrintWriter& w) -> PrintWriter& { return w.writeString(c.string); }), c.bytes);

    RecordingStream stream;
    PrintWriter writer(&stream, core);
    writer.writeString(latin1(std::string(1000, 'z')));
    EXPECT_EQ(stream.writes.size(), 1u) << "an 8-bit string goes to the stream in one write";
    EXPECT_EQ(written([](PrintWriter& w) -> PrintWriter& { return w.writeNullableString(nullptr); }), "(null)");
    // The count of 3 includes the zero unit, which is dropped just as it is in a string.
    const uint16_t units[] = {'o', 0xE9, 0};
    EXPECT_EQ(written([&](PrintWriter& w) -> PrintWriter& { return w.writeUtf16(units, 3); }), "o\xC3\xA9");
}

TEST_F(PrintWriterTest, WritesTheDiagnosticFormOfAtoms)
{
    // The alignment keeps the low three bits of each address clear, leaving room for the type tag
    // that pointerToAtom adds.
    alignas(8) static double boxed[] = {0.1, 1e21, -0.0, 2.5, NAN, -INFINITY, 1.2345678901234567e30};
    auto number = [](int i) { return pointerToAtom(&boxed[i], kDoubleType); };
    TestObject* object = TestObject::create(gc);
    char objectText[64];
    // The digits after the @ are the object's atom in lower-case hexadecimal, not its bare
    // address. The namespace case expects this same text although it passes the object under
    // another tag.
    std::snprintf(objectText, sizeof objectText, "TestObject@%" PRIxPTR, object->toAtom());
    struct Case {
        Atom atom;
        std::string text;
    };
    // Strings are quoted, but the null string prints a bare null. Doubles show 15 significant
    // digits, so 1.2345678901234567e30 loses its last two, and negative zero prints without its
    // sign.
    const Case cases[] = {
        {latin1("ab")->toAtom(), "\"ab\""},
        {utf16(u"\u00E9")->toAtom(), "\"\xC3\xA9\""},
        {kUndefinedAtom, "undefined"},
        {kNullObjectAtom, "null"},
        {kNullStringAtom, "null"},
        {kNullNamespaceAtom, "null"},
        {0, "null"},
        {kTrueAtom, "true"},
        {kFalseAtom, "false"},
        {integerToAtom(0), "0"},
        {integerToAtom(1), "1"},
        {integerToAtom(-7), "-7"},
        {integerToAtom(kMaxIntegerAtom), std::to_string(kMaxIntegerAtom)},
        {integerToAtom(kMinIntegerAtom), std::to_string(kMinIntegerAtom)},
        {number(0), "0.1"},
        {number(1), "1e+21"},
        {number(2), "0"},
        {number(3), "2.5"},
        {number(4), "NaN"},
        {number(5), "-Infinity"},
        {number(6), "1.23456789012345e+30"},
        {object->toAtom(), objectText},
        // A namespace prints itself the same way.
        {pointerToAtom(object, kNamespaceType), objectText},
        // Tag 0 carries no value.
        {8, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(written([&](PrintWriter& w) -> PrintWriter& { return w.writeAtom(c.atom); }), c.text) << c.atom;
}

TEST_F(PrintWriterTest, FillsMessageTemplates)
{
    String* value = latin1("value");
    String* two = latin1("2");
    String* wide = utf16(u"\u00E9t\u00E9");
    struct Case {
        const char* messageTemplate;
        const String* s1;
        const String* s2;
        const String* s3;
        std::string text;
    };
    // A percent sign and the character after it are always consumed. Only 1 to 3 insert anything,
    // and a null argument inserts nothing: "a%4b%0c%xd" becomes "abcd". There is no escape for a
    // percent sign, so "%%" vanishes, as does a single one at the end.
    const Case cases[] = {
        {"%1 is not a function.", value, nullptr, nullptr, "value is not a function."},
        {"%1 is not a function.", nullptr, nullptr, nullptr, " is not a function."},
        {"%3, %2, %1", value, two, wide, "\xC3\xA9t\xC3\xA9, 2, value"},
        {"%1%1", value, nullptr, nullptr, "valuevalue"},
        {"%2 stays empty", value, nullptr, nullptr, " stays empty"},
        {"100%", value, nullptr, nullptr, "100"},
        {"%", value, nullptr, nullptr, ""},
        {"a%%b", value, nullptr, nullptr, "ab"},
        {"a%4b%0c%xd", value, two, wide, "abcd"},
        {"no arguments", value, two, wide, "no arguments"},
        {"", value, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(written([&](PrintWriter& w) -> PrintWriter& {
                      return w.writeWithArguments(c.messageTemplate, c.s1, c.s2, c.s3);
                  }),
                  c.text)
            << c.messageTemplate;
        // Both entry points must fill a template alike, so each case runs through the two of them
        // with one expected text.
        EXPECT_EQ(written([&](PrintWriter& w) -> PrintWriter& {
                      return w.formatPlaceholders(c.messageTemplate, c.s1, c.s2, c.s3);
                  }),
                  c.text)
            << c.messageTemplate;
    }
}

// A multiname as the object model will give it: it prints itself in the
// form it is asked for.
struct FakeMultiname {
    PrintWriter& print(PrintWriter& out, uint32_t form) const
    {
        *lastForm = form;
        return out.writeCString("ns::").writeCString(name);
    }
    const char* name;
    // A pointer, so that the const print can still report the form to the test's own variable.
    uint32_t* lastForm;
};

TEST_F(PrintWriterTest, WritesMultinamesInTheirFullForm)
{
    // 99 is a starting value that differs from the expected 0, so the check below also shows that
    // print was really called.
    uint32_t form = 99;
    const FakeMultiname name{"local", &form};
    EXPECT_EQ(written([&](PrintWriter& w) -> PrintWriter& { return w.writeMultiname(name); }), "ns::local");
    EXPECT_EQ(form, 0u);
}

TEST_F(PrintWriterTest, AWriterWithoutAStreamDropsItsOutputUntilOneIsAttached)
{
    PrintWriter console(nullptr, core);
    EXPECT_EQ(console.writeText("dropped"), 0);
    EXPECT_EQ(console.write("dropped", 7), 0);
    // Chaining has to work without a stream too: each call still answers the writer.
    console.writeInt(5).writeAtom(kTrueAtom);
    RecordingStream stream;
    console.setStream(&stream);
    EXPECT_EQ(console.stream(), &stream);
    // Only text written from here on arrives. The earlier output was dropped, not held back for
    // the new stream.
    console.writeCString("kept ").writeInt(5);
    EXPECT_EQ(stream.text, "kept 5");
    // "kept 5" is six bytes, so the recording stream's running total becomes 7 with this one.
    EXPECT_EQ(console.writeText("!"), 7) << "the stream's answer is passed on";
}

TEST_F(PrintWriterTest, AStringBufferCollectsTextThatBecomesAString)
{
    StringBuffer buffer(core);
    buffer.writeCString("id ").writeInt(-12).writeChar(' ').writeHexByte(0xAB).writeChar(' ');
    buffer.writeWithArguments("%1!", utf16(u"\u00E9\u4E2D"), nullptr, nullptr);
    EXPECT_EQ(std::string(buffer.c_str()), "id -12 AB \xC3\xA9\xE4\xB8\xAD!");
    // The length counts UTF-8 bytes: ten for "id -12 AB " and then 2 + 3 + 1 for the two
    // characters and the exclamation mark. The string made from them has only 13 units.
    EXPECT_EQ(buffer.length(), 16);
    EXPECT_EQ(textOf(buffer.toString()), u"id -12 AB \u00E9\u4E2D!");
    // U+4E2D does not fit into 8 bits, which makes the whole result 16-bit.
    EXPECT_FALSE(buffer.toString()->is8Bit());

    StringBuffer latin(core);
    // An 8-bit string reaches the buffer as its raw bytes, so the text ends in a lone E9 that is
    // not valid UTF-8.
    latin.writeString(latin1("caf\xE9"));
    String* text = latin.toString();
    EXPECT_EQ(textOf(text), u"caf\u00E9") << "a byte that starts no UTF-8 sequence stands for itself";
    EXPECT_TRUE(text->is8Bit());

    StringBuffer empty(core);
    // Compared by pointer: an empty buffer answers the shared empty string rather than a new one.
    EXPECT_EQ(empty.toString(), core->emptyString);

    // Growth past the first buffer.
    StringBuffer big(core);
    // Each number is a single digit, so the length equals the number of calls.
    for (int i = 0; i < 1000; ++i)
        big.writeInt(i % 10);
    EXPECT_EQ(big.length(), 1000);
    EXPECT_EQ(big.toString()->length(), 1000);
}

}  // namespace
}  // namespace tolvane
