// The window front end as a new user tries it, under SDL's offscreen
// driver: sixty frames, a click that turns the square red, the function
// keys, Ctrl-drag's mirrored finger, typed text, and closing the window,
// which terminates the application once.
#include "host/frontend/SdlClipboard.h"
#include "host/frontend/WindowFrontend.h"
#include "host/ui/Alert.h"
#include "host/ui/Application.h"
#include "host/ui/Clipboard.h"
#include "host/ui/Device.h"
#include "host/ui/Orientation.h"
#include "tests/host/frontend/FrontendTestSupport.h"
#include "tests/host/frontend/SdlKeyEvents.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace host {
namespace {

// The mask drops the top byte, leaving the 24 bits that are compared with hosttest::rgbAt.
constexpr uint32_t kBlueWindowRgb = hostapp::kBlue & 0xFFFFFF;
constexpr uint32_t kRedWindowRgb = hostapp::kRed & 0xFFFFFF;

// Queues one left-button event; nothing reacts until the front end next takes events. SDL_Event is
// a union, so the type decides whether the motion or the button fields are filled.
void pushMouse(Uint32 type, int x, int y) {
    SDL_Event event{};
    event.type = type;
    if (type == SDL_MOUSEMOTION) {
        event.motion.x = x;
        event.motion.y = y;
        event.motion.state = SDL_BUTTON_LMASK;
    } else {
        event.button.button = SDL_BUTTON_LEFT;
        event.button.x = x;
        event.button.y = y;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    }
    SDL_PushEvent(&event);
}

using hosttest::pushKey;

void pushCloseWindow() {
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&event);
}

class HostWindowFrontend : public ::testing::Test {
protected:
    // Must be set before SDL starts its video subsystem, which reads the variable then. The 1
    // replaces a driver already named in the environment.
    void SetUp() override { setenv("SDL_VIDEODRIVER", "offscreen", 1); }
};

// The run is allowed 120 ticks but ends after 60 frames, because the window is closed at tick 59.
// Input pushed in onTick shows its effect one tick later: pressed at 10, the square is still blue
// in frame 10 and red in frame 11.
TEST_F(HostWindowFrontend, AClickTurnsTheSquareRedAndClosingTerminatesOnce) {
    FrontendOptions options = hosttest::demoOptions(120);
    options.mode = FrontendMode::Window;
    options.framesPerSecond = 120;
    std::vector<uint32_t> squareColours;
    std::shared_ptr<const Image> shown;
    std::shared_ptr<const Image> drawn;
    options.onTick = [](Frontend&, int64_t tick) {
        if (tick == 10) {
            pushMouse(SDL_MOUSEBUTTONDOWN, 240, 160);
        } else if (tick == 11) {
            pushMouse(SDL_MOUSEBUTTONUP, 241, 161);
        } else if (tick == 59) {
            pushCloseWindow();
        }
    };
    options.onFrame = [&](Frontend& frontend, int64_t tick) {
        // One entry for each frame, so the index serves as the tick number below.
        squareColours.push_back(hosttest::rgbAt(*frontend.lastFrame(), 240, 160));
        if (tick == 30) {
            // The cast holds only because the mode is Window. Both images are taken in the same
            // callback, so they belong to the same frame.
            shown = static_cast<WindowFrontend&>(frontend).windowContents();
            drawn = frontend.lastFrame();
        }
    };
    hostapp::DemoDelegate delegate;
    const auto frontend = Frontend::create(options);
    ASSERT_EQ(0, frontend->run(delegate)) << (frontend->problems().empty() ? "" : frontend->problems().back());
    ASSERT_EQ(60u, squareColours.size());
    EXPECT_EQ(kBlueWindowRgb, squareColours[10]);
    EXPECT_EQ(kRedWindowRgb, squareColours[11]);
    EXPECT_EQ(kRedWindowRgb, squareColours[59]);
    EXPECT_EQ((std::vector<std::string>{"launch", "active", "terminate"}), delegate.calls());
    EXPECT_EQ(1, delegate.terminateCount());
    // The window shows exactly the frame drawn.
    ASSERT_NE(nullptr, shown);
    ASSERT_NE(nullptr, drawn);
    ASSERT_EQ(drawn->width(), shown->width());
    ASSERT_EQ(drawn->height(), shown->height());
    // Differing pixels are summed and checked once, so a mismatch gives one failure with a count
    // instead of one for each pixel.
    int different = 0;
    for (uint32_t y = 0; y < drawn->height(); ++y) {
        for (uint32_t x = 0; x < drawn->width(); ++x) {
            different += hosttest::rgbAt(*drawn, x, y) != hosttest::rgbAt(*shown, x, y);
        }
    }
    EXPECT_EQ(0, different);
}

