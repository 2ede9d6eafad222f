// Window options (type and chrome names matched against the core's interned
// names) and the base window's geometry setters.
#include "player/foundation/platform/Window.h"
#include "player/foundation/platform/WindowInitOptions.h"
#include "tests/support/vmcore/ToplevelTest.h"

#include "vm/core/MethodFrame.h"
#include "vm/objects/AbcEnv.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tolvane {
namespace {

class WindowOptionsTest : public ToplevelTest {
protected:
    void SetUp() override
    {
        ToplevelTest::SetUp();
        // Made anew for each test on the collector of the base fixture, so direct writes to its
        // fields do not reach the next test.
        options = new (gc) WindowInitOptions();
    }

    // The id of the error the body raised under a running script's frame,
    // or 0; only ArgumentError is expected.
    template <class Body>
    int32_t raisedId(Body body)
    {
        const std::optional<CaughtError> error = catchError([&] {
            // Lives for as long as the body runs, so the setter finds a running script's code
            // context when it raises its error.
            MethodFrameGuard running(core, abcEnv->codeContext());
            body();
        });
        if (!error)
            return 0;
        // Checked here once so that callers compare only the id. EXPECT does not return, so the id
        // still reaches them if the class is wrong.
        EXPECT_EQ(error->className, "ArgumentError");
        return error->id;
    }

