// A field engine that runs script from inside its own work: replacements of
// its text asked for while it imports, lays out (a relayout after a change
// of the box, as the display list runs one) or places images wait in order
// and are made when it is idle; a layout asked for inside a pass is made
// after it; a chain of replacements cannot hold the engine. Image placement
// over many lines stays linear; the caret report and the plain fields of
// the model.
#include "FieldHooksSupport.h"

#include "tests/support/timing/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace classic_text_test {
namespace {

// Image hooks whose class construction runs the test's body (script a
// constructor runs) and gives no node while noNode is set; every other line
// is a recording stand-in of the player.
class ScriptedImageHooks final : public RichEditPlayerHooks {
public:
    bool scriptImages(const RichEdit&) override { return true; }
    SObject* createImageFromClass(RichEdit& field, ImageTag&, bool* raised) override {
        *raised = false;
        ++constructed;
        if (constructor) {
            constructor(field);
        }
        return noNode ? nullptr : handle();
    }
    SObject* createImagePlaceholder(RichEdit&, const SRECT&) override { return handle(); }
    double nodeProperty(SObject*, int) override { return 10; }
    void removeImageChild(RichEdit&, SObject*) override { ++removed; }
    void markChanged(RichEdit&) override { ++marked; }

    // The caret report.
    bool caretReportWanted(const RichEdit&) override { return caretWanted; }
    SRECT fieldRectToStage(const RichEdit&, const SRECT& local) override {
        return SRECT{local.xmin + stageOffset, local.xmax + stageOffset, local.ymin + stageOffset,
                     local.ymax + stageOffset};
    }
    void setTextCaretRect(RichEdit&, const SRECT& rect, bool quiet) override {
        carets.push_back(rect);
        quiets.push_back(quiet);
    }

    std::function<void(RichEdit&)> constructor;
    bool noNode = false;
    int constructed = 0;
    int removed = 0;
    int marked = 0;
    bool caretWanted = false;
    int32_t stageOffset = 0;
    std::vector<SRECT> carets;
    std::vector<bool> quiets;

private:
    SObject* handle() { return reinterpret_cast<SObject*>(static_cast<uintptr_t>(8 * ++m_handles)); }
    int m_handles = 0;
};

class FieldBusyEngine : public FieldHooksTest {
protected:
    // An html field 200 by 100 pixels with the scripted hooks.
    RichEdit* scriptedField(int version = 10) {
        RichEdit* field = makeHtmlField(version, boundsForBox(200, 100));
        field->playerHooks = &scripted;
        return field;
    }
    // The text of a field given the html directly, and its lines.
    std::string directText(const std::string& html, std::vector<std::string>* lines = nullptr) {
        RichEdit* direct = makeHtmlField(10, boundsForBox(200, 100));
        direct->parseHtml(html.c_str(), true);
        if (lines) {
            *lines = linesOf(direct);
        }
        return text(direct);
    }
    static std::string paragraphs(int count, int length) {
        std::string html;
        for (int p = 0; p < count; ++p) {
            html += "<p>" + std::string(static_cast<size_t>(length), static_cast<char>('a' + p % 26)) + "</p>";
        }
        return html;
    }

