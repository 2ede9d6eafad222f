// The window front end's media picker under SDL's offscreen driver, driven
// by injected SDL events: it lists the folder's pictures or movies, keys and
// the mouse move the selection and pick or cancel, every road ends in one
// outcome handed over after present has returned, the window is gone before
// the completion runs, it is modal, a huge folder stays quick, and the
// window front end installs it and routes its events to it.
#include "host/cg/Image.h"
#include "host/frontend/PickerWindow.h"
#include "host/frontend/WindowFrontend.h"
#include "tests/host/TempFolder.h"
#include "tests/host/frontend/FrontendTestSupport.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace host {
namespace {

using Picker = WindowMediaPicker;

void touch(const std::string& path)
{
    std::ofstream(path, std::ios::binary) << "x";
}

void pushKey(SDL_Keycode key)
{
    for (const Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event event{};
        event.type = type;
        event.key.keysym.sym = key;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&event);
    }
}

void pushClick(uint32_t windowId, int x, int y, int clicks = 1)
{
    for (const Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event event{};
        event.type = type;
        event.button.windowID = windowId;
        event.button.button = SDL_BUTTON_LEFT;
        event.button.clicks = static_cast<Uint8>(clicks);
        event.button.x = x;
        event.button.y = y;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&event);
    }
}

void pushWheel(uint32_t windowId, int y)
{
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.windowID = windowId;
    event.wheel.y = y;
    SDL_PushEvent(&event);
}

void pushWindowClose(uint32_t windowId)
{
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.windowID = windowId;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&event);
}

// The middle of a shown row's height.
int rowY(int shownRow)
{
    return Picker::kHeaderHeight + shownRow * Picker::kRowHeight + Picker::kRowHeight / 2;
}

std::string nameOf(const std::string& path)
{
    return path.substr(path.find_last_of('/') + 1);
}

class PickerWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_FALSE(folder.path().empty());
        for (const char* name : {"b.png", "a.jpg", "c.JPEG", "clip.mov", "take.mp4", "notes.txt"})
            touch(folder.file(name));
    }
    void TearDown() override
    {
        picker.dismiss();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    MediaPickerRequest request(std::vector<std::string> types) const
    {
        MediaPickerRequest r;
        r.mediaTypes = std::move(types);
        r.folder = folder.path();
        return r;
    }
    // Presents, counting the completions; the outcome lands in `outcome`.
    bool present(const MediaPickerRequest& r)
    {
        return picker.present(r, [this](const MediaPickerOutcome& o) {
            ++completions;
            EXPECT_FALSE(picker.isUp()) << "the window is gone before the completion runs";
            outcome = o;
        });
    }
    // Hands every queued SDL event to the picker; the events it refused.
    int pump()
    {
        int refused = 0;
        SDL_Event event;
        while (SDL_PollEvent(&event))
            refused += picker.handle(event) ? 0 : 1;
        return refused;
    }
    uint32_t rgbAt(int x, int y) const
    {
        const std::shared_ptr<const Image> shown = picker.windowContents();
        return shown ? shown->pixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y)) & 0xFFFFFF : 0xFFFFFFFF;
    }

    hosttest::TempFolder folder;
    Picker picker;
    int completions = 0;
    std::optional<MediaPickerOutcome> outcome;
};

TEST_F(PickerWindowTest, APictureRequestListsThePicturesAndTheKeysPickOne)
{
    ASSERT_TRUE(present(request({kMediaTypeImage})));
    ASSERT_TRUE(picker.isUp());
    std::vector<std::string> names;
    for (const std::string& path : picker.entries())
        names.push_back(nameOf(path));
    EXPECT_EQ(names, (std::vector<std::string>{"a.jpg", "b.png", "c.JPEG"}));
    EXPECT_EQ(picker.selected(), 0);
    // The selected row is drawn highlighted, the others are not (the right
    // edge of a row holds no text).
    const int edge = Picker::kWidth - 3;
    EXPECT_EQ(rgbAt(edge, rowY(0)), Picker::kSelectedRow);
    EXPECT_EQ(rgbAt(edge, rowY(1)), Picker::kBackground);
    // Text is drawn: the selected row holds pixels of neither colour's run.
    int textPixels = 0;
    for (int x = 0; x < Picker::kWidth; ++x)
        textPixels += rgbAt(x, Picker::kHeaderHeight + 8) == 0xFFFFFF;
    EXPECT_GT(textPixels, 4);

    pushKey(SDLK_DOWN);
    pushKey(SDLK_DOWN);
    pushKey(SDLK_DOWN);  // stays on the last
    pump();
    EXPECT_EQ(picker.selected(), 2);
    EXPECT_EQ(rgbAt(edge, rowY(2)), Picker::kSelectedRow);
    EXPECT_EQ(rgbAt(edge, rowY(0)), Picker::kBackground);
    // A name's first letter (either case) selects the next name starting
    // with it; one no name starts with changes nothing.
    const struct {
        SDL_Keycode key;
        int selected;
    } initials[] = {{SDLK_a, 0}, {SDLK_c, 2}, {SDLK_z, 2}, {SDLK_b, 1}, {SDLK_b, 1}, {SDLK_1, 1}};
    for (const auto& row : initials) {
        pushKey(row.key);
        pump();
        EXPECT_EQ(picker.selected(), row.selected) << SDL_GetKeyName(row.key);
    }
    pushKey(SDLK_RETURN);
    EXPECT_EQ(completions, 0) << "nothing is handed over inside present";
    pump();
    ASSERT_EQ(completions, 1);
    EXPECT_FALSE(outcome->cancelled);
    EXPECT_EQ(outcome->path, folder.file("b.png"));
    EXPECT_EQ(outcome->mediaType, kMediaTypeImage);
    EXPECT_FALSE(picker.isUp());
    // Once down, the picker takes no more events.
    pushKey(SDLK_RETURN);
    EXPECT_GE(pump(), 2) << "both key events are left for the front end";
    EXPECT_EQ(completions, 1);
}

