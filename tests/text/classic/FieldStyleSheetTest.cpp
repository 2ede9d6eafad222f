// Style sheets of a classic text field: tag and class selectors while
// importing (lower-cased keys, tag before class, display none), fields
// without a sheet, re-import after a sheet change, the classic sheet
// lookup over real script objects, and the A:hover / A:active highlight of
// the link under the pointer with exact restoration.
#include "FieldHooksSupport.h"

#include "player/classic/model/ScriptVariable.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "vm/gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace classic_text_test {
namespace {

// Compared with a format's colour after masking with 0xFFFFFF, so bits above the 24 colour bits
// don't matter. Neither equals 0, the colour the selector table expects where no colour style
// applies.
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;

// The style builders each set one attribute's flag together with its value. A test can thus tell
// from bold, italic or colour which of the sheet's styles reached a character.
class FieldStyleSheetTest : public FieldHooksTest {
protected:
    TextFormatRecord* colourStyle(uint32_t colour) {
        TextFormatRecord* style = newStyle();
        style->flags |= TextFormatRecord::kColor;
        style->color = colour;
        return style;
    }
    TextFormatRecord* boldStyle() {
        TextFormatRecord* style = newStyle();
        style->flags |= TextFormatRecord::kBold;
        style->bold = 1;
        return style;
    }
    // display can be passed in so that the same builder also makes the style that hides an
    // element.
    TextFormatRecord* italicStyle(int display = TextFormatRecord::kDisplayBlock) {
        TextFormatRecord* style = newStyle();
        style->flags |= TextFormatRecord::kItalic;
        style->italic = 1;
        style->display = display;
        return style;
    }
    // The caller owns the buffer from getHtmlText, so it is copied into a string before being
    // freed with systemFree. A null result becomes an empty string.
    static std::string htmlText(RichEdit* field) {
        char* html = field->getHtmlText();
        std::string out = html ? html : "";
        Krgc::systemFree(html);
        return out;
    }
};

TEST_F(FieldStyleSheetTest, SelectorsApplyByTagAndLowerCasedClass) {
    // ".Big" shows the effect of lower-casing: the import asks for ".big", finds nothing, and the
    // text stays red without the italic. For class "blue" the p style gives red first and the
    // class style then replaces it with blue.
    struct Case {
        const char* html;
        int pos;
        bool bold;
        bool italic;
        uint32_t colour;  // 0xRRGGBB the character shows
        // Tells a style that was asked for and not found from one that was never asked for.
        const char* lookedUp;  // a key the import must have asked for
    };
    const Case cases[] = {
        {"<p>ab</p>", 0, false, false, kRed, "p"},
        {"<p class=\"Title\">ab</p>", 0, true, false, kRed, ".title"},
        {"<p class=\"Big\">ab</p>", 0, false, false, kRed, ".big"},  // only ".Big" defined
        {"<span class=\"title\">ab</span>", 1, true, false, 0, ".title"},
        {"<hd>ab</hd>", 0, false, true, 0, "hd"},
        {"<li>ab</li>", 0, false, true, 0, "li"},
        {"<p class=\"blue\">ab</p>", 0, false, false, kBlue, ".blue"},  // class after tag
        {"<a href=\"u\" class=\"title\">ab</a>", 0, true, false, 0, "a"},
    };
    for (const Case& c : cases) {
        // A new sheet for each case starts with an empty lookup list, so a key found in it comes
        // from this case's import.
        NamedStyleSheet* sheet = newSheet();
        sheet->styles["p"] = colourStyle(kRed);
        sheet->styles[".title"] = boldStyle();
        sheet->styles[".Big"] = italicStyle();
        sheet->styles[".blue"] = colourStyle(kBlue);
        sheet->styles["hd"] = italicStyle();
        sheet->styles["li"] = italicStyle();
        RichEdit* field = makeHtmlField(10, boundsForBox(400, 200));
        field->setStyleSheet(sheet);
        field->parseHtml(c.html, true);
        // Stops before formatAt reads a character that a failed import did not produce.
        ASSERT_GT(field->textLength, c.pos) << c.html;
        const ECharFormat& format = formatAt(field, c.pos);
        EXPECT_EQ((format.flags & kCharFormatBold) != 0, c.bold) << c.html;
        EXPECT_EQ((format.flags & kCharFormatItalic) != 0, c.italic) << c.html;
        EXPECT_EQ(format.color & 0xFFFFFF, c.colour) << c.html;
        EXPECT_NE(std::find(sheet->lookups.begin(), sheet->lookups.end(), c.lookedUp), sheet->lookups.end())
            << c.html << " never asked for " << c.lookedUp;
        for (const std::string& key : sheet->lookups) {
            // rfind with position 0 can match at the start alone, which makes this a prefix test.
            if (key.rfind("A:", 0) == 0) {
                continue;  // pseudo-classes keep their spelling
            }
            EXPECT_EQ(key.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos) << key;
        }
    }
}

TEST_F(FieldStyleSheetTest, DisplayNoneDropsTheElementsText) {
    NamedStyleSheet* sheet = newSheet();
    // "hide" is no standard HTML tag; the sheet's entry gives it its meaning. The c after the
    // closing tag must survive, so hiding ends with the element and "ac" become neighbours.
    sheet->styles["hide"] = italicStyle(TextFormatRecord::kDisplayNone);
    RichEdit* field = makeHtmlField(10, boundsForBox(400, 200));
    field->setStyleSheet(sheet);
    field->parseHtml("<p>a<hide>b</hide>c</p>", true);
    const std::string shown = text(field);
    EXPECT_EQ(shown.find('b'), std::string::npos) << shown;
    EXPECT_NE(shown.find("ac"), std::string::npos) << shown;
}

TEST_F(FieldStyleSheetTest, WithoutASheetNoStyleApplies) {
    RichEdit* field = makeHtmlField(10, boundsForBox(400, 200));
    const ECharFormat before = field->currentFormat;
    // Set to true beforehand so that an applyStyle that cleared it without a sheet would be
    // noticed.
    field->formatFromCaret = true;
    EXPECT_FALSE(field->applyStyle("p", true, nullptr));
    EXPECT_TRUE(field->currentFormat.equals(before));
    EXPECT_TRUE(field->formatFromCaret);
    field->parseHtml("<p class=\"x\">ab</p>", true);
    EXPECT_EQ(formatAt(field, 0).color & 0xFFFFFF, before.color & 0xFFFFFF);
}

TEST_F(FieldStyleSheetTest, ASheetChangeImportsTheSourceAgain) {
    NamedStyleSheet* red = newSheet();
    red->styles["p"] = colourStyle(kRed);
    NamedStyleSheet* blue = newSheet();
    blue->styles["p"] = colourStyle(kBlue);
    RichEdit* field = makeHtmlField(10, boundsForBox(400, 200));
    field->setStyleSheet(red);
    field->parseHtml("<p>ab</p>", true);
    EXPECT_EQ(formatAt(field, 0).color & 0xFFFFFF, kRed);
    // The export is the source markup; the red that the sheet added does not leak into it as a
    // FONT tag or attribute.
    EXPECT_EQ(htmlText(field), "<p>ab</p>");
    // No parseHtml follows: setting the sheet is enough to turn the existing text blue, which
    // requires the field to have kept its source.
    field->setStyleSheet(blue);
    EXPECT_EQ(formatAt(field, 0).color & 0xFFFFFF, kBlue);
    EXPECT_EQ(htmlText(field), "<p>ab</p>") << "the source is kept through the re-import";
    // Detaching leaves the text as it is.
    field->setStyleSheet(nullptr);
    EXPECT_EQ(formatAt(field, 0).color & 0xFFFFFF, kBlue);
    EXPECT_FALSE(field->hasStyleSheet());
}

TEST_F(FieldStyleSheetTest, AttachingASheetToAnUnstyledFieldImportsItsExport) {
    RichEdit* field = makeHtmlField(10, boundsForBox(400, 200));
    // The text arrives while no sheet is attached, so the bold checked below can only come from
    // the import that setStyleSheet triggers.
    field->parseHtml("<p>ab</p>", true);
    NamedStyleSheet* sheet = newSheet();
    sheet->styles["p"] = boldStyle();
    field->setStyleSheet(sheet);
    // The export's own FONT colour wins over a p colour; the p style's bold
    // shows.
    EXPECT_TRUE((formatAt(field, 0).flags & kCharFormatBold) != 0);
    EXPECT_EQ(text(field).substr(0, 2), "ab");
}

TEST_F(FieldStyleSheetTest, ClassicSheetReadsStylesOfItsStylesMember) {
    // The record is wrapped in a script object below, and getStyle must hand back this very
    // pointer, not an equal copy.
    TextFormatRecord* record = colourStyle(kRed);
    ScriptObject* format = player->keep(TextFormat::newObject(player.get(), record));
    ASSERT_NE(format, nullptr);
    // An object that is not a TextFormat; stored as "q" to check that being an object is not
    // enough.
    ScriptObject* plain = player->keep(player->newScriptObject(0));
    struct Case {
        const char* name;
        bool sheetKind;
        // Selects how "_styles" is set up below. The failing cases each break one condition and
        // leave the other one intact.
        int stylesMember;  // 0 missing, 1 an object, 2 a number
        bool found;
    };
    const Case cases[] = {
        {"whole", true, 1, true},
        {"not a style sheet object", false, 1, false},
        {"no _styles member", true, 0, false},
        {"_styles not an object", true, 2, false},
    };
    for (const Case& c : cases) {
        ScriptObject* sheet = player->keep(player->newScriptObject(0));
        sheet->setKind(c.sheetKind ? ScriptObject::kKindStyleSheet : ScriptObject::kKindPlain);
        ScriptObject* styles = player->keep(player->newScriptObject(0));
        // Filled in for every case, even when it is not attached to the sheet, so the cases differ
        // in the sheet's kind and its "_styles" member and in nothing else.
        styles->setVariable(player->name("p"), TestClassicPlayer::objectAtom(format), 0);
        styles->setVariable(player->name("q"), TestClassicPlayer::objectAtom(plain), 0);
        if (c.stylesMember == 1) {
            sheet->setVariable(player->name("_styles"), TestClassicPlayer::objectAtom(styles), 0);
        } else if (c.stylesMember == 2) {
            sheet->setVariable(player->name("_styles"), player->number(3), 0);
        }
        auto* impl = new (gc) ClassicStyleSheetImpl(TestClassicPlayer::objectAtom(sheet));
        // Compares the outcome of the pointer test with found, so one line covers the case that
        // finds the record and the three that don't.
        EXPECT_EQ(impl->getStyle("p") == record, c.found) << c.name;
        EXPECT_EQ(impl->getStyle("q"), nullptr) << c.name << ": a member that is no TextFormat";
        // "r" is never stored, so it has to give null even on the sheet that is whole.
        EXPECT_EQ(impl->getStyle("r"), nullptr) << c.name;
        delete impl;
    }
}

// Starts each test with the text "abcdefgh": u1 covers 0 .. 1, u2 2 .. 3, u3 4 .. 5, and 6 .. 7
// are plain. Tests move the pointer with hoverAt and then read anchorStyle and the character
// formats; the mouse button comes from hooks.buttonDown.
class LinkHighlightTest : public FieldStyleSheetTest {
protected:
    void SetUp() override {
        FieldStyleSheetTest::SetUp();
        sheet = newSheet();
        // Hover sets bold and active sets a colour, so the two states can't be mistaken for one
        // another.
        sheet->styles["A:hover"] = boldStyle();
        sheet->styles["A:active"] = colourStyle(kBlue);
        field = makeHtmlField(10, boundsForBox(400, 200));
        field->setStyleSheet(sheet);
        // Two adjacent links of different URLs, then one URL over two
        // formats, then plain text.
        field->parseHtml("<a href=\"u1\">ab</a><a href=\"u2\">cd</a><a href=\"u3\">e<i>f</i></a>gh", true);
    }
    void hoverAt(int pos) { field->updateLinkHighlight(xOf(field, pos), yOf(field, pos)); }
    // Counts since SetUp, including any lookups made by the import, so tests compare it with an
    // earlier reading and not with a fixed number.
    int hoverLookups() const {
        return static_cast<int>(std::count(sheet->lookups.begin(), sheet->lookups.end(), "A:hover"));
    }

