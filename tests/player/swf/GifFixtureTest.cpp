/*
 * Checks the GIF writer of the test support by reading its output back with a small strict reader.
 * A test builds a GifImage, writeGif turns it into bytes, readGif walks those bytes block by
 * block, and the expectations compare sizes, tables and pixels with what went in. The reader also
 * records how the LZW data was coded, such as the number of clear codes and the widest code, so a
 * test can tell that the table really filled up. It stops at the first error and hands back what
 * it had read by then.
 */
#include "tests/support/media/GifWriter.h"
#include "tests/support/media/MediaBytes.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

namespace mediatest {
namespace {

using Bytes = std::vector<uint8_t>;

struct FrameRead {
    uint16_t left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    size_t localColors = 0;
    // -1 when no graphic control block came before the image, or when the block's transparency
    // flag was clear.
    int transparentIndex = -1;
    uint8_t minCodeSize = 0;
    Bytes stored;   // indices in stream order
    Bytes indices;  // indices in row order
    // Includes the clear code that opens the data, so an image whose table was not reset on the
    // way has 1.
    size_t clearCodes = 0;
    bool tableFilled = false;  // the decoder's next entry reached 4096
    // Largest width in bits at which a code was read, the end code included; it stops growing at
    // 12.
    unsigned widestCode = 0;
};

// Filled as the reader goes along, so the fields read before a failure stay usable. After a
// decoding error the last entry of frames is the image that failed.
struct GifRead {
    bool ok = false;
    std::string error;
    std::string signature;
    uint16_t screenWidth = 0, screenHeight = 0;
    size_t globalColors = 0;
    uint8_t background = 0;
    std::vector<FrameRead> frames;
    bool trailer = false;
};

// A reader of the format written here: the header, colour tables,
// extensions, image descriptors, and the LZW codes, decoded the way the GIF
// reader decodes them, strict about codes the table cannot hold yet.
class GifReader {
public:
    // Keeps a reference, not a copy, so the bytes must outlive the reader. A temporary handed to
    // readGif does: it lives until the end of the full expression.
    explicit GifReader(const Bytes& bytes) : m_bytes(bytes) {}

    GifRead read()
    {
        GifRead out;
        if (!readAll(out))
            out.ok = false;
        return out;
    }

private:
    bool byte(uint8_t& v)
    {
        if (m_pos >= m_bytes.size())
            return fail("read past the end");
        v = m_bytes[m_pos++];
        return true;
    }
    bool word(uint16_t& v)
    {
        uint8_t lo, hi;
        if (!byte(lo) || !byte(hi))
            return false;
        // Low byte first: 0x2C then 0x01 gives 0x012C, a width of 300.
        v = static_cast<uint16_t>(lo | hi << 8);
        return true;
    }
    bool skip(size_t n)
    {
        // Compares with the bytes that remain instead of adding to m_pos, so a large n cannot
        // overflow. The subtraction cannot wrap, because m_pos never passes the size.
        if (n > m_bytes.size() - m_pos)
            return fail("read past the end");
        m_pos += n;
        return true;
    }
    // Returns false so that a check can record its reason and leave in one statement.
    bool fail(const std::string& why)
    {
        m_error = why;
        return false;
    }