TEST_F(HostWindowFrontend, FunctionKeysTurnTheDeviceAndDriveTheApplicationsLife) {
    FrontendOptions options = hosttest::demoOptions(60);
    options.mode = FrontendMode::Window;
    options.virtualClock = true;
    std::vector<int32_t> deviceOrientations;
    std::vector<std::pair<uint32_t, uint32_t>> sizes;
    options.onTick = [&](Frontend&, int64_t tick) {
        // Recorded before this tick's keys are pushed, so entry n shows the result of keys pushed
        // up to tick n - 1. F6 at tick 1 shows in entry 2, and F5 at tick 43 in entry 44.
        deviceOrientations.push_back(Device::current().orientation());
        switch (tick) {
        case 1: pushKey(SDLK_F6, true); pushKey(SDLK_F6, false); break;
        case 40: pushKey(SDLK_F9, true); break;
        case 41: pushKey(SDLK_F11, true); break;
        case 42: pushKey(SDLK_F10, true); break;
        case 43: pushKey(SDLK_F5, true); break;
        default: break;
        }
    };
    options.onFrame = [&](Frontend& frontend, int64_t) {
        sizes.emplace_back(frontend.lastFrame()->width(), frontend.lastFrame()->height());
    };
    hostapp::DemoDelegate delegate;
    ASSERT_EQ(0, Frontend::create(options)->run(delegate));
    // Landscape right (held with the home button right, 3); a quarter turn
    // clockwise is portrait, and back.
    EXPECT_EQ(kDeviceOrientationLandscapeLeft, deviceOrientations[1]);
    EXPECT_EQ(kDeviceOrientationPortrait, deviceOrientations[2]);
    EXPECT_EQ((std::pair<uint32_t, uint32_t>{480, 320}), sizes[0]);
    EXPECT_EQ((std::pair<uint32_t, uint32_t>{320, 480}), sizes[2]);
    EXPECT_EQ(kDeviceOrientationLandscapeLeft, deviceOrientations[44]);
    EXPECT_EQ((std::pair<uint32_t, uint32_t>{480, 320}), sizes.back());
    // F9 brings resign and background, F11 memory, and F10 foreground and active. Launch and
    // terminate come from the run itself.
    EXPECT_EQ((std::vector<std::string>{"launch", "active", "resign", "background", "memory", "foreground", "active",
                                        "terminate"}),
              delegate.calls());
    // quarterTurn can be asked without a run; true means clockwise. The second check is the
    // reverse of the F6 step above, which went from landscape left to portrait.
    EXPECT_EQ(WindowFrontend::quarterTurn(kDeviceOrientationFaceUp, true), kDeviceOrientationLandscapeRight);
    EXPECT_EQ(WindowFrontend::quarterTurn(kDeviceOrientationPortrait, false), kDeviceOrientationLandscapeLeft);
}

// Logs keys and text in one list, so the tests can check the order between the three callbacks as
// well as their content.
class TextView : public View {
public:
    using View::View;
    // Lets the tests' becomeFirstResponder call direct keys and text to this view.
    bool canBecomeFirstResponder() const override { return true; }
    void keyDown(const KeyEvent& key) override { typed.push_back("down " + key.name); }
    void keyUp(const KeyEvent& key) override { typed.push_back("up " + key.name); }
    bool insertText(const std::string& text) override {
        typed.push_back("text " + text);
        return true;
    }
    std::vector<std::string> typed;
};

