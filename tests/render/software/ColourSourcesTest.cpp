// Gradient and shader colour sources: their set-up for a target, the ramp
// taken from the player's cache, their span operations and pixel
// evaluators, and solid colours blended through a blend stack.
#include <vector>

#include <gtest/gtest.h>

#include "render/software/ColorTransformTable.h"
#include "render/software/Gradient.h"
#include "render/software/PixelShaderState.h"
#include "render/software/RBlendStack.h"
#include "render/software/RColor.h"
#include "render/software/RasterPaint.h"
#include "render/software/ShaderFill.h"
#include "render/software/SpanCompositing.h"
#include "render/software/TargetFormats.h"
#include "tests/render/software/RasterScenes.h"
#include "tests/support/raster/RasterTest.h"
#include "vm/gc/SystemAlloc.h"

namespace raster_test {
namespace {

// Matrix scales are 16.16 fixed point, so 0x10000 is 1.0.
const MATRIX kIdentity = fixedMatrix(0x10000, 0, 0, 0x10000, 0, 0);

// The stops sit at ratios 0 and 255, the two ends of the gradient, with colours as 0xAARRGGBB.
GradientDefinition twoStops(uint32_t first, uint32_t second)
{
    return gradientDefinition({2, {0, 255}, {first, second}});
}

// A blend stack of one entry with a mode and, optionally, a transform.
RBlendStack* makeStack(uint8_t mode, const ColorTransform* transform)
{
    // Zeroed, so current is 0 and entries[0] stays null when no transform is given. The caller
    // releases the stack with blendStackFreeCopy.
    auto* stack = static_cast<RBlendStack*>(Krgc::systemAlloc(sizeof(RBlendStack), Krgc::kSystemAllocZero));
    stack->count = 1;
    stack->modes[0] = mode;
    if (transform) {
        auto* entry = static_cast<RBlendStackEntry*>(Krgc::systemAlloc(sizeof(RBlendStackEntry), Krgc::kSystemAllocZero));
        entry->transform = *transform;
        stack->entries[0] = entry;
    }
    return stack;
}

class GradientColours : public RasterTest {
protected:
    RColor* gradientColour(bool linear, uint8_t flags, int32_t focal, const GradientDefinition& definition,
                           const ColorTransform* transform = nullptr)
    {
        RColor* colour = adopt(new RColor(&r, false));
        colour->setGradientFill(transform, linear, flags, focal, &kIdentity, &definition);
        return colour;
    }
    // The cast is unchecked, so this is valid just for colours that were made by setGradientFill.
    static GradientRecord* record(RColor* colour) { return static_cast<GradientRecord*>(colour->record); }
};

TEST_F(GradientColours, SetGradientFillChoosesTheTypeAndKeepsTheDefinition)
{
    struct Case {
        bool linear;
        uint8_t flags;
        int32_t focal;
        uint32_t type;
        int16_t keptFocal;
    };
    // A non-zero focal value makes the gradient focal even when linear is asked for. With a focal
    // of 0, flag 0x04 or 0x08 turns a radial gradient focal, while a linear one with 0x04 stays
    // linear. The focal value is the low 9 bits read as signed: 0x1FF has all nine set and becomes
    // -1.
    const Case cases[] = {
        {true, 0x04, 0, kGradientLinear, 0},   {false, 0x00, 0, kGradientRadial, 0},
        {false, 0x04, 0, kGradientFocal, 0},   {false, 0x08, 0, kGradientFocal, 0},
        {true, 0x00, 64, kGradientFocal, 64},  {false, 0x00, 0x1FF, kGradientFocal, -1},
        {false, 0x01, 512, kGradientRadial, 0},  // the low 9 bits of 512 are 0
    };
    const GradientDefinition definition = twoStops(0xFF102030, 0xFF405060);
    for (const Case& c : cases) {
        RColor* colour = gradientColour(c.linear, c.flags, c.focal, definition);
        EXPECT_EQ(colour->kind, kColorGradientFill);
        // Pixels list blue, green, red, alpha, so this is opaque red: the colour that gets painted
        // when no ramp can be had.
        EXPECT_EQ(colour->rgba, (RPixel{0, 0, 255, 255}));
        EXPECT_EQ(record(colour)->type, c.type) << c.linear << " " << int(c.flags) << " " << c.focal;
        EXPECT_EQ(record(colour)->focal, c.keptFocal);
        EXPECT_EQ(record(colour)->mode, c.flags);
        // Making the colour does not ask for a ramp; that waits for setUp.
        EXPECT_EQ(record(colour)->ramp, nullptr);
        EXPECT_EQ(record(colour)->definition.colors[1], 0xFF405060u);
        EXPECT_EQ(colour->blendMode, kColorOpaque);
    }
}

TEST_F(GradientColours, TheDrawingTransformChangesTheStops)
{
    // Multipliers: alpha halved, red doubled and clamped, blue plus 16.
    const ColorTransform halve{kColorTransformHasMultipliers, 128, 0, 512, 0, 256, 0, 256, 16};
    RColor* colour = gradientColour(true, 0, 0, twoStops(0xFF804020, 0xFFFF0000), &halve);
    // Alpha is (255 x 128) >> 8 = 127 = 0x7F, red 0x80 x 2 = 256 is clamped to 0xFF, green stays
    // 0x40, and blue is 0x20 + 0x10 = 0x30. The blue addend counts although just the multiplier
    // flag is set. Red stays at 0xFF beside the lower alpha, so stops are not premultiplied.
    EXPECT_EQ(record(colour)->definition.colors[0], 0x7FFF4030u);
    EXPECT_EQ(record(colour)->definition.colors[1], 0x7FFF0010u);
    EXPECT_EQ(colour->blendMode, kColorNormalAlpha);
    // Addends only: the multipliers are not read.
    const ColorTransform add{kColorTransformHasAddends, 0, -1, 99, 10, 99, 0, 99, 0};
    RColor* added = gradientColour(true, 0, 0, twoStops(0xFF000000, 0xFF0000F0), &add);
    // Alpha is 255 - 1 = 0xFE and red 0 + 10 = 0x0A. Had the alpha multiplier of 0 been read,
    // alpha would have ended at 0.
    EXPECT_EQ(record(added)->definition.colors[0], 0xFE0A0000u);
    EXPECT_EQ(added->blendMode, kColorNormalAlpha);
}

TEST_F(GradientColours, SetUpTakesARampFromTheCacheAndFreeCacheGivesItBack)
{
    attachCanvas(16, 4, kPixelFormatArgb32, 1);
    RColor* opaque = gradientColour(true, 0, 0, twoStops(0xFF000000, 0xFFFFFFFF));
    RColor* same = gradientColour(true, 0, 0, twoStops(0xFF000000, 0xFFFFFFFF));
    RColor* translucent = gradientColour(true, 0, 0, twoStops(0x80000000, 0xFFFFFFFF));
    for (RColor* colour : {opaque, same, translucent})
        colour->setUp();
    // Three set-ups cause two builds, because equal gradients share one ramp. Each colour still
    // holds a reference of its own, which makes three.
    EXPECT_EQ(player.rampBuilds, 2);
    EXPECT_EQ(record(opaque)->ramp, record(same)->ramp);
    EXPECT_EQ(player.rampReferences(), 3);
    EXPECT_TRUE(opaque->isBuilt());
    EXPECT_EQ(opaque->pixelKey, kNoPixelKey);
    EXPECT_EQ(opaque->paintSpan, &gradientWriteSpan);
    EXPECT_EQ(opaque->compositeSpan, &gradientPaintSpan);
    // One stop with alpha 0x80 is enough to need real compositing; the opaque gradient can simply
    // overwrite.
    EXPECT_EQ(translucent->compositeSpan, &gradientCompositeSpan);
    // The ramp can be read at index 256, which holds the last stop's colour.
    EXPECT_EQ((*record(opaque)->ramp)[256], 0xFFFFFFFFu);

    opaque->setUp();  // built: nothing happens
    // Requests are counted even when the cache already has the ramp, so an unchanged 3 proves that
    // the second setUp did not ask at all.
    EXPECT_EQ(player.rampRequests, 3);
    opaque->freeCache();
    EXPECT_FALSE(opaque->isBuilt());
    EXPECT_EQ(record(opaque)->ramp, nullptr);
    EXPECT_EQ(player.rampReferences(), 2);
    opaque->setUp();
    EXPECT_EQ(player.rampRequests, 4);
    for (RColor* colour : {opaque, same, translucent})
        colour->freeCache();
    EXPECT_EQ(player.rampReferences(), 0);

    // Made again while built, a colour gives its ramp back first and takes
    // the new gradient's at its next set-up.
    opaque->setUp();
    const GradientDefinition other = twoStops(0xFF00FF00, 0xFFFF00FF);
    opaque->setGradientFill(nullptr, true, 0, 0, &kIdentity, &other);
    // The other colours have given their ramps back, so the last reference was this colour's. A
    // count of 0 shows that making it again released the old ramp and has not yet taken a new one.
    EXPECT_EQ(player.rampReferences(), 0);
    opaque->setUp();
    EXPECT_EQ((*record(opaque)->ramp)[0], 0xFF00FF00u);
    opaque->freeCache();
}

TEST_F(GradientColours, WithoutARampTheColourPaintsItsRedAndTriesAgain)
{
    MemoryCanvas* canvas = attachCanvas(8, 4, kPixelFormatArgb32, 2);
    player.refuseRamps = true;
    RColor* colour = gradientColour(true, 0, 0, twoStops(0xFF000000, 0xFFFFFFFF));
    colour->setUp();
    // The colour must stay unbuilt after a refusal, since a built one would return early from
    // setUp and never get its ramp.
    EXPECT_FALSE(colour->isBuilt());
    // Until a ramp arrives the gradient paints as a solid colour, through the solid span functions
    // and the red in rgba.
    EXPECT_EQ(colour->paintSpan, &solidWriteSpan);
    EXPECT_EQ(colour->compositeSpan, &solidCompositeSpan);
    SceneBuilder shapes(r, 2);
    shapes.add(shapes.rectangle(2, 0, 28, 16, colour), colour);
    rasterFinishPass(&r);
    EXPECT_EQ(canvas->pixel32(1, 0), 0xFFFF0000u);
    EXPECT_EQ(canvas->pixel32(6, 3), 0xFFFF0000u);
    // The half-covered column goes through the pixel evaluator, which keeps
    // rgba, and is composited over the unread (white) target.
    EXPECT_EQ(canvas->pixel32(0, 0), 0xFFFF8080u);
    colour->setUp();
    // The second setUp asked the cache again, which is what lets the colour recover once ramps are
    // no longer refused.
    EXPECT_EQ(player.rampRequests, 2);
    player.refuseRamps = false;
    colour->setUp();
    EXPECT_TRUE(colour->isBuilt());
    EXPECT_EQ(colour->paintSpan, &gradientWriteSpan);
}

TEST_F(GradientColours, ABlendStackMakesEvenAnOpaqueGradientComposite)
{
    attachCanvas(8, 4, kPixelFormatArgb32, 1);
    RColor* colour = gradientColour(true, 0, 0, twoStops(0xFF000000, 0xFFFFFFFF));
    // The colour is opaque by itself, so the switch to the compositing span below can come from
    // nothing but the stack.
    ASSERT_EQ(colour->blendMode, kColorOpaque);
    RBlendStack* stack = makeStack(kBlendMultiply, nullptr);
    // The colour gets a copy, so the local stack can serve the second half of the test and is
    // freed separately.
    colour->blendStack = blendStackCopy(stack);
    colour->setUp();
    EXPECT_EQ(colour->compositeSpan, &gradientCompositeSpan);

    // Queued under a stack after its set-up, it is switched the same way.
    RColor* queued = gradientColour(true, 0, 0, twoStops(0xFF000000, 0xFFFFFFFF));
    queued->setUp();
    EXPECT_EQ(queued->compositeSpan, &gradientPaintSpan);
    SceneBuilder shapes(r, 1);
    shapes.add(shapes.rectangle(0, 0, 8, 8, queued), queued, stack);
    EXPECT_EQ(queued->compositeSpan, &gradientCompositeSpan);
    EXPECT_EQ(queued->paintSpan, &gradientWriteSpan);
    // Being queued under a stack also ends the colour's opaque mode, since what it produces must
    // be blended into the layer. The paint function stays the same.
    EXPECT_EQ(queued->blendMode, kColorNormalAlpha);
    blendStackFreeCopy(stack);
}

TEST_F(GradientColours, ASolidColourAboveNormalModesPassesTheStackTablesFirst)
{
    attachCanvas(4, 1, kPixelFormatArgb32, 1);
    // The stack's entry halves alpha (an alpha-scale table); the colour is
    // multiplied in.
    const ColorTransform half{kColorTransformHasMultipliers, 128, 0, 256, 0, 256, 0, 256, 0};
    RBlendStack* stack = makeStack(kBlendMultiply, &half);
    RColor* colour = solid(40, 80, 200, 255);
    colour->blendStack = blendStackCopy(stack);
    // Starts at entry 0 with the iterate bit set, so the span function walks the stack's tables
    // and applies them before it blends.
    colour->blendStack->current = kBlendStackIterate;
    colour->blendMode = kBlendMultiply;
    // An opaque grey, an empty pixel and an uneven opaque colour, so that the blend is checked
    // with and without something beneath.
    RPixel pixels[3] = {{100, 100, 100, 255}, {0, 0, 0, 0}, {10, 200, 30, 255}};
    RPixel expected[3];
    // Each lane, alpha included, is (c x 128) >> 8: 40 gives 20, 80 gives 40, 200 gives 100 and
    // 255 gives 127.
    const RPixel halved{20, 40, 100, 127};
    for (int i = 0; i < 3; ++i) {
        expected[i] = pixels[i];
        blendPixel(&halved, &expected[i], kBlendMultiply, nullptr);
    }
    solidCompositeSpan(colour, 0, 3, pixels);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pixels[i], expected[i]) << i;
    EXPECT_EQ(colour->rgba, (RPixel{40, 80, 200, 255}));  // transformed on a copy
    blendStackFreeCopy(stack);
}

// The interpreter stand-in of shader fills: each output pixel is a known
// function of its position, stepped from the first of the four positions.
class PositionShader final : public PixelShaderState {
public:
    struct Run {
        int32_t count;
        int32_t groupSize;
        float x0;
        float y0;
    };