    NamedStyleSheet* sheet = nullptr;
    RichEdit* field = nullptr;
};

TEST_F(LinkHighlightTest, TheLinkUnderThePointerTakesTheHoverStyle) {
    struct Case {
        int pos;
        int state;
        int first;
        int end;
    };
    // first and end are half-open. The cases run in order on one field, so going from 1 to 2 also
    // checks that u1 loses its highlight when u2 takes it, although the links touch. Positions 4
    // and 5 differ in format but share a URL and form one range.
    const Case cases[] = {
        {0, kAnchorHover, 0, 2}, {1, kAnchorHover, 0, 2}, {2, kAnchorHover, 2, 4},
        {4, kAnchorHover, 4, 6}, {5, kAnchorHover, 4, 6}, {6, kAnchorNone, -1, -1},
    };
    for (const Case& c : cases) {
        hoverAt(c.pos);
        EXPECT_EQ(field->anchorStyle.state, c.state) << c.pos;
        EXPECT_EQ(field->anchorStyle.first, c.first) << c.pos;
        EXPECT_EQ(field->anchorStyle.end, c.end) << c.pos;
        for (int i = 0; i < 8; ++i) {
            // With -1, -1 no index passes, so all eight characters must be without bold.
            const bool highlighted = i >= c.first && i < c.end;
            EXPECT_EQ((formatAt(field, i).flags & kCharFormatBold) != 0, highlighted) << c.pos << " at " << i;
        }
    }
    // The run of u3 keeps its italic second character through the highlight.
    EXPECT_TRUE((formatAt(field, 5).flags & kCharFormatItalic) != 0);
    // The last case left the links for plain text, so these two checks read the formats after
    // restoration.
    EXPECT_FALSE((formatAt(field, 4).flags & kCharFormatItalic) != 0);
}

TEST_F(LinkHighlightTest, MovingWithinALinkDoesNotApplyTheStyleAgain) {
    hoverAt(0);
    // Read after the first hover, since applying the style there counts as well.
    const int marks = hooks.changedMarks;
    const int lookups = hoverLookups();
    hoverAt(1);
    EXPECT_EQ(hoverLookups(), lookups);
    EXPECT_EQ(hooks.changedMarks, marks);
    hoverAt(2);
    // Crossing into u2 costs exactly one more lookup of the hover style.
    EXPECT_EQ(hoverLookups(), lookups + 1);
    EXPECT_GT(hooks.changedMarks, marks);
}

TEST_F(LinkHighlightTest, AButtonChangeSwitchesToTheActiveStyleAndLeavingRestores) {
    EChar before[8];
    // Taken before the first hover; it is the state that leaving the link must bring back.
    for (int i = 0; i < 8; ++i) {
        field->charAt(i, &before[i]);
    }
    hoverAt(0);
    hooks.buttonDown = true;
    // Same character as before with the button now down. The shortcut for moves within a link must
    // not swallow this change of state.
    hoverAt(0);
    EXPECT_EQ(field->anchorStyle.state, kAnchorActive);
    EXPECT_EQ(formatAt(field, 0).color & 0xFFFFFF, kBlue);
    // Active replaces hover and does not add to it: the bold must go when the colour comes.
    EXPECT_FALSE((formatAt(field, 0).flags & kCharFormatBold) != 0) << "the hover style is gone";
    hooks.buttonDown = false;
    hoverAt(7);
    EXPECT_EQ(field->anchorStyle.state, kAnchorNone);
    for (int i = 0; i < 8; ++i) {
        EChar now{};
        field->charAt(i, &now);
        // Compares the stored formats themselves, so restoration has to be exact and not merely
        // look alike in bold or colour.
        EXPECT_EQ(now.charFormat, before[i].charFormat) << i;
        EXPECT_EQ(now.paraFormat, before[i].paraFormat) << i;
    }
    // A new import resets the highlight.
    hoverAt(0);
    EXPECT_EQ(field->anchorStyle.state, kAnchorHover);
    field->parseHtml("<a href=\"u1\">ab</a>", true);
    EXPECT_EQ(field->anchorStyle.state, kAnchorNone);
    // The import replaced the text, so cells saved from the old one must not be kept for a later
    // restoration.
    EXPECT_EQ(field->anchorStyle.cells, nullptr);
}

}  // namespace
}  // namespace classic_text_test

