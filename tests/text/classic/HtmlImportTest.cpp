// HTML import: each tag of the dialect, nesting, unclosed and stray tags,
// entities, condense-white, versions, style and image hooks and the starting
// format of the edit-text record, read back through the cells and formats.
#include "HtmlTestSupport.h"

#include <string>
#include <vector>

namespace classic_text_test {
namespace {

// Each test makes a field, runs parseHtml on a short source and reads the result back through
// textOf, formatAt and paraAt. The hooks object belongs to the fixture, so the fields of one test
// share its styles, images and lookups, and loops reset the parts that a case depends on before
// they import.
class HtmlImport : public ClassicTextTest {
protected:
    // kEditHtml is added to extraFlags, so passing 0 gives a single-line HTML field and the
    // default a multiline one. The hooks have to be attached before parseHtml runs, because the
    // import asks them for styles, images and the starting format.
    RichEdit* htmlField(int version, uint32_t extraFlags = kEditMultiline) {
        RichEdit* field = makeField(version, kEditHtml | extraFlags, boundsForBox(400, 200));
        field->htmlHooks = &hooks;
        return field;
    }
    // A cell holds an index, not a format, so the lookup goes from the position to the cell to the
    // field's charFormats table. The reference points into that table: read it before the field
    // imports again. The position must lie inside the text, as nothing here checks it.
    static const ECharFormat& formatAt(RichEdit* field, int pos) {
        EChar cell{};
        field->charAt(pos, &cell);
        return field->charFormats[cell.charFormat];
    }
    // Works like formatAt but over paraFormats; every character, the line break included, carries
    // the index of its paragraph's format.
    static const EParaFormat& paraAt(RichEdit* field, int pos) {
        EChar cell{};
        field->charAt(pos, &cell);
        return field->paraFormats[cell.paraFormat];
    }

