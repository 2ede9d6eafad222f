// The PNG reader: every colour type and bit depth under every row filter,
// with and without interlacing, against the writer's samples premultiplied
// by the reader's rules; palettes, transparency, gamma, and the damaged and
// refused files.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "BitmapTest.h"
#include "host/cg/PngWriter.h"
#include "render/software/PNGReader.h"

namespace raster_test {
namespace {

using host::PngColorType;
using host::PngImage;

// The PNG with a chunk inserted right after IHDR.
std::vector<uint8_t> withChunkAfterHeader(const std::vector<uint8_t>& png, std::string_view type,
                                          std::vector<uint8_t> data)
{
    // Offset of the first byte after IHDR: 8 bytes of signature, then 4 of length, 4 of type, 13
    // of data and 4 of CRC, 33 in all.
    constexpr size_t kAfterHeader = 8 + 25;
    const std::vector<uint8_t> chunk = host::pngChunk(type, data);
    std::vector<uint8_t> out(png.begin(), png.begin() + kAfterHeader);
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), png.begin() + kAfterHeader, png.end());
    return out;
}

// A grey sample of a depth as 8 bits.
uint32_t greyOf(uint32_t v, uint32_t depth)
{
    // Each depth is stretched so that its largest sample becomes 255: 3 * 0x55 and 15 * 0x11 are
    // both 255. Sixteen-bit samples keep just their high byte, without rounding.
    switch (depth) {
    case 1: return v ? 255 : 0;
    case 2: return v * 0x55;
    case 4: return v * 0x11;
    case 8: return v;
    default: return v >> 8;
    }
}

// The scaling is a shift by 8, not a division by 255, so results truncate: alpha 0x80 with colour
// 255 gives 127. Tests compare exact words, so this arithmetic has to match the reader's bit for
// bit.
uint32_t premultiplied(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    if (a == 0)
        return 0;
    // Opaque pixels skip the multiplication, because (255 * 255) >> 8 is 254 and would darken each
    // full channel by one.
    if (a == 255)
        return argb(a, r, g, b);
    return argb(a, (a * r) >> 8, (a * g) >> 8, (a * b) >> 8);
}

// The pixels a PNG of the writer's samples decodes to.
std::vector<uint32_t> expectedPixels(const PngImage& image)
{
    // The expectation starts from the samples, not from the encoded file, so filtering and
    // interlacing must cancel out in the reader. Transparency and gamma are not applied here;
    // tests that use them spell out their pixels.
    const std::vector<uint16_t> samples = host::pngSamples(image);
    const unsigned channels = host::pngChannels(image.colorType);
    const uint32_t depth = image.bitDepth;
    // Used for the colour types that have 8 or 16 bits a sample. Grey goes through greyOf instead,
    // as it may have fewer bits.
    const auto eight = [depth](uint16_t v) { return depth == 16 ? uint32_t {v} >> 8 : uint32_t {v}; };
    std::vector<uint32_t> pixels;
    for (size_t i = 0; i < size_t {image.width} * image.height; ++i) {
        const uint16_t* s = samples.data() + i * channels;
        switch (image.colorType) {
        // Multiplying by 0x010101 copies the grey byte into red, green and blue: 0xAA becomes
        // 0xAAAAAA.
        case PngColorType::Grey: pixels.push_back(0xFF000000u | greyOf(s[0], depth) * 0x010101u); break;
        case PngColorType::Rgb: pixels.push_back(argb(255, eight(s[0]), eight(s[1]), eight(s[2]))); break;
        case PngColorType::Palette: {
            // The index is not checked, so a caller's palette must have an entry for each sample
            // value that can occur.
            const host::PngRgb& c = image.palette[s[0]];
            pixels.push_back(argb(255, c.red, c.green, c.blue));
            break;
        }
        case PngColorType::GreyAlpha: {
            const uint32_t grey = eight(s[0]);
            pixels.push_back(premultiplied(eight(s[1]), grey, grey, grey));
            break;
        }
        case PngColorType::Rgba: pixels.push_back(premultiplied(eight(s[3]), eight(s[0]), eight(s[1]), eight(s[2]))); break;
        }
    }
    return pixels;
}

