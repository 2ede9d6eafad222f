// The frame buffers a kept compositor draws in: a frame never changes while
// anyone holds it (however many frames are held), a frame let go is drawn
// again in its buffer and a weak reference to it does not come back as the
// new frame; over a buffer that still holds an old frame, the frame under a
// layer that covers it is not filled and shows nothing of the old one; and
// a layer alone at its own size is the frame itself. Clips bound only their
// own sublayers, nested ones within the outer ones.
#include "host/frontend/LayerCompositor.h"
#include "host/ui/Layer.h"
#include "tests/host/frontend/CompositorTestSupport.h"

#include <gtest/gtest.h>

#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace host {
namespace {

using hosttest::imagePixels;
using hosttest::seededImage;

std::shared_ptr<Layer> framedLayer(const Rect& frame) {
    auto layer = std::make_shared<Layer>();
    layer->setFrame(frame);
    return layer;
}

// The screen is 16 x 12 points; a frame of it is 16 x 12 pixels, or 12 x 16
// turned by a quarter.
constexpr Rect kScreen(0, 0, 16, 12);

// A root of the screen's size holding the given layers, drawn into a frame
// of that size.
CompositorInput rootedInput(uint32_t width, uint32_t height, const std::vector<std::shared_ptr<Layer>>& layers,
                            bool masking = false) {
    auto root = framedLayer(kScreen);
    root->setMasksToBounds(masking);
    for (const auto& layer : layers) {
        root->addSublayer(layer);
    }
    return hosttest::compositorInput(root, width, height);
}

// A stage of the frame's size with a bar drawn over it: always drawn in
// one of the compositor's buffers.
CompositorInput barredStage(uint32_t seed) {
    auto stage = framedLayer(Rect(0, 0, 16, 12));
    stage->setContents(seededImage(16, 12, PixelLayout::Xrgb32Little, seed));
    CompositorInput input = rootedInput(16, 12, {stage});
    input.overlay = Rect(0, 0, 16, 2);
    input.overlayColor = Color::fromArgb(0xFF303030);
    return input;
}

TEST(HostLayerCompositorBuffers, HeldFramesNeverChangeAndFramesLetGoAreDrawnAgainInTheirBuffer) {
    LayerCompositor compositor;
    // Four frames held at once: each is drawn in a buffer no one holds.
    std::vector<std::shared_ptr<const Image>> held;
    std::vector<std::vector<uint32_t>> asDrawn;
    std::set<const uint8_t*> buffers;
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        held.push_back(compositor.compositeFrame(barredStage(seed * 40)));
        ASSERT_NE(held.back(), nullptr);
        asDrawn.push_back(imagePixels(*held.back()));
        buffers.insert(held.back()->bytes());
    }
    EXPECT_EQ(buffers.size(), 4u);
    EXPECT_NE(asDrawn[0], asDrawn[1]);
    // Frames drawn and let go while those are held do not touch them.
    for (uint32_t seed = 5; seed <= 8; ++seed) {
        ASSERT_NE(compositor.compositeFrame(barredStage(seed * 40)), nullptr);
    }
    for (size_t i = 0; i < held.size(); ++i) {
        EXPECT_EQ(imagePixels(*held[i]), asDrawn[i]) << "held frame " << i;
    }
    // A frame let go: the next one is drawn in its buffer, and a weak
    // reference to it expires rather than showing the new frame.
    std::shared_ptr<const Image> last = compositor.compositeFrame(barredStage(9));
    ASSERT_NE(last, nullptr);
    const uint8_t* lastBuffer = last->bytes();
    const std::weak_ptr<const Image> watcher = last;
    last.reset();
    EXPECT_TRUE(watcher.expired());
    const std::shared_ptr<const Image> next = compositor.compositeFrame(barredStage(10));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->bytes(), lastBuffer);
    EXPECT_EQ(watcher.lock(), nullptr);
    // Frames outlive their compositor.
    std::shared_ptr<const Image> orphan;
    {
        LayerCompositor shortLived;
        orphan = shortLived.compositeFrame(barredStage(11));
    }
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(imagePixels(*orphan), imagePixels(*LayerCompositor::composite(barredStage(11))));
}

