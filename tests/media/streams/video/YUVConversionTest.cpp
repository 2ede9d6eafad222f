// The colour conversion both ways: the packed table against the plain
// formula for every (Y, U, V), the whole-frame, field, run and pixel paths,
// 16-bit output, and RGB to YUV for the encoder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "media/streams/video/YUVImage.h"
#include "tests/media/streams/video/TestFrames.h"

using videotest::ReferenceColour;
using videotest::TestFrame;

namespace {

// Ties a table's lifetime to a scope: an ASSERT that fails returns from the test body at once, and
// the destructor still destroys the table. One owner per table is the rule, because a copied owner
// would hold the same pointer and both destructors would destroy it.
struct TableOwner {
    explicit TableOwner(int32_t colourType, bool fullRange) : table(createYUVToRGBTable(colourType, fullRange)) {}
    ~TableOwner() { destroyYUVToRGBTable(table); }
    YUVToRGBTable* table;
};

}  // namespace

TEST(YUVTable, EveryColourOfEveryStandardMatchesTheFormula)
{
    // Colour types past the listed ones fall to BT.601 (negative) or FCC.
    // The table the codec kits use is checked for every (Y, U, V); the
    // others for every Y with chroma in steps of 8 and at both ends.
    const struct {
        int32_t colourType;
        bool fullRange;
        // A step of 1 gives all 256 chroma values, so 256 * 256 * 256 = 16,777,216 colours. A step
        // of 8 gives 32 values plus the 11 listed below, so 256 * 43 * 43 = 473,344 colours.
        int32_t chromaStep;
    } kTables[] = {{0, false, 1}, {1, false, 8}, {2, false, 8}, {3, false, 8},
                   {0, true, 8},  {3, true, 8},  {-4, false, 8}, {9, true, 8}};
    for (const auto& row : kTables) {
        SCOPED_TRACE(testing::Message() << "colour type " << row.colourType << " full range " << row.fullRange);
        TableOwner owner(row.colourType, row.fullRange);
        // The loops below dereference the table, so a null one has to end the test here.
        ASSERT_NE(owner.table, nullptr);
        const ReferenceColour reference(row.colourType, row.fullRange);
        std::vector<int32_t> chroma;
        for (int32_t c = 0; c < 256; c += row.chromaStep)
            chroma.push_back(c);
        // The neighbours of 16, 128 and 240 and both ends are where an off-by-one in an offset or
        // a clamp would show, and steps of 8 skip most of them. 16, 128 and 240 are already in the
        // list for a step of 8; the repeat only checks them twice.
        for (const int32_t end : {1, 15, 16, 17, 127, 128, 239, 240, 241, 254, 255}) {
            if (row.chromaStep > 1)
                chroma.push_back(end);
        }
        // Mismatches are counted and reported once after the loops, since an EXPECT per colour
        // could print millions of failures.
        int64_t mismatches = 0;
        uint32_t first[4] = {0, 0, 0, 0};
        for (int32_t y = 0; y < 256; ++y) {
            for (const int32_t u : chroma) {
                for (const int32_t v : chroma) {
                    const uint32_t got = yuvToARGB(*owner.table, uint8_t(y), uint8_t(u), uint8_t(v));
                    // The && short-circuits, so the counter moves only on a mismatch, and the
                    // post-increment is 0 only for the first one. That keeps the first bad colour
                    // while the count goes on.
                    if (got != reference.argb(uint8_t(y), uint8_t(u), uint8_t(v)) && mismatches++ == 0) {
                        first[0] = uint32_t(y);
                        first[1] = uint32_t(u);
                        first[2] = uint32_t(v);
                        first[3] = got;
                    }
                }
            }
        }
        EXPECT_EQ(mismatches, 0) << "first at Y " << first[0] << " U " << first[1] << " V " << first[2] << ": "
                                 << std::hex << first[3];
    }
}

