// The product's GPU road: the application played headless with the render
// mode of --render gpu on the decoration walkthrough draws through the GL
// display context into the stage view's GL drawable, and the frames the
// front end shows agree with those of --render cpu at the same ticks under
// the GPU comparison rule (colour tolerance on smooth areas, larger
// differences only within a pixel of an outline, frame sums within 0.5%).
//
// Text is drawn on the GPU only with the GPU text renderer (glyph images
// and device text, still to come): the device bounds of the text nodes on
// the stage are left out of the comparison, and the rest must agree.
#include "tests/shell/ios/runtime/StageFrameHelpers.h"

#include "host/cg/Image.h"
#include "host/frontend/Frontend.h"
#include "host/gl/GLContext.h"
#include "host/gl/GLDrawable.h"
#include "player/display/node/SObject.h"
#include "player/swf/SCharacter.h"
#include "render/gpu/context/OpenGLES2DisplayContext.h"
#include "shell/ios/view/CTStageView.h"
#include "tests/support/raster/FrameComparison.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace shellruntime {

namespace {

// Ticks of decorate.txt: the intro's scene (40, 80), the intro's texts
// (200), the title (320), the first room with its catalogue (360, 380) and
// the title again after "Menu" (420).
const std::set<int64_t> kComparedTicks = {40, 80, 200, 320, 360, 380, 420};
constexpr int kTolerance = 3;

struct PlayedRun {
    std::map<int64_t, std::vector<uint32_t>> frames;
    // Pixels under text nodes, by tick.
    std::map<int64_t, std::vector<uint8_t>> text;
    int32_t engine = 0;
    bool glContext = false;
    uint64_t presents = 0;
};

// Marks the device bounds (grown by two pixels) of every visible text node
// under the list's root.
void markTextNodes(DisplayList* list, std::vector<uint8_t>* marks)
{
    const int32_t n = std::max(list->oversampling(), 1);
    std::vector<SObject*> pending{list->getRootNode()};
    while (!pending.empty()) {
        SObject* node = pending.back();
        pending.pop_back();
        if (!node || !(node->flags & SObject::Visible))
            continue;
        const uint32_t type = node->character ? node->character->m_type : 0;
        const SRECT& b = node->deviceBounds;
        if ((type == SCharacter::kText || type == SCharacter::kEditText) && b.xmin != kRectEmptyCoordinate) {
            const int32_t x0 = std::max(b.xmin / n - 2, 0);
            const int32_t x1 = std::min(b.xmax / n + 2, kStageWidth);
            const int32_t y0 = std::max(b.ymin / n - 2, 0);
            const int32_t y1 = std::min(b.ymax / n + 2, kStageHeight);
            for (int32_t y = y0; y < y1; ++y) {
                for (int32_t x = x0; x < x1; ++x)
                    (*marks)[static_cast<size_t>(y) * kStageWidth + static_cast<size_t>(x)] = 1;
            }
        }
        for (SObject* child = node->firstChild; child; child = child->nextSibling)
            pending.push_back(child);
    }
}

class GpuStageFramesTest : public ProductStageTest {
protected:
    PlayedRun play(host::RenderMode mode)
    {
        PlayedRun run;
        host::FrontendOptions options;
        options.mode = host::FrontendMode::Headless;
        options.renderMode = mode;
        options.ticks = *kComparedTicks.rbegin() + 1;
        options.script = std::string(COSVELA_WALKTHROUGHS) + "/decorate.txt";
        options.onFrame = [&](host::Frontend& frontend, int64_t tick) {
            if (!kComparedTicks.count(tick))
                return;
            CTPlayer* player = runningPlayer();
            const std::shared_ptr<const host::Image>& frame = frontend.lastFrame();
            if (!player || !frame || frame->width() != uint32_t{kStageWidth} ||
                frame->height() != uint32_t{kStageHeight}) {
                ADD_FAILURE() << "no stage frame at tick " << tick;
                return;
            }
            run.engine = player->renderingEngineType();
            run.glContext = player->glContext() != nullptr;
            if (CTStageView* stage = player->stageView()) {
                if (stage->glDrawable())
                    run.presents = stage->glDrawable()->presentCount();
            }
            std::vector<uint32_t>& words = run.frames[tick];
            words.resize(static_cast<size_t>(kStageWidth) * kStageHeight);
            for (int32_t y = 0; y < kStageHeight; ++y) {
                for (int32_t x = 0; x < kStageWidth; ++x)
                    words[static_cast<size_t>(y) * kStageWidth + static_cast<size_t>(x)] =
                        frame->pixel(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
            }
            std::vector<uint8_t>& marks = run.text[tick];
            marks.assign(words.size(), 0);
            markTextNodes(player->mainDisplayList(), &marks);
        };
        EXPECT_EQ(runProduct(options), 0);
        return run;
    }
};

TEST_F(GpuStageFramesTest, TheWalkthroughDrawnThroughGLAgreesWithTheCPUFrames)
{
    if (!host::GLContext::platformWorks())
        GTEST_SKIP() << "no surfaceless GL platform on this machine";
    const PlayedRun cpu = play(host::RenderMode::Cpu);
    const PlayedRun gpu = play(host::RenderMode::Gpu);
    EXPECT_EQ(cpu.engine, 1);
    EXPECT_FALSE(cpu.glContext);
    EXPECT_EQ(gpu.engine, 3) << "--render gpu runs the GPU engine";
    EXPECT_TRUE(gpu.glContext);
    EXPECT_GE(gpu.presents, static_cast<uint64_t>(*kComparedTicks.rbegin() / 2)) << "frames presented into the stage's drawable";
    ASSERT_EQ(cpu.frames.size(), kComparedTicks.size());
    ASSERT_EQ(gpu.frames.size(), kComparedTicks.size());

    const char* dir = std::getenv("ZINTH_GPU_DUMP_DIR");
    for (int64_t tick : kComparedTicks) {
        SCOPED_TRACE("tick " + std::to_string(tick));
        const std::vector<uint32_t>& want = cpu.frames.at(tick);
        const std::vector<uint32_t>& got = gpu.frames.at(tick);
        std::vector<uint8_t> ignored = cpu.text.at(tick);
        const std::vector<uint8_t>& gpuText = gpu.text.at(tick);
        for (size_t i = 0; i < ignored.size(); ++i)
            ignored[i] = static_cast<uint8_t>(ignored[i] | gpuText[i]);
        // The stage shows a scene, not a clear.
        EXPECT_GT(std::set<uint32_t>(got.begin(), got.end()).size(), 8u);
        const raster_test::FrameDifference d =
            raster_test::compareFrames(want, got, kStageWidth, kStageHeight, kTolerance, &ignored);
        EXPECT_TRUE(d.agrees()) << d.describe();
        // A good part of the stage is compared, not left out (the title's
        // stripes are outline nearly everywhere).
        EXPECT_GT(d.compared, int64_t{kStageWidth} * kStageHeight / 3);
        if (!d.agrees()) {
            const std::filesystem::path folderPath = dir ? std::filesystem::path(dir) : std::filesystem::path(folder);
            const std::string stem = (folderPath / ("tick-" + std::to_string(tick))).string();
            raster_test::writeFramePng(stem + "-cpu.png", want, kStageWidth, kStageHeight);
            raster_test::writeFramePng(stem + "-gpu.png", got, kStageWidth, kStageHeight);
            ADD_FAILURE() << "frames written: " << stem << "-cpu.png and " << stem << "-gpu.png";
        }
    }
}

}  // namespace

}  // namespace shellruntime
