// Loader images decoded on the background work manager's thread: the
// decoder's start conditions, readers waiting for the decode, requests
// parked during it, cancels before and during the decode, failed decodes,
// and a shutdown while a large image decodes.
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "render/software/BitmapBackgroundDecoder.h"
#include "tests/render/software/BitmapTest.h"
#include "render/software/Gradient.h"
#include "render/software/RasterPaint.h"
#include "render/software/TargetFormats.h"
#include "tests/render/software/RasterSessions.h"
#include "tests/support/media/JpegWriter.h"
#include "host/cg/PngWriter.h"
#include "tests/support/raster/TestBackgroundWork.h"
#include "tests/support/swf/SwfBitmapTags.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"

namespace raster_test {
namespace {

// How long a test waits for a decode's completion before it calls the decode
// lost. Only a hang guard: a completion is delivered as soon as it is posted,
// and under the sanitizers on a loaded machine a decode can take seconds.
constexpr int kHangGuardMs = 120000;

using Decoder = SBitmapCore::BitmapBackgroundDecoder;

std::vector<uint8_t> pngBytes(uint32_t width, uint32_t height, uint32_t seed = 7) {
    host::PngImage png;
    png.width = width;
    png.height = height;
    png.colorType = host::PngColorType::Rgba;
    png.seed = seed;
    return host::writePng(png);
}

class BackgroundDecode : public BitmapTest {
protected:
    void SetUp() override
    {
        BitmapTest::SetUp();
        gc = new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeNonIncremental);
        manager = std::make_unique<TestBackgroundManager>();
        loader = std::make_unique<RecordingLoader>(&player, gc, manager.get());
    }
    void TearDown() override
    {
        // A failed case may leave the worker parked at the gate.
        gate.open();
        manager.reset();
        loader.reset();
        delete gc;
        BitmapTest::TearDown();
    }

    // A loaded image's bitmap over PNG data in a JPEG-family tag, and the
    // content showing it.
    SBitmapCore* loadedPng(uint32_t width, uint32_t height, std::vector<uint8_t>* bytes = nullptr)
    {
        const std::vector<uint8_t> png = pngBytes(width, height);
        if (bytes)
            *bytes = png;
        SBitmapCore* bitmap = tagBitmap(swftest::defineBitsJpeg2(1, png));
        content = std::make_unique<RecordingContent>(bitmap);
        return bitmap;
    }

    // Starts the decode of a large loaded PNG and parks the worker inside
    // it (the bitmap marked decoding, the image not read yet) at the gate,
    // then enters the bitmap's lock. The decode goes on only when the test
    // opens the gate.
    std::pair<SBitmapCore*, Decoder*> startHeldInsideTheDecode()
    {
        SBitmapCore* bitmap = loadedPng(600, 400);
        manager->holdWorker();
        Decoder* decoder = Decoder::start(loader.get(), content.get(), nullptr);
        if (!decoder) {
            manager->releaseWorker();
            return {};
        }
        decoder->setInsideDecodeHook([this] { gate.arriveAndWait(); });
        manager->releaseWorker();
        if (!gate.waitForArrival(10000))
            return {};
        bitmap->lock.enter();
        return {bitmap, decoder};
    }

