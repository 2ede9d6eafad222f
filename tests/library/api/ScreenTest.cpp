// The Screen natives over a platform screen source: snapshots made anew on
// every read, the rectangle question with its rounding, null and empty
// answers, and content refused when it constructs a Screen.
#include "tests/library/api/EventClassesFixture.h"
#include "tests/support/coreplayer/PlainSecurityCallout.h"

#include "api/desktop/ScreenObject.h"
#include "api/geom/GeometryClasses.h"
#include "vm/values/arrays/ArrayObject.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tolvane {
namespace screen_test {

// One screen of 1024 by 768 pixels at the origin (the visible part leaves
// 20 pixels out), and the rectangles it was asked about.
class FakeScreens final : public ScreenSource {
public:
    // One object serves all the tests in the process, so its flag and its record outlive a test
    // and SetUp has to reset them.
    static FakeScreens& instance()
    {
        static FakeScreens screens;
        return screens;
    }
    // Has the plain function form that the factory slot takes. The pointer leads to a static
    // object, so it must not be deleted.
    static ScreenSource* make() { return &instance(); }

    ScreenList screens() override
    {
        // No list at all is a different answer from a list without screens, and the class under
        // test must tell the two apart.
        if (!listed)
            return nullptr;
        return listOf(meets(0, 1024, 0, 768));
    }
    std::unique_ptr<ScreenInfo> mainScreen() override { return std::make_unique<ScreenInfo>(main()); }
    ScreenList screensForRectangle(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax) override
    {
        // Recorded before the answer is worked out, so rectangles that meet nothing are recorded
        // too. The order is xmin, xmax, ymin, ymax, not position and size.
        asked.push_back(SRECT{xmin, xmax, ymin, ymax});
        return listOf(meets(xmin, xmax, ymin, ymax));
    }

    static ScreenInfo main() { return ScreenInfo{SRECT{0, 1024, 0, 768}, SRECT{0, 1024, 0, 748}, 32}; }

    bool listed = true;
    std::vector<SRECT> asked;

private:
    static bool meets(int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax)
    {
        // A rectangle without width or height meets nothing, and touching an edge is not enough:
        // one that starts at x = 1024 is outside, one that ends at x = 1 is inside.
        return xmin < xmax && ymin < ymax && xmin < 1024 && xmax > 0 && ymin < 768 && ymax > 0;
    }
    static ScreenList listOf(bool withMain)
    {
        // The list carries no count; a null entry ends it. With no screen to report, the first
        // slot is already null and the list is empty.
        ScreenList list(new ScreenInfo*[2]);
        list[0] = withMain ? new ScreenInfo(main()) : nullptr;
        list[1] = nullptr;
        return list;
    }
};

// A host that refuses the operations it is asked about with its error value
// (null: allowed), recording the operation names.
class RefusingScreens final : public coreplayer_test::PlainSecurityCallout {
public:
    // The names asked go to a list of the test's: the collector does not
    // run this object's destructor.
    RefusingScreens(AvmCore* core, Atom error, std::vector<std::string>* asked)
        : refusal(error), m_core(core), m_asked(asked)
    {
    }
    Atom checkOperation(String* operation, ScriptObject*) override
    {
        StringBuffer text(m_core);
        text.writeString(operation);
        // Copied into a std::string because the buffer behind c_str ends with this call.
        m_asked->emplace_back(text.c_str());
        return refusal;
    }

    // Public so that a test can turn a refusal into a permission halfway through.
    Atom refusal;

private:
    AvmCore* m_core;
    std::vector<std::string>* m_asked;
};

class ScreenTest : public EventClassesFixture {
protected:
    void SetUp() override
    {
        // Set before the base SetUp, so that whatever asks for a screen source while the player is
        // being built already gets the fake.
        ScreenSource::factory() = &FakeScreens::make;
        FakeScreens::instance().listed = true;
        FakeScreens::instance().asked.clear();
        EventClassesFixture::SetUp();
        screens = dynamic_cast<ScreenClass*>(apiClass("zinth.display.Screen"));
        ASSERT_NE(screens, nullptr);
    }
    void TearDown() override
    {
        // The slot is static and would otherwise hand the fake to tests that run later.
        ScreenSource::factory() = nullptr;
        EventClassesFixture::TearDown();
    }
    RectangleObject* rectangle(double x, double y, double width, double height)
    {
        return dynamic_cast<RectangleObject*>(constructNamed("zinth.geom.Rectangle", {num(x), num(y), num(width), num(height)}));
    }
    std::string printedRect(RectangleObject* r) { return r ? printed(r->toAtom()) : std::string("null"); }