// Runs the reader's two steps in order, readHeader and then decode, against the fixture's player,
// whose settings such as maxBitmapSide take part in what is refused.
class PngReading : public BitmapTest {
protected:
    // Reads and decodes a PNG into a new bitmap; false when either step
    // refused it.
    bool read(const std::vector<uint8_t>& png, SBitmapCore** out = nullptr)
    {
        SBitmapCore* bitmap = emptyBitmap();
        PNGReader reader(png.data(), static_cast<int32_t>(png.size()), bitmap, &player);
        // A refused header short-circuits the call to decode. Passing false asks for 32-bit
        // pixels; the last test passes true to get 16-bit ones.
        const bool ok = reader.readHeader() && reader.decode(false);
        readerAlpha = reader.hasAlpha;
        // The bitmap is handed out whether or not the read succeeded, so a caller can look at it
        // after either outcome.
        if (out)
            *out = bitmap;
        return ok;
    }

    // EXPECT is used because a gtest ASSERT cannot return from a function that yields a value.
    // After a refusal the test is marked failed but goes on to read the bitmap.
    std::vector<uint32_t> decoded(const std::vector<uint8_t>& png)
    {
        SBitmapCore* bitmap = nullptr;
        EXPECT_TRUE(read(png, &bitmap));
        return allWords(bitmap);
    }

    uint32_t readerAlpha = 0;
};

TEST_F(PngReading, EveryTypeDepthAndFilterRoundTrips)
{
    struct Format {
        PngColorType type;
        uint8_t depth;
    };
    // These are the fifteen pairs of colour type and depth that the PNG standard allows. With two
    // interlace settings and five filters the loops decode 150 images.
    const Format formats[] = {
        {PngColorType::Grey, 1},     {PngColorType::Grey, 2},      {PngColorType::Grey, 4},
        {PngColorType::Grey, 8},     {PngColorType::Grey, 16},     {PngColorType::Rgb, 8},
        {PngColorType::Rgb, 16},     {PngColorType::Palette, 1},   {PngColorType::Palette, 2},
        {PngColorType::Palette, 4},  {PngColorType::Palette, 8},   {PngColorType::GreyAlpha, 8},
        {PngColorType::GreyAlpha, 16}, {PngColorType::Rgba, 8},    {PngColorType::Rgba, 16},
    };
    for (const Format& f : formats) {
        for (const bool interlaced : {false, true}) {
            // The standard's filters are numbered 0 to 4. With filter 3 the list set below is 3,
            // 4, 3, 1, so a row also has to be rebuilt from a neighbour that used another filter.
            for (uint8_t filter = 0; filter <= 4; ++filter) {
                PngImage image;
                // Neither side is a multiple of 8, so packed rows end inside a byte (13 one-bit
                // pixels take two bytes, with three bits left over) and the interlace pattern is
                // cut off at the right and bottom.
                image.width = 13;
                image.height = 11;
                image.colorType = f.type;
                image.bitDepth = f.depth;
                image.interlaced = interlaced;
                // No samples are given, so the writer supplies them, and expectedPixels asks
                // pngSamples for the same ones. The seed differs between filters: at depth 8,
                // filter 2 uses 70 and filter 3 uses 101.
                image.seed = filter * 31u + f.depth;
                // The chosen filter with the others mixed in, row by row.
                image.filters = {filter, static_cast<uint8_t>((filter + 1) % 5), filter, static_cast<uint8_t>((filter + 3) % 5)};
                if (f.type == PngColorType::Palette) {
                    // The palette gets an entry for each index the depth can express, which keeps
                    // the lookup in expectedPixels in range. The casts wrap: entry 37 has red 259
                    // - 256 = 3.
                    for (uint32_t i = 0; i < (1u << f.depth); ++i)
                        image.palette.push_back({static_cast<uint8_t>(i * 7), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3)});
                }
                const std::string name = std::to_string(static_cast<int>(f.type)) + "/" + std::to_string(f.depth) +
                                         (interlaced ? " interlaced" : "") + " filter " + std::to_string(filter);
                SBitmapCore* bitmap = nullptr;
                // The lines below use the bitmap's contents, so a refusal has to stop the test
                // here. The name tells which of the combinations failed.
                ASSERT_TRUE(read(host::writePng(image), &bitmap)) << name;
                EXPECT_EQ(kArgb32, bitmap->kind) << name;
                EXPECT_EQ(expectedPixels(image), allWords(bitmap)) << name;
                // None of these images has a transparency chunk, so the flag depends on the colour
                // type alone, even where the alpha samples happen to be opaque.
                const bool alpha = f.type == PngColorType::GreyAlpha || f.type == PngColorType::Rgba;
                EXPECT_EQ(alpha ? 1 : 0, bitmap->hasAlpha) << name;
            }
        }
    }
}

