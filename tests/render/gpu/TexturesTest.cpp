// Textures: the format table, texture reps with their conversions, scaling
// and unpack alignment, plain render textures, gradient ramp texels and the
// ramp cache's runs.
#include "tests/render/gpu/RendererFixture.h"

#include "render/gpu/renderer/Opengles2Textures.h"
#include "render/gpu/renderer/PixelConverter.h"
#include "render/software/DrawTransform.h"
#include "render/software/Gradient.h"
#include "tests/support/timing/ThreadCpuTime.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <random>

namespace gpu_test {
namespace {

class Textures : public RendererTest {
protected:
    // The caller owns what createTextureRep returns, hence the unique_ptr. The cast relies on this
    // renderer making OpenGL ES 2 reps.
    std::unique_ptr<IGPUTextureRepOpengles2> rep() {
        return std::unique_ptr<IGPUTextureRepOpengles2>(
            static_cast<IGPUTextureRepOpengles2*>(renderer->createTextureRep(nullptr)));
    }
    // The texels a rep holds, as RGBA bytes.
    std::vector<uint8_t> texelsOf(const IGPUTextureRepOpengles2& r) {
        // Reads by the texture's real size, not the content size. The two differ once a texture
        // has been clamped to the maximum.
        return readTextureTexels(gl(), r.glName(), r.textureWidth(), r.textureHeight());
    }
};

TEST_F(Textures, FormatsReportTheRedBlueFlagOfTheirUploadLayout) {
    for (int32_t code = 0; code < 16; ++code) {
        const auto& format = renderer->textureFormat(code);
        const auto& upload = renderer->textureFormat(format.uploadFormat);
        // An upload format must name itself as its own upload format, so a single lookup is enough
        // and no chain has to be followed.
        EXPECT_EQ(upload.uploadFormat, format.uploadFormat) << code;  // uploads go straight to GL
        EXPECT_EQ(upload.swapsRedBlue, renderer->formatSwapsRedBlue(code)) << code;
    }
    for (const int32_t code : {0, 1, 2, 3, 11, 12}) {
        EXPECT_EQ(1u, renderer->formatSwapsRedBlue(code)) << code;
    }
    // Codes outside the table (16, -1, 99) can be asked for too and answer 0.
    for (const int32_t code : {4, 8, 9, 14, 15, 16, -1, 99}) {
        EXPECT_EQ(0u, renderer->formatSwapsRedBlue(code)) << code;
    }
    // The record past the table is all zero.
    EXPECT_EQ(0u, renderer->textureFormat(16).internalFormat | renderer->textureFormat(16).bits);
}

TEST_F(Textures, AllocateRefusesBadArgumentsAndClampsToTheMaximum) {
    auto r = rep();
    struct Case {
        int32_t width, height, format;
    };
    for (const Case c : {Case{0, 4, 15}, Case{4, -1, 15}, Case{4, 4, 16}, Case{4, 4, -2}}) {
        // Each case starts from a good texture. That way the checks below show that a refused
        // allocate also gives up the texture the rep had before.
        ASSERT_TRUE(r->allocate(renderer.get(), 8, 8, 15));
        EXPECT_FALSE(r->allocate(renderer.get(), c.width, c.height, c.format));
        EXPECT_FALSE(r->hasTexture());  // released
        EXPECT_EQ(kNoTextureFormat, r->uploadFormat());
    }
    EXPECT_FALSE(r->allocate(nullptr, 4, 4, 15));

    renderer->setMaxTextureSize(2048);
    // The clamp works on each side separately: 4096 becomes 2048 while 16 stays. The content size
    // keeps the 4096 that was asked for, and upload rectangles are given in those units.
    ASSERT_TRUE(r->allocate(renderer.get(), 4096, 16, 15));
    EXPECT_EQ(2048, r->textureWidth());
    EXPECT_EQ(16, r->textureHeight());
    EXPECT_EQ(4096, r->contentWidth());
    // The full content is scaled to 2048 x 16 through the converters.
    std::vector<uint8_t> pixels(4096 * 16 * 4);
    // Each channel encodes the position: red is the low byte of x, green is x >> 4, and blue is 16
    // times the row, at most 240. A texel taken from the wrong place therefore shows.
    for (size_t i = 0; i < pixels.size(); i += 4) {
        const size_t x = (i / 4) % 4096;
        pixels[i] = static_cast<uint8_t>(x);
        pixels[i + 1] = static_cast<uint8_t>(x >> 4);
        pixels[i + 2] = static_cast<uint8_t>(i / 4 / 4096 * 16);
        pixels[i + 3] = 255;
    }
    gl().clearTrace();
    ASSERT_TRUE(r->upload(renderer.get(), 0, 0, 4096, 16, pixels.data(), 4096 * 4, 15, nullptr));
    const auto* sub = call("glTexSubImage2D");
    ASSERT_NE(nullptr, sub);
    EXPECT_EQ(2048, sub->arguments[4]);
    // The pointer given to GL must not be the caller's, since the pixels had to be scaled into
    // another buffer first.
    EXPECT_NE(reinterpret_cast<uintptr_t>(pixels.data()), static_cast<uintptr_t>(sub->arguments[8]));
    const std::vector<uint8_t> texels = texelsOf(*r);
    for (int32_t x : {0, 1, 777, 2047}) {
        for (int32_t y : {0, 15}) {
            const uint8_t* t = &texels[(static_cast<size_t>(y) * 2048 + static_cast<size_t>(x)) * 4];
            // Halving the width takes every second source pixel without blending. Texel 777 comes
            // from x = 1554, which has red 1554 % 256 = 18 and green 1554 >> 4 = 97.
            const uint8_t* s = &pixels[(static_cast<size_t>(y) * 4096 + static_cast<size_t>(2 * x)) * 4];
            EXPECT_EQ(s[0], t[0]) << x << "," << y;
            EXPECT_EQ(s[1], t[1]) << x << "," << y;
            EXPECT_EQ(s[2], t[2]) << x << "," << y;
        }
    }
}

TEST_F(Textures, DirectUploadPassesTheCallersBufferWithItsAlignment) {
    struct Case {
        int32_t width, format, rowPadding, offset;
        bool direct;
        GLint alignment;
    };
    // In the direct cases the alignment is the largest power of two, up to 8, that divides both
    // the buffer's address and the row length: rows of 6 bytes give 2, rows of 15 give 1. The last
    // column isn't checked for converted uploads.
    const Case cases[] = {
        {8, 11, 0, 0, true, 8},    // tight rows of 32 bytes, aligned buffer
        {8, 15, 0, 4, true, 4},    // buffer at 4 mod 8
        {3, 8, 0, 0, true, 2},     // 6-byte rows of 565
        {5, 9, 0, 0, true, 1},     // 15-byte rows
        {8, 11, 4, 0, false, 8},   // padded rows are converted into a tight buffer
        {8, 3, 0, 0, false, 8},    // palette indices are converted
    };
    auto r = rep();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " width " << c.width);
        const int32_t bits = renderer->textureFormat(c.format).bits;
        const int32_t rowBytes = c.width * bits / 8 + c.rowPadding;
        // The 16 spare bytes cover the worst start, 7 bytes to reach an 8-byte boundary plus an
        // offset of 4.
        std::vector<uint8_t> storage(static_cast<size_t>(rowBytes) * 4 + 16, 0x5A);
        // Moves up to the next multiple of 8, then adds the case's offset. An address ending at 3
        // mod 8 gets 5 more; the outer % 8 keeps an aligned address where it is instead of adding
        // 8.
        uint8_t* base = storage.data() + ((8 - reinterpret_cast<uintptr_t>(storage.data()) % 8) % 8) + c.offset;
        std::vector<uint32_t> palette(256, 0xFF102030u);
        ASSERT_TRUE(r->allocate(renderer.get(), c.width, 4, c.format));
        // Cleared after allocate, so that the calls looked up below come from the upload alone.
        gl().clearTrace();
        ASSERT_TRUE(r->upload(renderer.get(), 0, 0, c.width, 4, base, rowBytes, c.format, palette.data()));
        const auto* sub = call("glTexSubImage2D");
        ASSERT_NE(nullptr, sub);
        EXPECT_EQ(c.direct, reinterpret_cast<uintptr_t>(base) == static_cast<uintptr_t>(sub->arguments[8]));
        if (c.direct) {
            const auto* store = call("glPixelStorei");
            ASSERT_NE(nullptr, store);
            EXPECT_EQ(GL_UNPACK_ALIGNMENT, store->arguments[0]);
            EXPECT_EQ(c.alignment, store->arguments[1]);
        }
    }
}