TEST(HostLayerCompositorBuffers, OverAnOldFrameTheFrameShowsWhatItsLayersDrawAndNothingElse) {
    struct Case {
        const char* name;
        std::vector<std::shared_ptr<Layer>> layers;
        AffineTransform screenToFrame;
        bool overlay;
        // The frame is the last layer's contents image itself.
        bool isTheImage;
    };
    const auto stage = [](const Rect& frame, PixelLayout layout = PixelLayout::Xrgb32Little, uint32_t w = 16,
                          uint32_t h = 12, float scale = 1) {
        auto layer = framedLayer(frame);
        layer->setContents(seededImage(w, h, layout, 77, scale));
        return layer;
    };
    const auto coloured = [](const Rect& frame, uint32_t argb, float opacity = 1) {
        auto layer = framedLayer(frame);
        layer->setBackgroundColor(Color::fromArgb(argb));
        layer->setOpacity(opacity);
        return layer;
    };
    const AffineTransform upright = kAffineTransformIdentity;
    const AffineTransform turned{0, -1, 1, 0, 0, 16};  // the frame 12 x 16
    const auto translucent = [&](const Rect& frame) {
        auto layer = stage(frame);
        layer->setOpacity(0.5f);
        return layer;
    };
    const Case cases[] = {
        {"a stage alone at its own size", {stage(Rect(0, 0, 16, 12))}, upright, false, true},
        {"the same over a red layer", {coloured(Rect(2, 2, 5, 5), 0xFFFF0000), stage(Rect(0, 0, 16, 12))}, upright,
         false, true},
        {"a stage under the status bar", {stage(Rect(0, 0, 16, 12))}, upright, true, false},
        {"a stage stretched over the frame", {stage(Rect(0, 0, 16, 12), PixelLayout::Xrgb32Little, 8, 6)}, upright,
         false, false},
        {"a stage of scale 2", {stage(Rect(0, 0, 16, 12), PixelLayout::Xrgb32Little, 16, 12, 2)}, upright, false,
         false},
        {"a stage turned by a quarter", {stage(Rect(0, 0, 16, 12))}, turned, false, false},
        {"a stage one column short", {stage(Rect(0, 0, 15, 12), PixelLayout::Xrgb32Little, 15, 12)}, upright,
         false, false},
        {"a stage one row short", {stage(Rect(0, 0, 16, 11), PixelLayout::Xrgb32Little, 16, 11)}, upright, false,
         false},
        {"a stage 0.6 pixels to the right", {stage(Rect(0.6f, 0, 16, 12))}, upright, false, false},
        {"a stage of see-through pixels", {stage(Rect(0, 0, 16, 12), PixelLayout::Argb32LittlePremultiplied)},
         upright, false, false},
        {"a stage at half opacity", {coloured(Rect(0, 0, 16, 12), 0xFF0000FF), translucent(Rect(0, 0, 16, 12))},
         upright, false, false},
        {"an opaque colour over the frame, a stage over part of it",
         {coloured(Rect(0, 0, 16, 12), 0xFF00FF00), stage(Rect(3, 3, 16, 12))}, upright, false, false},
        {"an opaque colour under a see-through one",
         {coloured(Rect(0, 0, 16, 12), 0xFF00FF00), coloured(Rect(0, 0, 16, 12), 0x80800000)}, upright, false,
         false},
        {"a see-through colour alone", {coloured(Rect(0, 0, 16, 12), 0x80008000)}, upright, false, false},
        {"an opaque colour at half opacity", {coloured(Rect(0, 0, 16, 12), 0xFF00FF00, 0.5f)}, upright, false,
         false},
        {"nothing drawn", {}, upright, false, false},
    };
    LayerCompositor compositor;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const bool isTurned = k.screenToFrame.a == 0;
        const uint32_t w = isTurned ? 12 : 16;
        const uint32_t h = isTurned ? 16 : 12;
        // An old frame of another colour in the buffer, let go.
        CompositorInput old = rootedInput(w, h, {coloured(Rect(0, 0, 16, 16), 0xFFFF00FF)});
        old.overlay = Rect(0, 0, 1, 1);
        old.overlayColor = Color::fromArgb(0xFF00FFFF);
        const uint8_t* oldBuffer = compositor.compositeFrame(old)->bytes();
        const auto placed = [&](CompositorInput in) {
            in.screenToFrame = k.screenToFrame;
            if (k.overlay) {
                in.overlay = Rect(0, 0, 16, 2);
                in.overlayColor = Color::fromArgb(0xFF303030);
            }
            return in;
        };
        const auto frame = compositor.compositeFrame(placed(rootedInput(w, h, k.layers)));
        // The same layers moved under a mask, which the compositor draws on
        // its general road: black first, then every layer.
        const auto expected = LayerCompositor::composite(placed(rootedInput(w, h, k.layers, true)));
        ASSERT_NE(frame, nullptr);
        ASSERT_NE(expected, nullptr);
        EXPECT_EQ(imagePixels(*frame), imagePixels(*expected));
        EXPECT_EQ(frame->width(), w);
        EXPECT_EQ(frame->height(), h);
        EXPECT_EQ(frame->layout(), PixelLayout::Xrgb32Little);
        if (k.isTheImage) {
            EXPECT_EQ(frame.get(), k.layers.back()->contents().get());
        } else {
            EXPECT_EQ(frame->bytes(), oldBuffer) << "drawn over the old frame";
        }
    }
}

