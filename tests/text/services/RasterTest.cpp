// The glyph rasteriser: exact covered areas under the nonzero rule on the
// cases that break rasterisers (full and half pixels, overlaps, holes, the
// empty glyph), every pixel of random simple polygons against the polygon
// clipped to the pixel's square, the fixed-point row scan against the exact
// per-cell scan on overlaps and crossings inside one pixel, the exact
// crossings of split lines, recording errors at the coordinate limits, the
// area limit on huge outlines without a large allocation, and the cell sums
// taken by glyphs of contours apart against the usual scan.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "tests/support/text/TestMemory.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "text/services/fonts/raster/tykRaster.h"

namespace tyk {
namespace raster_test {

using Poly = std::vector<std::pair<double, double>>;  // pixels

std::int32_t fx(double v) { return std::int32_t(std::lround(v * 65536.0)); }

// A rasteriser over counting memory, and helpers to draw polygons into it.
struct Bench {
    test::TestMemory memory;
    tykStatus status = 0;
    tykRaster raster;
    std::vector<std::uint8_t> bytes;
    tykCffBitmap bitmap{};
    std::int32_t tookCellSums = 0;  // what the last finish chose

    Bench() { tykRasterInit(&raster, &memory, &status); }
    ~Bench() { tykRasterFree(&raster); }

