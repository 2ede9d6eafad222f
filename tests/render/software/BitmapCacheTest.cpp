// The bitmap cache (ageing, purging, totals) and the mip-map levels: the box
// filter, which bitmaps have levels, dirty rectangles, levels decoded
// straight from the tag at reduced size, and which pixels may be purged.
#include <cstring>

#include <gtest/gtest.h>

#include "BitmapTest.h"
#include "player/classic/model/SParser.h"
#include "render/software/BitmapCache.h"
#include "render/software/BitmapCacheItem.h"
#include "render/software/DownsampleRows.h"
#include "render/software/JpegReader.h"
#include "tests/support/media/JpegWriter.h"
#include "tests/support/raster/MemoryCanvas.h"
#include "tests/support/swf/SwfBitmapTags.h"

namespace raster_test {
namespace {

// An item of a chosen size that counts its purges.
class CountingItem final : public BitmapCacheItem {
public:
    CountingItem(BitmapCache* cache, uint64_t size, int32_t kind = 3) : BitmapCacheItem(cache, kind), size(size) {}
    // Unlinks here because byteSize can still be called: once the base destructor runs, a virtual
    // call no longer reaches this class and the size to subtract would be out of reach.
    ~CountingItem() override { removeFromCache(); }
    uint64_t byteSize() override { return size; }
    bool canPurge() override { return purgeable; }
    // Unlinks itself as well as counting, so a purged item drops out of the cache's totals, while
    // the object and its counter stay readable for the checks.
    void purge() override
    {
        ++purges;
        removeFromCache();
    }

