// One camera tick's pixel work on a 1280 x 720 frame: the copy of the newest
// frame into the camera's buffer with a back camera's flips (at orientation
// 2: each row mirrored) and the drawing of the buffer into a display bitmap,
// beside libyuv's ARGBCopy + ARGBMirror of the same frame in the same run
// (libyuv is a peer linked into this benchmark only; its case is skipped
// with a message when it is missing).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "host/video/SyntheticVideoInput.h"
#include "media/capture/camera/PlatformCamera.h"
#include "render/software/BitmapKinds.h"
#include "render/software/SBitmapCore.h"
#include "vm/gc/EntryLock.h"

#if ZINTH_BENCH_HAVE_LIBYUV
#include <libyuv.h>
#endif

namespace {

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;

struct CopyRig {
    CopyRig()
    {
        manager = std::make_unique<PlatformCameraManager>(entry, [this] {
            host::SyntheticVideoInput::Options options;
            options.position = host::CameraPosition::Back;
            options.modes = {{kWidth, kHeight, 30}};
            options.ownThread = false;
            options.clock = [this] { return ms; };
            std::vector<std::unique_ptr<host::VideoInput>> inputs;
            inputs.push_back(std::make_unique<host::SyntheticVideoInput>(std::move(options)));
            return inputs;
        });
        manager->setOrientationSource([] { return 2; });
        manager->enumerate();
        camera = manager->cameras().at(0);
        core = camera->coreCamera();
        core->setMode(kWidth, kHeight, 30, true);
        core->addUsers(1);
        static_cast<host::SyntheticVideoInput*>(camera->input())->deliverDue();
        bitmap.allocatePixels(kArgb32, kWidth, kHeight, nullptr, false, false);
    }
    ~CopyRig() { core->addUsers(-1); }

    uint64_t ms = 1000;
    Krgc::EntryLock entry;
    std::unique_ptr<PlatformCameraManager> manager;
    PlatformCamera* camera = nullptr;
    CoreCamera* core = nullptr;
    SBitmapCore bitmap;
};

void BM_CameraCopyAndDraw1280x720(benchmark::State& state)
{
    CopyRig rig;
    for (auto _ : state) {
        CoreCamera::FrameBufferGuard guard(rig.core);
        bool copied = rig.camera->copyFrame();
        rig.camera->drawFrame(rig.core->frameBuffer, &rig.bitmap);
        benchmark::DoNotOptimize(copied);
        benchmark::ClobberMemory();
    }
    if (!rig.camera->mirror())
        state.SkipWithError("the copy did not mirror");
}
BENCHMARK(BM_CameraCopyAndDraw1280x720)->Unit(benchmark::kMicrosecond);

// The two halves on their own.
void BM_CameraCopy1280x720(benchmark::State& state)
{
    CopyRig rig;
    for (auto _ : state) {
        CoreCamera::FrameBufferGuard guard(rig.core);
        benchmark::DoNotOptimize(rig.camera->copyFrame());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CameraCopy1280x720)->Unit(benchmark::kMicrosecond);

void BM_CameraDraw1280x720(benchmark::State& state)
{
    CopyRig rig;
    for (auto _ : state) {
        rig.camera->drawFrame(rig.core->frameBuffer, &rig.bitmap);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CameraDraw1280x720)->Unit(benchmark::kMicrosecond);

void BM_LibyuvCopyAndMirror1280x720(benchmark::State& state)
{
#if ZINTH_BENCH_HAVE_LIBYUV
    std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight * 4);
    host::SyntheticVideoInput::drawPattern(frame.data(), kWidth, kHeight, kWidth * 4, 7, 3);
    std::vector<uint8_t> buffer(frame.size());
    std::vector<uint8_t> shown(frame.size());
    for (auto _ : state) {
        // The camera buffer (mirrored, rows reversed by a negative height)
        // and the display's copy of it.
        libyuv::ARGBMirror(frame.data(), kWidth * 4, buffer.data(), kWidth * 4, kWidth, -kHeight);
        libyuv::ARGBCopy(buffer.data(), kWidth * 4, shown.data(), kWidth * 4, kWidth, -kHeight);
        benchmark::ClobberMemory();
    }
#else
    state.SkipWithError("libyuv is not installed: the peer is not measured");
#endif
}
BENCHMARK(BM_LibyuvCopyAndMirror1280x720)->Unit(benchmark::kMicrosecond);

}  // namespace
