// Real use of the picked media as application content: a built movie at
// app:/main.swf whose frame-1 script (the pickerapp block) browses the camera
// roll, reads the picked 3000 x 2000 picture's stream in 8192-byte steps to
// its end, saves a 100 x 100 bitmap into the roll and launches the camera
// UI for a picture, printing each step. The scripted host picker answers
// over a temporary photo folder; the player's message pump runs between the
// answers. With the camera UI unsupported the launch raises "unavailable"
// before it returns. A person's pick in the window front end's picker takes
// the same road.
#include "pickerapp.ids.h"
#include "tests/api/media/capture/PickerFixture.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"
#include "tests/support/swf/SwfScriptTags.h"
#include "tests/support/vmcore/CapturedStream.h"

#include "api/media/PlatformCameraUI.h"
#include "host/frontend/PickerWindow.h"
#include "host/ui/MediaPicker.h"
#include "media/capture/picker/MediaManager.h"
#include "media/capture/picker/PhotoLibrary.h"
#include "player/swf/ScriptPlayer.h"
#include "vm/compiled/ApplicationDescriptors.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tolvane::aot::pickerapp {
extern std::vector<std::vector<uint8_t>> pickedBytes;
}  // namespace tolvane::aot::pickerapp

namespace tolvane {
namespace picker_test {
namespace {

class PickerMovieTest : public PickerFixture {
protected:
    void SetUp() override
    {
        static const AotAbcInfo* const blocks[] = {&aot::pickerapp::kAbcInfo};
        ApplicationDescriptors::install(blocks, 1);
        aot::pickerapp::pickedBytes.clear();
        PickerFixture::SetUp();
        if (HasFatalFailure())
            return;
        m_traceRoot = std::make_unique<Krgc::GCRoot>(gc, &trace, sizeof trace);
        trace = new (gc) CapturedStream();
        core->setTraceOutput(trace);
        picker = std::make_shared<host::ScriptedMediaPicker>();
        host::MediaPicker::install(picker);
        writeFile(folder.path() + "/big.png", smoothPng(3000, 2000));
    }
    void TearDown() override
    {
        host::MediaPicker::install(nullptr);
        setCameraUISupportedOverride(-1);
        if (core)
            core->setTraceOutput(nullptr);
        trace = nullptr;
        m_traceRoot.reset();
        PickerFixture::TearDown();
        ApplicationDescriptors::install(nullptr, 0);
        aot::pickerapp::pickedBytes.clear();
        EXPECT_EQ(MediaManagerOperation::liveCount(), 0) << "every operation ends";
    }

    // The movie from the application's folder, its first frame played.
    void playMovie()
    {
        swftest::SwfMovieBuilder b;
        b.version(10).frameRate(0x1E00);
        b.add(swftest::fileAttributes());
        b.add(swftest::doAbc2(0, "pickerapp", readAll(ZINTH_PICKERAPP_STUB)));
        b.add(swftest::showFrame());
        b.add(swftest::showFrame());
        b.add(swftest::end());
        movie = coreplayer_test::loadRootMovie(player.get(), b.bytes(), "app:/main.swf");
        ASSERT_NE(movie, nullptr);
        coreplayer_test::tickOneFrame(player.get(), clock);
    }
    // Every printed line.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        size_t start = 0;
        while (start < trace->text.size()) {
            const size_t end = trace->text.find('\n', start);
            if (end == std::string::npos)
                break;
            out.push_back(trace->text.substr(start, end - start));
            start = end + 1;
        }
        return out;
    }
    bool printed(const std::string& line) const
    {
        const std::vector<std::string> all = lines();
        return std::find(all.begin(), all.end(), line) != all.end();
    }
    bool pumpUntilPrinted(const std::string& line)
    {
        return pumpUntil([&] { return printed(line); });
    }
    // The lines a read of a medium of the length prints.
    static std::vector<std::string> readLinesOf(size_t length)
    {
        std::vector<std::string> out = progressLinesOf(length);
        out.push_back("read " + std::to_string(length) + " 0");
        return out;
    }
    // The lines from the first that starts with the prefix, `count` of them.
    std::vector<std::string> linesFrom(const std::string& prefix, size_t count) const
    {
        const std::vector<std::string> all = lines();
        auto at = std::find_if(all.begin(), all.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
        const size_t left = static_cast<size_t>(all.end() - at);
        return std::vector<std::string>(at, at + static_cast<std::ptrdiff_t>(std::min(left, count)));
    }
    void expectThePicture(const std::vector<uint8_t>& jpeg)
    {
        const std::optional<Decoded> decoded = picked_test::decodeJpeg(jpeg);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->width, 3000u);
        EXPECT_EQ(decoded->height, 2000u);
        EXPECT_GE(picked_test::psnr(*PhotoLibrary::readImage(folder.path() + "/big.png"), *decoded), 35.0);
    }

