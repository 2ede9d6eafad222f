/*
 * Turns a font's blue values into alignment zones at one scale, then uses them to fit stem edges
 * to the pixel grid. tykBluesInit must run first: it sets up either em-box edges or a zone list,
 * and computes the zones' device positions last because they depend on the family alignment and
 * the boost. tykBluesCapture only reads that state and moves the edges it is given; it also reads
 * the Private DICT through the kept pointer, so the DICT must outlive the zones.
 */
#include "text/services/fonts/cff/tykBlues.h"

#include <algorithm>
#include <cstring>

#include "text/services/fonts/cff/tykCffTransform.h"
#include "text/services/tykFixed.h"

namespace tyk {

namespace {

std::int32_t distance(std::int32_t a, std::int32_t b)
{
    std::int64_t d = std::int64_t(a) - b;
    return tykCffSaturate(d < 0 ? -d : d);
}

// The candidate among values nearest to flat, closer than both best and
// limit; best is updated.
void alignTo(std::int32_t flat, std::int32_t candidate, std::int32_t limit, std::int32_t* best, std::int32_t* out)
{
    std::int32_t d = distance(flat, candidate);
    if (d < *best && d < limit) {
        *out = candidate;
        *best = d;
    }
}

} // namespace

void tykHintEdgeZero(tykHintEdge* edge) { std::memset(edge, 0, sizeof *edge); }

void tykBluesInit(tykBlues* blues, const tykCffPrivate* priv, const tykBluesRequest& request)
{
    std::memset(blues, 0, sizeof *blues);
    blues->priv = priv;
    blues->scale = request.scaleY;
    blues->blueScale = priv->blueScale;
    const std::int32_t shiftUp = tykCffSaturate(2 * std::int64_t(request.darkenY));
    // Halving drops an odd last value, and the caps of 7 and 5 pairs together fill the 12 entries
    // of zones.
    const std::int32_t n = priv->blueValues.count / 2 > 7 ? 7 : priv->blueValues.count / 2;
    const std::int32_t m = priv->otherBlues.count / 2 > 5 ? 5 : priv->otherBlues.count / 2;

    if (priv->languageGroup == 1) {
        std::int32_t bottom = -120 * tykFixed1, top = 880 * tykFixed1;
        std::int32_t upem = request.unitsPerEm == 0 ? 1000 : request.unitsPerEm;
        // The font's own line metrics replace the default box only when they span exactly one em,
        // as 1802 and -246 do for 2048 units.
        if (std::int64_t(request.ascender) - request.descender == upem) {
            bottom = tykCffSaturate(std::int64_t(request.descender) * tykFixed1);
            top = tykCffSaturate(std::int64_t(request.ascender) * tykFixed1);
        }
        const std::int32_t* v = priv->blueValues.values;
        // Em-box edges serve when there are no blue value pairs, or just two lying wholly outside
        // the box, one below and one above. The early return leaves count at 0, so tykBluesCapture
        // then captures nothing.
        if (n == 0 || (n == 2 && v[0] < bottom && v[1] < bottom && v[2] > top && v[3] > top)) {
            blues->emBoxBottomEdge = {0x31, 0, bottom, tykCffSaturate(std::int64_t(tykCffRoundFixed(tykFixedMul16(bottom, blues->scale))) - 0x8000),
                                      blues->scale};
            std::int32_t raised = tykCffSaturate(std::int64_t(top) + shiftUp);
            blues->emBoxTopEdge = {0x32, 0, raised, tykCffSaturate(std::int64_t(tykCffRoundFixed(tykFixedMul16(raised, blues->scale))) + 0x8000),
                                   blues->scale};
            blues->doEmBoxHints = 1;
            return;
        }
    }

    std::int32_t tallest = 0;
    auto addZone = [&](std::int32_t bottom, std::int32_t top, bool bottomZone, bool raise) {
        if (top < bottom)
            return;
        tallest = distance(top, bottom) > tallest ? distance(top, bottom) : tallest;
        tykBlueZone& z = blues->zones[blues->count++];
        z.csBottomEdge = raise ? tykCffSaturate(std::int64_t(bottom) + shiftUp) : bottom;
        z.csTopEdge = raise ? tykCffSaturate(std::int64_t(top) + shiftUp) : top;
        // A pair -15, 0 as a bottom zone has its flat edge at 0; a pair 700, 715 as a top zone has
        // it at 700, or at 710 with a shiftUp of 10.
        z.csFlatEdge = bottomZone ? z.csTopEdge : z.csBottomEdge;
        z.bottomZone = bottomZone;
    };
    for (std::int32_t i = 0; i < n; ++i)
        addZone(priv->blueValues.values[2 * i], priv->blueValues.values[2 * i + 1], i == 0, i != 0);
    for (std::int32_t i = 0; i < m; ++i)
        addZone(priv->otherBlues.values[2 * i], priv->otherBlues.values[2 * i + 1], true, false);

    // Family alignment: a flat edge within a pixel of the family's moves to it.
    const std::int32_t dscale = tykFixedDiv16(tykFixed1, blues->scale);
    for (std::int32_t i = 0; i < blues->count; ++i) {
        tykBlueZone& z = blues->zones[i];
        // Copied because alignTo overwrites csFlatEdge, while each candidate must be measured
        // against the unaligned edge.
        const std::int32_t flat = z.csFlatEdge;
        std::int32_t best = INT32_MAX;
        if (z.bottomZone) {
            for (std::int32_t j = 0; j < priv->familyOtherBlues.count / 2 && best != 0; ++j)
                alignTo(flat, priv->familyOtherBlues.values[2 * j + 1], dscale, &best, &z.csFlatEdge);
            if (priv->familyBlues.count >= 2)
                alignTo(flat, priv->familyBlues.values[1], dscale, &best, &z.csFlatEdge);
        } else {
            // Pair 0 is the family's bottom zone, used above, so top zones start at pair 1.
            for (std::int32_t j = 1; j < priv->familyBlues.count / 2 && best != 0; ++j)
                alignTo(flat, tykCffSaturate(std::int64_t(priv->familyBlues.values[2 * j]) + shiftUp), dscale, &best,
                        &z.csFlatEdge);
        }
    }

    // Keeps the tallest zone within about a pixel wherever overshoot is suppressed: a height of 25
    // units lowers a blueScale of 0.05 to 1/25 = 0.04.
    if (tallest != 0 && tykFixedDiv16(tykFixed1, tallest) < blues->blueScale)
        blues->blueScale = tykFixedDiv16(tykFixed1, tallest);
    if (blues->scale < blues->blueScale) {
        blues->suppressOvershoot = 1;
        // 39322 is 0.6 in 16.16. The boost grows as the scale falls: 0.01 against a blueScale of
        // 0.04 gives 0.6 * 0.75 = 0.45. The cap keeps it just under half a pixel.
        blues->boost = tykFixedMul16(39322, tykFixed1 - tykFixedDiv16(blues->scale, blues->blueScale));
        if (blues->boost > 0x7FFF)
            blues->boost = 0x7FFF;
    }
    if (request.stemDarkening)
        blues->boost = 0;
    for (std::int32_t i = 0; i < blues->count; ++i) {
        tykBlueZone& z = blues->zones[i];
        std::int64_t device = tykFixedMul16(z.csFlatEdge, blues->scale);
        // The boost pushes the flat edge outwards before rounding: a top zone's edge at 7.3 with
        // 0.45 reaches 7.75 and lands on 8 instead of 7.
        z.dsFlatEdge = tykCffRoundFixed(tykCffSaturate(z.bottomZone ? device - blues->boost : device + blues->boost));
    }
}

bool tykBluesCapture(const tykBlues* blues, tykHintEdge* bottom, tykHintEdge* top)
{
    const std::int32_t fuzz = blues->priv->blueFuzz;
    const std::int32_t shift = blues->priv->blueShift;
    auto inZone = [fuzz](const tykBlueZone& z, std::int32_t cs) {
        return std::int64_t(z.csBottomEdge) - fuzz <= cs && cs <= std::int64_t(z.csTopEdge) + fuzz;
    };
    std::int32_t move = 0;
    bool captured = false;
    for (std::int32_t i = 0; i < blues->count && !captured; ++i) {
        const tykBlueZone& z = blues->zones[i];
        if (z.bottomZone && tykHintEdgeIsBottom(bottom)) {
            if (inZone(z, bottom->csCoord)) {
                // Unless suppressed, an overshoot of blueShift or more ends at least one pixel
                // below the flat edge: with the flat edge at 0, an edge at -0.3 goes to -1. A
                // smaller one is just rounded. Top zones mirror this.
                std::int32_t to;
                if (blues->suppressOvershoot)
                    to = z.dsFlatEdge;
                else if (std::int64_t(z.csTopEdge) - bottom->csCoord < shift)
                    to = tykCffRoundFixed(bottom->dsCoord);
                else
                    to = std::min(tykCffRoundFixed(bottom->dsCoord), tykCffSaturate(std::int64_t(z.dsFlatEdge) - tykFixed1));
                move = tykCffSaturate(std::int64_t(to) - bottom->dsCoord);
                captured = true;
            }
        } else if (!z.bottomZone && tykHintEdgeIsTop(top)) {
            if (inZone(z, top->csCoord)) {
                std::int32_t to;
                if (blues->suppressOvershoot)
                    to = z.dsFlatEdge;
                else if (std::int64_t(top->csCoord) - z.csBottomEdge < shift)
                    to = tykCffRoundFixed(top->dsCoord);
                else
                    to = std::max(tykCffRoundFixed(top->dsCoord), tykCffSaturate(std::int64_t(z.dsFlatEdge) + tykFixed1));
                move = tykCffSaturate(std::int64_t(to) - top->dsCoord);
                captured = true;
            }
        }
    }
    if (captured) {
        for (tykHintEdge* e : {bottom, top}) {
            // Both edges get the same move, which keeps the stem's device width. An invalid edge
            // must be skipped, because the lock flag alone would make its flags nonzero and so
            // valid.
            if (tykHintEdgeIsValid(e)) {
                e->dsCoord = tykCffSaturate(std::int64_t(e->dsCoord) + move);
                tykHintEdgeLock(e);
            }
        }
    }
    return captured;
}

} // namespace tyk