namespace classic_text_test {
namespace {

TEST_F(FieldStyleSheetTest, HostileStyledInputStaysWithinTheTimeBound) {
    // Scaled by the slowdown factor so that sanitizer builds are held to a bound that fits their
    // speed.
    const double kBoundSeconds = 30 * testsupport::kSanitizerSlowdown;
    NamedStyleSheet* sheet = newSheet();
    sheet->styles[".s"] = boldStyle();
    sheet->styles["A:hover"] = italicStyle();
    struct Case {
        const char* name;
        std::string html;
        int hoverPos;  // a character of the link under the pointer
        int tail;      // characters after the link
    };
    std::string longLink = "<a href=\"u\">";
    // The link starts at 12 bytes and grows by 33 per round, so it passes 1,048,576 bytes after
    // 31,775 rounds. Each round adds 10 characters of text in alternating formats, all of which
    // the highlight has to cover and later restore.
    while (longLink.size() < (1u << 20)) {
        longLink += "word <span class=\"s\">word</span> ";
    }
    longLink += "</a>tail";
    std::string nested;
    // None of these tags is closed, so the import has 200,000 elements open when it reaches the
    // four letters of "deep" and must cope with the end of input at that depth.
    for (int i = 0; i < 100000; ++i) {
        nested += "<span class=\"s\"><a href=\"n\">";
    }
    nested += "deep";
    const Case cases[] = {
        {"a megabyte link", longLink, 3, 4},
        {"100,000 nested styled spans and links", nested, 1, 0},
    };
    for (const Case& c : cases) {
        RichEdit* field = makeHtmlField(10, boundsForBox(400, 300));
        field->setStyleSheet(sheet);
        // Measures this thread's CPU time, so other load on the machine weighs little. Import,
        // coordinate lookup and highlight all fall within the measured span.
        const double started = testsupport::threadCpuSeconds();
        field->parseHtml(c.html.c_str(), true);
        field->updateLinkHighlight(xOf(field, c.hoverPos), yOf(field, c.hoverPos));
        const double used = testsupport::threadCpuSeconds() - started;
        EXPECT_LT(used, kBoundSeconds) << c.name;
        EXPECT_EQ(field->anchorStyle.state, kAnchorHover) << c.name;
        EXPECT_EQ(field->anchorStyle.first, 0) << c.name;
        // The highlight must span the whole link as one range despite its many format changes. In
        // the first case it stops before the four characters of "tail"; in the second it reaches
        // the end of the text.
        EXPECT_EQ(field->anchorStyle.end, field->textLength - c.tail) << c.name;
        EXPECT_TRUE((formatAt(field, c.hoverPos).flags & kCharFormatItalic) != 0) << c.name;
        // Leaving restores every cell.
        field->updateLinkHighlight(field->layoutBox.xmax + 10, field->layoutBox.ymin);
        EXPECT_EQ(field->anchorStyle.state, kAnchorNone) << c.name;
        EXPECT_FALSE((formatAt(field, c.hoverPos).flags & kCharFormatItalic) != 0) << c.name;
        expectInvariants(field);
        std::printf("%s: %d characters, %.2f s\n", c.name, field->textLength, used);
    }
}

}  // namespace
}  // namespace classic_text_test
