// The headless front end's frames over its kept buffers: frames the taker
// holds stay as they were drawn while the run draws later ones (a tap turns
// the square red after they were kept), and the frames no one holds are
// drawn, tick after tick, in one buffer.
#include "host/frontend/Frontend.h"
#include "host/ui/Application.h"
#include "tests/host/frontend/FrontendTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace host {
namespace {

using hosttest::rgbAt;

TEST(HostHeadlessFrameBuffers, KeptFramesStayAsDrawnAndFramesLetGoShareOneBuffer) {
    hosttest::TempFolder folder;
    FrontendOptions options = hosttest::demoOptions(12);
    options.script = hosttest::writeScript(folder, "4 tap 240 160\n");
    // With the status bar shown over the demo's one full-screen image the
    // frames are drawn in the front end's buffers (alone, that image would
    // be the frame itself).
    options.onTick = [](Frontend&, int64_t tick) {
        if (tick == 0) {
            Application::shared()->setStatusBarHidden(false);
        }
    };
    std::vector<std::shared_ptr<const Image>> kept;
    std::set<const uint8_t*> buffersLetGo;
    options.onFrame = [&](Frontend& frontend, int64_t tick) {
        const std::shared_ptr<const Image>& frame = frontend.lastFrame();
        ASSERT_NE(frame, nullptr);
        if (tick < 3) {
            kept.push_back(frame);  // three frames held at once, blue
        } else if (tick >= 6) {
            buffersLetGo.insert(frame->bytes());
        }
    };
    hostapp::DemoDelegate delegate;
    const auto frontend = Frontend::create(options);
    ASSERT_EQ(0, frontend->run(delegate));
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(Frontend::kStatusBarColor & 0xFFFFFF, rgbAt(*kept[0], 2, 2));
    EXPECT_EQ(std::set<const Image*>({kept[0].get(), kept[1].get(), kept[2].get()}).size(), 3u);
    for (const auto& frame : kept) {
        EXPECT_EQ(hostapp::kBlue & 0xFFFFFF, rgbAt(*frame, 240, 160));
    }
    ASSERT_NE(frontend->lastFrame(), nullptr);
    EXPECT_EQ(hostapp::kRed & 0xFFFFFF, rgbAt(*frontend->lastFrame(), 240, 160));
    EXPECT_EQ(buffersLetGo.size(), 1u);
}

}  // namespace
}  // namespace host