TEST_F(Textures, UploadsRefuseWhatTheyCannotConvert) {
    auto r = rep();
    std::vector<uint8_t> pixels(64, 1);
    // The rep hasn't been allocated yet. The buffer and format are good, so the missing texture is
    // the reason for the refusal.
    EXPECT_FALSE(r->upload(renderer.get(), 0, 0, 2, 2, pixels.data(), 8, 15, nullptr));  // no texture
    ASSERT_TRUE(r->allocate(renderer.get(), 4, 4, 15));
    EXPECT_FALSE(r->upload(renderer.get(), 0, 0, 2, 2, nullptr, 8, 15, nullptr));
    for (const int32_t format : {16, 17, -1}) {
        EXPECT_FALSE(r->upload(renderer.get(), 0, 0, 2, 2, pixels.data(), 8, format, nullptr)) << format;
    }
    // Rectangles outside the content.
    EXPECT_FALSE(r->upload(renderer.get(), 3, 0, 2, 2, pixels.data(), 8, 15, nullptr));
    EXPECT_FALSE(r->upload(renderer.get(), 0, -1, 2, 2, pixels.data(), 8, 15, nullptr));
    // 2 + 2 = 4 ends exactly on the content's edge and is allowed, whereas 3 + 2 = 5 above is not.
    EXPECT_TRUE(r->upload(renderer.get(), 2, 2, 2, 2, pixels.data(), 8, 15, nullptr));
}