    WorkerGate gate;
    Krgc::GC* gc = nullptr;
    std::unique_ptr<TestBackgroundManager> manager;
    std::unique_ptr<RecordingLoader> loader;
    std::unique_ptr<RecordingContent> content;
};

TEST_F(BackgroundDecode, AQueuedDecodeMakesLockBitsWaitForTheWorker)
{
    SBitmapCore* bitmap = loadedPng(40, 30);
    manager->holdWorker();
    Decoder* decoder = Decoder::start(loader.get(), content.get(), nullptr);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(bitmap->decodePending, 1);
    EXPECT_EQ(loader->references, 1);
    EXPECT_EQ(content->references, 1);
    // A second start while the decode is pending is refused.
    EXPECT_EQ(Decoder::start(loader.get(), content.get(), nullptr), nullptr);

    std::thread releaser([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        manager->releaseWorker();
    });
    bitmap->lockBits(false);
    EXPECT_EQ(bitmap->decodePending, 0);
    EXPECT_NE(bitmap->pixels, nullptr);
    EXPECT_EQ(bitmap->width(), 40);
    bitmap->unlockBits();
    releaser.join();

    ASSERT_TRUE(manager->pumpOne(kHangGuardMs));
    EXPECT_EQ(loader->readyCalls, 1);
    EXPECT_EQ(loader->references, 0);
    EXPECT_EQ(content->references, 0);
}

TEST_F(BackgroundDecode, OnlyImagesThatShowALoadedBitmapAreDecodedInTheBackground)
{
    loadedPng(8, 8);
    loader->dataKind = kMovieDataSwf;
    EXPECT_EQ(Decoder::start(loader.get(), content.get(), nullptr), nullptr);
    loader->dataKind = kMovieDataJpeg;
    RecordingContent noBitmap(nullptr);
    EXPECT_EQ(Decoder::start(loader.get(), &noBitmap, nullptr), nullptr);
    EXPECT_EQ(loader->references, 0);
}

TEST_F(BackgroundDecode, ACancelBeforeTheWorkerStartsDecodesNothing)
{
    SBitmapCore* bitmap = loadedPng(16, 16);
    manager->holdWorker();
    Decoder* decoder = Decoder::start(loader.get(), content.get(), nullptr);
    ASSERT_NE(decoder, nullptr);
    decoder->cancelDecode();
    manager->releaseWorker();
    ASSERT_TRUE(manager->pumpOne(kHangGuardMs));
    EXPECT_EQ(loader->readyCalls, 0);
    EXPECT_EQ(bitmap->pixels, nullptr);
    EXPECT_EQ(bitmap->decodePending, 0);
    EXPECT_EQ(content->references, 0);
}

TEST_F(BackgroundDecode, ReleaseAndDiscardDuringTheDecodeWaitForTheCompletion)
{
    const auto [bitmap, decoder] = startHeldInsideTheDecode();
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(bitmap->decoding, 1);
    bitmap->releasePixels(false);
    bitmap->discardTexture(nullptr, false);
    EXPECT_EQ(bitmap->releaseRequested, 1);
    EXPECT_EQ(bitmap->discardRequested, 1);
    bitmap->lock.leave();
    gate.open();

    // The decode ends with its pixels; only the completion frees them.
    {
        SBitmapLockScope scope(bitmap);
        while (bitmap->decodePending)
            bitmap->decodeDone.wait(bitmap->lock, 100);
    }
    EXPECT_NE(bitmap->pixels, nullptr);
    ASSERT_TRUE(manager->pumpOne(kHangGuardMs));
    EXPECT_EQ(bitmap->pixels, nullptr);
    EXPECT_EQ(bitmap->releaseRequested, 0);
    EXPECT_EQ(bitmap->discardRequested, 0);
    EXPECT_EQ(loader->readyCalls, 1);
}

TEST_F(BackgroundDecode, ACancelDuringTheDecodeDropsTheParkedRequests)
{
    const auto [bitmap, decoder] = startHeldInsideTheDecode();
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(bitmap->decoding, 1);
    bitmap->releasePixels(false);
    EXPECT_EQ(bitmap->releaseRequested, 1) << "parked during the decode";
    decoder->cancelDecode();
    bitmap->lock.leave();
    gate.open();
    ASSERT_TRUE(manager->pumpOne(kHangGuardMs));
    EXPECT_EQ(bitmap->releaseRequested, 0);
    EXPECT_EQ(loader->readyCalls, 0);
    EXPECT_EQ(content->references, 0);
}

TEST_F(BackgroundDecode, AFailedDecodeStillTellsTheLoader)
{
    std::vector<uint8_t> png = pngBytes(20, 20);
    png.resize(png.size() / 2);
    SBitmapCore* bitmap = tagBitmap(swftest::defineBitsJpeg2(1, png));
    content = std::make_unique<RecordingContent>(bitmap);
    ASSERT_NE(Decoder::start(loader.get(), content.get(), nullptr), nullptr);
    ASSERT_TRUE(manager->pumpOne(kHangGuardMs));
    EXPECT_EQ(loader->readyCalls, 1);
    EXPECT_EQ(bitmap->decodePending, 0);
}

TEST_F(BackgroundDecode, AShutdownDuringALargeDecodeFreesNothingBeforeTheRunReturns)
{
    const auto [bitmap, decoder] = startHeldInsideTheDecode();
    ASSERT_NE(decoder, nullptr);
    // A second decoder still in the queue is abandoned and deleted at once.
    SBitmapCore* queued = tagBitmap(swftest::defineBitsJpeg2(2, pngBytes(30, 30)));
    RecordingContent queuedContent(queued);
    ASSERT_NE(Decoder::start(loader.get(), &queuedContent, nullptr), nullptr);
    // The decode waits at the gate: it is abandoned while it runs, and what
    // it decodes with stays until its run returns.
    manager->abandonAll();
    EXPECT_EQ(content->references, 1);
    EXPECT_EQ(bitmap->decoding, 1);
    bitmap->lock.leave();
    gate.open();
    manager->shutdown();
    EXPECT_EQ(loader->references, 0);
    EXPECT_EQ(content->references, 0);
    EXPECT_EQ(queuedContent.references, 0);
    EXPECT_EQ(loader->readyCalls, 0);
    // The abandoned queued decode no longer blocks readers of its bitmap.
    EXPECT_EQ(queued->decodePending, 0);
    EXPECT_EQ(bitmap->decodePending, 0);
}

}  // namespace
}  // namespace raster_test