TEST_F(HostWindowFrontend, CtrlDragMirrorsASecondFingerAndKeysReachTheFirstResponder) {
    FrontendOptions options = hosttest::demoOptions(8);
    options.mode = FrontendMode::Window;
    options.virtualClock = true;
    // The test keeps its own reference, so the log can be read after the run. The view is one
    // point in size, which keeps it clear of the drag starting at (100, 50).
    auto field = std::make_shared<TextView>(Rect(0, 0, 1, 1));
    size_t fingers = 0;
    Point first, second;
    options.onTick = [&](Frontend& frontend, int64_t tick) {
        switch (tick) {
        case 0:
            // Done in the first tick and not before run, since the key window belongs to the
            // launched application.
            Application::shared()->keyWindow()->addSubview(field);
            field->becomeFirstResponder();
            break;
        case 1:
            // Queued ahead of the press. No event here carries a control modifier, so the front
            // end has to learn from this key event that control is held.
            pushKey(SDLK_LCTRL, true);
            pushMouse(SDL_MOUSEBUTTONDOWN, 100, 50);
            pushMouse(SDL_MOUSEMOTION, 120, 60);
            break;
        case 2: {
            // Looked at one tick after the press and before the release is queued, while both
            // touches still exist. touchOf is asked only when two fingers are down; otherwise the
            // count fails the assertion after the run.
            fingers = frontend.touchRouter().fingersDown();
            if (fingers == 2) {
                first = frontend.touchRouter().touchOf(0)->locationInView(nullptr);
                second = frontend.touchRouter().touchOf(1)->locationInView(nullptr);
            }
            // The button goes up while control is still held, and the mirrored finger has to lift
            // with it: no finger may be left after the run.
            pushMouse(SDL_MOUSEBUTTONUP, 120, 60);
            pushKey(SDLK_LCTRL, false);
            break;
        }
        case 3: {
            pushKey(SDLK_a, true);
            pushKey(SDLK_a, false);
            // SDL delivers typed text as an event of its own, apart from the key events. That is
            // why the key "a" logs only down and up, and the text comes from this event.
            SDL_Event text{};
            text.type = SDL_TEXTINPUT;
            std::snprintf(text.text.text, sizeof text.text.text, "%s", "é!");
            SDL_PushEvent(&text);
            break;
        }
        default: break;
        }
    };
    hostapp::DemoDelegate delegate;
    const auto frontend = Frontend::create(options);
    ASSERT_EQ(0, frontend->run(delegate));
    ASSERT_EQ(2u, fingers);
    // The two fingers stand mirrored through the screen's centre (160, 240).
    EXPECT_NEAR(160, (first.x + second.x) / 2, 1e-3);
    EXPECT_NEAR(240, (first.y + second.y) / 2, 1e-3);
    // Rules out two fingers lying on the centre, which would pass the midpoint checks too.
    EXPECT_NE(first.x, second.x);
    EXPECT_EQ(0u, frontend->touchRouter().fingersDown());
    EXPECT_EQ((std::vector<std::string>{"down control", "up control", "down a", "up a", "text é!"}), field->typed);
}

// Ctrl+V in the window pastes the process clipboard's text (what content or a
// text field copied) into the first responder after the key itself; V alone
// and Ctrl+V over an empty clipboard paste nothing.
TEST_F(HostWindowFrontend, CtrlVPastesTheProcessClipboardIntoTheFirstResponder) {
    FrontendOptions options = hosttest::demoOptions(6);
    options.mode = FrontendMode::Window;
    options.virtualClock = true;
    auto field = std::make_shared<TextView>(Rect(0, 0, 1, 1));
    // Both clipboards outlive a single test, so text left by an earlier one could be pasted here.
    processClipboard().clear();
    SdlClipboard::shared().clear();
    options.onTick = [&](Frontend&, int64_t tick) {
        switch (tick) {
        case 0:
            Application::shared()->keyWindow()->addSubview(field);
            field->becomeFirstResponder();
            break;
        case 1:
            // First round, with the clipboard empty: four key entries and no text.
            pushKey(SDLK_LCTRL, true);
            pushKey(SDLK_v, true);
            pushKey(SDLK_v, false);
            pushKey(SDLK_LCTRL, false);
            break;
        case 2:
            // Set a tick after the first chord was queued, so that chord has already met an empty
            // clipboard.
            processClipboard().setText("h\xC3\xA9llo");
            // V without control, now that there is text to paste; it must still add none.
            pushKey(SDLK_v, true);
            pushKey(SDLK_v, false);
            pushKey(SDLK_LCTRL, true);
            pushKey(SDLK_v, true);
            pushKey(SDLK_v, false);
            pushKey(SDLK_LCTRL, false);
            break;
        default: break;
        }
    };
    hostapp::DemoDelegate delegate;
    const auto frontend = Frontend::create(options);
    ASSERT_EQ(0, frontend->run(delegate));
    processClipboard().clear();
    // The text stands between "down v" and "up v": the view sees the key press first, then the
    // paste, then the release.
    EXPECT_EQ((std::vector<std::string>{"down control", "down v", "up v", "up control", "down v", "up v",
                                        "down control", "down v", "text h\xC3\xA9llo", "up v", "up control"}),
              field->typed);
}