// Every format code: what the texture holds, read back, is what the
// converter reads from the caller's pixels (channels in texel order, within
// the precision of the upload layout).
TEST_F(Textures, EveryFormatUploadsWhatItsConverterReads) {
    // A fixed seed, so a failure comes back with the same pixels on the next run.
    std::mt19937 random(141);
    std::vector<uint32_t> palette(256);
    for (uint32_t& entry : palette) {
        // Palette entries are made opaque; their colours stay random.
        entry = static_cast<uint32_t>(random()) | 0xFF000000u;
    }
    const int32_t width = 7;
    const int32_t height = 3;
    auto r = rep();
    for (int32_t format = 0; format < 16; ++format) {
        SCOPED_TRACE(format);
        const int32_t upload = renderer->textureFormat(format).uploadFormat;
        if (renderer->textureFormat(upload).format == GL_ALPHA) {
            continue;  // no colour attachment to read it back through
        }
        // Rounds the bits up to whole bytes and adds one byte of padding. Seven pixels take 2
        // bytes at 1 bit each and 29 at 32 bits, so the row length is never the tight one.
        const int32_t rowBytes = (width * renderer->textureFormat(format).bits + 7) / 8 + 1;
        std::vector<uint8_t> pixels(static_cast<size_t>(rowBytes) * height);
        for (uint8_t& b : pixels) {
            b = static_cast<uint8_t>(random());
        }
        ASSERT_TRUE(r->allocate(renderer.get(), width, height, format));
        ASSERT_TRUE(r->upload(renderer.get(), 0, 0, width, height, pixels.data(), rowBytes, format, palette.data()));
        // Reads the same bytes as the upload did, through the converter for the caller's format.
        // It is the reference that the texture is compared with.
        std::unique_ptr<PixelConverterDescription> source(
            createConverter(format, pixels.data(), rowBytes, width, height, palette.data()));
        // What the upload layout keeps of each canonical pixel.
        const int32_t uploadRow = width * 4;
        std::vector<uint8_t> kept(static_cast<size_t>(uploadRow) * height);
        std::vector<uint8_t> packed(static_cast<size_t>(width) * 4 * height);
        // Four bytes a pixel is room enough for the widest upload layout; narrower layouts leave
        // the rest of each row unused.
        std::unique_ptr<PixelConverterDescription> target(
            createConverter(upload, packed.data(), width * 4, width, height, nullptr));
        std::unique_ptr<PixelConverterDescription> keptView(
            createConverter(15, kept.data(), uploadRow, width, height, nullptr));
        // The order matters. The first pass packs the pixels into the upload layout, losing the
        // bits that layout can't hold; the second unpacks them into format 15. The expected values
        // thus have the same loss as the texture.
        scalePixels(*source, *target);
        scalePixels(*target, *keptView);
        const bool swap = renderer->formatSwapsRedBlue(format) != 0;
        const bool sixteen = renderer->textureFormat(upload).bits == 16;
        const bool opaque = renderer->textureFormat(upload).format == GL_RGB;
        const std::vector<uint8_t> texels = texelsOf(*r);
        for (int32_t i = 0; i < width * height; ++i) {
            const uint8_t* want = &kept[static_cast<size_t>(i) * 4];
            const uint8_t* have = &texels[static_cast<size_t>(i) * 4];
            // Texels of swapped layouts hold blue where red belongs.
            const int expected[4] = {swap ? want[2] : want[0], want[1], swap ? want[0] : want[2],
                                     opaque ? 255 : want[3]};
            for (int c = 0; c < 4; ++c) {
                // GL widens 4-, 5- and 6-bit fields its own way.
                EXPECT_NEAR(expected[c], have[c], sixteen ? 8 : 0) << "pixel " << i << " channel " << c;
            }
        }
    }
}

