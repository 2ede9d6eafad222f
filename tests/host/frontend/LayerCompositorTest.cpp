// The compositor: contents placed at whole pixels come out unchanged,
// backgrounds and opacity compose, hidden layers and clipped parts stay
// out, turned layers remap exactly, GL contents show their last present,
// and deep trees are walked with the compositor's own stack.
#include "host/frontend/LayerCompositor.h"
#include "host/ui/Layer.h"

#include <gtest/gtest.h>

#include <vector>

namespace host {
namespace {

std::shared_ptr<const Image> patternImage(uint32_t w, uint32_t h) {
    std::vector<uint8_t> bytes(size_t{w} * h * 4);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            writePixel(PixelLayout::Xrgb32Little, &bytes[(y * w + x) * 4], 0xFF000000u | (x * 7) << 8 | (y * 5));
        }
    }
    return Image::create(w, h, PixelLayout::Xrgb32Little, w * 4, bytes);
}

std::shared_ptr<Layer> layerAt(const Rect& frame) {
    auto layer = std::make_shared<Layer>();
    layer->setFrame(frame);
    return layer;
}

CompositorInput inputOf(std::shared_ptr<Layer> root, uint32_t width, uint32_t height) {
    CompositorInput input;
    input.roots.push_back(std::move(root));
    input.width = width;
    input.height = height;
    return input;
}

class FakeGLContents final : public GLLayerContents {
public:
    std::shared_ptr<const Image> presentedImage() const override { return image; }
    uint64_t presentCount() const override { return image ? 1 : 0; }
    std::shared_ptr<const Image> image;
};

TEST(HostLayerCompositor, ContentsAtWholePixelsComeOutUnchanged) {
    auto root = layerAt(Rect(0, 0, 64, 48));
    auto child = layerAt(Rect(10, 20, 30, 16));
    const auto image = patternImage(30, 16);
    child->setContents(image);
    root->addSublayer(child);
    const auto frame = LayerCompositor::composite(inputOf(root, 64, 48));
    ASSERT_NE(nullptr, frame);
    EXPECT_EQ(PixelLayout::Xrgb32Little, frame->layout());
    int wrong = 0;
    for (uint32_t y = 0; y < 48; ++y) {
        for (uint32_t x = 0; x < 64; ++x) {
            const bool inside = x >= 10 && x < 40 && y >= 20 && y < 36;
            const uint32_t expected = inside ? image->pixel(x - 10, y - 20) : 0xFF000000u;
            wrong += frame->pixel(x, y) != expected;
        }
    }
    EXPECT_EQ(0, wrong);
    // At scale 2 every content pixel covers 2 × 2 frame pixels.
    CompositorInput doubled = inputOf(root, 128, 96);
    doubled.screenToFrame = affineTransformMakeScale(2, 2);
    const auto big = LayerCompositor::composite(doubled);
    EXPECT_EQ(image->pixel(3, 5), big->pixel(2 * 13, 2 * 25));
    EXPECT_EQ(image->pixel(3, 5), big->pixel(2 * 13 + 1, 2 * 25 + 1));
    EXPECT_EQ(nullptr, LayerCompositor::composite(inputOf(root, 0, 10)));
}

TEST(HostLayerCompositor, BackgroundsOpacityHidingAndClipping) {
    auto root = layerAt(Rect(0, 0, 40, 40));
    root->setBackgroundColor(Color::rgba(0, 0, 1));
    auto half = layerAt(Rect(0, 0, 20, 20));
    half->setOpacity(0.5f);
    auto inner = layerAt(Rect(0, 0, 10, 10));
    inner->setBackgroundColor(Color::rgba(1, 0, 0));
    inner->setOpacity(0.5f);
    half->addSublayer(inner);
    auto hidden = layerAt(Rect(20, 0, 20, 20));
    hidden->setBackgroundColor(Color::rgba(0, 1, 0));
    hidden->setHidden(true);
    auto clipper = layerAt(Rect(0, 20, 20, 20));
    clipper->setMasksToBounds(true);
    auto wide = layerAt(Rect(10, 0, 30, 10));
    wide->setBackgroundColor(Color::rgba(1, 1, 1));
    clipper->addSublayer(wide);
    for (const auto& layer : {half, hidden, clipper}) {
        root->addSublayer(layer);
    }
    const auto frame = LayerCompositor::composite(inputOf(root, 40, 40));
    // Red at a quarter (0.5 × 0.5) over blue.
    const uint32_t mixed = frame->pixel(5, 5);
    EXPECT_NEAR(64, static_cast<int>((mixed >> 16) & 0xFF), 1);
    EXPECT_NEAR(191, static_cast<int>(mixed & 0xFF), 1);
    EXPECT_EQ(0xFF0000FFu, frame->pixel(15, 15));
    EXPECT_EQ(0xFF0000FFu, frame->pixel(25, 5));
    // The white child is cut at its clipping parent's right edge (x 20).
    EXPECT_EQ(0xFFFFFFFFu, frame->pixel(15, 25));
    EXPECT_EQ(0xFF0000FFu, frame->pixel(25, 25));
    EXPECT_EQ(0xFF0000FFu, frame->pixel(5, 25));
}

