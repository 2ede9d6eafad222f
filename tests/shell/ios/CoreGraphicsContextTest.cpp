// The shell's CPU display context and canvas: row lengths, the 16-bit
// format, aligned pixels, resize, the canvas factory, the resource cycle and
// presenting through the layer.
#include "shell/ios/view/CTCoreGraphicsDisplayContext.h"

#include "host/ui/Layer.h"
#include "tests/support/display/MemoryDisplayContext.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(CoreGraphicsCanvasTest, RowsFormatsAndAlignment)
{
    struct Case {
        int32_t width;
        int32_t format;
        int32_t expectedFormat;
        size_t expectedRowBytes;
    };
    // Rows are whole multiples of 16 pixels: 100 -> 112, 16 -> 16, 17 -> 32.
    const Case cases[] = {
        {100, 8, 8, 448},  {16, 8, 8, 64},    {17, 8, 8, 128},
        {100, 7, 7, 448},  {100, 5, 4, 224},  {100, 4, 4, 224},
    };
    for (const Case& k : cases) {
        CTCoreGraphicsCanvas canvas(nullptr, k.width, 10, k.format, CTCoreGraphicsCanvas::kMainCanvasFlags);
        EXPECT_FALSE(canvas.hasStorage());
        ASSERT_TRUE(canvas.createBitmapContext()) << k.width << " " << k.format;
        EXPECT_TRUE(canvas.hasStorage());
        EXPECT_EQ(canvas.pixelFormat(), k.expectedFormat);
        EXPECT_EQ(canvas.rowBytesWide(), k.expectedRowBytes);
        EXPECT_EQ(canvas.rowBytes(), static_cast<int32_t>(k.expectedRowBytes));
        ASSERT_NE(canvas.bitmapContext(), nullptr);
        EXPECT_EQ(canvas.bitmapContext()->rowBytes(), k.expectedRowBytes);
        ASSERT_TRUE(canvas.lock(nullptr));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(canvas.pixels()) % 16, 0u);
        EXPECT_EQ(canvas.pixels(), canvas.bitmapContext()->data());
        // The last byte of the last row is writable (asan checks the size).
        canvas.pixels()[k.expectedRowBytes * 10 - 1] = 0x5A;
        canvas.unlock(false);
        EXPECT_EQ(canvas.flags(), 0x4900u);
    }
}

TEST(CoreGraphicsCanvasTest, RefusesSizesItCannotAddress)
{
    struct Case {
        int32_t width;
        int32_t height;
    };
    // Zero sides, and byte counts past 32-bit row addressing, are refused
    // before any allocation.
    for (const Case& k : {Case{0, 10}, Case{10, 0}, Case{1 << 29, 1}, Case{65536, 65536}}) {
        CTCoreGraphicsCanvas canvas(nullptr, k.width, k.height, 8, CTCoreGraphicsCanvas::kMainCanvasFlags);
        EXPECT_FALSE(canvas.createBitmapContext()) << k.width << "x" << k.height;
        EXPECT_FALSE(canvas.hasStorage());
    }
}

TEST(CoreGraphicsDisplayContextTest, ResourcesResizeFactoryAndPresent)
{
    TestContextView view;
    CTCoreGraphicsDisplayContext context(&view, 100, 40, 8);
    EXPECT_EQ(context.contextKind(), 0);
    ASSERT_NE(context.mainCanvas(), nullptr);
    EXPECT_FALSE(context.mainCanvas()->hasStorage()) << "made by the first restoreResources";
    ASSERT_TRUE(context.restoreResources());
    EXPECT_TRUE(context.mainCanvas()->hasStorage());
    context.releaseResources();
    EXPECT_EQ(context.mainCanvas()->bitmapContext(), nullptr);
    ASSERT_TRUE(context.restoreResources());

    // resize always makes a new canvas, even of the same size.
    for (auto [w, h] : {std::pair{100, 40}, std::pair{100, 40}, std::pair{33, 7}}) {
        const int32_t before = context.mainCanvas()->serial();
        ASSERT_TRUE(context.resize({w, h}, {1, 1}));
        EXPECT_NE(context.mainCanvas()->serial(), before);
        EXPECT_EQ(context.mainCanvas()->width(), w);
        EXPECT_EQ(context.mainCanvas()->height(), h);
        EXPECT_TRUE(context.mainCanvas()->hasStorage());
        EXPECT_EQ(context.renderTarget(), context.mainCanvas());
    }
    EXPECT_FALSE(context.resize({0, 5}, {0, 5}));

    // Off-screen canvases only with flag 0x100.
    std::unique_ptr<Canvas> none(context.createCanvas(16, 16, 8, 0x4800));
    EXPECT_EQ(none, nullptr);
    std::unique_ptr<Canvas> cpu(context.createCanvas(16, 16, 5, 0x100));
    ASSERT_NE(cpu, nullptr);
    EXPECT_EQ(cpu->pixelFormat(), 4);
    EXPECT_TRUE(cpu->hasStorage());

    // Presenting displays the layer once through its delegate.
    class CountingDelegate : public host::LayerDelegate {
    public:
        void displayLayer(host::Layer&) override { ++displays; }
        int displays = 0;
    };
    CountingDelegate delegate;
    auto layer = std::make_shared<host::Layer>();
    layer->setDelegate(&delegate);
    context.present(0);
    EXPECT_EQ(delegate.displays, 0) << "no layer yet";
    context.setPresentLayer(layer);
    context.present(0);
    context.present(0);
    EXPECT_EQ(delegate.displays, 2);
    layer.reset();
    context.present(0);
    EXPECT_EQ(delegate.displays, 2) << "a gone layer is not displayed";
}

}  // namespace