TEST(HostLayerCompositorBuffers, NestedAndSiblingClipsBoundOnlyTheirOwnSublayers) {
    const auto filled = [](const Rect& frame, uint32_t argb, bool masks = false) {
        auto layer = framedLayer(frame);
        layer->setBackgroundColor(Color::fromArgb(argb));
        layer->setMasksToBounds(masks);
        return layer;
    };
    // A clip (frame 0…20) holding a clip (10…30) holding white over all of
    // it; a sibling clip (20…40, turned by a quarter about its centre,
    // which leaves it where it is) holding green; then red inside no clip.
    auto outer = filled(Rect(0, 0, 20, 20), 0, true);
    auto inner = filled(Rect(10, 10, 20, 20), 0, true);
    inner->addSublayer(filled(Rect(-10, -10, 40, 40), 0xFFFFFFFF));
    outer->addSublayer(inner);
    auto sibling = filled(Rect(20, 20, 20, 20), 0, true);
    sibling->setAffineTransform(affineTransformMakeRotation(std::numbers::pi_v<float> / 2));
    sibling->addSublayer(filled(Rect(-20, -20, 60, 60), 0xFF00FF00));
    // A layer that clips nothing, drawn after the clips, holding red.
    auto unclipped = framedLayer(Rect(0, 0, 40, 40));
    unclipped->addSublayer(filled(Rect(0, 30, 10, 10), 0xFFFF0000));
    auto root = framedLayer(Rect(0, 0, 40, 40));
    for (const auto& layer : {outer, sibling, unclipped}) {
        root->addSublayer(layer);
    }
    const auto frame = LayerCompositor::composite(hosttest::compositorInput(root, 40, 40));
    ASSERT_NE(frame, nullptr);
    struct Probe {
        uint32_t x, y, argb;
    };
    const Probe probes[] = {
        {15, 15, 0xFFFFFFFF}, {10, 10, 0xFFFFFFFF}, {19, 19, 0xFFFFFFFF},  // inside both clips
        {9, 15, 0xFF000000},  {25, 15, 0xFF000000}, {15, 25, 0xFF000000},  // outside one of them
        {20, 20, 0xFF00FF00}, {39, 39, 0xFF00FF00}, {25, 35, 0xFF00FF00},  // the sibling's own clip
        {19, 35, 0xFF000000}, {35, 19, 0xFF000000},                        // just outside it
        {5, 35, 0xFFFF0000},  {0, 39, 0xFFFF0000},                         // no clip at all
    };
    for (const Probe& probe : probes) {
        EXPECT_EQ(frame->pixel(probe.x, probe.y), probe.argb) << probe.x << "," << probe.y;
    }
}

}  // namespace
}  // namespace host