    bool readAll(GifRead& out)
    {
        // Skipping first proves that six bytes exist before the signature is copied from them.
        if (!skip(6))
            return false;
        out.signature.assign(m_bytes.begin(), m_bytes.begin() + 6);
        uint8_t flags, aspect;
        if (!word(out.screenWidth) || !word(out.screenHeight) || !byte(flags) || !byte(out.background) ||
            !byte(aspect))
            return false;
        if (flags & 0x80) {
            // The low three bits hold the exponent minus one: 0 means 2 colours, 1 means 4 and 7
            // means 256, at three bytes a colour.
            out.globalColors = size_t {2} << (flags & 7);
            if (!skip(out.globalColors * 3))
                return false;
        }
        // Carries the index from a graphic control block to the next image descriptor, which takes
        // it and resets it to -1. A block therefore affects one image and not the later ones.
        int transparent = -1;
        for (;;) {
            uint8_t introducer;
            if (!byte(introducer)) {
                out.error = m_error;
                return false;
            }
            // The trailer is the one way to succeed. Data that simply stops makes the read of the
            // next introducer fail, even when the images before it were whole.
            if (introducer == 0x3B) {
                out.trailer = true;
                out.ok = true;
                return true;
            }
            if (introducer == 0x21) {
                uint8_t label, size;
                if (!byte(label) || !byte(size))
                    return false;
                if (label == 0xF9) {
                    if (size != 4)
                        return fail("graphic control block of another size");
                    uint8_t packed, index;
                    uint16_t delay;
                    if (!byte(packed) || !word(delay) || !byte(index))
                        return false;
                    transparent = (packed & 1) ? index : -1;
                    // The four bytes are already consumed, so a zero size keeps the loop below
                    // from skipping them again. The block's terminator is still unread and is
                    // taken after the loop.
                    size = 0;
                }
                // Each round skips one sub-block and reads the size of the next; a size of zero
                // ends the extension.
                for (; size; ) {
                    if (!skip(size) || !byte(size))
                        return false;
                }
                if (label == 0xF9 && !byte(size))
                    return false;
                continue;
            }
            if (introducer != 0x2C) {
                out.error = "unknown block";
                return false;
            }
            FrameRead f;
            f.transparentIndex = transparent;
            transparent = -1;
            uint8_t imageFlags;
            if (!word(f.left) || !word(f.top) || !word(f.width) || !word(f.height) || !byte(imageFlags))
                return false;
            f.interlaced = imageFlags & 0x40;
            if (imageFlags & 0x80) {
                f.localColors = size_t {2} << (imageFlags & 7);
                if (!skip(f.localColors * 3))
                    return false;
            }
            if (!decode(f)) {
                out.error = m_error;
                // The failed image is kept as well, so a caller can see how far its data got.
                out.frames.push_back(f);
                return false;
            }
            out.frames.push_back(f);
        }
    }

    // Codes least significant bit first across the data sub-blocks.
    bool code(unsigned width, uint32_t& value, bool& endOfData)
    {
        // Collects the code bit by bit, so it may straddle bytes and sub-blocks. With 3-bit codes
        // the byte 0x2C (00101100) gives 100, which is 4, and then 101, which is 5, leaving two
        // bits for the code that follows.
        value = 0;
        for (unsigned i = 0; i < width; ++i) {
            if (m_bitsLeft == 0 && m_subBlockLeft == 0) {
                uint8_t size;
                if (!byte(size))
                    return false;
                // An empty sub-block closes the image data. Bits gathered so far are dropped, and
                // decode treats this as the end even though no end code came.
                if (size == 0) {
                    endOfData = true;
                    return true;
                }
                m_subBlockLeft = size;
            }
            if (m_bitsLeft == 0) {
                if (!byte(m_current))
                    return false;
                m_bitsLeft = 8;
                --m_subBlockLeft;
            }
            // m_bitsLeft counts the unread bits of m_current, so the next one sits at 8 -
            // m_bitsLeft: position 0 for a fresh byte, position 7 for the last bit.
            value |= uint32_t {(m_current >> (8 - m_bitsLeft)) & 1u} << i;
            --m_bitsLeft;
        }
        return true;
    }