    ScreenClass* screens = nullptr;
};

TEST_F(ScreenTest, EachMainScreenReadIsANewSnapshotOfThePlatformsScreen)
{
    ScreenObject* first = keep(screens->get_mainScreen());
    ScreenObject* second = keep(screens->get_mainScreen());
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(printedRect(first->get_bounds()), "(x=0, y=0, w=1024, h=768)");
    EXPECT_EQ(printedRect(first->get_visibleBounds()), "(x=0, y=0, w=1024, h=748)");
    EXPECT_EQ(printedRect(second->get_bounds()), printedRect(first->get_bounds()));
    EXPECT_EQ(first->get_colorDepth(), 32);
    EXPECT_EQ(first->get_bounds(), first->get_bounds()) << "the stored rectangle, not a copy";
    // Changing a snapshot's rectangle changes that snapshot only.
    toplevel->setPublicProperty(first->get_bounds(), "width", num(10));
    // The change is still there on the next read, because the getter returns the rectangle that
    // the snapshot holds. The snapshot taken next is built from the platform's values again.
    EXPECT_EQ(printedRect(first->get_bounds()), "(x=0, y=0, w=10, h=768)");
    ScreenObject* fresh = keep(screens->get_mainScreen());
    EXPECT_EQ(printedRect(fresh->get_bounds()), "(x=0, y=0, w=1024, h=768)");
}

TEST_F(ScreenTest, ScreenListsAnswerNullEmptyOrTheScreensThatMeetARectangle)
{
    ArrayObject* all = screens->get_screens();
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(all->getLength(), 1u);
    // Each row: the rectangle, the integer rectangle asked, screens found.
    const struct Row {
        // Position and size are each rounded to an integer, ties to even, and only then added. In
        // the third row y = 2.5 gives 2 and the height 0.5 gives 0, so ymax is 2; rounding the sum
        // 3.0 would give 3. In the last row x is -10 and the width 20.5 becomes 20, so xmax is 10.
        double x, y, width, height;
        SRECT asked;
        uint32_t found;
    } rows[] = {
        {10, 10, 100, 100, {10, 110, 10, 110}, 1},
        {0.5, 0, 0.5, 1, {0, 0, 0, 1}, 0},         // 0.5 rounds to 0 twice: empty
        {1.5, 2.5, 2.5, 0.5, {2, 4, 2, 2}, 0},     // ties to even
        {2000, 2000, 10, 10, {2000, 2010, 2000, 2010}, 0},
        {-10.4, -10.6, 20.5, 21.5, {-10, 10, -11, 11}, 1},
    };
    for (const Row& row : rows) {
        FakeScreens::instance().asked.clear();
        ArrayObject* found = screens->getScreensForRectangle(rectangle(row.x, row.y, row.width, row.height));
        // No match is an empty array and not null; null is kept for a platform without a list.
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->getLength(), row.found) << row.x << "," << row.y;
        // An assertion, because the next line reads the first element; it also shows that one
        // query asks the platform once.
        ASSERT_EQ(FakeScreens::instance().asked.size(), 1u);
        const SRECT& asked = FakeScreens::instance().asked[0];
        EXPECT_EQ(asked.xmin, row.asked.xmin) << row.x;
        EXPECT_EQ(asked.xmax, row.asked.xmax) << row.x;
        EXPECT_EQ(asked.ymin, row.asked.ymin) << row.y;
        EXPECT_EQ(asked.ymax, row.asked.ymax) << row.y;
    }
    FakeScreens::instance().listed = false;
    EXPECT_EQ(screens->get_screens(), nullptr) << "no list from the platform: null";
}

TEST_F(ScreenTest, AHostRefusingTheScreenPermissionStopsEveryQueryWithItsError)
{
    std::vector<std::string> asked;
    RefusingScreens* callout = new (gc) RefusingScreens(core, core->internConstantCString("no screens")->toAtom(), &asked);
    // The root covers the local pointer, so the collector keeps the callout while this test still
    // uses it.
    Krgc::GCRoot calloutRoot(gc, &callout, sizeof callout);
    core->setSecurityCallout(callout);
    // The last query reads the property by name, as content does, so the permission is shown to
    // hold on that path as well as for direct native calls.
    const std::function<void()> queries[] = {
        [&] { screens->get_screens(); },
        [&] { screens->get_mainScreen(); },
        [&] { screens->getScreensForRectangle(rectangle(0, 0, 10, 10)); },
        [&] { toplevel->getPublicProperty(screens, "screens"); },
    };
    for (const auto& query : queries) {
        FakeScreens::instance().asked.clear();
        const std::optional<Atom> thrown = catchRaise(core, query);
        ASSERT_TRUE(thrown.has_value());
        // The atom that the host returned is itself thrown, here a plain string and not an Error
        // object.
        EXPECT_EQ(printed(*thrown), "no screens");
        EXPECT_TRUE(FakeScreens::instance().asked.empty()) << "the platform is not asked";
    }
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), "screen");
    // Allowed again, the same queries answer.
    callout->refusal = kNullObjectAtom;
    EXPECT_NE(screens->get_mainScreen(), nullptr);
    // The callout writes into the local vector, which ends with this test, so it has to be
    // detached before the return.
    core->setSecurityCallout(nullptr);
}

TEST_F(ScreenTest, ContentCannotConstructAScreen)
{
    // The raised error is caught by the fixture and shows up as a null result, with class and id
    // in lastError.
    EXPECT_EQ(constructNamed("zinth.display.Screen", {}), nullptr);
    EXPECT_EQ(lastError.className, "ArgumentError");
    EXPECT_EQ(lastError.id, 2012);
    // Through the class's own static getter, as content reads it.
    const Atom main = read(screens, "mainScreen");
    ASSERT_TRUE(isNonNullObject(main));
    // The refusal concerns construction by content only; the screen that the getter makes is
    // readable by the same content.
    EXPECT_EQ(printed(read(atomToObject(main), "colorDepth")), "32");
}

}  // namespace screen_test
}  // namespace tolvane
