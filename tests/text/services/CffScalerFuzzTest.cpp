// Hostile input to the glyph scaler and the rasteriser: mutated CFF fonts
// rendered in all three modes with random flags and asked for outlines in
// the four formats at random matrices; random move, line, quadratic and
// cubic streams with coordinates up to the 16.16 limits straight into the
// rasteriser, where the coordinate errors must fire and nothing may
// overflow. No request may ask memory for more than the coverage limit.
// A fixed seed; ZINTH_TYK_GLYPH_FUZZ_ITERATIONS runs longer.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>
#include <vector>

#include "tests/support/text/CffWriter.h"
#include "tests/support/text/FontFixture.h"
#include "tests/support/timing/ThreadCpuTime.h"
#include "text/services/fonts/cff/tykCffScaler.h"

namespace tyk {
namespace cff_scaler_fuzz_test {

// Two seeded random loops share the iteration count and the 16.16 number source. The first test
// damages a copy of a clean CFF table, opens it as a font and then as a scaler, and sends six
// requests through one bitmap and one outline. The second feeds path elements into the sink of one
// reused raster, then finishes, measures and scans it. Both clear the status before each request
// or stream and accept an error as long as the result is left empty. Each test draws from a single
// generator, so adding, removing or reordering a draw changes the cases that follow.
std::uint64_t glyphFuzzIterations()
{
    if (const char* text = std::getenv("ZINTH_TYK_GLYPH_FUZZ_ITERATIONS"))
        return std::strtoull(text, nullptr, 10);
#if defined(__SANITIZE_ADDRESS__)
    return 40;  // each request costs far more under the sanitizers
#else
    return 200;
#endif
}

// The limit is in whole units and must stay below 32768, or the scaled double no longer fits the
// 32-bit result. The largest used here, 32767.9, scales to about 2147477094, just under INT32_MAX.
std::int32_t randomFixed(std::mt19937& random, double limit)
{
    std::uniform_real_distribution<double> d(-limit, limit);
    return std::int32_t(d(random) * 65536.0);
}

// Shapes 0 and 1 give large scales without shear, 2 to 4 small ones, and 5 to 7 also fill b and c.
// The scales are signed, so mirrored glyphs turn up in the unsheared shapes too.
tykCffMatrix randomMatrix(std::mt19937& random)
{
    const int shape = int(random() % 8);
    const double big = shape == 0 ? 2000.5 : shape == 1 ? 300 : 60;
    tykCffMatrix m{randomFixed(random, big), 0, 0, randomFixed(random, big), randomFixed(random, 40),
                   randomFixed(random, 40)};
    if (shape >= 5) {  // sheared, rotated or mirrored
        m.b = randomFixed(random, big);
        m.c = randomFixed(random, big);
    }
    // Only this shape moves the glyph far from the origin, by up to 24001 pixels sideways; the
    // others stay within 40.
    if (shape == 7)
        m.tx = randomFixed(random, 24001);
    return m;
}

class CffScalerFuzz : public test::FontFixture {};

TEST_F(CffScalerFuzz, MutatedFontsInEveryModeAndFormat)
{
    const test::ByteVector clean[] = {test::cffTable(test::cffTestGlyphs()),
                                      test::cffTable(test::cffGeneratedFont(24))};
    const std::uint32_t glyphCounts[] = {test::cffTestGlyphCount, 24};
    std::mt19937 random(8901);
    test::TestMemory output;
    memory.largest = std::size_t(64) << 20;
    output.largest = std::size_t(64) << 20;
    const std::uint64_t iterations = glyphFuzzIterations();
    std::uint64_t rendered = 0, outlined = 0, refused = 0;
    const double start = testsupport::threadCpuSeconds();
    for (std::uint64_t it = 0; it < iterations; ++it) {
        SCOPED_TRACE(it);
        // Picks the clean table and its glyph count together: even iterations take the test
        // glyphs, odd ones the generated font of 24.
        const std::size_t which = it % 2;
        test::ByteVector table = clean[which];
        const int mutations = 1 + int(random() % 6);
        for (int k = 0; k < mutations; ++k) {
            const std::size_t at = random() % table.size();
            // One time in three a single bit flips, otherwise the whole byte is replaced.
            // Positions can repeat and a new byte can equal the old one, so a table may come
            // through with fewer changes than were drawn.
            table[at] = random() % 3 == 0 ? std::uint8_t(table[at] ^ (1u << (random() % 8))) : std::uint8_t(random());
        }
        tykFont* font = openFont(test::cffOpenType(table, glyphCounts[which]));
        if (!font) {
            // The fixture's status outlives the iteration, so the error from this refused font is
            // cleared here. Such fonts are not counted in refused, which covers scalers only.
            status = 0;
            continue;
        }
        tykStatus s = 0;
        tykCffScaler* scaler = tykCffScalerOpen(&memory, &s, font, &output, std::int32_t(random() % 3),
                                                std::uint32_t(random() % 16));
        if (!scaler) {
            ++refused;
            close(font);
            continue;
        }
        // Zeroed once per scaler, not per request: the buffer and capacity left by one request go
        // into the next, so growth and reuse are exercised, also after a failure.
        tykCffBitmap bitmap{};
        tykCffOutline outline{};
        for (int request = 0; request < 6; ++request) {
            // Reaches two ids past the end: with 24 glyphs, 24 and 25 can be drawn and do not
            // exist.
            const std::uint16_t glyph = std::uint16_t(random() % (glyphCounts[which] + 2));
            const tykCffMatrix m = randomMatrix(random);
            s = 0;
            tykCffScalerSetFlags(scaler, &s, std::uint32_t(random() % 16));
            tykCffScalerSetRenderMode(scaler, &s, std::int32_t(random() % 3));
            tykCffScalerSetOutlineFormat(scaler, &s, std::int32_t(random() % 4));
            ASSERT_EQ(s, 0u);
            if (random() % 2) {
                tykCffScalerRenderGlyph(scaler, &s, glyph, &m, &bitmap);
                ++rendered;
                if (s != 0) {
                    // The OR is zero only if all five fields are. The advance must equal the
                    // matrix's tx, so a failed glyph leaves the pen where it was.
                    EXPECT_EQ(bitmap.width | bitmap.height | bitmap.stride | bitmap.left | bitmap.top, 0);
                    EXPECT_EQ(bitmap.advanceX, m.tx);
                } else {
                    EXPECT_GE(bitmap.width, 0);
                    // Both factors are widened before multiplying, so a large stride times height
                    // cannot wrap round and pass the check.
                    EXPECT_LE(std::uint64_t(bitmap.stride) * std::uint64_t(bitmap.height), bitmap.capacity);
                }
            } else {
                tykCffScalerGetOutline(scaler, &s, glyph, &m, &outline);
                ++outlined;
                if (s != 0) {
                    EXPECT_EQ(outline.words + outline.moves + outline.lines + outline.quadratics + outline.cubics, 0u);
                    EXPECT_EQ(outline.advanceX, m.tx);
                } else {
                    EXPECT_LE(std::uint64_t(outline.words) * 4, outline.capacity);
                    // An element is one kind word and two words per point: 3 for a move or line, 5
                    // for a quadratic, 7 for a cubic. A move, two lines and a quadratic make 3 * 3
                    // + 5 = 14 words, or 56 bytes.
                    EXPECT_EQ(outline.words, 3 * (outline.moves + outline.lines) + 5 * outline.quadratics +
                                                 7 * outline.cubics);
                }
            }
        }
        tykFree(&output, bitmap.buffer);
        tykFree(&output, outline.buffer);
        // The scaler was opened on the font, so it is closed first.
        tykCffScalerClose(scaler);
        close(font);
    }
    EXPECT_EQ(output.live, 0u);
    EXPECT_LE(output.peak, std::size_t(tykRasterAreaLimit));
    EXPECT_LE(memory.peak, std::size_t(64) << 20);
    // Guards against a run in which nearly every font is refused. Each opened scaler adds six
    // requests, so 200 iterations need at least 34 opened scalers (204 requests).
    EXPECT_GT(rendered + outlined, iterations);
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 120.0 * testsupport::kSanitizerSlowdown);
    std::cout << rendered << " renders, " << outlined << " outlines, " << refused << " fonts refused\n";
}

TEST(CffRasterFuzz, RandomStreamsUpToTheFixedLimits)
{
    std::mt19937 random(1189);
    test::TestMemory memory;
    memory.largest = std::size_t(64) << 20;
    tykStatus status = 0;
    tykRaster raster;
    tykRasterInit(&raster, &memory, &status);
    const std::uint64_t iterations = glyphFuzzIterations() * 5;
    std::set<tykStatus> seen;
    std::vector<std::uint8_t> bytes;
    const double start = testsupport::threadCpuSeconds();
    for (std::uint64_t it = 0; it < iterations; ++it) {
        SCOPED_TRACE(it);
        status = 0;
        tykRasterResetPosition(&raster, it % 2 == 0);
        // Coordinates near the origin, within a few hundred pixels, or
        // anywhere in the 16.16 range.
        const int scale = int(random() % 3);
        // At scale 2 a quarter of the draws cover all 32-bit values and an eighth of the rest sit
        // at the ends. Two such points can lie further apart than 32 bits can express: from
        // INT32_MIN to INT32_MAX is 2^32 - 1. Scales 0 and 1 never span more than 800 pixels.
        auto coordinate = [&]() -> std::int32_t {
            if (scale == 2 && random() % 4 == 0)
                return std::int32_t(random());
            if (scale == 2 && random() % 8 == 0) {  // within two pixels of either end
                const std::int32_t near = std::int32_t(random() % 0x20000);
                return random() % 2 ? INT32_MAX - near : INT32_MIN + near;
            }
            const double limit = scale == 0 ? 20 : scale == 1 ? 400 : 32767.9;
            return randomFixed(random, limit);
        };
        const int elements = 1 + int(random() % 40);
        tykPathPoint current{0, 0};
        for (int k = 0; k < elements && status == 0; ++k) {
            tykPathElement e{};
            e.kind = 1 + std::int32_t(random() % 4);
            // A stream must open with a move. The kind is drawn anyway, and later moves may start
            // a new contour without closing the last.
            if (k == 0)
                e.kind = tykPathMove;
            // Each element carries its own start point, so current has to follow the end point of
            // the kind just sent: pt1, pt2 or pt3. Points beyond that are filled with random
            // values as well.
            e.pt0 = current;
            e.pt1 = {coordinate(), coordinate()};
            e.pt2 = {coordinate(), coordinate()};
            e.pt3 = {coordinate(), coordinate()};
            switch (e.kind) {
            case tykPathMove: raster.sink.move(&raster.sink, &e); current = e.pt1; break;
            case tykPathLine: raster.sink.line(&raster.sink, &e); current = e.pt1; break;
            case tykPathQuadratic: raster.sink.quadratic(&raster.sink, &e); current = e.pt2; break;
            default: raster.sink.cubic(&raster.sink, &e); current = e.pt3; break;
            }
        }
        // Runs after a failed stream too; the area must then read as zero.
        tykRasterFinish(&raster);
        if (status != 0) {
            seen.insert(status);
            EXPECT_EQ(tykStatusKind(status) == tykKindCoordinateRange || status == tykRasterQuadFailed ||
                          status == tykRasterCubicFailed,
                      true)
                << std::hex << status;
            EXPECT_EQ(tykRasterArea(&raster), 0u);
            continue;
        }
        const std::uint64_t area = tykRasterArea(&raster);
        ASSERT_LE(area, tykRasterAreaLimit);
        // One byte more than the raster asked for, while the capacity passed on is the exact area.
        // The last byte must still hold 0x3C after the scan, which shows a write one past the end,
        // even for an area of 0.
        bytes.assign(std::size_t(area) + 1, 0x3C);
        tykCffBitmap bitmap{};
        bitmap.buffer = bytes.data();
        bitmap.capacity = std::uint32_t(area);
        tykRasterScan(&raster, &bitmap);
        EXPECT_EQ(status, 0u);
        EXPECT_EQ(bytes.back(), 0x3C);
    }
    tykRasterFree(&raster);
    EXPECT_EQ(memory.live, 0u);
    EXPECT_LE(memory.peak, std::size_t(64) << 20);
    for (const tykStatus code : seen)
        std::cout << "raised " << std::hex << code << std::dec << "\n";
    // These two errors must really occur, so a change to the seed, the draws or the iteration
    // count (1000 streams by default, 200 under the address sanitizer) can make the test fail with
    // the rasteriser untouched.
    EXPECT_TRUE(seen.count(tykRasterLineExtent)) << "a line's extent never overflowed";
    EXPECT_TRUE(seen.count(tykRasterLineAtLimit)) << "no line ended at the limit";
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 120.0 * testsupport::kSanitizerSlowdown);
}

} // namespace cff_scaler_fuzz_test
} // namespace tyk