// Checks the numbers stored beside the entries, then the rule for when buildYUVToRGBTable does its
// work again.
TEST(YUVTable, CoefficientsAndRebuilds)
{
    const struct {
        int32_t colourType;
        bool fullRange;
        int32_t lumaOffset;
        // The full-range scale is 128 and the video-range one 149. Their ratio, about 1.164, is
        // that of 255 / 219, which stretches luma 16 to 235 over the whole byte.
        int32_t lumaScale64;
        // The green factors are positive here although chroma lowers green: the table holds
        // magnitudes in unsigned fields, and a negative value would not survive the cast in
        // scaled.
        double rFromCr, bFromCb, greenFromCr, greenFromCb;
    } kRows[] = {
        {0, false, 16, 149, 1.402, 1.772, 0.419198 / 0.587, 0.202008 / 0.587},
        {1, true, 0, 128, 1.5748, 1.8556, 0.33480248 / 0.7152, 0.13397432 / 0.7152},
        {2, false, 16, 149, 1.576, 1.826, 0.334112 / 0.701, 0.158862 / 0.701},
        {5, true, 0, 128, 1.4, 1.78, 0.42 / 0.59, 0.1958 / 0.59},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.colourType);
        TableOwner owner(row.colourType, row.fullRange);
        // Video-range chroma is stretched by 255 / 224, not by luma's 255 / 219, because its
        // nominal span is 224 steps.
        const double range = row.fullRange ? 1.0 : 255.0 / 224.0;
        // Fixed point with six fraction bits, rounded to nearest. For colour type 0 in video range
        // 1.402 * 255 / 224 * 64 is about 102.15, stored as 102; for type 1 in full range 1.5748 *
        // 64 is about 100.79, stored as 101.
        auto scaled = [range](double f) { return uint32_t(f * range * 64 + 0.5); };
        EXPECT_EQ(owner.table->lumaOffset, row.lumaOffset);
        EXPECT_EQ(owner.table->lumaScale64, row.lumaScale64);
        EXPECT_EQ(owner.table->crToR64, scaled(row.rFromCr));
        EXPECT_EQ(owner.table->cbToB64, scaled(row.bFromCb));
        EXPECT_EQ(owner.table->crToG64, scaled(row.greenFromCr));
        EXPECT_EQ(owner.table->cbToG64, scaled(row.greenFromCb));
        EXPECT_EQ(owner.table->chromaOffset, 128);
        // The table keeps the colour type as it was passed, so 5 stays 5 even though it uses a
        // fallback's coefficients.
        EXPECT_EQ(owner.table->colourType, row.colourType);
        EXPECT_EQ(owner.table->fullRange != 0, row.fullRange);
    }
    // The same pair leaves the entries alone; another pair rebuilds them.
    TableOwner owner(0, false);
    // Plants a marker in one entry. It survives a build that returns early and is overwritten by
    // one that fills the table, which makes the two cases distinguishable from outside.
    owner.table->entries[0] = 0xDEADu;
    buildYUVToRGBTable(owner.table, 0, false);
    EXPECT_EQ(owner.table->entries[0], 0xDEADu);
    // Only the range differs from the previous call, so this shows that the range counts as part
    // of the pair and not just the colour type.
    buildYUVToRGBTable(owner.table, 0, true);
    EXPECT_NE(owner.table->entries[0], 0xDEADu);
    EXPECT_EQ(owner.table->lumaOffset, 0);
}

