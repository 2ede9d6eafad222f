// Mirror regions of text lines: an element with an event mirror gets one
// region a line (linked across lines), atoms of one element that bidi
// reordering separates give separate regions, a group with a mirror adds
// its regions with the same bounds, regions are made again by
// recreateTextLine and a region of an invalid line refuses its element.
// Mouse events over a region reach its mirror with the line as target;
// moving between regions sends "mouseOut" and "mouseOver" to the mirrors
// that listen; an invalid line forwards nothing.
#include "tests/api/text/TextBlockFixture.h"

#include "api/events/EventObject.h"
#include "api/text/engine/TextLineMirrorRegionObject.h"

#include <algorithm>
#include <string>
#include <vector>

namespace tolvane {
namespace {

constexpr int32_t kEventDispatcherId = 259;
constexpr int32_t kMouseEventId = 266;
constexpr int32_t kTextLineMirrorRegionId = 216;

class TextLineMirror : public TextBlockFixture {
protected:
    Atom mirror() { return make(kEventDispatcherId); }
    Atom mirrored(const std::u16string& text, Atom eventMirror)
    {
        const Atom element = textElement(text, format());
        EXPECT_FALSE(set(element, "eventMirror", eventMirror).raised);
        return element;
    }
    std::vector<TextLineMirrorRegionObject*> regionsOf(Atom line)
    {
        std::vector<TextLineMirrorRegionObject*> out;
        const Atom regions = get(line, "mirrorRegions");
        if (!isNonNullObject(regions))
            return out;
        const uint32_t n = static_cast<ObjectVectorObject*>(atomToObject(regions))->get_length();
        for (uint32_t i = 0; i < n; ++i) {
            const Atom entry = atomToObject(regions)->getUintProperty(i);
            out.push_back(dynamic_cast<TextLineMirrorRegionObject*>(atomToObject(entry)));
        }
        return out;
    }
    struct Rect {
        double x, y, w, h;
    };
    Rect rectOf(Atom rect)
    {
        return {numberOf(get(rect, "x")), numberOf(get(rect, "y")), numberOf(get(rect, "width")),
                numberOf(get(rect, "height"))};
    }
    // The union of the bounds of the line's atoms whose first character is
    // in [from, to).
    Rect atomsUnion(Atom line, int32_t from, int32_t to)
    {
        double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
        const int32_t n = static_cast<int32_t>(numberOf(get(line, "atomCount")));
        for (int32_t i = 0; i < n; ++i) {
            const int32_t begin = static_cast<int32_t>(numberOf(call(line, "getAtomTextBlockBeginIndex", {num(i)})));
            if (begin < from || begin >= to)
                continue;
            const Rect r = rectOf(call(line, "getAtomBounds", {num(i)}));
            left = std::min(left, r.x);
            top = std::min(top, r.y);
            right = std::max(right, r.x + r.w);
            bottom = std::max(bottom, r.y + r.h);
        }
        return {left, top, right - left, bottom - top};
    }
    // A MouseEvent of the type at (x, y) of the line, dispatched at it.
    void mouse(Atom line, const char* type, double x, double y)
    {
        const Atom event = make(kMouseEventId, {str(type), kFalseAtom, kFalseAtom, num(x), num(y)});
        call(line, "dispatchEvent", {event});
    }
    // Records "type@mirror target=<line or other> phase" for every event the
    // mirror's listeners see.
    void record(Atom eventMirror, const char* type, const std::string& label, Atom line)
    {
        auto* dispatcher = dynamic_cast<EventDispatcherObject*>(atomToObject(eventMirror));
        listen(dispatcher, type, listener([this, label, line](EventObject* e) {
                   log.push_back(text(e->get_type()) + "@" + label + (e->get_target() == line ? " line" : " other"));
               }));
    }
    std::vector<std::string> log;
};

TEST_F(TextLineMirror, AnElementSplitOverTwoLinesHasALinkedRegionOnEach)
{
    const Atom m = mirror();
    const Atom first = mirrored(u"mirror mirror mirror mirror", m);
    const Atom plain = textElement(u" plain", format());
    const Atom b = block(group({first, plain}));
    const std::vector<Atom> lines = layOut(b, 90);
    ASSERT_GE(lines.size(), 2u);
    const std::vector<TextLineMirrorRegionObject*> one = regionsOf(lines[0]);
    const std::vector<TextLineMirrorRegionObject*> two = regionsOf(lines[1]);
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(one[0]->get_mirror()->toAtom(), m);
    EXPECT_EQ(one[0]->get_element()->toAtom(), first);
    EXPECT_EQ(one[0]->get_textLine()->toAtom(), lines[0]);
    EXPECT_EQ(one[0]->get_previousRegion(), nullptr);
    EXPECT_EQ(one[0]->get_nextRegion(), two[0]);
    EXPECT_EQ(two[0]->get_previousRegion(), one[0]);
    EXPECT_EQ(two[0]->get_nextRegion(), nullptr);
    // Each region covers the element's atoms on its line, up to the line's
    // break (the spaces a line ends with are not in it).
    const std::u16string all = u"mirror mirror mirror mirror plain";
    for (size_t k = 0; k < 2; ++k) {
        const int32_t begin = static_cast<int32_t>(numberOf(get(lines[k], "textBlockBeginIndex")));
        int32_t end = begin + static_cast<int32_t>(numberOf(get(lines[k], "rawTextLength")));
        while (end > begin && all[static_cast<size_t>(end - 1)] == u' ')
            --end;
        end = std::min(end, 27);
        const Rect want = atomsUnion(lines[k], begin, end);
        const Rect got = rectOf((k == 0 ? one : two)[0]->get_bounds()->toAtom());
        EXPECT_NEAR(got.x, want.x, 1e-6) << k;
        EXPECT_NEAR(got.y, want.y, 1e-6) << k;
        EXPECT_NEAR(got.w, want.w, 1e-6) << k;
        EXPECT_NEAR(got.h, want.h, 1e-6) << k;
    }
    // getMirrorRegion finds the line's region of the mirror; mirrorRegions
    // is a Vector of regions.
    EXPECT_EQ(call(lines[0], "getMirrorRegion", {m}), one[0]->toAtom());
    EXPECT_EQ(call(lines[0], "getMirrorRegion", {mirror()}), kNullObjectAtom);
    // A line past the mirrored element has none.
    const Atom lastLine = lines.back();
    if (numberOf(get(lastLine, "textBlockBeginIndex")) >= 27) {
        EXPECT_EQ(get(lastLine, "mirrorRegions"), kNullObjectAtom);
    }
}

TEST_F(TextLineMirror, RegionsFollowTheElementsAndGroupsThatHaveMirrors)
{
    const Atom m = mirror(), g = mirror();
    const struct {
        const char* what;
        bool groupMirror;
        bool elementMirror;
        size_t regions;
    } rows[] = {
        {"no mirror anywhere", false, false, 0},
        {"the first element's mirror", false, true, 1},
        {"the group's mirror", true, false, 2},
        {"both", true, true, 3},
    };
    for (const auto& row : rows) {
        const Atom a = textElement(u"first ", format());
        const Atom c = textElement(u"second", format());
        if (row.elementMirror) {
            ASSERT_FALSE(set(a, "eventMirror", m).raised);
        }
        const Atom all = group({a, c});
        if (row.groupMirror) {
            ASSERT_FALSE(set(all, "eventMirror", g).raised);
        }
        const Atom line = createLine(block(all), kNullObjectAtom, 1000);
        ASSERT_TRUE(isNonNullObject(line)) << row.what;
        const std::vector<TextLineMirrorRegionObject*> regions = regionsOf(line);
        ASSERT_EQ(regions.size(), row.regions) << row.what;
        if (row.regions == 0) {
            EXPECT_EQ(get(line, "mirrorRegions"), kNullObjectAtom) << row.what;
            continue;
        }
        if (row.groupMirror) {
            // The group's region first for each child, with the child's bounds;
            // the group's regions are linked.
            EXPECT_EQ(regions[0]->get_mirror()->toAtom(), g) << row.what;
            EXPECT_EQ(regions[0]->get_element()->toAtom(), all) << row.what;
            TextLineMirrorRegionObject* secondGroup = regions.back();
            EXPECT_EQ(secondGroup->get_mirror()->toAtom(), g) << row.what;
            EXPECT_EQ(secondGroup->get_previousRegion(), regions[0]) << row.what;
            EXPECT_EQ(regions[0]->get_nextRegion(), secondGroup) << row.what;
            if (row.elementMirror) {
                EXPECT_EQ(regions[1]->get_mirror()->toAtom(), m) << row.what;
                EXPECT_EQ(regions[1]->get_bounds(), regions[0]->get_bounds()) << "one bounds object";
            }
        } else {
            EXPECT_EQ(regions[0]->get_element()->toAtom(), a) << row.what;
        }
    }
}

TEST_F(TextLineMirror, AtomsThatBidiSeparatesGiveSeparateRegions)
{
    // The mirrored element's Hebrew letters go to the far end of the
    // right-to-left run that the next element continues.
    const Atom m = mirror();
    const Atom b = block(group({mirrored(u"abc \u05D0\u05D1", m), textElement(u"\u05D2\u05D3 xyz", format())}));
    const Atom line = createLine(b, kNullObjectAtom, 1000);
    ASSERT_TRUE(isNonNullObject(line));
    const std::vector<TextLineMirrorRegionObject*> regions = regionsOf(line);
    ASSERT_EQ(regions.size(), 2u);
    const Rect left = rectOf(regions[0]->get_bounds()->toAtom());
    const Rect right = rectOf(regions[1]->get_bounds()->toAtom());
    EXPECT_LT(left.x + left.w, right.x - 1) << "apart";
    EXPECT_EQ(regions[1]->get_previousRegion(), regions[0]);
}

TEST_F(TextLineMirror, RecreatedLinesMakeTheirRegionsAgainAndInvalidOnesRefuseTheElement)
{
    const Atom m = mirror();
    const Atom element = mirrored(u"mirrored text", m);
    const Atom b = block(element);
    const Atom line = createLine(b, kNullObjectAtom, 1000);
    std::vector<TextLineMirrorRegionObject*> before = regionsOf(line);
    ASSERT_EQ(before.size(), 1u);
    ASSERT_FALSE(set(element, "text", str("changed text, longer")).raised);
    EXPECT_EQ(textOf(get(line, "validity")), "invalid");
    const Thrown read = run([&] { toplevel->getPublicProperty(before[0], "element"); }, movieContext);
    EXPECT_EQ(read.className, "IllegalOperationError");
    EXPECT_EQ(read.id, 2160);
    EXPECT_EQ(read.message,
              "Error #2160: The TextLine is INVALID and cannot be used to access the current state of the TextBlock.");
    // The other fields stay readable.
    EXPECT_EQ(get(before[0]->toAtom(), "mirror"), m);
    EXPECT_EQ(get(before[0]->toAtom(), "textLine"), line);

    EXPECT_EQ(call(b, "recreateTextLine", {line, kNullObjectAtom, num(1000)}), line);
    const std::vector<TextLineMirrorRegionObject*> after = regionsOf(line);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after[0], before[0]);
    EXPECT_EQ(get(after[0]->toAtom(), "element"), element);
    EXPECT_GT(rectOf(after[0]->get_bounds()->toAtom()).w, rectOf(before[0]->get_bounds()->toAtom()).w);
    // Script cannot make a region.
    Thrown thrown;
    make(kTextLineMirrorRegionId, {}, &thrown);
    EXPECT_EQ(thrown.className, "ArgumentError");
    EXPECT_EQ(thrown.id, 2012);
}

TEST_F(TextLineMirror, MouseEventsOverARegionReachItsMirrorWithTheLineAsTarget)
{
    const Atom m1 = mirror(), m2 = mirror();
    const Atom b = block(group({mirrored(u"left ", m1), textElement(u"gap ", format()), mirrored(u"right", m2)}));
    const Atom line = createLine(b, kNullObjectAtom, 1000);
    const std::vector<TextLineMirrorRegionObject*> regions = regionsOf(line);
    ASSERT_EQ(regions.size(), 2u);
    const Rect r1 = rectOf(regions[0]->get_bounds()->toAtom());
    const Rect r2 = rectOf(regions[1]->get_bounds()->toAtom());
    const double y = r1.y + r1.h / 2;
    for (const char* type : {"click", "mouseDown", "mouseOver", "mouseOut"}) {
        record(m1, type, "m1", line);
        record(m2, type, "m2", line);
    }

    mouse(line, "click", r1.x + 1, y);
    EXPECT_EQ(log, (std::vector<std::string>{"click@m1 line"}));
    log.clear();
    mouse(line, "mouseDown", r2.x + r2.w - 1, y);
    EXPECT_EQ(log, (std::vector<std::string>{"mouseDown@m2 line"}));
    log.clear();
    // Between the regions, and outside the line: nobody.
    mouse(line, "click", (r1.x + r1.w + r2.x) / 2, y);
    mouse(line, "click", r2.x + r2.w + 50, y);
    EXPECT_TRUE(log.empty());

    // Moving in, across and out.
    mouse(line, "mouseMove", r1.x + 1, y);
    EXPECT_EQ(log, (std::vector<std::string>{"mouseOver@m1 line"}));
    log.clear();
    mouse(line, "mouseMove", r1.x + 2, y);
    EXPECT_TRUE(log.empty()) << "still inside";
    mouse(line, "mouseMove", r2.x + 1, y);
    EXPECT_EQ(log, (std::vector<std::string>{"mouseOut@m1 line", "mouseOver@m2 line"}));
    log.clear();
    mouse(line, "rollOut", r2.x + r2.w + 50, y);
    EXPECT_EQ(log, (std::vector<std::string>{"mouseOut@m2 line"}));
    log.clear();
    // A mouseOver at the line itself is not forwarded.
    mouse(line, "mouseOver", r1.x + 1, y);
    EXPECT_TRUE(log.empty());

    // An invalid line forwards nothing.
    ASSERT_FALSE(set(line, "validity", str("invalid")).raised);
    mouse(line, "click", r1.x + 1, y);
    EXPECT_TRUE(log.empty());
}

TEST_F(TextLineMirror, TheLinesOwnListenersRunFirstAndCanStopTheMirror)
{
    const Atom m = mirror();
    const Atom line = createLine(block(mirrored(u"mirrored", m)), kNullObjectAtom, 1000);
    const std::vector<TextLineMirrorRegionObject*> regions = regionsOf(line);
    ASSERT_EQ(regions.size(), 1u);
    const Rect r = rectOf(regions[0]->get_bounds()->toAtom());
    record(m, "click", "m", line);
    bool stop = false;
    auto* lineObject = lineOf(line);
    listen(lineObject, "click", listener([&](EventObject* e) {
               log.push_back("click@line");
               if (stop)
                   e->stopPropagation();
           }));
    mouse(line, "click", r.x + 1, r.y + 1);
    EXPECT_EQ(log, (std::vector<std::string>{"click@line", "click@m line"}));
    log.clear();
    stop = true;
    mouse(line, "click", r.x + 1, r.y + 1);
    EXPECT_EQ(log, (std::vector<std::string>{"click@line"}));
}

// A mirror's listener that makes the line again while the pointer moves in:
// the move was delivered, the regions it dropped get no "mouseOver", and the
// line's new regions start with the pointer outside them.
TEST_F(TextLineMirror, AListenerThatRemakesTheLineEndsTheForwarding)
{
    const Atom m = mirror();
    const Atom b = block(mirrored(u"mirrored", m));
    const Atom line = createLine(b, kNullObjectAtom, 1000);
    const std::vector<TextLineMirrorRegionObject*> before = regionsOf(line);
    ASSERT_EQ(before.size(), 1u);
    const Rect r = rectOf(before[0]->get_bounds()->toAtom());
    auto* dispatcher = dynamic_cast<EventDispatcherObject*>(atomToObject(m));
    listen(dispatcher, "mouseMove", listener([&](EventObject*) {
               log.push_back("mouseMove");
               call(b, "recreateTextLine", {line, kNullObjectAtom, num(1000)});
           }));
    record(m, "mouseOver", "m", line);
    mouse(line, "mouseMove", r.x + 1, r.y + 1);
    EXPECT_EQ(log, (std::vector<std::string>{"mouseMove"}));
    const std::vector<TextLineMirrorRegionObject*> after = regionsOf(line);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_NE(after[0], before[0]);
    EXPECT_FALSE(after[0]->over);
}

}  // namespace
}  // namespace tolvane
