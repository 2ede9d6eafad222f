/*
 * Checks PNG files built from a PngImage description by reading them back with a small decoder
 * that shares only zlib with common PNG code. A file passes through readChunks, which splits it
 * and checks the CRCs, then idatData, which joins the image data, then inflateAll, and last
 * decodeImage, which undoes filters, bit packing and interlacing. The resulting samples are
 * compared with what pngSamples gives for the same description. Further tests look at pass sizes,
 * chunk order and contents, and files damaged on purpose, for which the chunk reader records what
 * is wrong instead of stopping the test.
 */
#include "host/cg/PngWriter.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace host {
namespace {

using Bytes = std::vector<uint8_t>;

struct Chunk {
    std::string type;
    Bytes data;
    bool crcMatches;
};

// Findings are kept as flags beside the chunks read so far, so a test can expect a damaged file
// and still look at its intact part.
struct PngRead {
    bool signature = false;
    bool complete = true;  // every chunk's length fit in the file
    std::vector<Chunk> chunks;
};

uint32_t be32(const uint8_t* p)
{
    // Each byte is widened before its shift: as a plain int, a byte of 0x80 or more shifted by 24
    // would run into the sign bit.
    return uint32_t {p[0]} << 24 | uint32_t {p[1]} << 16 | uint32_t {p[2]} << 8 | p[3];
}

// The chunks of a file, each CRC checked with zlib's crc32.
PngRead readChunks(const Bytes& file)
{
    static const Bytes kSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    PngRead out;
    out.signature = file.size() >= 8 && Bytes(file.begin(), file.begin() + 8) == kSignature;
    size_t at = 8;
    while (at + 8 <= file.size()) {
        const uint32_t length = be32(&file[at]);
        if (length > file.size() - at - 12) {
            out.complete = false;
            break;
        }
        Chunk c;
        c.type.assign(file.begin() + static_cast<std::ptrdiff_t>(at + 4), file.begin() + static_cast<std::ptrdiff_t>(at + 8));
        c.data.assign(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                      file.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
        // A PNG CRC covers the type and the data but not the length, hence the start at + 4 and
        // the count length + 4. The inner call only yields zlib's starting value.
        const uLong crc = crc32(crc32(0L, Z_NULL, 0), &file[at + 4], length + 4);
        c.crcMatches = crc == be32(&file[at + 8 + length]);
        out.chunks.push_back(std::move(c));
        // Beside its data a chunk has 12 bytes: length, type and CRC of 4 each. An IHDR with 13
        // bytes of data takes 25.
        at += 12 + length;
    }
    // Stray bytes after the last chunk, or a file shorter than the signature, also count as
    // incomplete.
    if (at != file.size())
        out.complete = false;
    return out;
}

// All IDAT chunks together hold one zlib stream that may be split at any byte, so they must be
// joined in file order before inflating.
Bytes idatData(const PngRead& png)
{
    Bytes out;
    for (const auto& c : png.chunks)
        if (c.type == "IDAT")
            out.insert(out.end(), c.data.begin(), c.data.end());
    return out;
}

Bytes inflateAll(const Bytes& stream)
{
    // The buffer holds 1 MiB, ample for the small images here; a larger image would fail the check
    // below. uncompress takes the capacity in length and leaves the real size there.
    Bytes out(1 << 20);
    uLongf length = out.size();
    EXPECT_EQ(Z_OK, uncompress(out.data(), &length, stream.data(), static_cast<uLong>(stream.size())));
    out.resize(length);
    return out;
}

// Adam7 as the PNG standard tabulates it: start and step of x and y.
struct PassSpec {
    uint32_t x0, y0, dx, dy;
};
// The second entry, for example, takes x = 4, 12, 20 and so on in rows 0, 8, 16 and so on.
constexpr std::array<PassSpec, 7> kAdam7 = {{
    {0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2},
}};

unsigned channels(PngColorType t)
{
    switch (t) {
    case PngColorType::Grey:
    case PngColorType::Palette: return 1;
    case PngColorType::GreyAlpha: return 2;
    case PngColorType::Rgb: return 3;
    case PngColorType::Rgba: return 4;
    }
    return 0;
}

// Unfilters and unpacks the filtered image into samples in row order; the
// filter bytes seen are appended to `filters`.
std::vector<uint16_t> decodeImage(const Bytes& filtered, uint32_t w, uint32_t h, PngColorType type, unsigned depth,
                                  bool interlaced, std::vector<uint8_t>& filters)
{
    const unsigned ch = channels(type);
    // Filters look back by whole bytes, one pixel's worth but at least one: 16-bit Rgb gives 6,
    // while 1-bit grey would give 0 and is raised to 1.
    const size_t bpp = std::max<size_t>(1, ch * depth / 8);
    // A sample that no pass fills keeps 0xFFFF, a value no depth below 16 can produce, so a gap
    // shows in the comparison.
    std::vector<uint16_t> samples(size_t {w} * h * ch, 0xFFFF);
    // An image without interlacing is treated as a single pass that takes every pixel.
    std::vector<PassSpec> passes = {{0, 0, 1, 1}};
    if (interlaced)
        passes.assign(kAdam7.begin(), kAdam7.end());
    size_t at = 0;
    for (const auto& p : passes) {
        if (w <= p.x0 || h <= p.y0)
            continue;
        // Rounded up, since a partly filled step still has its first pixel: width 13 in the second
        // pass gives (13 - 4 + 7) / 8 = 2, the pixels at x = 4 and 12.
        const uint32_t pw = (w - p.x0 + p.dx - 1) / p.dx;
        const uint32_t ph = (h - p.y0 + p.dy - 1) / p.dy;
        // Packed rows end on a whole byte: 13 one-bit samples take 2 bytes.
        const size_t rowBytes = (size_t {pw} * ch * depth + 7) / 8;
        // Every pass starts over with a row of zeros above it; filters do not reach back into the
        // previous pass.
        Bytes prior(rowBytes, 0);
        for (uint32_t y = 0; y < ph; ++y) {
            // The expectation reports a stream that is too short, and the return after it avoids
            // reading past its end.
            EXPECT_LE(at + 1 + rowBytes, filtered.size());
            if (at + 1 + rowBytes > filtered.size())
                return samples;
            const uint8_t filter = filtered[at];
            filters.push_back(filter);
            Bytes row(filtered.begin() + static_cast<std::ptrdiff_t>(at + 1),
                      filtered.begin() + static_cast<std::ptrdiff_t>(at + 1 + rowBytes));
            for (size_t i = 0; i < rowBytes; ++i) {
                // Here a is the byte to the left, b the one above and c the one above left, with 0
                // outside the pass. The row is restored in place, so a is already unfiltered, as
                // the filters require.
                const int a = i >= bpp ? row[i - bpp] : 0, b = prior[i], c = i >= bpp ? prior[i - bpp] : 0;
                int pred = 0;
                if (filter == 1)
                    pred = a;
                else if (filter == 2)
                    pred = b;
                else if (filter == 3)
                    pred = (a + b) / 2;
                else if (filter == 4) {
                    // The Paeth predictor takes whichever neighbour is nearest to a + b - c, and
                    // ties go to a, then b. With a = 10, b = 20 and c = 15 the estimate is 15, so
                    // c is chosen.
                    const int pp = a + b - c, pa = std::abs(pp - a), pb = std::abs(pp - b), pc = std::abs(pp - c);
                    pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
                }
                // The sum wraps at 256, as PNG filters do: 250 + 10 gives 4.
                row[i] = static_cast<uint8_t>(row[i] + pred);
            }
            for (uint32_t i = 0; i < pw; ++i) {
                for (unsigned c = 0; c < ch; ++c) {
                    // Samples below 8 bits are packed from the high bit down. At depth 2, sample 5
                    // starts at bit 10: byte 1, shifted right by 8 - 2 - 2 = 4 and masked with 3.
                    const size_t bit = (size_t {i} * ch + c) * depth;
                    uint16_t v;
                    if (depth == 16)
                        v = static_cast<uint16_t>(row[bit / 8] << 8 | row[bit / 8 + 1]);
                    else
                        v = static_cast<uint16_t>((row[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1));
                    // Takes the position within the pass back to the full image: pixel 1 of the
                    // second pass lands at x = 4 + 8 = 12.
                    const size_t x = p.x0 + i * p.dx, yy = p.y0 + y * p.dy;
                    samples[(yy * w + x) * ch + c] = v;
                }
            }
            prior = row;
            at += 1 + rowBytes;
        }
    }
    // Data left after the last row is an error too.
    EXPECT_EQ(filtered.size(), at);
    return samples;
}

// The bit depths that the PNG standard allows for each colour type.
const std::vector<std::pair<PngColorType, std::vector<uint8_t>>> kDepths = {
    {PngColorType::Grey, {1, 2, 4, 8, 16}},
    {PngColorType::Rgb, {8, 16}},
    {PngColorType::Palette, {1, 2, 4, 8}},
    {PngColorType::GreyAlpha, {8, 16}},
    {PngColorType::Rgba, {8, 16}},
};

TEST(PngFixtureTest, EveryColourTypeAndDepthRoundTripsThroughCrcInflateAndUnfilter)
{
    for (const auto& [type, depths] : kDepths) {
        for (const uint8_t depth : depths) {
            for (const bool interlaced : {false, true}) {
                PngImage img;
                // Width 13 leaves packed rows ending inside a byte, and at 13 × 11 all seven
                // interlace passes have pixels.
                img.width = 13;
                img.height = 11;
                img.colorType = type;
                img.bitDepth = depth;
                img.interlaced = interlaced;
                // Rows take these in turn, starting again after the seventh; all five filter types
                // occur.
                img.filters = {0, 1, 2, 3, 4, 4, 3};
                img.seed = depth * 7u + static_cast<uint32_t>(type);
                if (type == PngColorType::Palette)
                    img.palette.assign(size_t {1} << depth, PngRgb {10, 20, 30});
                const std::string name = "type " + std::to_string(static_cast<int>(type)) + " depth " +
                                         std::to_string(depth) + (interlaced ? " interlaced" : "");
                const Bytes file = writePng(img);
                const PngRead png = readChunks(file);
                ASSERT_TRUE(png.signature) << name;
                ASSERT_TRUE(png.complete) << name;
                for (const auto& c : png.chunks)
                    EXPECT_TRUE(c.crcMatches) << name << " " << c.type;
                EXPECT_EQ("IHDR", png.chunks.front().type) << name;
                EXPECT_EQ("IEND", png.chunks.back().type) << name;
                const Bytes& ihdr = png.chunks.front().data;
                // Width and height are big-endian, followed by depth, colour type, compression 0,
                // filter method 0 and the interlace flag.
                EXPECT_EQ((Bytes {0, 0, 0, 13, 0, 0, 0, 11, depth, static_cast<uint8_t>(type), 0, 0,
                                  static_cast<uint8_t>(interlaced)}),
                          ihdr)
                    << name;
                EXPECT_EQ(type == PngColorType::Palette, png.chunks[1].type == "PLTE") << name;

                std::vector<uint8_t> filters;
                const auto samples =
                    decodeImage(inflateAll(idatData(png)), 13, 11, type, depth, interlaced, filters);
                EXPECT_EQ(pngSamples(img), samples) << name;
                // The row count runs on across passes, so the filter cycle does not restart with a
                // new pass.
                for (size_t i = 0; i < filters.size(); ++i)
                    ASSERT_EQ(img.filters[i % img.filters.size()], filters[i]) << name << " row " << i;
            }
        }
    }
}

TEST(PngFixtureTest, Adam7PassesOfA7By5ImageFollowTheStandardsTable)
{
    PngImage img;
    img.width = 7;
    img.height = 5;
    img.colorType = PngColorType::Grey;
    img.interlaced = true;
    const Bytes filtered = inflateAll(idatData(readChunks(writePng(img))));
    // Pass sizes of a 7 × 5 image: 1×1, 1×1, 2×1, 2×2, 4×1, 3×3, 7×2.
    const std::array<std::pair<uint32_t, uint32_t>, 7> passes = {{{1, 1}, {1, 1}, {2, 1}, {2, 2}, {4, 1}, {3, 3}, {7, 2}}};
    // The sum is 46: 35 samples and 11 filter bytes, against 40 without interlacing.
    size_t expected = 0;
    for (const auto& [w, h] : passes)
        expected += h * (1 + w);  // a filter byte and one byte per grey sample
    EXPECT_EQ(expected, filtered.size());

    img.interlaced = false;
    EXPECT_EQ(5u * (1 + 7), inflateAll(idatData(readChunks(writePng(img)))).size());
    // A pass without pixels has no rows at all: a 1 × 1 image has pass 1 only.
    img.width = 1;
    img.height = 1;
    img.interlaced = true;
    EXPECT_EQ(2u, inflateAll(idatData(readChunks(writePng(img)))).size());
}

TEST(PngFixtureTest, AncillaryChunksAndSplitImageData)
{
    PngImage img;
    img.width = 40;
    img.height = 30;
    img.colorType = PngColorType::Palette;
    img.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    img.transparency = Bytes {0x00, 0x80};
    img.gamma = 45455;
    img.idatChunkBytes = 16;
    const PngRead png = readChunks(writePng(img));
    std::vector<std::string> order;
    // Neighbours of the same type are folded into one entry, so split image data counts once, but
    // another chunk between two IDATs would make IDAT appear twice.
    for (const auto& c : png.chunks)
        if (order.empty() || order.back() != c.type)
            order.push_back(c.type);
    EXPECT_EQ((std::vector<std::string> {"IHDR", "gAMA", "PLTE", "tRNS", "IDAT", "IEND"}), order);
    // 45455 is 0xB18F, stored as a 4-byte big-endian number.
    EXPECT_EQ((Bytes {0, 0, 0xB1, 0x8F}), png.chunks[1].data);
    EXPECT_EQ((Bytes {255, 0, 0, 0, 255, 0, 0, 0, 255}), png.chunks[2].data);
    EXPECT_EQ((Bytes {0x00, 0x80}), png.chunks[3].data);
    size_t idats = 0;
    for (const auto& c : png.chunks) {
        if (c.type != "IDAT")
            continue;
        ++idats;
        EXPECT_LE(c.data.size(), 16u);
    }
    // Guards the size check above: with the data in a single chunk, splitting would not be tested.
    EXPECT_GT(idats, 2u);
    std::vector<uint8_t> filters;
    EXPECT_EQ(pngSamples(img), decodeImage(inflateAll(idatData(png)), 40, 30, PngColorType::Palette, 8, false, filters));
    for (const auto s : pngSamples(img))
        EXPECT_LT(s, 3);  // random indices stay inside the palette

    EXPECT_EQ((Bytes {0x01, 0x23}), pngGreyKey(0x0123));
    EXPECT_EQ((Bytes {0, 1, 0, 2, 0, 3}), pngRgbKey(1, 2, 3));
    const Bytes chunk = pngChunk("tEXt", Bytes {'a'});
    // Only length, type and data are compared; the CRC follows these nine bytes.
    EXPECT_EQ((Bytes {0, 0, 0, 1, 't', 'E', 'X', 't', 'a'}), Bytes(chunk.begin(), chunk.begin() + 9));
}

TEST(PngFixtureTest, DamagedFilesShowTheirDamage)
{
    PngImage img;
    img.width = 8;
    img.height = 8;

    img.damage = PngDamage::BadCrc;
    const PngRead badCrc = readChunks(writePng(img));
    // With no chunk named, the damage falls on IDAT and the other CRCs must still match.
    for (const auto& c : badCrc.chunks)
        EXPECT_EQ(c.type != "IDAT", c.crcMatches) << c.type;
    img.damagedChunk = "IHDR";
    EXPECT_FALSE(readChunks(writePng(img)).chunks.front().crcMatches);
    // Asking to damage a chunk the file does not have is refused with an exception.
    img.damagedChunk = "zTXt";
    EXPECT_THROW(writePng(img), std::invalid_argument);

    img.damage = PngDamage::TruncatedIdat;
    const PngRead cut = readChunks(writePng(img));
    // The cut chunk claims more bytes than remain, so readChunks stops there and never reaches
    // IEND.
    EXPECT_FALSE(cut.complete);
    EXPECT_NE("IEND", cut.chunks.back().type);

    img.damage = PngDamage::NoIend;
    const PngRead noEnd = readChunks(writePng(img));
    // Every chunk present is whole, so only the type of the last one tells that the end is
    // missing.
    EXPECT_TRUE(noEnd.complete);
    EXPECT_EQ("IDAT", noEnd.chunks.back().type);

    img.damage = PngDamage::WrongSignature;
    EXPECT_FALSE(readChunks(writePng(img)).signature);

    img.damage = PngDamage::None;
    // Declared sizes change the header only, and 0 is written as given; the height, not declared,
    // stays at 8.
    img.declaredWidth = 0;
    const Bytes zeroWidth = readChunks(writePng(img)).chunks[0].data;
    EXPECT_EQ((Bytes {0, 0, 0, 0, 0, 0, 0, 8}), Bytes(zeroWidth.begin(), zeroWidth.begin() + 8));
    img.declaredWidth = 0x7FFFFFFF;
    img.declaredHeight = 0x7FFFFFFF;
    const PngRead huge = readChunks(writePng(img));
    EXPECT_TRUE(huge.chunks[0].crcMatches);  // the lie is well formed
    EXPECT_EQ((Bytes {0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF}),
              Bytes(huge.chunks[0].data.begin(), huge.chunks[0].data.begin() + 8));

    PngImage wrong;
    wrong.colorType = PngColorType::Rgb;
    wrong.bitDepth = 4;
    EXPECT_THROW(writePng(wrong), std::invalid_argument);
    // A valid depth is restored so that the filter alone, outside 0 to 4, causes the second
    // exception.
    wrong.bitDepth = 8;
    wrong.filters = {5};
    EXPECT_THROW(writePng(wrong), std::invalid_argument);
}

}  // namespace
}  // namespace host