    uint64_t size;
    // Cleared by a test to make the item refuse purging, as a bitmap in use would.
    bool purgeable = true;
    int32_t purges = 0;
};

class BitmapCaching : public BitmapTest {};

TEST_F(BitmapCaching, TotalsFollowAddsAndRemovesByKind)
{
    CountingItem a(&cache(), 100, 3), b(&cache(), 40, 4), zero(&cache(), 0, 3);
    a.moveToFront();
    // Linking b after a puts b at the head, so the second move of a has a visible effect: a
    // returns to the head and b becomes the tail.
    b.moveToFront();
    a.moveToFront();  // already linked: counted once
    // Slot 0 of totalSize sums over the kinds, here 100 + 40. Slot 0 of totalCount has no such
    // role and stays 0.
    EXPECT_EQ(140u, cache().totalSize[0]);
    EXPECT_EQ(100u, cache().totalSize[3]);
    EXPECT_EQ(1u, cache().totalCount[3]);
    EXPECT_EQ(1u, cache().totalCount[4]);
    EXPECT_EQ(0u, cache().totalCount[0]);
    EXPECT_EQ(&a, cache().bmHead);
    EXPECT_EQ(&b, cache().bmTail);

    // An item of size 0 unlinks without touching the totals.
    zero.moveToFront();
    // Linking the empty item does raise the count, from 1 to 2. Only its removal goes unrecorded,
    // which is why the 2 is still there afterwards.
    EXPECT_EQ(2u, cache().totalCount[3]);
    zero.removeFromCache();
    EXPECT_EQ(2u, cache().totalCount[3]);
    EXPECT_EQ(140u, cache().totalSize[0]);
    EXPECT_EQ(&a, cache().bmHead);

    a.removeFromCache();
    a.removeFromCache();  // an unlinked item is left alone
    EXPECT_EQ(40u, cache().totalSize[0]);
    // The 1 left over belongs to the empty item, as no item of kind 3 is linked by now. With sizes
    // of 0 in play, totalCount is not the number of linked items.
    EXPECT_EQ(1u, cache().totalCount[3]);
    EXPECT_EQ(&b, cache().bmHead);
    EXPECT_EQ(&b, cache().bmTail);
}

// Bitmaps can outlive the player's cache (a collected bitmap is released when
// the heap goes): every item made with the cache, linked, unlinked or never
// linked, forgets it, and releasing them afterwards reaches nothing freed.
TEST(BitmapCacheLifetime, ItemsOutlivingTheCacheForgetIt)
{
    // The cache and its items are allocated by hand because the test depends on the order of the
    // deletes: one item before the cache, three after it.
    auto* cache = new BitmapCache;
    auto* linked = new CountingItem(cache, 10);
    auto* unlinked = new CountingItem(cache, 20);
    auto* never = new CountingItem(cache, 30);
    auto* gone = new CountingItem(cache, 40);
    linked->moveToFront();
    unlinked->moveToFront();
    gone->moveToFront();
    unlinked->removeFromCache();
    delete gone;  // an item that goes first leaves the cache's registry
    // 10 + 20 + 40 were linked; the explicit removal took off 20 and the delete 40. The item of 30
    // was never linked and never counted.
    EXPECT_EQ(10u, cache->totalSize[0]);
    // At this point one item is still linked and two are only known to the cache. All three must
    // have their cache pointer cleared here, or their destructors would unlink from freed memory.
    delete cache;
    for (CountingItem* item : {linked, unlinked, never}) {
        EXPECT_EQ(nullptr, item->cache);
        EXPECT_FALSE(item->isLinked());
        item->moveToFront();  // no cache: nothing to reach
        item->removeFromCache();
        EXPECT_FALSE(item->isLinked());
        delete item;
    }
}

TEST_F(BitmapCaching, TouchMovesToTheHeadAndStampsTheFrame)
{
    CountingItem a(&cache(), 1), b(&cache(), 1), loose(&cache(), 1);
    a.moveToFront();
    b.moveToFront();
    // Set after the items are linked, so that a stamp of 42 can come only from the touches below.
    cache().frameCount = 42;
    cache().touch(&a);
    EXPECT_EQ(&a, cache().bmHead);
    EXPECT_EQ(&b, cache().bmTail);
    EXPECT_EQ(42u, a.lastUsed);
    cache().touch(&loose);  // not linked: only stamped
    EXPECT_EQ(42u, loose.lastUsed);
    EXPECT_FALSE(loose.isLinked());
    // A null item must be accepted and ignored.
    cache().touch(nullptr);
}

TEST_F(BitmapCaching, ItemsAgeOutAfterTheGleanCount)
{
    // The clock is set before the item exists, so its age counts from frame 10.
    cache().frameCount = 10;
    CountingItem old(&cache(), 8);
    old.moveToFront();
    while (cache().frameCount < 310)
        cache().nextFrame();
    // At frame 310 the item has gone exactly 300 frames unused and is still kept; the limit has to
    // be exceeded, not just reached.
    EXPECT_EQ(0, old.purges);
    cache().nextFrame();  // 311: 301 frames unused
    EXPECT_EQ(311u, cache().frameCount);
    EXPECT_EQ(1, old.purges);
    EXPECT_EQ(0u, cache().totalSize[0]);
}

TEST_F(BitmapCaching, TheWrappingClockPurgesEverything)
{
    cache().frameCount = 5;
    // The three are linked in the order a, kept, b, which leaves the refusing item in the middle
    // of the list. The purge has to step over it and go on to reach both others.
    CountingItem a(&cache(), 8), b(&cache(), 8), kept(&cache(), 8);
    a.moveToFront();
    kept.moveToFront();
    b.moveToFront();
    kept.purgeable = false;
    // One step before the 32-bit counter overflows. After the wrap to 0 the old stamps are larger
    // than the clock, so ages can't be worked out from them any more.
    cache().frameCount = 0xFFFFFFFFu;
    cache().nextFrame();
    EXPECT_EQ(0u, cache().frameCount);
    EXPECT_EQ(1, a.purges);
    EXPECT_EQ(1, b.purges);
    EXPECT_EQ(0, kept.purges);
    EXPECT_EQ(&kept, cache().bmHead);
}

TEST_F(BitmapCaching, PurgingBytesStopsOnceEnoughIsFreed)
{
    CountingItem oldest(&cache(), 10), middle(&cache(), 20), newest(&cache(), 30);
    oldest.moveToFront();
    middle.moveToFront();
    newest.moveToFront();
    // A request for nothing must free nothing, even though purgeable items are linked.
    EXPECT_EQ(0u, cache().purgeBytes(0));
    EXPECT_EQ(0, oldest.purges);
    middle.purgeable = false;
    // The walk starts with the least recently linked item: 10 bytes are short of 11, the 20 are
    // refused, and the 30 bring the sum to 40. The result is what was really freed, which can be
    // well above the request.
    EXPECT_EQ(40u, cache().purgeBytes(11));
    EXPECT_EQ(1, oldest.purges);
    EXPECT_EQ(0, middle.purges);
    EXPECT_EQ(1, newest.purges);
    EXPECT_EQ(20u, cache().totalSize[0]);
    // The walk's saved position must not be left pointing at an item once the purge is over.
    EXPECT_EQ(nullptr, cache().nextCollectPtr);
    EXPECT_EQ(0u, cache().purgeOlderThan(0xFFFFFFFFu));
}

TEST(DownsampleRows, AveragesTwoByTwoBlocksOfEachKind)
{
    // Kind 5: blue 0, 1, 2, 1 averages to 1; 1, 1, 1, 0 to 0.
    const uint32_t argb32[2][4] = {{0xFF000000u, 0xFF000001u, 0xFF000001u, 0xFF000001u},
                                   {0xFF000002u, 0xFF000001u, 0xFF000001u, 0xFF000000u}};
    uint32_t out[2] = {7, 7};
    // The fields run xmin, xmax, ymin, ymax, and the rectangle counts destination pixels: two
    // columns and one row here, read from four columns and two rows of source.
    const SRECT two {0, 2, 0, 1};
    // The row sizes are in bytes: 16 for four source words, 8 for two destination words. The sums
    // are 4 and 3, and the remainder of the division by 4 is dropped.
    downsampleRows(reinterpret_cast<const uint8_t*>(argb32), 16, kArgb32, reinterpret_cast<uint8_t*>(out), 8, &two, nullptr);
    EXPECT_EQ(0xFF000001u, out[0]);
    EXPECT_EQ(0xFF000000u, out[1]);

    // Kind 3 through the table, kind 4 through the five-bit expansion.
    const uint8_t indices[2][4] = {{0, 1, 0, 0}, {1, 1, 0, 0}};
    const uint32_t table[2] = {0x00000000u, 0xFFFF8040u};
    // The colours are averaged, not the indices. The first block has index 1 three times and index
    // 0 once: 3 x 0xFF / 4 = 0xBF, 3 x 0x80 / 4 = 0x60 and 3 x 0x40 / 4 = 0x30. Alpha is averaged
    // like the other components.
    downsampleRows(&indices[0][0], 4, kIndexed8, reinterpret_cast<uint8_t*>(out), 8, &two, table);
    EXPECT_EQ(0xBFBF6030u, out[0]);
    EXPECT_EQ(0u, out[1]);
    const uint16_t fifteen[2][2] = {{0x7FFF, 0x7FFF}, {0, 0}};
    const SRECT one {0, 1, 0, 1};
    // Five bits of ones expand to 0xFF, so two white and two black pixels give 2 x 255 / 4 = 127,
    // or 0x7F. Alpha stays 0xFF because this kind is opaque.
    downsampleRows(reinterpret_cast<const uint8_t*>(fifteen), 4, kRgb555, reinterpret_cast<uint8_t*>(out), 8, &one, nullptr);
    EXPECT_EQ(0xFF7F7F7Fu, out[0]);

    // Kinds 0 and 6 leave the destination alone.
    out[0] = 0x12345678u;
    downsampleRows(&indices[0][0], 4, kIndexed1, reinterpret_cast<uint8_t*>(out), 8, &one, table);
    downsampleRows(&indices[0][0], 4, kVideoFrame, reinterpret_cast<uint8_t*>(out), 8, &one, table);
    EXPECT_EQ(0x12345678u, out[0]);
}

TEST_F(BitmapCaching, LevelsExistForEvenSizesDownToTheFirstOddOne)
{
    EXPECT_EQ(nullptr, argbBitmap(1, 1, {})->nextMipLevel(&player));
    // One odd side is enough to rule a level out, although the height of 4 could be halved.
    EXPECT_EQ(nullptr, argbBitmap(5, 4, {})->nextMipLevel(&player));
    SBitmapCore* noMips = emptyBitmap();
    // An 8 x 8 bitmap could be halved, so the null below comes from the flags it is allocated with
    // and not from its size.
    ASSERT_TRUE(noMips->allocatePixels(kArgb32, 8, 8, nullptr, false, true));
    EXPECT_EQ(nullptr, noMips->nextMipLevel(&player));

    SBitmapCore* bitmap = argbBitmap(6, 10, {});
    // Set before the level is created, since the level takes the flag over from its parent.
    bitmap->hasAlpha = 1;
    SBitmapCore* level = bitmap->nextMipLevel(&player);
    ASSERT_NE(nullptr, level);
    // The level is created once and handed out again on later calls; callers may hold on to the
    // pointer.
    EXPECT_EQ(level, bitmap->nextMipLevel(&player));
    EXPECT_EQ(3, level->width());
    EXPECT_EQ(5, level->height());
    EXPECT_EQ(12, level->rowBytes);
    EXPECT_EQ(bitmap, level->parentLevel);
    EXPECT_EQ(1, level->hasAlpha);
    // Creating a level fixes its size and row length only. Its pixels come later, from
    // buildMipLevel or a lock.
    EXPECT_EQ(nullptr, level->pixels);
    EXPECT_EQ(nullptr, level->nextMipLevel(&player));
}

TEST_F(BitmapCaching, LevelsAreBoxFilteredFromTheNearestLevelWithPixels)
{
    // The first two 2 x 2 blocks differ in blue: words 0, 1, 8 and 9 hold 0, 1, 2, 1, and words 2,
    // 3, 10 and 11 hold 1, 1, 1, 0.
    std::vector<uint32_t> words(64, 0xFF000000u);
    words[0] = 0xFF000000u;
    words[1] = 0xFF000001u;
    words[8] = 0xFF000002u;
    words[9] = 0xFF000001u;
    words[2] = words[3] = words[10] = 0xFF000001u;
    words[11] = 0xFF000000u;
    SBitmapCore* bitmap = argbBitmap(8, 8, words);
    SBitmapCore* level = bitmap->nextMipLevel(&player);
    level->buildMipLevel(nullptr);
    ASSERT_NE(nullptr, level->pixels);
    EXPECT_EQ(0xFF000001u, wordAt(level, 0, 0));
    EXPECT_EQ(0xFF000000u, wordAt(level, 1, 0));
    EXPECT_EQ(1u, cache().totalCount[BitmapCacheItem::kMipMapKind]);
    // 4 x 4 pixels of 4 bytes.
    EXPECT_EQ(64u, cache().totalSize[BitmapCacheItem::kMipMapKind]);

    // Two levels down in one go: the 2 x 2 level from the full size.
    SBitmapCore* quarter = level->nextMipLevel(&player);
    // With the middle level emptied, the nearest pixels above the 2 x 2 level are the full-size
    // ones. The build must use those without filling the middle level in passing.
    level->releasePixels(false);
    quarter->buildMipLevel(nullptr);
    EXPECT_EQ(nullptr, level->pixels);
    // (0 + 1 + 2 + 1) >> 2 = 1 and (1 + 1 + 1 + 0) >> 2 = 0 average to 0.
    EXPECT_EQ(0xFF000000u, wordAt(quarter, 0, 0));

    // A purged level comes back on its next lock.
    EXPECT_GT(cache().purgeBytes(1), 0u);
    EXPECT_EQ(nullptr, quarter->pixels);
    EXPECT_EQ(0xFF000000u, wordAt(quarter, 1, 1));
}

TEST_F(BitmapCaching, DirtyRectanglesHalveTowardsZero)
{
    SBitmapCore* bitmap = argbBitmap(8, 8, std::vector<uint32_t>(64, 0xFF000010u));
    SBitmapCore* level = bitmap->nextMipLevel(&player);
    SBitmapCore* smallest = level->nextMipLevel(&player);
    // Both levels get pixels before the bitmap changes, so a level that missed the dirty rectangle
    // would still show the old 0x10.
    level->buildMipLevel(nullptr);
    smallest->buildMipLevel(nullptr);
    // The top left 2 x 2 pixels change.
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x)
            std::memcpy(bitmap->pixels + y * bitmap->rowBytes + x * 4, "\x80\x00\x00\xFF", 4);
    // xmax -1 halves to 0 (towards zero), so column 0 is built again.
    const SRECT dirty {-3, -1, 0, 1};
    // The pixels were written directly, which the levels can't notice; they are rebuilt only where
    // a rectangle reports the change.
    bitmap->markMipLevelsDirty(&dirty);
    EXPECT_EQ(0xFF000080u, wordAt(level, 0, 0));
    EXPECT_EQ(0xFF000010u, wordAt(level, 1, 0));
    // The next level saw (0, 0, 0, 0): (0x80 + 0x10 x 3) / 4.
    EXPECT_EQ(0xFF00002Cu, wordAt(smallest, 0, 0));