    bool decode(FrameRead& f)
    {
        if (!byte(f.minCodeSize))
            return false;
        const unsigned m = f.minCodeSize;
        // For a minimum size of 2 the literals are 0 to 3, clear is 4, end is 5, the first free
        // entry is 6, and codes start 3 bits wide.
        const uint32_t clear = 1u << m, end = clear + 1;
        uint32_t next = clear + 2;
        unsigned width = m + 1;
        // Codes have at most 12 bits, hence 4096 entries. An entry stores its last index and the
        // code of the string before it, so a string is a chain that leads back to a literal.
        std::vector<uint16_t> prefix(4096);
        std::vector<uint8_t> suffix(4096);
        for (uint32_t i = 0; i < clear; ++i)
            suffix[i] = static_cast<uint8_t>(i);
        int64_t previous = -1;  // -1: after a clear (or before the first code)
        // Bits left over in the last byte of an earlier image must not run into this one.
        m_subBlockLeft = 0;
        m_bitsLeft = 0;
        // Follows the prefixes down to a literal. The loop ends because an entry's prefix was in
        // the table before the entry itself.
        auto firstChar = [&](uint32_t c) {
            while (c >= clear + 2)
                c = prefix[c];
            return static_cast<uint8_t>(c);
        };
        // The chain yields the string from its last index to its first, so it is collected and
        // then appended in reverse.
        auto emit = [&](uint32_t c) {
            Bytes string;
            while (c >= clear + 2) {
                string.push_back(suffix[c]);
                c = prefix[c];
            }
            string.push_back(static_cast<uint8_t>(c));
            f.stored.insert(f.stored.end(), string.rbegin(), string.rend());
        };
        for (;;) {
            f.widestCode = std::max(f.widestCode, width);
            uint32_t c;
            bool endOfData = false;
            if (!code(width, c, endOfData))
                return false;
            if (endOfData)
                break;
            if (c == end) {
                // The end code may come before the data runs out. The rest of the current
                // sub-block and any later ones are skipped up to the empty one, so that m_pos
                // stands on the next introducer.
                uint8_t size = static_cast<uint8_t>(m_subBlockLeft);
                if (!skip(size) || !byte(size))
                    return false;
                while (size) {
                    if (!skip(size) || !byte(size))
                        return false;
                }
                break;
            }
            if (c == clear) {
                ++f.clearCodes;
                width = m + 1;
                next = clear + 2;
                previous = -1;
                continue;
            }
            // The first code after a clear has no predecessor to extend, so it is written out
            // without adding an entry. From the second code on, each code adds one.
            if (previous < 0) {
                if (c >= clear)
                    return fail("first code after a clear is not a literal");
                emit(c);
                previous = c;
                continue;
            }
            // c == next is allowed although that entry does not exist yet; the step below builds
            // it from the previous code.
            if (c > next || (c >= clear && c < clear + 2))
                return fail("code " + std::to_string(c) + " beyond the table");
            // The new entry is the previous string plus the first index of the current one. When
            // the code is the entry being made, that index equals the first of the previous
            // string. At minimum size 2, code 1 followed by code 6 while next is 6 makes entry 6
            // from 1 and 1, and emits two pixels of 1.
            const uint8_t first = c == next ? firstChar(static_cast<uint32_t>(previous)) : firstChar(c);
            // After entry 4095 a clear or an end code must follow; another code is refused here.
            if (next >= 4096)
                return fail("table index beyond 4096");
            // Stored before emit, which walks this very entry when c == next.
            prefix[next] = static_cast<uint16_t>(previous);
            suffix[next] = first;
            emit(c);
            ++next;
            if (next == 4096)
                f.tableFilled = true;
            // Widens as soon as the next free entry needs another bit: starting at 3 bits, filling
            // entry 7 makes next 8 and the width 4. Changing this by one entry would misread the
            // codes that follow.
            if (next == (1u << width) && width < 12)
                ++width;
            previous = c;
        }
        // Rows in stored order back to image rows (four passes when interlaced).
        f.indices.assign(size_t {f.width} * f.height, 0);
        // rows[n] is the image row of the nth stored row. Ten interlaced rows give 0, 8, then 4,
        // then 2, 6, then 1, 3, 5, 7, 9.
        std::vector<uint32_t> rows;
        if (f.interlaced) {
            const uint32_t starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
            for (int p = 0; p < 4; ++p)
                for (uint32_t y = starts[p]; y < f.height; y += steps[p])
                    rows.push_back(y);
        } else {
            for (uint32_t y = 0; y < f.height; ++y)
                rows.push_back(y);
        }
        // Stops at the shorter of the two, so missing pixels stay 0 and surplus ones are ignored.
        // With a width of 0, indices is empty and the division is not reached.
        for (size_t i = 0; i < f.stored.size() && i < f.indices.size(); ++i)
            f.indices[size_t {rows[i / f.width]} * f.width + i % f.width] = f.stored[i];
        return true;
    }