// The conversion's edge rows, in video range with colour type 0.
TEST(YUVTable, EdgeColours)
{
    TableOwner owner(0, false);
    const ReferenceColour reference(0, false);
    // An expected value of 0 can stand for "not listed" because every listed colour here is opaque
    // and so has 0xFF in its top byte. As a worked row, Y 128 with neutral chroma is (128 - 16) *
    // 255 / 219, about 130.4, which gives 0x82 in each channel.
    const struct {
        uint8_t y, u, v;
        uint32_t argb;  // 0 where only the formula gives the answer
    } kRows[] = {
        {16, 128, 128, 0xFF000000u},
        {235, 128, 128, 0xFFFFFFFFu},
        {0, 128, 128, 0xFF000000u},    // below 16 is 16
        {255, 128, 128, 0xFFFFFFFFu},  // above 235 is 235
        {128, 128, 128, 0xFF828282u},
        {81, 90, 240, 0xFFFF0000u},
        {145, 54, 34, 0xFF00FF01u},
        {41, 240, 110, 0xFF0000FFu},
        {0, 0, 0, 0xFF008700u},
        // The six clamping branches (over- and underflow of each channel).
        {16, 0, 0, 0},
        {16, 255, 255, 0},
        {235, 0, 0, 0},
        {235, 255, 255, 0},
        {16, 0, 255, 0},
        {235, 255, 0, 0},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(testing::Message() << "Y " << int(row.y) << " U " << int(row.u) << " V " << int(row.v));
        const uint32_t got = yuvToARGB(*owner.table, row.y, row.u, row.v);
        EXPECT_EQ(got, reference.argb(row.y, row.u, row.v));
        // Rows without a listed value have already been compared with the formula above; comparing
        // them with 0 would fail on the alpha byte alone.
        if (row.argb) {
            EXPECT_EQ(got, row.argb);
        }
    }
    // No carry leaks: a channel that clamps leaves its neighbours as the
    // formula has them, whichever direction it clamps in.
    EXPECT_EQ(yuvToARGB(*owner.table, 235, 255, 128) & 0xFF, 0xFFu);
    // Chroma U 0 at black drives blue below zero. If that borrowed from the bits above instead of
    // clamping, green or red would change, which is why the next check looks at red in the same
    // pixel.
    EXPECT_EQ(yuvToARGB(*owner.table, 16, 0, 128) & 0xFF, 0u);
    EXPECT_EQ(yuvToARGB(*owner.table, 16, 0, 128) >> 16 & 0xFF, reference.argb(16, 0, 128) >> 16 & 0xFF);
    // V 255 at white drives red over the top, and green is the byte just below it. The shift binds
    // tighter than the mask, so each side is the green byte alone.
    EXPECT_EQ(yuvToARGB(*owner.table, 235, 128, 255) >> 8 & 0xFF, reference.argb(235, 128, 255) >> 8 & 0xFF);
}

// Converts a frame into a larger destination and checks every destination pixel, so both wrong
// colours and writes past the frame's edges are caught.
TEST(YUVFrame, WholeFramesOfEveryLayoutMatchThePixelFormula)
{
    const ReferenceColour reference(0, false);
    const struct {
        const char* name;
        int32_t width, height;
        bool interleaved, alpha, bottomUp;
    } kRows[] = {
        {"planar even", 8, 6, false, false, false},
        {"planar odd width and height", 7, 5, false, false, false},
        {"planar bottom-up", 5, 3, false, false, true},
        {"interleaved chroma", 9, 4, true, false, false},
        {"alpha plane premultiplied", 6, 5, false, true, false},
        {"alpha, interleaved, bottom-up", 3, 3, true, true, true},
        {"one pixel", 1, 1, false, false, false},
        // 30 pairs: a 16-pair step, an 8-pair step, six single pairs and an odd column.
        {"planar wide, every vector step", 61, 5, false, false, false},
        {"planar wide, bottom-up", 64, 4, false, false, true},
    };
    // Each row takes the next seed, so the frames differ between rows yet are the same on each
    // run.
    uint32_t seed = 1;
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        TestFrame frame(row.width, row.height, seed++, row.interleaved, row.alpha);
        // The destination is one pixel wider and taller than the frame.
        const int32_t destWidth = row.width + 1;
        const int32_t destHeight = row.height + 1;
        std::vector<uint32_t> pixels(size_t(destWidth) * destHeight, 0x12345678u);
        // The fields are format, width, height, bottom-up flag, stride in bytes and pixels. Format
        // 3 goes with four bytes per pixel, hence the stride of destWidth * 4.
        PixelBufferDesc dest {3, destWidth, destHeight, row.bottomUp ? 1 : 0, destWidth * 4,
                              reinterpret_cast<uint8_t*>(pixels.data())};
        // A result of 0 does not prove that anything was drawn, since a destination that is too
        // small also returns 0. The pixel loop below is the real check.
        ASSERT_EQ(YUVImage::convertFrameToBitmap(&frame.image, &dest), 0);
        for (int32_t y = 0; y < destHeight; ++y) {
            // Bottom-up rows count from the end of the destination, not of the frame. The 5 x 3
            // frame goes into 6 x 4 pixels, so its row 0 lies in memory row 3 and memory row 0
            // must stay untouched.
            const int32_t memoryRow = row.bottomUp ? destHeight - 1 - y : y;
            for (int32_t x = 0; x < destWidth; ++x) {
                const uint32_t got = pixels[size_t(memoryRow) * destWidth + x];
                if (x < row.width && y < row.height)
                    ASSERT_EQ(got, frame.expected(reference, x, y, true)) << x << "," << y;
                else
                    ASSERT_EQ(got, 0x12345678u) << "outside the frame at " << x << "," << y;
            }
        }
    }
}