    // Levels without pixels are skipped; their smaller levels still get the rectangle.
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x)
            std::memcpy(bitmap->pixels + y * bitmap->rowBytes + x * 4, "\x00\x00\x00\xFF", 4);
    level->releasePixels(false);
    const SRECT corner {0, 1, 0, 1};
    bitmap->markMipLevelsDirty(&corner);
    EXPECT_EQ(nullptr, level->pixels);
    // The middle level has no pixels, so this one is built from the full size: four pixels of 0
    // and twelve of 0x10 average to 0x0C.
    EXPECT_EQ(0xFF00000Cu, wordAt(smallest, 0, 0));
}

// A 64 x 64 lossless tag of a pattern, format 5 with alpha or format 3.
swftest::SwfTag patternTag(uint8_t format, uint16_t size = 64)
{
    swftest::DefineBitsLossless tag;
    tag.version = 2;
    tag.format = format;
    tag.width = tag.height = size;
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            if (format == swftest::kColorMapped8) {
                tag.pixels.push_back(static_cast<uint8_t>((x * 7 + y * 3) % 5));
            } else {
                // Alpha runs from 128 to 255. It is never 0, so the remainders below are defined,
                // and they keep each colour component under its alpha, as premultiplied pixels
                // require.
                const uint8_t a = static_cast<uint8_t>(128 + (x + y) % 128);
                tag.pixels.insert(tag.pixels.end(), {a, static_cast<uint8_t>(x * 3 % a), static_cast<uint8_t>(y * 5 % a),
                                                     static_cast<uint8_t>((x ^ y) % a)});
            }
        }
    }
    if (format == swftest::kColorMapped8)
        tag.colorTable = {{10, 20, 30, 255}, {200, 100, 50, 255}, {0, 0, 0, 0}, {60, 60, 60, 128}, {1, 2, 3, 4}};
    return swftest::defineBitsLossless(tag);
}

