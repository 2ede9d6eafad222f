// The rasteriser's output side: LCD padding, the coverage byte, the two LCD
// filters, one-bit packing and the cubic flattener. Filter and packing
// results are checked against straightforward recomputations from a copy of
// the input; flattened polylines against the curve evaluated in double.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "tests/support/text/RecordingPathSink.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "text/services/fonts/raster/tykRasterOutput.h"

namespace tyk {
namespace raster_output_test {

// A bitmap over a vector of bytes, rows of stride bytes.
struct OwnedBitmap {
    std::vector<std::uint8_t> bytes;
    // The bitmap's buffer points into this object's own bytes, so a plain copy of the struct would
    // still point at the first object's storage, and resizing bytes would leave the pointer stale.
    tykCffBitmap bitmap{};

    OwnedBitmap(std::int32_t width, std::int32_t height, std::int32_t stride, std::mt19937& rng)
        : bytes(std::size_t(stride) * std::size_t(height))
    {
        // Drawn as int and narrowed, because the standard does not allow a byte type for
        // uniform_int_distribution. The padding between width and stride is filled too, which lets
        // the tests notice padding that is read or changed.
        std::uniform_int_distribution<int> byte(0, 255);
        for (std::uint8_t& b : bytes)
            b = std::uint8_t(byte(rng));
        bitmap.width = width;
        bitmap.height = height;
        bitmap.stride = stride;
        // The capacity counts whole strides, padding included, not just width times height.
        bitmap.capacity = std::uint32_t(bytes.size());
        bitmap.buffer = bytes.data();
    }
};

TEST(RasterOutput, RoundToThrees)
{
    struct Row {
        std::int32_t v;
    };
    // INT32_MAX - 10 is 2147483637, itself a multiple of 3, so both roundings must return it
    // unchanged. The negative rows tell rounding down from truncation: -4 goes up to -3 and down
    // to -6.
    const Row rows[] = {{0}, {1}, {2}, {3}, {4}, {-1}, {-2}, {-3}, {-4}, {12}, {100}, {-100}, {INT32_MAX - 10}};
    for (const Row& row : rows) {
        const std::int32_t up = tykRoundUp3(row.v), down = tykRoundDown3(row.v);
        SCOPED_TRACE(row.v);
        // A zero remainder works as a test for negative values too, since only the sign of a
        // nonzero remainder differs. Together with the order and distance checks below, it leaves
        // one possible answer for each rounding.
        EXPECT_EQ(up % 3, 0);
        EXPECT_EQ(down % 3, 0);
        EXPECT_GE(up, row.v);
        EXPECT_LE(down, row.v);
        // Widened before subtracting, so that a wrong result far from the input fails the check
        // instead of overflowing it.
        EXPECT_LT(std::int64_t(up) - row.v, 3);
        EXPECT_LT(std::int64_t(row.v) - down, 3);
    }
}

TEST(RasterOutput, LcdPaddingByModeAndFilter)
{
    struct Row {
        tykRasterPixelBounds in;
        std::int32_t mode;
        std::uint32_t flags;
        tykRasterPixelBounds out;
    };
    // Only x is padded, and the padded ends are then rounded outwards to multiples of 3. For -7 to
    // -1, padding 2 gives -9 to 1 and so -9 to 3, while padding 1 gives -8 to 0 and so -9 to 0.
    // Turning the filter off keeps the padding of 2.
    const Row rows[] = {
        // sub-samples 4 to 10: padding 2 gives 0 to 12, padding 1 gives 3 to 12
        {{4, 1, 10, 7}, tykRenderLcd, 0, {0, 1, 12, 7}},
        {{4, 1, 10, 7}, tykRenderLcd, tykFlagLightLcdFilter, {3, 1, 12, 7}},
        {{4, 1, 10, 7}, tykRenderLcd, tykFlagNoLcdFilter, {0, 1, 12, 7}},
        {{-7, -3, -1, 2}, tykRenderLcd, 0, {-9, -3, 3, 2}},
        {{-7, -3, -1, 2}, tykRenderLcd, tykFlagLightLcdFilter, {-9, -3, 0, 2}},
        // other modes and empty bounds are left alone
        {{4, 1, 10, 7}, tykRenderGrey, 0, {4, 1, 10, 7}},
        {{4, 1, 10, 7}, tykRenderMonochrome, tykFlagLightLcdFilter, {4, 1, 10, 7}},
        {{0, 0, 0, 0}, tykRenderLcd, 0, {0, 0, 0, 0}},
        {{5, 0, 5, 3}, tykRenderLcd, 0, {5, 0, 5, 3}},
    };
    for (const Row& row : rows) {
        tykRasterPixelBounds out{};
        tykRasterBounds(&row.in, row.mode, row.flags, &out);
        SCOPED_TRACE(testing::Message() << row.in.x0 << ".." << row.in.x1 << " mode " << row.mode);
        EXPECT_EQ(out.x0, row.out.x0);
        EXPECT_EQ(out.y0, row.out.y0);
        EXPECT_EQ(out.x1, row.out.x1);
        EXPECT_EQ(out.y1, row.out.y1);
    }
    // Bounds at the ends of the 32-bit range are clamped, never wrapped into a
    // narrow or inverted row (the scaler refuses such areas anyway).
    const tykRasterPixelBounds wide{INT32_MIN + 1, 0, INT32_MAX - 1, 1};
    // Padding either end of these bounds by 2 would leave the 32-bit range. The checks do not fix
    // the exact clamped values: each end must lie within about 650 of its limit and still be a
    // multiple of 3.
    tykRasterPixelBounds out{};
    tykRasterBounds(&wide, tykRenderLcd, 0, &out);
    EXPECT_LT(out.x0, -2147483000);
    EXPECT_GT(out.x1, 2147483000);
    EXPECT_LT(out.x0, out.x1);
    EXPECT_EQ(out.x0 % 3, 0);
    EXPECT_EQ(out.x1 % 3, 0);
}

TEST(RasterOutput, CoverageByteIsMonotonicAndRounded)
{
    EXPECT_EQ(tykCoverageByte(0), 0);
    EXPECT_EQ(tykCoverageByte(65536), 255);
    // Half coverage is 127.5 of 255 and has to round up.
    EXPECT_EQ(tykCoverageByte(32768), 128);
    std::uint8_t previous = 0;
    // The end is included because 65536, not 65535, stands for full coverage.
    for (std::uint32_t c = 0; c <= 65536; ++c) {
        const std::uint8_t b = tykCoverageByte(c);
        ASSERT_GE(b, previous) << c;
        // Rounding to the nearest byte is off by at most 0.5; the remaining 0.01 is slack for the
        // comparison in double.
        ASSERT_LE(std::fabs(double(b) - c * 255.0 / 65536.0), 0.51) << c;
        previous = b;
    }
}

// out[j] = (sum of weights[k] * p[j + k - half] + bias) / divisor, outside 0.
std::vector<std::uint8_t> filterRowByHand(const std::vector<std::uint8_t>& row, const std::vector<int>& weights,
                                          int bias, int divisor)
{
    // The weight count is odd, so the middle weight falls on the sample itself: five weights give
    // half = 2, and k = 2 reads p[j].
    const int half = int(weights.size()) / 2;
    std::vector<std::uint8_t> out(row.size());
    for (int j = 0; j < int(row.size()); ++j) {
        int sum = bias;
        for (int k = 0; k < int(weights.size()); ++k) {
            const int at = j + k - half;
            // Neighbours outside the row add nothing, yet the divisor stays the same, so row ends
            // fade. A lone sample of 255 under the five weights becomes (12 * 255 + 18) / 36 = 85.
            if (at >= 0 && at < int(row.size()))
                sum += weights[std::size_t(k)] * row[std::size_t(at)];
        }
        out[std::size_t(j)] = std::uint8_t(sum / divisor);
    }
    return out;
}

TEST(RasterOutput, LcdFiltersMatchTheirWeights)
{
    struct Filter {
        void (*run)(tykCffBitmap*);
        std::vector<int> weights;
        int bias, divisor;
    };
    // Each set of weights adds up to its divisor and the bias is half of it, so the division
    // rounds to nearest and cannot pass 255: (36 * 255 + 18) / 36 is 255 in integers.
    const Filter filters[] = {{tykLcdFilter5, {1, 11, 12, 11, 1}, 18, 36}, {tykLcdFilter3, {2, 2, 2}, 3, 6}};
    struct Shape {
        std::int32_t width, height, stride;
    };
    // rows of 12 sub-samples (a 4-pixel LCD glyph), one-sample rows, padded strides
    const Shape shapes[] = {{12, 5, 12}, {1, 3, 1}, {2, 2, 4}, {3, 1, 3}, {37, 9, 40}, {300, 4, 300}};
    std::mt19937 rng(89);
    for (const Filter& filter : filters) {
        for (const Shape& shape : shapes) {
            OwnedBitmap owned(shape.width, shape.height, shape.stride, rng);
            // The filter overwrites its input, so the expected values have to come from a copy
            // taken first.
            const std::vector<std::uint8_t> before = owned.bytes;
            filter.run(&owned.bitmap);
            for (std::int32_t r = 0; r < shape.height; ++r) {
                const auto begin = before.begin() + std::ptrdiff_t(r) * shape.stride;
                // Cut to the width, so that the random padding bytes count as zero for the last
                // samples rather than as neighbours.
                const std::vector<std::uint8_t> row(begin, begin + shape.width);
                const std::vector<std::uint8_t> want =
                    filterRowByHand(row, filter.weights, filter.bias, filter.divisor);
                for (std::int32_t j = 0; j < shape.width; ++j)
                    ASSERT_EQ(owned.bytes[std::size_t(r) * shape.stride + j], want[std::size_t(j)])
                        << filter.divisor << "-divisor filter, width " << shape.width << " row " << r << " col " << j;
                // bytes past the width are not touched
                for (std::int32_t j = shape.width; j < shape.stride; ++j)
                    ASSERT_EQ(owned.bytes[std::size_t(r) * shape.stride + j], before[std::size_t(r) * shape.stride + j]);
            }
        }
    }
    // A fully covered interior stays 255 under both filters; the padded ends
    // of an LCD row spread the edge without exceeding it.
    for (const Filter& filter : filters) {
        std::vector<std::uint8_t> row = {0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0};
        // These initialisers go by position and depend on the field order of tykCffBitmap.
        tykCffBitmap bitmap{12, 1, 0, 0, 0, 0, 12, 12, row.data()};
        filter.run(&bitmap);
        EXPECT_EQ(row[5], 255);
        EXPECT_EQ(row[6], 255);
        // Both filters give the same edge here: row[1] becomes 85 and row[2] becomes 170.
        EXPECT_GT(row[1], 0);
        EXPECT_LT(row[2], 255);
    }
}

TEST(RasterOutput, MonochromePacksRowsMostSignificantBitFirst)
{
    struct Shape {
        std::int32_t width, height, stride, threshold;
    };
    // The thresholds include both extremes: 0 sets every pixel, and 256 sets none because a byte
    // stops at 255. Widths such as 9 and 17 leave a last byte that is only partly used.
    const Shape shapes[] = {{1, 1, 1, 128}, {8, 3, 8, 128}, {9, 4, 12, 1}, {13, 5, 13, 255},
                            {64, 2, 70, 0},  {17, 7, 17, 200}, {3, 3, 3, 256}};
    std::mt19937 rng(189);
    for (const Shape& shape : shapes) {
        OwnedBitmap owned(shape.width, shape.height, shape.stride, rng);
        // Packing writes over the grey bytes in the same buffer, so the comparison needs the
        // original values.
        const std::vector<std::uint8_t> before = owned.bytes;
        tykMonochrome(shape.threshold, &owned.bitmap);
        // Packed rows follow each other without the old padding: a width of 9 takes 2 bytes,
        // whatever the input stride was.
        const std::int32_t outStride = (shape.width + 7) / 8;
        EXPECT_EQ(owned.bitmap.stride, outStride);
        for (std::int32_t r = 0; r < shape.height; ++r) {
            for (std::int32_t k = 0; k < outStride; ++k) {
                const std::uint8_t got = owned.bytes[std::size_t(r * outStride + k)];
                for (std::int32_t b = 0; b < 8; ++b) {
                    const std::int32_t j = k * 8 + b;
                    // Pixel 0 sits in bit 7 of its byte; in a row of 9, pixel 8 is bit 7 of the
                    // second byte.
                    const bool set = (got >> (7 - b)) & 1;
                    // The width test comes first for two reasons: it requires the unused bits of
                    // the last byte to be zero, and it keeps the lookup from reading padding or
                    // running past the end of the copy.
                    const bool want = j < shape.width && before[std::size_t(r * shape.stride + j)] >= shape.threshold;
                    ASSERT_EQ(set, want) << "width " << shape.width << " row " << r << " pixel " << j;
                }
            }
        }
    }
}

// The cubic at t, in pixels.
struct CurvePoint {
    double x, y;
};
CurvePoint cubicAt(const tykPathElement& c, double t)
{
    const double u = 1 - t;
    // Bernstein weights, which add up to 1 for any t; at t = 0.5 they are 1/8, 3/8, 3/8 and 1/8.
    // They multiply as doubles, so large 16.16 coordinates cannot overflow.
    const double a = u * u * u, b = 3 * u * u * t, d = 3 * u * t * t, e = t * t * t;
    return {(a * c.pt0.x + b * c.pt1.x + d * c.pt2.x + e * c.pt3.x) / 65536.0,
            (a * c.pt0.y + b * c.pt1.y + d * c.pt2.y + e * c.pt3.y) / 65536.0};
}

double distanceToSegment(CurvePoint p, CurvePoint a, CurvePoint b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
    // Projects p onto the line through a and b. A segment of zero length, as a cubic with four
    // equal points can give, would divide by zero, so it is measured as the point a.
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    // Beyond either end the nearest point is that end, not the extended line.
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

CurvePoint pixelsOf(tykPathPoint p) { return {p.x / 65536.0, p.y / 65536.0}; }

tykPathElement cubicOf(double x0, double y0, double x1, double y1, double x2, double y2, double x3, double y3)
{
    // Converts pixels to 16.16, rounding to nearest. Inputs must stay below 32768 in magnitude to
    // fit in 32 bits.
    auto f = [](double v) { return std::int32_t(std::lround(v * 65536.0)); };
    return {{f(x0), f(y0)}, {f(x1), f(y1)}, {f(x2), f(y2)}, {f(x3), f(y3)}, tykPathCubic};
}

// Lines of a flattened cubic: chained from its start to its exact end, every
// vertex on the curve and the curve never far from the polyline.
void expectFollowsCurve(const test::RecordingPathSink& sink, const tykPathElement& cubic, double tolerance)
{
    // Needed before front() and back(), which are undefined on an empty list. A failed ASSERT
    // leaves only this helper; the calling test goes on.
    ASSERT_FALSE(sink.elements.empty());
    EXPECT_EQ(sink.brokenLinks(), 0u);
    EXPECT_EQ(sink.elements.front().pt0.x, cubic.pt0.x);
    EXPECT_EQ(sink.elements.front().pt0.y, cubic.pt0.y);
    EXPECT_EQ(sink.elements.back().pt1.x, cubic.pt3.x);
    EXPECT_EQ(sink.elements.back().pt1.y, cubic.pt3.y);
    // Starts with the curve's first point and gains one end point per line, so the segment from k
    // - 1 to k is the sink's line k - 1.
    std::vector<CurvePoint> polyline{pixelsOf(cubic.pt0)};
    for (const tykPathElement& e : sink.elements) {
        ASSERT_EQ(e.kind, tykPathLine);
        polyline.push_back(pixelsOf(e.pt1));
    }
    constexpr int samples = 2000;
    for (int i = 0; i <= samples; ++i) {
        // The division by samples makes i = 0 and i = 2000 hit t = 0 and t = 1 exactly, so both
        // ends of the curve are measured.
        const CurvePoint p = cubicAt(cubic, double(i) / samples);
        double best = 1e300;
        for (std::size_t k = 1; k < polyline.size(); ++k)
            best = std::min(best, distanceToSegment(p, polyline[k - 1], polyline[k]));
        ASSERT_LE(best, tolerance) << "curve sample " << i;
    }
}

TEST(RasterOutput, FlattenedCubicsFollowTheCurve)
{
    struct Row {
        const char* name;
        tykPathElement cubic;
    };
    const Row rows[] = {
        {"arc", cubicOf(0, 0, 0, 20, 20, 40, 40, 40)},
        {"s-curve", cubicOf(10, 10, 80, 10, 0, 90, 90, 90)},
        {"loop", cubicOf(0, 0, 100, 100, 0, 100, 100, 0)},
        {"cusp", cubicOf(0, 0, 60, 60, 0, 60, 60, 0)},
        {"degenerate", cubicOf(5, 5, 5, 5, 5, 5, 5, 5)},
        {"negative", cubicOf(-50.5, -20.25, -10, 30, 40.75, -60, 10, 10)},
        {"large", cubicOf(0, 0, 0, 900, 900, 900, 900, 0)},
        {"far away", cubicOf(30000, -30000, 30010, -29900, 30100, -29900, 30110, -30000)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        test::RecordingPathSink sink;
        ASSERT_EQ(tykFlattenCubic(&sink, &row.cubic, 0), 1);
        expectFollowsCurve(sink, row.cubic, 0.75);
    }
    // Random small and large curves.
    std::mt19937 rng(2089);
    std::uniform_real_distribution<double> small(-60, 60), large(-2000, 2000);
    for (int i = 0; i < 200; ++i) {
        auto& d = i % 2 == 0 ? small : large;
        // The order in which function arguments are evaluated is unspecified, so the same seed may
        // give different curves on different compilers. The checks hold for any of them.
        const tykPathElement cubic = cubicOf(d(rng), d(rng), d(rng), d(rng), d(rng), d(rng), d(rng), d(rng));
        test::RecordingPathSink sink;
        ASSERT_EQ(tykFlattenCubic(&sink, &cubic, 0), 1);
        expectFollowsCurve(sink, cubic, 0.75);
    }
}

TEST(RasterOutput, FlattenSplitsLargeCurvesAtTheTopLevelOnly)
{
    // A straight, evenly parametrised cubic is flat at once, so the number of
    // lines is the number of pieces the top level cut it into: halves until
    // every piece spans less than 127 pixels.
    const double spans[] = {50, 126, 200, 300, 600, 5000};
    for (double span : spans) {
        SCOPED_TRACE(span);
        // Control points at the thirds make x(t) equal to span * t, so halving the parameter also
        // halves the width of a piece.
        const tykPathElement cubic = cubicOf(0, 0, span / 3, 0, 2 * span / 3, 0, span, 0);
        test::RecordingPathSink sink;
        ASSERT_EQ(tykFlattenCubic(&sink, &cubic, 0), 1);
        std::size_t pieces = 1;
        // For 300 the widths go 300, 150, 75, giving 4 pieces; 126 is never cut, and 5000 ends at
        // 64 pieces of about 78 pixels.
        for (double piece = span; piece >= 127.0; piece /= 2)
            pieces *= 2;
        EXPECT_EQ(sink.elements.size(), pieces);
        // the pieces meet at the even cuts
        for (std::size_t k = 0; k + 1 < sink.elements.size(); ++k)
            EXPECT_NEAR(sink.elements[k].pt1.x / 65536.0, span * double(k + 1) / double(pieces), 1.0 / 128);
        expectFollowsCurve(sink, cubic, 0.01);
    }
    // Past the depth limit nothing is emitted and failure is reported.
    const tykPathElement cubic = cubicOf(0, 0, 1, 1, 2, 2, 3, 3);
    test::RecordingPathSink sink;
    // The last argument is the starting depth: 11 is refused and 10 is still accepted. The refused
    // call comes first because both share one sink, which must still be empty after it.
    EXPECT_EQ(tykFlattenCubic(&sink, &cubic, 11), 0);
    EXPECT_TRUE(sink.elements.empty());
    EXPECT_EQ(tykFlattenCubic(&sink, &cubic, 10), 1);
}

TEST(RasterOutput, FlattenSurvivesCoordinatesAtTheFixedLimits)
{
    // Curves over the whole 16.16 range: every call ends, the lines it
    // emits chain, and a successful one ends on the curve's end point.
    std::mt19937 rng(3089);
    std::uniform_int_distribution<std::int32_t> any(INT32_MIN, INT32_MAX);
    const double start = testsupport::threadCpuSeconds();
    std::size_t lines = 0;
    for (int i = 0; i < 20000; ++i) {
        // Unlike function arguments, a braced list is evaluated left to right, so the draws fill
        // the coordinates in a fixed order.
        tykPathElement cubic{{any(rng), any(rng)}, {any(rng), any(rng)}, {any(rng), any(rng)}, {any(rng), any(rng)},
                             tykPathCubic};
        // Every fourth curve has both inner control points in the same extreme corner, which plain
        // random draws would hardly ever produce.
        if (i % 4 == 0)
            cubic.pt1 = cubic.pt2 = {INT32_MAX, INT32_MIN};
        test::RecordingPathSink sink;
        const std::int32_t ok = tykFlattenCubic(&sink, &cubic, 0);
        // Checked before looking at the result, since the lines emitted ahead of a failure must
        // chain as well.
        ASSERT_EQ(sink.brokenLinks(), 0u);
        // Failure is a permitted outcome for such curves; only a successful call has to reach the
        // end point.
        if (ok == 1) {
            ASSERT_FALSE(sink.elements.empty());
            ASSERT_EQ(sink.elements.back().pt1.x, cubic.pt3.x);
            ASSERT_EQ(sink.elements.back().pt1.y, cubic.pt3.y);
        }
        lines += sink.elements.size();
    }
    // More than one line per call on average, so the test cannot pass by having nearly every call
    // give up without output.
    EXPECT_GT(lines, 20000u);
    // Measured in the thread's CPU time, so other load on the machine counts little, with the
    // limit scaled by the sanitizer factor.
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 60.0 * testsupport::kSanitizerSlowdown);
}

} // namespace raster_output_test
} // namespace tyk