// Runs conversions that must not draw against one shared buffer and compares it with a snapshot
// after each. Because the buffer is not refilled, a stray write in one row makes the later rows
// fail too.
TEST(YUVFrame, RefusedDestinationsAreLeftAlone)
{
    TestFrame frame(4, 4, 7);
    std::vector<uint32_t> pixels(16, 0xABABABABu);
    auto* bytes = reinterpret_cast<uint8_t*>(pixels.data());
    const std::vector<uint32_t> untouched = pixels;
    uint8_t* noPlanes[4] = {nullptr, nullptr, nullptr, nullptr};
    YUVImage empty = frame.image;
    // Two different absences are tested: here the array of plane pointers exists but holds nulls,
    // while noPlaneArray has no array at all.
    empty.planes = noPlanes;
    YUVImage noPlaneArray = frame.image;
    noPlaneArray.planes = nullptr;
    const struct {
        const char* name;
        const YUVImage* image;
        PixelBufferDesc dest;
        // Only an unsupported format reports an error, 50. Wrong sizes and missing pictures return
        // 0 and are told apart from success only by the untouched pixels.
        int32_t result;
    } kRows[] = {
        {"format 2", &frame.image, {2, 4, 4, 0, 16, bytes}, 50},
        {"format 4", &frame.image, {4, 4, 4, 0, 16, bytes}, 50},
        {"narrower destination", &frame.image, {3, 3, 4, 0, 16, bytes}, 0},
        {"shorter destination", &frame.image, {3, 4, 3, 0, 16, bytes}, 0},
        {"no Y plane", &empty, {3, 4, 4, 0, 16, bytes}, 0},
        {"no planes", &noPlaneArray, {3, 4, 4, 0, 16, bytes}, 0},
        {"no image", nullptr, {3, 4, 4, 0, 16, bytes}, 0},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(YUVImage::convertFrameToBitmap(row.image, &row.dest), row.result);
        EXPECT_EQ(pixels, untouched);
    }
    EXPECT_EQ(YUVImage::convertFrameToBitmap(&frame.image, nullptr), 0);
}

// Field 0 is the whole frame, field 1 the even rows and field 2 the odd rows. Rows of the other
// field must keep the fill value, so two calls can weave a frame from its fields.
TEST(YUVFrame, FieldsTakeEverySecondRow)
{
    const ReferenceColour reference(0, false);
    for (const bool bottomUp : {false, true}) {
        for (const int32_t field : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "field " << field << " bottom-up " << bottomUp);
            TestFrame frame(6, 8, 40 + uint32_t(field));
            std::vector<uint32_t> pixels(6 * 8, 0x01010101u);
            PixelBufferDesc dest {3, 6, 8, bottomUp ? 1 : 0, 24, reinterpret_cast<uint8_t*>(pixels.data())};
            ASSERT_EQ(YUVImage::convertField(&frame.image, &dest, field), 0);
            for (int32_t y = 0; y < 8; ++y) {
                // Fields are chosen by frame row, not memory row. With eight rows stored bottom-up
                // the parity flips: frame row 0, which belongs to field 1, lies in memory row 7.
                const int32_t memoryRow = bottomUp ? 7 - y : y;
                const bool inField = field == 0 || (y % 2) == field - 1;
                for (int32_t x = 0; x < 6; ++x) {
                    const uint32_t got = pixels[size_t(memoryRow) * 6 + x];
                    if (!inField) {
                        ASSERT_EQ(got, 0x01010101u) << x << "," << y;
                        continue;
                    }
                    // A field row's chroma is the field's own: row y of the
                    // field (y / 2 of it) reads chroma row of its field index.
                    const int32_t fieldRow = field == 0 ? y : y / 2;
                    // Chroma rows alternate between the fields as luma rows do, and each serves
                    // two rows of its own field. For field 2, rows 1 and 3 read chroma row 1, and
                    // rows 5 and 7 read chroma row 3: y = 5 gives fieldRow 2 and 1 + 2 * (2 / 2) =
                    // 3. The frame's accessors take luma coordinates, so the row is doubled when
                    // it is passed on.
                    const int32_t chromaRow = field == 0 ? y / 2 : (field - 1) + 2 * (fieldRow / 2);
                    const uint32_t want = reference.argb(frame.y(x, y), frame.u(x, chromaRow * 2),
                                                         frame.v(x, chromaRow * 2));
                    ASSERT_EQ(got, want) << x << "," << y;
                }
            }
        }
    }
}