// The level `depth` halvings down, created along the way.
SBitmapCore* levelOf(SBitmapCore* bitmap, int32_t depth, RasterPlayerServices* player)
{
    SBitmapCore* level = bitmap;
    // Stops at the end of the chain: a bitmap with too few even halvings gives null, and a depth
    // of 0 gives the bitmap itself.
    for (int32_t i = 0; i < depth && level; ++i)
        level = level->nextMipLevel(player);
    return level;
}

TEST_F(BitmapCaching, LosslessLevelsDecodeStraightFromTheTag)
{
    for (const uint8_t format : {swftest::kRgb32, swftest::kColorMapped8}) {
        const swftest::SwfTag tag = patternTag(format);
        SBitmapCore* reference = tagBitmap(tag);
        decode(reference);
        ASSERT_NE(nullptr, reference->pixels);
        for (int32_t depth = 1; depth <= 3; ++depth) {
            // A fresh bitmap for each depth, so that no level built for a smaller depth can serve
            // as the source.
            SBitmapCore* bitmap = tagBitmap(tag);
            // Decoded this way the bitmap knows its size, which the levels need, but holds no
            // pixels.
            decode(bitmap, true);
            SBitmapCore* level = levelOf(bitmap, depth, &player);
            ASSERT_NE(nullptr, level);
            const std::vector<uint32_t> reduced = allWords(level);
            EXPECT_EQ(nullptr, bitmap->pixels) << "the full size is never decoded";
            EXPECT_EQ(64 >> depth, level->width());
            // The same as filtering the full decode level by level.
            SBitmapCore* filtered = levelOf(reference, depth, &player);
            // The words must match exactly, so the reduced decode may not round differently from
            // the two-by-two filter.
            EXPECT_EQ(allWords(filtered), reduced) << int(format) << " depth " << depth;
            EXPECT_EQ(1, level->hasAlpha);
        }
    }
}