TEST_F(PngReading, RgbaIsStoredPremultiplied)
{
    PngImage image;
    image.colorType = PngColorType::Rgba;
    // The samples are in file order, red, green, blue, alpha, while the word has alpha on top.
    // Alpha 0x80 halves each colour: 0x80, 0x40, 0x20 become 0x40, 0x20, 0x10.
    image.samples = {0x80, 0x40, 0x20, 0x80};
    EXPECT_EQ(std::vector<uint32_t> {0x80402010u}, decoded(host::writePng(image)));
}

TEST_F(PngReading, TwoBitGreyScalesBy0x55)
{
    PngImage image;
    image.colorType = PngColorType::Grey;
    image.bitDepth = 2;
    // Sample 2 gives 2 * 0x55 = 0xAA. A plain shift to the top of the byte would give 0x80.
    image.samples = {2};
    EXPECT_EQ(std::vector<uint32_t> {0xFFAAAAAAu}, decoded(host::writePng(image)));
}

TEST_F(PngReading, GammaAppliesItsTable)
{
    PngImage image;
    image.colorType = PngColorType::Rgb;
    image.width = 2;
    image.samples = {255, 255, 255, 0, 128, 0};
    image.gamma = 45455;
    // Entry 255 is 255 x 255 / 256 truncated; entry 0 stays 0.
    const std::vector<uint32_t> pixels = decoded(host::writePng(image));
    // Both pixels are indexed below, so a wrong count must end the test first.
    ASSERT_EQ(2u, pixels.size());
    EXPECT_EQ(argb(255, 254, 254, 254), pixels[0]);
    EXPECT_EQ(0u, (pixels[1] >> 16) & 0xFF);
    // The same scaling fits the middle entry: 128 x 255 / 256 is 127.5, truncated to 127.
    EXPECT_EQ(127u, (pixels[1] >> 8) & 0xFF);
}

TEST_F(PngReading, MalformedPaletteAndTransparencyChunksFail)
{
    PngImage image;
    image.colorType = PngColorType::Palette;
    image.bitDepth = 8;
    image.samples = {0};
    image.palette = {{1, 2, 3}};
    const std::vector<uint8_t> good = host::writePng(image);
    EXPECT_TRUE(read(good));
    // The inserted chunks carry correct CRCs, so it is their length that is refused: 769 bytes
    // exceed 256 entries of three, 10 is no multiple of three, 257 alphas exceed the largest
    // palette, and a gamma value takes four bytes, not three.
    EXPECT_FALSE(read(withChunkAfterHeader(good, "PLTE", std::vector<uint8_t>(769, 1))));
    EXPECT_FALSE(read(withChunkAfterHeader(good, "PLTE", std::vector<uint8_t>(10, 1))));
    EXPECT_FALSE(read(withChunkAfterHeader(good, "tRNS", std::vector<uint8_t>(257, 1))));
    EXPECT_FALSE(read(withChunkAfterHeader(good, "gAMA", std::vector<uint8_t>(3, 1))));

    PngImage rgb;
    rgb.colorType = PngColorType::Rgb;
    rgb.samples = {1, 2, 3};
    // An RGB colour key is three 16-bit values, six bytes, so four bytes cannot hold one.
    EXPECT_FALSE(read(withChunkAfterHeader(host::writePng(rgb), "tRNS", std::vector<uint8_t>(4, 0))));

    // A palette image without its palette.
    PngImage bare = image;
    bare.palette.clear();
    EXPECT_FALSE(read(host::writePng(bare)));
}