TEST_F(PickerWindowTest, AMovieRequestOffersMoviesAndTheMouseChoosesOne)
{
    ASSERT_TRUE(present(request({kMediaTypeMovie})));
    ASSERT_EQ(picker.entries().size(), 2u);
    EXPECT_EQ(nameOf(picker.entries()[0]), "clip.mov");
    EXPECT_EQ(nameOf(picker.entries()[1]), "take.mp4");
    const uint32_t id = picker.windowId();
    // A click below the rows selects nothing; one on the second row selects
    // it; the Choose button picks it.
    pushClick(id, 40, rowY(5));
    pump();
    EXPECT_EQ(picker.selected(), 0);
    pushClick(id, 40, rowY(1));
    pump();
    EXPECT_EQ(picker.selected(), 1);
    EXPECT_EQ(completions, 0);
    pushClick(id, Picker::kChooseLeft + 10, Picker::kButtonTop + 5);
    pump();
    ASSERT_EQ(completions, 1);
    EXPECT_FALSE(outcome->cancelled);
    EXPECT_EQ(outcome->path, folder.file("take.mp4"));
    EXPECT_EQ(outcome->mediaType, kMediaTypeMovie);

    // A double click picks the row it lands on.
    ASSERT_TRUE(present(request({kMediaTypeImage, kMediaTypeMovie})));
    EXPECT_EQ(picker.entries().size(), 5u);
    pushClick(picker.windowId(), 40, rowY(3), 2);
    pump();
    ASSERT_EQ(completions, 2);
    EXPECT_EQ(outcome->path, folder.file("clip.mov"));
}

TEST_F(PickerWindowTest, EveryWayOutWithoutAPickIsOneCancel)
{
    struct Row {
        const char* name;
        bool emptyFolder;
        std::function<void(uint32_t windowId)> act;
    };
    const Row rows[] = {
        {"escape", false, [](uint32_t) { pushKey(SDLK_ESCAPE); }},
        {"window closed", false, [](uint32_t id) { pushWindowClose(id); }},
        {"cancel button", false,
         [](uint32_t id) { pushClick(id, Picker::kCancelLeft + 40, Picker::kButtonTop + 10); }},
        {"return with nothing to choose", true, [](uint32_t) { pushKey(SDLK_RETURN); }},
        {"choose with nothing to choose", true,
         [](uint32_t id) { pushClick(id, Picker::kChooseLeft + 1, Picker::kButtonTop + 1); }},
    };
    hosttest::TempFolder empty;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        completions = 0;
        outcome.reset();
        MediaPickerRequest r = request({kMediaTypeImage});
        if (row.emptyFolder)
            r.folder = empty.path();
        ASSERT_TRUE(present(r));
        EXPECT_EQ(picker.selected(), row.emptyFolder ? -1 : 0);
        row.act(picker.windowId());
        pump();
        ASSERT_EQ(completions, 1);
        EXPECT_TRUE(outcome->cancelled);
        EXPECT_TRUE(outcome->path.empty());
        EXPECT_FALSE(picker.isUp());
    }
}

