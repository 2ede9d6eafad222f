// Decoding SWF bitmap tags: lossless formats and their byte orders, JPEG
// images with alpha planes and deblocking, PNG and GIF data inside JPEG-
// family tags, DefineBits with the movie's shared tables, header-only
// decodes, refused formats and fatal headers.
#include <cstring>

#include <gtest/gtest.h>

#include "BitmapTest.h"
#include "host/cg/PngWriter.h"
#include "host/cg/ZlibCompress.h"
#include "player/classic/model/SParser.h"
#include "render/software/BitmapCache.h"
#include "render/software/BitmapCacheItem.h"
#include "render/software/BitmapDecodeJob.h"
#include "render/software/JpegReader.h"
#include "render/software/PNGReader.h"
#include "tests/support/media/GifWriter.h"
#include "tests/support/media/JpegWriter.h"
#include "tests/support/swf/SwfBitmapTags.h"

namespace raster_test {
namespace {

using swftest::DefineBitsLossless;
using swftest::JpegWithAlpha;

// Each n gives a different address, 0x1010 for 1 and 0x1020 for 2, with no object behind it. The
// result is good only as a key into the player's table map.
ScriptPlayer* standInMovie(int n)
{
    return reinterpret_cast<ScriptPlayer*>(static_cast<uintptr_t>(0x1000 + 0x10 * n));
}

// Storing RGB directly at quality 100 lets a flat colour come back exactly, so the tests can
// compare whole pixel words without a tolerance.
std::vector<uint8_t> flatRgbJpeg(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b)
{
    mediatest::JpegOptions o;
    o.width = width;
    o.height = height;
    o.color = mediatest::JpegColor::Rgb;
    o.quality = 100;
    for (uint32_t i = 0; i < width * height; ++i)
        o.pixels.insert(o.pixels.end(), {r, g, b});
    return mediatest::writeJpeg(o);
}

// The fixture owns a single job and runJob returns a reference to it. A second call overwrites the
// flags of the first, so a test must check one run's result before it starts the next.
class DecodingTags : public BitmapTest {
protected:
    // A job run by hand, for the flags a synchronous decode does not show.
    BitmapDecodeJob& runJob(SBitmapCore* bitmap, bool headerOnly, ScriptPlayer* movie = nullptr)
    {
        // The calls must keep this order: the job is bound to its bitmap, player and movie, then
        // told whether to stop at the header, then stepped and finished. The parser is detached
        // last, and the failed and fatal flags stay readable afterwards.
        m_job.init(bitmap, &player, movie);
        m_job.begin(headerOnly);
        m_job.step();
        m_job.finish();
        m_job.parser.detach();
        return m_job;
    }

private:
    BitmapDecodeJob m_job;
};

TEST_F(DecodingTags, LosslessPixelsBecomeNativeWords)
{
    DefineBitsLossless argbTag;
    argbTag.version = 2;
    // The stream holds alpha, red, green and blue in that order, and they become the word
    // 0x80402010 with alpha in the top byte.
    argbTag.pixels = {0x80, 0x40, 0x20, 0x10};
    SBitmapCore* withAlpha = tagBitmap(swftest::defineBitsLossless(argbTag));
    decode(withAlpha);
    EXPECT_EQ(kArgb32, withAlpha->kind);
    EXPECT_EQ(0x80402010u, wordAt(withAlpha, 0, 0));
    EXPECT_EQ(1, withAlpha->hasAlpha);

    // Format 4: big-endian words, so 7C 00 is pure red.
    DefineBitsLossless fifteen;
    fifteen.format = swftest::kRgb15;
    fifteen.pixels = {0x7C, 0x00};
    SBitmapCore* red = tagBitmap(swftest::defineBitsLossless(fifteen));
    decode(red);
    ASSERT_EQ(kRgb555, red->kind);
    RPixel p {};
    // readPixel is called between lockBits and unlockBits, since it needs the pixels held in
    // place. The five red bits, 31, widen to 255, and red is the third member of the expected
    // RPixel.
    red->lockBits(false);
    red->readPixel(0, 0, &p);
    red->unlockBits();
    EXPECT_EQ((RPixel{0, 0, 255, 255}), p);
    EXPECT_EQ(0, red->hasAlpha);

    // DefineBitsLossless keeps the first byte of 32-bit pixels as it comes.
    DefineBitsLossless rgb;
    // The zero in the top byte is not raised to 0xFF, although the bitmap counts as opaque. Code
    // that reads such words has to go by hasAlpha and not by the top byte.
    rgb.pixels = {0x00, 0x11, 0x22, 0x33};
    SBitmapCore* plain = tagBitmap(swftest::defineBitsLossless(rgb));
    decode(plain);
    EXPECT_EQ(0x00112233u, wordAt(plain, 0, 0));
    EXPECT_EQ(0, plain->hasAlpha);
}

TEST_F(DecodingTags, ColourMappedRowsArePaddedToFourBytes)
{
    // A row one pixel wide takes one index byte and three bytes of padding, hence the rowBytes of
    // 4 below.
    DefineBitsLossless mapped;
    mapped.format = swftest::kColorMapped8;
    mapped.width = 1;
    mapped.height = 2;
    mapped.colorTable = {{10, 20, 30}, {40, 50, 60}};
    mapped.pixels = {1, 0};
    SBitmapCore* bitmap = tagBitmap(swftest::defineBitsLossless(mapped));
    decode(bitmap);
    ASSERT_EQ(kIndexed8, bitmap->kind);
    EXPECT_EQ(4, bitmap->rowBytes);
    EXPECT_EQ(1, byteAt(bitmap, 0, 0));
    EXPECT_EQ(0, byteAt(bitmap, 0, 1));
    // The entry 40, 50, 60 is 28, 32, 3C in hex, and a table without alpha gets FF on top.
    EXPECT_EQ(0xFF28323Cu, bitmap->colorTable->colors[1]);

    // Unpadded rows put the second row's index into the first row's padding.
    mapped.padRows = false;
    // The pixel data is now just the two bytes 1 and 0. The first row wants four bytes and takes
    // both, so nothing is left for the second row.
    SBitmapCore* unpadded = tagBitmap(swftest::defineBitsLossless(mapped));
    decode(unpadded);
    EXPECT_EQ(1, byteAt(unpadded, 0, 0));
    EXPECT_EQ(0, byteAt(unpadded, 0, 1));  // the stream ended: the row is cleared

    // DefineBitsLossless2 tables carry alpha.
    mapped.version = 2;
    mapped.padRows = true;
    mapped.colorTable = {{10, 20, 30, 0x40}, {40, 50, 60, 0xFF}};
    SBitmapCore* translucent = tagBitmap(swftest::defineBitsLossless(mapped));
    decode(translucent);
    // The colours 10, 20, 30 stay as 0A, 14, 1E under an alpha of 40: they are not multiplied by
    // it. One entry below full alpha is enough here for the bitmap to report alpha.
    EXPECT_EQ(0x400A141Eu, translucent->colorTable->colors[0]);
    EXPECT_EQ(1, translucent->hasAlpha);
}

TEST_F(DecodingTags, FormatsAboveFiveFailAndTheOthersKeepTheirResults)
{
    struct FormatCase {
        uint8_t format;
        bool decodes;
    };
    for (const FormatCase c : {FormatCase {3, true}, FormatCase {4, true}, FormatCase {5, true}, FormatCase {6, false},
                               FormatCase {255, false}}) {
        DefineBitsLossless tag;
        tag.format = c.format;
        tag.width = 2;
        tag.height = 2;
        // Only the colour-mapped format reads a table. One entry will do, because all the indices
        // are zero.
        if (c.format == 3)
            tag.colorTable = {{1, 2, 3}};
        // The 64 bytes are more than any accepted case needs: a 2 x 2 image takes 16 bytes at four
        // bytes a pixel. Formats 6 and 255 therefore fail because of their number and not for want
        // of data.
        tag.zlibData = host::zlibCompress(std::vector<uint8_t>(64, 0));
        for (const bool headerOnly : {true, false}) {
            // Each run gets a new bitmap, so the kind and size checked below cannot be left over
            // from the header-only pass.
            SBitmapCore* bitmap = tagBitmap(swftest::defineBitsLossless(tag));
            BitmapDecodeJob& job = runJob(bitmap, headerOnly);
            // The format is refused in the header-only pass as well, before any pixels are asked
            // for.
            EXPECT_EQ(!c.decodes, job.failed != 0) << int(c.format) << " " << headerOnly;
            if (c.decodes) {
                EXPECT_EQ(c.format, bitmap->kind);
                EXPECT_EQ(2, bitmap->width());
                EXPECT_EQ(headerOnly, bitmap->pixels == nullptr);
            } else {
                EXPECT_EQ(nullptr, bitmap->pixels);
                EXPECT_NE(kVideoFrame, bitmap->kind);
            }
            // A refused format fails the job alone and does not ask the player to quit.
            EXPECT_EQ(0, player.quitRequests);
        }
    }
}

TEST_F(DecodingTags, HeaderOnlyLosslessDecodesInflateNothing)
{
    DefineBitsLossless tag;
    tag.version = 2;
    tag.width = 7;
    tag.height = 3;
    // These bytes would break any attempt to inflate them. The header-only run succeeds because
    // format and size stand uncompressed in the tag, while the full run at the end fails on the
    // same data.
    tag.zlibData = std::vector<uint8_t> {0xDE, 0xAD, 0xBE, 0xEF};  // not a zlib stream
    SBitmapCore* bitmap = tagBitmap(swftest::defineBitsLossless(tag));
    BitmapDecodeJob& header = runJob(bitmap, true);
    EXPECT_EQ(0, header.failed);
    EXPECT_EQ(kArgb32, bitmap->kind);
    EXPECT_EQ(7, bitmap->width());
    EXPECT_EQ(3, bitmap->height());
    EXPECT_EQ(1, bitmap->hasAlpha);
    EXPECT_EQ(nullptr, bitmap->pixels);
    // Without pixels there is nothing to purge, so a header-only decode adds no item to the cache.
    EXPECT_EQ(0u, cache().totalCount[BitmapCacheItem::kBitmapCoreKind]);
    // This reuses the job that header refers to, so the checks on header have to come before it.
    BitmapDecodeJob& full = runJob(bitmap, false);
    EXPECT_EQ(1, full.failed);
}

TEST_F(DecodingTags, JpegAlphaPlanesLowerTheColoursToTheirAlpha)
{
    JpegWithAlpha jpeg3;
    jpeg3.image = flatRgbJpeg(2, 1, 0x90, 0x30, 0x00);
    // Each colour is capped at its pixel's alpha, not multiplied by it. Under 0x40 the red 0x90
    // drops to 0x40 while the green 0x30 stays; under 0xFF nothing changes.
    jpeg3.alpha = {0x40, 0xFF};
    SBitmapCore* bitmap = tagBitmap(swftest::defineBitsJpeg3(jpeg3));
    decode(bitmap);
    EXPECT_EQ(1, bitmap->hasAlpha);
    EXPECT_EQ(argb(0x40, 0x40, 0x30, 0x00), wordAt(bitmap, 0, 0));
    EXPECT_EQ(argb(0xFF, 0x90, 0x30, 0x00), wordAt(bitmap, 1, 0));

    // DefineBitsJPEG4 whose image reaches the tag's end has no plane.
    JpegWithAlpha jpeg4;
    jpeg4.image = jpeg3.image;
    SBitmapCore* opaque = tagBitmap(swftest::defineBitsJpeg4(jpeg4));
    decode(opaque);
    EXPECT_EQ(0, opaque->hasAlpha);
    EXPECT_EQ(argb(0xFF, 0x90, 0x30, 0x00), wordAt(opaque, 0, 0));
    // An alpha of zero caps every channel to zero, so the whole word is 0. Under 0x80 only the red
    // 0x90 is lowered.
    jpeg4.alpha = {0x00, 0x80};
    SBitmapCore* planed = tagBitmap(swftest::defineBitsJpeg4(jpeg4));
    decode(planed);
    EXPECT_EQ(1, planed->hasAlpha);
    EXPECT_EQ(0u, wordAt(planed, 0, 0));
    EXPECT_EQ(argb(0x80, 0x80, 0x30, 0x00), wordAt(planed, 1, 0));

    // A plane that stops early leaves the rest of the pixels as decoded.
    jpeg3.alpha.clear();
    std::vector<uint8_t> stream = host::zlibCompress(std::vector<uint8_t> {0x10, 0x20});
    // The first two bytes of a zlib stream are its header, so three bytes leave almost no
    // compressed data. The second pixel keeps its opaque colour, yet the bitmap is still marked as
    // having alpha.
    jpeg3.alphaStream = std::vector<uint8_t>(stream.begin(), stream.begin() + 3);
    SBitmapCore* cut = tagBitmap(swftest::defineBitsJpeg3(jpeg3));
    decode(cut);
    EXPECT_EQ(1, cut->hasAlpha);
    EXPECT_EQ(argb(0xFF, 0x90, 0x30, 0x00), wordAt(cut, 1, 0));
}

TEST_F(DecodingTags, TheJpeg4ParameterDeblocksLikeTheReaderAsked)
{
    mediatest::JpegOptions o;
    o.width = 48;
    o.height = 32;
    // Low quality leaves strong edges between blocks, which gives the deblocking filter something
    // to change.
    o.quality = 15;
    const std::vector<uint8_t> image = mediatest::writeJpeg(o);
    JpegWithAlpha jpeg4;
    jpeg4.image = image;
    jpeg4.deblocking = 0x0180;
    SBitmapCore* bitmap = tagBitmap(swftest::defineBitsJpeg4(jpeg4));
    decode(bitmap);
    ASSERT_NE(nullptr, bitmap->pixels);

    // The same JPEG bytes are decoded a second time by a reader used directly, with the strength
    // that the tag carries. Equal words show that the tag's parameter reached the decoder
    // unchanged.
    ParserOver parserOver(image);
    SParser& parser = parserOver.parser;
    JpegReader reader;
    bool fatal = false;
    ASSERT_TRUE(reader.begin(&parser, &fatal));
    SBitmapCore* direct = emptyBitmap();
    ASSERT_TRUE(reader.decode(direct, &fatal, 0x0180, false, 1));
    // This makes sure the reference image was itself decoded at that strength; otherwise the
    // comparison below would prove little.
    EXPECT_EQ(0x0180, reader.lastDeblockStrength());
    EXPECT_EQ(allWords(direct), allWords(bitmap));
}

TEST_F(DecodingTags, PngAndGifDataInsideJpegTagsUseTheirReaders)
{
    host::PngImage png;
    png.width = 3;
    png.height = 2;
    png.colorType = host::PngColorType::Rgba;
    const std::vector<uint8_t> pngBytes = host::writePng(png);
    SBitmapCore* fromTag = tagBitmap(swftest::defineBitsJpeg2(1, pngBytes));
    decode(fromTag);
    SBitmapCore* direct = emptyBitmap();
    PNGReader reader(pngBytes.data(), static_cast<int32_t>(pngBytes.size()), direct, &player);
    // The header has to be read before the pixels, and the && keeps decode from running if that
    // fails.
    ASSERT_TRUE(reader.readHeader() && reader.decode(false));
    // Two failed decodes could both give empty lists and compare equal, so an empty reference is
    // ruled out first.
    ASSERT_FALSE(allWords(direct).empty());
    EXPECT_EQ(allWords(direct), allWords(fromTag));
    EXPECT_EQ(1, fromTag->hasAlpha);

    SBitmapCore* pngHeader = tagBitmap(swftest::defineBitsJpeg2(1, pngBytes));
    decode(pngHeader, true);
    EXPECT_EQ(kArgb32, pngHeader->kind);
    EXPECT_EQ(3, pngHeader->width());
    EXPECT_EQ(nullptr, pngHeader->pixels);

    mediatest::GifImage gif;
    gif.screenWidth = 2;
    gif.globalColors = {{1, 1, 1}, {2, 2, 2}};
    mediatest::GifFrame frame;
    frame.width = 2;
    frame.minCodeSize = 2;
    frame.indices = {1, 0};
    gif.frames.push_back(frame);
    JpegWithAlpha jpeg3;
    jpeg3.image = mediatest::writeGif(gif);
    SBitmapCore* gifBitmap = tagBitmap(swftest::defineBitsJpeg3(jpeg3));
    decode(gifBitmap);
    EXPECT_EQ(kIndexed8, gifBitmap->kind);
    // The pixel holds the colour index from the GIF, not a colour: the image stays indexed even
    // inside a tag that can carry an alpha plane.
    EXPECT_EQ(1, byteAt(gifBitmap, 0, 0));
    SBitmapCore* gifHeader = tagBitmap(swftest::defineBitsJpeg2(1, jpeg3.image));
    decode(gifHeader, true);
    EXPECT_EQ(kIndexed8, gifHeader->kind);
    // The header pass reports alpha for a GIF even though this test sets no transparent colour.
    EXPECT_EQ(1, gifHeader->hasAlpha);
    EXPECT_EQ(2, gifHeader->width());
}

TEST_F(DecodingTags, DefineBitsNeedsTheMoviesTables)
{
    mediatest::JpegOptions o;
    o.width = 16;
    o.height = 8;
    // Tables and image are written from the same options, so the abbreviated JPEG fits the tables
    // it is later decoded with.
    const std::vector<uint8_t> tables = mediatest::writeJpegTablesOnly(o);
    const swftest::SwfTag tag = swftest::defineBits(3, mediatest::writeAbbreviatedJpeg(o));

    // Two cases are kept apart here. With no movie at all the job fails; with a movie that has no
    // tables registered it does not fail, but leaves the bitmap without pixels and without the
    // usesJpegTables mark.
    SBitmapCore* orphan = tagBitmap(tag);
    EXPECT_EQ(1, runJob(orphan, false).failed);

    SBitmapCore* withoutTables = tagBitmap(tag);
    BitmapDecodeJob& empty = runJob(withoutTables, false, standInMovie(1));
    EXPECT_EQ(0, empty.failed);
    EXPECT_EQ(nullptr, withoutTables->pixels);
    EXPECT_EQ(0, withoutTables->usesJpegTables);

    ParserOver tablesParserOver(tables);
    SParser& tablesParser = tablesParserOver.parser;
    JpegReader shared;
    bool fatal = false;
    ASSERT_TRUE(shared.begin(&tablesParser, &fatal));
    // The reader is registered under a second key, so movie 1 above stays the case without tables.
    player.jpegTables[standInMovie(2)] = &shared;
    SBitmapCore* bitmap = tagBitmap(tag);
    decode(bitmap, false, standInMovie(2));
    ASSERT_NE(nullptr, bitmap->pixels);
    EXPECT_EQ(16, bitmap->width());
    EXPECT_EQ(1, bitmap->usesJpegTables);
    // Such pixels cannot come back without the movie: never purged.
    EXPECT_FALSE(bitmap->cacheItem->canPurge());
    // Even a request for the largest possible amount frees nothing, since this bitmap is the only
    // thing in the cache.
    EXPECT_EQ(0u, cache().purgeBytes(UINT64_MAX));
    EXPECT_NE(nullptr, bitmap->pixels);
}

TEST_F(DecodingTags, AnInvalidTagHeaderAsksThePlayerToQuit)
{
    // A long header whose length has its top bit set.
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(36 << 6 | 0x3F), 36 >> 2, 0x10, 0x00, 0x00, 0x80, 1, 0};
    // The first two bytes read as 0x093F, low byte first: tag code 36, with the low six bits all
    // set to announce a 32-bit length. That length is 0x80000010, which is negative as a signed
    // number.
    SBitmapCore* bitmap = tagBitmap(bytes);
    BitmapDecodeJob& job = runJob(bitmap, false);
    EXPECT_EQ(1, job.failed);
    EXPECT_EQ(1, job.fatal);
    EXPECT_EQ(1, player.quitRequests);
    EXPECT_EQ(nullptr, bitmap->pixels);