TEST_F(BitmapCaching, JpegLevelsDecodeAtTheLibrarysScale)
{
    mediatest::JpegOptions o;
    o.width = o.height = 64;
    o.seed = 5;
    const std::vector<uint8_t> image = mediatest::writeJpeg(o);
    swftest::JpegWithAlpha jpeg3;
    jpeg3.image = image;
    // The left half is opaque and the right half has alpha 64 to 70. The border at column 32 is a
    // multiple of 2, 4 and 8, so no averaged block mixes the halves.
    for (uint32_t i = 0; i < 64 * 64; ++i)
        jpeg3.alpha.push_back(static_cast<uint8_t>(i % 64 < 32 ? 255 : 64 + i % 7));
    for (const bool withAlpha : {false, true}) {
        const swftest::SwfTag tag = withAlpha ? swftest::defineBitsJpeg3(jpeg3) : swftest::defineBitsJpeg2(1, image);
        for (const int32_t factor : {2, 4, 8}) {
            SBitmapCore* bitmap = tagBitmap(tag);
            decode(bitmap, true);
            // The factor is 2 to the power of the depth: 8 is three halvings.
            SBitmapCore* level = levelOf(bitmap, factor == 2 ? 1 : (factor == 4 ? 2 : 3), &player);
            const std::vector<uint32_t> reduced = allWords(level);
            EXPECT_EQ(nullptr, bitmap->pixels);
            ASSERT_EQ(size_t(64 / factor) * (64 / factor), reduced.size());

            // libjpeg's own scaled decode of the image.
            ParserOver parserOver(image);
            SParser& parser = parserOver.parser;
            JpegReader reader;
            bool fatal = false;
            ASSERT_TRUE(reader.begin(&parser, &fatal));
            SBitmapCore* scaled = emptyBitmap();
            ASSERT_TRUE(reader.decode(scaled, &fatal, 0, false, factor));
            std::vector<uint32_t> expected = allWords(scaled);
            if (withAlpha) {
                // The plane averaged over each factor x factor block.
                for (int32_t y = 0; y < 64 / factor; ++y) {
                    for (int32_t x = 0; x < 64 / factor; ++x) {
                        uint32_t sum = 0;
                        for (int32_t j = 0; j < factor; ++j)
                            for (int32_t i = 0; i < factor; ++i)
                                sum += jpeg3.alpha[(y * factor + j) * 64 + x * factor + i];
                        // For example, factor 2 at x = 16, y = 0 covers alphas 68, 69, 69 and 70:
                        // 276 / 4 = 69.
                        const uint32_t a = sum / (factor * factor);
                        uint32_t& w = expected[y * (64 / factor) + x];
                        // Components are capped at alpha, not multiplied by it: 200 under an alpha
                        // of 69 becomes 69, while 50 stays 50.
                        const auto lowered = [a](uint32_t c) { return c > a ? a : c; };
                        w = a << 24 | lowered((w >> 16) & 0xFF) << 16 | lowered((w >> 8) & 0xFF) << 8 | lowered(w & 0xFF);
                    }
                }
            }
            EXPECT_EQ(expected, reduced) << factor << (withAlpha ? " with alpha" : "");
            EXPECT_EQ(withAlpha ? 1 : 0, level->hasAlpha);
        }
    }
}

