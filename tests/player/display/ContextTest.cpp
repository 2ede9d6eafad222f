// Display contexts: letterboxing, the resize protocol and the base answers;
// the GPU resource list.
#include "player/display/context/GPUResourceManager.h"
#include "tests/support/display/MemoryDisplayContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Rectangles are written x-min, x-max, y-min, y-max, so {240, 1680, 0, 1080} is 1440 wide and 1080
// high. The length of expectedBars doubles as the expected return value of computeViewport.
struct ViewportCase {
    const char* name;
    int32_t screenW, screenH;
    SRECT source;
    SRECT expectedTarget;
    SRECT expectedViewport;
    std::vector<SRECT> expectedBars;
};

TEST(DisplayContextTest, ViewportKeepsTheSourceAspect) {
    const SRECT none{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
    // The target is the source moved to the origin, so {100, 500, 0, 300} gives {0, 400, 0, 300}.
    // The viewport is the largest centred area of that aspect: for 1600x900 on 1024x768 the height
    // is 1024 * 900 / 1600 = 576, which leaves (768 - 576) / 2 = 96 for each bar.
    const ViewportCase cases[] = {
        // 4:3 on 16:9: full height, 1440 wide, centred, bars left and right.
        {"4:3 on 16:9", 1920, 1080, SRECT{0, 800, 0, 600}, SRECT{0, 800, 0, 600}, SRECT{240, 1680, 0, 1080},
         {SRECT{0, 240, 0, 1080}, SRECT{1680, 1920, 0, 1080}}},
        // 16:9 on 4:3: full width, bars above and below.
        {"16:9 on 4:3", 1024, 768, SRECT{0, 1600, 0, 900}, SRECT{0, 1600, 0, 900}, SRECT{0, 1024, 96, 672},
         {SRECT{0, 1024, 0, 96}, SRECT{0, 1024, 672, 768}}},
        {"equal aspect", 1600, 1200, SRECT{100, 500, 0, 300}, SRECT{0, 400, 0, 300}, SRECT{0, 1600, 0, 1200}, {}},
        {"no source", 640, 480, none, SRECT{0, 640, 0, 480}, SRECT{0, 640, 0, 480}, {}},
        // Degenerate sources and areas show like no source.
        {"zero-width source", 640, 480, SRECT{10, 10, 0, 300}, SRECT{0, 640, 0, 480}, SRECT{0, 640, 0, 480}, {}},
        {"zero-height source", 640, 480, SRECT{0, 300, 5, 5}, SRECT{0, 640, 0, 480}, SRECT{0, 640, 0, 480}, {}},
        {"0 x 0 area", 0, 0, SRECT{0, 800, 0, 600}, SRECT{0, 0, 0, 0}, SRECT{0, 0, 0, 0}, {}},
    };
    for (const ViewportCase& c : cases) {
        TestContextView view;
        // In full screen the layout follows the view's screen size, not the 320x240 given to the
        // context, as the size checks at the end of the loop confirm.
        view.fullScreen = true;
        view.screenWidth = c.screenW;
        view.screenHeight = c.screenH;
        view.source = c.source;
        MemoryDisplayContext context(&view, 320, 240);
        SRECT target, viewport;
        SRECT bars[2] = {};
        DisplayContext::Size size{};
        const int32_t count = context.computeViewport(&target, &viewport, bars, &size);
        EXPECT_EQ(target, c.expectedTarget) << c.name;
        EXPECT_EQ(viewport, c.expectedViewport) << c.name;
        // This has to be an ASSERT because the loop below indexes expectedBars up to count; a
        // larger count would read past its end.
        ASSERT_EQ(count, static_cast<int32_t>(c.expectedBars.size())) << c.name;
        for (int32_t i = 0; i < count; ++i)
            EXPECT_EQ(bars[i], c.expectedBars[i]) << c.name << " bar " << i;
        EXPECT_EQ(size.width, c.screenW) << c.name;
        EXPECT_EQ(size.height, c.screenH) << c.name;
    }
}

// Without full screen the source is not used: the target is the context's own 320x240 rather than
// the view's 800x600. No bars are reported, and the call passes null for them.
TEST(DisplayContextTest, WindowedContextsShowTheWholeTarget) {
    TestContextView view;
    view.source = SRECT{0, 800, 0, 600};
    MemoryDisplayContext context(&view, 320, 240);
    SRECT target, viewport;
    DisplayContext::Size size{};
    EXPECT_EQ(context.computeViewport(&target, &viewport, nullptr, &size), 0);
    EXPECT_EQ(target, (SRECT{0, 320, 0, 240}));
    EXPECT_EQ(viewport, (SRECT{0, 320, 0, 240}));
    EXPECT_EQ(size.width, 320);
}

TEST(DisplayContextTest, PendingResizeAndBaseAnswers) {
    TestContextView view;
    MemoryDisplayContext context(&view, 320, 240);
    EXPECT_FALSE(context.resizePending());
    EXPECT_FALSE(context.sizeChanged({320, 240}, {320, 240}));
    EXPECT_TRUE(context.sizeChanged({321, 240}, {320, 240}));
    // A pending resize overrides the size comparison, so the equal sizes that gave false above now
    // give true. The flags are cleared again after the resize, before equal sizes are expected to
    // count as unchanged.
    context.setPending(true, true);
    EXPECT_TRUE(context.sizeChanged({320, 240}, {320, 240})) << "pending: changed even at the same size";
    ASSERT_TRUE(context.resize({400, 300}, {400, 300}));
    context.setPending(false, false);
    EXPECT_FALSE(context.sizeChanged({400, 300}, {400, 300}));

    EXPECT_TRUE(context.beginFrame(1));
    EXPECT_TRUE(context.isValid());
    EXPECT_EQ(context.renderInterface(), nullptr);
    EXPECT_EQ(context.directSurface(), nullptr);
    EXPECT_EQ(context.auxiliaryQuery(), nullptr);
    // With flags 0 the base context makes no canvas; the same call with 0x100 returns one that the
    // caller owns, hence the unique_ptr.
    EXPECT_EQ(context.createCanvas(8, 8, MemoryDisplayContext::kFormat, 0), nullptr);
    const std::unique_ptr<Canvas> offscreen(context.createCanvas(8, 8, MemoryDisplayContext::kFormat, 0x100));
    ASSERT_NE(offscreen, nullptr);
    EXPECT_EQ(offscreen->width(), 8);

    const SRECT clip{1, 2, 3, 4};
    context.setDrawTarget(nullptr, 4, &clip);
    EXPECT_TRUE(context.drawRectValid());
    EXPECT_EQ(context.drawRect(), clip);
    EXPECT_EQ(context.drawFactor(), 4);
    // Each call replaces the whole draw target state: a null clip invalidates the rectangle set by
    // the call before.
    context.setDrawTarget(nullptr, 2, nullptr);
    EXPECT_FALSE(context.drawRectValid());

    GpuMemoryDisplayContext gpu(&view, 16, 16);
    EXPECT_EQ(gpu.renderInterface(), &gpu.gpu);
    EXPECT_EQ(gpu.contextKind(), 2);
}

// Writes each release and restore to a log shared by several resources, so one vector shows the
// order of calls across them. The log is borrowed and must outlive the resource.
class CountingResource final : public GPUResource {
public:
    CountingResource(std::vector<std::string>* log, std::string name, bool restores, int64_t bytes)
        : m_log(log), m_name(std::move(name)), m_restores(restores), m_bytes(bytes) {}
    void release() override { m_log->push_back("release " + m_name); }
    // The attempt is logged before the result is returned, so a failed restore still appears in
    // the log.
    bool restore() override {
        m_log->push_back("restore " + m_name);
        return m_restores;
    }
    int64_t byteSize() const override { return m_bytes; }

private:
    std::vector<std::string>* m_log;
    std::string m_name;
    bool m_restores;
    int64_t m_bytes;
};

TEST(GPUResourceManagerTest, RestoreStopsAtTheFirstFailure) {
    std::vector<std::string> log;
    CountingResource a(&log, "a", true, 100), b(&log, "b", false, 20), c(&log, "c", true, 3);
    // The manager is given addresses of stack objects and so must not delete them. Being declared
    // last, it is destroyed before the resources and the log.
    GPUResourceManager manager;
    // Added as c, b, a but walked as a, b, c: the newest resource comes first, in release and
    // restore alike.
    manager.addResource(&c);
    manager.addResource(&b);
    manager.addResource(&a);
    EXPECT_EQ(manager.resourceBytes(), 123);
    manager.releaseResources();
    EXPECT_FALSE(manager.restoreResources());
    // The failing b is logged, then the walk ends, so c is not tried.
    EXPECT_EQ(log, (std::vector<std::string>{"release a", "release b", "release c", "restore a", "restore b"}));
    manager.removeResource(&b);
    log.clear();
    // With b gone the walk reaches c. It starts from the beginning again, so a is restored a
    // second time without a release in between.
    EXPECT_TRUE(manager.restoreResources());
    EXPECT_EQ(log, (std::vector<std::string>{"restore a", "restore c"}));
}

}  // namespace
