// Pointer input and links of a classic text field: press / move / release
// sequences against the selection (character, word and paragraph units, a
// press inside the selection, a field that is not selectable), link clicks
// with the 4-unit slop, "event:" links, link targets, automatic scrolling
// under an injected clock and drag scrolling.
#include "FieldHooksSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace classic_text_test {
namespace {

// run hands these to handlePointer unchanged as the event type. The selection table also sends
// type 3, which is none of the three, and expects the selection to stay at 0, 0.
constexpr int kPress = 0;
constexpr int kMove = 1;
constexpr int kRelease = 2;

// Built by position as {type, pos, clicks, dx}. The click count matters on the press; moves and
// releases in these tests carry 0.
struct PointerEvent {
    int type;
    int pos;  // the character the pointer is over
    int clicks;
    int dx;   // units right of that character's left edge
};

class FieldPointerTest : public FieldHooksTest {
protected:
    // Coordinates are looked up right before each event, so a later event uses the layout its
    // predecessors left behind. dx shifts x alone; y stays that of pos.
    void run(RichEdit* field, const std::vector<PointerEvent>& events) {
        for (const PointerEvent& e : events) {
            field->handlePointer(xOf(field, e.pos) + e.dx, yOf(field, e.pos), e.type, e.clicks);
        }
    }
    // One press and one release at the same spot. click(8, 2) is just the second half of a double
    // click, so callers that want the whole gesture put click(8) in front of it.
    static std::vector<PointerEvent> click(int pos, int clicks = 1) {
        return {{kPress, pos, clicks, 0}, {kRelease, pos, 0, 0}};
    }
    // Joins the parts in the order given, so that a gesture can follow another on the same field,
    // such as a drag from 2 to 7 and then click(4).
    static std::vector<PointerEvent> concat(std::vector<std::vector<PointerEvent>> parts) {
        std::vector<PointerEvent> out;
        for (const auto& part : parts) {
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }
};

TEST_F(FieldPointerTest, SequencesSelectByCharacterWordAndParagraph) {
    // selStart and selEnd are half-open. In "hello world" the word under 8 covers 6 .. 10 and
    // reads as 6, 11; a triple click also takes the paragraph end at 11 and reads as 0, 12.
    // Dragging by words from 8 to 1 joins both words, hence 0, 11.
    struct Case {
        const char* name;
        std::vector<PointerEvent> events;
        bool selectable;
        int selStart;
        int selEnd;
    };
    // "hello world\n" is the first paragraph (0 .. 11, its end at 11).
    const Case cases[] = {
        {"click", click(3), true, 3, 3},
        {"drag forward", {{kPress, 2, 1, 0}, {kMove, 5, 0, 0}, {kMove, 7, 0, 0}, {kRelease, 7, 0, 0}}, true, 2, 7},
        {"drag backward", {{kPress, 7, 1, 0}, {kMove, 2, 0, 0}, {kRelease, 2, 0, 0}}, true, 2, 7},
        {"move without a press", {{kMove, 2, 0, 0}, {kMove, 7, 0, 0}}, true, 0, 0},
        {"double click", concat({click(8), click(8, 2)}), true, 6, 11},
        {"triple click", concat({click(3), click(3, 2), click(3, 3)}), true, 0, 12},
        {"double click then drag by words", concat({click(8), {{kPress, 8, 2, 0}, {kMove, 1, 0, 0}, {kRelease, 1, 0, 0}}}),
         true, 0, 11},
        {"press inside the selection", concat({{{kPress, 2, 1, 0}, {kMove, 7, 0, 0}, {kRelease, 7, 0, 0}}, click(4)}),
         true, 4, 4},
        {"press outside the selection",
         concat({{{kPress, 2, 1, 0}, {kMove, 7, 0, 0}, {kRelease, 7, 0, 0}}, click(9)}), true, 9, 9},
        {"not selectable", concat({{{kPress, 2, 1, 0}, {kMove, 7, 0, 0}, {kRelease, 7, 0, 0}}, click(8, 2)}), false,
         0, 0},
        {"ignored type", {{3, 5, 1, 0}}, true, 0, 0},
    };
    for (const Case& c : cases) {
        // A new field for each case keeps the selection and click state of one sequence out of the
        // next.
        RichEdit* field =
            makeHtmlField(10, boundsForBox(400, 200), c.selectable ? 0 : kEditNotSelectable);
        append(field, u16("hello world\nsecond line"));
        // Starts from a caret at 0, so the cases that must not select anything can be recognised
        // by 0, 0.
        field->setSelection(0, 0, true, false, false, false);
        run(field, c.events);
        EXPECT_EQ(field->selStart, c.selStart) << c.name;
        EXPECT_EQ(field->selEnd, c.selEnd) << c.name;
        EXPECT_FALSE(field->mouseSelecting) << c.name << ": the drag ends with the release";
        EXPECT_FALSE(field->pressActive) << c.name;
    }
}

TEST_F(FieldPointerTest, ReleasesFollowLinksWithinTheSlop) {
    // requests holds "url target" strings and events the text after "event:". Without a script
    // object to receive it, an "event:" link goes out as an ordinary request with its prefix,
    // "event:hello _self".
    struct Case {
        const char* html;
        // Horizontal distance between press and release: 4 still follows the link, 5 requests
        // nothing.
        int releaseDx;
        bool scriptObject;
        // When set, the hooks ask for new windows and the link's own "_top" gives way to "_blank".
        bool newWindows;
        std::vector<std::string> requests;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"<a href=\"http://x/a\">link</a> tail", 0, true, false, {"http://x/a _self"}, {}},
        {"<a href=\"http://x/a\">link</a> tail", 4, true, false, {"http://x/a _self"}, {}},
        {"<a href=\"http://x/a\">link</a> tail", 5, true, false, {}, {}},
        {"<a href=\"http://x/a\" target=\"_top\">link</a>", 0, true, false, {"http://x/a _top"}, {}},
        {"<a href=\"http://x/a\" target=\"_top\">link</a>", 0, true, true, {"http://x/a _blank"}, {}},
        {"<a href=\"event:hello\">link</a>", 0, true, false, {}, {"hello"}},
        {"<a href=\"EVENT:hello\">link</a>", 0, true, false, {}, {"hello"}},
        {"<a href=\"event:hello\">link</a>", 0, false, false, {"event:hello _self"}, {}},
        {"plain <b>text</b>", 0, true, false, {}, {}},
    };
    for (const Case& c : cases) {
        // The recording hooks are shared by all cases, so what the previous case recorded has to
        // go first.
        hooks.requests.clear();
        hooks.linkEvents.clear();
        hooks.scriptObject = c.scriptObject;
        RichEdit* field = makeHtmlField(10, boundsForBox(400, 200));
        field->parseHtml(c.html, true);
        // Changes the answer to linksOpenInNewWindow and forwards link events and navigation to
        // the recording hooks, so the expectations below read the same vectors whichever hooks the
        // field uses.
        struct Windowed final : RichEditPlayerHooks {
            explicit Windowed(RecordingPlayerHooks& r) : inner(r) {}
            bool linksOpenInNewWindow() override { return true; }
            bool dispatchLinkEvent(RichEdit& f, const char* t) override { return inner.dispatchLinkEvent(f, t); }
            void navigateToLink(RichEdit& f, const char* u, const char* t) override { inner.navigateToLink(f, u, t); }
            RecordingPlayerHooks& inner;
        } windowed(hooks);
        if (c.newWindows) {
            field->playerHooks = &windowed;
        }
        // Both events are over character 1, inside "link"; the offset is on the release alone,
        // which makes it the full distance moved.
        run(field, {{kPress, 1, 1, 0}, {kRelease, 1, 0, c.releaseDx}});
        EXPECT_EQ(hooks.requests, c.requests) << c.html << " moved " << c.releaseDx;
        EXPECT_EQ(hooks.linkEvents, c.events) << c.html;
        // windowed lives on this iteration's stack, while nothing here destroys the field. Setting
        // the pointer back keeps the field from holding a dangling one.
        field->playerHooks = &hooks;
    }
}

TEST_F(FieldPointerTest, LinkHitTests) {
    RichEdit* field = makeHtmlField(10, boundsForBox(400, 200));
    // The text is "abcdef" with the link on characters 2 and 3, so 1 and 4 are the nearest misses
    // on either side.
    field->parseHtml("ab<a href=\"u\" target=\"t\">cd</a>ef", true);
    const char* target = nullptr;
    const int y = yOf(field, 0);
    EXPECT_EQ(field->getLinkAtPoint(xOf(field, 1), y, &target, false), nullptr);
    const char* url = field->getLinkAtPoint(xOf(field, 2), y, &target, false);
    ASSERT_NE(url, nullptr);
    EXPECT_STREQ(url, "u");
    EXPECT_STREQ(target, "t");
    EXPECT_TRUE(field->isLinkAtPoint(xOf(field, 3), y));
    EXPECT_FALSE(field->isLinkAtPoint(xOf(field, 4), y));
    EXPECT_FALSE(field->isLinkAtPoint(field->layoutBox.xmax + 1, y)) << "outside the box";
    EXPECT_FALSE(field->isLinkAtPoint(xOf(field, 2), field->layoutBox.ymin - 1));
    // The same point was a hit above; the flag is the one thing that changed. This has to stay
    // last, because every hit test after it would miss.
    field->flags &= ~kEditHtml;
    EXPECT_FALSE(field->isLinkAtPoint(xOf(field, 2), y)) << "only html fields have links";
}

TEST_F(FieldPointerTest, SelectingBelowTheBoxScrollsAtMostEvery100Ms) {
    // Twenty lines in a box 36 units high leave enough hidden text for the scroll steps below.
    RichEdit* field = makeHtmlField(10, boundsForBox(400, 36));
    std::string text;
    for (int i = 0; i < 20; ++i) {
        text += "line\n";
    }
    append(field, u16(text));
    field->setSelection(0, 0, true, false, false, false);
    field->setScrollV(0);
    const int x = xOf(field, 1);
    field->handlePointer(x, yOf(field, 1), kPress, 1);
    field->handlePointer(x, field->layoutBox.ymax + 10, kMove, 0);
    // The timed steps depend on a running selection drag, so the test stops here if the press and
    // move did not start one.
    ASSERT_TRUE(field->mouseSelecting);
    struct Step {
        int64_t now;
        int scrollV;
    };
    // The wait counts from the last scroll: after the one at 100, 150 is too early and 200 is due;
    // after 200, 299 is too early and 300 is due. Each due call moves one line.
    const Step steps[] = {{0, 0}, {99, 0}, {100, 1}, {150, 1}, {200, 2}, {299, 2}, {300, 3}};
    for (const Step& s : steps) {
        hooks.now = s.now;
        field->autoScrollSelection();
        EXPECT_EQ(field->scrollV, s.scrollV) << "at " << s.now << " ms";
    }
    // Back inside the box: no more scrolling.
    field->handlePointer(x, field->layoutBox.ymin + 2, kMove, 0);
    // 700 ms after the last scroll the interval has long passed, so an unchanged 3 is due to the
    // pointer being inside the box.
    hooks.now = 1000;
    field->autoScrollSelection();
    EXPECT_EQ(field->scrollV, 3);
    // Above the box it scrolls back.
    field->handlePointer(x, field->layoutBox.ymin - 10, kMove, 0);
    hooks.now = 1100;
    field->autoScrollSelection();
    EXPECT_EQ(field->scrollV, 2);
    // After the release nothing scrolls.
    field->handlePointer(x, field->layoutBox.ymin - 10, kRelease, 0);
    // Again 100 ms later with the pointer still above the box, so the release is what stops the
    // scrolling.
    hooks.now = 1200;
    field->autoScrollSelection();
    EXPECT_EQ(field->scrollV, 2);
}

TEST_F(FieldPointerTest, DraggingAFieldThatIsNotSelectableScrollsItsText) {
    RichEdit* field = makeHtmlField(10, boundsForBox(400, 36), kEditNotSelectable);
    std::string text;
    for (int i = 0; i < 20; ++i) {
        text += "line\n";
    }
    append(field, u16(text));
    field->setScrollV(0);
    LineMetrics first{};
    field->lineMetrics(0, &first);
    // The steps are built from the measured line height, so the test does not depend on font
    // metrics.
    const int h = first.height;
    const int x = xOf(field, 1);
    int y = field->layoutBox.ymin + 20;
    field->handlePointer(x, y, kPress, 1);
    struct Step {
        int dy;
        int scrollV;
    };
    // Up by more than a line pulls the text up (the next line shows); a line
    // height exactly does nothing.
    const Step steps[] = {{-(h + 1), 1}, {-h, 1}, {-(h + 1), 2}, {h + 1, 1}, {h + 1, 0}, {h + 1, 0}};
    for (const Step& s : steps) {
        // y accumulates, which makes each dy relative to the event before it.
        y += s.dy;
        field->handlePointer(x, y, kMove, 0);
        EXPECT_EQ(field->scrollV, s.scrollV) << "moved " << s.dy;
    }
    field->handlePointer(x, y, kRelease, 0);
    // Moves up by three lines, a direction that still has room to scroll from 0; a downward move
    // would leave 0 even during a drag and prove nothing.
    field->handlePointer(x, y - 3 * h, kMove, 0);
    EXPECT_EQ(field->scrollV, 0) << "no drag without the button";
}

}  // namespace
}  // namespace classic_text_test
