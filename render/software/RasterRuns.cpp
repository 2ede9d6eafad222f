// Resolving the runs of a pixel row into pixels.
#include <algorithm>

#include "render/software/RColor.h"
#include "render/software/RRaster.h"
#include "render/software/RRun.h"
#include "render/software/RasterSweep.h"
#include "render/software/SpanCompositing.h"
#include "render/software/StackCompositing.h"

namespace {

// Summed lanes of pixels: lanes 0 and 1 in word0, lanes 2 and 3 in word1,
// each lane a 16-bit sum.
struct LaneSums {
    uint32_t word0 = 0;
    uint32_t word1 = 0;

    static LaneSums of(const RPixel& p) { return {pixelWord0(p), pixelWord1(p)}; }
    LaneSums& operator+=(const LaneSums& other)
    {
        word0 += other.word0;
        word1 += other.word1;
        return *this;
    }
    // One multiplication scales both lanes of a word because no lane can carry into its neighbour:
    // with factor 4 the largest sum is 255 x 4 samples x 4 columns = 4080, far below 65536.
    LaneSums times(uint32_t factor) const { return {word0 * factor, word1 * factor}; }
};

// Pixels that a run covers completely go to the target at once; partly covered ones gather in the
// accumulator, where neighbouring runs add their shares of the same pixel.
struct RowResolver {
    RRaster* r;
    int32_t shift;   // pixels = edge units >> shift
    int32_t factor;  // f
    uint32_t row;    // the pixel row
    RPixelAccumulator accumulator;

    uint32_t key(int32_t x) const { return rasterPixelKey(static_cast<int32_t>(row), x); }

    // One sample composited at pixel x, its stack bottom-up.
    RPixel sampleValue(RRun* run, int32_t sample, int32_t x) {
        const int32_t depth = run->depths[sample];
        if (depth == 0)
            return RPixel{0, 0, 0, 0};
        // Stacks are stored top first, so compositing starts at the last entry and counts down. A
        // run marked destination starts from the target's own pixel instead of its lowest colour.
        RColor** stack = run->stacks[sample];
        const uint32_t k = key(x);
        RPixel pixel;
        int32_t remaining = depth;
        if (run->destination) {
            r->spanReader(r, x, x + 1, &pixel);
        } else {
            pixel = rasterEvaluateColour(stack[depth - 1], x, k);
            --remaining;
        }
        while (remaining > 0) {
            RColor* colour = stack[remaining - 1];
            if (colour->blendStack) {
                remaining = blendGroupPixel(r, stack, remaining, x, k, &pixel, -1);
                continue;
            }
            pixel = overPixel(rasterEvaluateColour(colour, x, k), pixel);
            --remaining;
        }
        return pixel;
    }

    RPixel opaqueValue(RColor* colour, int32_t x) {
        RPixel pixel = rasterEvaluateColour(colour, x, key(x));
        // Opaque samples must sum to full alpha: 16 x 255 >> 4 is 255 again, which lets
        // rasterResolvePixel skip reading the target.
        pixel.a = 255;
        return pixel;
    }

    // The run's value V at pixel x: its samples summed.
    LaneSums runValue(RRun* run, int32_t x) {
        // A run holds fewer samples than the factor when nothing was visible in some sub-rows. Its
        // sum is then smaller and the missing part becomes transparency: 3 of 4 samples at alpha
        // 255 give 765, which is 191 after dividing by 4. The count must not be zero, as the last
        // line reads stacks[count - 1].
        const int32_t count = run->sampleCount;
        if (run->transparent) {
            if (!run->samplesDiffer)
                return LaneSums::of(sampleValue(run, 0, x)).times(static_cast<uint32_t>(count));
            LaneSums sum;
            for (int32_t sample = 0; sample < count; ++sample)
                sum += LaneSums::of(sampleValue(run, sample, x));
            return sum;
        }
        if (run->samplesDiffer) {
            LaneSums sum;
            for (int32_t sample = 0; sample < count; ++sample)
                sum += LaneSums::of(opaqueValue(run->stacks[sample][0], x));
            return sum;
        }
        return LaneSums::of(opaqueValue(run->stacks[count - 1][0], x)).times(static_cast<uint32_t>(count));
    }