TEST_F(BitmapCaching, OnlyFactorsTwoFourAndEightDecodeReduced)
{
    // 48 divides evenly by 1, 2, 3 and 4, so the refusals below are not caused by a remainder.
    SBitmapCore* bitmap = tagBitmap(patternTag(swftest::kRgb32, 48));
    decode(bitmap, true);
    SBitmapCore* level = bitmap->nextMipLevel(&player);
    EXPECT_FALSE(level->decodeReduced(bitmap, 3));
    EXPECT_FALSE(level->decodeReduced(bitmap, 1));
    // 48 / 4 = 12, while this level is 24 pixels wide.
    EXPECT_FALSE(level->decodeReduced(bitmap, 4));  // not this level's size
    EXPECT_TRUE(level->decodeReduced(bitmap, 2));
    EXPECT_EQ(24, level->width());
}

TEST_F(BitmapCaching, LevelsFarBelowBuildInStepsOfThreeHalvings)
{
    const swftest::SwfTag tag = patternTag(swftest::kRgb32, 128);
    SBitmapCore* reference = tagBitmap(tag);
    decode(reference);
    SBitmapCore* bitmap = tagBitmap(tag);
    decode(bitmap, true);
    // 128 halved five times is 4. The largest reduced decode, by 8, reaches only 16, and the
    // remaining two halvings are filtered from there.
    SBitmapCore* deep = levelOf(bitmap, 5, &player);
    ASSERT_NE(nullptr, deep);
    EXPECT_EQ(4, deep->width());
    EXPECT_EQ(allWords(levelOf(reference, 5, &player)), allWords(deep));
    EXPECT_EQ(nullptr, bitmap->pixels);
    // The level three halvings down was decoded on the way.
    EXPECT_NE(nullptr, levelOf(bitmap, 3, &player)->pixels);
}

