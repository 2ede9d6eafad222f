// The bitmap store: sizes and strides, colour tables, locking, attached
// views, the transparent-border check, the texture upload and its fallback
// through the levels, handles, video frames and destruction.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "BitmapTest.h"
#include "FakeGpu.h"
#include "render/software/BitmapCacheItem.h"
#include "render/software/BitmapDecodeJob.h"
#include "render/software/PixelConverters.h"
#include "render/software/VideoDecompressor.h"
#include "tests/support/swf/SwfBitmapTags.h"
#include "tests/support/raster/MemoryCanvas.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/HeapEntryFrame.h"

namespace raster_test {
namespace {

// One row of the stride table: the arguments of an allocation and the row size it must give.
struct StrideCase {
    int32_t kind, width;
    bool align16;
    int32_t rowBytes;
};

class BitmapStore : public BitmapTest {
protected:
    // Outlives the bitmaps, which tell it when they go.
    FakeRenderInterface gpu;
};

TEST_F(BitmapStore, RowStridesFollowTheKindTable)
{
    // Rows round up to whole 32-bit words: 33 pixels of 1 bit take 5 bytes and become 8, and 3
    // pixels of 16 bits take 6 and become 8. With align16 the step is 16 bytes, so 5 pixels of 32
    // bits go from 20 to 32.
    const StrideCase cases[] = {
        {kIndexed1, 1, false, 4},  {kIndexed1, 33, false, 8}, {kIndexed2, 15, false, 4}, {kIndexed4, 9, false, 8},
        {kIndexed8, 5, false, 8},  {kIndexed8, 5, true, 16},  {kRgb555, 3, false, 8},    {kRgb555, 2, false, 4},
        {kArgb32, 5, false, 20},   {kArgb32, 5, true, 32},
    };
    // Indexed kinds are given a table and the others null.
    BitmapColorTable table {};
    table.count = 2;
    table.colors[0] = table.colors[1] = 0xFF000000u;
    for (const StrideCase& c : cases) {
        SBitmapCore* bitmap = emptyBitmap();
        ASSERT_TRUE(bitmap->allocatePixels(c.kind, c.width, 3, isIndexedKind(c.kind) ? &table : nullptr, c.align16, false))
            << c.kind << " " << c.width;
        EXPECT_EQ(c.rowBytes, bitmap->rowBytes) << c.kind << " " << c.width;
        EXPECT_EQ(uint64_t {static_cast<uint32_t>(c.rowBytes) * 3u}, static_cast<uint64_t>(bitmap->bufferBytes()));
        // The last byte of the buffer is ours to write (ASan checks it).
        bitmap->pixels[bitmap->bufferBytes() - 1] = 0x5A;
    }
}

TEST_F(BitmapStore, SidesOf32768OrMoreAreRefusedWithoutAllocating)
{
    SBitmapCore* wide = emptyBitmap();
    EXPECT_FALSE(wide->allocatePixels(kArgb32, 0x8000, 1, nullptr, false, false));
    EXPECT_EQ(nullptr, wide->pixels);
    // The size stays set so that the cache knows how much room to make.
    EXPECT_EQ(0x8000, wide->width());

    SBitmapCore* tall = emptyBitmap();
    EXPECT_FALSE(tall->allocatePixels(kIndexed8, 1, 0x8000, nullptr, false, false));
    SBitmapCore* negative = emptyBitmap();
    EXPECT_FALSE(negative->allocatePixels(kArgb32, -1, 1, nullptr, false, false));
    // A zero side is refused just like a negative one, so no bitmap ends up with an empty buffer.
    SBitmapCore* empty = emptyBitmap();
    EXPECT_FALSE(empty->allocatePixels(kArgb32, 0, 4, nullptr, false, false));

    // 0x7FFF is the largest side accepted: a row of 32767 x 4 = 131068 bytes, whose last byte is
    // written to prove that it is there.
    SBitmapCore* widest = emptyBitmap();
    ASSERT_TRUE(widest->allocatePixels(kArgb32, 0x7FFF, 1, nullptr, false, false));
    EXPECT_EQ(4 * 0x7FFF, widest->rowBytes);
    widest->pixels[4 * 0x7FFF - 1] = 1;
}

TEST_F(BitmapStore, ColourTableAlphaDecidesHasAlpha)
{
    BitmapColorTable table {};
    table.count = 2;
    table.colors[0] = 0xFF102030u;
    table.colors[1] = 0xFF405060u;
    SBitmapCore* opaque = emptyBitmap();
    // Both colours have alpha 0xFF, so hasAlpha stays 0. The checks below also show that the
    // bitmap holds its own table, with zero after the two entries.
    ASSERT_TRUE(opaque->allocatePixels(kIndexed8, 2, 2, &table, false, false));
    EXPECT_EQ(0, opaque->hasAlpha);
    EXPECT_EQ(2u, opaque->colorTable->count);
    EXPECT_EQ(0xFF405060u, opaque->colorTable->colors[1]);
    EXPECT_EQ(0u, opaque->colorTable->colors[2]);

    table.colors[1] = 0x80405060u;
    SBitmapCore* translucent = emptyBitmap();
    // One entry with alpha 0x80 is enough to set the flag.
    ASSERT_TRUE(translucent->allocatePixels(kIndexed8, 2, 2, &table, false, false));
    EXPECT_EQ(1, translucent->hasAlpha);
    // Entries past the count do not count.
    table.colors[1] = 0xFF405060u;
    // Entry 5 is fully transparent, but with a count of 2 no more than entries 0 and 1 are looked
    // at.
    table.colors[5] = 0x00000000u;
    SBitmapCore* beyond = emptyBitmap();
    ASSERT_TRUE(beyond->allocatePixels(kIndexed8, 2, 2, &table, false, false));
    EXPECT_EQ(0, beyond->hasAlpha);

    // Sized again with its own table (after its buffer was freed).
    Krgc::systemFree(beyond->pixels);
    // Here the table passed in is the one the bitmap already owns, so allocatePixels must not
    // clear or free its old table before it has taken the colours from it.
    ASSERT_TRUE(beyond->allocatePixels(kIndexed8, 3, 1, beyond->colorTable, false, false));
    EXPECT_EQ(0xFF405060u, beyond->colorTable->colors[1]);
}

// The count goes 0, 1, 2, 1, 0 and stays at 0. lockedPixels is set by the first lock and cleared
// by the unlock that brings the count back to 0, while pixels is untouched throughout.
TEST_F(BitmapStore, NestedLocksPublishOnceAndUntilTheLastUnlock)
{
    SBitmapCore* bitmap = emptyBitmap();
    ASSERT_TRUE(bitmap->allocatePixels(kArgb32, 2, 2, nullptr, false, false));
    auto* rep = new FakeTextureRep(&gpu, bitmap);
    bitmap->textureRep = rep;

    EXPECT_EQ(nullptr, bitmap->lockedPixels);
    bitmap->lockBits(false);
    EXPECT_EQ(bitmap->pixels, bitmap->lockedPixels);
    EXPECT_EQ(1, rep->releases);  // the first lock discards the GPU copy
    bitmap->lockBits(false);
    EXPECT_EQ(2u, bitmap->lockCount);
    EXPECT_EQ(1, rep->releases);
    bitmap->unlockBits();
    EXPECT_EQ(bitmap->pixels, bitmap->lockedPixels);
    bitmap->unlockBits();
    EXPECT_EQ(nullptr, bitmap->lockedPixels);
    EXPECT_NE(nullptr, bitmap->pixels);  // only the cache frees pixels
    bitmap->unlockBits();  // an unbalanced unlock does not wrap the count
    EXPECT_EQ(0u, bitmap->lockCount);
}

// For this kind success comes with null pixels, so a caller must go by the return value and not by
// the pointer. Locks and unlocks leave the count at 0.
TEST_F(BitmapStore, VideoFramesCountNoLocksAndHaveNoBuffer)
{
    SBitmapCore* frame = emptyBitmap();
    EXPECT_TRUE(frame->allocatePixels(kVideoFrame, 4, 4, nullptr, false, false));
    EXPECT_EQ(nullptr, frame->pixels);
    frame->lockBits(true);
    frame->lockBits(false);
    EXPECT_EQ(0u, frame->lockCount);
    frame->unlockBits();
    EXPECT_EQ(0u, frame->lockCount);
}

TEST_F(BitmapStore, TransparentBorderIsCheckedUpTo0x40000Pixels)
{
    // Builds a fully transparent bitmap with one opaque pixel at (1, 1), which lies inside the
    // border for sides of 3 or more. On request the last pixel of the last row is made opaque too,
    // the one a scan that stops early would miss.
    const auto borderBitmap = [this](int32_t width, int32_t height, bool opaqueCorner) {
        SBitmapCore* bitmap = emptyBitmap();
        EXPECT_TRUE(bitmap->allocatePixels(kArgb32, width, height, nullptr, false, false));
        std::memset(bitmap->pixels, 0, static_cast<size_t>(bitmap->bufferBytes()));
        // An opaque pixel inside never matters.
        const uint32_t opaque = 0xFF112233u;
        std::memcpy(bitmap->pixels + bitmap->rowBytes + 4, &opaque, 4);
        if (opaqueCorner)
            std::memcpy(bitmap->pixels + static_cast<intptr_t>(height - 1) * bitmap->rowBytes + (width - 1) * 4, &opaque, 4);
        return bitmap;
    };
    // 512 x 512 is exactly 0x40000 pixels and is still checked; the 513 x 512 bitmap further down
    // is just above the limit.
    SBitmapCore* clear = borderBitmap(512, 512, false);
    clear->checkTransparentBorder();
    EXPECT_EQ(1, clear->transparentBorder);
    EXPECT_EQ(1, clear->borderChecked);
    // The reader then answers transparent black at the border.
    RPixel p {};
    clear->lockBits(false);
    clear->readPixel(1, 0, &p);
    EXPECT_EQ((RPixel{0, 0, 0, 0}), p);
    clear->readPixel(1, 1, &p);
    // RPixel lists blue, green, red, alpha, so 0xFF112233 reads back as 0x33, 0x22, 0x11, 0xFF.
    // This pixel shows that the interior is still read from the buffer.
    EXPECT_EQ((RPixel{0x33, 0x22, 0x11, 0xFF}), p);
    clear->unlockBits();

    // One opaque border pixel settles the answer as no. borderChecked is 1 all the same, which
    // keeps this result apart from a bitmap that was not looked at.
    SBitmapCore* corner = borderBitmap(8, 8, true);
    corner->checkTransparentBorder();
    EXPECT_EQ(0, corner->transparentBorder);
    EXPECT_EQ(1, corner->borderChecked);

    // Above the limit both flags stay 0: the border counts as unchecked rather than as opaque.
    SBitmapCore* large = borderBitmap(513, 512, false);
    large->checkTransparentBorder();
    EXPECT_EQ(0, large->transparentBorder);
    EXPECT_EQ(0, large->borderChecked);

    // A lock that may change the pixels asks for the check again.
    clear->lockBits(true);
    EXPECT_EQ(0, clear->borderChecked);
    clear->unlockBits();
}

TEST_F(BitmapStore, AttachedCanvasesAreViewsInTheirRowOrder)
{
    // The canvas stores its last row first. Pixels are written through pixelAddress and read
    // through the view, so a mix-up of the row order would swap the two marked corners.
    MemoryCanvas::Options bottomUp;
    bottomUp.bottomUp = true;
    MemoryCanvas canvas(3, 2, 8, bottomUp);
    canvas.fill(0);
    const uint32_t topLeft = 0x80402010u, bottomRight = 0xFF0000FFu;
    std::memcpy(canvas.pixelAddress(0, 0), &topLeft, 4);
    std::memcpy(canvas.pixelAddress(2, 1), &bottomRight, 4);

    SBitmapCore* view = emptyBitmap();
    view->attachSource(&canvas, 3, 2);
    EXPECT_EQ(kArgb32, view->kind);
    // The negative stride lets row 0 of the view be the top row although it lies last in memory.
    EXPECT_EQ(-canvas.rowBytes(), view->rowBytes);
    EXPECT_EQ(1, view->hasAlpha);
    EXPECT_EQ(1, view->externalPixels);
    EXPECT_EQ(1, view->noMipLevels);
    // The memory belongs to the canvas, so pixels, the pointer to the bitmap's own buffer, stays
    // null. Reading works without it and without a lock.
    EXPECT_EQ(nullptr, view->pixels);
    RPixel p {};
    view->readPixel(0, 0, &p);
    EXPECT_EQ((RPixel{0x10, 0x20, 0x40, 0x80}), p);
    view->readPixel(2, 1, &p);
    EXPECT_EQ((RPixel{0xFF, 0, 0, 0xFF}), p);
    // Locks do not count on views.
    view->lockBits(false);
    // The count of a view stands at 1 from the start and neither call moves it, so it reads as
    // locked the whole time.
    EXPECT_EQ(1u, view->lockCount);
    view->unlockBits();
    EXPECT_EQ(1u, view->lockCount);

    MemoryCanvas sixteen(4, 2, 4);
    sixteen.fill(0);
    // The top five colour bits are red. Full intensity 31 is widened to 255, and alpha reads as
    // 255 because this kind has none.
    const uint16_t red = 0x7C00;
    std::memcpy(sixteen.pixelAddress(3, 1), &red, 2);
    SBitmapCore* view16 = emptyBitmap();
    view16->attachSource(&sixteen, 4, 2);
    EXPECT_EQ(kRgb555, view16->kind);
    EXPECT_EQ(0, view16->hasAlpha);
    EXPECT_EQ(sixteen.rowBytes(), view16->rowBytes);
    view16->readPixel(3, 1, &p);
    EXPECT_EQ((RPixel{0, 0, 255, 255}), p);

    // Without a canvas the view still gets a kind, but no rows, and any read must answer opaque
    // black instead of touching memory.
    SBitmapCore* none = emptyBitmap();
    none->attachSource(nullptr, 5, 5);
    EXPECT_EQ(kArgb32, none->kind);
    EXPECT_EQ(0, none->rowBytes);
    none->readPixel(2, 2, &p);
    EXPECT_EQ((RPixel{0, 0, 0, 255}), p);
}

TEST_F(BitmapStore, UploadsOnceAndBindsTheLevelAsked)
{
    SBitmapCore* bitmap = argbBitmap(8, 8, std::vector<uint32_t>(64, 0xFF336699u));
    gpu.player = &player;
    // The first bind creates the texture and registers the bitmap with the interface. The last
    // argument is the level wanted, 0 being full size.
    ASSERT_TRUE(bitmap->bindTexture(&gpu, 0, 0));
    ASSERT_EQ(1u, gpu.bound.size());
    EXPECT_EQ(bitmap, gpu.bound[0]);
    EXPECT_EQ(1u, gpu.registered.count(bitmap));
    auto* rep = static_cast<FakeTextureRep*>(bitmap->textureRep);
    EXPECT_EQ(11, rep->allocatedFormat);
    // 8 pixels of 4 bytes make a stride of 32, and the first byte in memory is 0x99, the blue of
    // 0xFF336699.
    EXPECT_EQ(32, rep->uploadedStride);
    EXPECT_EQ(0x99, rep->firstPixel);
    // The upload locks the pixels for the copy and has to give that lock back.
    EXPECT_EQ(0u, bitmap->lockCount);

    // Two levels down: the 2 x 2 level, built from the full-size pixels.
    ASSERT_TRUE(bitmap->bindTexture(&gpu, 1, 2));
    SBitmapCore* level2 = bitmap->nextLevel->nextLevel;
    ASSERT_NE(nullptr, level2);
    EXPECT_EQ(level2, gpu.bound.back());
    EXPECT_EQ(0xFF336699u, wordAt(level2, 1, 1));
    // Levels are uploaded with the full-size bitmap's format.
    EXPECT_EQ(11, static_cast<FakeTextureRep*>(level2->textureRep)->allocatedFormat);
    EXPECT_EQ(0x20u, bitmap->textureFormatFlags(&gpu) & 0x20);
}

TEST_F(BitmapStore, BindingFallsBackToTheFullSizeThenSmallerLevels)
{
    SBitmapCore* bitmap = argbBitmap(8, 8, std::vector<uint32_t>(64, 0xFF000000u));
    gpu.player = &player;
    // Both levels are built in advance so that their addresses can be put into the failing set.
    SBitmapCore* level1 = bitmap->nextMipLevel(&player);
    SBitmapCore* level2 = level1->nextMipLevel(&player);
    gpu.failing = {level2, bitmap};
    // Level 2 is asked for and fails, the full size is tried next and fails too, and level 1 is
    // what gets bound.
    ASSERT_TRUE(bitmap->bindTexture(&gpu, 0, 2));
    EXPECT_EQ(level1, gpu.bound.back());

    // When no level can be had the bind fails.
    SBitmapCore* other = argbBitmap(4, 4, std::vector<uint32_t>(16, 0xFF000000u));
    SBitmapCore* half = other->nextMipLevel(&player);
    // A 4 x 4 bitmap has two smaller levels, 2 x 2 and 1 x 1. With all three failing, nothing is
    // left to fall back to.
    gpu.failing = {other, half, half->nextMipLevel(&player)};
    // Cleared so that the check for an empty list speaks of this bind alone.
    gpu.bound.clear();
    EXPECT_FALSE(other->bindTexture(&gpu, 0, 1));
    EXPECT_TRUE(gpu.bound.empty());
}

TEST_F(BitmapStore, FormatFlagsAddMipMapsForEvenSizes)
{
    // Format 11 sits above the low byte and 0x20 marks mip maps: 4 x 2 gives 0xB20. The odd width
    // 3 drops the flag and leaves 0xB00.
    SBitmapCore* even = argbBitmap(4, 2, {});
    EXPECT_EQ(11u << 8 | 0x20, even->textureFormatFlags(&gpu));
    SBitmapCore* odd = argbBitmap(3, 2, {});
    EXPECT_EQ(11u << 8, odd->textureFormatFlags(&gpu));
    SBitmapCore* noMips = emptyBitmap();
    // Both sides are even here, but the last argument forbids levels, so the flag stays away and
    // format 7 gives 0x700.
    ASSERT_TRUE(noMips->allocatePixels(kRgb555, 4, 4, nullptr, false, true));
    EXPECT_EQ(7u << 8, noMips->textureFormatFlags(&gpu));
}

TEST_F(BitmapStore, HandlesDeleteTheBitmapWithTheLastCount)
{
    auto* bitmap = new SBitmapCore();
    // A new handle starts with a count of 1 and enters itself in the bitmap's ref. The count then
    // runs 2, 1, 0, and the last release takes the bitmap along.
    auto* handle = new SBitmapCoreRef(bitmap);
    EXPECT_EQ(handle, bitmap->ref);
    handle->addRef();
    handle->release(false);
    EXPECT_EQ(1, handle->refCount);
    handle->release(false);  // deletes the bitmap (ASan would see a leak otherwise)

    // Destroying the bitmap while handles remain only detaches them.
    auto* shared = new SBitmapCore();
    auto* survivor = new SBitmapCoreRef(shared);
    survivor->addRef();
    // The count drops from 2 to 1 and core becomes null, so a holder of the remaining count can
    // see that the bitmap is gone.
    delete shared;  // takes the bitmap's own count as a detaching release
    EXPECT_EQ(nullptr, survivor->core);
    EXPECT_EQ(1, survivor->refCount);
    // With core already null, the last release has just the handle left to delete.
    survivor->release(true);
}

// A decompressor whose pixels tell where they were read: x is stored in green and y in blue. It
// counts its destructions through a pointer, since the object itself is gone by the time the test
// looks.
class FixedFrame final : public VideoDecompressor {
public:
    explicit FixedFrame(int* deletions) : m_deletions(deletions) {}
    ~FixedFrame() override { ++*m_deletions; }
    bool fetchFrameData(int32_t x, int32_t y, uint32_t* out) override
    {
        *out = 0xFF000000u | static_cast<uint32_t>(x) << 8 | static_cast<uint32_t>(y);
        return true;
    }
    // u and v are 16.16 fixed point, so the shift by 16 drops the fraction: u = 0x20000 starts at
    // x = 2.
    bool fetchFrameRow(int32_t u, int32_t v, int32_t count, uint32_t* out) override
    {
        for (int32_t i = 0; i < count; ++i)
            fetchFrameData((u >> 16) + i, v >> 16, out + i);
        return true;
    }

private:
    int* m_deletions;
};

TEST_F(BitmapStore, VideoFramesHoldOneCountOfTheirDecompressor)
{
    int deletions = 0;
    auto* first = new FixedFrame(&deletions);
    // A new decompressor starts at 0. This makes it 1, and the frame adds its own count below.
    first->retain();  // the video's own count
    SBitmapCore* frame = emptyBitmap();
    ASSERT_TRUE(frame->allocatePixels(kVideoFrame, 4, 3, nullptr, false, false));
    frame->setVideoDecompressor(first);
    // Setting the same decompressor again must neither add a count nor drop the last one, hence 2
    // and not 3.
    frame->setVideoDecompressor(first);
    EXPECT_EQ(2, first->refCount());
    RPixel p {};
    // Column 3 of row 2 is 0xFF000302, which reads as blue 2, green 3, red 0.
    frame->readPixel(9, 2, &p);  // clamped to x = 3
    EXPECT_EQ((RPixel{2, 3, 0, 255}), p);

    // Uploads copy the frame out of the decompressor.
    ASSERT_TRUE(frame->bindTexture(&gpu, 0, 0));
    // 4 pixels of 4 bytes, although the frame has no buffer of its own.
    EXPECT_EQ(16, static_cast<FakeTextureRep*>(frame->textureRep)->uploadedStride);

    auto* second = new FixedFrame(&deletions);
    // Replacing gives back the frame's count of the first, which lives on through the video's
    // count until that is released too.
    frame->setVideoDecompressor(second);
    EXPECT_EQ(1, first->refCount());
    first->release();
    EXPECT_EQ(1, deletions);
    // The second was never retained by the test, so the frame holds its one count and releasing
    // the pixels deletes it.
    frame->releasePixels(false);
    EXPECT_EQ(2, deletions);
    EXPECT_EQ(nullptr, frame->videoDecompressor);
}

TEST_F(BitmapStore, ReleaseDuringADecodeWaitsForItsCompletion)
{
    SBitmapCore* bitmap = argbBitmap(2, 2, {});
    // Stands in for a running decode. While the flag is set, releases and discards are merely
    // noted in the request fields, since the decoder may still be writing to the pixels.
    bitmap->decoding = 1;
    bitmap->releasePixels(true);
    bitmap->discardTexture(nullptr, false);
    EXPECT_NE(nullptr, bitmap->pixels);
    EXPECT_EQ(1, bitmap->releaseRequested);
    EXPECT_EQ(1, bitmap->releaseDropsLevels);
    EXPECT_EQ(1, bitmap->discardRequested);
    // The flag is cleared before finish, which then carries out what was noted meanwhile.
    bitmap->decoding = 0;

    BitmapDecodeJob job;
    job.init(bitmap, &player, nullptr);
    // Even a failed job has to honour the pending requests, and its failure must not ask the
    // player to quit.
    job.failed = 1;
    job.finish();
    EXPECT_EQ(nullptr, bitmap->pixels);
    EXPECT_EQ(0, bitmap->releaseRequested);
    EXPECT_EQ(0, bitmap->discardRequested);
    EXPECT_EQ(0, player.quitRequests);
}

TEST_F(BitmapStore, ALockWaitsForAPendingBackgroundDecode)
{
    swftest::DefineBitsLossless tag;
    tag.pixels = {0xFF, 1, 2, 3};
    SBitmapCore* bitmap = tagBitmap(swftest::defineBitsLossless(tag));
    bitmap->decode(&player, nullptr, false);
    // Asking for a single byte is enough to make the cache drop these pixels, so the lock below
    // has to decode them again.
    ASSERT_GT(cache().purgeBytes(1), 0u);
    ASSERT_EQ(nullptr, bitmap->pixels);

    // Set before the thread starts, so lockBits cannot find the flag clear before the worker has
    // had its turn.
    bitmap->decodePending = 1;
    std::atomic<bool> workerDone {false};
    std::thread worker([&] {
        // Gives the main thread time to reach its wait. The result does not depend on it: if the
        // worker is done first, the lock finds nothing pending.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        SBitmapLockScope scope(bitmap);
        // Set before the pending flag is cleared, and under the bitmap's lock, so a waiter that
        // gets through is bound to see it as true.
        workerDone = true;
        bitmap->decodePending = 0;
        bitmap->decodeDone.notifyAll();
    });
    bitmap->lockBits(false);
    // The lock came back only after the worker ended its decode, and then
    // decoded the pixels itself.
    EXPECT_TRUE(workerDone);
    EXPECT_NE(nullptr, bitmap->lockedPixels);
    bitmap->unlockBits();
    worker.join();
    EXPECT_EQ(0xFF010203u, wordAt(bitmap, 0, 0));
}

TEST_F(BitmapStore, TheDestructorReleasesTheMovieDataAndItsAccount)
{
    // The test has a collector of its own, so no other allocation moves externalBytes. It is
    // deleted last because the bitmaps report to it when they go.
    Krgc::GC* gc = new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeNonIncremental);
    const int64_t before = gc->policy().externalBytes;
    const std::vector<uint8_t> movie(1000, 0x11);
    // The block starts with the test's count, and each bitmap adds one to make 3. After the
    // release below, the two bitmaps alone keep it alive.
    SharedDataRef* block = ownedBlock(movie);
    auto* first = new SBitmapCore(block, 10, 20, gc);
    EXPECT_EQ(gc, block->owner);
    EXPECT_EQ(before + 1000, gc->policy().externalBytes);
    // The block already has an owner, so its 1000 bytes must not be added again.
    auto* second = new SBitmapCore(block, 40, 20, gc);
    EXPECT_EQ(before + 1000, gc->policy().externalBytes);  // told once, by the first owner
    SharedDataRef::release(block);
    EXPECT_EQ(2, block->refCount);
    delete first;
    EXPECT_EQ(before + 1000, gc->policy().externalBytes);
    delete second;  // the last count frees the bytes and tells the collector
    EXPECT_EQ(before, gc->policy().externalBytes);
    delete gc;
}

TEST_F(BitmapStore, ResetForgetsEverythingAndKeepsAFreshDataBlock)
{
    SBitmapCore* bitmap = tagBitmap(std::vector<uint8_t>{0x00, 0x00});
    ASSERT_TRUE(bitmap->allocatePixels(kArgb32, 2, 2, nullptr, false, false));
    // The buffer is freed by hand first, so reset must clear the pointer without freeing it a
    // second time.
    Krgc::systemFree(bitmap->pixels);
    bitmap->reset(true);
    EXPECT_EQ(nullptr, bitmap->pixels);
    EXPECT_EQ(0, bitmap->width());
    EXPECT_EQ(0, bitmap->bitsLength);
    // The old block is replaced by an empty one with a single count, so code that reads movieData
    // after a reset finds a block and not null.
    ASSERT_NE(nullptr, bitmap->movieData);
    EXPECT_EQ(1, bitmap->movieData->refCount);
    EXPECT_EQ(0, bitmap->movieData->length);
    EXPECT_EQ(nullptr, bitmap->movieData->data);
}

TEST_F(BitmapStore, AnOutOfMemoryAbortReleasesAHeldLockOnce)
{
    Krgc::GCHeap::instance()->setDestructionGate(1);
    SBitmapCore* bitmap = emptyBitmap();
    testing::internal::CaptureStdout();
    // Starts as true so that the false found afterwards can come from nothing but run, which
    // returns it when the abort cut the function short.
    bool completed = true;
    {
        Krgc::HeapEntryFrame frame;
        completed = frame.run([&] {
            // The lock may be entered again by the thread that holds it, so two scopes give a
            // count of 2. The abort has to undo both entries, yet release the mutex itself just
            // once.
            SBitmapLockScope outer(bitmap);
            SBitmapLockScope inner(bitmap);
            EXPECT_EQ(2u, bitmap->lock.enterCount());
            Krgc::GCHeap::instance()->abortOutOfMemory();
        });
    }
    EXPECT_EQ("error: out of memory\n", testing::internal::GetCapturedStdout());
    EXPECT_FALSE(completed);
    EXPECT_EQ(0u, bitmap->lock.enterCount());
    // The mutex is free: another thread takes it.
    std::atomic<bool> taken {false};
    // The check needs a second thread: the one that held the lock could enter it again even if it
    // had not been released. If it were still held, the join would hang.
    std::thread other([&] {
        SBitmapLockScope scope(bitmap);
        taken = true;
    });
    other.join();
    EXPECT_TRUE(taken);
}

TEST(Rgb555RowConverter, AddsTheOrderedDitherBeforeKeepingFiveBits)
{
    // Row 7 (matrix row 3: 0 6 1 5) from column 3: the dither is 5, 0, 6, 1.
    const uint32_t source[4] = {0xFFFF0000u, 0x8000FF00u, 0xFF0000FFu, 0xFF08F0FFu};
    // The dither is added to each 8-bit channel and the top five bits are kept. In the first pixel
    // red 255 + 5 saturates at 31, while green 0 + 5 stays below 8 and gives 0.
    uint16_t out[4] = {};
    initPixelConverters();
    convertRowDithered555(7, 3, 4, source, out);
    EXPECT_EQ(0x7C00, out[0]);
    // Alpha 0x80 has no influence: the green is neither scaled nor blended.
    EXPECT_EQ(0x03E0, out[1]);
    EXPECT_EQ(0x001F, out[2]);
    // 0x08 + 1 and 0xF0 + 1 keep 1 and 30; 0xFF saturates at 31.
    EXPECT_EQ((1 << 10) | (30 << 5) | 31, out[3]);
    // 0x07 + 5 reaches the next step where plain truncation would not.
    const uint32_t dark = 0xFF070707u;
    uint16_t dithered = 0;
    convertRowDithered555(7, 3, 1, &dark, &dithered);
    // 7 + 5 = 12, and 12 / 8 gives 1 in each channel, where 7 / 8 would give 0.
    EXPECT_EQ((1 << 10) | (1 << 5) | 1, dithered);
}

}  // namespace
}  // namespace raster_test