TEST_F(Textures, RenderTexturesGrowToPowersOfTwo) {
    GLint maximum = 0;
    gl().glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maximum);
    // The flag asks for sizes rounded up to powers of two. The textures made with false further
    // down keep the sizes they are given.
    Opengles2Texture texture(renderer.get(), true);
    struct Case {
        int32_t askWidth, askHeight, width, height;
        bool dirty;
    };
    // The cases share one texture, so their order counts. 100 x 3 grows to 128 x 4; 64 x 4 then
    // fits and changes nothing; 129 needs 256, while the height stays at 4 although 1 was asked
    // for. A request beyond the maximum stops at the maximum.
    const Case cases[] = {
        {100, 3, 128, 4, true}, {64, 4, 128, 4, false}, {129, 1, 256, 4, true},
        {0, 0, 256, 4, false},  {maximum + 1, 1, maximum, 4, true},
    };
    for (const Case& c : cases) {
        // Taking the name before each resize lets the dirty flag afterwards tell about this case's
        // growth and not about an earlier one's.
        texture.glName();
        texture.ensureSize(c.askWidth, c.askHeight);
        EXPECT_EQ(c.width, texture.width()) << c.askWidth;
        EXPECT_EQ(c.height, texture.height()) << c.askHeight;
        EXPECT_EQ(c.dirty, texture.isDirty()) << c.askWidth;
    }
    Opengles2Texture small(renderer.get(), false);
    small.ensureSize(1, 0);
    EXPECT_EQ(1, small.width());
    EXPECT_EQ(0, small.height());  // never asked for more
    small.ensureSize(1, 1);
    EXPECT_EQ(1, small.height());

    Opengles2Texture target(renderer.get(), false);
    target.ensureSize(30, 20);
    GLuint framebuffer = 0;
    gl().glGenFramebuffers(1, &framebuffer);
    // attachToFramebuffer works on the framebuffer that is bound, so one has to be bound first.
    gl().glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    EXPECT_TRUE(target.attachToFramebuffer());
    EXPECT_NE(0u, target.glName());
    // From here the framebuffer is reported as incomplete. The attach must then answer false and
    // leave binding 0 behind, not the unusable framebuffer.
    gl().faults().incompleteFramebuffer = true;
    EXPECT_FALSE(target.attachToFramebuffer());
    // Starts at -1 so that the 0 expected below can only have come from the query.
    GLint bound = -1;
    gl().glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(0, bound);
    gl().glDeleteFramebuffers(1, &framebuffer);
}