    void move(double x, double y)
    {
        tykPathElement e{};
        e.kind = tykPathMove;
        e.pt0 = raster.current;
        e.pt1 = {fx(x), fx(y)};
        raster.sink.move(&raster.sink, &e);
    }
    void line(double x, double y)
    {
        tykPathElement e{};
        e.kind = tykPathLine;
        e.pt0 = raster.current;
        e.pt1 = {fx(x), fx(y)};
        raster.sink.line(&raster.sink, &e);
    }
    void polygon(const Poly& p)
    {
        move(p[0].first, p[0].second);
        for (std::size_t k = 1; k < p.size(); ++k)
            line(p[k].first, p[k].second);
        line(p[0].first, p[0].second);
    }
    // The contours drawn from a reset, finished and scanned.
    void draw(const std::vector<Poly>& contours)
    {
        tykRasterReset(&raster, false);
        for (const Poly& p : contours)
            polygon(p);
        scan();
    }
    // Finishes and scans into a buffer with a guard byte after the area.
    void scan()
    {
        tykRasterFinish(&raster);
        tookCellSums = raster.cellScan;
        const std::uint64_t area = tykRasterArea(&raster);
        bytes.assign(std::size_t(area) + 1, 0xA5);
        bitmap.buffer = bytes.data();
        bitmap.capacity = std::uint32_t(area);
        tykRasterScan(&raster, &bitmap);
    }
    // The byte of pixel (x, y) in device pixels; 0 outside the bounds.
    int at(std::int32_t x, std::int32_t y) const
    {
        if (x < raster.x0 || x >= raster.x1 || y < raster.y0 || y >= raster.y1)
            return 0;
        return bytes[std::size_t(y - raster.y0) * std::size_t(raster.x1 - raster.x0) + std::size_t(x - raster.x0)];
    }
};

Poly rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }
Poly reversed(Poly p)
{
    std::reverse(p.begin(), p.end());
    return p;
}

TEST(Raster, CoverageCasesOfTheNonzeroRule)
{
    struct Probe {
        std::int32_t x, y;
        int value;
    };
    struct Row {
        const char* name;
        std::vector<Poly> contours;
        std::vector<Probe> probes;
    };
    const Row rows[] = {
        {"full pixels inside a square", {rect(1, 1, 4, 4)}, {{1, 1, 255}, {2, 2, 255}, {3, 3, 255}, {0, 0, 0}}},
        {"half covered by a vertical edge", {rect(1, 1, 2.5, 3)}, {{1, 1, 255}, {2, 1, 128}, {2, 2, 128}}},
        {"half covered by a horizontal edge", {rect(1, 1, 3, 2.5)}, {{1, 1, 255}, {1, 2, 128}, {2, 2, 128}}},
        {"a quarter at a corner", {rect(1.5, 1.5, 3, 3)}, {{1, 1, 64}, {2, 2, 255}, {1, 2, 128}}},
        {"a diagonal halves its pixels", {{{0, 0}, {4, 0}, {4, 4}}}, {{1, 1, 128}, {2, 1, 255}, {1, 2, 0}, {3, 3, 128}}},
        {"clockwise covers the same", {reversed(rect(1, 1, 2.5, 3))}, {{1, 1, 255}, {2, 1, 128}}},
        {"overlapping contours of one orientation",
         {rect(0, 0, 3, 3), rect(1, 1, 4, 4)},
         {{1, 1, 255}, {2, 2, 255}, {0, 0, 255}, {3, 3, 255}, {0, 3, 0}}},
        {"overlapping contours of opposite orientation",
         {rect(0, 0, 3, 3), reversed(rect(1, 1, 4, 4))},
         {{1, 1, 0}, {2, 2, 0}, {0, 0, 255}, {3, 3, 255}}},
        {"a hole", {rect(0, 0, 6, 6), reversed(rect(2, 2, 4, 4))}, {{1, 1, 255}, {2, 2, 0}, {3, 3, 0}, {4, 4, 255}}},
        {"a hole with half-pixel edges",
         {rect(0, 0, 6, 6), reversed(rect(2.5, 2, 4, 4))},
         {{2, 2, 128}, {3, 3, 0}, {1, 3, 255}}},
        {"twice wound stays full", {rect(0, 0, 2, 2), rect(0, 0, 2, 2)}, {{0, 0, 255}, {1, 1, 255}}},
        {"a sliver of an eighth", {rect(0, 0, 2, 0.125)}, {{0, 0, 32}, {1, 0, 32}}},
        {"negative coordinates", {rect(-3, -3, -1.5, -1)}, {{-3, -3, 255}, {-2, -2, 128}, {-1, -1, 0}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bench b;
        tykRasterReset(&b.raster, false);
        for (const Poly& p : row.contours)
            b.polygon(p);
        b.scan();
        ASSERT_EQ(b.status, 0u) << std::hex << b.status;
        EXPECT_EQ(b.bytes.back(), 0xA5) << "wrote past the area";
        for (const Probe& probe : row.probes)
            EXPECT_EQ(b.at(probe.x, probe.y), probe.value) << probe.x << "," << probe.y;
    }
}

TEST(Raster, EmptyGlyphHasZeroBoundsAndWritesNothing)
{
    Bench b;
    tykRasterReset(&b.raster, false);
    b.move(5, 5);  // a move alone draws nothing
    tykRasterFinish(&b.raster);
    EXPECT_EQ(b.raster.x0, 0);
    EXPECT_EQ(b.raster.x1, 0);
    EXPECT_EQ(b.raster.y0, 0);
    EXPECT_EQ(b.raster.y1, 0);
    EXPECT_EQ(tykRasterArea(&b.raster), 0u);
    std::uint8_t guard = 0x5A;
    b.bitmap.buffer = &guard;
    b.bitmap.capacity = 0;
    tykRasterScan(&b.raster, &b.bitmap);
    EXPECT_EQ(guard, 0x5A);
    EXPECT_EQ(b.status, 0u);
}

// Area of polygon p clipped to the square [x, x+1] x [y, y+1].
double clippedArea(const Poly& p, double x, double y)
{
    Poly cur = p;
    auto clip = [&](auto inside, auto cross) {
        Poly out;
        for (std::size_t k = 0; k < cur.size(); ++k) {
            const auto a = cur[k], b = cur[(k + 1) % cur.size()];
            const bool ia = inside(a), ib = inside(b);
            if (ia)
                out.push_back(a);
            if (ia != ib)
                out.push_back(cross(a, b));
        }
        cur = out;
    };
    auto atX = [](double cx) {
        return [cx](std::pair<double, double> a, std::pair<double, double> b) {
            return std::pair<double, double>{cx, a.second + (cx - a.first) * (b.second - a.second) / (b.first - a.first)};
        };
    };
    auto atY = [](double cy) {
        return [cy](std::pair<double, double> a, std::pair<double, double> b) {
            return std::pair<double, double>{a.first + (cy - a.second) * (b.first - a.first) / (b.second - a.second), cy};
        };
    };
    clip([&](auto q) { return q.first >= x; }, atX(x));
    clip([&](auto q) { return q.first <= x + 1; }, atX(x + 1));
    clip([&](auto q) { return q.second >= y; }, atY(y));
    clip([&](auto q) { return q.second <= y + 1; }, atY(y + 1));
    double a = 0;
    for (std::size_t k = 0; k < cur.size(); ++k) {
        const auto u = cur[k], v = cur[(k + 1) % cur.size()];
        a += u.first * v.second - v.first * u.second;
    }
    return std::fabs(a) / 2;
}

TEST(Raster, RandomSimplePolygonsCoverTheirExactArea)
{
    std::mt19937 rng(89);
    std::uniform_real_distribution<double> angleJitter(0.0, 1.0), radius(0.5, 9.0), centre(-3.0, 14.0);
    for (int round = 0; round < 60; ++round) {
        // A star-shaped polygon around a centre: simple, one orientation.
        const int n = 3 + round % 12;
        const double cx = centre(rng), cy = centre(rng);
        Poly p;
        for (int k = 0; k < n; ++k) {
            const double a = (k + angleJitter(rng) * 0.8) * 2 * M_PI / n;
            const double r = radius(rng);
            p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
        }
        if (round % 2)
            p = reversed(p);
        // Coordinates as the rasteriser sees them.
        for (auto& q : p)
            q = {fx(q.first) / 65536.0, fx(q.second) / 65536.0};
        Bench b;
        tykRasterReset(&b.raster, false);
        b.polygon(p);
        b.scan();
        ASSERT_EQ(b.status, 0u);
        SCOPED_TRACE(round);
        double total = 0, expected = 0;
        for (std::int32_t y = b.raster.y0; y < b.raster.y1; ++y)
            for (std::int32_t x = b.raster.x0; x < b.raster.x1; ++x) {
                const double exact = clippedArea(p, x, y);
                EXPECT_NEAR(b.at(x, y), exact * 255.0, 1.0) << x << "," << y;
                total += b.at(x, y);
                expected += exact * 255.0;
            }
        EXPECT_NEAR(total, expected, 0.01 * expected + 2);
    }
}

// Every byte of the drawing scanned twice: by the fixed-point accumulator
// (with the exact scan taking the rows it cannot do) and by the exact
// per-cell scan alone. They may differ by the rounding of one unit.
void expectScansAgree(const std::vector<Poly>& contours)
{
    Bench fast, exact;
    exact.raster.exactScan = 1;
    for (Bench* b : {&fast, &exact}) {
        b->draw(contours);
        ASSERT_EQ(b->status, 0u) << std::hex << b->status;
        EXPECT_EQ(b->bytes.back(), 0xA5) << "wrote past the area";
    }
    ASSERT_EQ(fast.bytes.size(), exact.bytes.size());
    int worst = 0;
    long total = 0, exactTotal = 0;
    for (std::size_t k = 0; k + 1 < fast.bytes.size(); ++k) {
        worst = std::max(worst, std::abs(int(fast.bytes[k]) - int(exact.bytes[k])));
        total += fast.bytes[k];
        exactTotal += exact.bytes[k];
    }
    EXPECT_LE(worst, 1);
    EXPECT_GT(exactTotal, 0);
    EXPECT_NEAR(double(total), double(exactTotal), 0.001 * double(exactTotal) + 2);
}

TEST(Raster, AccumulatorAgreesWithTheExactScan)
{
    // Pixel-sized shapes where windings of 2, cancelling windings and
    // pieces crossing inside one pixel meet in a cell.
    Poly zigzag{{0.1, 0.1}};  // 20 teeth inside one pixel: more pieces than the cell room
    for (int k = 0; k < 20; ++k)
        zigzag.push_back({0.1 + 0.04 * (k + 0.5), k % 2 ? 0.2 : 0.9});
    zigzag.push_back({0.95, 0.05});
    // 40 slivers in one row starting in ever later pixels: the winding
    // steps they leave pile up past what the profile holds.
    std::vector<Poly> slivers;
    for (int k = 0; k < 40; ++k)
        slivers.push_back(rect(0.3 + k * 0.5, 0.02 * k + 0.01, 25.7 + k * 0.5, 0.02 * k + 0.015));
    struct Row {
        const char* name;
        std::vector<Poly> contours;
    };
    const Row rows[] = {
        {"a bow tie crossing inside one pixel", {{{1.1, 1.2}, {1.9, 1.8}, {1.9, 1.2}, {1.1, 1.8}}}},
        {"a bow tie across pixels", {{{0.3, 0.2}, {3.7, 2.9}, {3.6, 0.4}, {0.2, 3.1}}}},
        {"a stem thinner than a pixel", {rect(1.2, 0.5, 1.7, 4.5)}},
        {"two stems in one pixel, opposite windings", {rect(1.1, 0.5, 1.3, 4.5), reversed(rect(1.6, 0.3, 1.9, 4.2))}},
        {"overlap of one orientation inside a pixel", {rect(1.1, 1.1, 1.6, 1.6), rect(1.3, 1.3, 1.9, 1.9)}},
        {"overlap of opposite orientation inside a pixel",
         {rect(1.1, 1.1, 1.6, 1.6), reversed(rect(1.3, 1.3, 1.9, 1.9))}},
        {"slanted overlaps crossing in pixels",
         {{{0.2, 0.1}, {4.8, 0.6}, {4.3, 3.9}, {0.6, 3.3}}, {{0.9, 0.3}, {3.9, 4.4}, {0.1, 2.6}}}},
        {"a five-pointed star wound twice in the middle",
         {{{2.5, 0.2}, {3.9, 4.6}, {0.2, 1.9}, {4.8, 1.9}, {1.1, 4.6}}}},
        {"a tip turning inside a pixel", {{{0.2, 2.9}, {1.5, 0.3}, {2.8, 2.9}, {1.5, 2.2}}}},
        {"more pieces in a pixel than the cell holds", {zigzag}},
        {"more winding steps in a row than the profile holds", slivers},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        expectScansAgree(row.contours);
    }
    // Random self-crossing polygons of either orientation, several at once.
    std::mt19937 rng(8989);
    std::uniform_real_distribution<double> coord(-2.0, 9.0);
    for (int round = 0; round < 80; ++round) {
        SCOPED_TRACE(round);
        std::vector<Poly> contours(1 + round % 3);
        for (Poly& p : contours) {
            const int n = 3 + int(rng() % 9);
            for (int k = 0; k < n; ++k)
                p.push_back({coord(rng), coord(rng)});
        }
        expectScansAgree(contours);
    }
}

TEST(Raster, CellsOfManySharedPiecesAgreeWithTheExactScan)
{
    // A zigzag of t teeth inside one pixel: its 2t + 1 pieces share heights
    // and touch only at the tips, so they can be ordered left to right up
    // to the cell's room and are taken band by band past it. Tall teeth
    // reach over each other's heights; short ones stack in the cell.
    struct Row {
        int teeth;
        double low, high;  // tip heights inside the pixel
    };
    const Row rows[] = {{2, 0.2, 0.9}, {3, 0.15, 0.85}, {4, 0.1, 0.95}, {5, 0.3, 0.7},
                        {6, 0.12, 0.88}, {7, 0.25, 0.8}, {8, 0.05, 0.6}, {9, 0.4, 0.9}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.teeth);
        const double step = 0.8 / (2 * row.teeth);
        Poly zigzag{{1.1, 1.05}};
        for (int k = 0; k < 2 * row.teeth; ++k)
            zigzag.push_back({1.1 + step * (k + 1), 1.0 + (k % 2 ? row.low : row.high)});
        zigzag.push_back({1.95, 1.02});
        expectScansAgree({zigzag});
        // The same over a winding left by a stem in the cell on the left,
        // and mirrored, so that the ordered pieces also take winding to 2
        // and back.
        expectScansAgree({zigzag, rect(0.2, 1.0, 0.9, 2.0)});
        Poly mirrored;
        for (const auto& [x, y] : zigzag)
            mirrored.push_back({3.0 - x, y});
        expectScansAgree({mirrored, zigzag});
    }
}

TEST(Raster, RowsOfScatteredPiecesAgreeWithTheExactScan)
{
    // n slivers inside one pixel row, in columns chosen at random and drawn
    // in a random order, so that the row's pieces reach the scan in every
    // order for each count from 2 to 18: each sliver is covered exactly.
    std::mt19937 rng(1989);
    for (int n = 1; n <= 9; ++n) {
        for (int round = 0; round < 12; ++round) {
            SCOPED_TRACE(testing::Message() << n << " slivers, round " << round);
            std::vector<int> columns(24);
            std::iota(columns.begin(), columns.end(), 0);
            std::shuffle(columns.begin(), columns.end(), rng);
            std::vector<Poly> contours;
            std::vector<std::pair<int, double>> expected;  // column, covered fraction
            std::uniform_real_distribution<double> edge(0.05, 0.45), height(0.1, 0.9);
            for (int k = 0; k < n; ++k) {
                const double x0 = columns[k] + edge(rng), x1 = columns[k] + 0.5 + edge(rng);
                const double y0 = 2.0 + height(rng) * 0.4, y1 = 2.5 + height(rng) * 0.5;
                // Slanted every other time, so that a sliver's pieces also
                // differ in their lower heights.
                const double lean = round % 2 ? 0.04 : 0.0;
                contours.push_back({{x0, y0}, {x1, y0}, {x1 + lean, y1}, {x0 + lean, y1}});
                expected.push_back({columns[k], (x1 - x0) * (y1 - y0)});
            }
            expectScansAgree(contours);
            Bench b;
            for (const Poly& p : contours)
                b.polygon(p);
            b.scan();
            ASSERT_EQ(b.status, 0u);
            for (const auto& [column, fraction] : expected)
                EXPECT_NEAR(b.at(column, 2), fraction * 255.0, 1.0) << "column " << column;
        }
    }
}

TEST(Raster, ProfilesNearTheirRoomAgreeWithTheExactScan)
{
    // n thin slivers stacked in one row, each starting and ending a pixel
    // later than the one below, leave 2n + 1 winding steps between the last
    // start and the first end: around the profile's room the row is still
    // scanned in fixed point with every step checked, and past it by the
    // exact scan.
    for (const int n : {28, 29, 30, 31, 32, 33}) {
        SCOPED_TRACE(n);
        std::vector<Poly> slivers;
        for (int k = 0; k < n; ++k) {
            const double y0 = 0.01 + 0.03 * k;
            // Every third one wound the other way, so that the windings
            // also return to zero between steps.
            const Poly sliver = rect(0.3 + k, y0, 40.7 + k, y0 + 0.012);
            slivers.push_back(k % 3 == 2 ? reversed(sliver) : sliver);
        }
        expectScansAgree(slivers);
    }
}

// A ring: an outer polygon of n points around a centre and an inner one
// wound the other way (or the same way, doubling the winding inside).
std::vector<Poly> ring(double cx, double cy, double outer, double inner, int n, double turn, bool reverse,
                       bool innerSame)
{
    Poly out, in;
    for (int k = 0; k < n; ++k) {
        const double a = turn + k * 2 * M_PI / n;
        out.push_back({cx + outer * std::cos(a), cy + outer * std::sin(a)});
        in.push_back({cx + inner * std::cos(a), cy + inner * std::sin(a)});
    }
    if (!innerSame)
        in = reversed(in);
    if (reverse)
        out = reversed(out), in = reversed(in);
    return {out, in};
}

TEST(Raster, RingsAndMixedWindingsAgreeWithTheExactScan)
{
    // Cells whose winding is 1 and 2 only, 0 and 1 or 0 and -1 only, and
    // the hard ones mixing 0 with 2, or -1 with 1, beside each other in
    // the same rows.
    const Poly slant{{0.3, 0.2}, {6.7, 0.6}, {6.2, 5.9}, {0.6, 5.3}};
    struct Row {
        const char* name;
        std::vector<Poly> contours;
    };
    const Row rows[] = {
        {"a bar over an oval, wound the same way: winding 2 inside, 1 and 2 at its edges",
         {ring(4.0, 4.0, 3.6, 2.1, 24, 0.1, false, false)[0], rect(0.2, 3.3, 7.8, 4.6)}},
        {"the bar ending inside the oval's stroke", {ring(4.0, 4.0, 3.6, 2.1, 24, 0.1, false, false)[0],
                                                      ring(4.0, 4.0, 3.6, 2.1, 24, 0.1, false, false)[1],
                                                      rect(1.15, 3.3, 6.45, 4.6)}},
        {"coincident edges, same sense", {rect(1.25, 1.25, 4.5, 4.5), rect(1.25, 2.5, 4.5, 6.75)}},
        {"coincident edges, opposite senses", {rect(1.25, 1.25, 4.5, 4.5), reversed(rect(1.25, 2.5, 4.5, 6.75))}},
        {"edges meeting inside a pixel, opposite senses", {rect(1.3, 1.2, 3.6, 4.4), reversed(rect(3.6, 1.7, 5.8, 4.1))}},
        {"winding 2 beside winding -1", {rect(0.4, 0.4, 3.3, 5.6), rect(1.5, 1.4, 3.7, 4.3),
                                         reversed(rect(3.7, 0.9, 6.6, 5.1))}},
        {"winding 3 over a hole", {slant, slant, slant, reversed(rect(2.2, 2.2, 4.1, 3.9))}},
        {"a stem of winding 2 thinner than a pixel", {rect(1.2, 0.5, 1.7, 4.5), rect(1.3, 0.7, 1.6, 4.1)}},
        {"a star wound twice in the middle under a square wound the other way",
         {{{2.5, 0.2}, {3.9, 4.6}, {0.2, 1.9}, {4.8, 1.9}, {1.1, 4.6}}, reversed(rect(1.4, 1.3, 3.45, 3.6))}},
        {"a ring inside a ring, same winding", ring(5.0, 5.0, 4.4, 1.3, 40, 0.0, true, true)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        expectScansAgree(row.contours);
    }
    // Random rings of either orientation, inner contours wound either way,
    // overlapping each other: windings from -3 to 3 meet in cells.
    std::mt19937 rng(1981);
    std::uniform_real_distribution<double> centre(0.0, 9.0), size(1.0, 5.0), turn(0.0, 1.0);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        std::vector<Poly> contours;
        for (int k = 0; k < 1 + round % 4; ++k) {
            const double cx = centre(rng), cy = centre(rng), outer = size(rng);
            const double inner = outer * (0.2 + 0.6 * turn(rng)), start = turn(rng);
            const int n = 5 + int(rng() % 28);
            const bool reverse = rng() % 2 == 0, innerSame = rng() % 3 == 0;
            for (Poly& p : ring(cx, cy, outer, inner, n, start, reverse, innerSame))
                contours.push_back(std::move(p));
        }
        expectScansAgree(contours);
    }
}

TEST(Raster, SplitLinePointsAreTheExactCrossings)
{
    // Every point a line is split at lies on a pixel boundary, in order,
    // with its other coordinate the exact crossing rounded toward the
    // line's start (long lines make the quotients large).
    struct Row {
        const char* name;
        tykPathPoint from, to;
    };
    const Row rows[] = {
        {"a short rising line", {0x18000, 0x8000}, {0x5C000, 0x3A000}},
        {"a falling line to the left", {0x5C123, 0x3A456}, {0x18789, -0x8ABC}},
        {"a long shallow line", {-0x3FFF0000, 5}, {0x3FFF1234, 0x7654321}},
        {"a long steep line", {0x1234567, -0x3FFE0001}, {-0x2345678, 0x3FFD0003}},
        {"through pixel corners", {0, 0}, {0x100000, 0x100000}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bench b;
        tykRasterReset(&b.raster, false);
        tykRasterSplitLine(&b.raster, row.from, row.to);
        ASSERT_EQ(b.status, 0u);
        const std::int64_t sx = row.to.x < row.from.x ? -1 : 1, sy = row.to.y < row.from.y ? -1 : 1;
        const std::int64_t u0 = sx * row.from.x, v0 = sy * row.from.y;
        const std::int64_t du = sx * row.to.x - u0, dv = sy * row.to.y - v0;
        const auto* points = static_cast<const tykPathPoint*>(b.raster.points.data);
        const std::uint32_t count = b.raster.points.count;
        ASSERT_GT(count, 0u);
        std::int64_t lastU = u0, lastV = v0;
        int wrong = 0;
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::int64_t u = sx * points[k].x, v = sy * points[k].y;
            if (u < lastU || v < lastV)
                ++wrong;
            lastU = u;
            lastV = v;
            const bool onColumn = u % 65536 == 0, onRow = v % 65536 == 0;
            const bool exactV = onColumn && du > 0 &&
                                v == v0 + std::int64_t((__int128(u - u0) * dv) / du);
            const bool exactU = onRow && dv > 0 &&
                                u == u0 + std::int64_t((__int128(v - v0) * du) / dv);
            if (!exactV && !exactU)
                ++wrong;
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(Raster, RecordingRefusesWhatItCannotHold)
{
    struct Row {
        const char* name;
        Poly path;
        tykStatus code;
    };
    const double top = 32767.5;  // within a pixel of the largest 16.16 value
    const Row rows[] = {
        {"a line ending within a pixel of the largest value", {{0, 0}, {top, 10}, {0, 10}}, tykRasterLineAtLimit},
        {"a line ending within a pixel of the smallest value", {{0, 0}, {10, -top}, {0, 10}}, tykRasterLineAtLimit},
        {"a line whose extent overflows", {{-30000, 0}, {30000, 5}, {-30000, 5}}, tykRasterLineExtent},
        {"an area past the coverage limit", {{0, 0}, {5000, 0}, {5000, 5000}, {0, 5000}}, tykRasterTooLarge},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bench b;
        b.memory.largest = std::size_t(64) << 20;
        tykRasterReset(&b.raster, false);
        const double start = testsupport::threadCpuSeconds();
        b.polygon(row.path);
        tykRasterFinish(&b.raster);
        EXPECT_EQ(b.status, row.code) << std::hex << b.status;
        EXPECT_EQ(tykRasterArea(&b.raster), 0u);
        EXPECT_LT(testsupport::threadCpuSeconds() - start, 5.0 * testsupport::kSanitizerSlowdown);
    }
    // Scanning into a bitmap smaller than the area.
    Bench b;
    tykRasterReset(&b.raster, false);
    b.polygon(rect(0, 0, 4, 4));
    tykRasterFinish(&b.raster);
    std::uint8_t small[15];
    b.bitmap.buffer = small;
    b.bitmap.capacity = sizeof small;
    tykRasterScan(&b.raster, &b.bitmap);
    EXPECT_EQ(b.status, tykRasterCapacity);
}

TEST(Raster, ReusesItsListsAcrossGlyphsAndStaysExact)
{
    // The same square drawn after glyphs that used higher and lower rows:
    // lists left from earlier glyphs never leak pieces into later ones.
    Bench b;
    const Poly glyphs[] = {rect(0, 100, 3, 103), rect(0, -50, 2, 40), rect(0, 0, 1.5, 2)};
    for (const Poly& g : glyphs) {
        tykRasterReset(&b.raster, false);
        b.polygon(g);
        b.scan();
        ASSERT_EQ(b.status, 0u);
    }
    EXPECT_EQ(b.at(0, 0), 255);
    EXPECT_EQ(b.at(1, 1), 128);
    EXPECT_EQ(b.raster.y1, 2);
    const std::size_t live = b.memory.live;
    tykRasterFree(&b.raster);
    EXPECT_LT(b.memory.live, live);
    EXPECT_EQ(b.memory.live, 0u);
    tykRasterInit(&b.raster, &b.memory, &b.status);  // the bench frees it again
}

TEST(Raster, ManyContoursWithinTime)
{
    // A megabyte-sized path: 20,000 small squares over a 500 x 500 area.
    Bench b;
    tykRasterReset(&b.raster, false);
    const double start = testsupport::threadCpuSeconds();
    for (int k = 0; k < 20000; ++k) {
        const double x = (k % 250) * 2.0 + 0.25, y = (k / 250) * 2.0 + 0.25;
        b.polygon(rect(x, y, x + 1.5, y + 1.5));
    }
    b.scan();
    ASSERT_EQ(b.status, 0u);
    // Each square covers three quarters squared of its corner pixels.
    const int corner = tykCoverageByte(std::uint32_t(0.75 * 0.75 * 65536));
    EXPECT_EQ(b.at(0, 0), corner);
    EXPECT_EQ(b.at(1, 1), corner);
    EXPECT_EQ(b.at(2, 0), corner);
    EXPECT_EQ(b.at(499, 159), corner);
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 10.0 * testsupport::kSanitizerSlowdown);
}

TEST(Raster, PointLimitFillsTheListThenRefuses)
{
    // A zigzag inside the area limit whose lines cross 4,000 columns each:
    // past four million points the recording stops exactly at the limit.
    Bench b;
    b.memory.largest = std::size_t(64) << 20;
    tykRasterReset(&b.raster, false);
    const double start = testsupport::threadCpuSeconds();
    b.move(0, 0.5);
    for (int k = 1; k <= 1100 && b.status == 0; ++k)
        b.line(k % 2 ? 4000.0 : 0.0, 0.5 + k);
    tykRasterFinish(&b.raster);
    EXPECT_EQ(b.status, tykRasterTooLarge) << std::hex << b.status;
    EXPECT_EQ(b.raster.points.count, tykRasterPointLimit);
    EXPECT_EQ(tykRasterArea(&b.raster), 0u);
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 20.0 * testsupport::kSanitizerSlowdown);
}

// Collects the line ends a flattener hands to its sink (the sink first, so
// that the callback finds the list).
struct LineEndSink {
    tykPathSink sink;
    std::vector<tykPathPoint>* ends;
};
struct LineEnds {
    std::vector<tykPathPoint> ends;
    LineEndSink collector{{nullptr, [](tykPathSink* s, const tykPathElement* e) {
                               reinterpret_cast<LineEndSink*>(s)->ends->push_back(e->pt1);
                           }, nullptr, nullptr},
                          &ends};
    tykPathSink* sink() { return &collector.sink; }
};

TEST(Raster, CurvesRecordTheFlattenersLines)
{
    // The rasteriser flattens curves itself: its points equal those of the
    // same lines drawn one by one from tykFlattenCubic's output.
    struct Row {
        const char* name;
        std::int32_t kind;
        double x0, y0, x1, y1, x2, y2, x3, y3;  // pixels; a quadratic ends at x2, y2
    };
    const Row rows[] = {
        {"a glyph-sized arc", tykPathCubic, 1.2, 0.3, 5.5, 0.3, 9.8, 4.1, 9.8, 9.6},
        {"an inflected stroke", tykPathCubic, 0.1, 0.1, 12.0, 3.0, -4.0, 7.0, 8.0, 11.9},
        {"a curve within one pixel", tykPathCubic, 3.1, 3.1, 3.4, 3.9, 3.6, 3.2, 3.9, 3.8},
        {"a 300-pixel curve, halved in 16.16 first", tykPathCubic, -150, 0, -150, 200, 150, 200, 150, 0},
        {"all four points equal", tykPathCubic, 2.5, 2.5, 2.5, 2.5, 2.5, 2.5, 2.5, 2.5},
        {"a quadratic", tykPathQuadratic, 0.5, 7.5, 6.0, -3.0, 11.5, 7.5, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        tykPathElement curve{};
        curve.kind = row.kind;
        curve.pt0 = {fx(row.x0), fx(row.y0)};
        curve.pt1 = {fx(row.x1), fx(row.y1)};
        curve.pt2 = {fx(row.x2), fx(row.y2)};
        curve.pt3 = {fx(row.x3), fx(row.y3)};
        Bench direct, byLines;
        tykRasterReset(&direct.raster, false);
        tykRasterReset(&byLines.raster, false);
        direct.move(row.x0, row.y0);
        byLines.move(row.x0, row.y0);
        LineEnds flat;
        if (row.kind == tykPathQuadratic) {
            direct.raster.sink.quadratic(&direct.raster.sink, &curve);
            const tykPathElement cubic = tykRaisedQuad(curve.pt0, &curve);
            ASSERT_EQ(tykFlattenCubic(flat.sink(), &cubic, 0), 1);
        } else {
            direct.raster.sink.cubic(&direct.raster.sink, &curve);
            ASSERT_EQ(tykFlattenCubic(flat.sink(), &curve, 0), 1);
        }
        ASSERT_FALSE(flat.ends.empty());
        for (const tykPathPoint& end : flat.ends) {
            tykPathElement e{};
            e.kind = tykPathLine;
            e.pt0 = byLines.raster.current;
            e.pt1 = end;
            byLines.raster.sink.line(&byLines.raster.sink, &e);
        }
        EXPECT_EQ(direct.raster.current.x, flat.ends.back().x);
        EXPECT_EQ(direct.raster.current.y, flat.ends.back().y);
        tykRasterFinish(&direct.raster);
        tykRasterFinish(&byLines.raster);
        ASSERT_EQ(direct.status, 0u);
        ASSERT_EQ(byLines.status, 0u);
        const auto* a = static_cast<const tykPathPoint*>(direct.raster.points.data);
        const auto* b = static_cast<const tykPathPoint*>(byLines.raster.points.data);
        ASSERT_EQ(direct.raster.points.count, byLines.raster.points.count);
        int differ = 0;
        for (std::uint32_t k = 0; k < direct.raster.points.count; ++k)
            differ += a[k].x != b[k].x || a[k].y != b[k].y;
        EXPECT_EQ(differ, 0);
    }
}

} // namespace raster_test
} // namespace tyk

namespace tyk {
namespace raster_test {

// The drawing recorded as usual and with lines kept first: the same bytes
// either way, and whether the kept lines took the cell sums.
struct TwoWays {
    Bench usual, kept;
    explicit TwoWays(const std::vector<Poly>& contours)
    {
        kept.raster.cellsFirst = 1;
        usual.draw(contours);
        kept.draw(contours);
    }
    void expectSame() const
    {
        ASSERT_EQ(usual.status, 0u) << std::hex << usual.status;
        ASSERT_EQ(kept.status, 0u) << std::hex << kept.status;
        EXPECT_EQ(usual.raster.x0, kept.raster.x0);
        EXPECT_EQ(usual.raster.y0, kept.raster.y0);
        EXPECT_EQ(usual.raster.x1, kept.raster.x1);
        EXPECT_EQ(usual.raster.y1, kept.raster.y1);
        EXPECT_EQ(kept.bytes.back(), 0xA5) << "wrote past the area";
        EXPECT_TRUE(usual.bytes == kept.bytes) << "the cell sums differ from the usual scan";
        EXPECT_GT(std::accumulate(kept.bytes.begin(), kept.bytes.end() - 1, 0L), 0L);
    }
};

TEST(Raster, CellSumsTakeOnlyContoursApartAndEqualTheUsualScan)
{
    struct Row {
        const char* name;
        std::vector<Poly> contours;
        bool cellSums;
    };
    const Row rows[] = {
        {"a square", {rect(1.2, 1.3, 4.7, 4.1)}, true},
        {"a stem thinner than a pixel", {rect(1.2, 0.5, 1.7, 4.5)}, true},
        {"a triangle on a level base", {{{0.3, 0.6}, {5.9, 0.6}, {2.2, 4.8}}}, true},
        {"a diamond whose sides meet at points", {{{2.5, 0.1}, {4.9, 2.5}, {2.5, 4.9}, {0.1, 2.5}}}, true},
        {"a level step in the middle of a side",
         {{{0.5, 0.5}, {4.5, 0.5}, {4.5, 2.3}, {3.2, 2.3}, {3.2, 4.5}, {0.5, 4.5}}},
         true},
        {"contours of both orientations a pixel apart", {rect(0.2, 0.2, 2.4, 2.4), reversed(rect(3.6, 0.3, 5.5, 2.9))},
         true},
        {"contours one above the other", {rect(0.2, 0.2, 6.4, 1.4), rect(0.5, 2.6, 3.5, 5.9)}, true},
        {"negative coordinates", {rect(-3.3, -3.1, -1.5, -1)}, true},
        {"pixel-aligned edges", {rect(1, 1, 4, 3), rect(6, 1, 7, 2)}, true},
        // Chosen, then found too large for the cells kept: scanned as usual.
        {"a square of 90,000 pixels", {rect(0.5, 0.5, 300.5, 300.5)}, true},
        {"contours sharing a column of pixels", {rect(0.2, 0.2, 2.4, 2.4), rect(2.6, 0.2, 4.4, 2.4)}, false},
        {"overlapping contours", {rect(0, 0, 3, 3), rect(1, 1, 4, 4)}, false},
        {"a hole", {rect(0, 0, 6, 6), reversed(rect(2, 2, 4, 4))}, false},
        {"a bow tie", {{{0.3, 0.2}, {3.7, 2.9}, {3.6, 0.4}, {0.2, 3.1}}}, false},
        {"a figure of eight rising and falling once, its sides crossing",
         {{{2, 0}, {0.5, 1}, {3.5, 3}, {2, 4}, {0.5, 3}, {3.5, 1}}},
         false},
        {"sides crossing just above a level base", {{{0, 0}, {4, 0}, {0.5, 3}, {3.5, 3}}}, false},
        {"a contour wound twice", {{{1, 0.5}, {3, 2}, {1, 3.5}, {0.2, 2}, {1, 0.5}, {3, 2}, {1, 3.5}, {0.2, 2}}}, false},
        {"a five-pointed star", {{{2.5, 0.2}, {3.9, 4.6}, {0.2, 1.9}, {4.8, 1.9}, {1.1, 4.6}}}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const TwoWays drawn(row.contours);
        drawn.expectSame();
        EXPECT_EQ(drawn.kept.tookCellSums, row.cellSums ? 1 : 0);
        EXPECT_EQ(drawn.usual.tookCellSums, 0);
    }
    // Random convex polygons, several apart from one another or not: the
    // bytes never depend on the way taken.
    std::mt19937 rng(4521);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int summed = 0;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        std::vector<Poly> contours(1 + round % 3);
        for (std::size_t c = 0; c < contours.size(); ++c) {
            const double cx = 4 + (round % 2 ? 9.0 : 2.5) * double(c) + unit(rng), cy = 4 + unit(rng);
            const double rx = 0.4 + 3 * unit(rng), ry = 0.4 + 3 * unit(rng);
            const int n = 3 + int(unit(rng) * 30);
            for (int k = 0; k < n; ++k) {
                const double a = 2 * M_PI * (k + 0.3 * unit(rng)) / n;
                contours[c].push_back({cx + rx * std::cos(a), cy + ry * std::sin(a)});
            }
            if (unit(rng) < 0.5)
                contours[c] = reversed(contours[c]);
        }
        const TwoWays drawn(contours);
        drawn.expectSame();
        summed += drawn.kept.tookCellSums;
    }
    // Lone contours and those drawn far apart take the sums.
    EXPECT_GT(summed, 100);
}

TEST(Raster, CellSumsOfManyContoursWithinTime)
{
    // 20,000 squares apart: past a glyph's worth of kept contours the
    // drawing is recorded as usual, in time, and scans the same.
    std::vector<Poly> squares;
    for (int k = 0; k < 20000; ++k) {
        const double x = (k % 250) * 2.0 + 0.25, y = (k / 250) * 2.0 + 0.25;
        squares.push_back(rect(x, y, x + 1.5, y + 1.5));
    }
    const double start = testsupport::threadCpuSeconds();
    const TwoWays drawn(squares);
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 20.0 * testsupport::kSanitizerSlowdown);
    drawn.expectSame();
    EXPECT_EQ(drawn.kept.tookCellSums, 0);
}

TEST(Raster, CellSumsOfHugeContoursWithinTime)
{
    struct Row {
        const char* name;
        int teeth;
        double far, near;  // the zigzag's x
        bool cellSums;
    };
    // A contour of 300,000 lines rising once (its rising side a zigzag) and
    // falling once, 100 x 240 pixels: the cell sums, in time. The same with
    // teeth 4,000 pixels wide passes the point limit while being kept, and
    // is then recorded as usual up to the refusal.
    const Row rows[] = {{"300,000 lines in 100 x 240 pixels", 150000, 100.0, 99.2, true},
                        {"lines past the point limit", 1100, 4000.0, 1.0, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Poly zigzag{{1, 0.5}};
        for (int k = 1; k <= 2 * row.teeth; ++k)
            zigzag.push_back({k % 2 ? row.far : row.near, 0.5 + 240.0 * k / (2 * row.teeth)});
        zigzag.push_back({0.5, 240.5});
        Bench usual, kept;
        usual.memory.largest = kept.memory.largest = std::size_t(64) << 20;
        kept.raster.cellsFirst = 1;
        double seconds[2];
        int which = 0;
        for (Bench* b : {&usual, &kept}) {
            tykRasterReset(&b->raster, false);
            const double start = testsupport::threadCpuSeconds();
            b->polygon(zigzag);
            if (row.cellSums) {
                b->scan();
            } else {
                tykRasterFinish(&b->raster);
                b->tookCellSums = b->raster.cellScan;
            }
            seconds[which++] = testsupport::threadCpuSeconds() - start;
        }
        EXPECT_EQ(kept.tookCellSums, row.cellSums ? 1 : 0);
        EXPECT_LT(seconds[1], 20.0 * testsupport::kSanitizerSlowdown);
        if (row.cellSums) {
            ASSERT_EQ(kept.status, 0u) << std::hex << kept.status;
            EXPECT_TRUE(usual.bytes == kept.bytes);
        } else {
            EXPECT_EQ(kept.status, tykRasterTooLarge) << std::hex << kept.status;
            EXPECT_EQ(kept.status, usual.status);
            EXPECT_EQ(kept.raster.points.count, usual.raster.points.count);
        }
    }
}

} // namespace raster_test
} // namespace tyk