TEST_F(PickerWindowTest, ThePickerIsModalAndOneAtATime)
{
    ASSERT_TRUE(present(request({kMediaTypeImage})));
    EXPECT_FALSE(picker.present(request({kMediaTypeImage}), [](const MediaPickerOutcome&) { ADD_FAILURE(); }))
        << "a second picker while one is up";
    // Input meant for another window is taken and ignored; other events are
    // left for the front end.
    pushClick(picker.windowId() + 100, 40, rowY(2));
    SDL_Event other{};
    other.type = SDL_USEREVENT;
    SDL_PushEvent(&other);
    EXPECT_EQ(pump(), 1);
    EXPECT_EQ(picker.selected(), 0);
    // Dismissing takes it down without an outcome; a new one may come up.
    picker.dismiss();
    pushKey(SDLK_RETURN);
    pump();
    EXPECT_EQ(completions, 0);
    // A completion may present the next picker at once.
    bool chained = false;
    ASSERT_TRUE(picker.present(request({kMediaTypeImage}), [&](const MediaPickerOutcome& first) {
        EXPECT_FALSE(first.cancelled);
        chained = present(request({kMediaTypeMovie}));
    }));
    pushKey(SDLK_SPACE);
    pump();
    EXPECT_TRUE(chained);
    ASSERT_TRUE(picker.isUp());
    EXPECT_EQ(nameOf(picker.entries()[0]), "clip.mov");
    pushKey(SDLK_KP_ENTER);
    pump();
    ASSERT_EQ(completions, 1);
    EXPECT_EQ(outcome->path, folder.file("clip.mov"));
}

TEST_F(PickerWindowTest, AHugeFolderOfOddNamesStaysQuickAndKeepsTheSelectionInView)
{
    hosttest::TempFolder huge;
    constexpr int kFiles = 5000;
    for (int i = 0; i < kFiles; ++i) {
        // Long names, names of UTF-8 bytes and of control bytes.
        std::string name = std::to_string(100000 + i);
        if (i % 3 == 0)
            name += std::string(200, 'w');
        else if (i % 3 == 1)
            name += "\xC3\xA9t\xC3\xA9\x01\x7F";
        touch(huge.file(name + ".png"));
    }
    MediaPickerRequest r = request({kMediaTypeImage});
    r.folder = huge.path();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(present(r));
    ASSERT_EQ(picker.entries().size(), static_cast<size_t>(kFiles));
    const auto inView = [&] {
        return picker.selected() >= picker.firstShown() &&
               picker.selected() < picker.firstShown() + Picker::kVisibleRows;
    };
    pushKey(SDLK_END);
    pump();
    EXPECT_EQ(picker.selected(), kFiles - 1);
    EXPECT_TRUE(inView());
    for (int i = 0; i < 30; ++i)
        pushKey(SDLK_PAGEUP);
    pump();
    EXPECT_EQ(picker.selected(), kFiles - 1 - 30 * Picker::kVisibleRows);
    EXPECT_TRUE(inView());
    // The wheel scrolls the view, never past either end.
    for (int i = 0; i < 10; ++i)
        pushWheel(picker.windowId(), 1000);
    pump();
    EXPECT_EQ(picker.firstShown(), 0);
    pushWheel(picker.windowId(), -100000);
    pump();
    EXPECT_EQ(picker.firstShown(), kFiles - Picker::kVisibleRows);
    pushKey(SDLK_HOME);
    pushKey(SDLK_DOWN);
    pushKey(SDLK_RETURN);
    pump();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 20.0);
    ASSERT_EQ(completions, 1);
    EXPECT_EQ(outcome->path, huge.file("100001\xC3\xA9t\xC3\xA9\x01\x7F.png"));
}

TEST_F(PickerWindowTest, TheWindowFrontEndInstallsItsPickerAndRoutesInputToIt)
{
    // The front end starts video itself.
    picker.dismiss();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    MediaPicker::install(nullptr);
    FrontendOptions options = hosttest::demoOptions(40);
    options.mode = FrontendMode::Window;
    options.virtualClock = true;
    std::shared_ptr<MediaPicker> installed;
    std::vector<MediaPickerOutcome> outcomes;
    bool presented = false;
    const MediaPickerRequest r = request({kMediaTypeImage});
    options.onTick = [&](Frontend& frontend, int64_t tick) {
        if (tick == 2) {
            installed = MediaPicker::installed();
            presented = installed && installed->present(r, [&](const MediaPickerOutcome& o) { outcomes.push_back(o); });
        } else if (tick == 3) {
            // F11 is the front end's memory warning: the picker swallows it.
            pushKey(SDLK_F11);
            pushKey(SDLK_END);
            pushKey(SDLK_RETURN);
        } else if (tick == 5) {
            EXPECT_FALSE(static_cast<WindowFrontend&>(frontend).mediaPicker()->isUp());
            pushKey(SDLK_F11);
        }
    };
    hostapp::DemoDelegate delegate;
    const auto frontend = Frontend::create(options);
    ASSERT_EQ(0, frontend->run(delegate)) << (frontend->problems().empty() ? "" : frontend->problems().back());
    EXPECT_TRUE(presented);
    ASSERT_NE(installed, nullptr);
    EXPECT_NE(dynamic_cast<WindowMediaPicker*>(installed.get()), nullptr);
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].path, folder.file("c.JPEG"));
    // The first F11 went to the picker, the one after it to the front end.
    EXPECT_EQ(std::count(delegate.calls().begin(), delegate.calls().end(), "memory"), 1);
    EXPECT_EQ(MediaPicker::installed(), nullptr) << "the front end takes its picker away when it stops";
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0);
}

}  // namespace
}  // namespace host