// Anchors the single-pixel path to the formula first, then uses it as the reference for runs,
// whose positions are 16.16 fixed point.
TEST(YUVFetch, RunsEqualSinglePixelsFromAnyColumn)
{
    TestFrame frame(11, 4, 99);
    const ReferenceColour reference(0, false);
    for (int32_t y = 0; y < 4; ++y) {
        for (int32_t x = 0; x < 11; ++x) {
            uint32_t single = 0;
            YUVImage::getPixelARGB(&frame.image, x, y, &single);
            ASSERT_EQ(single, reference.argb(frame.y(x, y), frame.u(x, y), frame.v(x, y)));
            // All lengths from all columns cover runs that begin in the middle of a chroma pair,
            // end in the middle of one, or do both, where code working pair by pair needs separate
            // handling.
            for (int32_t count = 1; x + count <= 11; ++count) {
                std::vector<uint32_t> run(size_t(count), 0);
                // Fractions of the position do not move the run.
                YUVImage::getRowARGB(&frame.image, x << 16 | 0x8000, y << 16 | 0x4000, count, run.data());
                for (int32_t i = 0; i < count; ++i) {
                    uint32_t want = 0;
                    YUVImage::getPixelARGB(&frame.image, x + i, y, &want);
                    ASSERT_EQ(run[size_t(i)], want) << "run from " << x << " of " << count << " at " << i;
                }
            }
        }
    }
}

// Reads that leave the image, or that have no picture to read, give opaque black in 32 bits and 0
// in 16 bits.
TEST(YUVFetch, OutsideTheImageOrWithoutAPicture)
{
    TestFrame frame(6, 4, 5);
    uint8_t* noPlanes[4] = {nullptr, nullptr, nullptr, nullptr};
    YUVImage empty = frame.image;
    empty.planes = noPlanes;
    const struct {
        const char* name;
        const YUVImage* image;
        // A run must lie wholly inside the image to be read. Starting at column 5 of 6 with a
        // count of 2, it covers columns 5 and 6, and both pixels come out black although column 5
        // exists.
        int32_t x, y, count;
    } kRows[] = {
        {"left of the image", &frame.image, -1, 0, 2},
        {"past the right edge", &frame.image, 5, 0, 2},
        {"above", &frame.image, 0, -1, 1},
        {"below", &frame.image, 0, 4, 1},
        {"no picture", &empty, 0, 0, 3},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        std::vector<uint32_t> run(size_t(row.count), 0x5A5A5A5Au);
        YUVImage::getRowARGB(row.image, row.x << 16, row.y << 16, row.count, run.data());
        for (uint32_t pixel : run)
            EXPECT_EQ(pixel, 0xFF000000u);
        std::vector<uint16_t> run16(size_t(row.count), 0x5A5A);
        YUVImage::getRow16(row.image, row.x << 16, row.y << 16, row.count, run16.data(), 5);
        for (uint16_t pixel : run16)
            EXPECT_EQ(pixel, 0);
        // Single pixels are checked only where the first position itself has no picture. Column 5
        // is inside the image, so reading it alone would return its real colour and not black.
        if (row.count == 1 || row.image == &empty) {
            // Starts from a value that is neither black nor 0, so a call that writes nothing is
            // noticed.
            uint32_t pixel = 1;
            YUVImage::getPixelARGB(row.image, row.x, row.y, &pixel);
            EXPECT_EQ(pixel, 0xFF000000u);
            uint16_t pixel16 = 1;
            YUVImage::getPixel16(row.image, row.x, row.y, &pixel16, 4);
            EXPECT_EQ(pixel16, 0);
        }
    }
    // A null image leaves the output untouched.
    uint32_t untouched = 7;
    YUVImage::getPixelARGB(nullptr, 0, 0, &untouched);
    EXPECT_EQ(untouched, 7u);
}