    ScriptedImageHooks scripted;
};

constexpr const char* kImageHtml = "<p>before</p><p><img src=\"Gadget\" width=\"20\" height=\"10\">after</p>";

// The constructor runs the first time the image's line is laid out after a
// change of the field's box (the import gave the image no node), as a layout
// the display list runs: the text it gives waits until the engine is idle,
// and the next drain makes it, through the same import as a direct one.
TEST_F(FieldBusyEngine, TextGivenFromARelayoutWaitsForTheDrain) {
    RichEdit* field = scriptedField();
    scripted.noNode = true;
    field->parseHtml(kImageHtml, true);
    ASSERT_EQ(scripted.constructed, 1);
    const std::string before = text(field);
    const std::string replacement = paragraphs(100, 100);
    int linesSeen = -1;
    bool busySeen = false;
    scripted.constructor = [&](RichEdit& f) {
        linesSeen = f.lineCount;
        busySeen = f.isBusy();
        f.parseHtml(replacement.c_str(), true);
        // Still the lines of the pass that runs.
        EXPECT_EQ(f.lineCount, linesSeen);
        scripted.constructor = nullptr;
    };
    field->setBounds(boundsForBox(150, 100));
    EXPECT_EQ(scripted.constructed, 2);
    EXPECT_TRUE(busySeen);
    EXPECT_TRUE(field->hasDeferredChanges());
    EXPECT_EQ(text(field), before) << "nothing is made before the drain";
    expectInvariants(field);
    const int marks = scripted.marked;
    field->runDeferredChanges();
    EXPECT_FALSE(field->hasDeferredChanges());
    EXPECT_GT(scripted.marked, marks) << "the field's node is marked changed";
    EXPECT_EQ(text(field), directText(replacement));
    EXPECT_FALSE(field->hasImages());
    expectInvariants(field);
}

// Replacements queued while busy are made in the order they were asked for
// (a whole text, then a range of it), when the import that ran the
// constructor ends.
TEST_F(FieldBusyEngine, WaitingReplacementsKeepTheirOrder) {
    RichEdit* field = scriptedField();
    scripted.constructor = [](RichEdit& f) {
        f.replaceWholeText("0123456789", false);
        const std::u16string range = u"ab";
        f.replaceTextRange(2, 4, reinterpret_cast<const uint16_t*>(range.data()), 2);
        EXPECT_NE(f.textLength, 10) << "nothing is made while the import runs";
    };
    field->parseHtml(kImageHtml, true);
    EXPECT_FALSE(field->hasDeferredChanges());
    EXPECT_EQ(text(field), "01ab456789");
    // Idle, a replacement is made at once.
    field->setSelection(0, 1, true, false, false, false);
    const std::u16string selected = u"Z";
    field->replaceSelectedText(reinterpret_cast<const uint16_t*>(selected.data()), 1);
    EXPECT_EQ(text(field), "Z1ab456789");
    expectInvariants(field);
}

// A layout asked for from inside a pass (the constructor changes the field's
// width) is made once the pass has ended: the field ends wrapped to its new
// box as one laid out there directly.
TEST_F(FieldBusyEngine, ALayoutAskedForInsideAPassRunsAfterIt) {
    RichEdit* field = scriptedField();
    const std::string html = std::string(kImageHtml) + paragraphs(4, 60);
    scripted.constructor = [](RichEdit& f) { f.setBounds(boundsForBox(100, 100)); };
    field->parseHtml(html.c_str(), true);
    expectInvariants(field);
    RichEdit* direct = makeHtmlField(10, boundsForBox(100, 100));
    direct->playerHooks = &scripted;
    scripted.constructor = nullptr;
    direct->parseHtml(html.c_str(), true);
    EXPECT_EQ(linesOf(field), linesOf(direct));
    EXPECT_GT(field->lineCount, 8);
}

// A constructor that asks for another replacement holding another image
// each time it runs would go on for ever: each drain makes a bounded number
// of them and returns, the rest waits, and the field stays whole.
TEST_F(FieldBusyEngine, AChainOfReplacementsCannotHoldTheEngine) {
    RichEdit* field = scriptedField();
    scripted.constructor = [](RichEdit& f) { f.parseHtml(kImageHtml, true); };
    field->parseHtml("<img src=\"Gadget\" width=\"20\" height=\"10\">first", true);
    EXPECT_EQ(scripted.constructed, RichEdit::kDeferredChangesPerRun);
    EXPECT_TRUE(field->hasDeferredChanges());
    expectInvariants(field);
    field->runDeferredChanges();
    EXPECT_EQ(scripted.constructed, 2 * RichEdit::kDeferredChangesPerRun);
    scripted.constructor = nullptr;
    field->runDeferredChanges();
    EXPECT_FALSE(field->hasDeferredChanges());
    EXPECT_NE(text(field).find("after"), std::string::npos);
}

// Image placement sums the heights of the lines above each line once a
// pass, not once a line: 40,000 lines of a field with an image lay out in
// linear time, and the image on the last line stands below all the lines
// above it.
TEST_F(FieldBusyEngine, PlacingImagesOnManyLinesStaysLinear) {
    constexpr int kLines = 40000;
    const double kBoundSeconds = 2.0 * testsupport::kSanitizerSlowdown;
    RichEdit* field = scriptedField();
    std::string html;
    for (int i = 0; i < kLines; ++i) {
        html += "line<br>";
    }
    html += "<img src=\"Gadget\" id=\"last\" width=\"20\" height=\"10\">end";
    const double started = testsupport::threadCpuSeconds();
    field->parseHtml(html.c_str(), true);
    const double spent = testsupport::threadCpuSeconds() - started;
    EXPECT_LT(spent, kBoundSeconds);
    ASSERT_GT(field->lineCount, kLines);
    ImageTag* last = field->imageTags;
    ASSERT_NE(last, nullptr);
    ASSERT_EQ(last->next, nullptr);
    int line = 0;
    int offset = 0;
    field->locate(last->charIndex, &line, &offset);
    int above = 0;
    for (int i = 0; i < line; ++i) {
        LineMetrics metrics{};
        field->lineMetrics(i, &metrics);
        above += metrics.height;
    }
    EXPECT_EQ(last->top, above);
    field->computeLinesBefore(line);
    EXPECT_EQ(field->linesBeforeHeight, above);
    EXPECT_EQ(field->linesBeforeChars, field->lineStart(line));
}

// The caret goes to the player's hook, in stage twips and moved by the
// scroll, only while the player wants it; quiet after a new selection, not
// when the focus was just gained; a caret scrolled out of the box is not
// reported.
TEST_F(FieldBusyEngine, TheCaretIsReportedWhileThePlayerWantsIt) {
    RichEdit* field = scriptedField();
    field->parseHtml("first line<br>second line<br>third", true);
    field->setSelection(3, 3, true, false, false, false);
    EXPECT_TRUE(scripted.carets.empty()) << "not wanted";
    scripted.caretWanted = true;
    scripted.stageOffset = 1000;
    field->setSelection(4, 4, true, false, false, false);
    ASSERT_EQ(scripted.carets.size(), 1u);
    SRECT box{};
    ASSERT_TRUE(field->getCharBoundaries(4, &box, true));
    EXPECT_EQ(scripted.carets[0].xmin, box.xmin + 1000);
    EXPECT_EQ(scripted.carets[0].xmax, box.xmin + 1000) << "the caret is a line";
    EXPECT_EQ(scripted.carets[0].ymin, box.ymin + 1000);
    EXPECT_EQ(scripted.carets[0].ymax, box.ymax + 1000);
    EXPECT_TRUE(scripted.quiets[0]);
    field->onFocusChange(true);
    ASSERT_EQ(scripted.carets.size(), 2u);
    EXPECT_FALSE(scripted.quiets[1]);
    // One line scrolled: a caret on the second line moves up by the first
    // line's height; one on the first line is out of the box.
    LineMetrics first{};
    field->lineMetrics(0, &first);
    field->scrollV = 1;
    const int onSecond = field->lineStart(1) + 2;
    field->setSelection(onSecond, onSecond, true, false, false, false);
    ASSERT_EQ(scripted.carets.size(), 3u);
    ASSERT_TRUE(field->getCharBoundaries(onSecond, &box, true));
    EXPECT_EQ(scripted.carets[2].ymin, box.ymin - first.height * 20 + 1000);
    field->setSelection(1, 1, true, false, false, false);
    EXPECT_EQ(scripted.carets.size(), 3u) << "scrolled out of the box";
}

TEST_F(FieldBusyEngine, PlainFieldsOfTheModelStartAsTheyShould) {
    RichEdit* field = scriptedField();
    EXPECT_EQ(field->imeState, -1);
    EXPECT_FALSE(field->nativeEditorState);
    EXPECT_EQ(field->recordOffset, 0);
    const uint8_t* data = nullptr;
    size_t length = 0;
    EXPECT_FALSE(field->editTextRecord(&data, &length)) << "a measuring field has no record";
}

}  // namespace
}  // namespace classic_text_test