    // Records the first position of the run, then writes count pixels to output, which must have
    // room for them. Positions are cut to whole numbers and masked to a byte; x lands in blue and
    // y in green, so a test can read a pixel's position from its colour.
    void runInterpreter(int32_t count, int32_t, int32_t groupSize) override
    {
        runs.push_back({count, groupSize, positionX[0], positionY[0]});
        for (int32_t k = 0; k < count; ++k) {
            const auto x = static_cast<int32_t>(positionX[0] + k * positionStep[0]);
            const auto y = static_cast<int32_t>(positionY[0] + k * positionStep[1]);
            output[k] = RPixel{static_cast<uint16_t>(x & 0xFF), static_cast<uint16_t>(y & 0xFF), 0, 255};
        }
    }
    // Returns the same object instead of a clone, so runs made on behalf of a thread slot are
    // still recorded here.
    PixelShaderState* copyForThreadSlot(int32_t slot) override
    {
        copySlots.push_back(slot);
        return this;
    }

    std::vector<Run> runs;
    std::vector<int32_t> copySlots;
};

class ShaderFills : public RasterTest {
protected:
    RColor* shaderColour(const MATRIX& inverse, const ColorTransform* transform = nullptr)
    {
        RColor* colour = adopt(new RColor(&r, false));
        colour->setShaderFill(transform, &kIdentity, &shader);
        // Replaces the inverse matrix directly, so a test chooses how pixels map to shader space.
        // This must come before setUp, which derives the offsets from it.
        static_cast<ShaderFillRecord*>(colour->record)->inverse = inverse;
        return colour;
    }
    static ShaderFillRecord* record(RColor* colour) { return static_cast<ShaderFillRecord*>(colour->record); }

