// The stage as a person sees it: the product's road (the delegate, the
// application window with its screen controller and stage view, the device's
// platform window) plays the application's movie under the front end, and
// every frame it writes equals, pixel for pixel, what the software
// rasteriser draws for the same display list into a memory canvas. Scaled
// by two in a window, each stage pixel becomes a 2 x 2 block. The product
// executable writes the same frames on every run.
#include "tests/shell/ios/runtime/StageFrameHelpers.h"

#include "host/cg/Image.h"
#include "host/frontend/Frontend.h"
#include "player/display/list/DisplayList.h"
#include "shell/ios/CTUtilities.h"
#include "shell/ios/CTVMEntry.h"
#include "shell/ios/view/CTStageView.h"
#include "shell/ios/view/CTWindow.h"
#include "vm/values/vectors/VectorObject.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sys/wait.h>

namespace shellruntime {

namespace {

using StageFramesTest = ProductStageTest;

TEST_F(StageFramesTest, EveryDumpedFrameIsTheRasterisedStage)
{
    host::FrontendOptions options;
    options.mode = host::FrontendMode::Headless;
    options.ticks = 48;
    options.dumpEvery = 12;
    options.dumpFolder = folder + "/frames";
    int compared = 0;
    int showingStage = 0;
    options.onFrame = [&](host::Frontend& frontend, int64_t tick) {
        if (tick % 12 != 0)
            return;
        SCOPED_TRACE(tick);
        const std::shared_ptr<const host::Image>& frame = frontend.lastFrame();
        ASSERT_NE(frame, nullptr);
        ASSERT_EQ(frame->width(), uint32_t{kStageWidth});
        ASSERT_EQ(frame->height(), uint32_t{kStageHeight});
        CTPlayer* player = runningPlayer();
        ASSERT_NE(player, nullptr);
        ASSERT_NE(player->stageView(), nullptr);
        if (tick == 12) {
            // The device's window: attached, active, owning no windows.
            auto* window = dynamic_cast<CTWindow*>(player->getWindow());
            ASSERT_NE(window, nullptr);
            EXPECT_TRUE(window->isActive());
            EXPECT_FALSE(window->isClosed());
            runInVM(player, [&] {
                auto* owned = dynamic_cast<tolvane::ObjectVectorObject*>(window->ownedWindows());
                ASSERT_NE(owned, nullptr);
                EXPECT_EQ(owned->get_length(), 0u);
                const std::string name = utf8(owned->traits()->name());
                EXPECT_EQ(name.rfind("Vector.<", 0), 0u) << name;
                EXPECT_NE(name.find("NativeWindow>"), std::string::npos) << name;
            });
        }
        // Until the stage view has a display context (the first update is
        // deferred) the frame is the black of an empty window.
        if (!player->stageView()->displayContext())
            return;
        const std::vector<uint32_t> expected = rasterisedStage(player->mainDisplayList(), kStageWidth, kStageHeight);
        size_t differing = 0;
        std::set<uint32_t> colours;
        for (int32_t y = 0; y < kStageHeight; ++y) {
            for (int32_t x = 0; x < kStageWidth; ++x) {
                const uint32_t shown = frame->pixel(x, y) & 0xFFFFFF;
                colours.insert(shown);
                if (shown != expected[static_cast<size_t>(y) * kStageWidth + x] && differing++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << shown << " != "
                                  << expected[static_cast<size_t>(y) * kStageWidth + x];
            }
        }
        EXPECT_EQ(differing, 0u);
        ++compared;
        if (colours.size() >= 4)
            ++showingStage;
    };
    ASSERT_EQ(runProduct(options), 0);
    // Ticks 12, 24 and 36 show the application's stage (sky, ground, path,
    // sun), not a single colour.
    EXPECT_GE(compared, 3);
    EXPECT_GE(showingStage, 3);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder + "/frames"))
        files += entry.path().extension() == ".png" ? 1 : 0;
    EXPECT_EQ(files, 4u);
}

TEST_F(StageFramesTest, ScaledByTwoInAWindowEveryStagePixelIsATwoByTwoBlock)
{
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    std::vector<std::shared_ptr<const host::Image>> frames;
    for (float scale : {1.0f, 2.0f}) {
        host::FrontendOptions options;
        options.mode = scale == 1.0f ? host::FrontendMode::Headless : host::FrontendMode::Window;
        options.ticks = 13;
        options.scale = scale;
        options.audioBackend = "null";
        options.onFrame = [&](host::Frontend& frontend, int64_t tick) {
            if (tick == 12)
                frames.push_back(frontend.lastFrame());
        };
        ASSERT_EQ(runProduct(options), 0) << scale;
        runtime::OXURuntime::destroyInstance();
        CTAppController::resetProcessState();
        CTRuntimeExitHook::reset();
        CTUtilities::resetProcessState();
    }
    ASSERT_EQ(frames.size(), 2u);
    const host::Image& one = *frames[0];
    const host::Image& two = *frames[1];
    ASSERT_EQ(one.width(), uint32_t{kStageWidth});
    ASSERT_EQ(two.width(), 2u * kStageWidth);
    ASSERT_EQ(two.height(), 2u * kStageHeight);
    size_t differing = 0;
    for (uint32_t y = 0; y < two.height(); ++y) {
        for (uint32_t x = 0; x < two.width(); ++x)
            differing += (two.pixel(x, y) & 0xFFFFFF) != (one.pixel(x / 2, y / 2) & 0xFFFFFF) ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u);
}

#ifdef COSVELA_EXECUTABLE
TEST_F(StageFramesTest, TheProductWritesTheSameFramesOnEveryRun)
{
    std::vector<std::vector<std::string>> runs;
    for (int i = 0; i < 2; ++i) {
        const std::string dump = folder + "/run" + std::to_string(i);
        const std::string command = std::string(COSVELA_EXECUTABLE) +
                                    " --headless --ticks 48 --dump-every 12 --dump " + dump + " >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        std::vector<std::string> files;
        for (int tick = 0; tick < 48; tick += 12) {
            char name[32];
            std::snprintf(name, sizeof name, "frame-%06d.png", tick);
            files.push_back(readFileBytes(std::filesystem::path(dump) / name));
            EXPECT_FALSE(files.back().empty()) << name;
        }
        runs.push_back(std::move(files));
    }
    EXPECT_EQ(runs[0], runs[1]);
    // The stage is drawn: a later frame is not the black first one.
    EXPECT_NE(runs[0][1], runs[0][0]);
}
#endif

}  // namespace

}  // namespace shellruntime