    // A header claiming more bytes than the bitmap's tag holds fails quietly.
    DefineBitsLossless tag;
    tag.pixels = {0xFF, 1, 2, 3};
    std::vector<uint8_t> longer = swftest::defineBitsLossless(tag).withDeclaredLength(500).bytes();
    SBitmapCore* overlong = tagBitmap(longer);
    // The tag claims 500 bytes but holds far fewer. The job fails, and the quit count stays at the
    // 1 left by the first half of the test.
    EXPECT_EQ(1, runJob(overlong, false).failed);
    EXPECT_EQ(1, player.quitRequests);
}

TEST_F(DecodingTags, DecodesLeaveLockAndDrawCountsAsTheyWere)
{
    DefineBitsLossless tag;
    tag.width = 2;
    tag.pixels = {0xFF, 1, 2, 3, 0xFF, 4, 5, 6};
    SBitmapCore* bitmap = tagBitmap(swftest::defineBitsLossless(tag));
    // The counts are set by hand to values other than zero, so a decode that reset them, or left
    // its own lock behind, would show.
    bitmap->lockCount = 3;
    bitmap->drawCount = 2;
    decode(bitmap);
    EXPECT_EQ(3u, bitmap->lockCount);
    EXPECT_EQ(2, bitmap->drawCount);
    // No lock or draw is really held, so both counts go back to zero before the test ends.
    bitmap->lockCount = 0;
    bitmap->drawCount = 0;
    // The decoded pixels entered the cache.
    EXPECT_EQ(1u, cache().totalCount[BitmapCacheItem::kBitmapCoreKind]);
    // Two pixels of four bytes each make 8 bytes, counted under kind 0.
    EXPECT_EQ(8u, cache().totalSize[0]);
    // As the only item, the bitmap's entry has to be the head of the list.
    EXPECT_EQ(bitmap->cacheItem, cache().bmHead);
}

}  // namespace
}  // namespace raster_test