    PositionShader shader;
};

TEST_F(ShaderFills, SetShaderFillPreparesTheShaderForAFill)
{
    // Any non-null pointer will do: the null check at the end then proves that setShaderFill
    // cleared it.
    shader.output = reinterpret_cast<RPixel*>(&shader);
    RColor* colour = shaderColour(kIdentity);
    EXPECT_EQ(colour->kind, kColorShaderFill);
    // The fill counts as translucent even though this shader writes alpha 255.
    EXPECT_EQ(colour->blendMode, kColorNormalAlpha);
    EXPECT_EQ(record(colour)->shader, &shader);
    for (const PixelShaderState::InputSlot& slot : shader.inputs) {
        // Entries 0 and 3 at 1 with entry 1 at 0 leave positions unscaled; the offset moves them
        // back by half a pixel.
        EXPECT_EQ(slot.scale[0], 1.0f);
        EXPECT_EQ(slot.scale[1], 0.0f);
        EXPECT_EQ(slot.scale[3], 1.0f);
        EXPECT_EQ(slot.offsets[0], -0.5f);
        EXPECT_FALSE(slot.sampled);
    }
    EXPECT_EQ(shader.outputStride, 256);
    EXPECT_EQ(shader.pixelsPerRun, 1);
    EXPECT_EQ(shader.output, nullptr);
}

TEST_F(ShaderFills, SetUpOffsetsThePixelCentresAndRunsFourPixelsAtATime)
{
    attachCanvas(16, 8, kPixelFormatArgb32, 1);
    // Shader space at half the size of the pixels: a = d = 2.0, so the
    // offsets are -lrint((65536 - 131072) / 2) = 32768 each.
    RColor* colour = shaderColour(fixedMatrix(0x20000, 0, 0, 0x20000, 0, 0));
    colour->setUp();
    EXPECT_TRUE(colour->isBuilt());
    EXPECT_EQ(record(colour)->offsetU, 32768);
    EXPECT_EQ(record(colour)->offsetV, 32768);
    // Nothing is painted through paintSpan; the shader's pixels arrive through compositeSpan.
    EXPECT_EQ(colour->paintSpan, &emptyPaintSpan);
    EXPECT_EQ(colour->compositeSpan, &shaderFillCompositeSpan);
    EXPECT_EQ(record(colour)->table, nullptr);

    // The span function takes its y from here: 2 x 3 + 0.5 + 0.5 = 7.
    r.pixelRow = 3;
    RPixel pixels[6];
    // The end is exclusive, so x = 2 to 7 makes six pixels, run as a group of four and a rest of
    // two.
    shaderFillSpan(colour, 2, 8, pixels);
    // u = 2 x 2 + 0.5 (offset) + 0.5 (centre) = 5 at x = 2, stepping 2.
    ASSERT_EQ(shader.runs.size(), 2u);
    EXPECT_EQ(shader.runs[0].count, 4);
    EXPECT_EQ(shader.runs[0].groupSize, 4);
    EXPECT_EQ(shader.runs[0].x0, 5.0f);
    EXPECT_EQ(shader.runs[0].y0, 7.0f);
    EXPECT_EQ(shader.runs[1].count, 2);
    EXPECT_EQ(shader.runs[1].groupSize, 2);
    // The second run begins at x = 6, four pixels on: 2 x 6 + 1 = 13.
    EXPECT_EQ(shader.runs[1].x0, 13.0f);
    EXPECT_EQ(shader.positionStep[0], 2.0f);
    EXPECT_EQ(shader.positionStep[3], 1.0f);
    EXPECT_EQ(shader.positionOffset[1], -0.5f);
    for (int32_t k = 0; k < 6; ++k)
        EXPECT_EQ(pixels[k], (RPixel{static_cast<uint16_t>(5 + 2 * k), 7, 0, 255})) << k;

    // The pixel evaluator runs the shader for one pixel into rgba.
    kPixelEvaluators[kColorShaderFill](colour, 4);
    // At x = 4 on row 3 the position is 2 x 4 + 1 = 9 across and still 7 down.
    EXPECT_EQ(colour->rgba, (RPixel{9, 7, 0, 255}));
}

TEST_F(ShaderFills, TheColourTransformAppliesAndFreeCacheForgetsTheShader)
{
    attachCanvas(16, 8, kPixelFormatArgb32, 1);
    r.version = 6;  // every transform gets full maps
    // Green becomes 255 - g, through a multiplier of -256 and an addend of 255; the other channels
    // pass unchanged.
    const ColorTransform invert{kColorTransformHasMultipliers, 256, 0, 256, 0, -256, 255, 256, 0};
    RColor* colour = shaderColour(kIdentity, &invert);
    colour->setUp();
    ASSERT_NE(record(colour)->table, nullptr);
    // With the identity matrix the offsets are 0, so the centre of row 10 is at 10.5, which the
    // shader cuts to 10.
    r.pixelRow = 10;
    RPixel pixels[4];
    shaderFillSpan(colour, 0, 4, pixels);
    EXPECT_EQ(pixels[2], (RPixel{2, 255 - 10, 0, 255}));  // green inverted

    // Over an empty buffer compositing yields the source itself, so the transformed colour can be
    // compared directly.
    RPixel buffer[4] = {};
    colour->compositeSpan(colour, 0, 4, buffer);
    EXPECT_EQ(buffer[3], (RPixel{3, 245, 0, 255}));

    colour->freeCache();
    // Unlike a gradient, which keeps its definition and can be built again, a shader fill loses
    // its source here.
    EXPECT_EQ(record(colour)->shader, nullptr);
    EXPECT_EQ(record(colour)->table, nullptr);
    // Set up again without its shader, the fill is transparent.
    colour->setUp();
    // Filled with 9s beforehand, so the zeros below show that the span really was written.
    RPixel after[2] = {{9, 9, 9, 9}, {9, 9, 9, 9}};
    shaderFillSpan(colour, 0, 2, after);
    EXPECT_EQ(after[0], (RPixel{0, 0, 0, 0}));
    EXPECT_EQ(after[1], (RPixel{0, 0, 0, 0}));
}

}  // namespace
}  // namespace raster_test
