// What content learns of the keyboard and the pointer in the product: in a
// window (SDL's offscreen driver) a hardware keyboard and a mouse are there,
// so Keyboard.physicalKeyboardType is "alphanumeric", hasVirtualKeyboard is
// false, Mouse.supportsCursor is true and Mouse.cursor = "ibeam" reaches the
// window as the I-beam; headless there is neither.
#include "tests/shell/ios/runtime/RuntimeBundleTest.h"

#include "api/toplevel/PlayerToplevel.h"
#include "host/frontend/Frontend.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/swf/ScriptPlayer.h"
#include "shell/ios/CTAppController.h"
#include "shell/ios/CTPlayer.h"
#include "shell/ios/CTShellRuntime.h"
#include "shell/ios/CTVMEntry.h"
#include "shell/ios/runtime/OXURuntime.h"
#include "vm/core/MethodFrame.h"
#include "vm/objects/AbcEnv.h"
#include "vm/objects/DomainEnv.h"
#include "vm/values/strings/StringBuffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace shellruntime {

namespace {

// What one run observed. The reads are kept as text so that a run whose callback never got to them
// leaves empty strings, which match none of the expected answers, whereas a bool would pass for a
// real "false".
struct Answers {
    std::string keyboardType;
    std::string virtualKeyboard;
    std::string supportsCursor;
    std::string cursor;
    std::vector<int32_t> cursorsSet;
};

class WindowInputAnswersTest : public RuntimeBundleTest {
protected:
    // Looked up anew at the tick, because the application creates its player during the run; null
    // while the delegate or its runtime does not exist.
    static CTPlayer* runningPlayer()
    {
        CTAppController* delegate = CTAppController::current();
        return delegate && delegate->runtime() ? delegate->runtime()->player() : nullptr;
    }
    // Content's reads at tick 10, its cursor set there, and what the front
    // end was asked to show by the end.
    Answers run(host::FrontendMode mode)
    {
        // The callbacks below capture this by reference, which holds because they run inside
        // ctRunApplication, before this function returns.
        Answers answers;
        host::FrontendOptions options;
        options.mode = mode;
        // The reads happen at tick 10, which leaves the remaining ticks for the cursor change to
        // reach the front end.
        options.ticks = 20;
        options.bundle = bundlePath();
        options.virtualClock = true;
        options.audioBackend = "null";
        options.scale = 1;
        options.onTick = [&](host::Frontend&, int64_t tick) {
            if (tick != 10)
                return;
            CTPlayer* player = runningPlayer();
            runtime::OXURuntime* r = runtime::OXURuntime::existing();
            // A failed ASSERT leaves only this callback, not the run; the answers then stay empty
            // and the caller's expectations fail as well.
            ASSERT_TRUE(player && r && r->toplevel());
            runInVM(player, [&] {
                tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::of(player->scriptCore());
                tolvane::PlayerToplevel* top = r->toplevel();
                PlayerCodeContext* content =
                    core->newCodeContext(player->rootMovie(), r->applicationDomainEnv(), nullptr);
                // Makes the root movie's code the running code for the rest of this block, so the
                // property reads and the cursor write below are done as content and not as the
                // host.
                tolvane::MethodFrameGuard running(core, content);
                const auto classNamed = [&](const char* name) {
                    return tolvane::atomToObject(top->resolveDefinitionByName(
                        top->playerglobalEnv()->abcEnv()->domainEnv(), core->internConstantCString(name)));
                };
                // Converts through the script's own string conversion, so a Boolean arrives as
                // "true" or "false".
                const auto text = [&](tolvane::Atom value) {
                    tolvane::StringBuffer buffer(core);
                    buffer.writeString(core->atomToString(value));
                    return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
                };
                tolvane::ScriptObject* keyboard = classNamed("zinth.ui.Keyboard");
                tolvane::ScriptObject* mouse = classNamed("zinth.ui.Mouse");
                answers.keyboardType = text(top->getPublicProperty(keyboard, "physicalKeyboardType"));
                answers.virtualKeyboard = text(top->getPublicProperty(keyboard, "hasVirtualKeyboard"));
                answers.supportsCursor = text(top->getPublicProperty(mouse, "supportsCursor"));
                top->setPublicProperty(mouse, "cursor", core->internConstantCString("ibeam")->toAtom());
                // Read back at once, which tests the value that content sees separately from what
                // the window shows.
                answers.cursor = text(top->getPublicProperty(mouse, "cursor"));
            });
        };
        // Replaced at every frame, so the list left at the end is the one from the last frame,
        // after the change made at tick 10.
        options.onFrame = [&](host::Frontend& frontend, int64_t) { answers.cursorsSet = frontend.cursorsSet(); };
        // The application is started through its normal entry with a factory for the shell
        // runtime; exit statuses are collected in the fixture's exits, and the run itself must
        // return 0.
        EXPECT_EQ(ctRunApplication(
                      options, {"cosvela"},
                      [] { return static_cast<CTShellRuntime*>(runtime::OXURuntime::instance()); },
                      [this](int status) { exits.push_back(status); }),
                  0);
        return answers;
    }
};

TEST_F(WindowInputAnswersTest, AWindowHasAKeyboardAndAPointerThatShowsContentsCursor)
{
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    const Answers window = run(host::FrontendMode::Window);
    EXPECT_EQ(window.keyboardType, "alphanumeric");
    EXPECT_EQ(window.virtualKeyboard, "false");
    EXPECT_EQ(window.supportsCursor, "true");
    EXPECT_EQ(window.cursor, "ibeam");
    // Must stop the test here, since back() on an empty vector is undefined.
    ASSERT_FALSE(window.cursorsSet.empty());
    // Only the last cursor counts, so others set earlier in the run do not matter.
    EXPECT_EQ(window.cursorsSet.back(), 4) << "the I-beam";
}

TEST_F(WindowInputAnswersTest, HeadlessThereIsNeitherAndNoCursorIsShown)
{
    // The same content and the same cursor write as in the window run, so the differing answers
    // come from the front end's mode alone.
    const Answers headless = run(host::FrontendMode::Headless);
    EXPECT_EQ(headless.keyboardType, "none");
    EXPECT_EQ(headless.virtualKeyboard, "true");
    EXPECT_EQ(headless.supportsCursor, "false");
    // Setting the cursor without a pointer is neither an error nor dropped: the property keeps
    // "ibeam" although the front end is never asked to show it.
    EXPECT_EQ(headless.cursor, "ibeam") << "content's choice is kept";
    EXPECT_TRUE(headless.cursorsSet.empty());
}

}  // namespace

}  // namespace shellruntime