TEST_F(BitmapCaching, LevelsOfUndecodableBitmapsStayOutOfTheCache)
{
    std::vector<uint8_t> broken = patternTag(swftest::kRgb32, 8).bytes();
    SBitmapCore* bitmap = tagBitmap(broken);
    decode(bitmap, true);
    // Overwritten only after the bitmap has its size; otherwise there would be no level to lock.
    // Offset 6 skips the long tag header and 2 more bytes the character id.
    bitmap->movieData->data[bitmap->bitsData + 6 + 2] = 0xFF;  // the format byte
    SBitmapCore* level = bitmap->nextMipLevel(&player);
    // The lock fails and leaves no pixels, yet it is still paired with an unlock.
    level->lockBits(false);
    EXPECT_EQ(nullptr, level->lockedPixels);
    level->unlockBits();
    EXPECT_EQ(0u, cache().totalCount[BitmapCacheItem::kMipMapKind]);
}

TEST_F(BitmapCaching, PurgingRespectsLocksOnSeveralProcessors)
{
    SBitmapCore* bitmap = tagBitmap(patternTag(swftest::kRgb32, 8));
    decode(bitmap);
    ASSERT_NE(nullptr, bitmap->cacheItem);
    bitmap->lockBits(false);
    player.processors = 4;
    // The lock stays held while the processor count changes. It protects the pixels only with
    // several processors, and the count is read when canPurge is called, not when the lock is
    // taken.
    EXPECT_FALSE(bitmap->cacheItem->canPurge());
    player.processors = 1;
    EXPECT_TRUE(bitmap->cacheItem->canPurge());
    bitmap->unlockBits();
    player.processors = 4;
    EXPECT_TRUE(bitmap->cacheItem->canPurge());

    // Mip-map levels follow the same rule through their own cache item.
    SBitmapCore* level = bitmap->nextMipLevel(&player);
    level->buildMipLevel(nullptr);
    level->lockBits(false);
    EXPECT_FALSE(level->cacheItem->canPurge());
    player.processors = 1;
    EXPECT_TRUE(level->cacheItem->canPurge());
    level->unlockBits();
    level->releasePixels(false);
    // One processor and no lock would allow a purge; the missing pixels alone make the answer
    // false.
    EXPECT_FALSE(level->cacheItem->canPurge());  // nothing there to purge
}

}  // namespace
}  // namespace raster_test