// Builds a ramp record by way of a fill style, from pairs of ratio (0 to 255) and ARGB colour.
// Going through the style gives the record its hash as well, which the cache tests depend on.
GPUGradientRampRecord rampRecord(std::initializer_list<std::pair<uint8_t, uint32_t>> stops, int32_t linear = 0) {
    GPUGradientFillStyle style(0);
    std::vector<uint32_t> colours;
    std::vector<uint8_t> ratios;
    for (const auto& [ratio, colour] : stops) {
        ratios.push_back(ratio);
        colours.push_back(colour);
    }
    style.setLinearRGB(linear);
    style.setStops(static_cast<uint32_t>(colours.size()), colours.data(), ratios.data());
    return style.rampRecord();
}

TEST(RampTexels, TwoStopsInterpolateAndPremultiply) {
    uint8_t texels[256 * 4];
    GLGPUGradientRamp::buildTexels(rampRecord({{0, 0xFFFF0000u}, {255, 0xFF0000FFu}}), kIdentityColorTransform,
                                   texels);
    // Weight 65536 / 255 = 257; texel 128: red 127, blue 128, stored x 255 >> 8.
    EXPECT_EQ((std::vector<uint8_t>{254, 0, 0, 255}), std::vector<uint8_t>(texels, texels + 4));
    EXPECT_EQ((std::vector<uint8_t>{126, 0, 127, 255}), std::vector<uint8_t>(texels + 512, texels + 516));
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 254, 255}), std::vector<uint8_t>(texels + 1020, texels + 1024));
}

TEST(RampTexels, DecreasingRatiosMakeAHardEdge) {
    uint8_t hard[256 * 4];
    uint8_t equal[256 * 4];
    GLGPUGradientRamp::buildTexels(rampRecord({{0, 0xFF000000u}, {100, 0xFFFFFFFFu}, {60, 0xFFFF0000u},
                                               {255, 0xFF00FF00u}}),
                                   kIdentityColorTransform, hard);
    GLGPUGradientRamp::buildTexels(rampRecord({{0, 0xFF000000u}, {100, 0xFFFFFFFFu}, {100, 0xFFFF0000u},
                                               {255, 0xFF00FF00u}}),
                                   kIdentityColorTransform, equal);
    // The ratio 60 after 100 acts as if it were 100, so both ramps must agree in every byte.
    EXPECT_EQ(0, std::memcmp(hard, equal, sizeof hard));
    // White at 100, then straight into red: texel 101 is almost pure red.
    EXPECT_EQ(254, hard[100 * 4 + 1]);
    // The last segment runs from red at 100 to green at 255, 155 steps. One step in, green has
    // risen by 255 / 155, under 2, and red has fallen by as much.
    EXPECT_LE(hard[101 * 4 + 1], 2);
    EXPECT_GE(hard[101 * 4], 250);
}

TEST(RampTexels, ColourTransformAndLinearLightApplyToTheStops) {
    // One stop: every texel is the stop colour through the transform.
    ColorTransform half{kColorTransformHasMultipliers | kColorTransformHasAddends, 128, 0, 256, -16, 256, 20, 0, 7};
    uint8_t texels[256 * 4];
    const uint32_t stop = 0xFF80C040u;
    GLGPUGradientRamp::buildTexels(rampRecord({{128, stop}}), half, texels);
    // Alpha is transformed first because the colours are premultiplied by the new value. With a =
    // 127, red is 112 * 127 >> 8 = 55, green 212 * 127 >> 8 = 105, and blue, whose multiplier is
    // 0, is 7 * 127 >> 8 = 3.
    const uint32_t a = (0xFF * 128) >> 8;  // 127
    const uint32_t expected[4] = {(((0x80 - 16) * a) >> 8), (((0xC0 + 20) * a) >> 8), ((7 * a) >> 8), a};
    // Texels before, at and after the lone stop at 128 must be the same.
    for (int i : {0, 128, 255}) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(expected[c], texels[i * 4 + c]) << i << "," << c;
        }
    }
    // Linear light: the stops' colours survive the round trip at the ends,
    // and the middle is brighter than the sRGB middle.
    uint8_t linear[256 * 4];
    uint8_t plain[256 * 4];
    GLGPUGradientRamp::buildTexels(rampRecord({{0, 0xFF000000u}, {255, 0xFFFFFFFFu}}, 1), kIdentityColorTransform,
                                   linear);
    GLGPUGradientRamp::buildTexels(rampRecord({{0, 0xFF000000u}, {255, 0xFFFFFFFFu}}, 0), kIdentityColorTransform,
                                   plain);
    uint32_t black = 0xFF000000u;
    colourSrgbToLinear(&black);
    colourLinearToSrgb(&black);
    // The expected value goes through the same two conversions as the ramp does, so a rounding
    // error in the round trip isn't mistaken for a fault in the ramp.
    EXPECT_EQ(((black >> 16 & 0xFF) * 255) >> 8, linear[0]);
    // Half of full light is about 188 in sRGB, against 128 for the plain ramp, so a margin of 30
    // tells them apart without fixing the exact value.
    EXPECT_GT(linear[128 * 4], plain[128 * 4] + 30);
}

