// Mutated image files and bitmap tags fed to every reader: each either
// decodes or fails, never crashes, leaks, reads or writes outside its
// buffers (run under ASan) or writes to stderr, and decoding the same bytes
// twice gives the same pixels. The iteration count is bounded with a fixed
// seed; ZINTH_BITMAP_FUZZ_ITERATIONS runs longer.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>

#include <gtest/gtest.h>
#include <zlib.h>

#include "BitmapTest.h"
#include "host/cg/PngWriter.h"
#include "player/classic/model/SParser.h"
#include "render/software/BitmapDecodeJob.h"
#include "render/software/GIFReader.h"
#include "render/software/JpegReader.h"
#include "render/software/PNGReader.h"
#include "tests/support/abc/BlockCorruption.h"
#include "tests/support/media/GifWriter.h"
#include "tests/support/media/JpegWriter.h"
#include "tests/support/swf/SwfBitmapTags.h"

namespace raster_test {
namespace {

// Inputs declaring more pixels than this are only read up to their header,
// so that an iteration stays short.
constexpr int64_t kMaxFuzzPixels = 1 << 20;

uint64_t iterations()
{
    // A value that is no number parses as 0. The loop then runs no input, and the counts checked
    // at the end of the test fail.
    if (const char* text = std::getenv("ZINTH_BITMAP_FUZZ_ITERATIONS"))
        return std::strtoull(text, nullptr, 10);
    return 4000;
}

// The values index the rows of perKind in the test, so a new kind also needs a larger array, a
// higher bound in the closing loop and a case in run.
enum class SeedKind : uint8_t { Png, Gif, Jpeg, JpegWithTables, Tag };

struct Seed {
    SeedKind kind;
    std::vector<uint8_t> bytes;
};

// The order of the list matters: out[0] and out[3] are picked up again by index further down. The
// tables stream goes out through the pointer because it is no input of its own, but what the
// abbreviated JPEG needs before it can be decoded.
std::vector<Seed> seeds(std::vector<uint8_t>* tables)
{
    std::vector<Seed> out;
    host::PngImage rgba;
    rgba.width = 13;
    rgba.height = 11;
    rgba.filters = {0, 1, 2, 3, 4};
    out.push_back({SeedKind::Png, host::writePng(rgba)});
    host::PngImage palette;
    palette.width = 9;
    palette.height = 7;
    palette.colorType = host::PngColorType::Palette;
    // At 4 bits two pixels share a byte, so a row of 9 takes 36 bits and leaves half of its fifth
    // byte unused. The indices can also name 16 colours while the palette holds three.
    palette.bitDepth = 4;
    palette.interlaced = true;
    palette.palette = {{1, 2, 3}, {40, 50, 60}, {200, 100, 0}};
    // PNG lets this list be shorter than the palette: the third colour has no entry and stays
    // opaque.
    palette.transparency = std::vector<uint8_t> {0, 128};
    palette.gamma = 45455;
    out.push_back({SeedKind::Png, host::writePng(palette)});
    host::PngImage grey;
    grey.width = 5;
    grey.height = 6;
    grey.colorType = host::PngColorType::Grey;
    grey.bitDepth = 16;
    grey.interlaced = true;
    grey.transparency = host::pngGreyKey(0x1234);
    // Small chunks split the one zlib stream, so the reader has to carry its inflate state from
    // one IDAT to the next.
    grey.idatChunkBytes = 20;
    out.push_back({SeedKind::Png, host::writePng(grey)});

    mediatest::GifImage gif;
    gif.screenWidth = 12;
    gif.screenHeight = 9;
    for (uint8_t i = 0; i < 16; ++i)
        gif.globalColors.push_back({i, static_cast<uint8_t>(i * 3), static_cast<uint8_t>(255 - i)});
    mediatest::GifFrame frame;
    // The frame covers columns 1 to 10 and rows 1 to 7 of the 12 x 9 screen, which leaves a margin
    // of one pixel on every side.
    frame.left = 1;
    frame.top = 1;
    frame.width = 10;
    frame.height = 7;
    frame.interlaced = true;
    frame.minCodeSize = 4;
    frame.transparentIndex = 3;
    // 70 is 10 x 7, and i / 10 is the row, which shifts the pattern from line to line. Pixel 7
    // gives 35 % 16 = 3, the transparent index, so transparency is really exercised.
    for (int i = 0; i < 70; ++i)
        frame.indices.push_back(static_cast<uint8_t>((i * 5 + i / 10) % 16));
    // Clearing the LZW table in the middle of the image and cutting the codes into short
    // sub-blocks makes codes straddle block ends.
    frame.clearEvery = 40;
    frame.subBlockBytes = 9;
    gif.frames.push_back(frame);
    // The second frame reuses the struct, so it keeps the position, the size and the transparent
    // index. Its indices are masked to 0 and 1 below to fit the two local colours, which leaves no
    // pixel with the transparent index 3.
    frame.localColors = {{9, 9, 9}, {8, 8, 8}};
    frame.minCodeSize = 2;
    frame.interlaced = false;
    for (auto& index : frame.indices)
        index &= 1;
    gif.frames.push_back(frame);
    out.push_back({SeedKind::Gif, mediatest::writeGif(gif)});

    mediatest::JpegOptions baseline;
    baseline.width = 19;
    baseline.height = 13;
    // An interval of 1 puts a restart after each MCU, so mutations often hit a marker or the
    // resynchronisation that follows it.
    baseline.restartInterval = 1;
    out.push_back({SeedKind::Jpeg, mediatest::writeJpeg(baseline)});
    mediatest::JpegOptions progressive;
    progressive.width = 16;
    progressive.height = 9;
    progressive.progressive = true;
    progressive.app14 = mediatest::deblockingMarkerData(0x0300);
    out.push_back({SeedKind::Jpeg, mediatest::writeJpeg(progressive)});
    mediatest::JpegOptions greyJpeg;
    // 9 x 17 needs 2 x 3 blocks of 8 x 8, of which the last column and the last row carry a single
    // line of real pixels.
    greyJpeg.width = 9;
    greyJpeg.height = 17;
    greyJpeg.color = mediatest::JpegColor::Grey;
    out.push_back({SeedKind::Jpeg, mediatest::writeJpeg(greyJpeg)});
    mediatest::JpegOptions cmyk;
    cmyk.width = 8;
    cmyk.height = 8;
    cmyk.color = mediatest::JpegColor::Cmyk;
    out.push_back({SeedKind::Jpeg, mediatest::writeJpeg(cmyk)});
    // Luma sampling the library's direct colour output mishandles (3 x 2 and
    // 1 x 3, at a size that is no multiple of the blocks).
    for (const auto& [h, v] : {std::pair<uint8_t, uint8_t>{3, 2}, std::pair<uint8_t, uint8_t>{1, 3}}) {
        mediatest::JpegOptions unusual;
        unusual.width = 19;
        unusual.height = 13;
        unusual.lumaH = h;
        unusual.lumaV = v;
        out.push_back({SeedKind::Jpeg, mediatest::writeJpeg(unusual)});
    }
    *tables = mediatest::writeJpegTablesOnly(baseline);
    // This stream leaves out its tables, so it gets its own kind and is decoded by the reader that
    // has already read them.
    out.push_back({SeedKind::JpegWithTables, mediatest::writeAbbreviatedJpeg(baseline)});

    swftest::DefineBitsLossless lossless;
    lossless.width = 6;
    lossless.height = 4;
    for (int i = 0; i < 24; ++i)
        lossless.pixels.insert(lossless.pixels.end(), {0xFF, static_cast<uint8_t>(i * 9), 7, static_cast<uint8_t>(i)});
    out.push_back({SeedKind::Tag, swftest::defineBitsLossless(lossless).bytes()});
    // The same pixels go out under the second tag version, in which the leading 0xFF of each pixel
    // is its alpha.
    lossless.version = 2;
    out.push_back({SeedKind::Tag, swftest::defineBitsLossless(lossless).bytes()});
    swftest::DefineBitsLossless mapped;
    mapped.version = 2;
    mapped.format = swftest::kColorMapped8;
    mapped.width = 5;
    mapped.height = 4;
    mapped.colorTable = {{1, 2, 3, 4}, {50, 60, 70, 255}};
    mapped.pixels.assign(20, 1);
    out.push_back({SeedKind::Tag, swftest::defineBitsLossless(mapped).bytes()});
    swftest::DefineBitsLossless fifteen;
    fifteen.format = swftest::kRgb15;
    fifteen.width = 3;
    fifteen.height = 2;
    // Six pixels of two bytes, high byte first: 0x7C00 is full red, 0x03E0 green, 0x001F blue and
    // 0x7FFF white.
    fifteen.pixels = {0x7C, 0, 0x03, 0xE0, 0, 0x1F, 0x7F, 0xFF, 0x12, 0x34, 0x56, 0x78};
    out.push_back({SeedKind::Tag, swftest::defineBitsLossless(fifteen).bytes()});
    mediatest::JpegOptions small;
    small.width = 16;
    small.height = 8;
    const std::vector<uint8_t> smallJpeg = mediatest::writeJpeg(small);
    out.push_back({SeedKind::Tag, swftest::defineBitsJpeg2(1, smallJpeg).bytes()});
    // A PNG inside a JPEG2 tag: the tag code has to look at the data itself to choose a reader.
    out.push_back({SeedKind::Tag, swftest::defineBitsJpeg2(1, out[0].bytes).bytes()});
    swftest::JpegWithAlpha withAlpha;
    withAlpha.image = smallJpeg;
    // One alpha byte for each pixel of the 16 x 8 JPEG.
    withAlpha.alpha.assign(128, 0x60);
    out.push_back({SeedKind::Tag, swftest::defineBitsJpeg3(withAlpha).bytes()});
    withAlpha.deblocking = 0x0100;
    out.push_back({SeedKind::Tag, swftest::defineBitsJpeg4(withAlpha).bytes()});
    withAlpha.image = out[3].bytes;  // a GIF in a JPEG3 tag
    out.push_back({SeedKind::Tag, swftest::defineBitsJpeg3(withAlpha).bytes()});
    return out;
}

// Applies one to four changes, each to the result of the one before. The loop stops early once two
// bytes or fewer are left, so the modulo by the size never divides by zero.
void mutate(std::vector<uint8_t>& bytes, std::mt19937_64& random)
{
    const int mutations = 1 + static_cast<int>(random() % 4);
    for (int k = 0; k < mutations && bytes.size() > 2; ++k) {
        const size_t at = random() % bytes.size();
        switch (random() % 5) {
        case 0: bytes[at] = static_cast<uint8_t>(random()); break;
        case 1: bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
        // The position can be 0; the maximum keeps at least one byte, so no reader is handed an
        // empty vector.
        case 2: abctest::truncate(bytes, std::max<size_t>(at, 1)); break;
        case 3: {
            // One to three of these bytes go in. The pair 0xFF 0x00 is a stuffed byte in JPEG
            // entropy data, while 0xFF before another byte can look like a marker.
            const uint8_t inserted[] = {static_cast<uint8_t>(random()), 0xFF, 0x00};
            abctest::splice(bytes, at, 0, std::span<const uint8_t>(inserted, 1 + random() % 3));
            break;
        }
        default: {
            // Lengths and sizes live in the first bytes of most structures.
            const size_t near = random() % std::min<size_t>(bytes.size(), 40);
            bytes[near] = static_cast<uint8_t>(random() % 3 == 0 ? 0xFF : random());
            break;
        }
        }
    }
    // Drops the spare capacity that a truncation leaves behind, so that a read past the last byte
    // leaves the allocation and ASan reports it.
    bytes.shrink_to_fit();
}

// Recomputes the CRC of every whole chunk, so that mutations reach the
// decoder instead of ending the chunk walk.
void repairPngCrcs(std::vector<uint8_t>& png)
{
    // Skips the 8 signature bytes. Every chunk then costs 12 bytes besides its data: length, type
    // and CRC, four each.
    size_t at = 8;
    while (at + 12 <= png.size()) {
        const uint32_t length = uint32_t {png[at]} << 24 | uint32_t {png[at + 1]} << 16 | uint32_t {png[at + 2]} << 8 | png[at + 3];
        // The loop condition keeps this subtraction from going below zero, whereas at + 12 +
        // length could wrap with a 32-bit size_t. A mutated length ends the walk here and the
        // chunks after it keep their old CRCs.
        if (length > png.size() - at - 12)
            break;
        // The CRC covers the type and the data but not the length, hence the start at at + 4 and
        // the count of length + 4.
        const uLong crc = crc32(crc32(0L, Z_NULL, 0), png.data() + at + 4, static_cast<uInt>(length + 4));
        for (int i = 0; i < 4; ++i)
            png[at + 8 + length + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
        at += 12 + length;
    }
}

// What one decode produced.
struct Outcome {
    bool ok = false;
    // Decodes that give up before they have a bitmap return these defaults, which compare equal
    // between two runs.
    int32_t kind = -1, width = 0, height = 0;
    uint8_t hasAlpha = 0;
    std::vector<uint8_t> pixels;

    // Being defaulted, the comparison takes in every field, including one added later.
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// Copies everything out, so the outcome stays valid after the bitmap is destroyed. Callers
// therefore take it before destroy.
Outcome outcomeOf(bool ok, SBitmapCore* bitmap)
{
    Outcome o;
    o.ok = ok;
    o.kind = bitmap->kind;
    o.width = bitmap->width();
    o.height = bitmap->height();
    o.hasAlpha = bitmap->hasAlpha;
    if (!bitmap->pixels)
        return o;
    // The bytes of the pixels, row by row (padding is never read).
    const int64_t bits = int64_t {bitmap->width()} * (bitmap->kind == kIndexed8 ? 8 : (bitmap->kind == kRgb555 ? 16 : 32));
    // Kinds not named above count as 32 bits a pixel, and the minimum keeps the copy inside the
    // row. For kRgb555 and width 3 this takes 6 of the 8 bytes of the stride.
    const size_t rowBytes = static_cast<size_t>(std::min<int64_t>((bits + 7) / 8, bitmap->rowBytes));
    for (int32_t y = 0; y < bitmap->height(); ++y) {
        const uint8_t* row = bitmap->pixels + static_cast<intptr_t>(y) * bitmap->rowBytes;
        o.pixels.insert(o.pixels.end(), row, row + rowBytes);
    }
    return o;
}

class BitmapFuzz : public BitmapTest {
protected:
    // No kMaxFuzzPixels check here, unlike the other formats. The reader is given the player,
    // whose maxBitmapSide the test lowers to 512.
    Outcome decodePng(const std::vector<uint8_t>& bytes)
    {
        SBitmapCore* bitmap = emptyBitmap();
        PNGReader reader(bytes.data(), static_cast<int32_t>(bytes.size()), bitmap, &player);
        const bool ok = reader.readHeader() && reader.decode(false);
        Outcome o = outcomeOf(ok, bitmap);
        destroy(bitmap);
        return o;
    }

    Outcome decodeGif(const std::vector<uint8_t>& bytes)
    {
        // A first reader without a bitmap looks at the screen size alone; the real decode starts
        // again from the first byte with a reader of its own.
        GIFReader header(bytes.data(), static_cast<int32_t>(bytes.size()), nullptr);
        if (!header.readHeader())
            return {};
        // Widened before multiplying: 65535 x 65535 does not fit in 32 bits. An oversized screen
        // counts as refused.
        if (int64_t {header.screenWidth} * header.screenHeight > kMaxFuzzPixels)
            return {};
        SBitmapCore* bitmap = emptyBitmap();
        GIFReader reader(bytes.data(), static_cast<int32_t>(bytes.size()), bitmap);
        const bool ok = reader.readHeader() && reader.readImage();
        Outcome o = outcomeOf(ok, bitmap);
        destroy(bitmap);
        return o;
    }

    // Without a shared reader, a local one begins on the bytes. With one, its source is merely
    // switched, because begin has already run on the tables stream and its tables have to survive.
    Outcome decodeJpeg(const std::vector<uint8_t>& bytes, uint16_t deblocking, JpegReader* shared)
    {
        ParserOver parserOver(bytes);
        SParser& parser = parserOver.parser;
        JpegReader own;
        JpegReader* reader = shared ? shared : &own;
        bool fatal = false;
        if (shared)
            shared->setSource(&parser);
        else if (!own.begin(&parser, &fatal))
            return {};
        SBitmapCore* bitmap = emptyBitmap();
        bool ok = reader->readHeaderInto(bitmap, false, &fatal);
        // An image above the limit keeps the result of its header, so it counts as decoded
        // although it has no pixels.
        if (ok && int64_t {bitmap->width()} * bitmap->height() <= kMaxFuzzPixels) {
            // Clears what the header pass stored, so that any size and kind seen in the outcome
            // come from decode.
            bitmap->kind = kIndexed1;
            bitmap->m_width = bitmap->m_height = 0;
            ok = reader->decode(bitmap, &fatal, deblocking, false, 1);
        }
        // Broken data may make the decode fail, but it must not raise the fatal flag, whatever ok
        // says.
        EXPECT_FALSE(fatal);
        // The parser is local and dies with this call, so the shared reader must not keep pointing
        // at it.
        if (shared)
            shared->setSource(nullptr);
        Outcome o = outcomeOf(ok, bitmap);
        destroy(bitmap);
        return o;
    }

    // A tag: header first, then (when small enough) a full decode, and
    // levels straight from the tag.
    Outcome decodeTag(const std::vector<uint8_t>& bytes)
    {
        SBitmapCore* bitmap = tagBitmap(bytes);
        decode(bitmap, true);
        // Kind, size and alpha come from the header pass. The false stands until the full decode
        // below replaces it, so an oversized tag counts as refused.
        Outcome o = outcomeOf(false, bitmap);
        if (bitmap->width() > 0 && bitmap->height() > 0 &&
            int64_t {bitmap->width()} * bitmap->height() <= kMaxFuzzPixels) {
            // Asked for before the full-size pixels are decoded, so the level has to come from the
            // tag. Two levels down is preferred, one is taken if there is no second, and none at
            // all is accepted.
            SBitmapCore* level = bitmap->nextMipLevel(&player);
            if (level) {
                SBitmapCore* deeper = level->nextMipLevel(&player);
                (deeper ? deeper : level)->lockBits(false);
                o.pixels = outcomeOf(true, deeper ? deeper : level).pixels;
                (deeper ? deeper : level)->unlockBits();
            }
            // From here on level and deeper must not be used.
            bitmap->deleteMipLevels();
            decode(bitmap, false);
            Outcome full = outcomeOf(bitmap->pixels != nullptr, bitmap);
            o.ok = full.ok;
            // The level's bytes come first and the full-size ones after them, which matters when
            // reading the offset of a reported difference.
            o.pixels.insert(o.pixels.end(), full.pixels.begin(), full.pixels.end());
        }
        destroy(bitmap);
        return o;
    }
};

TEST_F(BitmapFuzz, MutatedImagesAndTagsDecodeTheSameTwiceAndSafely)
{
    player.maxBitmapSide = 512;
    std::vector<uint8_t> tables;
    const std::vector<Seed> all = seeds(&tables);
    // One reader serves every abbreviated JPEG of the run, so it also has to recover from whatever
    // broken stream it was given before.
    JpegReader shared;
    {
        ParserOver parserOver(tables);
        SParser& parser = parserOver.parser;
        bool fatal = false;
        ASSERT_TRUE(shared.begin(&parser, &fatal));
        shared.setSource(nullptr);
    }
    // The standard fixes the sequence of this generator, so an iteration number from a failure can
    // be reached again. It has to be replayed from the start, since each mutation draws a varying
    // count of numbers.
    std::mt19937_64 random(0xB17A4);
    int decoded = 0, refused = 0;
    int perKind[5][2] = {};
    testing::internal::CaptureStderr();
    const uint64_t count = iterations();
    for (uint64_t i = 0; i < count; ++i) {
        const Seed& seed = all[i % all.size()];
        std::vector<uint8_t> bytes = seed.bytes;
        // The first pass over the list runs the seeds unchanged, and these must decode.
        if (i >= all.size()) {
            mutate(bytes, random);
            // A quarter of the mutated PNGs keep their stale CRCs, so that the refusal of a bad
            // chunk is covered too.
            if (seed.kind == SeedKind::Png && random() % 4 != 0)
                repairPngCrcs(bytes);
        }
        const auto run = [&]() -> Outcome {
            switch (seed.kind) {
            case SeedKind::Png: return decodePng(bytes);
            case SeedKind::Gif: return decodeGif(bytes);
            // The list has 20 seeds, so the parity of i follows the seed's place in it: the
            // baseline JPEG at 4 gets 0, the progressive one at 5 gets 0x0100.
            case SeedKind::Jpeg: return decodeJpeg(bytes, i % 2 ? 0x0100 : 0, nullptr);
            case SeedKind::JpegWithTables: return decodeJpeg(bytes, 0, &shared);
            case SeedKind::Tag: return decodeTag(bytes);
            }
            return {};
        };
        const Outcome first = run();
        const Outcome second = run();
        if (!(first == second)) {
            // Both ends are passed because the sizes may differ; if one is a prefix of the other,
            // the offset is the shorter size.
            const auto at = std::mismatch(first.pixels.begin(), first.pixels.end(), second.pixels.begin(), second.pixels.end());
            FAIL() << "iteration " << i << ": decoded " << first.ok << "/" << second.ok << ", kind " << first.kind << ", "
                   << first.width << " x " << first.height << ", pixel bytes " << first.pixels.size() << "/"
                   << second.pixels.size() << ", first difference at " << (at.first - first.pixels.begin());
        }
        (first.ok ? decoded : refused)++;
        ++perKind[static_cast<int>(seed.kind)][first.ok ? 1 : 0];
        if (i < all.size()) {
            EXPECT_TRUE(first.ok) << "seed " << i;
        }
    }
    const std::string errors = testing::internal::GetCapturedStderr();

    EXPECT_EQ("", errors);
    // Quit requests come from tag headers whose long length has its top bit
    // set (a mutation can make one), never from running out of memory.
    // The mutations reach both outcomes with every kind of input.
    EXPECT_GT(decoded, 0);
    // The unchanged seeds all decode, so a count of 20 or less fails here.
    EXPECT_GT(refused, 0);
    for (int k = 0; k < 5; ++k) {
        EXPECT_GT(perKind[k][0], 0) << "kind " << k;
        EXPECT_GT(perKind[k][1], 0) << "kind " << k;
    }
    // Everything decoded went back out of the cache with its bitmap.
    EXPECT_EQ(0u, cache().totalSize[0]);
}

}  // namespace
}  // namespace raster_test