TEST(HostLayerCompositor, TurnedLayersAndTheFramesOrientationRemapExactly) {
    // A 30 × 20 image in a layer turned a quarter clockwise about its centre
    // (50, 50): it stands 20 × 30 at (40, 35).
    auto root = layerAt(Rect(0, 0, 100, 100));
    auto turned = layerAt(Rect(35, 40, 30, 20));
    const auto image = patternImage(30, 20);
    turned->setContents(image);
    turned->setAffineTransform(affineTransformMakeRotation(static_cast<float>(radiansForDegrees(90))));
    root->addSublayer(turned);
    const auto frame = LayerCompositor::composite(inputOf(root, 100, 100));
    int wrong = 0;
    for (uint32_t y = 0; y < 20; ++y) {
        for (uint32_t x = 0; x < 30; ++x) {
            // Clockwise: the image's row y becomes column 59 - y, its column x row 35 + x.
            wrong += frame->pixel(59 - y, 35 + x) != image->pixel(x, y);
        }
    }
    EXPECT_EQ(0, wrong);
    // The frame of a landscape-right interface: the screen's right edge is
    // the frame's top, drawn as the status bar overlay here.
    CompositorInput landscape = inputOf(layerAt(Rect(0, 0, 320, 480)), 480, 320);
    landscape.screenToFrame = {0, -1, 1, 0, 0, 320};
    landscape.overlay = Rect(300, 0, 20, 480);
    landscape.overlayColor = Color::rgba(1, 1, 0);
    const auto wide = LayerCompositor::composite(landscape);
    EXPECT_EQ(0xFFFFFF00u, wide->pixel(0, 0));
    EXPECT_EQ(0xFFFFFF00u, wide->pixel(479, 19));
    EXPECT_EQ(0xFF000000u, wide->pixel(479, 20));
}

TEST(HostLayerCompositor, GLContentsShowTheirLastPresent) {
    auto root = layerAt(Rect(0, 0, 8, 8));
    root->setBackgroundColor(Color::rgba(0, 1, 0));
    auto contents = std::make_shared<FakeGLContents>();
    root->setGLContents(contents);
    EXPECT_EQ(0xFF00FF00u, LayerCompositor::composite(inputOf(root, 8, 8))->pixel(4, 4));
    contents->image = Image::filled(4, 4, PixelLayout::Xrgb32Little, 0xFF123456);
    EXPECT_EQ(0xFF123456u, LayerCompositor::composite(inputOf(root, 8, 8))->pixel(7, 7));
    // An image of the layer's own contents wins over the GL contents.
    root->setContents(Image::filled(1, 1, PixelLayout::Xrgb32Little, 0xFF654321));
    EXPECT_EQ(0xFF654321u, LayerCompositor::composite(inputOf(root, 8, 8))->pixel(0, 0));
}

TEST(HostLayerCompositor, DeepTreesUseTheCompositorsOwnStack) {
    auto root = layerAt(Rect(0, 0, 16, 16));
    std::shared_ptr<Layer> at = root;
    for (int i = 0; i < 100'000; ++i) {
        auto next = layerAt(Rect(0, 0, 16, 16));
        next->setMasksToBounds(i % 1000 == 0);
        at->addSublayer(next);
        at = next;
    }
    at->setBackgroundColor(Color::rgba(1, 0, 1));
    const auto frame = LayerCompositor::composite(inputOf(root, 16, 16));
    EXPECT_EQ(0xFFFF00FFu, frame->pixel(8, 8));
}

}  // namespace
}  // namespace host