// While the window runs, the process clipboard is the desktop's (SDL's):
// what another application copies is what Shift+Insert and Ctrl+V paste, a
// text field's rich copy is offered only while the desktop still holds the
// plain text it came with, and the other chords (Ctrl+Shift+V, Ctrl+Shift+
// Insert, Insert, Alt+V) paste nothing. When the window closes the process
// clipboard is the process's own again and the desktop's last text stays
// with the SDL clipboard.
TEST_F(HostWindowFrontend, TheDesktopClipboardIsTheProcessClipboardWhileTheWindowRuns) {
    FrontendOptions options = hosttest::demoOptions(5);
    options.mode = FrontendMode::Window;
    options.virtualClock = true;
    auto field = std::make_shared<TextView>(Rect(0, 0, 1, 1));
    processClipboard().clear();
    SdlClipboard::shared().clear();
    bool installed = false;
    // Optionals keep "nothing offered" apart from an empty string.
    std::optional<std::string> desktopRead, richBefore, richAfter;
    char* desktopText = nullptr;
    options.onTick = [&](Frontend&, int64_t tick) {
        switch (tick) {
        case 0:
            Application::shared()->keyWindow()->addSubview(field);
            field->becomeFirstResponder();
            // Compares addresses, so it is true only if the process clipboard is the SDL object
            // itself and not a copy. It has to be read during the run, as the end of the run
            // undoes it.
            installed = &processClipboard() == &SdlClipboard::shared() && SdlClipboard::shared().isAttached();
            SDL_SetClipboardText("from the desktop");
            desktopRead = processClipboard().text();
            // The modifier travels in the event here and no Shift key is pressed, so the log shows
            // no entry for Shift.
            pushKey(SDLK_INSERT, true, KMOD_LSHIFT);
            pushKey(SDLK_INSERT, false, KMOD_LSHIFT);
            break;
        case 1:
            // The casts give both elements one type; combining two KMOD values with | yields an
            // int.
            for (const Uint16 chord : {Uint16(KMOD_LCTRL | KMOD_LSHIFT), Uint16(KMOD_LALT)}) {
                pushKey(SDLK_v, true, chord);
                pushKey(SDLK_v, false, chord);
            }
            pushKey(SDLK_INSERT, true, KMOD_LCTRL | KMOD_LSHIFT);
            pushKey(SDLK_INSERT, false, KMOD_LCTRL | KMOD_LSHIFT);
            pushKey(SDLK_INSERT, true);
            pushKey(SDLK_INSERT, false);
            break;
        case 2:
            // The plain half goes to the desktop at once, where SDL reads it back on the next
            // line. Replacing that text two lines later withdraws the rich half, so richAfter
            // holds nothing.
            processClipboard().setRichText("plain", "<p>rich</p>");
            desktopText = SDL_GetClipboardText();
            richBefore = processClipboard().richText();
            SDL_SetClipboardText("another copy");
            richAfter = processClipboard().richText();
            // The right control key this time; the chord must work with either side.
            pushKey(SDLK_v, true, KMOD_RCTRL);
            pushKey(SDLK_v, false, KMOD_RCTRL);
            break;
        // The last text set before the window closes, and so the one the SDL clipboard must still
        // hold after the run.
        case 3: processClipboard().setText("kept"); break;
        default: break;
        }
    };
    hostapp::DemoDelegate delegate;
    const auto frontend = Frontend::create(options);
    ASSERT_EQ(0, frontend->run(delegate));
    EXPECT_TRUE(installed);
    EXPECT_EQ(desktopRead, std::optional<std::string>("from the desktop"));
    ASSERT_NE(desktopText, nullptr);
    EXPECT_STREQ(desktopText, "plain");
    // SDL allocated this string, so SDL_free has to release it.
    SDL_free(desktopText);
    EXPECT_EQ(richBefore, std::optional<std::string>("<p>rich</p>"));
    EXPECT_EQ(richAfter, std::nullopt);
    // The first three entries come from tick 0, the next eight from the four chords of tick 1 that
    // paste nothing, and the last three from tick 2.
    EXPECT_EQ((std::vector<std::string>{"down insert", "text from the desktop", "up insert",
                                        "down v", "up v", "down v", "up v", "down insert", "up insert",
                                        "down insert", "up insert", "down v", "text another copy", "up v"}),
              field->typed);
    EXPECT_NE(&processClipboard(), &SdlClipboard::shared());
    EXPECT_FALSE(SdlClipboard::shared().isAttached());
    EXPECT_EQ(SdlClipboard::shared().text(), std::optional<std::string>("kept"));
    EXPECT_FALSE(processClipboard().hasText());
    SdlClipboard::shared().clear();
}

