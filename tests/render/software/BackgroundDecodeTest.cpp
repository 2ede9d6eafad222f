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
#include "tests/support/media/PngWriter.h"
#include "tests/support/raster/TestBackgroundWork.h"
#include "tests/support/swf/SwfBitmapTags.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"

namespace raster_test {
namespace {

using Decoder = SBitmapCore::BitmapBackgroundDecoder;

std::vector<uint8_t> pngBytes(uint32_t width, uint32_t height, uint32_t seed = 7) {
    mediatest::PngImage png;
    png.width = width;
    png.height = height;
    png.colorType = mediatest::PngColorType::Rgba;
    png.seed = seed;
    return mediatest::writePng(png);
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

    // Waits (holding nothing) until the worker is inside the decode, then
    // enters the bitmap's lock: the decode cannot end while it is held.
    // False when the decode ended before it was seen.
    static bool enterWhileDecoding(SBitmapCore* bitmap)
    {
        for (;;) {
            bitmap->lock.enter();
            if (bitmap->decoding)
                return true;
            const bool pending = bitmap->decodePending;
            bitmap->lock.leave();
            if (!pending)
                return false;
            std::this_thread::yield();
        }
    }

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

    ASSERT_TRUE(manager->pumpOne(5000));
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
    decoder->cancel();
    manager->releaseWorker();
    ASSERT_TRUE(manager->pumpOne(5000));
    EXPECT_EQ(loader->readyCalls, 0);
    EXPECT_EQ(bitmap->pixels, nullptr);
    EXPECT_EQ(bitmap->decodePending, 0);
    EXPECT_EQ(content->references, 0);
}

TEST_F(BackgroundDecode, ReleaseAndDiscardDuringTheDecodeWaitForTheCompletion)
{
    SBitmapCore* bitmap = loadedPng(500, 400);
    ASSERT_NE(Decoder::start(loader.get(), content.get(), nullptr), nullptr);
    ASSERT_TRUE(enterWhileDecoding(bitmap));
    bitmap->releasePixels(false);
    bitmap->discardTexture(nullptr, false);
    EXPECT_EQ(bitmap->releaseRequested, 1);
    EXPECT_EQ(bitmap->discardRequested, 1);
    bitmap->lock.leave();

    // The decode ends with its pixels; only the completion frees them.
    {
        SBitmapLockScope scope(bitmap);
        while (bitmap->decodePending)
            bitmap->decodeDone.wait(bitmap->lock, 100);
    }
    EXPECT_NE(bitmap->pixels, nullptr);
    ASSERT_TRUE(manager->pumpOne(5000));
    EXPECT_EQ(bitmap->pixels, nullptr);
    EXPECT_EQ(bitmap->releaseRequested, 0);
    EXPECT_EQ(bitmap->discardRequested, 0);
    EXPECT_EQ(loader->readyCalls, 1);
}

TEST_F(BackgroundDecode, ACancelDuringTheDecodeDropsTheParkedRequests)
{
    SBitmapCore* bitmap = loadedPng(500, 400);
    Decoder* decoder = Decoder::start(loader.get(), content.get(), nullptr);
    ASSERT_NE(decoder, nullptr);
    ASSERT_TRUE(enterWhileDecoding(bitmap));
    bitmap->releasePixels(false);
    decoder->cancel();
    bitmap->lock.leave();
    ASSERT_TRUE(manager->pumpOne(5000));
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
    ASSERT_TRUE(manager->pumpOne(5000));
    EXPECT_EQ(loader->readyCalls, 1);
    EXPECT_EQ(bitmap->decodePending, 0);
}

TEST_F(BackgroundDecode, AShutdownDuringALargeDecodeFreesNothingBeforeTheRunReturns)
{
    SBitmapCore* bitmap = loadedPng(800, 600);
    ASSERT_NE(Decoder::start(loader.get(), content.get(), nullptr), nullptr);
    // A second decoder still in the queue is abandoned and deleted at once.
    SBitmapCore* queued = tagBitmap(swftest::defineBitsJpeg2(2, pngBytes(30, 30)));
    RecordingContent queuedContent(queued);
    ASSERT_NE(Decoder::start(loader.get(), &queuedContent, nullptr), nullptr);
    ASSERT_TRUE(enterWhileDecoding(bitmap));
    bitmap->lock.leave();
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