    const Bytes& m_bytes;
    size_t m_pos = 0;
    std::string m_error;
    // Bytes of the current sub-block not yet loaded into m_current.
    size_t m_subBlockLeft = 0;
    uint8_t m_current = 0;
    unsigned m_bitsLeft = 0;
};

GifRead readGif(const Bytes& bytes)
{
    return GifReader(bytes).read();
}

// The standard fixes the output of mt19937, so a seed gives the same pixels on each platform. The
// modulus keeps the values below 2^minCodeSize, as the encoder demands.
Bytes randomIndices(size_t count, unsigned minCodeSize, uint32_t seed)
{
    std::mt19937 random(seed);
    Bytes out(count);
    for (auto& v : out)
        v = static_cast<uint8_t>(random() % (1u << minCodeSize));
    return out;
}

// A frame that covers the screen, with a global table of exactly 2^minCodeSize colours. The number
// of indices is not checked here, which lets a test pass a wrong one on purpose.
GifImage oneFrame(uint16_t w, uint16_t h, uint8_t minCodeSize, Bytes indices)
{
    GifImage img;
    img.screenWidth = w;
    img.screenHeight = h;
    img.globalColors.assign(size_t {1} << minCodeSize, GifRgb {1, 2, 3});
    GifFrame f;
    f.width = w;
    f.height = h;
    f.minCodeSize = minCodeSize;
    f.indices = std::move(indices);
    img.frames = {f};
    return img;
}

TEST(GifFixtureTest, RandomImagesRoundTripAtEveryMinimumCodeSize)
{
    const std::pair<uint16_t, uint16_t> sizes[] = {{1, 1}, {2, 3}, {17, 13}, {64, 64}, {300, 200}};
    for (uint8_t m = 2; m <= 8; ++m) {
        for (const auto& [w, h] : sizes) {
            const Bytes indices = randomIndices(size_t {w} * h, m, w * 1000u + h + m);
            const GifRead gif = readGif(writeGif(oneFrame(w, h, m, indices)));
            const std::string name = std::to_string(w) + "x" + std::to_string(h) + " at " + std::to_string(m);
            ASSERT_TRUE(gif.ok) << name << ": " << gif.error;
            ASSERT_EQ(1u, gif.frames.size()) << name;
            const FrameRead& f = gif.frames[0];
            EXPECT_EQ(m, f.minCodeSize) << name;
            EXPECT_EQ(indices, f.indices) << name;
            if (w == 300) {
                // 60000 random pixels fill the 4096-entry table more than once.
                EXPECT_TRUE(f.tableFilled) << name;
                EXPECT_GT(f.clearCodes, 1u) << name;
                EXPECT_EQ(12u, f.widestCode) << name;
            }
        }
    }
}

TEST(GifFixtureTest, ExtraClearCodesAndSubBlockSizesKeepThePixels)
{
    const Bytes indices = randomIndices(50 * 40, 3, 3);
    for (const size_t clearEvery : {1, 2, 100}) {
        for (const size_t block : {1, 17, 255}) {
            GifImage img = oneFrame(50, 40, 3, indices);
            img.frames[0].clearEvery = clearEvery;
            img.frames[0].subBlockBytes = block;
            const GifRead gif = readGif(writeGif(img));
            ASSERT_TRUE(gif.ok) << clearEvery << "/" << block << ": " << gif.error;
            EXPECT_EQ(indices, gif.frames[0].indices);
            // A lower bound and not a count, since one code can cover several pixels: 2000 indices
            // ask for at least 500, 250 and 5 clear codes.
            EXPECT_GE(gif.frames[0].clearCodes, indices.size() / clearEvery / 4);
        }
    }
    // A run of one colour makes ever longer strings, and the KwKwK case.
    const Bytes flat(5000, 1);
    const GifRead gif = readGif(writeGif(oneFrame(100, 50, 2, flat)));
    ASSERT_TRUE(gif.ok) << gif.error;
    EXPECT_EQ(flat, gif.frames[0].indices);
    // Strings that grow by one pixel cover n(n+1)/2 pixels in n codes, so 5000 pixels take about
    // 100 codes. The table stays far from full, and the opening clear is the only one.
    EXPECT_EQ(1u, gif.frames[0].clearCodes);
}

TEST(GifFixtureTest, HeadersTablesExtensionsAndFrames)
{
    // Counts on and between powers of two: a table of 3 is padded to 4, 5 to 8 and 129 to 256.
    for (const size_t colors : {2, 3, 4, 5, 16, 129, 256}) {
        GifImage img = oneFrame(2, 2, 2, {0, 1, 1, 0});
        img.gif89a = colors % 2 == 0;
        img.globalColors.assign(colors, GifRgb {9, 9, 9});
        img.backgroundIndex = 1;
        const Bytes bytes = writeGif(img);
        const GifRead gif = readGif(bytes);
        ASSERT_TRUE(gif.ok) << colors << ": " << gif.error;
        EXPECT_EQ(img.gif89a ? "GIF89a" : "GIF87a", gif.signature);
        size_t padded = 2;
        while (padded < colors)
            padded *= 2;
        EXPECT_EQ(padded, gif.globalColors) << colors;
        EXPECT_EQ(1, gif.background);
        // The colours start at byte 13, after the 6 signature bytes and the 7 of the screen
        // descriptor.
        EXPECT_EQ((Bytes {9, 9, 9}), Bytes(bytes.begin() + 13, bytes.begin() + 16));
    }

    GifImage two;
    two.screenWidth = 10;
    two.screenHeight = 10;
    GifFrame first;
    first.left = 2;
    first.top = 3;
    first.width = 4;
    first.height = 2;
    first.minCodeSize = 2;
    first.indices = {0, 1, 2, 3, 3, 2, 1, 0};
    first.localColors.assign(4, GifRgb {});
    first.transparentIndex = 3;
    first.delay = 10;
    first.disposal = 2;
    GifFrame second = first;
    // The second frame still asks for a graphic control block but has no transparent index, so the
    // reader must find the flag clear and report -1.
    second.transparentIndex.reset();
    second.graphicControl = true;
    second.localColors.clear();
    two.frames = {first, second};
    two.globalColors.assign(4, GifRgb {});
    const Bytes bytes = writeGif(two);
    const GifRead gif = readGif(bytes);
    ASSERT_TRUE(gif.ok) << gif.error;
    ASSERT_EQ(2u, gif.frames.size());
    EXPECT_EQ(3, gif.frames[0].transparentIndex);
    EXPECT_EQ(4u, gif.frames[0].localColors);
    EXPECT_EQ(2, gif.frames[0].left);
    EXPECT_EQ(3, gif.frames[0].top);
    EXPECT_EQ(first.indices, gif.frames[0].indices);
    EXPECT_EQ(-1, gif.frames[1].transparentIndex);
    EXPECT_EQ(0u, gif.frames[1].localColors);
    // The first graphic control block: size 4, disposal 2 with the transparency flag, delay 10, index 3.
    const Bytes gce = {0x21, 0xF9, 0x04, 0x09, 10, 0, 3, 0};
    // The 13 header bytes and 4 global colours of 3 bytes put the block at offset 25. Its packed
    // byte 0x09 is disposal 2 shifted left by 2, plus 1 for the flag.
    EXPECT_EQ(gce, Bytes(bytes.begin() + 13 + 12, bytes.begin() + 13 + 12 + 8));
    EXPECT_TRUE(gif.trailer);

    // Both images are still complete here, so the failure comes from the end of the file and not
    // from decoding.
    two.trailer = false;
    const GifRead noTrailer = readGif(writeGif(two));
    EXPECT_FALSE(noTrailer.ok);
    EXPECT_EQ(2u, noTrailer.frames.size());
}

TEST(GifFixtureTest, InterlacedRowsAreStoredPassByPass)
{
    // One pixel per row, whose value is the row number, so the stored pixels spell out the order
    // of the rows.
    Bytes rows(10);
    for (uint8_t y = 0; y < 10; ++y)
        rows[y] = y;
    GifImage img = oneFrame(1, 10, 4, rows);
    img.frames[0].interlaced = true;
    const GifRead gif = readGif(writeGif(img));
    ASSERT_TRUE(gif.ok) << gif.error;
    EXPECT_TRUE(gif.frames[0].interlaced);
    EXPECT_EQ((Bytes {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}), gif.frames[0].stored);
    EXPECT_EQ(rows, gif.frames[0].indices);

    // 23 rows split into passes of 3, 3, 6 and 11, and rows wider than one pixel also test the
    // column arithmetic.
    const Bytes big = randomIndices(37 * 23, 5, 11);
    GifImage large = oneFrame(37, 23, 5, big);
    large.frames[0].interlaced = true;
    const GifRead back = readGif(writeGif(large));
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(big, back.frames[0].indices);
}

TEST(GifFixtureTest, TruncatedFilesFailAndBadOptionsThrow)
{
    const Bytes whole = writeGif(oneFrame(30, 30, 4, randomIndices(900, 4, 1)));
    // Cuts inside the signature, right after the screen descriptor where the colour table is due,
    // halfway, and before the last sub-block terminator and the trailer.
    for (const size_t keep : {size_t {5}, size_t {13}, whole.size() / 2, whole.size() - 2}) {
        const GifRead gif = readGif(truncated(whole, keep));
        EXPECT_FALSE(gif.ok) << keep;
    }
    // Minimum code sizes run from 2 to 8, and the index 4 does not fit into 2 bits.
    EXPECT_THROW(gifLzwEncode(Bytes {0}, 1), std::invalid_argument);
    EXPECT_THROW(gifLzwEncode(Bytes {0}, 9), std::invalid_argument);
    EXPECT_THROW(gifLzwEncode(Bytes {4}, 2), std::invalid_argument);
    GifImage badTable = oneFrame(1, 1, 2, {0});
    badTable.globalColors.assign(257, GifRgb {});
    EXPECT_THROW(writeGif(badTable), std::invalid_argument);
    badTable.globalColors.assign(1, GifRgb {});
    EXPECT_THROW(writeGif(badTable), std::invalid_argument);
    // Four pixels are declared but one index is given.
    GifImage badSize = oneFrame(2, 2, 2, {0});
    EXPECT_THROW(writeGif(badSize), std::invalid_argument);
    // An empty image is a clear code and an end code.
    EXPECT_EQ((Bytes {0x2C}), gifLzwEncode({}, 2));  // 100 then 101 at 3 bits
}

}  // namespace
}  // namespace mediatest
