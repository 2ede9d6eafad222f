// The window natives: NativeWindowInitOptions over its record (defaults, the
// type and chrome words, the 2004 refusals), the first NativeWindow binding
// the main display list's stage and a platform window that takes its options
// and title, later windows inert, the move-listener notices, "closing" and
// "close", the icon's bitmaps, and the window closer's unhooking.
#include "tests/api/desktop/DesktopFixture.h"

#include "api/desktop/WindowIconObject.h"
#include "api/desktop/WindowIdleClose.h"
#include "api/desktop/WindowInitOptionsObject.h"
#include "api/display/StageObject.h"
#include "library/api/events/EventPattern.h"
#include "player/display/list/DisplayList.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvane {
namespace window_natives_test {

// Runs the window natives against a recording host and checks what reaches the platform window. A
// test takes a record from options() and passes it to window(), which makes the object and then
// calls iinit on it; both work inside run(), so a raised error comes back as a Thrown. The first
// window of a test claims the main display list and has the host make its one platform window,
// found in host.lastWindow, so the order of the window() calls decides which object is live and
// which is inert.
constexpr int32_t kNativeWindowIconClassId = 429;

class WindowNativesTest : public DesktopFixture {
protected:
    // Returns null when construction raises. The EXPECT below does not stop the test, so callers
    // assert on the result before using it.
    WindowInitOptionsObject* options()
    {
        WindowInitOptionsObject* made = nullptr;
        const Thrown thrown = run([&] {
            made = static_cast<WindowInitOptionsObject*>(
                toplevel->constructWithSignature(toplevel->resolveClassById(kInitOptionsClassId), ""));
        });
        EXPECT_FALSE(thrown.raised) << thrown.message;
        return made ? keep(made) : nullptr;
    }
    // A NativeWindow constructed by running code with the options.
    WindowObject* window(WindowInitOptionsObject* initOptions, Thrown* raised = nullptr)
    {
        // Assigned before iinit runs, so a window whose iinit raises is still returned. The
        // null-options test depends on getting both the error and the window.
        WindowObject* made = nullptr;
        const Thrown thrown = run([&] {
            ClassClosure* cls = toplevel->resolveClassById(kNativeWindowClassId);
            made = static_cast<WindowObject*>(ClassClosure::createSized<WindowObject>(cls->ivtable(), cls->prototypePtr()));
            // Held before iinit, since iinit can raise or allocate while this local is the sole
            // reference the test has.
            keep(made);
            aot::api::NativeWindow::iinit(made, initOptions, aot::api::apiDirectEnv(aot::api::NativeWindow::kIinit));
        });
        // A caller that passes raised takes over the check; for the others an error here fails the
        // test.
        if (raised)
            *raised = thrown;
        else
            EXPECT_FALSE(thrown.raised) << thrown.message;
        return made;
    }
};

TEST_F(WindowNativesTest, ANewRecordReadsItsDefaults)
{
    WindowInitOptionsObject* o = options();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(text(o->get_type()), "normal");
    EXPECT_EQ(text(o->get_systemChrome()), "standard");
    EXPECT_FALSE(o->get_transparent());
    EXPECT_TRUE(o->get_minimizable());
    EXPECT_TRUE(o->get_maximizable());
    EXPECT_TRUE(o->get_resizable());
    EXPECT_EQ(o->get_owner(), nullptr);
}

TEST_F(WindowNativesTest, TypeAndChromeTakeTheirWordsExactly)
{
    // The rows run in order on one record, so readBack also shows what earlier rows left. "modal"
    // is accepted without an error, yet the type stays "lightweight" from the row before it.
    const struct Row {
        bool chrome;
        const char* value;  // null: the null string
        int32_t error;
        const char* readBack;
    } rows[] = {
        {false, "lightweight", 0, "lightweight"}, {false, "modal", 0, "lightweight"},
        {false, "utility", 0, "utility"},         {false, "normal", 0, "normal"},
        {false, "Normal", 2004, "normal"},        {false, nullptr, 2004, "normal"},
        {false, "null", 2004, "normal"},          {true, "utility", 0, "utility"},
        {true, "none", 0, "none"},                {true, "alternate", 0, "alternate"},
        {true, "Standard", 2004, "alternate"},    {true, nullptr, 2004, "alternate"},
        {true, "standard", 0, "standard"},
    };
    WindowInitOptionsObject* o = options();
    ASSERT_NE(o, nullptr);
    for (const Row& row : rows) {
        String* value = row.value ? str(row.value) : nullptr;
        // The setters go through run() because a refused word raises. Matching is by exact case:
        // "Normal" gives 2004 where "normal" is taken, and the text "null" is refused just as the
        // null string is.
        const Thrown thrown = run([&] { row.chrome ? o->set_systemChrome(value) : o->set_type(value); });
        EXPECT_EQ(thrown.id, row.error) << (row.value ? row.value : "null");
        if (row.error) {
            EXPECT_EQ(thrown.className, "ArgumentError");
        }
        // A refused word leaves the old value in place: "Standard" after "alternate" still reads
        // "alternate".
        EXPECT_EQ(text(row.chrome ? o->get_systemChrome() : o->get_type()), row.readBack)
            << (row.value ? row.value : "null");
    }
}

TEST_F(WindowNativesTest, TheFirstWindowBindsTheStageAndAPlatformWindow)
{
    WindowInitOptionsObject* o = options();
    ASSERT_NE(o, nullptr);
    run([&] {
        o->set_type(str("utility"));
        o->set_systemChrome(str("none"));
    });
    // Both flags are set against their defaults (transparent false, resizable true), so the
    // platform window can show these values only if the record was copied. minimizable is left
    // alone to show a default passing through.
    o->set_transparent(true);
    o->set_resizable(false);
    WindowObject* first = window(o);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(core->initialWindow(), first);
    ASSERT_NE(first->getStage(), nullptr);
    EXPECT_EQ(first->getStage(), core->stageObject());
    EXPECT_EQ(static_cast<StageObject*>(first->getStage())->get__nativeWindow(), first);
    // The display list stores the window as an integer, hence the cast for the comparison.
    EXPECT_EQ(player->mainDisplayList()->windowObject, reinterpret_cast<uintptr_t>(first));
    ASSERT_EQ(host.windowsMade, 1);
    RecordingWindow* platform = host.lastWindow;
    ASSERT_NE(platform, nullptr);
    EXPECT_EQ(first->platformWindow(), platform);
    EXPECT_EQ(player->getWindow(), platform);
    // The link runs both ways: script window to platform window, and back.
    EXPECT_EQ(platform->scriptWindow(), first);
    // The options were copied, the window set itself up once.
    EXPECT_EQ(platform->m_type, WindowInitOptions::kTypeUtility);
    EXPECT_EQ(platform->m_systemChrome, WindowInitOptions::kChromeNone);
    EXPECT_TRUE(platform->m_transparent);
    EXPECT_FALSE(platform->m_resizable);
    EXPECT_TRUE(platform->m_minimizable);
    EXPECT_EQ(platform->setUps, 1);
    // The shell's calls reach it.
    first->setTitle(str("Cosvela \xE2\x80\x94 main"));
    // A null title arrives as an empty one, recorded as "title " with nothing after the space.
    first->setTitle(nullptr);
    first->activate();
    EXPECT_EQ(platform->calls, (std::vector<std::string>{"title Cosvela \xE2\x80\x94 main", "title ", "activate"}));
    EXPECT_FALSE(first->isClosed());
    // isClosed() follows the platform window's flag, so the answer changes without any call on the
    // script window.
    platform->closed = true;
    EXPECT_TRUE(first->isClosed());
}

TEST_F(WindowNativesTest, WindowsAfterTheFirstStayInert)
{
    WindowObject* first = window(options());
    ASSERT_NE(first, nullptr);
    // Runs once with a real record and once with null. For the first window null options raise
    // 2007, but a later one never gets that far.
    for (bool nullOptions : {false, true}) {
        Thrown raised;
        WindowObject* later = window(nullOptions ? nullptr : options(), &raised);
        ASSERT_NE(later, nullptr);
        EXPECT_FALSE(raised.raised) << "later windows raise nothing, null options included";
        EXPECT_EQ(later->getStage(), nullptr);
        EXPECT_EQ(later->platformWindow(), nullptr);
        // With no platform window to ask, an inert window reports itself closed.
        EXPECT_TRUE(later->isClosed());
        // Calls on an inert window do nothing; the empty call list checked below shows that they
        // do not reach the first window's platform window either.
        later->setTitle(str("ignored"));
        later->activate();
    }
    EXPECT_EQ(host.windowsMade, 1);
    EXPECT_EQ(core->initialWindow(), first);
    EXPECT_EQ(host.lastWindow->calls.size(), 0u);
}

TEST_F(WindowNativesTest, NullOptionsRaiseAfterTheFirstWindowIsMade)
{
    Thrown raised;
    WindowObject* first = window(nullptr, &raised);
    ASSERT_NE(first, nullptr);
    // The error does not undo the binding. The platform window is made first, then the null record
    // raises, which is why setUps is still 0 below.
    EXPECT_TRUE(raised.raised);
    EXPECT_EQ(raised.className, "TypeError");
    EXPECT_EQ(raised.id, 2007);
    EXPECT_NE(raised.message.find("initOptions"), std::string::npos) << raised.message;
    // The window stays, with the platform window's default options.
    EXPECT_EQ(core->initialWindow(), first);
    ASSERT_NE(host.lastWindow, nullptr);
    EXPECT_EQ(host.lastWindow->setUps, 0);
    EXPECT_TRUE(host.lastWindow->m_resizable);
}

TEST_F(WindowNativesTest, MoveListenersNotifyThePlatformWindow)
{
    WindowObject* first = window(options());
    ASSERT_NE(first, nullptr);
    RecordingWindow* platform = host.lastWindow;
    TestListener* onMove = listener([](EventObject*) {});
    TestListener* onMoving = listener([](EventObject*) {});
    // Uses the listener that is later added for "move", so it is the event type and not the
    // listener that decides whether a notice is sent.
    listen(first, "resize", onMove);
    EXPECT_TRUE(platform->moveNotices.empty()) << "other types notify nothing";
    listen(first, "move", onMove);
    listen(first, "moving", onMoving);
    const Thrown removed = run([&] {
        first->removeEventListener(name("move"), onMove, false);
        first->removeEventListener(name("moving"), onMoving, false);
    });
    EXPECT_FALSE(removed.raised);
    // One notice for each add or remove, telling whether a listener for either type remains:
    // adding "move" and "moving" gives true twice, removing "move" gives true because "moving" is
    // still there, and removing "moving" gives false.
    EXPECT_EQ(platform->moveNotices, (std::vector<bool>{true, true, true, false}));
}

TEST_F(WindowNativesTest, ClosingCanBePreventedAndCloseIsPlain)
{
    WindowObject* first = window(options());
    ASSERT_NE(first, nullptr);
    std::vector<std::string> seen;
    // Records the type and whether the event is cancelable, then tries to prevent it. The second
    // listener does the same, so the two events differ just in how they were dispatched.
    TestListener* closing = listener([&](EventObject* e) {
        seen.push_back(text(e->get_type()) + (e->cancelable ? " cancelable" : ""));
        e->preventDefault();
    });
    TestListener* closed = listener([&](EventObject* e) {
        seen.push_back(text(e->get_type()) + (e->cancelable ? " cancelable" : ""));
        e->preventDefault();
    });
    EXPECT_FALSE(first->dispatchClosing()) << "nobody listens";
    listen(first, "closing", closing);
    listen(first, "close", closed);
    // True means that a listener prevented the closing; with no listener the same call answered
    // false above.
    EXPECT_TRUE(first->dispatchClosing());
    // "close" is not cancelable and returns nothing, so the listener's preventDefault() cannot
    // stop it.
    first->dispatchClose();
    EXPECT_EQ(seen, (std::vector<std::string>{"closing cancelable", "close"}));
}

TEST_F(WindowNativesTest, TheIconKeepsItsBitmapsAndTheCloserForgetsItsWindow)
{
    ClassClosure* cls = toplevel->resolveClassById(kNativeWindowIconClassId);
    ASSERT_NE(cls, nullptr);
    // Content cannot make one: its base refuses (not built yet here).
    const Thrown made = run([&] {
        // The first entry is the receiver and is not counted, so an argument count of 0 still
        // needs this one entry.
        Atom argv[] = {cls->toAtom()};
        cls->construct(0, argv);
    });
    EXPECT_TRUE(made.raised);
    // Creates the object directly, without the constructor that has just refused, so that its
    // accessors can be tested.
    auto* icon = keep(ClassClosure::createSized<WindowIconObject>(cls->ivtable(), cls->prototypePtr()));
    EXPECT_EQ(icon->get_bitmaps(), nullptr);
    ArrayObject* images = static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray();
    icon->set_bitmaps(images);
    EXPECT_EQ(icon->get_bitmaps(), images) << "the same Array, not a copy";
    EXPECT_EQ(icon->get_width(), 0);
    EXPECT_EQ(icon->get_height(), 0);

    WindowObject* first = window(options());
    ASSERT_NE(first, nullptr);
    WindowIdleClose closer(first->platformWindow());
    EXPECT_EQ(closer.window(), first->platformWindow());
    // After this the closer holds no window, so nothing it does later can reach the platform
    // window.
    closer.setWindow(nullptr);
    EXPECT_EQ(closer.window(), nullptr);
}

}  // namespace window_natives_test
}  // namespace tolvane
