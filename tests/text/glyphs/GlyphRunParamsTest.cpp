// The numbers one distance-field glyph of a run is drawn with: pen
// snapping by font kind, rotation and grid fitting; the CSM colour type of
// a text colour; the outline size a shape is cached at; the run parameters
// (grid fitting of rotated runs and of Han and Hiragana characters, the LCD
// switches by SWF version); image keys that reuse an image wherever the
// pen's fraction repeats; and rasterised glyph bitmaps copied into images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "text/glyphs/GlyphRunParams.h"
#include "text/glyphs/core/DFRender.h"

namespace {

using namespace pellior;

constexpr float kRendererPi = 3.141f;

struct SnapCase {
    const char* name;
    bool defineFont4;
    float degrees;
    int32_t gridFit;
    bool snapped;
    float x, y;
};

TEST(GlyphRunPen, SnapsByFontKindRotationAndGridFit)
{
    // The pen (10.3, 5.6) in device pixels.
    const SnapCase cases[] = {
        {"SWF font, pixel fit: half-pixel x in eighths", false, 0, 1, true, 10.75f, 6.0f},
        {"SWF font, sub-pixel fit: quarters shifted by a half", false, 0, 2, true, 10.75f, 6.0f},
        {"SWF font, no fit: y in quarters", false, 0, 0, true, 10.75f, 5.5f},
        {"SWF font, 90 degrees as upright", false, 90, 1, true, 10.75f, 6.0f},
        {"SWF font, 180 degrees", false, 180, 0, true, 10.75f, 5.5f},
        {"DefineFont4, pixel fit: eighths", true, 0, 1, true, 10.25f, 6.0f},
        {"DefineFont4, no fit: quarters", true, 0, 0, true, 10.25f, 5.5f},
        {"DefineFont4, 90 degrees fitted: whole x", true, 90, 2, true, 10.0f, 5.5f},
        {"DefineFont4, 270 degrees unfitted", true, 270, 0, true, 10.25f, 5.5f},
        {"SWF font, 30 degrees: untouched", false, 30, 1, false, 10.3f, 5.6f},
        {"DefineFont4, 45 degrees: untouched", true, 45, 0, false, 10.3f, 5.6f},
    };
    for (const SnapCase& c : cases) {
        SCOPED_TRACE(c.name);
        float x = 10.3f, y = 5.6f;
        const float angle = c.degrees / 180.0f * kRendererPi;
        EXPECT_EQ(pelliorSnapPen(c.defineFont4, angle, c.gridFit, &x, &y), c.snapped);
        EXPECT_FLOAT_EQ(x, c.x);
        EXPECT_FLOAT_EQ(y, c.y);
    }
}

TEST(GlyphRunPen, AnAngleBeyondAnyTurnCountIsNeitherSnappedNorHinted)
{
    float x = 1.3f, y = 2.6f;
    EXPECT_FALSE(pelliorSnapPen(false, NAN, 1, &x, &y));
    EXPECT_FALSE(pelliorSnapPen(false, 1e30f, 1, &x, &y));
    EXPECT_FLOAT_EQ(x, 1.3f);
    EXPECT_FLOAT_EQ(pelliorOutlineSize(48, 1, INFINITY, 1, 1), 1024.0f);
}

TEST(GlyphRunColour, LightOnlyAboveTheWeightedLimit)
{
    const struct {
        uint32_t colour;
        uint32_t type;
    } cases[] = {
        {0xFF000000u, 0},  // black
        {0xFFFFFFFFu, 1},  // white
        {0xFFFF0000u, 0},  // pure red weighs 7,650
        {0xFF00FF00u, 0},  // pure green 15,045
        {0xFFFFFF00u, 1},  // yellow 22,695
        {0xFFAFFA00u, 0},  // exactly 20,000 is not above it
        {0xFFAFFA01u, 1},
        {0x00FFFFFFu, 1},  // alpha plays no part
    };
    for (const auto& c : cases)
        EXPECT_EQ(pelliorColourType(c.colour), c.type) << std::hex << c.colour;
}

TEST(GlyphRunOutline, HintedAxisAlignedGlyphsAreCachedPerDeviceHeight)
{
    const struct {
        int32_t quarterPixels, gridFit;
        float degrees, scaleX, scaleY, size;
    } cases[] = {
        {48, 0, 0, 2, 3, 1024},  // unhinted: one outline for every size
        {48, 3, 0, 2, 3, 1024},  // the pixel path's fitting is not hinting
        {48, 1, 0, 2, 3, 36},    // upright: by scaleY
        {48, 2, 180, 2, 3, 36},
        {48, 1, 90, 2, 3, 24},   // sideways: by scaleX
        {48, 1, 270, 2, 3, 24},
        {48, 1, 30, 2, 3, 1024},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(pelliorOutlineSize(c.quarterPixels, c.gridFit, c.degrees / 180.0f * kRendererPi, c.scaleX,
                                           c.scaleY),
                        c.size)
            << c.gridFit << " at " << c.degrees;
}

TEST(GlyphRunParams, GridFitOfRotatedRunsAndOfHanAndHiragana)
{
    const struct {
        const char* name;
        float angle;
        int32_t gridFit, movieVersion;
        uint32_t code;
        int32_t hint;
    } cases[] = {
        {"Latin stays pixel fitted", 0, 1, 10, 'A', 1},
        {"Han above SWF 9 takes the pixel path", 0, 1, 10, 0x4E00, 3},
        {"Hiragana above SWF 9", 0, 1, 11, 0x3042, 3},
        {"Katakana is not", 0, 1, 10, 0x30A2, 1},
        {"Han at SWF 9 stays", 0, 1, 9, 0x4E00, 1},
        {"sub-pixel fit of Han stays", 0, 2, 10, 0x4E00, 2},
        {"a rotated run is not fitted", 0.5f, 1, 10, 'A', 0},
        {"a rotated Han run neither", 0.5f, 1, 10, 0x4E00, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DFRunParams p{};
        pelliorFillRunParams(&p, 3.5f, -7.25f, 12.0f, 1.5f, 2.0f, c.angle, 0, c.gridFit, 0.4f, -0.6f, 10,
                             c.movieVersion, c.code);
        EXPECT_EQ(p.hintMode, c.hint);
        EXPECT_FLOAT_EQ(p.penX, 3.5f);
        EXPECT_FLOAT_EQ(p.penY, -7.25f);
        EXPECT_FLOAT_EQ(p.centreX, 3.5f);
        EXPECT_FLOAT_EQ(p.centreY, -7.25f);
        EXPECT_EQ(p.resolution, 72);
        EXPECT_FLOAT_EQ(p.cutoff0, -0.6f) << "outside first";
        EXPECT_FLOAT_EQ(p.cutoff1, 0.4f);
        EXPECT_FLOAT_EQ(p.gamma, 1.0f);
    }
}

TEST(GlyphRunParams, LcdSwitchesFollowTheGoverningVersion)
{
    const struct {
        int32_t version, filter;
        float amount;
    } cases[] = {{8, 0, 0.5f}, {9, 1, 1.0f}, {10, 1, 0.5f}};
    for (const auto& c : cases) {
        DFRunParams p{};
        pelliorFillRunParams(&p, 0, 0, 12, 1, 1, 0, 1, 0, 0.4f, -0.6f, c.version, 10, 'A');
        EXPECT_EQ(p.lcdFilter, c.filter) << c.version;
        EXPECT_FLOAT_EQ(p.lcdFilterAmount, c.amount) << c.version;
        EXPECT_EQ(p.aaMode, 1);
    }
}

TEST(GlyphRunKeys, AnImageIsReusedWhereverThePenFractionRepeats)
{
    auto key = [](float x, float y, float size, float inside) {
        DFRunParams p{};
        pelliorFillRunParams(&p, x, y, size, 1, 1, 0, 0, 1, 0.4f, -0.6f, 10, 10, 'A');
        PelliorImageKey k;
        pelliorMakeImageKey(&k, p, 0x1234, 'A', inside, -0.6f, 10, 9);
        return k;
    };
    const PelliorImageKey base = key(10.25f, -6.0f, 12, 0.4f);
    const auto same = [&](const PelliorImageKey& k) {
        return std::equal(std::begin(k.words), std::end(k.words), std::begin(base.words));
    };
    EXPECT_TRUE(same(key(42.25f, -19.0f, 12, 0.4f))) << "whole pixels apart";
    EXPECT_FALSE(same(key(10.5f, -6.0f, 12, 0.4f))) << "another x fraction";
    EXPECT_FALSE(same(key(10.25f, -6.5f, 12, 0.4f))) << "another y fraction";
    EXPECT_FALSE(same(key(10.25f, -6.0f, 13, 0.4f))) << "another size";
    EXPECT_FALSE(same(key(10.25f, -6.0f, 12, 0.45f))) << "other cut-offs";
    EXPECT_EQ(base.words[9], (10u << 16) | 9u);
    EXPECT_EQ(base.valid, 1);

    PelliorShapeKey a, b;
    pelliorMakeShapeKey(&a, 0x1234, 'A', 0);
    pelliorMakeShapeKey(&b, 0x1234, 'A', 24);
    EXPECT_EQ(a.words[2], 0u) << "SWF glyph fonts key no size";
    EXPECT_EQ(b.words[2], 24u << 16);
}

}  // namespace

namespace {

// A glyph bitmap of the text services copied into a glyph image, its rows
// turned over (images run bottom-up): grey bytes as they are or through a
// ramp, sub-pixel triples turned to red-green-blue words with a full alpha where anything is drawn; row
// padding of the bitmap is not copied, an image of another size takes the
// overlap, and a bitmap of the other kind or with rows too short for its
// width copies nothing.
TEST(GlyphRunPixels, RasterisedGlyphBitmapsBecomeImagePixels)
{
    // Two rows of three pixels with a padding byte (grey) or three
    // (sub-pixel) a row, the padding marked 0xEE.
    const std::vector<uint8_t> grey = {0, 10, 255, 0xEE, 7, 0, 128, 0xEE};
    const std::vector<uint8_t> lcd = {0, 0, 0, 1, 2, 3, 0, 0, 9, 0xEE, 0xEE, 0xEE,
                                      255, 0, 0, 0, 0, 0, 4, 5, 6, 0xEE, 0xEE, 0xEE};
    uint8_t inverted[256];
    for (int i = 0; i < 256; ++i)
        inverted[i] = uint8_t(255 - i);
    const uint32_t unset = 0x5A5A5A5Au;
    struct Case {
        const char* what;
        bool subPixel;
        bool lcdImage;
        const std::vector<uint8_t>* source;
        int32_t rowBytes;
        const uint8_t* ramp;
        uint16_t imageWidth, imageHeight;
        std::vector<uint32_t> want;  // image pixels from its bottom row up (bytes for grey)
    };
    const Case cases[] = {
        {"grey as it is", false, false, &grey, 4, nullptr, 3, 2, {7, 0, 128, 0, 10, 255}},
        {"grey through the ramp", false, false, &grey, 4, inverted, 3, 2, {248, 255, 127, 255, 245, 0}},
        {"grey into a narrower image", false, false, &grey, 4, nullptr, 2, 2, {7, 0, 0, 10}},
        {"grey into a wider image", false, false, &grey, 4, nullptr, 4, 1, {0, 10, 255, 0x5A}},
        {"sub-pixel", true, true, &lcd, 12, nullptr, 3, 2,
         {0xFF0000FFu, 0x00000000u, 0xFF060504u, 0x00000000u, 0xFF030201u, 0xFF090000u}},
        {"sub-pixel bitmap, grey image", true, false, &lcd, 12, nullptr, 3, 2, {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}},
        {"rows shorter than the width", false, false, &grey, 2, nullptr, 3, 2, {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0x5A}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DFImage* image = dfCreateImage(nullptr, c.lcdImage, c.imageWidth, c.imageHeight, 0);
        const size_t bytes = size_t(c.imageWidth) * c.imageHeight * (c.lcdImage ? 4 : 1);
        std::memset(image->pixels, 0x5A, bytes);
        const PelliorGlyphBitmap bitmap{3, 2, c.rowBytes, c.source->data()};
        pelliorConvertGlyphPixels(nullptr, &bitmap, c.subPixel, c.ramp, image);
        std::vector<uint32_t> got;
        for (size_t i = 0; i < size_t(c.imageWidth) * c.imageHeight; ++i) {
            uint32_t v = 0;
            if (c.lcdImage)
                std::memcpy(&v, image->pixels + i * 4, 4);
            else
                v = image->pixels[i];
            got.push_back(v == unset ? 0x5A : v);
        }
        EXPECT_EQ(got, c.want);
        dfDestroyImage(nullptr, image);
    }
}

}  // namespace
