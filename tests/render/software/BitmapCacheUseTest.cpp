// One bitmap of every tag kind living in the player's cache for 400 frames:
// locked in turn, purged under simulated memory pressure, decoded again
// pixel for pixel, and all gone from the totals once released.
#include <cstring>

#include <gtest/gtest.h>

#include "BitmapTest.h"
#include "host/cg/PngWriter.h"
#include "player/classic/model/SParser.h"
#include "render/software/BitmapCache.h"
#include "render/software/BitmapCacheItem.h"
#include "render/software/JpegReader.h"
#include "tests/support/media/GifWriter.h"
#include "tests/support/media/JpegWriter.h"
#include "tests/support/swf/SwfBitmapTags.h"

namespace raster_test {
namespace {

// The visible bytes of a bitmap's rows, read under a lock.
std::vector<uint8_t> visibleBytes(SBitmapCore* bitmap)
{
    std::vector<uint8_t> bytes;
    bitmap->lockBits(false);
    // A bitmap that yields no pixels under the lock gives an empty vector, so the comparison with
    // its reference fails instead of reading through a null pointer.
    if (bitmap->lockedPixels) {
        // Only width times the pixel size is copied from each row, so padding at a row's end can't
        // upset a comparison. The 10 x 6 indexed GIF gives 60 bytes, whatever its row stride.
        const size_t perPixel = bitmap->kind == kIndexed8 ? 1 : (bitmap->kind == kRgb555 ? 2 : 4);
        for (int32_t y = 0; y < bitmap->height(); ++y)
            bytes.insert(bytes.end(), bitmap->lockedRow(y), bitmap->lockedRow(y) + perPixel * bitmap->width());
    }
    bitmap->unlockBits();
    return bytes;
}

class BitmapCacheUse : public BitmapTest {};

TEST_F(BitmapCacheUse, BitmapsOfEveryTagKindSurviveFourHundredFramesOfPressure)
{
    mediatest::JpegOptions jpeg;
    jpeg.width = 32;
    jpeg.height = 24;
    const std::vector<uint8_t> image = mediatest::writeJpeg(jpeg);
    host::PngImage png;
    png.width = 20;
    png.height = 10;
    png.colorType = host::PngColorType::Rgba;
    mediatest::GifImage gif;
    gif.screenWidth = 10;
    gif.screenHeight = 6;
    gif.globalColors = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    mediatest::GifFrame frame;
    frame.width = 10;
    frame.height = 6;
    frame.minCodeSize = 2;
    for (int i = 0; i < 60; ++i)
        frame.indices.push_back(static_cast<uint8_t>(i % 4));
    gif.frames.push_back(frame);
    swftest::DefineBitsLossless lossless;
    lossless.width = 16;
    lossless.height = 16;
    for (int i = 0; i < 256; ++i)
        lossless.pixels.insert(lossless.pixels.end(), {0xFF, static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 9});
    swftest::DefineBitsLossless lossless2 = lossless;
    lossless2.version = 2;
    lossless2.format = swftest::kColorMapped8;
    // Every pixel holds index 1, so all of them show the second, half-transparent entry.
    lossless2.colorTable = {{1, 1, 1, 255}, {200, 100, 0, 128}};
    lossless2.pixels.assign(256, 1);
    swftest::JpegWithAlpha jpeg3;
    jpeg3.image = image;
    jpeg3.alpha.assign(32 * 24, 0x70);
    swftest::JpegWithAlpha jpeg4 = jpeg3;
    jpeg4.deblocking = 0x0100;

    mediatest::JpegOptions shared = jpeg;
    shared.seed = 3;
    const std::vector<uint8_t> tables = mediatest::writeJpegTablesOnly(shared);
    ParserOver tablesParserOver(tables);
    SParser& tablesParser = tablesParserOver.parser;
    JpegReader movieTables;
    bool fatal = false;
    ASSERT_TRUE(movieTables.begin(&tablesParser, &fatal));
    // The address belongs to no object. It serves only as the key under which the shared tables
    // are registered, and must not be dereferenced.
    ScriptPlayer* movie = reinterpret_cast<ScriptPlayer*>(uintptr_t {0x4000});
    player.jpegTables[movie] = &movieTables;

    // The order matters: later steps take index 0 for the bitmap that depends on the movie's
    // tables and index 1 for the 32-bit lossless one. The bitmaps and reference vectors run
    // parallel to this list.
    const std::vector<swftest::SwfTag> tags = {
        swftest::defineBits(1, mediatest::writeAbbreviatedJpeg(shared)),
        swftest::defineBitsLossless(lossless),
        swftest::defineBitsJpeg2(3, image),
        swftest::defineBitsJpeg2(4, host::writePng(png)),
        swftest::defineBitsJpeg2(5, mediatest::writeGif(gif)),
        swftest::defineBitsJpeg3(jpeg3),
        swftest::defineBitsLossless(lossless2),
        swftest::defineBitsJpeg4(jpeg4),
    };
    std::vector<SBitmapCore*> bitmaps;
    std::vector<std::vector<uint8_t>> reference;
    for (const swftest::SwfTag& tag : tags) {
        SBitmapCore* bitmap = tagBitmap(tag);
        // The header pass comes first, so the full decode has to work on a bitmap whose kind and
        // size are already set.
        decode(bitmap, true);
        decode(bitmap, false, movie);
        ASSERT_NE(nullptr, bitmap->pixels) << tag.code;
        bitmaps.push_back(bitmap);
        reference.push_back(visibleBytes(bitmap));
    }
    EXPECT_EQ(bitmaps.size(), cache().totalCount[BitmapCacheItem::kBitmapCoreKind]);

    int redecoded = 0;
    uint64_t purged = 0;
    for (int f = 0; f < 400; ++f) {
        cache().nextFrame();
        // Eight bitmaps take turns, so each one is locked 50 times over the 400 frames.
        const size_t which = static_cast<size_t>(f) % bitmaps.size();
        SBitmapCore* bitmap = bitmaps[which];
        // This has to be looked at before visibleBytes, whose lock brings purged pixels back.
        if (!bitmap->pixels)
            ++redecoded;
        ASSERT_EQ(reference[which], visibleBytes(bitmap)) << "frame " << f << ", tag " << tags[which].code;
        // A level of the lossless bitmap now and then.
        if (f % 50 == 7) {
            // Halving 16 x 16 gives 8 x 8 at four bytes a pixel, 256 bytes. It happens on frames
            // 7, 57 and so on up to 357.
            SBitmapCore* level = bitmaps[1]->nextMipLevel(&player);
            EXPECT_EQ(8 * 8 * 4u, visibleBytes(level).size());
        }
        // 13 shares no factor with the eight bitmaps, so the purges fall at shifting points of the
        // rotation.
        if (f % 13 == 12)
            purged += cache().purgeBytes(3000);
        // The last of these comes at frame 387, which leaves twelve frames, enough to lock each
        // bitmap once more.
        if (f % 97 == 96)
            purged += cache().purgeOlderThan(0xFFFFFFFFu);
    }
    EXPECT_GT(purged, 0u);
    EXPECT_GT(redecoded, 10);
    // The bitmap decoded with the movie's tables never left.
    EXPECT_NE(nullptr, bitmaps[0]->pixels);

    for (SBitmapCore* bitmap : bitmaps)
        destroy(bitmap);
    // The mip level made in the loop has no destroy call of its own, so the zero totals cover it
    // too.
    for (int k = 0; k < BitmapCache::kKinds; ++k) {
        EXPECT_EQ(0u, cache().totalSize[k]) << k;
        EXPECT_EQ(0u, cache().totalCount[k]) << k;
    }
    EXPECT_EQ(nullptr, cache().bmHead);
    EXPECT_EQ(nullptr, cache().bmTail);
}

}  // namespace
}  // namespace raster_test
