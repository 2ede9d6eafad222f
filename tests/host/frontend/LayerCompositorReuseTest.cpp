// A compositor kept for a run draws every frame in the same buffer: the
// frames it handed out before stay as they were drawn, a frame of another
// size is drawn whole, and opaque contents copied (and opaque colours
// filled) straight into the buffer come out as the general compositing of
// the same pixels does, at their own size, stretched, and turned by a
// quarter.
#include "host/frontend/LayerCompositor.h"
#include "host/ui/Layer.h"
#include "tests/host/frontend/CompositorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace host {
namespace {

using hosttest::imagePixels;
using hosttest::seededImage;

// The stage layer in a root layer of the frame's size, with two bars over
// it when asked; a masking root clips nothing here but takes the
// compositor's general road.
CompositorInput stageOf(const std::shared_ptr<const Image>& contents, const Rect& frame, uint32_t width,
                        uint32_t height, bool bars = false, bool masking = false) {
    auto root = std::make_shared<Layer>();
    root->setFrame(Rect(0, 0, static_cast<float>(width), static_cast<float>(height)));
    root->setMasksToBounds(masking);
    auto stage = std::make_shared<Layer>();
    stage->setFrame(frame);
    stage->setContents(contents);
    root->addSublayer(stage);
    // An opaque bar and a see-through one over part of the stage.
    for (const uint32_t argb : {0xFF20A040u, 0x80102030u}) {
        if (!bars) {
            break;
        }
        auto bar = std::make_shared<Layer>();
        bar->setFrame(argb >> 24 == 0xFF ? Rect(0, 4, 20, 3) : Rect(6, 0, 5, 20));
        bar->setBackgroundColor(Color::fromArgb(argb));
        root->addSublayer(bar);
    }
    return hosttest::compositorInput(root, width, height);
}

TEST(HostLayerCompositorReuse, FramesHandedOutStayAsDrawnWhenTheBufferIsDrawnAgain) {
    LayerCompositor compositor;
    const auto first =
        compositor.compositeFrame(stageOf(seededImage(8, 6, PixelLayout::Xrgb32Little, 1), Rect(0, 0, 8, 6), 8, 6));
    ASSERT_NE(first, nullptr);
    const std::vector<uint32_t> firstPixels = imagePixels(*first);
    // The next frame covers only part of the buffer: the rest is black
    // again, not the first frame's pixels.
    const auto second =
        compositor.compositeFrame(stageOf(seededImage(4, 3, PixelLayout::Xrgb32Little, 9), Rect(2, 2, 4, 3), 8, 6));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(imagePixels(*first), firstPixels);
    EXPECT_EQ(second->pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(second->pixel(7, 5), 0xFF000000u);
    EXPECT_NE(second->pixel(2, 2), firstPixels[2 * 8 + 2]);
    // Another size: a frame of that size, black where nothing is drawn.
    const auto third =
        compositor.compositeFrame(stageOf(seededImage(4, 3, PixelLayout::Xrgb32Little, 3), Rect(0, 0, 4, 3), 10, 4));
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->width(), 10u);
    EXPECT_EQ(third->height(), 4u);
    EXPECT_EQ(third->pixel(9, 3), 0xFF000000u);
    const auto once =
        LayerCompositor::composite(stageOf(seededImage(4, 3, PixelLayout::Xrgb32Little, 3), Rect(0, 0, 4, 3), 10, 4));
    EXPECT_EQ(imagePixels(*third), imagePixels(*once));
}

TEST(HostLayerCompositorReuse, CopiedOpaqueContentsMatchTheGeneralCompositing) {
    struct Case {
        const char* name;
        Rect frame;
    };
    const Case cases[] = {
        {"own size", Rect(3, 2, 16, 12)},
        {"stretched by two", Rect(0, 0, 32, 24)},
        {"squeezed", Rect(1, 1, 9, 7)},
        {"cut by the frame's edge", Rect(-5, -3, 16, 12)},
    };
    // Upright, and turned by a quarter as a landscape interface is shown
    // (the frame then 24 x 32).
    const AffineTransform turns[] = {kAffineTransformIdentity, {0, -1, 1, 0, 0, 32}};
    LayerCompositor compositor;
    for (const AffineTransform& turn : turns) {
        const bool turned = turn.a == 0;
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.name) + (turned ? ", turned" : ""));
            const uint32_t w = turned ? 24 : 32;
            const uint32_t h = turned ? 32 : 24;
            // The same pixels: copied in the opaque layout, composed as
            // premultiplied pixels of full alpha, and drawn through a mask.
            CompositorInput copiedInput =
                stageOf(seededImage(16, 12, PixelLayout::Xrgb32Little, 4), k.frame, 32, 24, true);
            CompositorInput composedInput =
                stageOf(seededImage(16, 12, PixelLayout::Argb32LittlePremultiplied, 4), k.frame, 32, 24, true);
            CompositorInput maskedInput =
                stageOf(seededImage(16, 12, PixelLayout::Xrgb32Little, 4), k.frame, 32, 24, true, true);
            for (CompositorInput* input : {&copiedInput, &composedInput, &maskedInput}) {
                input->screenToFrame = turn;
                input->width = w;
                input->height = h;
            }
            const auto copied = compositor.compositeFrame(copiedInput);
            const auto composed = compositor.compositeFrame(composedInput);
            const auto masked = compositor.compositeFrame(maskedInput);
            ASSERT_NE(copied, nullptr);
            ASSERT_NE(composed, nullptr);
            ASSERT_NE(masked, nullptr);
            const std::vector<uint32_t> pixels = imagePixels(*copied);
            EXPECT_EQ(pixels, imagePixels(*composed));
            EXPECT_EQ(pixels, imagePixels(*masked));
            EXPECT_NE(std::count(pixels.begin(), pixels.end(), 0xFF000000u), static_cast<long>(pixels.size()))
                << "the stage shows";
        }
    }
}

}  // namespace
}  // namespace host