    // Adds weight x V to pixel x, resolving the pixel held before.
    void add(int32_t x, const LaneSums& value, int32_t weight) {
        // Runs arrive in order of x, so a new x means the held pixel has all its shares. The
        // initial x of -32000 has zero sums and resolves to nothing.
        if (accumulator.x != x) {
            rasterResolvePixel(&accumulator);
            accumulator.x = x;
        }
        const LaneSums weighted = value.times(static_cast<uint32_t>(weight));
        accumulator.sums[0] += weighted.word0;
        accumulator.sums[1] += weighted.word1;
    }

    // V at pixel x, computed once for a run whose colours are all solid.
    struct RunValue {
        RRun* run;
        LaneSums solid;
        bool known = false;
    };
    LaneSums valueAt(RunValue& value, int32_t x) {
        if (value.run->nonSolid)
            return runValue(value.run, x);
        if (!value.known) {
            value.solid = runValue(value.run, x);
            value.known = true;
        }
        return value.solid;
    }

    // The pixels [x1, x2) that the run covers completely.
    void fullPixels(RunValue& value, int32_t x1, int32_t x2) {
        RRun* run = value.run;
        // With the same stack in every sub-row there is nothing to average, so the span is painted
        // directly at pixel resolution.
        if (!run->samplesDiffer && run->sampleCount == factor) {
            if (run->transparent) {
                compositeStackSpan(r, x1, x2, run->stacks[0], run->depths[0]);
            } else {
                RColor* colour = run->stacks[0][0];
                colour->paintSpan(colour, x1, x2, 1);
            }
            return;
        }
        // Whole pixels are averaged over the sub-rows alone: factor 2 shifts by 1, factor 4 by 2.
        // The mask drops bits that the shift moves from the upper lane into the lower one.
        const int32_t average = factor >> 1;
        const bool write = run->sampleCount == factor && !run->transparent;
        RPixelSpanBuffer buffer;
        while (x1 < x2) {
            const int32_t end = std::min(x2, x1 + kMaxSpanPixels);
            for (int32_t x = x1; x < end; ++x) {
                const LaneSums v = valueAt(value, x);
                buffer.pixels[x - x1] =
                    pixelFromWords((v.word0 >> average) & 0x00FF00FFu, (v.word1 >> average) & 0x00FF00FFu);
            }
            if (write)
                r->spanWriter(r, x1, end, buffer.pixels, 1);
            else
                compositeSpanOntoTarget(r, x1, end, buffer.pixels);
            x1 = end;
        }
    }

    // With factor 4, a run from 5 to 14 has a = 1 and b = 3: pixel 1 gets weight 3, pixel 2 is
    // full and pixel 3 gets weight 2. A run that follows from 14 adds the remaining weight 2 to
    // pixel 3.
    void resolveRun(RRun* run) {
        const int32_t mask = factor - 1;
        const int32_t a = run->start >> shift;
        const int32_t b = run->end >> shift;
        const int32_t startColumn = run->start & mask;
        const int32_t endColumn = run->end & mask;
        RunValue value{run, {}};
        if (a == b) {
            add(a, valueAt(value, a), endColumn - startColumn);
            return;
        }
        int32_t firstFull = a;
        if (startColumn != 0) {
            add(a, valueAt(value, a), factor - startColumn);
            firstFull = a + 1;
        }
        if (firstFull < b)
            fullPixels(value, firstFull, b);
        if (endColumn != 0)
            add(b, valueAt(value, b), endColumn);
    }
};

}  // namespace

void rasterResolveRow(RRaster* r)
{
    const int32_t shift = r->antialias == 2 ? 1 : 2;
    RowResolver resolver{r, shift, r->antialias, static_cast<uint32_t>(r->currentRow >> shift), {r, {0, 0}, -32000}};
    rasterSelectRow(r, static_cast<int32_t>(resolver.row));
    RRun* run = r->runs;
    // Detaching the list makes rasterSweepRow start a fresh one for the next pixel row.
    r->runs = nullptr;
    r->runCursor = nullptr;
    for (; run; run = run->next) {
        if (run->sampleCount)
            resolver.resolveRun(run);
    }
    // The last pixel is still held, since add resolves a pixel only when another follows.
    rasterResolvePixel(&resolver.accumulator);
}
