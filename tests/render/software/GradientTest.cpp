// Gradient ramps, the sRGB transfer functions, definitions from arrays, the
// processor's estimate instructions and the gradient painters.
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "render/software/Gradient.h"
#include "render/software/ProcessorEstimates.h"
#include "render/software/RColor.h"
#include "render/software/RRaster.h"
#include "render/software/TargetFormats.h"
#include "tests/render/software/RasterScenes.h"
#include "tests/support/raster/FrameHashes.h"
#include "tests/support/raster/RasterTest.h"

namespace raster_test {
namespace {

const std::string kTable = ZINTH_RASTER_EXPECTED_DIR "/frames.txt";

GradientDefinition stops(std::initializer_list<std::pair<uint8_t, uint32_t>> list)
{
    GradientDefinition definition{};
    for (const auto& [ratio, colour] : list) {
        definition.ratios[definition.count] = ratio;
        definition.colors[definition.count] = colour;
        ++definition.count;
    }
    return definition;
}

GradientRamp buildRamp(const GradientDefinition& definition, uint8_t mode = 0)
{
    GradientRamp ramp{};
    gradientBuildRamp(&ramp, &definition, mode);
    return ramp;
}

uint64_t rampHash(const GradientRamp& ramp)
{
    return fnv1a64(reinterpret_cast<const uint8_t*>(ramp.data()), sizeof(uint32_t) * ramp.size());
}

// A ramp whose entry i is 0xFF000000 | i: painted pixels show their index.
GradientRamp indexRamp()
{
    GradientRamp ramp{};
    for (int32_t i = 0; i < kGradientRampEntries; ++i)
        ramp[i] = 0xFF000000u | static_cast<uint32_t>(i);
    return ramp;
}

int32_t indexOf(const RPixel& p)
{
    return p.b | p.g << 8;
}

TEST(GradientRamps, OneStopFillsEveryEntry)
{
    const GradientRamp ramp = buildRamp(stops({{128, 0xFF336699}}));
    for (uint32_t entry : ramp)
        EXPECT_EQ(entry, 0xFF336699u);
    // A stop at ratio 0 too.
    for (uint32_t entry : buildRamp(stops({{0, 0xFF102030}})))
        EXPECT_EQ(entry, 0xFF102030u);
}

TEST(GradientRamps, RatiosZeroAndTwoFiftyFiveEndOnTheSecondStop)
{
    const GradientRamp ramp = buildRamp(stops({{0, 0xFF000000}, {255, 0xFFFFFFFF}}));
    EXPECT_EQ(ramp[0], 0xFF000000u);
    EXPECT_EQ(ramp[255], 0xFFFFFFFFu);
    EXPECT_EQ(ramp[256], 0xFFFFFFFFu);
    // Entry j of a black-white ramp is 255 j / 255 per byte.
    EXPECT_EQ(ramp[1], 0xFF010101u);
    EXPECT_EQ(ramp[128], 0xFF808080u);
}

TEST(GradientRamps, PremultipliesEachEntry)
{
    // Alpha 128: each byte k becomes (k x 129) >> 8.
    EXPECT_EQ(buildRamp(stops({{0, 0x80FF8040}}))[7], 0x80804020u);
    // Alpha 0 clears the colour, alpha 255 keeps it.
    EXPECT_EQ(buildRamp(stops({{0, 0x00FFFFFF}}))[7], 0u);
    EXPECT_EQ(buildRamp(stops({{0, 0xFFFF8040}}))[7], 0xFFFF8040u);
}

TEST(GradientRamps, LinearRgbBrightensTheMiddleAndMatchesTheReference)
{
    const GradientRamp linear = buildRamp(stops({{0, 0xFF000000}, {255, 0xFFFFFFFF}}), kGradientLinearRgb);
    EXPECT_GT(linear[128] & 0xFF, 127u);
    EXPECT_EQ(linear[128] >> 24, 255u);
    const std::map<std::string, uint64_t> table = readFrameHashes(kTable);
    EXPECT_EQ(rampHash(linear), table.at("ramp-linear-rgb-black-white"));

    const GradientDefinition three = stops({{0, 0xFFE03020}, {128, 0xC820C040}, {255, 0xFF2040E0}});
    EXPECT_EQ(rampHash(buildRamp(three, 0)), table.at("ramp-three-stops"));
    EXPECT_EQ(rampHash(buildRamp(three, kGradientLinearRgb)), table.at("ramp-linear-rgb-three-stops"));
    // Mode 3 interpolates in RGB.
    EXPECT_EQ(buildRamp(three, 3), buildRamp(three, 0));
}

TEST(GradientRamps, AStopCountAboveFifteenBuildsTheFifteenStopRamp)
{
    // The definition at the end of its own allocation: reading a 16th stop
    // would leave it.
    auto definition = std::make_unique<GradientDefinition>();
    for (int32_t i = 0; i < kGradientMaxStops; ++i) {
        definition->ratios[i] = static_cast<uint8_t>(i * 17);
        definition->colors[i] = 0xFF000000u | static_cast<uint32_t>(i * 0x110B07);
    }
    definition->count = kGradientMaxStops;
    const GradientRamp fifteen = buildRamp(*definition);
    definition->count = 200;
    EXPECT_EQ(buildRamp(*definition), fifteen);
    EXPECT_EQ(buildRamp(*definition, kGradientLinearRgb), buildRamp(*definition, kGradientLinearRgb));
}

TEST(GradientRamps, SrgbTransferFunctions)
{
    struct Case {
        void (*transfer)(uint32_t*);
        uint32_t colour;
        uint32_t expected;
    };
    const Case cases[] = {
        // 128 -> 55 by the power branch, 10 -> 0 by the linear one; alpha stays.
        {&colourSrgbToLinear, 0x12808080, 0x12373737},
        {&colourSrgbToLinear, 0xFF0A0AFF, 0xFF0000FF},
        {&colourSrgbToLinear, 0, 0},
        // 55 -> 127; 1 -> 12 (1/255 is above 0.0031308); 255 -> 254 (1.055 -
        // 0.055 falls just below 1.0 in double precision).
        {&colourLinearToSrgb, 0x80373737, 0x807F7F7F},
        {&colourLinearToSrgb, 0xFF010101, 0xFF0C0C0C},
        {&colourLinearToSrgb, 0xFFFFFFFF, 0xFFFEFEFE},
    };
    for (const Case& c : cases) {
        uint32_t colour = c.colour;
        c.transfer(&colour);
        EXPECT_EQ(colour, c.expected) << std::hex << c.colour;
    }
}

TEST(GradientDefinitions, FromTheDrawingArraysKeepsFifteenStops)
{
    std::vector<int32_t> ratios(16);
    std::vector<uint32_t> colours(16);
    std::vector<float> alphas(16, 100.0f);
    for (int32_t i = 0; i < 16; ++i) {
        ratios[i] = 0x100 + i * 16;  // only the low byte counts
        colours[i] = 0xAB000000u | static_cast<uint32_t>(i);
    }
    auto definition = std::make_unique<GradientDefinition>();
    gradientRecordFromArrays(definition.get(), 16, ratios.data(), colours.data(), alphas.data());
    EXPECT_EQ(definition->count, kGradientMaxStops);
    EXPECT_EQ(definition->ratios[14], 14 * 16);
    EXPECT_EQ(definition->colors[14], 0xFF00000Eu);  // the colour's own top byte is dropped
}

TEST(GradientDefinitions, AlphaPercentagesConvertAsTheProcessorDoes)
{
    struct Case {
        float percent;
        uint32_t alpha;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 50% is 127.5, truncated; negative and NaN give 0; 200% is 510, whose
    // low byte is 0xFE; beyond 2^32 - 1 the conversion saturates to 0xFF.
    for (const Case& c : {Case{50.0f, 127}, Case{100.0f, 255}, Case{-10.0f, 0}, Case{nan, 0}, Case{200.0f, 0xFE},
                          Case{1e10f, 0xFF}, Case{0.5f, 1}}) {
        const int32_t ratio = 7;
        const uint32_t colour = 0x123456;
        GradientDefinition definition{};
        gradientRecordFromArrays(&definition, 1, &ratio, &colour, &c.percent);
        EXPECT_EQ(definition.colors[0], c.alpha << 24 | 0x123456u) << c.percent;
        EXPECT_EQ(definition.ratios[0], 7);
    }
}

struct Estimate {
    uint32_t operand;
    uint32_t reciprocal;
    uint32_t reciprocalSqrt;
};

TEST(ProcessorEstimates, FollowTheArchitecturesDefinitions)
{
    // Derived by hand from the definitions: 1.0 scales to 0.5 (reciprocal)
    // and 0.25 (odd exponent, square root); both steps give 511/256.
    const Estimate cases[] = {
        {0x3F800000, 0x3F7F8000, 0x3F7F8000},  // 1.0: 0.998046875 both
        {0x40000000, 0x3EFF8000, 0x3F348000},  // 2.0: 0.4990234375; 361/256 / 2 = 0.705078125
        {0x3E800000, 0x407F8000, 0x3FFF8000},  // 0.25: 3.9921875; 1.99609375
        {0x3FC00000, 0x3F2A8000, 0x3F510000},  // 1.5: 341/512; 418/512
        {0x7F7FFFFF, 0x00000000, 0x1F800000},  // the largest float: 0 (>= 2^126); 2^-64
        {0x00000001, 0x7F800000, 0x7F800000},  // a denormal is flushed to zero: infinity
        {0x00000000, 0x7F800000, 0x7F800000},  // +0: +infinity
        {0x80000000, 0xFF800000, 0xFF800000},  // -0: -infinity
        {0xC0000000, 0xBEFF8000, 0x7FC00000},  // -2.0: signed estimate; the root is the default NaN
        {0x7F800000, 0x00000000, 0x00000000},  // +infinity: +0
        {0xFF800000, 0x80000000, 0x7FC00000},  // -infinity: -0; NaN
        {0x7FC00001, 0x7FC00000, 0x7FC00000},  // NaN: the default NaN
    };
    for (const Estimate& c : cases) {
        EXPECT_EQ(estimateReciprocalBits(c.operand), c.reciprocal) << std::hex << c.operand;
        EXPECT_EQ(estimateReciprocalSqrtBits(c.operand), c.reciprocalSqrt) << std::hex << c.operand;
    }
    EXPECT_EQ(estimateReciprocal(1.0f), 0.998046875f);
    EXPECT_EQ(estimateReciprocalSqrt(4.0f), 0.4990234375f);
    // The focal painter's root: 1 / (1 / sqrt(a)) estimates sqrt(a).
    EXPECT_NEAR(estimateReciprocal(estimateReciprocalSqrt(9.0f)), 3.0f, 0.02f);
}

class GradientPainters : public RasterTest {
protected:
    void SetUp() override
    {
        RasterTest::SetUp();
        attachCanvas(64, 64, kPixelFormatArgb32, 1);
        ramp = indexRamp();
    }

    // A kind-2 colour whose record is made directly.
    RColor* gradient(uint32_t type, const MATRIX& inverse, uint8_t mode, int16_t focal = 0)
    {
        RColor* colour = adopt(new RColor(&r, false));
        colour->setColorType(kColorGradientFill);
        auto* record = static_cast<GradientRecord*>(colour->record);
        record->type = type;
        record->inverse = inverse;
        record->mode = mode;
        record->focal = focal;
        record->ramp = &ramp;
        return colour;
    }

    std::vector<int32_t> paintedIndices(RColor* colour, int32_t row, int32_t x1, int32_t x2)
    {
        r.pixelRow = row;
        std::vector<RPixel> pixels(static_cast<size_t>(x2 - x1));
        gradientPaintSpan(colour, x1, x2, pixels.data());
        std::vector<int32_t> indices;
        for (const RPixel& p : pixels)
            indices.push_back(indexOf(p));
        return indices;
    }

    GradientRamp ramp{};
};

TEST_F(GradientPainters, PadMapsBeforeTheStartToZeroAndBeyondTheEndToTheLastEntry)
{
    // u = (x - 32) x 2^18: the ramp spans x 16..48.
    RColor* linear = gradient(kGradientLinear, fixedMatrix(0x4000000, 0, 0, 0x4000000, -0x800000, 0), 0);
    const std::vector<int32_t> indices = paintedIndices(linear, 0, 0, 64);
    EXPECT_EQ(indices[0], 0);
    EXPECT_EQ(indices[15], 0);
    EXPECT_EQ(indices[16], 0);
    EXPECT_EQ(indices[17], 8);
    EXPECT_EQ(indices[32], 128);
    EXPECT_EQ(indices[47], 248);
    EXPECT_EQ(indices[48], 256);
    EXPECT_EQ(indices[63], 256);
    // Reflect folds back from 256, repeat wraps.
    EXPECT_EQ(paintedIndices(gradient(kGradientLinear, fixedMatrix(0x4000000, 0, 0, 0x4000000, -0x800000, 0),
                                      kSpreadReflect << kGradientSpreadShift),
                             0, 49, 51),
              (std::vector<int32_t>{247, 239}));
    EXPECT_EQ(paintedIndices(gradient(kGradientLinear, fixedMatrix(0x4000000, 0, 0, 0x4000000, -0x800000, 0),
                                      kSpreadRepeat << kGradientSpreadShift),
                             0, 49, 51),
              (std::vector<int32_t>{8, 16}));
}

TEST_F(GradientPainters, ALinearGradientWithoutAChangeAlongXFillsOneColour)
{
    // a = 0: u = (row - 32) x 2^18 follows the row only; row 40 is index 192.
    RColor* linear = gradient(kGradientLinear, fixedMatrix(0, 0, 0x4000000, 0x4000000, -0x800000, 0), 0);
    const std::vector<int32_t> indices = paintedIndices(linear, 40, 3, 300);
    ASSERT_EQ(indices.size(), 297u);
    for (int32_t index : indices)
        EXPECT_EQ(index, 192);
    // The one-colour fill tests the reflect bit and the spread bits itself:
    // index 296 (row 53) with both spread bits set reflects to 215, where
    // the pixel rule of spread 3 (repeat) would give 40.
    RColor* both = gradient(kGradientLinear, fixedMatrix(0, 0, 0x4000000, 0x4000000, -0x800000, 0), 0x0C);
    EXPECT_EQ(paintedIndices(both, 53, 0, 2), (std::vector<int32_t>{215, 215}));
    EXPECT_EQ(gradientSpread(296, 0x0C), 40);
}

TEST_F(GradientPainters, ARadialGradientPaintsTheLastEntryOutsideItsRadiusInEverySpreadMode)
{
    // u = (x - 32) x 2^17 (radius 32 pixels), and a column so far out that
    // a 32-bit sum of squares would wrap back inside: u = 2^30 at x = 8224.
    for (uint8_t spread = 0; spread < 4; ++spread) {
        RColor* radial = gradient(kGradientRadial, fixedMatrix(0x2000000, 0, 0, 0x2000000, -0x400000, -0x400000),
                                  static_cast<uint8_t>(spread << kGradientSpreadShift));
        const std::vector<int32_t> indices = paintedIndices(radial, 32, 0, 64);
        EXPECT_EQ(indices[32], 0);
        EXPECT_EQ(indices[48], 128);
        EXPECT_EQ(indices[63], 248);
        EXPECT_EQ(indices[0], 256);
        EXPECT_EQ(paintedIndices(radial, 32, 8224, 8225), std::vector<int32_t>{256});
        EXPECT_EQ(paintedIndices(radial, 0, 0, 1), std::vector<int32_t>{256});
    }
}

TEST_F(GradientPainters, AFocalRatioBeyond250BehavesAs250)
{
    const MATRIX inverse = fixedMatrix(0x2000000, 0x100000, 0, 0x2000000, -0x400000, -0x400000);
    for (int32_t row : {5, 32, 60}) {
        const std::vector<int32_t> at250 = paintedIndices(gradient(kGradientFocal, inverse, 0, 250), row, 0, 64);
        EXPECT_EQ(paintedIndices(gradient(kGradientFocal, inverse, 0, 300), row, 0, 64), at250);
        EXPECT_EQ(paintedIndices(gradient(kGradientFocal, inverse, 0, -300), row, 0, 64),
                  paintedIndices(gradient(kGradientFocal, inverse, 0, -250), row, 0, 64));
    }
}

TEST_F(GradientPainters, FocalSpanTablesMatchTheReference)
{
    const std::map<std::string, uint64_t> table = readFrameHashes(kTable);
    const MATRIX inverse = fixedMatrix(38347922, 1 << 20, -(1 << 19), 38347922, -4908534, -4908534);
    const char* spreads[] = {"pad", "reflect", "repeat"};
    for (uint8_t spread = 0; spread < 3; ++spread) {
        for (int16_t focal : {-256, 0, 127, 128, 255}) {
            RColor* colour = gradient(kGradientFocal, inverse, static_cast<uint8_t>(spread << kGradientSpreadShift), focal);
            std::vector<uint8_t> bytes;
            for (int32_t row = 0; row < 64; ++row) {
                r.pixelRow = row;
                RPixel pixels[64];
                gradientPaintFocal(colour, 0, 64, pixels);
                for (const RPixel& p : pixels)
                    bytes.insert(bytes.end(), {static_cast<uint8_t>(p.b), static_cast<uint8_t>(p.g),
                                               static_cast<uint8_t>(p.r), static_cast<uint8_t>(p.a)});
            }
            const std::string name = std::string("focal-") + spreads[spread] + "-" + std::to_string(focal);
            EXPECT_EQ(fnv1a64(bytes.data(), bytes.size()), table.at(name)) << name;
        }
    }
}

TEST_F(GradientPainters, TheOnePixelColourFollowsTheSpreadRule)
{
    const MATRIX inverse = fixedMatrix(0x4000000, 0, 0, 0x4000000, -0x800000, 0);
    RColor* linear = gradient(kGradientLinear, inverse, kSpreadReflect << kGradientSpreadShift);
    r.pixelRow = 3;
    for (int32_t x : {0, 20, 50}) {
        gradientColourAt(linear, x);
        EXPECT_EQ(indexOf(linear->rgba), paintedIndices(linear, 3, x, x + 1)[0]) << x;
    }
    // Outside a radial gradient the spread rule applies to 256 here: reflect
    // folds it to 255, where the span painter keeps 256.
    RColor* radial = gradient(kGradientRadial, fixedMatrix(0x2000000, 0, 0, 0x2000000, -0x400000, -0x400000),
                              kSpreadReflect << kGradientSpreadShift);
    r.pixelRow = 0;
    gradientColourAt(radial, 0);
    EXPECT_EQ(indexOf(radial->rgba), 255);
    EXPECT_EQ(kPixelEvaluators[kColorGradientFill], &gradientColourAt);
}

TEST_F(GradientPainters, WriteSpanPaintsInChunksOf256)
{
    MemoryCanvas* canvas = attachCanvas(600, 2, kPixelFormatArgb32, 1);
    RColor* linear = gradient(kGradientLinear, fixedMatrix(0x80000, 0, 0, 0x80000, -0x100000, 0), 0);
    rasterSelectRow(&r, 1);
    gradientWriteSpan(linear, 0, 600, 1);
    for (int32_t start : {0, 256, 512}) {
        const int32_t end = std::min(600, start + 256);
        const std::vector<int32_t> chunk = paintedIndices(linear, 1, start, end);
        for (int32_t x = start; x < end; ++x)
            ASSERT_EQ(canvas->pixel32(x, 1), 0xFF000000u | static_cast<uint32_t>(chunk[x - start])) << x;
    }
}

}  // namespace
}  // namespace raster_test
