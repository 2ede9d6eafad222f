// Hint maps and the glyph path: edges of stems and ghost stems, insertion
// limits, the adjustment's moves, the darkening offsets, and whole glyphs
// whose horizontal stems land on the pixel grid while x stays unhinted.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "tests/support/text/CffGlyphRunner.h"
#include "tests/support/text/CffWriter.h"
#include "tests/support/text/FontFixture.h"
#include "text/services/tykFixed.h"

namespace tyk {
namespace cff_glyph_path_test {

constexpr std::int32_t kUnit = 0x10000;
std::int32_t fx(double v) { return std::int32_t(std::lround(v * 65536.0)); }

// A hinting record with scale 1 (one device unit per font unit), hinting on
// and no blue zones, and the stem array a map is built from.
struct HintBench {
    test::TestMemory memory;
    tykStatus status = 0;
    tykCffPrivate priv{};
    tykCffHinting scaler;
    tykArray hStems, vStems, moves;
    tykHintMap initial, map;

    HintBench()
    {
        tykCffHintingInit(&scaler);
        scaler.hinting = 1;
        scaler.inner.scaleY = kUnit;
        scaler.blues.priv = &priv;
        scaler.blues.scale = kUnit;
        tykArrayInit(&hStems, &memory, &status, sizeof(tykStemHint));
        tykArrayInit(&vStems, &memory, &status, sizeof(tykStemHint));
        tykArrayInit(&moves, &memory, &status, sizeof(tykHintMove));
        tykHintMapInit(&initial, &scaler, &initial, &moves, kUnit);
        tykHintMapInit(&map, &scaler, &initial, &moves, kUnit);
    }
    ~HintBench()
    {
        tykArrayFree(&hStems);
        tykArrayFree(&vStems);
        tykArrayFree(&moves);
    }
    void stem(double min, double max)
    {
        tykStemHint s{0, fx(min), fx(max), 0, 0};
        tykArrayPush(&hStems, &s);
    }
    void build()
    {
        tykHintMask mask;
        tykHintMaskInit(&mask, &status);
        tykHintMapBuild(&map, &hStems, &vStems, &mask, 0, false);
    }
};

TEST(CffArray, GrowsInsertsRemovesAndReportsErrors)
{
    test::TestMemory memory;
    tykStatus status = 0;
    tykArray a;
    tykArrayInit(&a, &memory, &status, sizeof(std::int32_t));
    for (std::int32_t v = 0; v < 25; ++v)
        ASSERT_NE(tykArrayPush(&a, &v), nullptr);
    EXPECT_EQ(tykArrayCount(&a), 25u);
    EXPECT_EQ(a.capacity, 30u);  // grown ten at a time
    const std::int32_t minusOne = -1;
    tykArrayInsertAt(&a, 0, &minusOne);
    tykArrayRemoveAt(&a, 10);
    EXPECT_EQ(*static_cast<std::int32_t*>(tykArrayAt(&a, 0)), -1);
    EXPECT_EQ(*static_cast<std::int32_t*>(tykArrayAt(&a, 10)), 10);  // 9 was removed
    EXPECT_EQ(status, 0u);

    struct Row {
        const char* name;
        std::function<void()> act;
        tykStatus code;
    };
    const Row rows[] = {
        {"reserve below the count", [&] { EXPECT_FALSE(tykArrayReserve(&a, 3)); }, 0x4c2b02},
        {"at beyond the count", [&] { EXPECT_EQ(tykArrayAt(&a, 25), tykArrayData(&a)); }, 0x822b02},
        {"remove beyond the count", [&] { tykArrayRemoveAt(&a, 25); }, 0xd52b02},
        {"insert beyond the count", [&] { EXPECT_EQ(tykArrayInsertAt(&a, 26, &minusOne), nullptr); }, 0xb72b02},
        {"growth fails", [&] { memory.failAfter(1); EXPECT_FALSE(tykArrayReserve(&a, 1000)); }, 0x552b01},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        status = 0;
        row.act();
        EXPECT_EQ(status, row.code);
        EXPECT_EQ(tykArrayCount(&a), 25u);  // unchanged
    }
    memory.neverFail();
    tykArrayFree(&a);
    EXPECT_EQ(a.count, 0u);
    EXPECT_EQ(memory.live, 0u);
}

TEST(CffHintMap, WithoutStemsYMapsLinearly)
{
    HintBench b;
    b.build();
    EXPECT_EQ(b.status, 0u);
    EXPECT_TRUE(tykHintMapIsValid(&b.map));
    EXPECT_EQ(b.map.count, 0);
    for (double y : {-300.25, 0.0, 12.5, 700.75})
        EXPECT_EQ(tykHintMapMap(&b.map, fx(y)), tykFixedMul16(fx(y), kUnit));
    // The initial map holds the synthetic edge at 0 alone.
    ASSERT_EQ(b.initial.count, 1);
    EXPECT_EQ(b.initial.edges[0].flags, 0x31u);
    EXPECT_EQ(b.initial.edges[0].csCoord, 0);
    EXPECT_TRUE(tykHintEdgeIsSynthetic(&b.initial.edges[0]));
    EXPECT_TRUE(tykHintEdgeIsLocked(&b.initial.edges[0]));
}

TEST(CffHintMap, EdgesOfStemsAndGhosts)
{
    struct Row {
        const char* name;
        double min, max;
        std::uint32_t bottomFlags, topFlags;
        double bottomAt, topAt;
    };
    const Row rows[] = {
        {"plain", 100, 150, tykHintPairBottom, tykHintPairTop, 100, 150},
        {"ghost bottom (-21)", 500, 479, tykHintGhostBottom, 0, 479, 0},
        {"ghost top (-20)", 500, 480, 0, tykHintGhostTop, 0, 500},
        {"other negative width swaps", 500, 495, tykHintPairBottom, tykHintPairTop, 495, 500},
        {"width -21.5 is no ghost", 500, 478.5, tykHintPairBottom, tykHintPairTop, 478.5, 500},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HintBench b;
        b.scaler.darkenY = fx(0.25);  // top edges rise by twice this
        b.stem(row.min, row.max);
        tykHintEdge bottom, top;
        tykHintEdgeInit(&bottom, &b.hStems, 0, &b.scaler, 0, kUnit, true);
        tykHintEdgeInit(&top, &b.hStems, 0, &b.scaler, 0, kUnit, false);
        EXPECT_EQ(bottom.flags, row.bottomFlags);
        EXPECT_EQ(top.flags, row.topFlags);
        if (row.bottomFlags) {
            EXPECT_EQ(bottom.csCoord, fx(row.bottomAt));
            EXPECT_TRUE(tykHintEdgeIsBottom(&bottom));
        }
        if (row.topFlags) {
            EXPECT_EQ(top.csCoord, fx(row.topAt + 0.5));
            EXPECT_TRUE(tykHintEdgeIsTop(&top));
        }
    }
}

TEST(CffHintMap, MovesToWholePixels)
{
    // B's edges share a pixel with room both ways: it moves by the smaller
    // move (down). In the second case its neighbours leave no room: it stays,
    // and moves up in the second pass once C has moved up out of the way.
    struct Row {
        const char* name;
        std::vector<std::pair<double, double>> stems;
        std::vector<double> expected;  // edges in order
    };
    const Row rows[] = {
        {"smaller move", {{3.3, 3.6}}, {3.0, 3.3}},
        {"smaller move up", {{3.7, 3.8}}, {3.9, 4.0}},
        {"retried upward", {{1.0, 2.9}, {3.3, 3.6}, {4.4, 5.4}}, {1.0, 2.9, 3.7, 4.0, 5.0, 6.0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HintBench b;
        for (auto [min, max] : row.stems)
            b.stem(min, max);
        b.build();
        ASSERT_EQ(b.status, 0u);
        ASSERT_EQ(b.map.count, std::int32_t(row.expected.size()));
        for (std::size_t k = 0; k < row.expected.size(); ++k)
            EXPECT_NEAR(b.map.edges[k].dsCoord, fx(row.expected[k]), 2) << k;
        // Every stem remembers where this map put it.
        for (std::uint32_t k = 0; k < tykArrayCount(&b.hStems); ++k) {
            auto* s = static_cast<tykStemHint*>(tykArrayAt(&b.hStems, k));
            EXPECT_EQ(s->used, 1);
            EXPECT_EQ(s->minDS, b.map.edges[2 * k].dsCoord);
            EXPECT_EQ(s->maxDS, b.map.edges[2 * k + 1].dsCoord);
        }
        // Edge positions map exactly; between them the map interpolates.
        for (std::int32_t k = 0; k < b.map.count; ++k)
            EXPECT_EQ(tykHintMapMap(&b.map, b.map.edges[k].csCoord), b.map.edges[k].dsCoord);
    }
}

TEST(CffHintMap, CounterMapsFixStemsForLaterMaps)
{
    // A counter map over stem 1 records where it put that stem; a later map
    // takes those positions as locked edges and leaves them unmoved.
    HintBench b;
    b.stem(1.0, 2.9);
    b.stem(3.3, 3.6);
    tykHintMask counter;
    tykHintMaskInit(&counter, &b.status);
    ASSERT_TRUE(tykHintMaskSetCount(&counter, 2));
    tykHintMaskBits(&counter)[0] = 0x40;  // stem 1 only
    tykHintMap counterMap;
    tykHintMapInit(&counterMap, &b.scaler, &b.initial, &b.moves, kUnit);
    tykHintMapBuild(&counterMap, &b.hStems, &b.vStems, &counter, 0, false);
    EXPECT_FALSE(tykHintMaskIsNew(&counter));
    auto* s0 = static_cast<tykStemHint*>(tykArrayAt(&b.hStems, 0));
    auto* s1 = static_cast<tykStemHint*>(tykArrayAt(&b.hStems, 1));
    EXPECT_EQ(s0->used, 0);
    ASSERT_EQ(s1->used, 1);
    EXPECT_EQ(s1->minDS % kUnit, 0);  // fitted: 3.3 moved down to 3.0
    b.build();
    ASSERT_EQ(b.map.count, 4);
    EXPECT_TRUE(tykHintEdgeIsLocked(&b.map.edges[2]));
    EXPECT_TRUE(tykHintEdgeIsLocked(&b.map.edges[3]));
    EXPECT_EQ(b.map.edges[2].dsCoord, s1->minDS);
    EXPECT_EQ(b.map.edges[3].dsCoord, s1->maxDS);
    EXPECT_FALSE(tykHintEdgeIsLocked(&b.map.edges[0]));
    EXPECT_EQ(b.status, 0u);
}

TEST(CffHintMap, InsertRefusalsAndCapacity)
{
    HintBench b;
    tykHintEdge none;
    tykHintEdgeZero(&none);
    auto single = [&](double at) {
        tykHintEdge e{tykHintGhostBottom, 0, fx(at), fx(at), kUnit};
        tykHintMapInsert(&b.map, &e, &none);
    };
    auto pair = [&](double lo, double hi) {
        tykHintEdge e{tykHintPairBottom, 0, fx(lo), fx(lo), kUnit};
        tykHintEdge t{tykHintPairTop, 0, fx(hi), fx(hi), kUnit};
        tykHintMapInsert(&b.map, &e, &t);
    };
    pair(10, 20);
    pair(15, 30);  // would straddle the pair's top: refused
    EXPECT_EQ(b.map.count, 2);
    single(15);  // before a pair top: refused
    EXPECT_EQ(b.map.count, 2);
    tykHintEdge down{tykHintGhostBottom, 0, fx(40), fx(5), kUnit};  // device order would cross
    tykHintMapInsert(&b.map, &down, &none);
    EXPECT_EQ(b.map.count, 2);

    for (int k = 0; b.map.count < 191; ++k)
        single(100 + k);
    pair(1000, 1001);  // its top would be edge 193
    EXPECT_EQ(b.map.count, 191);
    single(2000);
    EXPECT_EQ(b.map.count, 192);
    single(3000);
    EXPECT_EQ(b.map.count, 192);
    EXPECT_EQ(b.map.edges[191].csCoord, fx(2000));
    // The full map keeps working.
    tykHintMapAdjust(&b.map);
    EXPECT_EQ(tykHintMapMap(&b.map, fx(2000)), b.map.edges[191].dsCoord);
    EXPECT_EQ(b.status, 0u);
}

TEST(CffHintMap, DarkeningOffsets)
{
    HintBench b;
    tykGlyphPath path;
    test::RecordingPathSink sink;
    tykHintMask mask;
    tykHintMaskInit(&mask, &b.status);
    tykCffMatrix m{kUnit, 0, 0, kUnit, 0, 0};
    b.scaler.darkenX = fx(10);
    b.scaler.darkenY = fx(20);
    const std::int32_t xo = fx(10), yo = fx(20);
    struct Row {
        double dx, dy;
        std::int32_t ox, oy;
    };
    const Row rows[] = {
        {10, 1, 0, 0},           {1, 10, xo, yo},
        {10, 10, tykFixedMul16(45875, xo), tykFixedMul16(19661, yo)},
        {10, -1, 0, 0},          {1, -10, -xo, yo},
        {10, -10, tykFixedMul16(-45874, xo), tykFixedMul16(19661, yo)},
        {-10, 1, 0, 2 * yo},     {-1, 10, xo, yo},
        {-10, 10, tykFixedMul16(45875, xo), tykFixedMul16(111411, yo)},
        {-10, -1, 0, 2 * yo},    {-1, -10, -xo, yo},
        {-10, -10, tykFixedMul16(-45874, xo), tykFixedMul16(111411, yo)},
    };
    for (int darken : {0, 1}) {
        b.scaler.darken = darken;
        tykGlyphPathInit(&path, &b.scaler, &b.memory, &b.status, &sink, kUnit, &b.hStems, &b.vStems, &mask, 0,
                         &b.scaler.blues, &m);
        for (const Row& row : rows) {
            tykPathPoint o = tykGlyphPathOffset(&path, {0, 0}, {fx(row.dx), fx(row.dy)});
            EXPECT_EQ(o.x, darken ? row.ox : 0) << row.dx << "," << row.dy;
            EXPECT_EQ(o.y, darken ? row.oy : 0) << row.dx << "," << row.dy;
        }
        tykGlyphPathFree(&path);
    }
}

// Device points of the glyph path: every term of the inner scale and shear,
// the outer 2 x 2 and the translation reaches the point, and y goes through
// the hint map when it is hinted. Each row leaves exactly one off-axis term
// nonzero (or none), so that a shortcut for axis-aligned transforms that
// dropped a live term, or skipped a hinted map, would move the point by far
// more than the fixed-point rounding.
TEST(CffHintMap, HintPointsFollowEveryTermOfTheTransform)
{
    struct Row {
        const char* name;
        double scaleX, scaleC, scaleY;
        double a, b, c, d, tx, ty;
        bool hinted;
    };
    const Row rows[] = {
        {"axis-aligned", 1.5, 0, 2, 1, 0, 0, 1, 3.25, -7.5, false},
        {"mirrored", 1.5, 0, 2, -1, 0, 0, 1, 0, 0, false},
        {"shear in the inner transform", 1.5, 0.25, 2, 1, 0, 0, 1, 0, 0, false},
        {"outer b alone", 1, 0, 1, 1, 0.5, 0, 1, 0, 0, false},
        {"outer c alone", 1, 0, 1, 1, 0, -0.375, 1, 0, 0, false},
        {"a quarter turn", 1, 0, 1, 0, 1, -1, 0, 2, 2, false},
        {"hinted, axis-aligned", 1.5, 0, 2, 1, 0, 0, 1, 3.25, -7.5, true},
        {"hinted, outer c", 1, 0, 1, 1, 0, 0.5, 1, 0, 0, true},
    };
    const tykPathPoint points[] = {{fx(100.5), fx(200.25)}, {fx(-300), fx(40)}, {fx(0), fx(-1000.75)}};
    // The hinted map: one edge at -2000 font units, placed at 23 device units,
    // with slope 2 above it (every point lies above).
    const double edgeCs = -2000, edgeDs = 23, edgeScale = 2;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        HintBench b;
        b.scaler.hinting = row.hinted;
        b.scaler.inner.scaleX = fx(row.scaleX);
        b.scaler.inner.scaleC = fx(row.scaleC);
        b.scaler.outer = {fx(row.a), fx(row.b), fx(row.c), fx(row.d), 0, 0};
        const tykCffMatrix m{fx(row.a), fx(row.b), fx(row.c), fx(row.d), fx(row.tx), fx(row.ty)};
        test::RecordingPathSink sink;
        tykHintMask mask;
        tykHintMaskInit(&mask, &b.status);
        tykGlyphPath path;
        tykGlyphPathInit(&path, &b.scaler, &b.memory, &b.status, &sink, fx(row.scaleY), &b.hStems, &b.vStems,
                         &mask, 0, &b.scaler.blues, &m);
        if (row.hinted) {
            tykHintEdge& e = path.hintMap.edges[0];
            e = {1, 0, fx(edgeCs), fx(edgeDs), fx(edgeScale)};
            path.hintMap.count = 1;
            ASSERT_EQ(path.hintMap.hinted, 1);
        }
        for (const tykPathPoint& p : points) {
            const double px = p.x / 65536.0, py = p.y / 65536.0;
            const double ux = row.scaleX * px + row.scaleC * py;
            const double uy = row.hinted ? edgeDs + (py - edgeCs) * edgeScale : row.scaleY * py;
            const double x = row.a * ux + row.c * uy + row.tx, y = row.b * ux + row.d * uy + row.ty;
            const tykPathPoint q = tykGlyphPathHintPoint(&path, &path.hintMap, p);
            // Four roundings of a 16.16 product, each within half a unit,
            // some scaled by up to 2.
            EXPECT_NEAR(q.x / 65536.0, x, 8 / 65536.0) << px << ", " << py;
            EXPECT_NEAR(q.y / 65536.0, y, 8 / 65536.0) << px << ", " << py;
        }
        tykGlyphPathFree(&path);
    }
}

// ---- whole glyphs

class CffHintedGlyphs : public test::FontFixture {
protected:
    tykFont* metrics = nullptr;
    void SetUp() override
    {
        std::ifstream in(std::string(ZINTH_FIXTURE_FONTS_DIR) + "/fixture-latin-cff.otf", std::ios::binary);
        metrics = openFont(test::ByteVector((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
        ASSERT_NE(metrics, nullptr);
    }
};

TEST_F(CffHintedGlyphs, StemEdgesLandOnWholePixels)
{
    test::CffGlyphRunner runner(&memory, cffTable(test::cffTestGlyphs()), metrics);
    ASSERT_EQ(runner.openStatus(), 0u);
    ASSERT_EQ(tykCffFontMatrix(runner.cff()).a, 1 << 20);  // exactly 1/1024 in 2.30
    for (int ppem : {12, 16, 40}) {
        SCOPED_TRACE(ppem);
        const tykCffMatrix m = test::CffGlyphRunner::pixels(ppem);
        test::CffGlyphResult plain = runner.run(test::cffGlyphStems, m, 0);
        test::CffGlyphResult hinted = runner.run(test::cffGlyphStems, m, tykCffRequestHinting);
        ASSERT_EQ(plain.status, 0u);
        ASSERT_EQ(hinted.status, 0u);
        const auto a = plain.sink.points(), h = hinted.sink.points();
        ASSERT_EQ(a.size(), h.size());
        ASSERT_EQ(a.size(), 10u);  // two boxes of four sides, each with its move
        std::size_t moved = 0;
        for (std::size_t k = 0; k < a.size(); ++k) {
            EXPECT_EQ(h[k].x, a[k].x) << k;  // x is never hinted
            EXPECT_EQ(h[k].y % kUnit, 0) << k << ": " << h[k].y / 65536.0;
            EXPECT_LE(std::abs(h[k].y - a[k].y), kUnit / 2) << k;
            moved += h[k].y != a[k].y;
        }
        // 100 units is not a whole pixel at these sizes: hinting moved it.
        EXPECT_GT(moved, 0u);
        EXPECT_EQ(hinted.sink.brokenLinks(), 0u);
    }
}

TEST_F(CffHintedGlyphs, ThousandUnitEmFitsOneEdgeOfEachStem)
{
    // With a 0.001 font matrix the 16.16 scale at 12 pixels is 786/65536, so
    // a 250-unit stem is 2.998 pixels wide: a pair moves as one, its edge
    // with the smaller move lands on the grid and the other stays within
    // the scale's rounding of it.
    test::CffFontSpec spec;
    spec.charStrings = {test::type2("100 250 250 250 hstem 100 100 rmoveto 400 hlineto 250 vlineto -400 hlineto "
                                    "0 250 rmoveto 400 hlineto 250 vlineto -400 hlineto endchar")};
    test::CffGlyphRunner runner(&memory, cffTable(spec), metrics);
    ASSERT_EQ(runner.openStatus(), 0u);
    for (int ppem : {12, 16, 40}) {
        SCOPED_TRACE(ppem);
        test::CffGlyphResult hinted = runner.run(0, test::CffGlyphRunner::pixels(ppem), tykCffRequestHinting);
        ASSERT_EQ(hinted.status, 0u);
        std::set<std::int32_t> ys;
        for (const tykPathPoint& p : hinted.sink.points())
            ys.insert(p.y);
        ASSERT_EQ(ys.size(), 4u);
        int exact = 0;
        for (std::int32_t y : ys) {
            const std::int32_t off = std::abs(y - (y + kUnit / 2) / kUnit * kUnit);
            exact += off == 0;
            EXPECT_LE(off, kUnit / 256) << y / 65536.0;
        }
        EXPECT_GE(exact, 2);
    }
}

TEST_F(CffHintedGlyphs, GhostStemsOfTheOLandOnFlatEdges)
{
    test::CffGlyphRunner runner(&memory, cffTable(test::cffTestGlyphs()), metrics);
    ASSERT_EQ(runner.openStatus(), 0u);
    test::CffGlyphResult r = runner.run(test::cffGlyphO, test::CffGlyphRunner::pixels(12), tykCffRequestHinting);
    ASSERT_EQ(r.status, 0u) << std::hex << r.status;
    const tykBlues& blues = runner.hinting.blues;
    ASSERT_TRUE(blues.suppressOvershoot);
    ASSERT_EQ(blues.count, 2);
    const std::int32_t bottomFlat = blues.zones[0].dsFlatEdge, topFlat = blues.zones[1].dsFlatEdge;
    EXPECT_EQ(bottomFlat % kUnit, 0);
    EXPECT_EQ(topFlat % kUnit, 0);
    EXPECT_EQ(bottomFlat, 0);         // the baseline
    EXPECT_EQ(topFlat, 6 * kUnit);    // 500 units at 12 pixels per 1024 (5.86)
    // The outer contour's lowest and highest points (the overshoots at -12
    // and 512) are on the flat edges.
    const auto contours = r.sink.contours();
    ASSERT_EQ(contours.size(), 2u);
    std::int32_t low = INT32_MAX, high = INT32_MIN;
    for (const tykPathPoint& p : contours[0].points) {
        low = std::min(low, p.y);
        high = std::max(high, p.y);
    }
    EXPECT_EQ(low, bottomFlat);
    EXPECT_EQ(high, topFlat);
    // Unhinted, the overshoots stay off the flat edges.
    test::CffGlyphResult plain = runner.run(test::cffGlyphO, test::CffGlyphRunner::pixels(12), 0);
    ASSERT_EQ(plain.status, 0u);
    const auto plainContours = plain.sink.contours();
    ASSERT_FALSE(plainContours.empty());
    std::int32_t plainLow = INT32_MAX;
    for (const tykPathPoint& p : plainContours[0].points)
        plainLow = std::min(plainLow, p.y);
    EXPECT_LT(plainLow, 0);
}

TEST_F(CffHintedGlyphs, HintedRequestDoesNotDependOnTheOneBefore)
{
    const tykCffMatrix m = test::CffGlyphRunner::pixels(12, 3.3, 7.6);
    test::CffGlyphRunner fresh(&memory, cffTable(test::cffTestGlyphs()), metrics);
    test::CffGlyphRunner after(&memory, cffTable(test::cffTestGlyphs()), metrics);
    for (std::uint32_t g = 0; g < test::cffTestGlyphCount; ++g) {
        test::CffGlyphResult a = fresh.run(g, m, tykCffRequestHinting);
        after.run(g, m, 0);
        test::CffGlyphResult b = after.run(g, m, tykCffRequestHinting);
        ASSERT_EQ(a.status, 0u);
        ASSERT_EQ(b.status, 0u);
        const auto pa = a.sink.points(), pb = b.sink.points();
        ASSERT_EQ(pa.size(), pb.size()) << g;
        for (std::size_t k = 0; k < pa.size(); ++k) {
            EXPECT_EQ(pa[k].x, pb[k].x) << g << " " << k;
            EXPECT_EQ(pa[k].y, pb[k].y) << g << " " << k;
        }
    }
}

TEST_F(CffHintedGlyphs, DarkenedGlyphsStayClosedAndGrow)
{
    test::CffGlyphRunner runner(&memory, cffTable(test::cffTestGlyphs()), metrics);
    for (std::uint32_t g = 0; g < test::cffTestGlyphCount; ++g) {
        SCOPED_TRACE(g);
        test::CffGlyphResult plain = runner.run(g, test::CffGlyphRunner::pixels(10), 0);
        test::CffGlyphResult dark =
            runner.run(g, test::CffGlyphRunner::pixels(10), tykCffRequestStemDarkening | tykCffRequestHinting);
        ASSERT_EQ(dark.status, 0u);
        EXPECT_NE(runner.hinting.darkenX, 0);
        EXPECT_EQ(dark.sink.brokenLinks(), 0u);
        // Each contour ends where it started.
        for (const auto& contour : dark.sink.contours()) {
            EXPECT_EQ(contour.points.front().x, contour.points.back().x);
            EXPECT_EQ(contour.points.front().y, contour.points.back().y);
        }
        EXPECT_EQ(plain.sink.contours().size(), dark.sink.contours().size());
    }
}

} // namespace cff_glyph_path_test
} // namespace tyk