TEST(YUVFetch, SixteenBitLayouts)
{
    TestFrame frame(9, 2, 3);
    frame.setYUV(0, 0, 235, 128, 128);  // white
    // Keeps the top five bits of each channel. Format 5 puts red at bit 11 and green at bit 6, so
    // bit 5 stays 0 and white is 0xF800 | 0x07C0 | 0x001F = 0xFFDF. Format 4 packs the three
    // without a gap, and white is 0x7FFF.
    auto expected16 = [](uint32_t argb, int32_t format) {
        const uint32_t r = argb >> 19 & 31, g = argb >> 11 & 31, b = argb >> 3 & 31;
        return uint16_t(format == 5 ? (r << 11 | g << 6 | b) : (r << 10 | g << 5 | b));
    };
    uint16_t white = 0;
    YUVImage::getPixel16(&frame.image, 0, 0, &white, 4);
    EXPECT_EQ(white, 0x7FFF);
    YUVImage::getPixel16(&frame.image, 0, 0, &white, 5);
    EXPECT_EQ(white, 0xFFDF);
    for (const int32_t format : {4, 5}) {
        for (int32_t x = 0; x < 9; ++x) {
            // Each run reaches the right edge, so its length shrinks from 9 to 1 and passes
            // through odd and even lengths.
            std::vector<uint16_t> run(size_t(9 - x));
            YUVImage::getRow16(&frame.image, x << 16, 1 << 16, 9 - x, run.data(), format);
            for (int32_t i = 0; i < 9 - x; ++i) {
                uint32_t argb = 0;
                YUVImage::getPixelARGB(&frame.image, x + i, 1, &argb);
                ASSERT_EQ(run[size_t(i)], expected16(argb, format)) << format << " from " << x;
            }
        }
    }
}

namespace {

// RGB to YUV by its formula: products rounded away from zero, summed, >> 8.
int32_t product(int32_t i, double c)
{
    // The cast truncates toward zero, so the half has to carry the sign of the product. 255 *
    // -37.945 is -9675.975, which becomes -9676; adding 0.5 instead would give -9675. The sign is
    // taken from the factor, so i must not be negative.
    return int32_t(c > 0 ? i * c + 0.5 : i * c - 0.5);
}
uint8_t formulaY(int32_t r, int32_t g, int32_t b)
{
    // Rounding each product before summing matters. For white the products are 16763, 32910 and
    // 6391, exactly 56064 = 219 * 256, which gives 235; one less in any of them would give 234.
    return uint8_t(((product(r, 65.738) + product(g, 129.057) + product(b, 25.064)) >> 8) + 16);
}
uint8_t formulaU(int32_t r, int32_t g, int32_t b)
{
    // The shift rounds a negative sum down, where a division by 256 would round toward zero. Red
    // sums to -9676, which shifts to -38 and gives 90; dividing would give 91.
    return uint8_t(((product(r, -37.945) + product(g, -74.494) + product(b, 112.439)) >> 8) + 128);
}
uint8_t formulaV(int32_t r, int32_t g, int32_t b)
{
    // The three factors cancel for equal channels, so greys get neutral chroma: white sums to
    // 28672 - 24009 - 4663 = 0, which gives 128.
    return uint8_t(((product(r, 112.439) + product(g, -94.154) + product(b, -18.285)) >> 8) + 128);
}

}  // namespace