// The desktop clipboard written from a second thread (a second player's)
// while the main thread reads it: the second thread never calls SDL (its copy
// waits, and it reads that copy back) until the main thread hands it over
// (flush, or its own next read); every read is one whole text written; once
// detached the last text stays.
TEST_F(HostWindowFrontend, TheDesktopClipboardTakesWritesFromASecondThreadWhileItIsRead) {
    // No front end runs in this test, so it starts SDL's video subsystem itself before attaching
    // the clipboard.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SdlClipboard& clipboard = SdlClipboard::shared();
    clipboard.attach();
    clipboard.setText("first");
    std::optional<std::string> readThere;
    // Joined at once, so the write and the read back are complete before the main thread looks;
    // this part does not depend on timing.
    std::thread([&] {
        clipboard.setText("from a player");
        readThere = clipboard.text();
    }).join();
    EXPECT_EQ(readThere, std::optional<std::string>("from a player"));
    // Asks SDL directly. Going through clipboard.text() on this thread would hand the waiting copy
    // over and hide that it had been waiting.
    char* desktop = SDL_GetClipboardText();
    ASSERT_NE(desktop, nullptr);
    EXPECT_STREQ(desktop, "first") << "SDL was not called from the second thread";
    SDL_free(desktop);
    clipboard.flush();
    desktop = SDL_GetClipboardText();
    ASSERT_NE(desktop, nullptr);
    EXPECT_STREQ(desktop, "from a player");
    SDL_free(desktop);

    constexpr int kWrites = 5000;
    std::thread writer([&clipboard] {
        for (int i = 0; i < kWrites; ++i) {
            // Odd numbers write rich text and even ones plain. The last number, 4999, is odd, so
            // the final state has both "text 4999" and "<rich 4999>".
            if (i % 2)
                clipboard.setRichText("text " + std::to_string(i), "<rich " + std::to_string(i) + ">");
            else
                clipboard.setText("text " + std::to_string(i));
        }
    });
    int wellFormed = 0;
    int reads = 0;
    for (; reads < kWrites; ++reads) {
        // The writer may get in between these two reads, so text and rich text can come from
        // different writes. Each is checked by itself, and their numbers are not compared.
        const std::optional<std::string> text = clipboard.text();
        const std::optional<std::string> rich = clipboard.richText();
        // The text from the first thread is accepted as well, since reads may begin before the
        // writer's first copy. Missing rich text is fine too, because even writes have none.
        const bool whole = text && (*text == "from a player" || text->rfind("text ", 0) == 0);
        const bool richWhole = !rich || rich->rfind("<rich ", 0) == 0;
        wellFormed += whole && richWhole ? 1 : 0;
    }
    // The writer must be finished before the final values are checked, and before the clipboard is
    // detached.
    writer.join();
    EXPECT_EQ(wellFormed, reads);
    const std::string last = "text " + std::to_string(kWrites - 1);
    EXPECT_EQ(clipboard.text(), std::optional<std::string>(last));
    EXPECT_EQ(clipboard.richText(), std::optional<std::string>("<rich " + std::to_string(kWrites - 1) + ">"));
    // Detached while SDL's video subsystem is still up. The text read after the shutdown therefore
    // comes from the clipboard's own copy.
    clipboard.detach();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    EXPECT_EQ(clipboard.text(), std::optional<std::string>(last));
    clipboard.clear();
    EXPECT_FALSE(clipboard.hasText());
}

// Raises an alert during launch and keeps the index of each answer. It is its own alert delegate,
// so it has to outlive the run.
class AskingDelegate : public hostapp::DemoDelegate, public AlertDelegate {
public:
    void applicationDidFinishLaunching(Application& application) override {
        hostapp::DemoDelegate::applicationDidFinishLaunching(application);
        // In the policy test below, "Cancel" is answered as index 0 and "Save" as index 1.
        Alert::make("Save?", "Keep the room?", this, "Cancel", {"Save"})->show();
    }
    void alertDidDismiss(Alert&, int32_t index) override { answers.push_back(index); }
    std::vector<int32_t> answers;
};

