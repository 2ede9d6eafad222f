// HTML export: the fixed spelling of the output, read from fields filled by
// the importer (round trips) or built cell by cell where the importer cannot
// make the format.
#include "HtmlTestSupport.h"

#include <algorithm>
#include <string>

namespace classic_text_test {
namespace {

class HtmlExport : public ClassicTextTest {
protected:
    RichEdit* htmlField(int version) {
        RichEdit* field = makeField(version, kEditHtml | kEditMultiline, boundsForBox(400, 200));
        // The field keeps a bare pointer to the fixture's hooks, and all fields a test makes this
        // way share them.
        field->htmlHooks = &hooks;
        return field;
    }
    // Appends text with the given formats as the current ones.
    static void appendWith(RichEdit* field, const std::u16string& text, const ECharFormat& format,
                           const EParaFormat& para) {
        // append takes no format of its own, so the current formats are set just before it.
        field->currentFormat = format;
        field->currentParaFormat = para;
        append(field, text);
    }
    static int countOf(const std::string& text, const std::string& needle) {
        int n = 0;
        // The search resumes one character after the last hit, so overlapping matches would count
        // too; the tags looked for here cannot overlap themselves.
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
            ++n;
        }
        return n;
    }

    FakeHtmlHooks hooks;
};

TEST_F(HtmlExport, RoundTripsOfEachTag) {
    const std::string font = fullFont();
    struct Case {
        const char* html;
        std::string expected;
    };
    // The first FONT tag of a paragraph spells out every attribute, and one nested in it names
    // just those that differ. "_SANS" opens no tag because face names match regardless of case. In
    // the size row, +2 on the default 12 gives 14, and substr(0, 16) cuts out the opening <P
    // ALIGN="LEFT"> alone.
    const Case cases[] = {
        {"", ""},
        {"hello", paragraph("hello")},
        {"<b>a</b>b", paragraph("<B>a</B>b")},
        {"<i><u>a</u></i>", paragraph("<I><U>a</U></I>")},
        {"<p align=\"center\">x</p>", paragraph("x", "CENTER")},
        {"<p align=\"right\">r</p><p align=\"justify\">j</p>", paragraph("r", "RIGHT") + paragraph("j", "JUSTIFY")},
        {"a<br>b", paragraph("a") + paragraph("b")},
        {"<p></p>", paragraph("")},
        {"a&amp;b&lt;c&gt;d&quot;e&apos;f", paragraph("a&amp;b&lt;c&gt;d&quot;e&apos;f")},
        {"&nbsp;\xE2\x82\xAC", paragraph("\xC2\xA0\xE2\x82\xAC")},
        {"<a href=\"u\">l</a>", paragraph("<A HREF=\"u\" TARGET=\"\">l</A>")},
        {"<a href=\"u\" target=\"t\"><b>l</b></a>", paragraph("<A HREF=\"u\" TARGET=\"t\"><B>l</B></A>")},
        {"<li>one</li><li>two</li>", "<LI>" + font + "one</FONT></LI><LI>" + font + "two</FONT></LI>"},
        {"<textformat leftmargin=\"5\" tabstops=\"10,20,30\">x</textformat>",
         "<TEXTFORMAT LEFTMARGIN=\"5\" TABSTOPS=\"10,20,30\">" + paragraph("x") + "</TEXTFORMAT>"},
        {"<textformat indent=\"2\">a<br>b</textformat>",
         "<TEXTFORMAT INDENT=\"2\">" + paragraph("a") + "</TEXTFORMAT><TEXTFORMAT INDENT=\"2\">" + paragraph("b") +
             "</TEXTFORMAT>"},
        {"<textformat leading=\"-1\" rightmargin=\"1\" blockindent=\"3\">x</textformat>",
         "<TEXTFORMAT RIGHTMARGIN=\"1\" LEADING=\"-1\" BLOCKINDENT=\"3\">" + paragraph("x") + "</TEXTFORMAT>"},
        {"<font size=\"+2\">a</font>", paragraph("").substr(0, 16) + fullFont("_sans", 14) + "a</FONT></P>"},
        {"<font color=\"#336699\">a</font>b",
         "<P ALIGN=\"LEFT\">" + fullFont("_sans", 12, "336699") + "a<FONT COLOR=\"#000000\">b</FONT></FONT></P>"},
        {"a<font face=\"Serif\" letterspacing=\"1.5\" kerning=\"1\">b</font>",
         "<P ALIGN=\"LEFT\">" + font +
             "a<FONT FACE=\"Serif\" LETTERSPACING=\"1.5\" KERNING=\"1\">b</FONT></FONT></P>"},
        {"a<font face=\"_SANS\">b</font>", paragraph("ab")},
        {"<font size=\"20\">a<font color=\"#00FF00\">b</font>c</font>",
         "<P ALIGN=\"LEFT\">" + fullFont("_sans", 20) + "a<FONT COLOR=\"#00FF00\">b</FONT>c</FONT></P>"},
        {"<tab>a<sbr>", paragraph("\ta")},
    };
    for (const Case& c : cases) {
        RichEdit* field = htmlField(10);
        field->parseHtml(c.html, true);
        std::string out = exportAll(field);
        EXPECT_EQ(out, c.expected) << c.html;
        // The export reads back as the same text, every paragraph closed by a
        // line feed, and exports alike again.
        RichEdit* again = htmlField(10);
        again->parseHtml(out.c_str(), true);
        // Each exported paragraph ends with a closing tag that reads back as a line feed, so
        // "hello" returns as "hello\n". The expected text is the first field's with carriage
        // returns turned into line feeds and one added at the end if missing. An empty text stays
        // empty.
        std::u16string closed = textOf(field);
        std::replace(closed.begin(), closed.end(), u'\r', u'\n');
        if (!closed.empty() && closed.back() != u'\n') {
            closed += u'\n';
        }
        EXPECT_EQ(textOf(again), closed) << c.html;
        // The added final line feed must not count as one more empty paragraph, or each further
        // round would grow the output.
        EXPECT_EQ(exportAll(again), out) << c.html;
    }
}

TEST_F(HtmlExport, RangesAndEmptyFields) {
    RichEdit* field = htmlField(10);
    EXPECT_EQ(exportAll(field), "");
    field->parseHtml("ab<b>cd</b>", true);
    struct Case {
        int start;
        int end;
        std::string expected;
    };
    // The cells are a, b, c, d with the last two bold. 1 .. 3 takes b and c, the end 99 is cut to
    // 4 and the start -5 raised to 0; empty and reversed ranges give an empty string.
    const Case cases[] = {
        {0, 0, ""}, {2, 2, ""}, {3, 1, ""}, {1, 3, paragraph("b<B>c</B>")}, {3, 99, paragraph("<B>d</B>")},
        {-5, 1, paragraph("a")},
    };
    for (const Case& c : cases) {
        char* html = field->exportHtml(c.start, c.end);
        // Even an empty range returns an allocated string and not null. The caller owns it and
        // gives it back through Krgc::systemFree.
        ASSERT_NE(html, nullptr);
        EXPECT_EQ(std::string(html), c.expected) << c.start << ".." << c.end;
        Krgc::systemFree(html);
    }
}

TEST_F(HtmlExport, SizesColoursAndSpacingNumbers) {
    struct Case {
        int32_t size;
        uint32_t color;
        int32_t letterSpacing;
        const char* expected;
    };
    // Negative sizes and letter spacing are in twentieths: -240 gives 12, -239 is 11.95 and drops
    // to 11, 30 gives 1.5 and -20 gives -1. The positive size 125 comes out as 12, a tenth of it
    // cut to a whole number. The top byte of the colour does not reach the output.
    const Case cases[] = {
        {-240, 0xFF000000u, 0, "SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\""},
        {-239, 0x00336699u, 30, "SIZE=\"11\" COLOR=\"#336699\" LETTERSPACING=\"1.5\""},
        {125, 0xFFABCDEFu, -20, "SIZE=\"12\" COLOR=\"#ABCDEF\" LETTERSPACING=\"-1\""},
    };
    for (const Case& c : cases) {
        RichEdit* field = htmlField(10);
        ECharFormat format;
        format.set("F", c.size, 0, c.color, 10);
        format.letterSpacing = c.letterSpacing;
        appendWith(field, u"x", format, EParaFormat());
        std::string out = exportAll(field);
        EXPECT_NE(out.find(c.expected), std::string::npos) << out;
    }
}

TEST_F(HtmlExport, FontStackClosesBackToAReturningFormat) {
    // Five nested colours, then back to the outermost.
    const char* html =
        "<font color=\"#000001\">a<font color=\"#000002\">b<font color=\"#000003\">c<font color=\"#000004\">d"
        "<font color=\"#000005\">e</font></font></font></font>f</font>";
    struct Case {
        int version;
        int closedBeforeReturn;
    };
    // When f returns to the outermost colour, five FONT tags are open. Versions 8 and 10 close the
    // four inner ones and carry on in the first, while versions 6 and 7 close three at that point.
    const Case cases[] = {{10, 4}, {8, 4}, {7, 3}, {6, 3}};
    for (const Case& c : cases) {
        RichEdit* field = htmlField(c.version);
        field->parseHtml(html, true);
        std::string out = exportAll(field);
        // Lower-case e and f can be searched for directly: tags and hex digits are written in
        // upper case, and the face name "_sans" has neither letter. The slice between the two hits
        // holds what the export wrote on the way back.
        size_t e = out.find('e');
        size_t f = out.find('f', e);
        ASSERT_NE(f, std::string::npos) << out;
        EXPECT_EQ(countOf(out.substr(e, f - e), "</FONT>"), c.closedBeforeReturn) << out;
        // This holds for all versions: however many tags are closed before f, each opened one is
        // closed by the end.
        EXPECT_EQ(countOf(out, "<FONT"), countOf(out, "</FONT>")) << "balanced: " << out;
    }
}

TEST_F(HtmlExport, OldContentWritesParagraphsAndBytes) {
    RichEdit* field = makeField(5, kEditHtml | kEditMultiline, boundsForBox(400, 200));
    ECharFormat format = field->currentFormat;
    EParaFormat bulleted;
    // The bullet and the margin are what produce LI and TEXTFORMAT in version 10 output; version 5
    // must write neither and fall back to a plain P.
    bulleted.bullet = true;
    bulleted.leftMargin = 100;
    appendWith(field, std::u16string(u"a\u00E9\u3042"), format, bulleted);
    std::string out = exportAll(field);
    EXPECT_EQ(out.find("<LI>"), std::string::npos) << out;
    EXPECT_EQ(out.find("TEXTFORMAT"), std::string::npos) << out;
    // Characters are not written as UTF-8 here: U+00E9 becomes the single byte E9, and U+3042 the
    // two bytes 30 42, high byte first.
    EXPECT_NE(out.find(std::string("a\xE9\x30\x42")), std::string::npos) << out;
    EXPECT_EQ(out.substr(0, 16), "<P ALIGN=\"LEFT\">");
}

TEST_F(HtmlExport, PlainParagraphFormats) {
    struct Case {
        const char* name;
        void (*change)(EParaFormat&);
        bool plain;
    };
    // A bullet and an alignment leave a format plain, since LI and the ALIGN attribute already
    // express them. The line margin row sets the count to 3 first so that index 2 exists.
    const Case cases[] = {
        {"initial", [](EParaFormat&) {}, true},
        {"bullet", [](EParaFormat& p) { p.bullet = true; }, true},
        {"align", [](EParaFormat& p) { p.align = kAlignRight; }, true},
        {"indent", [](EParaFormat& p) { p.indent = 1; }, false},
        {"leading", [](EParaFormat& p) { p.leading = -1; }, false},
        {"tab stop", [](EParaFormat& p) { int s = 4; p.setTabStops(&s, 1); }, false},
        {"line margin", [](EParaFormat& p) { p.setLineMarginCount(3); p.setLineRightMargin(2, 7); }, false},
    };
    for (const Case& c : cases) {
        EParaFormat p;
        c.change(p);
        EXPECT_EQ(isPlainParaFormat(p), c.plain) << c.name;
    }
}

TEST_F(HtmlExport, SurrogatePairsBecomeOneCharacter) {
    RichEdit* field = htmlField(10);
    field->parseHtml("\xF0\x9F\x98\x80z", true);
    // The emoji lies outside the basic plane and takes two cells, which with the z makes three.
    EXPECT_EQ(field->textLength, 3);
    EXPECT_EQ(exportAll(field), paragraph("\xF0\x9F\x98\x80z"));
    // A range that cuts the pair keeps the high half alone.
    char* html = field->exportHtml(0, 1);
    // The high half D83D is encoded on its own as the three bytes ED A0 BD.
    EXPECT_EQ(std::string(html), paragraph("\xED\xA0\xBD"));
    Krgc::systemFree(html);
}

TEST_F(HtmlExport, ImagesExportTheirTagText) {
    struct Case {
        int version;
        const char* before;  // what stands before the tag text in the run
    };
    // In version 10 the tag text directly follows the end of the A tag, in version 7 the end of
    // the FONT tag, so the two versions nest these tags in opposite order.
    const Case cases[] = {{10, "TARGET=\"\">"}, {7, "KERNING=\"0\">"}};
    for (const Case& c : cases) {
        RichEdit* field = htmlField(c.version);
        field->parseHtml("<a href=\"l\"><img src=\"p.jpg\" vspace=\"2\"></a>", true);
        std::string out = exportAll(field);
        // Tag and attribute names come back in upper case, while the values keep their spelling.
        const std::string tag = "<IMG SRC=\"p.jpg\" VSPACE=\"2\">";
        size_t at = out.find(tag);
        ASSERT_NE(at, std::string::npos) << out;
        EXPECT_EQ(out.substr(at - std::strlen(c.before), std::strlen(c.before)), c.before) << out;
        EXPECT_NE(out.find("SIZE=\"2\""), std::string::npos) << out;
    }
}

TEST_F(HtmlExport, GetHtmlTextByMode) {
    RichEdit* plain = makeField(10, kEditMultiline, boundsForBox(400, 200));
    // With false the markup is taken literally: &amp; stays five characters and is not escaped
    // again on the way out, and the line feed is stored as a carriage return.
    plain->parseHtml("a\nb&amp;", false);
    char* text = plain->getHtmlText();
    EXPECT_STREQ(text, "a\rb&amp;");
    Krgc::systemFree(text);
    RichEdit* html = htmlField(10);
    // For a field with the HTML flag the same getter returns the exported markup, again as a
    // string the caller has to free.
    html->parseHtml("<b>x</b>", true);
    text = html->getHtmlText();
    EXPECT_EQ(std::string(text), paragraph("<B>x</B>"));
    Krgc::systemFree(text);
}

}  // namespace
}  // namespace classic_text_test