// In linear light the transform still works on the stops' sRGB channels,
// as the software rasteriser's gradients apply it: the ramp equals the
// untransformed ramp of the transformed stops.
TEST(RampTexels, TheColourTransformActsBeforeLinearLight) {
    // Red is scaled by 200 / 256 and lowered by 8, green is halved and raised by 40, and blue is
    // raised by 30. Alpha is left alone, so premultiplying is the same for both ramps.
    const ColorTransform tint{kColorTransformHasMultipliers | kColorTransformHasAddends, 256, 0, 200, -8, 128, 40,
                              256, 30};
    uint8_t transformed[256 * 4];
    uint8_t expected[256 * 4];
    GLGPUGradientRamp::buildTexels(rampRecord({{0, 0xFFC85A64u}, {255, 0xFF5A8CC8u}}, 1), tint, transformed);
    // Applies the tint to a stop by hand. 0xC85A64 becomes red (200 * 200 >> 8) - 8 = 148, green
    // 45 + 40 = 85, blue 100 + 30 = 130. Since the conversion to linear light isn't a straight
    // line, tinting after it would give other numbers.
    const auto through = [&](uint32_t c) {
        // Works in signed integers, so a sum below zero is clamped to 0 and doesn't wrap round.
        const auto channel = [](uint32_t v, int mul, int add) {
            return static_cast<uint32_t>(std::clamp(add + ((static_cast<int>(v) * mul) >> 8), 0, 255));
        };
        return (c & 0xFF000000u) | channel((c >> 16) & 0xFF, tint.rMul, tint.rAdd) << 16 |
               channel((c >> 8) & 0xFF, tint.gMul, tint.gAdd) << 8 | channel(c & 0xFF, tint.bMul, tint.bAdd);
    };
    GLGPUGradientRamp::buildTexels(rampRecord({{0, through(0xFFC85A64u)}, {255, through(0xFF5A8CC8u)}}, 1),
                                   kIdentityColorTransform, expected);
    for (int i = 0; i < 256 * 4; ++i) {
        ASSERT_EQ(expected[i], transformed[i]) << "texel " << i / 4 << " channel " << i % 4;
    }
}