    TempPhotoFolder folder;
    std::shared_ptr<host::ScriptedMediaPicker> picker;
    CapturedStream* trace = nullptr;
    ScriptPlayer* movie = nullptr;

private:
    std::unique_ptr<Krgc::GCRoot> m_traceRoot;
};

TEST_F(PickerMovieTest, TheMovieBrowsesReadsSavesAndTakesAPictureFromTheCamera)
{
    setCameraUISupportedOverride(1);
    playMovie();
    ASSERT_EQ(lines(), (std::vector<std::string>{"supported true true true", "browsing"})) << trace->text;
    ASSERT_TRUE(picker->isUp());
    EXPECT_EQ(picker->requests()[0].source, host::MediaPickerRequest::kPhotoLibrary);

    // The browse: "select", then the stream's progress in 8192-byte steps to
    // the JPEG's length and the read of all of it.
    picker->pickFile(0);
    ASSERT_TRUE(picker->answer());
    ASSERT_TRUE(pumpUntilPrinted("saving")) << trace->text;
    ASSERT_EQ(aot::pickerapp::pickedBytes.size(), 1u);
    const std::vector<uint8_t> browsed = aot::pickerapp::pickedBytes[0];
    ASSERT_GT(browsed.size(), 8192u);
    std::vector<std::string> expected = {"select image"};
    for (const std::string& line : readLinesOf(browsed.size()))
        expected.push_back(line);
    expected.push_back("saving");
    EXPECT_EQ(linesFrom("select", expected.size()), expected);
    expectThePicture(browsed);

    // The save: a JPEG of the bitmap in the folder, then "complete", on
    // which the movie launches the camera UI.
    ASSERT_TRUE(pumpUntilPrinted("launched")) << trace->text;
    EXPECT_EQ(linesFrom("saved", 2), (std::vector<std::string>{"saved", "launched"}));
    const std::vector<std::string> files = folder.files();
    ASSERT_EQ(files, (std::vector<std::string>{"IMG_0001.jpg", "big.png"}));
    const std::optional<Decoded> saved = picked_test::decodeJpeg(readAll(folder.path() + "/IMG_0001.jpg"));
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->width, 100u);
    EXPECT_EQ(saved->height, 100u);
    EXPECT_NEAR(saved->bgrx[0], 0x99, 3);
    EXPECT_NEAR(saved->bgrx[2], 0x33, 3);

    // The camera: the same road from its "complete".
    ASSERT_TRUE(picker->isUp());
    ASSERT_EQ(picker->requests().size(), 2u);
    EXPECT_EQ(picker->requests()[1].source, host::MediaPickerRequest::kCamera);
    picker->pickPath(folder.path() + "/big.png", host::kMediaTypeImage);
    ASSERT_TRUE(picker->answer());
    ASSERT_TRUE(pumpUntil([] { return aot::pickerapp::pickedBytes.size() == 2; })) << trace->text;
    const std::vector<uint8_t> taken = aot::pickerapp::pickedBytes[1];
    expected = {"picked image"};
    for (const std::string& line : readLinesOf(taken.size()))
        expected.push_back(line);
    EXPECT_EQ(linesFrom("picked", expected.size()), expected);
    expectThePicture(taken);
    for (const std::string& line : lines())
        EXPECT_EQ(line.rfind("error", 0), std::string::npos) << line;
}

TEST_F(PickerMovieTest, WithoutTheCameraUITheLaunchRaisesUnavailableBeforeItReturns)
{
    setCameraUISupportedOverride(0);
    playMovie();
    ASSERT_EQ(lines(), (std::vector<std::string>{"supported true true false", "browsing"})) << trace->text;
    picker->cancel();
    ASSERT_TRUE(picker->answer());
    ASSERT_TRUE(pumpUntilPrinted("launched")) << trace->text;
    EXPECT_EQ(lines(), (std::vector<std::string>{"supported true true false", "browsing", "cancel",
                                                 "error unavailable 2014", "launched"}));
    EXPECT_EQ(picker->requests().size(), 1u) << "no camera picker was shown";
    EXPECT_TRUE(aot::pickerapp::pickedBytes.empty());
}

TEST_F(PickerMovieTest, APersonPicksThePictureInTheWindowPicker)
{
    // The window front end's picker under SDL's offscreen driver; the keys
    // come as SDL events, handed to the picker as the front end does.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    writeFile(folder.path() + "/notes.txt", {'x'});
    writeFile(folder.path() + "/clip.mov", {'x'});
    writeFile(folder.path() + "/small.png", smoothPng(64, 48));
    auto window = std::make_shared<host::WindowMediaPicker>();
    host::MediaPicker::install(window);
    const auto press = [](SDL_Keycode key) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = key;
        event.key.state = SDL_PRESSED;
        SDL_PushEvent(&event);
    };
    const auto handOver = [&] {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            window->handle(event);
    };
    setCameraUISupportedOverride(0);
    playMovie();
    ASSERT_TRUE(window->isUp());
    // Pictures only, by name: big.png, small.png.
    ASSERT_EQ(window->entries().size(), 2u);
    EXPECT_EQ(window->entries()[1], folder.path() + "/small.png");
    press(SDLK_DOWN);
    press(SDLK_RETURN);
    ASSERT_TRUE(pumpUntil([&] {
        handOver();
        return printed("launched");
    })) << trace->text;
    EXPECT_FALSE(window->isUp());
    ASSERT_EQ(aot::pickerapp::pickedBytes.size(), 1u);
    const std::optional<Decoded> decoded = picked_test::decodeJpeg(aot::pickerapp::pickedBytes[0]);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_GE(picked_test::psnr(*PhotoLibrary::readImage(folder.path() + "/small.png"), *decoded), 35.0);
    EXPECT_EQ(linesFrom("select", 1), std::vector<std::string>{"select image"});
    EXPECT_EQ(linesFrom("saved", 3), (std::vector<std::string>{"saved", "error unavailable 2014", "launched"}));
    host::MediaPicker::install(nullptr);
    window.reset();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace
}  // namespace picker_test
}  // namespace tolvane