TEST_F(PngReading, PaletteTransparencySetsEntryAlphas)
{
    PngImage image;
    image.colorType = PngColorType::Palette;
    image.bitDepth = 4;
    image.width = 3;
    image.samples = {0, 1, 2};
    image.palette = {{200, 100, 50}, {10, 20, 30}, {40, 50, 60}};
    // Two alphas for three entries: the entry without one stays opaque. Entry 0 is stored
    // premultiplied, 200, 100, 50 becoming 100, 50, 25, and entry 1 becomes a zero word whatever
    // its colour.
    image.transparency = std::vector<uint8_t> {0x80, 0x00};
    SBitmapCore* bitmap = nullptr;
    ASSERT_TRUE(read(host::writePng(image), &bitmap));
    EXPECT_EQ(1, bitmap->hasAlpha);
    EXPECT_EQ((std::vector<uint32_t> {argb(0x80, 100, 50, 25), 0, argb(255, 40, 50, 60)}), allWords(bitmap));
}

TEST_F(PngReading, ColourKeysMakeMatchingPixelsClear)
{
    PngImage rgb;
    rgb.colorType = PngColorType::Rgb;
    rgb.width = 2;
    // The pixels differ by one in blue, so a reader that compared fewer than all three channels
    // would clear both.
    rgb.samples = {10, 20, 30, 10, 20, 31};
    rgb.transparency = host::pngRgbKey(10, 20, 30);
    SBitmapCore* bitmap = nullptr;
    ASSERT_TRUE(read(host::writePng(rgb), &bitmap));
    EXPECT_EQ(1, bitmap->hasAlpha);
    EXPECT_EQ((std::vector<uint32_t> {0, argb(255, 10, 20, 31)}), allWords(bitmap));

    // Sixteen-bit keys compare the high bytes.
    PngImage deep = rgb;
    deep.bitDepth = 16;
    deep.samples = {0x0A00, 0x1400, 0x1E77, 0x0A00, 0x1400, 0x1F00};
    // The low bytes of the key differ from the first pixel's (0x0A11 against 0x0A00), yet it
    // matches, since 0x0A, 0x14 and 0x1E agree. The second pixel's blue, 0x1F, does not.
    deep.transparency = host::pngRgbKey(0x0A11, 0x1422, 0x1E33);
    EXPECT_EQ((std::vector<uint32_t> {0, argb(255, 10, 20, 31)}), decoded(host::writePng(deep)));

    PngImage grey;
    grey.colorType = PngColorType::Grey;
    grey.bitDepth = 2;
    grey.width = 3;
    grey.samples = {1, 2, 3};
    // The key is given as a sample at the image's own depth, 2, not as the scaled 0xAA. The
    // neighbours 1 and 3 stay opaque and scale to 0x55 and 0xFF.
    grey.transparency = host::pngGreyKey(2);
    EXPECT_EQ((std::vector<uint32_t> {0xFF555555u, 0, 0xFFFFFFFFu}), decoded(host::writePng(grey)));
}