TEST_F(HostWindowFrontend, TheWindowAnswersItsToggleKeysAndShowsTheCursorsAsked) {
    FrontendOptions options = hosttest::demoOptions(4);
    options.mode = FrontendMode::Window;
    options.virtualClock = true;
    // The defaults of the checked values are the opposite of what is expected, or impossible like
    // -1, so a callback that never ran fails the test.
    struct Seen {
        bool caps = false;
        bool num = false;
        bool capsAfter = true;
        SDL_Cursor* ibeam = nullptr;
        SDL_Cursor* hand = nullptr;
        SDL_Cursor* handAgain = nullptr;
        int shownAfterHide = -1;
    } seen;
    options.onFrame = [&](Frontend& frontend, int64_t tick) {
        if (tick == 1) {
            // Sets SDL's modifier state directly, with no key event. Key 20 has to follow caps
            // lock and key 144 num lock, and key 20 has to go off again once the state is cleared.
            SDL_SetModState(static_cast<SDL_Keymod>(KMOD_CAPS | KMOD_NUM));
            seen.caps = frontend.isKeyToggled(20);
            seen.num = frontend.isKeyToggled(144);
            SDL_SetModState(KMOD_NONE);
            seen.capsAfter = frontend.isKeyToggled(20);
        } else if (tick == 2) {
            frontend.setCursor(4);
            // SDL's current cursor is read straight after each call, before the next one replaces
            // it.
            seen.ibeam = SDL_GetCursor();
            frontend.setCursor(3);
            seen.hand = SDL_GetCursor();
            frontend.setCursor(2);
            seen.handAgain = SDL_GetCursor();
            frontend.setCursor(0);
            // SDL_QUERY reports whether the pointer is shown without changing it; 0 means hidden.
            seen.shownAfterHide = SDL_ShowCursor(SDL_QUERY);
            frontend.setCursor(1);
        }
    };
    hostapp::DemoDelegate delegate;
    const auto frontend = Frontend::create(options);
    // Asked before run, so these answers do not depend on an open window.
    EXPECT_TRUE(frontend->hasHardwareKeyboard());
    EXPECT_TRUE(frontend->hasPointer());
    ASSERT_EQ(0, frontend->run(delegate));
    EXPECT_TRUE(seen.caps);
    EXPECT_TRUE(seen.num);
    EXPECT_FALSE(seen.capsAfter);
    EXPECT_EQ(0, seen.shownAfterHide) << "cursor 0 hides the pointer";
    // The offscreen driver may make no system cursors; where it does, the
    // I-beam and the hand differ and both hands are one.
    if (seen.ibeam && seen.hand) {
        EXPECT_NE(seen.ibeam, seen.hand);
        EXPECT_EQ(seen.hand, seen.handAgain);
    }
    // Each request is recorded in order, including the last one, which has no other check here.
    EXPECT_EQ((std::vector<int32_t>{4, 3, 2, 0, 1}), frontend->cursorsSet());
    // Outside a run, and headless, no toggle key is on.
    EXPECT_FALSE(frontend->isKeyToggled(20));
    FrontendOptions headless = hosttest::demoOptions(1);
    const auto plain = Frontend::create(headless);
    EXPECT_FALSE(plain->hasHardwareKeyboard());
    EXPECT_FALSE(plain->hasPointer());
    EXPECT_FALSE(plain->isKeyToggled(20));
}

TEST_F(HostWindowFrontend, WhereNoMessageBoxCanShowThePolicyAnswers) {
    // Each policy is paired with the index of the button it should press: 0 for cancel, 1 for the
    // first other button.
    for (const auto& [policy, expected] : {std::pair{AlertPolicy::CancelButton, 0}, {AlertPolicy::FirstOtherButton, 1}}) {
        FrontendOptions options = hosttest::demoOptions(2);
        options.mode = FrontendMode::Window;
        options.virtualClock = true;
        options.alertPolicy = policy;
        // A new delegate for each round. A shared one would carry the first answer into the second
        // comparison, which expects exactly one.
        AskingDelegate delegate;
        ASSERT_EQ(0, Frontend::create(options)->run(delegate));
        EXPECT_EQ((std::vector<int32_t>{expected}), delegate.answers);
    }
}

}  // namespace
}  // namespace host