// One 2 x 2 block of a single colour yields four luma samples and one of each chroma, and
// averaging cannot alter the colour. Literal values guard the formula helpers as well as the
// converters.
TEST(RGBToYUV, UniformBlocks)
{
    const struct {
        const char* name;
        uint8_t r, g, b;
        int32_t y, u, v;  // -1: not listed
    } kRows[] = {
        {"red", 255, 0, 0, 81, 90, 240},   {"green", 0, 255, 0, 144, 53, 34}, {"blue", 0, 0, 255, 40, 240, 109},
        {"white", 255, 255, 255, 235, 128, 128}, {"black", 0, 0, 0, 16, 128, 128}, {"grey", 128, 128, 128, 125, -1, -1},
    };
    for (const auto& row : kRows) {
        SCOPED_TRACE(row.name);
        for (const int bytesPerPixel : {3, 4}) {
            // With four bytes per pixel the fourth keeps 0xEE, so a converter that let it into the
            // result would miss the expected values.
            std::vector<uint8_t> source(size_t(2 * 2 * bytesPerPixel), 0xEE);
            for (int p = 0; p < 4; ++p) {
                source[size_t(p * bytesPerPixel)] = row.b;
                source[size_t(p * bytesPerPixel + 1)] = row.g;
                source[size_t(p * bytesPerPixel + 2)] = row.r;
            }
            PixelBufferDesc desc {0, 2, 2, 0, 2 * bytesPerPixel, source.data()};
            uint8_t luma[4] = {}, cb = 0, cr = 0;
            uint8_t* planes[3] = {luma, &cb, &cr};
            if (bytesPerPixel == 3)
                rgb24ToYUV420(desc, planes, 2);
            else
                rgb32ToYUV420(desc, planes, 2);
            for (uint8_t sample : luma)
                EXPECT_EQ(sample, row.y);
            if (row.u >= 0) {
                EXPECT_EQ(cb, row.u);
                EXPECT_EQ(cr, row.v);
            }
            EXPECT_EQ(cb, formulaU(row.r, row.g, row.b));
            EXPECT_EQ(cr, formulaV(row.r, row.g, row.b));
            EXPECT_EQ(rgbToY(row.r, row.g, row.b), row.y);
        }
    }
}

// Recomputes each output sample from random source pixels, including the partial chroma blocks at
// odd right and bottom edges.
TEST(RGBToYUV, NoisyFramesOddEdgesAndBottomUpSources)
{
    const struct {
        int32_t width, height;
        bool bottomUp;
        int bytesPerPixel;
    } kRows[] = {{6, 4, false, 3}, {5, 4, false, 4}, {4, 3, true, 3}, {7, 5, true, 4}, {1, 1, false, 3}};
    // The fixed seed makes the source bytes the same on each run, so a failure can be repeated.
    std::mt19937 random(11);
    for (const auto& row : kRows) {
        SCOPED_TRACE(testing::Message() << row.width << "x" << row.height << " bottom-up " << row.bottomUp);
        // Five spare bytes per row make the stride differ from the row's pixel bytes, which
        // exposes code that derives row starts from the width.
        const int32_t stride = row.width * row.bytesPerPixel + 5;
        std::vector<uint8_t> source(size_t(stride) * row.height);
        for (uint8_t& byte : source)
            byte = uint8_t(random());
        // The frame's pixel (x, y) as B, G, R, wherever its row is stored.
        auto at = [&](int32_t x, int32_t y, int channel) {
            const int32_t memoryRow = row.bottomUp ? row.height - 1 - y : y;
            return int32_t(source[size_t(memoryRow * stride + x * row.bytesPerPixel + channel)]);
        };
        // The width rounded up to even, plus 2: width 5 gives 8. The stride has to be even because
        // the chroma planes use half of it, and the surplus keeps it apart from the width.
        const int32_t lumaStride = (row.width + 1) / 2 * 2 + 2;
        const int32_t chromaRows = (row.height + 1) / 2;
        std::vector<uint8_t> luma(size_t(lumaStride) * size_t(row.height + 1), 0);
        std::vector<uint8_t> cb(size_t(lumaStride / 2) * chromaRows), cr(cb.size());
        uint8_t* planes[3] = {luma.data(), cb.data(), cr.data()};
        PixelBufferDesc desc {0, row.width, row.height, row.bottomUp ? 1 : 0, stride, source.data()};
        if (row.bytesPerPixel == 3)
            rgb24ToYUV420(desc, planes, lumaStride);
        else
            rgb32ToYUV420(desc, planes, lumaStride);
        for (int32_t y = 0; y < row.height; ++y) {
            for (int32_t x = 0; x < row.width; ++x)
                ASSERT_EQ(luma[size_t(y * lumaStride + x)], formulaY(at(x, y, 2), at(x, y, 1), at(x, y, 0)));
            // An odd width writes one luma sample beyond the picture: for width 5, column 5
            // repeats column 4. The buffer's rounded-up stride leaves room for it.
            if (row.width & 1) {
                EXPECT_EQ(luma[size_t(y * lumaStride + row.width)], luma[size_t(y * lumaStride + row.width - 1)])
                    << "the padding column repeats the last";
            }
        }
        for (int32_t by = 0; by < chromaRows; ++by) {
            for (int32_t bx = 0; bx < (row.width + 1) / 2; ++bx) {
                int32_t sum[3] = {0, 0, 0}, samples = 0;
                // The bounds clip the block to the picture. In the 7 x 5 frame the corner block at
                // (3, 2) holds only pixel (6, 4).
                for (int32_t y = 2 * by; y < std::min(2 * by + 2, row.height); ++y) {
                    for (int32_t x = 2 * bx; x < std::min(2 * bx + 2, row.width); ++x) {
                        for (int c = 0; c < 3; ++c)
                            sum[c] += at(x, y, c);
                        ++samples;
                    }
                }
                // Clipping a 2 x 2 block leaves 4, 2 or 1 samples and never 3, so the mean is
                // always a shift. It rounds down: a sum of 7 over four samples gives 1.
                const int shift = samples == 4 ? 2 : samples == 2 ? 1 : 0;
                // The colours are averaged first and converted once. Converting each pixel and
                // averaging the chroma would round differently and miss the expected values.
                const int32_t b = sum[0] >> shift, g = sum[1] >> shift, r = sum[2] >> shift;
                ASSERT_EQ(cb[size_t(by * (lumaStride / 2) + bx)], formulaU(r, g, b)) << bx << "," << by;
                ASSERT_EQ(cr[size_t(by * (lumaStride / 2) + bx)], formulaV(r, g, b)) << bx << "," << by;
            }
        }
    }
}

