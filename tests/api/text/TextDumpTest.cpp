// The text engine's XML dumps: the writer's numbers (exact, 11 decimals),
// its frame turns and escaped text; TextBlock.dump of laid-out lines read
// back with libxml2 (one line element a valid line, glyphs with their fonts
// and colours, an embedded font's name however it is spelled, graphics
// with their child index, a turned element's embedded run); TextLine.dump
// of an invalid line is null.
#include "tests/api/text/DumpXml.h"
#include "tests/api/text/TextBlockFixture.h"
#include "tests/support/swf/SwfTextTags.h"
#include "tests/support/text/CffWriter.h"
#include "text/classic/TextDumpWriter.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace tolvane {
namespace {

constexpr uint16_t kQuotedFontId = 31;
// The name holds an apostrophe, angle brackets and an ampersand, so it can't stand unescaped in a
// single-quoted XML attribute. The movie's font and the font description that asks for it share
// this constant and must keep the same spelling.
constexpr const char* kQuotedFontName = "Tom's <&> Font";

// Values are fixed point with 2048 units to a pixel. Since 1/2048 is exactly 0.00048828125, eleven
// decimals hold any such value without rounding: 3072 / 2048 gives 1.5.
TEST(TextDumpWriterParts, NumbersAreExactInElevenDecimals)
{
    // The rows cover the edges: -1 has a whole part of zero and must still keep its sign, and
    // INT32_MIN has no positive counterpart in 32 bits, so its text can't come from simply
    // negating the value.
    const struct {
        int32_t fixed;
        const char* text;
    } rows[] = {
        {3072, "1.50000000000"},   {1, "0.00048828125"},          {-4096, "-2.00000000000"}, {0, "0.00000000000"},
        {2047, "0.99951171875"},   {-1, "-0.00048828125"},        {INT32_MAX, "1048575.99951171875"},
        {INT32_MIN, "-1048576.00000000000"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(TextDumpWriter::number(row.fixed), row.text) << row.fixed;
}

TEST(TextDumpWriterParts, PointsTurnWithTheLineAndAttributesKeepTheirFormat)
{
    // x = 1.5 pixels, y = 0.5 pixel from an origin of (10, 20) pixels.
    const struct {
        // The rotation counts quarter turns. With (x, y) = (1.5, 0.5), turn 1 adds (-y, x) to the
        // origin, giving 10 - 0.5 = 9.5 and 20 + 1.5 = 21.5; turn 2 adds (-x, -y) and turn 3 adds
        // (y, -x).
        uint32_t rotation;
        const char* x;
        const char* y;
    } rows[] = {
        {0, "11.50000000000", "20.50000000000"},
        {1, "9.50000000000", "21.50000000000"},
        {2, "8.50000000000", "19.50000000000"},
        {3, "10.50000000000", "18.50000000000"},
    };
    for (const auto& row : rows) {
        // Origin and rotation are state of the writer that transform reads, so they are set before
        // the call. The point is turned first and the origin added afterwards; the origin itself
        // is not turned.
        TextDumpWriter writer;
        writer.originX = 10 * 2048;
        writer.originY = 20 * 2048;
        writer.rotation = row.rotation;
        int32_t x = 0, y = 0;
        writer.transform(3072, 1024, &x, &y);
        EXPECT_EQ(TextDumpWriter::number(x), row.x) << row.rotation;
        EXPECT_EQ(TextDumpWriter::number(y), row.y) << row.rotation;
    }
    // From origin 0 with the line turned twice, 1.5 pixels is written -1.5.
    TextDumpWriter turned;
    // The origin is left at its initial value here, so the expected text also relies on a new
    // writer starting at zero. The transformed value goes on to numberAttribute in the same fixed
    // units.
    turned.rotation = 2;
    int32_t x = 0, y = 0;
    turned.transform(3072, 0, &x, &y);
    turned.numberAttribute("x", x);
    EXPECT_EQ(turned.out, " x='-1.50000000000'");

    // The argument is the starting depth: two levels of two blanks give the four blanks before the
    // tag. The attribute calls each write their own leading blank, while append adds its text as
    // given.
    TextDumpWriter writer(2);
    writer.openTag("<glyph");
    writer.integerAttribute("gid", -7);
    writer.flagAttribute("isBold", true);
    writer.flagAttribute("isItalic", false);
    writer.colourAttribute("color", 0xFF00A0B1u);
    // The written degrees run against the count of quarter turns: 1 is written as 270 and 3 as 90.
    for (uint32_t r = 0; r < 4; ++r)
        writer.rotationAttribute("rotation", r);
    writer.append("/>\n");
    EXPECT_EQ(writer.out, "    <glyph gid='-7' isBold='y' isItalic='n' color='#FF00A0B1' rotation='0' rotation='270'"
                          " rotation='180' rotation='90'/>\n");
}

TEST(TextDumpWriterParts, TextAttributesAreEscapedAndReadBackAsGiven)
{
    // Written text and text read back are kept apart because the replacements lose information.
    // XML 1.0 has no way to hold the bell character, so it becomes U+FFFD, and so does the lone
    // lead byte C3, while the bracket after it survives. Valid UTF-8 passes through as it is.
    const struct {
        std::string value;
        std::string written;
        std::string readBack;  // through libxml2
    } rows[] = {
        {"Tom's <&> Font", "Tom&apos;s &lt;&amp;&gt; Font", "Tom's <&> Font"},
        {"say \"hi\"", "say &quot;hi&quot;", "say \"hi\""},
        {"tab\there", "tab&#9;here", "tab\there"},
        {"bell\x07", "bell\xEF\xBF\xBD", "bell\xEF\xBF\xBD"},
        {"bad \xC3(", "bad \xEF\xBF\xBD(", "bad \xEF\xBF\xBD("},
        {"caf\xC3\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},
    };
    for (const auto& row : rows) {
        TextDumpWriter writer;
        writer.append("<a");
        writer.textAttribute("fontName", row.value);
        writer.append("/>");
        EXPECT_EQ(writer.out, "<a fontName='" + row.written + "'/>") << row.value;
        // Parsing shows what a reader gets, which the comparison of bytes can't. The tab row
        // depends on it: an XML parser turns a literal tab in an attribute into a blank, so only
        // the character reference brings the tab back.
        const dump_xml::Parsed parsed = dump_xml::parse(writer.out, "a");
        ASSERT_TRUE(parsed.ok) << writer.out;
        ASSERT_EQ(parsed.elements.size(), 1u);
        EXPECT_EQ(parsed.elements[0].attributes.at("fontName"), row.readBack);
    }
}

class TextDump : public TextBlockFixture {
protected:
    // A compact font whose name needs escaping; its 'A' is a box.
    void addTags(swftest::SwfMovieBuilder& b) override
    {
        // The font is marked bold, so the description that looks it up asks for bold as well.
        swftest::DefineFont4 font;
        font.id = kQuotedFontId;
        font.name = kQuotedFontName;
        font.bold = true;
        font.data = tyk::test::cffOpenType(tyk::test::cffTable(tyk::test::cffTestGlyphs()),
                                           tyk::test::cffTestGlyphCount, tyk::test::cffTestGlyphsEm);
        b.add(swftest::defineFont4(font));
    }
    // The dump's result goes straight to textOf, so this helper is for dumps expected to give
    // text. The null result of an invalid line is checked on the call itself.
    std::string dumpOf(Atom object) { return textOf(call(object, "dump")); }
    Atom coloured(const char* font, uint32_t colour)
    {
        const Atom f = format(font, 12);
        // An EXPECT is used because gtest's ASSERT macros return without a value and so can't
        // stand in a function that returns an Atom.
        EXPECT_FALSE(set(f, "color", num(colour)).raised);
        return f;
    }
};

// The block is dumped while its lines are valid, then one line alone, and last the block again
// with a line made invalid. The order matters, since the later steps change the state that the
// earlier ones read.
TEST_F(TextDump, ABlockDumpHasOneLineElementPerLineWithItsGlyphs)
{
    const Atom b = block(textElement(u"Dump these words over a few lines", coloured("DejaVu Sans", 0x3366CC)));
    const std::vector<Atom> lines = layOut(b, 80);
    ASSERT_GE(lines.size(), 3u);
    const std::string text = dumpOf(b);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // without scanning the rest of the text.
    EXPECT_EQ(text.rfind("<?xml version='1.0' encoding='UTF-8'?>\n<block>\n  <line ascent='", 0), 0u) << text;
    const dump_xml::Parsed parsedLines = dump_xml::parse(text, "line");
    ASSERT_TRUE(parsedLines.ok) << text;
    EXPECT_EQ(parsedLines.rootName, "block");
    ASSERT_EQ(parsedLines.elements.size(), lines.size());
    for (const dump_xml::Element& line : parsedLines.elements) {
        EXPECT_EQ(line.attributes.at("rotation"), "0");
        // The first line's ascent and descent serve for every line because the whole block has one
        // format. Multiplying by 2048 takes the script's pixels back to the writer's fixed units,
        // so the texts can be compared exactly.
        EXPECT_EQ(line.attributes.at("ascent"),
                  TextDumpWriter::number(static_cast<int32_t>(numberOf(get(lines[0], "ascent")) * 2048)));
        EXPECT_EQ(line.attributes.at("descent"),
                  TextDumpWriter::number(static_cast<int32_t>(numberOf(get(lines[0], "descent")) * 2048)));
    }
    const dump_xml::Parsed glyphs = dump_xml::parse(text, "glyph");
    // "Dump these words over a few lines": 28 letters; the spaces may be
    // glyphs too.
    ASSERT_GE(glyphs.elements.size(), 28u);
    for (const dump_xml::Element& g : glyphs.elements) {
        EXPECT_EQ(g.attributes.at("isEmbedded"), "n");
        EXPECT_EQ(g.attributes.at("fontName"), "DejaVu Sans");
        // The format's colour has no alpha; the dump writes it as opaque, with FF in front.
        EXPECT_EQ(g.attributes.at("color"), "#FF3366CC");
        EXPECT_EQ(g.attributes.at("pointSize"), "12.00000000000");
    }
    // Clusters: one a character of the block's lines.
    int32_t characters = 0;
    for (Atom line : lines)
        characters += static_cast<int32_t>(numberOf(get(line, "atomCount")));
    EXPECT_EQ(static_cast<int32_t>(dump_xml::parse(text, "cluster").elements.size()), characters);

    // One line on its own; an invalid line writes nothing, and a block stops
    // at its first invalid line.
    const dump_xml::Parsed single = dump_xml::parse(dumpOf(lines[1]), "line");
    ASSERT_TRUE(single.ok);
    EXPECT_EQ(single.rootName, "line");
    EXPECT_EQ(single.elements.size(), 1u);
    // Only now is the second line made invalid, after its own dump has been read. The block's next
    // dump is then expected to hold the first line alone.
    ASSERT_FALSE(set(lines[1], "validity", str("invalid")).raised);
    EXPECT_TRUE(atomIsNull(call(lines[1], "dump")));
    const dump_xml::Parsed firstOnly = dump_xml::parse(dumpOf(b), "line");
    ASSERT_TRUE(firstOnly.ok);
    EXPECT_EQ(firstOnly.elements.size(), 1u);
}

TEST_F(TextDump, AnEmbeddedFontsNameReadsBackThoughItNeedsEscaping)
{
    const Atom description =
        make(kFontDescriptionId, {str(kQuotedFontName), str("bold"), str("normal"), str("embeddedCFF")});
    const Atom b = block(group({textElement(u"AA", make(kElementFormatId, {description, num(20)})),
                                textElement(u"x", format())}));
    ASSERT_TRUE(isNonNullObject(createLine(b, kNullObjectAtom, 1000)));
    const std::string text = dumpOf(b);
    // The raw text is searched as well, because the parser undoes the escapes and the parsed name
    // alone wouldn't show how it was written.
    EXPECT_NE(text.find("fontName='Tom&apos;s &lt;&amp;&gt; Font'"), std::string::npos) << text;
    const dump_xml::Parsed glyphs = dump_xml::parse(text, "glyph");
    ASSERT_TRUE(glyphs.ok) << text;
    // Two glyphs for "AA" and one for "x". The last uses the default format and must not be marked
    // embedded, which shows the flag belongs to the glyph and not to the line.
    ASSERT_EQ(glyphs.elements.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(glyphs.elements[i].attributes.at("isEmbedded"), "y");
        EXPECT_EQ(glyphs.elements[i].attributes.at("fontName"), kQuotedFontName);
        EXPECT_EQ(glyphs.elements[i].attributes.at("isBold"), "y");
        EXPECT_EQ(glyphs.elements[i].attributes.at("gid"), std::to_string(tyk::test::cffGlyphBox));
    }
    EXPECT_EQ(glyphs.elements[2].attributes.at("isEmbedded"), "n");
}

TEST_F(TextDump, GraphicsNameTheirChildAndMinusOneWithoutAParent)
{
    const Atom sprite = make(kSpriteId);
    const Atom graphic = make(kGraphicElementId, {sprite, num(30), num(40), format()});
    // The atoms are a = 0, b = 1, the graphic = 2 and c = 3, which is why the bounds of atom 2 are
    // read below.
    const Atom b = block(group({textElement(u"ab", format()), graphic, textElement(u"c", format())}));
    const Atom line = createLine(b, kNullObjectAtom, 1000);
    ASSERT_TRUE(isNonNullObject(line));
    dump_xml::Parsed graphics = dump_xml::parse(dumpOf(line), "graphic");
    ASSERT_TRUE(graphics.ok);
    ASSERT_EQ(graphics.elements.size(), 1u);
    EXPECT_EQ(graphics.elements[0].attributes.at("child"), "0");
    const double atomX = numberOf(get(call(line, "getAtomBounds", {num(2)}), "x"));
    EXPECT_EQ(graphics.elements[0].attributes.at("x"), TextDumpWriter::number(static_cast<int32_t>(atomX * 2048)));
    // The sprite taken out of its holder: no parent.
    call(get(sprite, "parent"), "removeChild", {sprite});
    graphics = dump_xml::parse(dumpOf(line), "graphic");
    ASSERT_EQ(graphics.elements.size(), 1u);
    EXPECT_EQ(graphics.elements[0].attributes.at("child"), "-1");
}

// The turned element sits between two upright ones, so the dump has to switch to the turned line's
// frame and then back to the outer one.
TEST_F(TextDump, AnEmbeddedRunHoldsItsTurnedLineAndRestoresTheOuterOrigin)
{
    const Atom turned = textElement(u"cd", format());
    ASSERT_FALSE(set(turned, "textRotation", str("rotate90")).raised);
    const Atom b = block(group({textElement(u"ab", format()), turned, textElement(u"ef", format())}));
    ASSERT_TRUE(isNonNullObject(createLine(b, kNullObjectAtom, 1000)));
    const std::string text = dumpOf(b);
    const dump_xml::Parsed runs = dump_xml::parse(text, "embeddedRun");
    ASSERT_TRUE(runs.ok) << text;
    ASSERT_EQ(runs.elements.size(), 1u) << text;
    const dump_xml::Parsed lines = dump_xml::parse(text, "line");
    ASSERT_EQ(lines.elements.size(), 2u);
    EXPECT_EQ(lines.elements[0].attributes.at("rotation"), "0");
    EXPECT_EQ(lines.elements[1].attributes.at("rotation"), "90");
    EXPECT_EQ(lines.elements[1].nesting, 1);
    // The run's glyph tags are three levels (six blanks) in from the run's
    // own: its line and that line's elements list stand between.
    const auto indentAt = [&](size_t at) { return at - text.rfind('\n', at) - 1; };
    // The indent is the distance from the last newline: a newline at 10 and a tag at 17 give 6
    // blanks.
    const size_t run = text.find("<embeddedRun");
    // The search starts at the first elements list after the run's tag, which skips the glyphs of
    // "ab" written before the run.
    const size_t innerGlyph = text.find("<glyph", text.find("<elements>", run));
    ASSERT_NE(run, std::string::npos);
    EXPECT_EQ(indentAt(innerGlyph), indentAt(run) + 6);
    EXPECT_EQ(indentAt(text.find("</embeddedRun>")), indentAt(run));
    // The turned glyphs stand in one column; the glyphs after the run are
    // on the outer line's baseline again.
    const dump_xml::Parsed glyphs = dump_xml::parse(text, "glyph");
    // The glyphs come in text order: 0 and 1 are "ab", 2 and 3 the turned "cd", 4 and 5 "ef".
    ASSERT_EQ(glyphs.elements.size(), 6u);
    const auto at = [&](int i, const char* name) { return glyphs.elements[i].attributes.at(name); };
    // A quarter turn moves the advance along the line from x into y, so the turned pair shares x
    // and differs in y.
    EXPECT_EQ(at(2, "x"), at(3, "x"));
    EXPECT_NE(at(2, "y"), at(3, "y"));
    EXPECT_EQ(at(2, "rotation"), "90");
    for (int i : {1, 4, 5}) {
        EXPECT_EQ(at(i, "y"), at(0, "y")) << i;
        EXPECT_EQ(at(i, "rotation"), "0") << i;
    }
    // The values are compared as numbers, since as text "9.5" would sort after "10.5".
    EXPECT_LT(std::stod(at(1, "x")), std::stod(at(4, "x")));
}

}  // namespace
}  // namespace tolvane
