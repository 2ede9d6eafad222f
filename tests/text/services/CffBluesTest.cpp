// Blue zones from the Private DICT and the capture of hint edges: overshoot
// below a bottom zone, suppression and its boost at small sizes, family
// alignment, the tallest-zone limit on BlueScale, darkening, em-box hints of
// ideographic fonts.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "text/services/fonts/cff/tykBlues.h"
#include "text/services/fonts/cff/tykCffTransform.h"
#include "text/services/tykFixed.h"

namespace tyk {
// Named rather than anonymous: the sources of a test program are compiled
// together, and this file's helpers share names with its neighbours'.
namespace cff_blues_test {

constexpr std::int32_t F = tykFixed1;

void setArray(tykCffBlueArray* a, std::initializer_list<std::int32_t> units)
{
    a->count = std::int32_t(units.size());
    std::int32_t i = 0;
    for (std::int32_t u : units)
        a->values[i++] = u * F;
}

tykCffPrivate latinPrivate()
{
    tykCffPrivate p;
    std::memset(&p, 0, sizeof p);
    p.blueScale = 2597;
    p.blueShift = 7 * F;
    p.blueFuzz = F;
    p.stdHW = p.stdVW = -1;
    setArray(&p.blueValues, {-20, 0, 480, 500, 700, 715});
    return p;
}

// The y scale of a request at ppem pixels with a FontMatrix of 0.001.
std::int32_t scaleAt(std::int32_t ppem) { return tykFixedMul30(1073742, ppem * F); }

tykHintEdge edge(std::uint32_t flags, std::int32_t units, std::int32_t scale)
{
    return {flags, 0, units * F, tykFixedMul16(units * F, scale), scale};
}

// floor(v + 0.5) on 16.16 values, as doubles.
double rounded(double v) { return std::floor(v + 0.5); }

TEST(CffBlues, ZonesAndSuppression)
{
    tykCffPrivate p = latinPrivate();
    struct Case {
        std::int32_t ppem;
        bool suppress;
    } cases[] = {{12, true}, {16, true}, {40, false}, {100, false}};
    for (const Case& c : cases) {
        tykBlues blues;
        tykBluesInit(&blues, &p, {scaleAt(c.ppem), 0, false, 1000, 800, -200});
        ASSERT_EQ(blues.count, 3) << c.ppem;
        EXPECT_EQ(blues.suppressOvershoot, c.suppress ? 1 : 0) << c.ppem;
        EXPECT_EQ(blues.zones[0].bottomZone, 1);
        EXPECT_EQ(blues.zones[0].csFlatEdge, 0);
        EXPECT_EQ(blues.zones[1].bottomZone, 0);
        EXPECT_EQ(blues.zones[1].csFlatEdge, 480 * F);
        // The boost pushes flat edges away from the glyph before rounding.
        double scale = blues.scale / 65536.0;
        double boost = c.suppress ? 0.6 * (1.0 - scale / (2597 / 65536.0)) : 0.0;
        EXPECT_NEAR(blues.boost / 65536.0, boost, 0.001) << c.ppem;
        EXPECT_EQ(blues.zones[1].dsFlatEdge / F, rounded(480 * scale + boost)) << c.ppem;
        EXPECT_EQ(blues.zones[0].dsFlatEdge / F, rounded(0 * scale - boost)) << c.ppem;

        // A top ghost edge in the x-height zone's overshoot lands on the flat
        // edge when suppressed, above it otherwise.
        tykHintEdge none{}, top = edge(tykHintGhostTop, 497, blues.scale);
        ASSERT_TRUE(tykBluesCapture(&blues, &none, &top)) << c.ppem;
        EXPECT_TRUE(tykHintEdgeIsLocked(&top));
        EXPECT_FALSE(tykHintEdgeIsValid(&none));
        EXPECT_EQ(top.dsCoord & 0xFFFF, 0) << c.ppem;  // a whole pixel
        if (c.suppress)
            EXPECT_EQ(top.dsCoord, blues.zones[1].dsFlatEdge) << c.ppem;
        else
            EXPECT_GE(top.dsCoord, blues.zones[1].dsFlatEdge + F) << c.ppem;
    }
}

TEST(CffBlues, OvershootBelowABottomZone)
{
    tykCffPrivate p = latinPrivate();
    tykBlues blues;
    tykBluesInit(&blues, &p, {scaleAt(40), 0, false, 1000, 800, -200});
    ASSERT_EQ(blues.suppressOvershoot, 0);
    struct Case {
        std::int32_t units;
        bool captured;
        std::int32_t pixels;
    } cases[] = {
        {-10, true, -1},  // beyond BlueShift of the top: a pixel of overshoot, though -0.4 rounds to 0
        {-5, true, 0},    // within BlueShift: plain rounding
        {-21, true, -1},  // within the fuzz below the zone
        {-22, false, 0},  // outside
        {1, true, 0},     // within the fuzz above
    };
    for (const Case& c : cases) {
        tykHintEdge bottom = edge(tykHintPairBottom, c.units, blues.scale);
        tykHintEdge top = edge(tykHintPairTop, c.units + 60, blues.scale);
        std::int32_t gap = top.dsCoord - bottom.dsCoord;
        EXPECT_EQ(tykBluesCapture(&blues, &bottom, &top), c.captured) << c.units;
        if (!c.captured) {
            EXPECT_FALSE(tykHintEdgeIsLocked(&bottom));
            continue;
        }
        EXPECT_EQ(bottom.dsCoord, c.pixels * F) << c.units;
        EXPECT_EQ(top.dsCoord - bottom.dsCoord, gap) << c.units;  // the pair moves together
        EXPECT_TRUE(tykHintEdgeIsLocked(&bottom) && tykHintEdgeIsLocked(&top));
    }
    // At 12 pixels the same edge lands on the flat edge.
    tykBluesInit(&blues, &p, {scaleAt(12), 0, false, 1000, 800, -200});
    tykHintEdge none{}, bottom = edge(tykHintGhostBottom, -10, blues.scale);
    ASSERT_TRUE(tykBluesCapture(&blues, &bottom, &none));
    EXPECT_EQ(bottom.dsCoord, blues.zones[0].dsFlatEdge);
}

TEST(CffBlues, FamilyTallestZoneDarkeningAndEmBox)
{
    // Family alignment within a pixel: the nearer FamilyOtherBlues top wins
    // over the FamilyBlues one; at a size where a pixel is smaller than the
    // distance nothing moves.
    tykCffPrivate p = latinPrivate();
    setArray(&p.familyOtherBlues, {-30, 1});
    setArray(&p.familyBlues, {-20, 2, 485, 500});
    tykBlues blues;
    tykBluesInit(&blues, &p, {scaleAt(12), 0, false, 1000, 800, -200});
    EXPECT_EQ(blues.zones[0].csFlatEdge, 1 * F);
    EXPECT_EQ(blues.zones[1].csFlatEdge, 485 * F);
    tykBluesInit(&blues, &p, {scaleAt(2000), 0, false, 1000, 800, -200});  // half a unit per pixel
    EXPECT_EQ(blues.zones[0].csFlatEdge, 0);
    EXPECT_EQ(blues.zones[1].csFlatEdge, 480 * F);

    // A 40-unit zone lowers BlueScale to 1/40.
    tykCffPrivate tall = latinPrivate();
    setArray(&tall.blueValues, {-40, 0, 480, 500});
    tykBluesInit(&blues, &tall, {scaleAt(12), 0, false, 1000, 800, -200});
    EXPECT_EQ(blues.blueScale, tykFixedDiv16(F, 40 * F));

    // Darkening raises top zones by twice darkenY and drops the boost.
    tykBluesInit(&blues, &p, {scaleAt(12), 3 * F, true, 1000, 800, -200});
    EXPECT_EQ(blues.zones[1].csBottomEdge, 486 * F);
    EXPECT_EQ(blues.zones[1].csTopEdge, 506 * F);
    EXPECT_EQ(blues.zones[0].csTopEdge, 0);
    EXPECT_EQ(blues.boost, 0);

    // Ideographic fonts without blues hint the em box, from the line metrics
    // when they span the em, else from -120 and 880.
    tykCffPrivate cjk = latinPrivate();
    cjk.languageGroup = 1;
    cjk.blueValues.count = 0;
    struct Case {
        std::int32_t ascender, descender, top, bottom;
    } cases[] = {{880, -120, 880, -120}, {850, -150, 850, -150}, {800, -100, 880, -120}};
    for (const Case& c : cases) {
        tykBluesInit(&blues, &cjk, {scaleAt(16), 0, false, 1000, c.ascender, c.descender});
        EXPECT_EQ(blues.doEmBoxHints, 1);
        EXPECT_EQ(blues.count, 0);
        EXPECT_EQ(blues.emBoxBottomEdge.flags, 0x31u);
        EXPECT_EQ(blues.emBoxTopEdge.flags, 0x32u);
        EXPECT_EQ(blues.emBoxBottomEdge.csCoord, c.bottom * F);
        EXPECT_EQ(blues.emBoxTopEdge.csCoord, c.top * F);
        double scale = blues.scale / 65536.0;
        EXPECT_NEAR(blues.emBoxBottomEdge.dsCoord / 65536.0, rounded(c.bottom * scale) - 0.5, 1e-9);
        EXPECT_NEAR(blues.emBoxTopEdge.dsCoord / 65536.0, rounded(c.top * scale) + 0.5, 1e-9);
    }
    // Blues that span beyond the em box still give em-box hints; others zones.
    setArray(&cjk.blueValues, {-150, -130, 900, 920});
    tykBluesInit(&blues, &cjk, {scaleAt(16), 0, false, 1000, 880, -120});
    EXPECT_EQ(blues.doEmBoxHints, 1);
    setArray(&cjk.blueValues, {-150, -100, 900, 920});
    tykBluesInit(&blues, &cjk, {scaleAt(16), 0, false, 1000, 880, -120});
    EXPECT_EQ(blues.doEmBoxHints, 0);
    EXPECT_EQ(blues.count, 2);
}

} // namespace
} // namespace tyk