    FakeHtmlHooks hooks;
};

TEST_F(HtmlImport, TagsGiveTheTextTheirCharacters) {
    struct Case {
        int version;
        uint32_t flags;
        const char* html;
        std::u16string text;
    };
    // A closing p or li writes a break even at the end of the text, and an empty p still gives
    // one. An opening li breaks only if the line already has text: after "x" it adds a break, but
    // between "one" and "two" there is just the break of the first closing tag. The h1 has no
    // style here, so it leaves its text and adds no break.
    const Case cases[] = {
        {10, kEditMultiline, "plain words", u"plain words"},
        {10, kEditMultiline, "a<br>b", u"a\nb"},
        {10, kEditMultiline, "a<BR/>b", u"a\nb"},
        {8, 0, "a<br>b", u"ab"},                 // single line: no break from br
        {6, 0, "a<br>b", u"a\nb"},               // before 7 br breaks every field
        {8, 0, "a<sbr>b", u"a\rb"},              // sbr ignores multiline
        {10, kEditMultiline, "a<tab>b", u"a\tb"},
        {10, kEditMultiline, "<p>x</p><p>y</p>", u"x\ny\n"},
        {10, kEditMultiline, "x<li>one</li><li>two</li>", u"x\none\ntwo\n"},
        {10, kEditMultiline, "<b>a</b>b</b>c", u"abc"},
        {10, kEditMultiline, "<h1>head</h1>body", u"headbody"},
        {10, kEditMultiline, "<b><i><u>deep", u"deep"},
        {10, kEditMultiline, "a&amp;b&lt;c&gt;d&quot;e&apos;f", u"a&b<c>d\"e'f"},
        {10, kEditMultiline, "&nbsp;", u"\u00A0"},
        {10, kEditMultiline, "\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC"},
        {10, kEditMultiline, "<b></b><p></p>", u"\n"},
        {10, kEditMultiline, "<font></font><i></i>", u""},
        {10, kEditMultiline, "a<b", u"a"},       // an unterminated tag ends the text
    };
    // A new field for each case keeps text and formats of one import from reaching the next;
    // expectInvariants then checks the field even where the tags were stray or cut off.
    for (const Case& c : cases) {
        RichEdit* field = htmlField(c.version, c.flags);
        field->parseHtml(c.html, true);
        EXPECT_EQ(textOf(field), c.text) << c.html << " v" << c.version;
        expectInvariants(field);
    }
}

TEST_F(HtmlImport, OldContentReadsTheSystemEncoding) {
    struct Case {
        bool doubleByte;
        const char* html;
        std::u16string text;
    };
    // With doubleByte set, the bytes 82 and A0 join into the one code 0x82A0; without it they stay
    // two codes, 0x82 and 0xA0. The cells keep the raw code and not a Unicode translation, which
    // is what lets the export write the same bytes again.
    const Case cases[] = {
        {true, "<b>\x82\xA0</b>a", u"\u82A0a"},
        {false, "<b>\x82\xA0</b>a", u"\u0082\u00A0a"},
        {true, "a\x82", u"a"},  // a lead byte at the end ends the text
    };
    for (const Case& c : cases) {
        // Set before the import, since the same bytes split into characters differently depending
        // on it.
        services.doubleByte = c.doubleByte;
        RichEdit* field = htmlField(5);
        field->parseHtml(c.html, true);
        EXPECT_EQ(textOf(field), c.text) << c.doubleByte;
        // Export writes the codes back as the bytes they came from.
        std::string out = exportAll(field);
        // The last case has lost its lone lead byte and holds just "a", so there is no bold pair
        // to look for in its export.
        if (c.text.size() > 1) {
            EXPECT_NE(out.find("<B>\x82\xA0</B>a"), std::string::npos) << out;
        }
    }
    services.doubleByte = false;
}

TEST_F(HtmlImport, StyleTagsSetAndRestoreBits) {
    RichEdit* field = htmlField(10);
    field->parseHtml("<B>b<I>bi<u>biu</U>bi</i>b</b>n", true);
    const uint32_t bold = kCharFormatBold;
    const uint32_t italic = kCharFormatItalic;
    const uint32_t underline = kCharFormatUnderline;
    const uint32_t styleBits = bold | italic | underline;
    struct Expect {
        int pos;
        uint32_t bits;
    };
    // The text is "bbibiubibn": b at 0, bi at 1 and 2, biu at 3 to 5, bi at 6 and 7, b at 8 and n
    // at 9. One position is probed in each run, so the list follows the bits as they build up and
    // are taken away again. The tags mix upper and lower case on purpose of matching either.
    const Expect expects[] = {{0, bold}, {1, bold | italic}, {3, styleBits}, {6, bold | italic}, {8, bold}, {9, 0}};
    for (const Expect& e : expects) {
        EXPECT_EQ(formatAt(field, e.pos).flags & styleBits, e.bits) << "position " << e.pos;
    }
    // Everything is popped: the current format is plain again.
    EXPECT_EQ(field->currentFormat.flags & styleBits, 0u);
}

TEST_F(HtmlImport, FontAttributes) {
    struct Case {
        const char* html;
        int32_t size;
        uint32_t color;
        int32_t letterSpacing;
        bool kerning;
    };
    // Sizes are negative twentieths of a point, and the field starts at 12 points, or -240. So
    // "+2" gives 14 points and -280, while absolute sizes are held to 1 to 127 points: "200"
    // becomes -2540 and "0" becomes -20. Letter spacing has the same scale, cut toward zero: -0.26
    // times 20 is -5.2, stored as -5. A colour needs its "#", keeps the low 24 bits of longer
    // values and stops at the first character that is not hex, so "#33669Z" reads as 0x033669.
    const Case cases[] = {
        {"<font size=\"+2\">x</font>", -280, 0xFF000000u, 0, false},
        {"<font size=\"-2\">x</font>", -200, 0xFF000000u, 0, false},
        {"<font size=\"200\">x</font>", -2540, 0xFF000000u, 0, false},
        {"<font size=\"0\">x</font>", -20, 0xFF000000u, 0, false},
        {"<font size=\"2147483647\">x</font>", -2540, 0xFF000000u, 0, false},
        {"<font size=\"big\">x</font>", -240, 0xFF000000u, 0, false},
        {"<font color=\"#FF0000\">x</font>", -240, 0xFFFF0000u, 0, false},
        {"<font color=\"#12345678\">x</font>", -240, 0xFF345678u, 0, false},
        {"<font color=\"FF0000\">x</font>", -240, 0xFF000000u, 0, false},
        {"<font color=\"#33669Z\">x</font>", -240, 0xFF033669u, 0, false},
        {"<font letterspacing=\"1.5\">x</font>", -240, 0xFF000000u, 30, false},
        {"<font letterspacing=\"-0.26\">x</font>", -240, 0xFF000000u, -5, false},
        {"<font kerning=\"TRUE\">x</font>", -240, 0xFF000000u, 0, true},
        {"<font kerning=\"2\">x</font>", -240, 0xFF000000u, 0, true},
        {"<font kerning=\"maybe\">x</font>", -240, 0xFF000000u, 0, false},
    };
    for (const Case& c : cases) {
        RichEdit* field = htmlField(10);
        field->parseHtml(c.html, true);
        const ECharFormat& f = formatAt(field, 0);
        EXPECT_EQ(f.size, c.size) << c.html;
        EXPECT_EQ(f.color, c.color) << c.html;
        EXPECT_EQ(f.letterSpacing, c.letterSpacing) << c.html;
        EXPECT_EQ((f.flags & kCharFormatKerning) != 0, c.kerning) << c.html;
    }
    // Letter spacing and kerning are read from version 8 on only.
    RichEdit* old = htmlField(7);
    // The face is expected to arrive, which shows that the tag itself was read and that spacing
    // and kerning alone were passed over.
    old->parseHtml("<font letterspacing=\"2\" kerning=\"1\" face=\"Serif\">x</font>", true);
    EXPECT_EQ(formatAt(old, 0).letterSpacing, 0);
    EXPECT_EQ(formatAt(old, 0).flags & kCharFormatKerning, 0u);
    EXPECT_STREQ(formatAt(old, 0).face.buffer(), "Serif");
}

TEST_F(HtmlImport, NestedFontsRestoreTheOuterFormat) {
    RichEdit* field = htmlField(10);
    // The inner tag sets just a colour, so b keeps the outer 20 points (-400). Its closing tag
    // must bring back the outer format and not the field's default: c is black again but still
    // -400, and d alone returns to -240.
    field->parseHtml("<font size=\"20\">a<font color=\"#00FF00\">b</font>c</font>d", true);
    EXPECT_EQ(formatAt(field, 0).size, -400);
    EXPECT_EQ(formatAt(field, 1).size, -400);
    EXPECT_EQ(formatAt(field, 1).color, 0xFF00FF00u);
    EXPECT_EQ(formatAt(field, 2).color, 0xFF000000u);
    EXPECT_EQ(formatAt(field, 2).size, -400);
    EXPECT_EQ(formatAt(field, 3).size, -240);
}

TEST_F(HtmlImport, ParagraphAndTextFormatAttributes) {
    struct Case {
        const char* html;
        int align;
        int leftMargin;
        int indent;
        std::vector<int> tabStops;
    };
    // Margins and indents are scaled by 20, so "5" becomes 100 and "-3" becomes -60, while tab
    // stops keep the numbers as written. An empty entry in the tab list counts as 0, a minus sign
    // there is dropped, and an empty list gives no stops. An unknown align value or a margin that
    // does not start with a number leaves the default.
    const Case cases[] = {
        {"<p align=\"CENTER\">x</p>", kAlignCenter, 0, 0, {}},
        {"<p align=\"middle\">x</p>", kAlignLeft, 0, 0, {}},
        {"<p align=\"justify\">x</p>", kAlignJustify, 0, 0, {}},
        {"<textformat leftmargin=\"5\" indent=\"-3\">x</textformat>", kAlignLeft, 100, -60, {}},
        {"<textformat leftmargin=\"x5\">x</textformat>", kAlignLeft, 0, 0, {}},
        {"<textformat tabstops=\"10,20,30\">x</textformat>", kAlignLeft, 0, 0, {10, 20, 30}},
        {"<textformat tabstops=\"1,,3\">x</textformat>", kAlignLeft, 0, 0, {1, 0, 3}},
        {"<textformat tabstops=\"-5\">x</textformat>", kAlignLeft, 0, 0, {5}},
        {"<textformat tabstops=\"\">x</textformat>", kAlignLeft, 0, 0, {}},
    };
    for (const Case& c : cases) {
        RichEdit* field = htmlField(10);
        field->parseHtml(c.html, true);
        const EParaFormat& p = paraAt(field, 0);
        EXPECT_EQ(p.align, c.align) << c.html;
        EXPECT_EQ(p.leftMargin, c.leftMargin) << c.html;
        EXPECT_EQ(p.indent, c.indent) << c.html;
        // Building a vector from exactly tabStopCount entries compares count, order and values in
        // one step, and a count of zero gives an empty vector.
        EXPECT_EQ(std::vector<int>(p.tabStops, p.tabStops + p.tabStopCount), c.tabStops) << c.html;
        EXPECT_EQ(field->currentParaFormat.leftMargin, 0) << "restored after " << c.html;
    }
}

TEST_F(HtmlImport, ListItemsBreakBeforeAndSetTheBullet) {
    RichEdit* field = htmlField(10);
    // In "intro\nitem\nafter" the item fills 6 to 9, its closing break is at 10 and "after" starts
    // at 11. The probes at 10 and 11 pin down where the bullet ends.
    field->parseHtml("intro<li>item</li>after", true);
    EXPECT_EQ(textOf(field), u"intro\nitem\nafter");
    EXPECT_FALSE(paraAt(field, 0).bullet);
    EXPECT_TRUE(paraAt(field, 6).bullet);
    EXPECT_TRUE(paraAt(field, 10).bullet) << "the item's break carries the bullet";
    EXPECT_FALSE(paraAt(field, 11).bullet);
}

TEST_F(HtmlImport, AnchorsCarryLinkAndTarget) {
    std::string longUrl(300, 'u');
    struct Case {
        int version;
        std::string html;
        size_t urlLength;
        const char* target;
    };
    // Version 10 keeps all 300 characters of the link, while version 7 cuts it to 128. The target
    // is cut to a fixed length as well, and an anchor with a target but no href still sets it.
    const Case cases[] = {
        {10, "<a href=\"http://x/\" target=\"_blank\">l</a>", 9, "_blank"},
        {10, "<a href=\"" + longUrl + "\">l</a>", 300, ""},
        {7, "<a href=\"" + longUrl + "\">l</a>", 128, ""},
        {10, "<a target=\"" + std::string(50, 't') + "\">l</a>", 0, "ttttttttttttttttttttttttttttttt"},
    };
    for (const Case& c : cases) {
        RichEdit* field = htmlField(c.version);
        field->parseHtml(c.html.c_str(), true);
        EXPECT_EQ(static_cast<size_t>(formatAt(field, 0).url.length()), c.urlLength) << c.html;
        EXPECT_STREQ(formatAt(field, 0).target, c.target) << c.html;
        EXPECT_EQ(field->currentFormat.url.length(), 0) << "the link ends with the anchor";
    }
}

TEST_F(HtmlImport, CondenseWhite) {
    struct Case {
        int version;
        bool condense;
        const char* html;
        std::u16string text;
    };
    // Condensing turns a run of white space, line feeds included, into one space and drops it at
    // the start of a paragraph. The run is followed across tags: in the third case the space after
    // "a" is kept and the one inside the b tag goes.
    const Case cases[] = {
        {8, true, "<p>  x</p>", u"x\n"},
        {8, true, "a  \n  b", u"a b"},
        {8, true, "a <b> b</b>", u"a b"},
        {8, false, "<p>  x</p>", u"  x\n"},
        {10, false, "a  \n  b", u"a  \n  b"},
    };
    for (const Case& c : cases) {
        RichEdit* field = htmlField(c.version);
        // Has to be set before parseHtml, as white space is dropped while the text is read.
        field->condenseWhite = c.condense;
        field->parseHtml(c.html, true);
        EXPECT_EQ(textOf(field), c.text) << c.html << " condense " << c.condense;
    }
}

TEST_F(HtmlImport, PlainModeKeepsTagsAsText) {
    struct Case {
        uint32_t flags;
        bool honour;
        const char* text;
        std::u16string expected;
    };
    // Tags are read only if the field has kEditHtml and the call honours it; with either one
    // lacking they stay in the text as characters. In plain text each "\r" becomes its own "\n",
    // so two in a row give two breaks. No hooks are attached by this test, so the last case also
    // covers an HTML import without them.
    const Case cases[] = {
        {kEditMultiline, true, "<b>x</b>\r\ry", u"<b>x</b>\n\ny"},
        {kEditHtml | kEditMultiline, false, "<b>x</b>", u"<b>x</b>"},
        {kEditHtml | kEditMultiline, true, "<b>x</b>", u"x"},
    };
    for (const Case& c : cases) {
        RichEdit* field = makeField(10, c.flags, boundsForBox(400, 200));
        field->parseHtml(c.text, c.honour);
        EXPECT_EQ(textOf(field), c.expected) << c.text;
    }
}

TEST_F(HtmlImport, SameTextIsNotImportedAgain) {
    struct Case {
        uint32_t flags;
        const char* first;
        const char* second;
        bool same;
    };
    // The comparison is made with the text as the field holds it: "a\rb" is stored as "a\nb", so
    // the second call of the first case brings nothing new.
    const Case cases[] = {
        {kEditMultiline, "a\rb", "a\nb", true},
        {kEditMultiline, "a\rb", "a\rbc", false},
        {kEditHtml | kEditMultiline, "<b>x</b>", "<b>x</b>", false},  // the export differs from the source
    };
    for (const Case& c : cases) {
        RichEdit* field = makeField(10, c.flags, boundsForBox(400, 200));
        field->parseHtml(c.first, true);
        char* exported = field->getHtmlText();
        std::string html = exported;
        // getHtmlText hands over a buffer that the caller must release, so it is copied into html
        // first.
        Krgc::systemFree(exported);
        ECharFormat other;
        other.set("Other", -300, 0, 0xFF0000FFu, 10);
        // A skipped import can't be seen in the text, so an unrelated format is put in the table
        // as a marker. It lands at the end, and its index plus one is the count of formats. If the
        // count is unchanged after the second call, the import was skipped; a real import rebuilds
        // the table and the count differs.
        int formatsBefore = field->internCharFormat(&other) + 1;
        field->parseHtml(c.second, true);
        EXPECT_EQ(field->charFormatCount == formatsBefore, c.same) << c.first << " then " << c.second;
        if (c.flags & kEditHtml) {
            // The field's own export is the same text.
            field->internCharFormat(&other);
            // The marker is interned again because the import above has thrown it away, and the
            // count is taken after that, so that only the next parseHtml can change it.
            int count = field->charFormatCount;
            field->parseHtml(html.c_str(), true);
            EXPECT_EQ(field->charFormatCount, count) << html;
        }
    }
}

TEST_F(HtmlImport, CaretFormatGivesWayToTheSavedDefaults) {
    struct Case {
        int version;
        bool fromCaret;
        bool bold;       // the new text takes the caret's bold format
        size_t urlLength;
    };
    // From version 9 on, a format that came from the caret is replaced by the saved one, so the
    // bold is lost. In version 8, or if the format did not come from the caret, the bold stays.
    // The link is dropped in all three cases.
    const Case cases[] = {{9, true, false, 0}, {8, true, true, 0}, {10, false, true, 0}};
    for (const Case& c : cases) {
        RichEdit* field = makeField(c.version, kEditMultiline, boundsForBox(400, 200));
        // The defaults are saved before bold and the link are set, so the two formats differ and
        // the new text shows which one it took.
        field->savedFormat = field->currentFormat;
        field->savedParaFormat = field->currentParaFormat;
        field->currentFormat.flags |= kCharFormatBold;
        field->currentFormat.setURL("http://caret/", true);
        field->formatFromCaret = c.fromCaret;
        field->parseHtml("x", true);
        EXPECT_EQ((formatAt(field, 0).flags & kCharFormatBold) != 0, c.bold) << c.version;
        EXPECT_EQ(static_cast<size_t>(formatAt(field, 0).url.length()), c.urlLength) << c.version;
        // Taking the saved defaults also clears the mark; version 8 leaves it set, and a mark that
        // was false stays false.
        EXPECT_EQ(field->formatFromCaret, c.fromCaret && c.version < 9) << c.version;
    }
}

TEST_F(HtmlImport, SelectionIsCutToTheNewText) {
    RichEdit* field = htmlField(10);
    field->parseHtml("a long first text", true);
    // The range 5 to 12 lies wholly past the end of the three characters imported next, so both
    // ends move to 3. The empty import after that moves them to 0.
    field->setSelection(5, 12, true, true, false, false);
    field->parseHtml("<b>abc</b>", true);
    EXPECT_EQ(field->selStart, 3);
    EXPECT_EQ(field->selEnd, 3);
    field->parseHtml("<b></b><i></i>", true);
    EXPECT_EQ(field->selStart, 0);
    EXPECT_EQ(field->selEnd, 0);
}

TEST_F(HtmlImport, StylesHookInByTagAndClass) {
    // The key "h1" selects by tag and ".red" by class, in the form that applyStyle of the fake
    // builds. The styles must be in place before an import, which asks for them tag by tag.
    hooks.styles["h1"] = FakeStyle{kHtmlDisplayBlock, true, 0};
    hooks.styles["hide"] = FakeStyle{kHtmlDisplayNone, false, 0};
    hooks.styles["em"] = FakeStyle{kHtmlDisplayInline, false, 0xFF0000FFu};
    hooks.styles[".red"] = FakeStyle{kHtmlDisplayBlock, false, 0xFFFF0000u};
    struct Case {
        uint32_t flags;
        const char* html;
        std::u16string text;
    };
    // Display none drops the text and also the br and tab inside it. The inline style colours its
    // text without a break, and a tag with no style is passed over while its text stays.
    const Case cases[] = {
        {0, "<h1>x</h1>y", u"x\ny"},          // a block style breaks even in a single-line field
        {0, "a<hide>x<br><tab></hide>b", u"ab"},
        {0, "a<em>x</em>b", u"axb"},
        {0, "<nostyle>x</nostyle>", u"x"},
    };
    for (const Case& c : cases) {
        hooks.lookups.clear();
        RichEdit* field = htmlField(10, c.flags);
        field->parseHtml(c.html, true);
        EXPECT_EQ(textOf(field), c.text) << c.html;
    }
    RichEdit* field = htmlField(10);
    hooks.lookups.clear();
    // B is at 0 and the break of the h1 at 1, which puts R at 2, L at 3 and P at 4. The class of
    // the span has a block display, yet the span adds no break.
    field->parseHtml("<h1>B</h1><span class=\"red\">R</span><a href=\"u\">L</a><p class=\"red\">P</p>", true);
    EXPECT_NE(formatAt(field, 0).flags & kCharFormatBold, 0u);
    EXPECT_EQ(formatAt(field, 2).color, 0xFFFF0000u);
    EXPECT_EQ(formatAt(field, 4).color, 0xFFFF0000u);
    EXPECT_EQ(formatAt(field, 3).color, 0xFF000000u);
    // The order matters, because a later style overwrites what an earlier one set: for p the tag
    // comes first, then body, then the class. A span is looked up by its class alone, an anchor
    // also as "a:link", and closing tags ask for nothing.
    const std::vector<std::string> lookups = {"h1", ".red", "a", "a:link", "p", "body", ".red"};
    EXPECT_EQ(hooks.lookups, lookups);
}

TEST_F(HtmlImport, StyledFieldsKeepTheirSource) {
    hooks.styleSheet = true;
    RichEdit* field = makeField(10, kEditMultiline, boundsForBox(400, 200));
    field->htmlHooks = &hooks;
    const char* source = "<b>kept</b> as given";
    field->parseHtml(source, false);  // a style sheet makes even this HTML
    // Neither kEditHtml nor the honour argument is given, so the tags can have been read only
    // because the hooks report a style sheet.
    EXPECT_EQ(textOf(field), u"kept as given");
    char* html = field->getHtmlText();
    // An export would write out paragraph and font tags, so an exact match shows that the text
    // came from storeHtmlSource and copyHtmlSource.
    EXPECT_STREQ(html, source);
    Krgc::systemFree(html);
}

TEST_F(HtmlImport, ImagesInsertOneSpaceWithTheirTagText) {
    struct Case {
        int version;
        int sandbox;
        const char* html;
        const char* rawHtml;  // null: no image
        bool isFile;
    };
    // The stored tag is written anew with upper-case names in a fixed order, whatever the order in
    // the source: the second case gives hspace first, but it comes out after ALIGN. Only
    // lower-case "right" is taken as right here; "RIGHT" comes out as left. Names ending in .png
    // or .GIF count as files, while "Symbol" does not. Version 6, both sandbox types and a missing
    // src give no image at all.
    const Case cases[] = {
        {10, 0, "<img src=\"pic.png\" width=\"10\" height=\"20\" align=\"RIGHT\">",
         "<IMG SRC=\"pic.png\" WIDTH=\"10\" HEIGHT=\"20\" ALIGN=\"left\">", true},
        {8, 0, "<img src=\"Symbol\" hspace=\"3\" checkPolicyFile=\"True\" alt=\"a\" id=\"n\" align=\"right\">",
         "<IMG SRC=\"Symbol\" ALT=\"a\" ID=\"n\" ALIGN=\"right\" HSPACE=\"3\" CHECKPOLICYFILE=\"true\">", false},
        {7, 0, "<img src=\"x.GIF\">", "<IMG SRC=\"x.GIF\">", true},
        {6, 0, "<img src=\"pic.png\">", nullptr, false},
        {10, kHtmlSandboxApplication, "<img src=\"pic.png\">", nullptr, false},
        {10, kHtmlSandboxRuntime, "<img src=\"pic.png\">", nullptr, false},
        {10, 0, "<img width=\"3\">", nullptr, false},
    };
    for (const Case& c : cases) {
        // The list is shared by all cases, so without this the count of one image and the empty
        // check below would see those of earlier cases.
        hooks.images.clear();
        hooks.sandbox = c.sandbox;
        RichEdit* field = htmlField(c.version);
        field->parseHtml(c.html, true);
        if (!c.rawHtml) {
            EXPECT_EQ(field->textLength, 0) << c.html;
            EXPECT_TRUE(hooks.images.empty()) << c.html;
            continue;
        }
        ASSERT_EQ(textOf(field), u" ") << c.html;
        EXPECT_STREQ(formatAt(field, 0).rawHtml.buffer(), c.rawHtml);
        // The space that stands for the image has a size of its own, 2 points, and not the 12
        // points of the text around it.
        EXPECT_EQ(formatAt(field, 0).size, -40);
        ASSERT_EQ(hooks.images.size(), 1u) << c.html;
        EXPECT_EQ(hooks.images[0].isFile, c.isFile) << c.html;
        EXPECT_TRUE(hooks.images[0].first);
        EXPECT_EQ(field->currentFormat.rawHtml.length(), 0) << "the tag text ends with the image";
    }
    hooks.images.clear();
    hooks.sandbox = 0;
    RichEdit* field = htmlField(10);
    // Two characters come before the image, so its position is 2 and it is not the first in the
    // text. The link comes from the anchor that is open around it.
    field->parseHtml("ab<a href=\"go\"><img src=\"s\"></a>", true);
    ASSERT_EQ(hooks.images.size(), 1u);
    EXPECT_EQ(hooks.images[0].position, 2);
    EXPECT_FALSE(hooks.images[0].first);
    EXPECT_EQ(hooks.images[0].url, "go");
    EXPECT_GE(hooks.imageLayouts, 1);
}

// An edit-text record from its flags word on.
std::vector<uint8_t> recordOf(uint16_t flags, std::initializer_list<int> words, std::vector<uint8_t> tail = {}) {
    // The words are 16 bits with the low byte first, so {5, 400} is written as 05 00 90 01, and a
    // negative number would keep its low 16 bits. The tail is added as it stands, for fields of
    // single bytes and for names.
    std::vector<uint8_t> out = {static_cast<uint8_t>(flags), static_cast<uint8_t>(flags >> 8)};
    for (int w : words) {
        out.push_back(static_cast<uint8_t>(w));
        out.push_back(static_cast<uint8_t>(w >> 8));
    }
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

TEST_F(HtmlImport, StartingFormatFromTheEditTextRecord) {
    RecordFont arial;
    arial.name = "Arial";
    arial.bold = true;
    // The fake looks fonts up by text, so "5" answers the number 5 in a record and "Embedded" a
    // class name. Number 9 is left out, and the case that uses it falls back to "_sans" but keeps
    // its size.
    hooks.fonts["5"] = arial;
    hooks.fonts["Embedded"] = arial;
    struct Case {
        int version;
        uint32_t fieldFlags;
        std::vector<uint8_t> record;
        bool actionScript3;
        const char* face;
        int32_t size;
        uint32_t color;
        bool bold;  // the font's bold reaches the format
    };
    const std::vector<uint8_t> colour = {0x11, 0x22, 0x33, 0x80};
    // The height is stored negated, 400 as -400. The four colour bytes come as red, green, blue
    // and alpha, and give 0x80112233. In the last case the class name ends at its zero byte, and
    // the bytes 40 01 after it are 0x0140, or 320. A record cut short after its flags leaves the
    // size at 0.
    const Case cases[] = {
        {10, kEditMultiline, recordOf(kEditHasFont | kEditHasTextColor, {5, 400}, colour), false, "Arial", -400,
         0x80112233u, true},
        // A record whose text is HTML takes no style from the font; the
        // field's own html flag (set on every scripted field) does not
        // strip it.
        {10, kEditMultiline | kEditHtml, recordOf(kEditHasFont | kEditHtml, {5, 300}), false, "Arial", -300,
         0xFF000000u, false},
        {10, kEditMultiline | kEditHtml, recordOf(kEditHasFont, {5, 300}), false, "Arial", -300, 0xFF000000u, true},
        {10, kEditMultiline, recordOf(kEditHasFont, {9, 300}), false, "_sans", -300, 0xFF000000u, false},
        {10, kEditMultiline, recordOf(kEditHasTextColor, {}, colour), false, "Times New Roman", -240, 0x80112233u,
         false},
        {10, kEditMultiline, recordOf(kEditHasFont, {}), false, "_sans", 0, 0xFF000000u, false},  // cut short
        {10, kEditMultiline,
         recordOf(kEditHasFontClass, {}, {'E', 'm', 'b', 'e', 'd', 'd', 'e', 'd', 0, 0x40, 0x01}), true, "Arial", -320,
         0xFF000000u, true},
    };
    for (const Case& c : cases) {
        hooks.record = c.record;
        hooks.actionScript3 = c.actionScript3;
        RichEdit* field = htmlField(c.version, 0);
        // This replaces the flags that htmlField set, kEditHtml included, so each case decides by
        // itself whether the field counts as HTML during formatFromRecord.
        field->flags = c.fieldFlags;
        ECharFormat f = field->currentFormat;
        field->formatFromRecord(&f, nullptr);
        EXPECT_STREQ(f.face.buffer(), c.face) << c.face << " " << c.size;
        EXPECT_EQ(f.size, c.size) << c.face;
        EXPECT_EQ(f.color, c.color) << c.face;
        // An HTML import starts from the same format.
        field->flags |= kEditHtml;
        field->parseHtml("<p>x</p>", true);
        EXPECT_EQ(formatAt(field, 0).size, c.size) << c.face;
        EXPECT_EQ(formatAt(field, 0).color, c.color) << c.face;
        // Bold is read from f, the result of the direct call, and not from the format that the
        // import produced.
        EXPECT_EQ((f.flags & kCharFormatBold) != 0, c.bold) << c.face;
    }
    // Version 8 reads the layout of the paragraph; older content keeps it left.
    for (int version : {8, 7}) {
        // The word 7 belongs to kEditHasMaxChars and comes before the layout bytes. In those, 2 is
        // the centred alignment, 40 the left margin, EC FF is 0xFFEC or -20 for the indent, and 60
        // the leading; the 20 after the left margin is not checked. These values are used without
        // scaling, unlike the attributes of a textformat tag.
        hooks.record = recordOf(kEditHasLayout | kEditHasMaxChars, {7}, {2, 40, 0, 20, 0, 0xEC, 0xFF, 60, 0});
        RichEdit* field = htmlField(version);
        field->parseHtml("x", true);
        const EParaFormat& p = paraAt(field, 0);
        EXPECT_EQ(p.align, version >= 8 ? kAlignCenter : kAlignLeft) << version;
        EXPECT_EQ(p.leftMargin, version >= 8 ? 40 : 0) << version;
        EXPECT_EQ(p.indent, version >= 8 ? -20 : 0) << version;
        EXPECT_EQ(p.leading, version >= 8 ? 60 : 0) << version;
    }
}

}  // namespace
}  // namespace classic_text_test