// A frame holding every (Y, U, V): each 2 x 2 block shares one (U, V), and
// the 64 blocks of one (U, V) carry the 256 luma values between them. The
// whole-frame conversion (its vector form included) matches the formula.
TEST(YUVFrame, EveryColourInOneFrame)
{
    // The side follows from the count: 65,536 chroma pairs times 64 blocks are 4,194,304 blocks,
    // exactly 2048 * 2048. A smaller side would leave combinations out.
    constexpr int32_t kSide = 4096;
    constexpr int32_t kChromaSide = kSide / 2;
    std::vector<uint8_t> luma(size_t(kSide) * kSide), cb(size_t(kChromaSide) * kChromaSide), cr(cb.size());
    for (int32_t block = 0; block < kChromaSide * kChromaSide; ++block) {
        // For example, block 130 has combination 2, so U is 2 and V is 0. It is the third block of
        // its group (130 % 64 = 2), so its four luma samples are 8 to 11.
        const int32_t combination = block / 64;
        const int32_t bx = block % kChromaSide, by = block / kChromaSide;
        cb[size_t(block)] = uint8_t(combination & 0xFF);
        cr[size_t(block)] = uint8_t(combination >> 8);
        const int32_t first = (block % 64) * 4;
        for (int32_t i = 0; i < 4; ++i)
            luma[size_t(2 * by + i / 2) * kSide + size_t(2 * bx + i % 2)] = uint8_t(first + i);
    }
    TableOwner owner(0, false);
    uint8_t* planes[4] = {luma.data(), cb.data(), cr.data(), nullptr};
    YUVImage image;
    // The table stays with owner, which is declared before the image and therefore outlives it.
    // The planes likewise point into the vectors above.
    image.table = owner.table;
    image.width = kSide;
    image.height = kSide;
    image.planes = planes;
    image.yStride = kSide;
    image.uvStride = kChromaSide;
    std::vector<uint32_t> pixels(size_t(kSide) * kSide);
    PixelBufferDesc dest {3, kSide, kSide, 0, kSide * 4, reinterpret_cast<uint8_t*>(pixels.data())};
    ASSERT_EQ(YUVImage::convertFrameToBitmap(&image, &dest), 0);
    const ReferenceColour reference(0, false);
    int64_t mismatches = 0;
    for (int32_t y = 0; y < kSide; ++y) {
        for (int32_t x = 0; x < kSide; ++x) {
            const size_t chroma = size_t(y / 2) * kChromaSide + size_t(x / 2);
            const uint32_t want = reference.argb(luma[size_t(y) * kSide + size_t(x)], cb[chroma], cr[chroma]);
            // The first five mismatches are printed and the rest only counted, so a broken
            // conversion does not flood the log with up to 16,777,216 messages.
            if (pixels[size_t(y) * kSide + size_t(x)] != want && mismatches++ < 5)
                ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << pixels[size_t(y) * kSide + size_t(x)]
                              << " for " << want;
        }
    }
    EXPECT_EQ(mismatches, 0);
}
