// The capture thread against the main thread: a synthetic camera on its own
// thread delivers at 60 fps on the real clock while the main thread copies
// frames, changes modes every 50 ms and adds and removes users. Nobody waits
// for the frame buffer, and no copied picture mixes two frames.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "host/video/SyntheticVideoInput.h"
#include "media/capture/camera/PlatformCamera.h"
#include "tests/support/foundation/PageHeapScope.h"
#include "vm/gc/EntryLock.h"

namespace camera_threads_test {

// One synthetic camera on a capture thread of its own, on the real clock.
struct ThreadedCamera {
    ThreadedCamera()
    {
        manager = std::make_unique<PlatformCameraManager>(entry, [] {
            host::SyntheticVideoInput::Options options;
            options.position = host::CameraPosition::Front;
            options.modes = {{160, 120, 60}, {640, 480, 60}};
            std::vector<std::unique_ptr<host::VideoInput>> inputs;
            inputs.push_back(std::make_unique<host::SyntheticVideoInput>(std::move(options)));
            return inputs;
        });
        manager->enumerate();
        camera = manager->cameras().at(0);
        core = camera->coreCamera();
        input = static_cast<host::SyntheticVideoInput*>(camera->input());
    }

    PageHeapScope heap;
    Krgc::EntryLock entry;
    std::unique_ptr<PlatformCameraManager> manager;
    PlatformCamera* camera = nullptr;
    CoreCamera* core = nullptr;
    host::SyntheticVideoInput* input = nullptr;
};

// Whether the buffer holds one frame's pattern: every pixel below the
// counter rows shows the same shift (blue minus x, red minus y).
bool holdsOneFrame(const uint8_t* pixels, int32_t width, int32_t height)
{
    if (height <= 8)
        return true;
    const uint8_t* first = pixels + static_cast<size_t>(8) * width * 4;
    const uint8_t blueShift = first[0];
    const uint8_t redShift = static_cast<uint8_t>(first[2] - 8);
    for (int32_t y = 8; y < height; ++y) {
        const uint8_t* row = pixels + static_cast<size_t>(y) * width * 4;
        for (int32_t x = 0; x < width; ++x) {
            if (static_cast<uint8_t>(row[x * 4] - x) != blueShift || static_cast<uint8_t>(row[x * 4 + 2] - y) != redShift)
                return false;
        }
    }
    return true;
}

TEST(CameraThreadsTest, CaptureAt60FpsWhileTheMainThreadChangesEverything)
{
    ThreadedCamera rig;
    PlatformCamera* camera = rig.camera;
    CoreCamera* core = rig.core;
    host::SyntheticVideoInput* input = rig.input;
    core->setMode(640, 480, 60, true);
    core->addUsers(1);

    int copies = 0;
    int torn = 0;
    int modeChanges = 0;
    const auto start = std::chrono::steady_clock::now();
    auto nextChange = start + std::chrono::milliseconds(50);
    bool users = true;
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1500)) {
        if (std::chrono::steady_clock::now() >= nextChange) {
            nextChange += std::chrono::milliseconds(50);
            ++modeChanges;
            if (modeChanges % 3 == 0) {
                core->addUsers(users ? -1 : 1);
                users = !users;
            } else {
                core->setMode(modeChanges % 2 ? 160 : 640, modeChanges % 2 ? 120 : 480, 60, true);
                core->addUsers(0);
            }
        }
        camera->yieldToCapture();
        CoreCamera::FrameBufferGuard guard(core);
        if (guard.acquired() && core->frameBuffer && camera->copyFrame()) {
            ++copies;
            torn += !holdsOneFrame(core->frameBuffer, core->width, core->height);
        }
    }
    core->addUsers(users ? -1 : 0);
    EXPECT_FALSE(input->running());
    EXPECT_GE(modeChanges, 20);
    EXPECT_GT(copies, 0);
    EXPECT_EQ(torn, 0);
    EXPECT_GT(input->framesDelivered(), 30u);
}

TEST(CameraThreadsTest, TheCaptureThreadNeverWaitsForTheBuffer)
{
    ThreadedCamera rig;
    CoreCamera* core = rig.core;
    host::SyntheticVideoInput* input = rig.input;
    core->setMode(160, 120, 60, true);
    core->addUsers(1);
    {
        // While the main thread holds the buffer, frames keep coming and
        // none is admitted.
        CoreCamera::FrameBufferGuard held(core);
        ASSERT_TRUE(held.acquired());
        const uint32_t stamp = core->frameStamp.load();
        const uint64_t before = input->framesDelivered();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (input->framesDelivered() < before + 10 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_GE(input->framesDelivered(), before + 10);
        EXPECT_EQ(core->frameStamp.load(), stamp);
    }
    const uint64_t released = input->framesDelivered();
    const uint32_t heldStamp = core->frameStamp.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (core->frameStamp.load() == heldStamp && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_NE(core->frameStamp.load(), heldStamp);
    EXPECT_GT(input->framesDelivered(), released);
    core->addUsers(-1);
}

}  // namespace camera_threads_test