TEST_F(PngReading, AThreeByThreeInterlacedImageFillsEveryPositionFromItsPass)
{
    PngImage image;
    image.width = 3;
    image.height = 3;
    image.colorType = PngColorType::Grey;
    image.bitDepth = 8;
    // The nine values are all different, so two swapped positions would show. Passes 2 and 3 start
    // at column 4 and row 4, outside this image, so they hold no rows and must take no bytes from
    // the data.
    image.samples = {10, 60, 20, 70, 80, 71, 30, 61, 40};
    image.interlaced = true;
    // Pass 1 holds (0, 0), pass 4 (2, 0), pass 5 (0, 2) and (2, 2), pass 6
    // (1, 0) and (1, 2), pass 7 the middle row: every sample lands where it
    // was taken.
    std::vector<uint32_t> expected;
    for (uint16_t s : image.samples)
        expected.push_back(0xFF000000u | s * 0x010101u);
    EXPECT_EQ(expected, decoded(host::writePng(image)));
}

TEST_F(PngReading, ChunksEndingAtTheEndOfTheDataAreLost)
{
    PngImage image;
    image.width = 16;
    image.height = 16;
    image.colorType = PngColorType::Rgb;
    const std::vector<uint8_t> whole = host::writePng(image);
    const std::vector<uint32_t> expected = expectedPixels(image);
    // Size of the compressed data: the whole file less the signature (8), IHDR (25), the 12 bytes
    // of length, type and CRC around the single IDAT, and the empty IEND (12).
    const size_t idatBytes = whole.size() - 8 - 25 - 12 - 12;

    // The last IDAT ends exactly at the end: it is not read, and the rows it
    // held stay zero (filter 0, samples 0: opaque black).
    image.damage = host::PngDamage::NoIend;
    // Half plus one splits the data into two chunks, the second no longer than the first: 801
    // bytes become 401 and 400.
    image.idatChunkBytes = idatBytes / 2 + 1;
    SBitmapCore* bitmap = nullptr;
    // Lost image data is no refusal: the read succeeds and the rows of the first chunk are kept.
    ASSERT_TRUE(read(host::writePng(image), &bitmap));
    const std::vector<uint32_t> partial = allWords(bitmap);
    ASSERT_EQ(expected.size(), partial.size());
    EXPECT_EQ(expected[0], partial[0]);
    EXPECT_EQ(0xFF000000u, partial.back());
    // Makes sure the true last pixel is not black itself, in which case the check above would
    // prove nothing.
    EXPECT_NE(expected.back(), partial.back());

    // One IDAT ending at the end: no image data at all, success without pixels.
    image.idatChunkBytes = 0;
    ASSERT_TRUE(read(host::writePng(image), &bitmap));
    EXPECT_EQ(nullptr, bitmap->pixels);

    // A bad CRC ends the walk the same way.
    image.damage = host::PngDamage::BadCrc;
    // Damage outside the header still counts as success, just without pixels. A bad CRC on IHDR
    // does fail the read, as RefusedHeadersFail shows.
    ASSERT_TRUE(read(host::writePng(image), &bitmap));
    EXPECT_EQ(nullptr, bitmap->pixels);

    // Truncated image data leaves the rest zero.
    image.damage = host::PngDamage::TruncatedIdat;
    image.idatChunkBytes = idatBytes / 3 + 1;
    std::vector<uint8_t> truncated = host::writePng(image);
    // The appended IEND puts bytes after the image data, so this case is apart from the rule about
    // a chunk that ends exactly at the end.
    const std::vector<uint8_t> iend = host::pngChunk("IEND", {});
    truncated.insert(truncated.end(), iend.begin(), iend.end());
    ASSERT_TRUE(read(truncated, &bitmap));
    EXPECT_EQ(expected[0], allWords(bitmap)[0]);
}