namespace raster_test {
namespace {

// One frame of an animated 1280 x 720 scene at factor 2: moving linear and
// radial gradients, repeating and clipped bitmap fills, a star and
// translucent solids. Coordinates in quarter pixels.
void buildAnimatedFrame(SceneBuilder& b, int32_t t) {
    static const std::vector<uint32_t> opaque = sceneOpaqueBitmap();
    static const std::vector<uint32_t> translucent = sceneTranslucentBitmap();
    const GradientStops linearStops{3, {0, 128, 255}, {0xFFFF0000, 0xFF00FF00, 0xFF0000FF}};
    const GradientStops radialStops{2, {0, 255}, {0xFFFFFF00, 0x80FF00FF}};
    for (int32_t i = 0; i < 6; ++i) {
        const int32_t x = (i * 820 + t * 23) % 4600;
        const int32_t y = 100 + i * 420;
        RColor* c = b.gradient(linearStops, fixedMatrix(0x400000, 0, 0x100000, 0x400000, -(x * 0x4000), -(y * 0x4000)),
                               kSpreadReflect, true);
        b.add(b.rectangle(x, y, x + 1400, y + 700, c), c);
    }
    for (int32_t i = 0; i < 3; ++i) {
        const int32_t x = 600 + i * 1500 + (t * 17) % 400;
        RColor* c = b.gradient(radialStops, fixedMatrix(0x300000, 0, 0, 0x300000, -(x * 0x3000), -(1400 * 0x3000)),
                               kSpreadPad, false);
        b.add(b.polygon(SceneBuilder::octagon(x, 1400 + i * 200, 520), c), c);
    }
    for (int32_t i = 0; i < 4; ++i) {
        const int32_t x = 200 + i * 1200 + (t * 31) % 300;
        const bool smooth = i % 2 == 0;
        RColor* c = b.bitmapFill(b.bitmap(7, 5, opaque),
                                 fixedMatrix(0x2000 + i * 0x400, 0x800, -0x800, 0x2000, -(x * 0x800), t * 0x1000), i >= 2,
                                 smooth);
        b.add(b.rectangle(x, 1900, x + 900, 2700, c), c);
    }
    RColor* glass = b.bitmapFill(b.bitmap(6, 6, translucent), fixedMatrix(0x1800, 0, 0, 0x1800, t * 0x2000, 0), false, true);
    b.add(b.rectangle(0, 0, 5120, 600, glass), glass);
    RColor* veil = b.solid(0x40, 0x20, 0x10, 0x60);
    b.add(b.rectangle((t * 40) % 4000, 300, (t * 40) % 4000 + 1100, 2800, veil), veil);
}

uint64_t paintAnimatedFrame(PaintingPlayer& player, int32_t t) {
    PaintingSession s(player, 1280, 720, kPixelFormatArgb32, 2);
    rasterFillBackground(&s.r, SRGB{kSceneBackground});
    buildAnimatedFrame(*s.builder, t);
    rasterFinishPass(&s.r);
    return s.canvas.hashRows();
}

// Frames painted with the machine's processors while the manager's thread
// decodes JPEGs for Loaders equal the frames of one processor.
TEST_F(BackgroundDecode, AnimatedFramesOnEveryProcessorWhileJpegsDecode)
{
    constexpr int32_t kFrames = 200;
    PaintingPlayer single(1);
    PaintingPlayer machine(std::max<int32_t>(2, static_cast<int32_t>(std::thread::hardware_concurrency())));
    loader->dataKind = kMovieDataJpeg;
    std::vector<std::unique_ptr<RecordingContent>> contents;
    int32_t started = 0;
    for (int32_t t = 0; t < kFrames; ++t) {
        if (t % 20 == 0) {
            mediatest::JpegOptions jpeg;
            jpeg.width = 320;
            jpeg.height = 240;
            jpeg.seed = static_cast<uint32_t>(t + 1);
            SBitmapCore* bitmap = tagBitmap(swftest::defineBitsJpeg2(static_cast<uint16_t>(t + 1), mediatest::writeJpeg(jpeg)));
            contents.push_back(std::make_unique<RecordingContent>(bitmap));
            started += Decoder::start(loader.get(), contents.back().get(), nullptr) != nullptr;
        }
        ASSERT_EQ(paintAnimatedFrame(machine, t), paintAnimatedFrame(single, t)) << "frame " << t;
        manager->pumpCompletions();
    }
    while (loader->readyCalls < started && manager->pumpOne(kHangGuardMs)) {
    }
    EXPECT_EQ(started, 10);
    EXPECT_EQ(loader->readyCalls, started);
    for (const auto& content : contents) {
        EXPECT_EQ(content->references, 0);
        EXPECT_NE(content->loadedImageBitmap()->pixels, nullptr);
    }
}

}  // namespace
}  // namespace raster_test