    WindowInitOptions* options = nullptr;
};

TEST_F(WindowOptionsTest, AFreshRecordHasTheDefaults)
{
    // Compares pointers, not texts: interning gives one String per text, so the getter has to
    // return the interned string itself.
    EXPECT_EQ(options->getType(), intern("normal"));
    EXPECT_EQ(options->getSystemChrome(), intern("standard"));
    EXPECT_FALSE(options->m_transparent);
    EXPECT_TRUE(options->m_minimizable);
    EXPECT_TRUE(options->m_maximizable);
    EXPECT_TRUE(options->m_resizable);
}

TEST_F(WindowOptionsTest, TypeNamesAreExactAndModalReadsAsLightweight)
{
    struct Case {
        const char* name;
        int type;
        const char* readBack;
    };
    const Case cases[] = {
        {"normal", 0, "normal"},
        {"lightweight", 1, "lightweight"},
        {"utility", 2, "utility"},
        {"modal", 3, "lightweight"},
    };
    for (const Case& c : cases) {
        // A string that is not interned yet is matched by its text.
        EXPECT_EQ(raisedId([&] { options->setType(latin1(c.name)); }), 0) << c.name;
        EXPECT_EQ(options->m_type, c.type);
        EXPECT_EQ(options->getType(), intern(c.readBack)) << c.name;
    }
    // Differences in case, an empty name and a trailing blank are refused. The type must stay 3,
    // left by "modal", the last case of the table above, so the order of the two loops matters.
    for (const char* wrong : {"Modal", "NORMAL", "", "normal "}) {
        EXPECT_EQ(raisedId([&] { options->setType(latin1(wrong)); }), kWindowInvalidParamError) << wrong;
        EXPECT_EQ(options->m_type, 3) << "unchanged by " << wrong;
    }
    EXPECT_EQ(raisedId([&] { options->setType(nullptr); }), kWindowInvalidParamError);
    // Written straight to the field, since setType accepts only the known names. Values on either
    // side of the range 0 to 3 have no name and read as null.
    options->m_type = 4;
    EXPECT_EQ(options->getType(), nullptr);
    options->m_type = -1;
    EXPECT_EQ(options->getType(), nullptr);
}

TEST_F(WindowOptionsTest, ChromeNamesAreExactAndOthersReadAsStandard)
{
    struct Case {
        const char* name;
        int chrome;
    };
    // "standard" comes last so that the setter has to bring the field back from 3 to 0; at the
    // start it would already be 0.
    const Case cases[] = {{"alternate", 1}, {"utility", 2}, {"none", 3}, {"standard", 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(raisedId([&] { options->setSystemChrome(latin1(c.name)); }), 0) << c.name;
        EXPECT_EQ(options->m_systemChrome, c.chrome);
        EXPECT_EQ(options->getSystemChrome(), intern(c.name));
    }
    EXPECT_EQ(raisedId([&] { options->setSystemChrome(latin1("Utility")); }), kWindowInvalidParamError);
    // An unknown chrome number reads as "standard", where an unknown type number reads as null.
    options->m_systemChrome = 7;
    EXPECT_EQ(options->getSystemChrome(), intern("standard"));
}

// Keeps the bounds in a plain member behind the two overrides, so the setters of the base class
// can be watched without a real window.
class TestWindow final : public coreplayer::Window {
public:
    TestWindow(Krgc::RCObject* creator, CloseCallback callback) : Window(nullptr, creator, callback) {}
    void getBounds(SRECT* out) override { *out = bounds; }
    void setBounds(const SRECT* in) override { bounds = *in; }
    SRECT bounds{};
};

TEST_F(WindowOptionsTest, TheGeometrySettersKeepTheOtherEdges)
{
    auto* window = new (gc) TestWindow(nullptr, nullptr);
    struct Step {
        void (coreplayer::Window::*set)(int32_t);
        int32_t value;
        SRECT expected;
    };
    // The order is left, right, top, bottom, so this is 100 wide and 50 high.
    window->bounds = {10, 110, 20, 70};
    // The steps build on each other. Setting x or y moves the window and keeps its size: x = 30
    // gives right = 30 + 100 = 130, and y = -10 after height 5 gives bottom = -5. Setting the
    // width or height moves only the right or bottom edge. The last x is the largest int32_t,
    // which works because the width is 0 by then.
    const Step steps[] = {
        {&coreplayer::Window::setX, 30, {30, 130, 20, 70}},
        {&coreplayer::Window::setHeight, 5, {30, 130, 20, 25}},
        {&coreplayer::Window::setY, -10, {30, 130, -10, -5}},
        {&coreplayer::Window::setWidth, 0, {30, 30, -10, -5}},
        {&coreplayer::Window::setX, 0x7FFFFFFF, {0x7FFFFFFF, 0x7FFFFFFF, -10, -5}},
    };
    for (const Step& step : steps) {
        (window->*step.set)(step.value);
        EXPECT_EQ(window->bounds, step.expected) << step.value;
    }
    // Neither flag was set, so both start as true, and a window made without options reports the
    // type "normal".
    EXPECT_TRUE(window->firstFlag());
    EXPECT_TRUE(window->secondFlag());
    EXPECT_EQ(window->getType(), intern("normal"));
}

TEST_F(WindowOptionsTest, AWindowCountsTheReferencesItHolds)
{
    // The records serve here only as reference-counted objects; their options play no part.
    auto* creator = new (gc) WindowInitOptions();
    auto* held = new (gc) WindowInitOptions();
    auto* script = new (gc) WindowInitOptions();
    auto* window = new (gc) TestWindow(creator, [](coreplayer::Window*) {});
    EXPECT_EQ(creator->refCount(), 1u);
    EXPECT_EQ(window->creatorRef(), creator);
    EXPECT_NE(window->closeCallback(), nullptr);
    window->setHeldRef(held);
    window->setScriptWindow(script);
    EXPECT_EQ(held->refCount(), 1u);
    EXPECT_EQ(script->refCount(), 1u);
    // Replacing the held reference with null gives up the old one at once: its count goes from 1
    // to 0.
    window->setHeldRef(nullptr);
    EXPECT_EQ(held->refCount(), 0u);
    window->setFirstFlag(false);
    EXPECT_FALSE(window->firstFlag());

    // An explicit delete runs the destructor now rather than at some collection, so the release of
    // the creator and the script window can be checked right after it.
    delete window;
    EXPECT_EQ(creator->refCount(), 0u);
    EXPECT_EQ(script->refCount(), 0u);
}

}  // namespace
}  // namespace tolvane