TEST_F(PngReading, RefusedHeadersFail)
{
    PngImage image;
    image.width = 11;
    image.colorType = PngColorType::Grey;
    const std::vector<uint8_t> good = host::writePng(image);
    EXPECT_TRUE(read(good));

    // One less than the image's width of 11. The limit is raised again afterwards so that the
    // refusals below come from the header itself.
    player.maxBitmapSide = 10;
    EXPECT_FALSE(read(good));
    player.maxBitmapSide = 8192;

    PngImage wrong = image;
    wrong.damage = host::PngDamage::WrongSignature;
    EXPECT_FALSE(read(host::writePng(wrong)));
    PngImage zero = image;
    zero.declaredWidth = 0;
    EXPECT_FALSE(read(host::writePng(zero)));
    PngImage huge = image;
    // PNG sizes go up to 2^31 - 1. This is one more, and it turns negative when held in an
    // int32_t.
    huge.declaredHeight = 0x80000000u;
    EXPECT_FALSE(read(host::writePng(huge)));
    PngImage badHeader = image;
    badHeader.damage = host::PngDamage::BadCrc;
    badHeader.damagedChunk = "IHDR";
    EXPECT_FALSE(read(host::writePng(badHeader)));
    // Header fields outside the standard, with good CRCs.
    const auto withHeader = [&good](size_t field, uint8_t value) {
        // The 13 data bytes of IHDR start at 16, after the signature, length and type, and the
        // next chunk starts at 33. Within them, 0 to 7 hold width and height, 8 the depth, 9 the
        // colour type, 10 compression, 11 filter and 12 interlace.
        std::vector<uint8_t> header(good.begin() + 16, good.begin() + 29);
        header[field] = value;
        const std::vector<uint8_t> chunk = host::pngChunk("IHDR", header);
        std::vector<uint8_t> out(good.begin(), good.begin() + 8);
        out.insert(out.end(), chunk.begin(), chunk.end());
        out.insert(out.end(), good.begin() + 33, good.end());
        return out;
    };
    // Writes the depth the image already has, which shows that rebuilding the header does not
    // itself cause the refusals below.
    EXPECT_TRUE(read(withHeader(8, 8)));
    EXPECT_FALSE(read(withHeader(8, 3)));   // bit depth 3
    EXPECT_FALSE(read(withHeader(9, 5)));   // colour type 5
    EXPECT_FALSE(read(withHeader(10, 1)));  // compression method 1
    EXPECT_FALSE(read(withHeader(12, 2)));  // interlace method 2
}

TEST_F(PngReading, ChunkLengthsOf2To31EndTheWalk)
{
    PngImage image;
    image.colorType = PngColorType::Grey;
    image.samples = {77};
    const std::vector<uint8_t> good = host::writePng(image);
    // A chunk claiming 0x80000000 bytes before the image data: the walk ends
    // there, so the image has no data.
    std::vector<uint8_t> bad = withChunkAfterHeader(good, "teXt", {1, 2, 3, 4});
    // Byte 33 is where the inserted chunk starts, with its length in big-endian order, so 0x80
    // followed by three zeros reads as 2^31.
    bad[33] = 0x80;
    bad[34] = bad[35] = bad[36] = 0;
    SBitmapCore* bitmap = nullptr;
    ASSERT_TRUE(read(bad, &bitmap));
    EXPECT_EQ(nullptr, bitmap->pixels);
}

TEST_F(PngReading, OpaqueImagesMayBeRead16Bit)
{
    PngImage image;
    image.colorType = PngColorType::Rgb;
    image.width = 2;
    image.samples = {255, 0, 0, 0, 0, 255};
    const std::vector<uint8_t> png = host::writePng(image);
    // The reader is set up by hand because read() always passes false to decode.
    SBitmapCore* bitmap = emptyBitmap();
    PNGReader reader(png.data(), static_cast<int32_t>(png.size()), bitmap, &player);
    ASSERT_TRUE(reader.readHeader());
    ASSERT_TRUE(reader.decode(true));
    EXPECT_EQ(kRgb555, bitmap->kind);
    uint16_t words[2];
    std::memcpy(words, bitmap->pixels, sizeof words);
    // In 5-5-5 words red fills bits 10 to 14 (31 << 10 is 0x7C00) and blue bits 0 to 4 (0x001F);
    // the top bit stays clear.
    EXPECT_EQ(0x7C00, words[0]);
    EXPECT_EQ(0x001F, words[1]);
}

}  // namespace
}  // namespace raster_test
