// The channel and colour operations and the generators of bitmaps, by the
// edge lists of their rules: the colour transform (its tables, its modes,
// its worker bands), copyChannel, merge, paletteMap, threshold, colour
// bounds, compare, the point and bitmap hit tests, noise, Perlin noise,
// pixel dissolve, flood fill, and the numeric helpers they use.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "player/foundation/geometry/SRGB.h"
#include "render/gpu/interface/Canvas.h"
#include "render/software/RenderWorkerPool.h"
#include "render/software/SBitmapCore.h"
#include "render/surfaces/SurfaceHelpers.h"
#include "render/surfaces/bitmapdata/CanvasOperations.h"
#include "tests/render/surfaces/TestCanvases.h"
#include "tests/support/foundation/PageHeapScope.h"
#include "tests/support/raster/RasterTest.h"
#include "vm/gc/SpinLock.h"

namespace surfaces_test {
namespace {

class BitmapOperations : public raster_test::RasterTest {
protected:
    SBitmapCore* sized(int32_t width, int32_t height, bool transparent, uint32_t fill)
    {
        m_bitmaps.emplace_back(new SBitmapCore(&player, width, height, transparent, fill, false));
        return m_bitmaps.back().get();
    }
    void TearDown() override
    {
        // The bitmaps go before the base fixture is taken down, since they were made through its
        // player.
        m_bitmaps.clear();
        RasterTest::TearDown();
    }
    // A reference to the stored word, with no range check. It reads and writes as stored: no
    // premultiplying, no forced alpha and no change told to users.
    static uint32_t& at(SBitmapCore* b, int32_t x, int32_t y) { return b->bitmapPixels[x + y * b->rowStep]; }

private:
    std::vector<std::unique_ptr<SBitmapCore>> m_bitmaps;
};

// ---- Colour transform

ColorTransform transformOf(int16_t aMul, int16_t aAdd, int16_t rMul, int16_t rAdd)
{
    // Only alpha and red vary. Green and blue stay at multiplier 256 and addend 0, which leaves
    // them unchanged.
    ColorTransform t {kColorTransformHasMultipliers | kColorTransformHasAddends, aMul, aAdd, rMul, rAdd, 256, 0, 256, 0};
    return t;
}

// The rules of the transform for one stored pixel of a canvas format.
uint32_t modelTransform(uint32_t p, const ColorTransform& t, int32_t format)
{
    // Multipliers are in 1/256 and addends in whole levels, and the result is clamped to a byte.
    // With multiplier 512 and addend -100, level 60 gives (-25600 + 30720) >> 8 = 20, while level
    // 200 would reach 300 and becomes 255.
    auto table = [](int32_t mul, int32_t add, int32_t i) { return std::clamp((add * 256 + i * mul) >> 8, 0, 255); };
    // Ordered blue, green, red, alpha, so that index c belongs to the byte at bit 8 x c.
    const int32_t mul[4] = {t.bMul, t.gMul, t.rMul, t.aMul}, add[4] = {t.bAdd, t.gAdd, t.rAdd, t.aAdd};
    // A format 7 pixel always ends with alpha 0xFF, whatever the transform makes of it.
    const uint32_t keep = format == 7 ? 0xFF000000u : 0;
    // The alpha-only case. Stored colours are premultiplied, so scaling all four bytes by the same
    // factor fades the pixel without an unpremultiply step and its rounding. An alpha addend rules
    // this path out.
    if (mul[0] == 256 && mul[1] == 256 && mul[2] == 256 && add[0] == 0 && add[1] == 0 && add[2] == 0 && add[3] == 0) {
        // A multiplier above 256 acts as 256 here, so this path can never brighten a pixel.
        const uint32_t m = static_cast<uint32_t>(std::clamp(mul[3], 0, 256));
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8)
            out |= ((((p >> shift) & 0xFF) * m) >> 8) << shift;
        return out | keep;
    }
    // The direct mode is left only for format 7 with an alpha multiplier of at least 256 and no
    // negative alpha addend, where the result cannot become less opaque.
    const bool premultiplied = mul[3] < 256 || add[3] < 0 || format == 8;
    if (!premultiplied) {
        uint32_t out = 0;
        for (int c = 0; c < 4; ++c)
            out |= static_cast<uint32_t>(c == 3 && ((p >> 24) == 0) ? 0 : table(mul[c], add[c], (p >> (8 * c)) & 0xFF))
                   << (8 * c);
        return out | keep;
    }
    const uint32_t a = p >> 24;
    // Alpha 0 stays 0 whatever the addend is. Otherwise an alpha addend of 255 would turn every
    // clear pixel opaque.
    const uint32_t na = a == 0 ? 0 : static_cast<uint32_t>(table(mul[3], add[3], static_cast<int32_t>(a)));
    if (na == 0)
        return keep;
    uint32_t out = na << 24;
    // Each colour is unpremultiplied, looked up and premultiplied again with the new alpha. With a
    // = 128 the factor is 510, so a stored 64 becomes 127. The way back uses na + 1, so 255 at new
    // alpha 128 gives (255 x 129) >> 8 = 128.
    for (int c = 0; c < 3; ++c) {
        uint32_t ch = (p >> (8 * c)) & 0xFF;
        if (a < 255)
            ch = std::min<uint32_t>((ch * (65280 / a)) >> 8, 255);
        out |= ((static_cast<uint32_t>(table(mul[c], add[c], static_cast<int32_t>(ch))) * (na + 1)) >> 8) << (8 * c);
    }
    return out | keep;
}

TEST(ColorTransformRule, TheIdentityDoesNothingNotEvenALock)
{
    raster_test::MemoryCanvas canvas(4, 4, 8);
    // The first field, the flags, is 0, so the multiplier 128 and addend 10 that follow do not
    // count. The flags alone make this an identity.
    ColorTransform identity {0, 128, 10, 0, 0, 0, 0, 0, 0};
    colorTransform(&canvas, {0, 4, 0, 4}, identity, nullptr);
    EXPECT_EQ(canvas.lockCount, 0);
    // Uses a transform that does change pixels, so that returning quietly is due to the null
    // canvas and not to the identity shortcut.
    colorTransform(nullptr, {0, 4, 0, 4}, transformOf(128, 0, 256, 0), nullptr);
}

TEST(ColorTransformRule, EveryPixelFollowsTheTablesAndTheMode)
{
    const ColorTransform transforms[] = {
        transformOf(128, 0, 256, 0),    // alpha only
        transformOf(256, 255, 256, 0),  // alpha offset up: clear pixels stay clear
        transformOf(300, -20, 128, 40), // premultiplied mode (negative alpha offset)
        transformOf(256, 0, 512, -100), // direct mode on an opaque canvas
        transformOf(0, 0, 256, 0),      // alpha to 0
    };
    // A fixed seed, so a failing pixel can be reproduced.
    std::mt19937 random(4);
    for (const int32_t format : {7, 8}) {
        for (const ColorTransform& t : transforms) {
            PlainCanvas canvas(9, 5, format, format == 8);
            fillRandom(canvas, random);
            canvas.set(0, 0, 0);
            std::vector<uint32_t> before;
            for (int32_t y = 0; y < 5; ++y)
                for (int32_t x = 0; x < 9; ++x)
                    before.push_back(canvas.get(x, y));
            // The rectangle reaches past the left and right edges and must be cut to the canvas.
            // Rows 0 and 4 are outside it and have to keep their old words.
            colorTransform(&canvas, {-3, 20, 1, 4}, t, nullptr);
            for (int32_t y = 0; y < 5; ++y) {
                for (int32_t x = 0; x < 9; ++x) {
                    const uint32_t p = before[y * 9 + x];
                    const uint32_t expected = y >= 1 && y < 4 ? modelTransform(p, t, format) : p;
                    ASSERT_EQ(canvas.get(x, y), expected) << "format " << format << " at " << x << "," << y << std::hex
                                                          << " from " << p;
                }
            }
            EXPECT_EQ(canvas.lockCount(), 0);
        }
    }
    // An alpha offset of +255 leaves a fully transparent pixel transparent.
    PlainCanvas clear(1, 1, 8);
    clear.set(0, 0, 0);
    // The table alone would turn alpha 0 into (255 x 256 + 0) >> 8 = 255. The rule for clear
    // pixels has to win over it.
    colorTransform(&clear, {0, 1, 0, 1}, transformOf(256, 255, 256, 0), nullptr);
    EXPECT_EQ(clear.get(0, 0), 0u);
}

class ColorTransformWorkers : public ::testing::Test {
protected:
    // Members are built in this order and the pool only afterwards in the test body, so the pool
    // is gone before the lock it points to and the heap.
    PageHeapScope heap;
    Krgc::SpinLock lock;
};

TEST_F(ColorTransformWorkers, BandsOnTheWorkersEqualTheCallingThreadsPass)
{
    RenderWorkerPool pool(16, &lock);
    std::mt19937 random(8);
    // The three shapes stress the split into bands: one row past the bottom, a single row that
    // cannot be divided, and a narrow strip that starts above the canvas.
    for (const SRECT rect : {SRECT {0, 300, 0, 301}, SRECT {-5, 40, 3, 4}, SRECT {10, 20, -7, 299}}) {
        PlainCanvas alone(300, 300, 8), shared(300, 300, 8);
        fillRandom(alone, random);
        // Both canvases start from the same random bytes, so any later difference comes from the
        // way the work was divided.
        shared.bytes() = alone.memory();
        const ColorTransform t = transformOf(200, -3, 300, 17);
        colorTransform(&alone, rect, t, nullptr);
        int32_t before = 0;
        // Starts at slot 1; slot 0 is left out of the sum. The job counts keep growing over the
        // rounds, so only the difference is checked.
        for (int32_t slot = 1; slot < pool.count(); ++slot)
            before += pool.worker(slot)->jobsRun();
        colorTransform(&shared, rect, t, &pool);
        int32_t after = 0;
        for (int32_t slot = 1; slot < pool.count(); ++slot)
            after += pool.worker(slot)->jobsRun();
        // One job for each of the slots 1 to 15, even for the rectangle that is one row high.
        EXPECT_EQ(after - before, 15) << "the work is always offered to the workers";
        EXPECT_TRUE(shared.memory() == alone.memory());
    }
}

// ---- Channel and colour operations

TEST_F(BitmapOperations, ChannelAndColourOperationsFollowTheirEdgeLists)
{
    // copyChannel into the alpha channel of an opaque bitmap changes
    // nothing visible.
    SBitmapCore* opaque = sized(2, 2, false, 0xFF102030u);
    SBitmapCore* source = sized(2, 2, true, 0x40C08040u);
    // Channel 1 is red and channel 8 is alpha. The source rectangle comes first, then the
    // destination point.
    opaque->copyChannel(source->bits, {0, 2, 0, 2}, {0, 0}, 1, 8);
    EXPECT_EQ(opaque->getPixel32(1, 1), 0xFF102030u);

    // merge with all multipliers 256 copies the source's colours; with 0
    // leaves the destination.
    SBitmapCore* full = sized(2, 2, false, 0xFF102030u);
    SBitmapCore* colours = sized(2, 2, false, 0xFFC08040u);
    full->merge(colours->bits, {0, 2, 0, 2}, {0, 0}, 256, 256, 256, 256);
    EXPECT_EQ(full->getPixel32(0, 0), 0xFFC08040u);
    SBitmapCore* none = sized(2, 2, true, 0x80102030u);
    // Taken by reading, not from the literal: premultiplying 0x80102030 on storing can already
    // have rounded the colours.
    const uint32_t kept = none->getPixel32(1, 0);
    none->merge(colours->bits, {0, 2, 0, 2}, {0, 0}, 0, 0, 0, 0);
    EXPECT_EQ(none->getPixel32(1, 0), kept);

    // paletteMap: a red entry of 0x100 carries into green.
    std::vector<uint32_t> red(256, 0);
    red[0xC0] = 0x100;
    SBitmapCore* mapped = sized(2, 2, false, 0);
    // A null table passes its channel through in place. Here red 0xC0 contributes 0x100, green
    // 0x8000 and blue 0x40, so the sum is 0x8140; red itself ends up 0.
    colours->paletteMap(mapped->bits, {0, 2, 0, 2}, {0, 0}, red.data(), nullptr, nullptr, nullptr);
    EXPECT_EQ(mapped->getPixel32(0, 1), 0xFF008140u) << "0x8000 + 0x100, blue kept";

    // threshold without copySource leaves the failing pixels alone and
    // answers the passing ones.
    SBitmapCore* levels = sized(3, 1, false, 0xFF000000u);
    levels->setPixel32(1, 0, 0xFF800000u);
    levels->setPixel32(2, 0, 0xFFFF0000u);
    SBitmapCore* marked = sized(3, 1, true, 0x11223344u);
    const uint32_t untouched = at(marked, 0, 0);
    // Operation 5 passes a masked value that is at least the threshold. Of the reds 0, 0x80 and
    // 0xFF, the last two pass 0x80, which gives the count of 2.
    EXPECT_EQ(levels->threshold(marked->bits, {0, 3, 0, 1}, {0, 0}, 0x800000, 0xFF00FF00u, 0xFF0000, 5, false), 2u);
    EXPECT_EQ(at(marked, 0, 0), untouched);
    EXPECT_EQ(at(marked, 2, 0), 0xFF00FF00u);
    // Into an opaque bitmap what is written keeps alpha 255.
    SBitmapCore* opaqueMarks = sized(3, 1, false, 0);
    // With mask and threshold both 0, each pixel compares 0 with 0, and operation 2 accepts
    // equality. Both pixels of the rectangle pass, so nothing depends on the source's colours.
    EXPECT_EQ(source->threshold(opaqueMarks->bits, {0, 2, 0, 1}, {0, 0}, 0, 0x40100000u, 0, 2, true), 2u);
    EXPECT_EQ(at(opaqueMarks, 0, 0), 0xFF100000u);
}

TEST_F(BitmapOperations, ChannelOperationsReadSourcesOfAnyFormat)
{
    raster_test::MemoryCanvas sixteen(2, 1, 4);
    sixteen.setPixel16(0, 0, 0x7C00);  // red 31
    sixteen.setPixel16(1, 0, 0x001F);  // blue 31
    SBitmapCore* dest = sized(2, 1, false, 0xFF000000u);
    // Red goes into green. The 5-bit value 31 must widen to the full 255, and pixel 1, which has
    // no red, gets green 0.
    dest->copyChannel(&sixteen, {0, 2, 0, 1}, {0, 0}, 1, 2);
    EXPECT_EQ(dest->getPixel32(0, 0), 0xFF00FF00u);
    EXPECT_EQ(dest->getPixel32(1, 0), 0xFF000000u);
    dest->merge(&sixteen, {0, 2, 0, 1}, {0, 0}, 256, 256, 256, 256);
    EXPECT_EQ(dest->getPixel32(1, 0), 0xFF0000FFu);
}

TEST_F(BitmapOperations, ColourBoundsCompareAndPointHits)
{
    SBitmapCore* b = sized(6, 5, true, 0);
    // Filled with ones so that an untouched result cannot be mistaken for the all-zero answer
    // expected when nothing matches.
    SRECT found {1, 1, 1, 1};
    ASSERT_TRUE(getColorBoundsRect(b->bits, {0, 6, 0, 5}, 0xFFFFFFFFu, 0xFF00FF00u, &found, true));
    EXPECT_EQ(found, (SRECT {0, 0, 0, 0})) << "no qualifying pixel";
    b->setPixel32(0, 0, 0xFF00FF00u);
    ASSERT_TRUE(getColorBoundsRect(b->bits, {0, 6, 0, 5}, 0xFFFFFFFFu, 0xFF00FF00u, &found, true));
    EXPECT_EQ(found, (SRECT {0, 1, 0, 1}));
    b->setPixel32(4, 3, 0xFF00FF00u);
    b->setPixel32(1, 4, 0xFF00FF00u);
    ASSERT_TRUE(getColorBoundsRect(b->bits, {0, 6, 0, 5}, 0xFFFFFFFFu, 0xFF00FF00u, &found, true));
    // The union of pixels (0, 0), (4, 3) and (1, 4): the right edge comes from one pixel and the
    // bottom edge from another, both exclusive.
    EXPECT_EQ(found, (SRECT {0, 5, 0, 5}));
    // With the last argument false the search is reversed and finds pixels whose masked value
    // differs from the given one, here alpha other than 0.
    ASSERT_TRUE(getColorBoundsRect(b->bits, {0, 6, 0, 5}, 0xFF000000u, 0, &found, false));
    EXPECT_EQ(found, (SRECT {0, 5, 0, 5})) << "the pixels whose alpha is not 0";
    EXPECT_FALSE(getColorBoundsRect(nullptr, {0, 6, 0, 5}, 0, 0, &found, true));

    SBitmapCore* same = sized(3, 3, true, 0x80336699u);
    SBitmapCore* twin = sized(3, 3, true, 0x80336699u);
    EXPECT_EQ(same->compare(twin), nullptr);
    SBitmapCore* lighter = sized(3, 3, true, 0x40336699u);
    // A difference comes back as a new bitmap that the caller owns.
    std::unique_ptr<SBitmapCore> difference(same->compare(lighter));
    ASSERT_NE(difference, nullptr);
    // The same straight colour stored at alpha 0x80 and at 0x40 can read back differently through
    // rounding. Equal colours give the alpha difference over white, 0x40FFFFFF for alphas 0x80 and
    // 0x40. Otherwise the colours themselves differ and the result is opaque.
    const uint32_t a = colorUnpremultiply(at(same, 0, 0)), c = colorUnpremultiply(at(lighter, 0, 0));
    if ((a & 0xFFFFFF) == (c & 0xFFFFFF))
        EXPECT_EQ(difference->getPixel32(1, 1), (((a >> 24) - (c >> 24)) & 0xFF) << 24 | 0xFFFFFFu);
    else
        EXPECT_EQ(difference->getPixel32(1, 1) >> 24, 0xFFu);
    SBitmapCore* wider = sized(4, 3, true, 0);
    // Differing sizes give null, as equal contents do, so null alone does not mean that the
    // bitmaps match.
    EXPECT_EQ(same->compare(wider), nullptr);

    // The placed box includes its right and bottom edges.
    SBitmapCore* opaque = sized(4, 2, false, 0xFFFFFFFFu);
    SBitmapCore* transparent = sized(4, 2, true, 0xFF000000u);
    // From here to the end of the test this local hides the fixture's at() helper, so stored words
    // can no longer be read through it.
    const SPOINT at {10, 20};
    EXPECT_TRUE(opaque->hitTestPoint(0, at, {14, 20}));
    // Column 14 is 4 columns into a bitmap 4 wide. The box includes that edge, but a transparent
    // bitmap has no pixel there to read, so it misses.
    EXPECT_FALSE(transparent->hitTestPoint(0, at, {14, 20}));
    // The whole straight word is compared with the threshold's alpha.
    EXPECT_TRUE(transparent->hitTestPoint(0xFE, at, {13, 21}));
    // The pixel's word is 0xFF000000. It is above 0xFE000000 but only equal to 0xFF000000, and
    // equality does not hit.
    EXPECT_FALSE(transparent->hitTestPoint(0xFF, at, {13, 21})) << "black at alpha 255 is not above 255";
    EXPECT_FALSE(opaque->hitTestPoint(0, at, {15, 20}));
}

TEST_F(BitmapOperations, BitmapHitsLookWhereBothBitmapsMeet)
{
    SBitmapCore* a = sized(4, 4, true, 0);
    a->setPixel32(2, 2, 0x80FFFFFFu);
    SBitmapCore* b = sized(2, 2, true, 0xFFFFFFFFu);
    SBitmapCore* opaque = sized(2, 2, false, 0);
    SBitmapCore* otherOpaque = sized(2, 2, false, 0);
    struct Case {
        const char* what;
        SBitmapCore* first;
        SPOINT firstAt;
        SBitmapCore* second;
        SPOINT secondAt;
        bool hit;
    };
    // The second bitmap at (1, 1) covers a's pixel (2, 2); at (0, 0) it ends at (1, 1) and misses
    // it. Two opaque bitmaps count as hitting when their edges only touch, at x = 2, and stop at x
    // = 3. That is wider than the rectangle test, where an edge contact is no hit.
    const Case cases[] = {
        {"over the pixel", a, {0, 0}, b, {1, 1}, true},
        {"over clear pixels only", a, {0, 0}, b, {0, 0}, false},
        {"no overlap", a, {0, 0}, b, {4, 0}, false},
        {"an opaque second bitmap over the pixel", a, {0, 0}, opaque, {2, 2}, true},
        {"an opaque first bitmap", opaque, {2, 2}, a, {0, 0}, true},
        {"two opaque bitmaps that touch", opaque, {0, 0}, otherOpaque, {2, 0}, true},
        {"two opaque bitmaps apart", opaque, {0, 0}, otherOpaque, {3, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.first->hitTestBitmap(1, c.firstAt, c.second, 1, c.secondAt), c.hit) << c.what;
}

// ---- Generators

TEST(RandomNumbers, SeedsStepsAndBitLengths)
{
    const struct {
        int32_t seed, prepared;
    } seeds[] = {{0, 1}, {-5, 6}, {1, 1}, {0x7FFFFFFF, 0x7FFFFFFE}, {0x7FFFFFFE, 0x7FFFFFFE}, {INT32_MIN, 3}};
    // Seeds below 1 become 1 - seed, so 0 gives 1 and -5 gives 6, and the result is kept within
    // 1..0x7FFFFFFE. For INT32_MIN, 2147483649 is over that and wraps by 2147483646 to 3.
    for (const auto& s : seeds)
        EXPECT_EQ(parkMillerSeed(s.seed), s.prepared) << s.seed;
    // Each step multiplies by 16807 modulo 2^31 - 1. The second value is still the plain square of
    // 16807, as that lies below the modulus.
    EXPECT_EQ(parkMillerNext(1), 16807);
    EXPECT_EQ(parkMillerNext(16807), 282475249);
    const struct {
        int64_t v;
        int32_t bits;
    } lengths[] = {{0, 0}, {1, 1}, {255, 8}, {256, 9}, {8190, 13}};
    // The position of the highest set bit counted from 1: 255 needs 8 bits and 256 needs 9.
    for (const auto& l : lengths)
        EXPECT_EQ(bitLength(l.v), l.bits) << l.v;
    EXPECT_EQ(dissolveTapTable[4], 0xCu);
    EXPECT_EQ(dissolveTapTable[32], 0xA3000000u);
}

TEST_F(BitmapOperations, NoiseIsTheSameForTheSameSeedAndSkipsAlphaOnOpaqueBitmaps)
{
    SBitmapCore* zero = sized(8, 8, true, 0);
    SBitmapCore* one = sized(8, 8, true, 0);
    // The levels run from 10 to 200 and channel mask 15 includes alpha. Mask 7 below leaves alpha
    // out.
    zero->noise({0, 8, 0, 8}, 0, 10, 200, 15, false);
    one->noise({0, 8, 0, 8}, 1, 10, 200, 15, false);
    SBitmapCore* opaque = sized(8, 8, false, 0);
    SBitmapCore* noAlpha = sized(8, 8, true, 0);
    opaque->noise({0, 8, 0, 8}, 42, 0, 255, 7, false);
    noAlpha->noise({0, 8, 0, 8}, 42, 0, 255, 7, false);
    std::set<uint32_t> values;
    for (int32_t y = 0; y < 8; ++y) {
        for (int32_t x = 0; x < 8; ++x) {
            EXPECT_EQ(at(zero, x, y), at(one, x, y)) << "seeds 0 and 1 both prepare to 1";
            EXPECT_EQ(at(opaque, x, y), at(noAlpha, x, y)) << "no draws for alpha on either";
            values.insert(at(zero, x, y));
        }
    }
    // Guards against a constant output, which would satisfy the equality checks above. A few
    // repeated values among the 64 are allowed.
    EXPECT_GT(values.size(), 50u);
    // The first draw follows the generator: the state after seed 1 is 16807.
    SBitmapCore* grey = sized(1, 1, false, 0);
    grey->noise({0, 1, 0, 1}, 1, 0, 255, 7, true);
    // The range 0..255 has 256 levels, and 16807 % 256 = 167, so the grey pixel is 0xFFA7A7A7: one
    // draw used for all three channels.
    EXPECT_EQ(grey->getPixel32(0, 0), 0xFF000000u | (16807u % 256) * 0x010101u);
}

TEST_F(BitmapOperations, PerlinNoiseEdgeCases)
{
    const double offsets[4] = {0, 0, 0, 0};
    SBitmapCore* noOctaves = sized(4, 4, true, 0x12345678u);
    ASSERT_TRUE(noOctaves->perlinNoise({0, 4, 0, 4}, 8, 8, 0, 1, false, false, 15, false, offsets, offsets));
    EXPECT_EQ(at(noOctaves, 2, 2), 0u) << "colour 0 and alpha 0";
    // Written over the same bitmap, which now holds 0, so the 127 must come from this call.
    ASSERT_TRUE(noOctaves->perlinNoise({0, 4, 0, 4}, 8, 8, 0, 1, false, true, 15, false, offsets, offsets));
    EXPECT_EQ(at(noOctaves, 2, 2), 0x7F7F7F7Fu) << "fractal noise of no octave is 127";

    SBitmapCore* columns = sized(16, 16, false, 0);
    ASSERT_TRUE(columns->perlinNoise({0, 16, 0, 16}, 0, 5, 3, 7, false, true, 7, false, offsets, offsets));
    bool rowsDiffer = false;
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 1; x < 16; ++x)
            EXPECT_EQ(at(columns, x, y), at(columns, 0, y)) << "baseX 0: no change along a row";
        // The check along the rows would also pass on a blank bitmap, so at least one row has to
        // differ from the first.
        rowsDiffer |= at(columns, 0, y) != at(columns, 0, 0);
    }
    EXPECT_TRUE(rowsDiffer);

    // A bitmap without bits: nothing runs.
    SBitmapCore* disposed = sized(4, 4, true, 0);
    disposed->releaseBitmapData();
    EXPECT_FALSE(disposed->perlinNoise({0, 4, 0, 4}, 8, 8, 1, 1, false, false, 7, false, offsets, offsets));
}

// A seed whose gradient tables hold a zero vector (both random components
// 0): every such seed's noise stays made of numbers.
int32_t seedWithAZeroGradient()
{
    // The loop has no upper bound but ends soon. A pair is zero about once in 512 x 512 = 262144
    // draws of two, and each seed makes 1024 pairs, so roughly one seed in 256 qualifies.
    for (int32_t seed = 1;; ++seed) {
        int32_t s = parkMillerSeed(seed);
        for (int32_t entry = 0; entry < 4 * 256; ++entry) {
            s = parkMillerNext(s);
            // A component is the state modulo 512 minus 256, so a remainder of 256 stands for 0.
            const bool zeroX = s % 512 == 256;
            // Drawn even when the first component was not zero. Skipping it would shift every
            // later pair and the search would report the wrong seed.
            s = parkMillerNext(s);
            if (zeroX && s % 512 == 256)
                return seed;
        }
    }
}

TEST_F(BitmapOperations, AZeroGradientPointsAlongXInstead)
{
    const int32_t seed = seedWithAZeroGradient();
    std::vector<double> offsets(2, 0.0);
    SBitmapCore* b = sized(256, 256, true, 0);
    ASSERT_TRUE(b->perlinNoise({0, 256, 0, 256}, 1, 1, 1, seed, false, true, 15, false, offsets.data(),
                               offsets.data()));
    // One octave of fractal noise of finite gradients stays well inside
    // 1..254 in every channel, over cells that use every gradient entry; a
    // value that is not a number would come out as 0 through the clamps.
    for (int32_t y = 0; y < 256; ++y) {
        for (int32_t x = 0; x < 256; ++x) {
            const uint32_t p = at(b, x, y);
            // The alpha byte is checked too, as channel mask 15 generates noise for all four.
            for (const int shift : {0, 8, 16, 24})
                ASSERT_NE((p >> shift) & 0xFF, 0u) << seed << " at " << x << "," << y << " channel " << shift;
        }
    }
}

TEST_F(BitmapOperations, PixelDissolveWalksEveryPixelOnceAndContinues)
{
    // numPixels 0 still writes pixel (0, 0) and answers the seed.
    SBitmapCore* dest = sized(4, 4, true, 0);
    SBitmapCore* source = sized(4, 4, true, 0xFF00FF00u);
    EXPECT_EQ(pixelDissolve(source->bits, {0, 4, 0, 4}, dest->bits, {0, 0}, 77, 0, 0), 77);
    EXPECT_NE(at(dest, 0, 0), 0u);
    // Only pixel (0, 0) is written when no steps are asked for; its neighbour stays clear.
    EXPECT_EQ(at(dest, 1, 0), 0u);

    // w x h - 1 pixels of a power-of-two rectangle: the register's whole
    // period, each pixel once, back to the seed.
    for (const SPOINT size : {SPOINT {4, 4}, SPOINT {8, 4}, SPOINT {2, 16}}) {
        PlainCanvas from(size.x, size.y, 8), to(size.x, size.y, 8);
        // Every cell gets its own number, so a pixel copied to the wrong place is noticed, not
        // only a missing one.
        for (int32_t y = 0; y < size.y; ++y)
            for (int32_t x = 0; x < size.x; ++x)
                from.set(x, y, 0xFF000000u | static_cast<uint32_t>(y * size.x + x));
        const uint32_t cells = static_cast<uint32_t>(size.x * size.y);
        // A 4 x 4 rectangle has 16 cells. Fifteen steps visit the cells other than (0, 0), which
        // is written in any case, and bring the state back to seed 5.
        EXPECT_EQ(pixelDissolve(&from, {0, size.x, 0, size.y}, &to, {0, 0}, 5, cells - 1, 0), 5);
        EXPECT_TRUE(to.memory() == from.memory()) << size.x << " x " << size.y;
    }

    // Two calls continue one walk: their pixels are those of one longer call.
    PlainCanvas from(5, 3, 8), split(5, 3, 8), whole(5, 3, 8);
    for (int32_t i = 0; i < 15; ++i)
        from.set(i % 5, i / 5, 0xFF000000u | static_cast<uint32_t>(i));
    // Both destinations are cleared, because 7 steps do not fill 15 cells and the cells left over
    // must compare equal.
    split.bytes().assign(split.memory().size(), 0);
    whole.bytes().assign(whole.memory().size(), 0);
    const int32_t next = pixelDissolve(&from, {0, 5, 0, 3}, &split, {0, 0}, 9, 4, 0);
    // Passes on the state answered by the first call. Starting again from 9 would repeat the first
    // pixels, where 4 + 3 steps should equal the single call of 7.
    pixelDissolve(&from, {0, 5, 0, 3}, &split, {0, 0}, next, 3, 0);
    pixelDissolve(&from, {0, 5, 0, 3}, &whole, {0, 0}, 9, 7, 0);
    EXPECT_TRUE(split.memory() == whole.memory());

    // The same canvas as source and destination writes the fill colour.
    PlainCanvas self(4, 2, 8);
    self.bytes().assign(self.memory().size(), 0);
    // Seven steps and pixel (0, 0) make up all 8 cells of the 4 x 2 canvas.
    pixelDissolve(&self, {0, 4, 0, 2}, &self, {0, 0}, 3, 7, 0xFF112233u);
    for (int32_t i = 0; i < 8; ++i)
        EXPECT_EQ(self.get(i % 4, i / 4), 0xFF112233u) << i;
    // A rectangle one pixel high is not dissolved at all.
    PlainCanvas row(4, 1, 8);
    row.bytes().assign(row.memory().size(), 0);
    // The seed 3 comes back unchanged and not even pixel (0, 0) is written, unlike a taller
    // rectangle with 0 steps.
    EXPECT_EQ(pixelDissolve(&row, {0, 4, 0, 1}, &row, {0, 0}, 3, 2, 0xFF112233u), 3);
    EXPECT_EQ(row.get(0, 0), 0u);
}

TEST_F(BitmapOperations, FloodFillFollowsItsEdgeList)
{
    // A pixel that already has the fill colour: nothing, false.
    SBitmapCore* b = sized(5, 5, false, 0xFFFF0000u);
    SRECT changed;
    rectSetEmpty(&changed);
    EXPECT_FALSE(floodFill(b->bits, {0, 5, 0, 5}, 2, 2, 0xFFFF0000u, &changed));
    EXPECT_TRUE(rectIsEmpty(&changed));
    // Column 5 is the first one past the exclusive right edge of the rectangle.
    EXPECT_FALSE(floodFill(b->bits, {0, 5, 0, 5}, 5, 2, 0xFF00FF00u, &changed)) << "seed outside";

    // From the middle of a one-pixel line the whole line fills.
    for (const bool vertical : {true, false}) {
        SBitmapCore* lines = sized(7, 7, false, 0xFFFFFFFFu);
        for (int32_t i = 0; i < 7; ++i)
            at(lines, vertical ? 3 : i, vertical ? i : 3) = 0xFF000000u;
        rectSetEmpty(&changed);
        ASSERT_TRUE(floodFill(lines->bits, {0, 7, 0, 7}, 3, 3, 0xFF0000FFu, &changed));
        for (int32_t i = 0; i < 7; ++i)
            EXPECT_EQ(at(lines, vertical ? 3 : i, vertical ? i : 3), 0xFF0000FFu) << i;
        EXPECT_EQ(at(lines, 0, 0), 0xFFFFFFFFu);
        // The reported rectangle has inclusive edges: column 3 over rows 0 to 6 is {3, 3, 0, 6}. A
        // caller that needs the exclusive form used by the other rectangles must add 1 to right
        // and bottom.
        EXPECT_EQ(changed, vertical ? (SRECT {3, 3, 0, 6}) : (SRECT {0, 6, 3, 3}));
    }

    // A region fills through its turns, and stops at the rectangle.
    SBitmapCore* maze = sized(6, 4, true, 0);
    // The way from (0, 0) leads down the left side, along the third row and up column 3 to the top
    // right. The fill therefore has to turn both downwards and upwards to reach every open cell.
    const char* rows[] = {"..#...", ".##.#.", "....#.", "####.."};
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x)
            at(maze, x, y) = rows[y][x] == '#' ? 0xFF000000u : 0;
    rectSetEmpty(&changed);
    // The rectangle ends before column 5, so the open cells there stay clear although they touch
    // filled ones. The colour is written as the stored word, without premultiplying.
    ASSERT_TRUE(floodFill(maze->bits, {0, 5, 0, 4}, 0, 0, 0x80808080u, &changed));
    const char* filled[] = {"ff#ff.", "f##f#.", "ffff#.", "####.."};
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 6; ++x)
            EXPECT_EQ(at(maze, x, y), filled[y][x] == 'f' ? 0x80808080u : rows[y][x] == '#' ? 0xFF000000u : 0u)
                << x << "," << y;
}