TEST_F(Textures, RampsBindOnceAndComeBackAfterRelease) {
    GLGPUGradientRamp* ramp = renderer->rampFor(rampRecord({{0, 0xFFFF0000u}, {255, 0xFF0000FFu}}), nullptr);
    ASSERT_NE(nullptr, ramp);
    gl().clearTrace();
    ASSERT_TRUE(ramp->bindTexture(renderer.get(), 0, 0));
    EXPECT_EQ(1u, gl().countCalls("glTexSubImage2D"));
    EXPECT_TRUE(renderer->isResourceRegistered(ramp));
    // The second bind finds the texture filled and must not upload again; the count stays at 1.
    ASSERT_TRUE(ramp->bindTexture(renderer.get(), 0, 0));
    EXPECT_EQ(1u, gl().countCalls("glTexSubImage2D"));
    const std::vector<uint8_t> texels = texelsOf(*ramp->rep());
    // These match the red and blue that buildTexels gives for texel 128 of the same stops, so the
    // ramp reaches the texture without the two channels changing places.
    EXPECT_EQ(126, texels[128 * 4]);
    EXPECT_EQ(127, texels[128 * 4 + 2]);

    renderer->releaseResources();
    EXPECT_FALSE(ramp->rep()->hasTexture());
    // releaseResources takes the texture but leaves the ramp object in the cache, so the pointer
    // is still good and its own record still finds it.
    EXPECT_EQ(ramp, renderer->rampFor(ramp->record(), nullptr));  // still cached
    gl().clearTrace();
    ASSERT_TRUE(ramp->bindTexture(renderer.get(), 1, 0));
    // The texture went with the release, so the next bind has to allocate it and fill it again,
    // one call for each.
    EXPECT_EQ(1u, gl().countCalls("glTexImage2D"));
    EXPECT_EQ(1u, gl().countCalls("glTexSubImage2D"));
}

TEST_F(Textures, RampCacheKeepsEachRunMostRecentlyUsedFirst) {
    // Records that differ only in ratios share their hash, so one run.
    std::vector<GPUGradientRampRecord> records;
    for (uint8_t k = 0; k < 5; ++k) {
        records.push_back(rampRecord({{0, 0xFF112233u}, {static_cast<uint8_t>(100 + k), 0xFF445566u}}));
    }
    // The low nine bits of the hash pick one of 512 slots, and this is where the run for these
    // records starts.
    const int32_t start = static_cast<int32_t>(records[0].rampHash & 511);
    std::vector<GLGPUGradientRamp*> ramps;
    for (size_t i = 0; i < 4; ++i) {
        ramps.push_back(renderer->rampFor(records[i], nullptr));
        // A new ramp goes into the run's first slot and pushes the earlier ones along by one.
        EXPECT_EQ(ramps.back(), renderer->rampAt(start)) << i;
    }
    // Run: 3, 2, 1, 0. Asking for 0 (three slots in) moves it to the start.
    EXPECT_EQ(ramps[0], renderer->rampAt(start + 3));
    EXPECT_EQ(ramps[0], renderer->rampFor(records[0], nullptr));
    // Moving 0 to the front shifts 3, 2 and 1 one slot back and keeps their order.
    const GLGPUGradientRamp* order[] = {ramps[0], ramps[3], ramps[2], ramps[1]};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(order[i], renderer->rampAt(start + i)) << i;
        // The tag of each ramp in the run is the slot where the run starts, not the slot the ramp
        // is in.
        EXPECT_EQ(start, renderer->rampAt(start + i)->tag);
    }
    // A transform gives another hash, so another run; a null transform and
    // the inactive identity find the same ramp.
    ColorTransform tint{kColorTransformHasMultipliers, 256, 0, 128, 0, 256, 0, 256, 0};
    GLGPUGradientRamp* tinted = renderer->rampFor(records[0], &tint);
    EXPECT_NE(ramps[0], tinted);
    EXPECT_EQ(tinted, renderer->rampFor(records[0], &tint));
    EXPECT_EQ(ramps[0], renderer->rampFor(records[0], &kIdentityColorTransform));
}