TEST(FloodFillLimit, ARegionNeedingTooManySegmentsIsFilledInPartAndStillAnswersTrue)
{
    // A comb: one full top row over 20,000 teeth one pixel wide. Every tooth
    // waits on the stack while the fill runs along the row.
    constexpr int32_t kWidth = 40000;
    PlainCanvas comb(kWidth, 3, 8);
    // Even columns are open in all three rows and form the teeth. Odd columns are open only in the
    // top row, which joins the teeth together.
    for (int32_t x = 0; x < kWidth; ++x) {
        comb.set(x, 0, 0);
        comb.set(x, 1, x % 2 ? 0xFF000000u : 0);
        comb.set(x, 2, x % 2 ? 0xFF000000u : 0);
    }
    SRECT changed;
    rectSetEmpty(&changed);
    ASSERT_TRUE(floodFill(&comb, {0, kWidth, 0, 3}, 0, 0, 0xFFFFFFFFu, &changed));
    // Counts the teeth by their bottom cell, so a tooth filled only in part does not count.
    int32_t teeth = 0;
    for (int32_t x = 0; x < kWidth; x += 2)
        teeth += comb.get(x, 2) == 0xFFFFFFFFu ? 1 : 0;
    EXPECT_LT(teeth, kWidth / 2) << "some teeth were left";
    // Column 39998 is the last tooth and column 39999 the end of the top row. Running out of room
    // loses waiting teeth but does not cut the row short.
    EXPECT_EQ(comb.get(kWidth - 2, 1), 0xFFFFFFFFu) << "the segment under way finished";
    EXPECT_EQ(comb.get(kWidth - 1, 0), 0xFFFFFFFFu) << "the row itself filled";
}

}  // namespace
}  // namespace surfaces_test