TEST_F(Textures, RampCacheReusesTheLeastRecentlyUsedBeforeAForeignRun) {
    // Fill a run until it meets the next run: find two hashes one slot
    // apart.
    std::vector<GPUGradientRampRecord> candidates;
    for (uint32_t c = 0; c < 4000 && candidates.size() < 2; ++c) {
        const GPUGradientRampRecord record = rampRecord({{0, 0xFF000000u | c}});
        // The first record is taken as it comes. After that, one is wanted whose slot is the next
        // one, where & 511 makes slot 0 follow slot 511.
        if (candidates.empty() ||
            (record.rampHash & 511) == ((candidates[0].rampHash + 1) & 511)) {
            candidates.push_back(record);
        }
    }
    ASSERT_EQ(2u, candidates.size());
    const int32_t start = static_cast<int32_t>(candidates[0].rampHash & 511);
    // The foreign ramp has to be placed first, so that the slot after ours is taken before our run
    // tries to grow.
    GLGPUGradientRamp* foreign = renderer->rampFor(candidates[1], nullptr);  // at start + 1
    GPUGradientRampRecord first = candidates[0];
    GLGPUGradientRamp* older = renderer->rampFor(first, nullptr);  // at start
    GPUGradientRampRecord second = first;
    // Changing a ratio makes a different record with the same hash, so it belongs to the same run
    // but can't be answered with the older ramp's texels.
    second.ratios[0] = 9;
    // Start is taken by our run, start + 1 by the foreign run: the last of
    // our run (the older ramp) is taken over.
    GLGPUGradientRamp* newer = renderer->rampFor(second, nullptr);
    // The same object now stands for the second record: older no longer holds what it was asked
    // for, and its texels are dirty until they are built again.
    EXPECT_EQ(older, newer);
    EXPECT_EQ(9, newer->record().ratios[0]);
    EXPECT_TRUE(newer->isDirty());
    EXPECT_EQ(foreign, renderer->rampAt(start + 1));
}

// Random formats, sizes, row lengths and rectangles, each from a buffer of
// exactly the bytes it needs (the address sanitizer sees any overread).
TEST_F(Textures, RandomUploadsReadOnlyTheirOwnBytes) {
    std::mt19937 random(20261218);
    std::vector<uint32_t> palette(256, 0xFF808080u);
    auto r = rep();
    const double began = testsupport::threadCpuSeconds();
    int32_t uploads = 0;
    for (int32_t round = 0; round < 300; ++round) {
        const int32_t format = static_cast<int32_t>(random() % 16);
        const int32_t width = 1 + static_cast<int32_t>(random() % 67);
        const int32_t height = 1 + static_cast<int32_t>(random() % 23);
        // About one round in four has a maximum of 16. Content can be up to 67 x 23, so many of
        // those rounds go through the scaling path and the others mostly don't.
        renderer->setMaxTextureSize(random() % 4 == 0 ? 16 : 4096);
        ASSERT_TRUE(r->allocate(renderer.get(), width, height, format));
        const int32_t x = static_cast<int32_t>(random() % static_cast<uint32_t>(width));
        const int32_t y = static_cast<int32_t>(random() % static_cast<uint32_t>(height));
        // The rectangle starts inside the content and its size is drawn from what is left: with a
        // width of 10 and x at 7, w is 1 to 3. No upload may therefore be refused for its bounds.
        const int32_t w = 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(width - x));
        const int32_t h = 1 + static_cast<int32_t>(random() % static_cast<uint32_t>(height - y));
        const int32_t bits = renderer->textureFormat(format).bits;
        const int32_t rowBytes = (w * bits + 7) / 8 + static_cast<int32_t>(random() % 5);
        // The last row is counted without its padding. For 3 pixels of 32 bits with 2 bytes of
        // padding and two rows, that is 14 + 12 = 26 bytes, not 28, so reading the padding after
        // the last row is an overread.
        const size_t bytes = static_cast<size_t>(rowBytes) * static_cast<size_t>(h - 1) +
                             static_cast<size_t>((w * bits + 7) / 8);
        // Allocated at exactly this size, so that the first byte past the end is outside the
        // block.
        std::unique_ptr<uint8_t[]> pixels(new uint8_t[bytes]);
        for (size_t i = 0; i < bytes; ++i) {
            pixels[i] = static_cast<uint8_t>(random());
        }
        uploads += r->upload(renderer.get(), x, y, w, h, pixels.get(), rowBytes, format, palette.data()) ? 1 : 0;
    }
    // Every round must succeed; a refused upload would read nothing and prove nothing about
    // overreads.
    EXPECT_EQ(300, uploads);
    // The limit is on the thread's CPU time, so waiting for other processes doesn't count, and it
    // is stretched by the sanitizer's slowdown.
    EXPECT_LT(testsupport::threadCpuSeconds() - began, 20.0 * testsupport::kSanitizerSlowdown);
}

}  // namespace
}  // namespace gpu_test
