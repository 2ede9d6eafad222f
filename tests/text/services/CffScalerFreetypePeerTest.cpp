// The glyph scaler against FreeType, as a new user would try it: a scaler
// opened the way embedded SWF fonts open one (render mode 2, flags 1,
// quadratic outlines) hands out outlines at size 1024 with the y-flipped
// matrix that, read back in em-1024 units with y negated, follow FreeType's
// unscaled unhinted outline, with the same bounds and advance; grey bitmaps
// at 12, 24 and 48 pixels match FreeType's unhinted rendering pixel by pixel
// away from curves and in total coverage. A line of glyphs is written as
// PNG files (grey, both LCD filters, one bit) for a person to look at.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/cg/PngWriter.h"
#include "tests/support/text/CffWriter.h"
#include "tests/support/text/FontFixture.h"
#include "tests/support/text/FreetypeOutline.h"

#include FT_BBOX_H
#include "text/services/fonts/cff/tykCffScaler.h"

namespace tyk {
namespace cff_scaler_freetype_peer_test {

struct Pt {
    double x, y;
};

struct Element {
    std::int32_t kind;
    std::vector<Pt> points;  // after the current point
};
using Contour = std::vector<Element>;  // starts with the move

// The stream as contours, points mapped by map.
template <typename Map> std::vector<Contour> contoursOfStream(const tykCffOutline& o, Map map)
{
    std::vector<Contour> out;
    std::vector<std::int32_t> w(o.words);
    std::memcpy(w.data(), o.buffer, w.size() * 4);
    for (std::size_t k = 0; k < w.size();) {
        const std::int32_t kind = w[k++];
        const std::size_t n = kind == tykPathCubic ? 3 : kind == tykPathQuadratic ? 2 : 1;
        Element e{kind, {}};
        for (std::size_t p = 0; p < n && k + 1 < w.size() + 1; ++p, k += 2)
            e.points.push_back(map(w[k], w[k + 1]));
        if (kind == tykPathMove)
            out.emplace_back();
        if (!out.empty())
            out.back().push_back(e);
    }
    return out;
}

std::vector<Contour> contoursOfPeer(const std::vector<tykPathElement>& elements)
{
    std::vector<Contour> out;
    for (const tykPathElement& e : elements) {
        const std::size_t n = e.kind == tykPathCubic ? 3 : e.kind == tykPathQuadratic ? 2 : 1;
        const tykPathPoint* pts[3] = {&e.pt1, &e.pt2, &e.pt3};
        Element el{e.kind, {}};
        for (std::size_t p = 0; p < n; ++p)
            el.points.push_back({pts[p]->x / 65536.0, pts[p]->y / 65536.0});
        if (e.kind == tykPathMove)
            out.emplace_back();
        if (!out.empty())
            out.back().push_back(el);
    }
    return out;
}

// Without a last line that only returns to the start, and without contours
// of a move alone.
void trimClosing(std::vector<Contour>& contours, double tolerance)
{
    for (Contour& c : contours) {
        const Pt s = c.front().points.back();
        if (c.size() > 1 && c.back().kind == tykPathLine && std::fabs(c.back().points[0].x - s.x) <= tolerance &&
            std::fabs(c.back().points[0].y - s.y) <= tolerance)
            c.pop_back();
    }
    std::erase_if(contours, [](const Contour& c) { return c.size() < 2; });
}

Pt cubicAt(Pt p0, Pt p1, Pt p2, Pt p3, double t)
{
    const double u = 1 - t;
    return {u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
            u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y};
}

// Distance from q to the cubic, by dense sampling then refinement.
double distanceToCubic(Pt q, Pt p0, Pt p1, Pt p2, Pt p3)
{
    double bestT = 0, best = 1e300;
    for (int k = 0; k <= 400; ++k) {
        const Pt c = cubicAt(p0, p1, p2, p3, k / 400.0);
        const double d = std::hypot(c.x - q.x, c.y - q.y);
        if (d < best)
            best = d, bestT = k / 400.0;
    }
    for (double step = 1 / 800.0; step > 1e-7; step /= 2)
        for (const double t : {bestT - step, bestT + step}) {
            if (t < 0 || t > 1)
                continue;
            const Pt c = cubicAt(p0, p1, p2, p3, t);
            const double d = std::hypot(c.x - q.x, c.y - q.y);
            if (d < best)
                best = d, bestT = t;
        }
    return best;
}

class CffScalerFreetypePeer : public test::FontFixture {
protected:
    FT_Library library = nullptr;
    test::TestMemory output;

    void SetUp() override { ASSERT_EQ(FT_Init_FreeType(&library), 0); }
    void TearDown() override
    {
        FT_Done_FreeType(library);
        FontFixture::TearDown();
    }

    static test::ByteVector fixtureBytes()
    {
        std::ifstream in(std::string(ZINTH_FIXTURE_FONTS_DIR) + "/fixture-latin-cff.otf", std::ios::binary);
        return test::ByteVector((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // Our font and the bytes FreeType reads (the bare CFF table for the
    // writer's fonts, which carry no metrics tables of their own).
    struct Fonts {
        const char* name;
        test::ByteVector bytes;
        test::ByteVector peerBytes;
        std::uint32_t glyphLimit;
        // Sizes whose scaled units fall on FreeType's 1/64-pixel grid; none:
        // outlines only.
        std::vector<int> exactSizes;
    };
    static std::vector<Fonts> fonts()
    {
        const test::ByteVector writer = test::cffTable(test::cffTestGlyphs());
        const test::ByteVector generated = test::cffTable(test::cffGeneratedFont(2000));
        return {{"fixture", fixtureBytes(), fixtureBytes(), 0xFFFF, {125}},
                {"writer glyphs", test::cffOpenType(writer, test::cffTestGlyphCount, 1024), writer, 0xFFFF, {}},
                {"generated", test::cffOpenType(generated, 2000), generated, 150, {125}}};
    }
};

TEST_F(CffScalerFreetypePeer, QuadraticOutlinesAtSize1024FollowFreetype)
{
    const double size = 1024;
    const tykCffMatrix flipped{1024 << 16, 0, 0, -(1024 << 16), 0, 0};
    std::uint32_t allCurves = 0;
    // Flags 1 as embedded SWF fonts open the scaler: hinting fits horizontal
    // stems to whole pixels, which at 1024 pixels moves them by up to half a
    // unit beyond the curve conversion's own 0.6.
    struct Pass {
        std::uint32_t flags;
        double bound;
    };
    const Pass passes[] = {{0, 0.6}, {1, 1.1}};
    for (const Pass& pass : passes)
    for (const Fonts& f : fonts()) {
        SCOPED_TRACE(f.name);
        const std::uint32_t flags = pass.flags;
        tykFont* font = openFont(f.bytes);
        ASSERT_NE(font, nullptr);
        tykCffScaler* scaler = tykCffScalerOpen(&memory, &status, font, &output, 2, flags);
        ASSERT_NE(scaler, nullptr) << std::hex << status;
        tykStatus s = 0;
        tykCffScalerSetOutlineFormat(scaler, &s, tykOutlineQuadratic);
        FT_Face face = nullptr;
        ASSERT_EQ(FT_New_Memory_Face(library, f.peerBytes.data(), FT_Long(f.peerBytes.size()), 0, &face), 0);
        const double upem = double(1 << 30) / tykCffFontMatrix(scaler->cff).a;
        const double toFont = upem / size;  // device pixels to font units
        const double em1024 = 1024.0 / upem;  // font units to the consumers' em
        tykCffOutline outline{};
        test::FreetypeOutlineWalk peer;
        double worst = 0;
        std::uint32_t curves = 0;
        const std::uint32_t glyphs = std::min<std::uint32_t>(tykCffScalerGlyphCount(scaler), f.glyphLimit);
        for (std::uint32_t g = 0; g < glyphs; ++g) {
            SCOPED_TRACE(g);
            ASSERT_EQ(s, 0u);
            tykCffScalerGetOutline(scaler, &s, std::uint16_t(g), &flipped, &outline);
            ASSERT_EQ(s, 0u) << std::hex << s;
            EXPECT_EQ(outline.cubics, 0u);
            // Read back as the consumers do: 1024 / size, y negated; here on
            // to font units to meet FreeType's unscaled outline.
            const auto ours = [&](std::int32_t x, std::int32_t y) {
                return Pt{x / 65536.0 * toFont, -y / 65536.0 * toFont};
            };
            std::vector<Contour> a = contoursOfStream(outline, ours);
            ASSERT_EQ(FT_Load_Glyph(face, g, FT_LOAD_NO_HINTING | FT_LOAD_NO_SCALE), 0);
            ASSERT_TRUE(peer.walk(&face->glyph->outline));
            std::vector<Contour> b = contoursOfPeer(peer.elements);
            trimClosing(a, 0.6 / em1024);
            trimClosing(b, 0.0);
            ASSERT_EQ(a.size(), b.size());
            for (std::size_t c = 0; c < a.size(); ++c) {
                SCOPED_TRACE(testing::Message() << "contour " << c);
                std::size_t i = 1;
                Pt current = a[c][0].points[0], peerCurrent = b[c][0].points[0];
                worst = std::max(worst, std::hypot(current.x - peerCurrent.x, current.y - peerCurrent.y) * em1024);
                for (std::size_t j = 1; j < b[c].size(); ++j) {
                    const Element& pe = b[c][j];
                    const Pt end = pe.points.back();
                    if (pe.kind == tykPathLine) {
                        ASSERT_LT(i, a[c].size());
                        ASSERT_EQ(a[c][i].kind, tykPathLine);
                        const Pt e = a[c][i].points[0];
                        worst = std::max(worst, std::hypot(e.x - end.x, e.y - end.y) * em1024);
                        current = e;
                        ++i;
                    } else {
                        ASSERT_EQ(pe.kind, tykPathCubic);
                        ++curves;
                        // The quadratics up to the cubic's end, each point of
                        // each measured against the cubic.
                        for (int n = 0; n < 15; ++n) {
                            ASSERT_LT(i, a[c].size());
                            ASSERT_EQ(a[c][i].kind, tykPathQuadratic);
                            const Pt ctl = a[c][i].points[0], e = a[c][i].points[1];
                            for (const double t : {0.25, 0.5, 0.75, 1.0}) {
                                const double u = 1 - t;
                                const Pt q{u * u * current.x + 2 * u * t * ctl.x + t * t * e.x,
                                           u * u * current.y + 2 * u * t * ctl.y + t * t * e.y};
                                worst = std::max(worst, distanceToCubic(q, peerCurrent, pe.points[0], pe.points[1], end) *
                                                            em1024);
                            }
                            current = e;
                            ++i;
                            if (std::hypot(e.x - end.x, e.y - end.y) * em1024 <= 0.6)
                                break;
                        }
                    }
                    peerCurrent = end;
                }
                EXPECT_EQ(i, a[c].size()) << "elements left over";
            }
            // Bounds (y flipped back) lie between FreeType's exact box and
            // its control box; the advance is FreeType's.
            FT_BBox exact, control;
            FT_Outline_Get_BBox(&face->glyph->outline, &exact);
            FT_Outline_Get_CBox(&face->glyph->outline, &control);
            if (!a.empty()) {
                const double tol = 0.6 / em1024;
                EXPECT_GE(outline.xMin / 65536.0 * toFont, control.xMin - tol);
                EXPECT_LE(outline.xMin / 65536.0 * toFont, exact.xMin + tol);
                EXPECT_LE(outline.xMax / 65536.0 * toFont, control.xMax + tol);
                EXPECT_GE(outline.xMax / 65536.0 * toFont, exact.xMax - tol);
                EXPECT_GE(-outline.yMax / 65536.0 * toFont, control.yMin - tol);
                EXPECT_LE(-outline.yMax / 65536.0 * toFont, exact.yMin + tol);
                EXPECT_LE(-outline.yMin / 65536.0 * toFont, control.yMax + tol);
                EXPECT_GE(-outline.yMin / 65536.0 * toFont, exact.yMax - tol);
            }
            EXPECT_NEAR(outline.advanceX / 65536.0 * toFont * em1024, face->glyph->metrics.horiAdvance * em1024, 0.6);
            EXPECT_EQ(outline.advanceY, 0);
        }
        EXPECT_LE(worst, pass.bound);
        allCurves += curves;
        std::cout << f.name << ", flags " << flags << ": " << glyphs << " glyphs, " << curves << " curves, worst distance " << worst
                  << " units of a 1024 em\n";
        tykFree(&output, outline.buffer);
        FT_Done_Face(face);
        tykCffScalerClose(scaler);
    }
    EXPECT_GT(allCurves, 1000u);
    EXPECT_EQ(output.live, 0u);
}

// Pixels that a curve of the glyph passes through, from its cubic outline
// at the same matrix.
std::set<std::pair<int, int>> curvedPixels(const tykCffOutline& o)
{
    std::set<std::pair<int, int>> out;
    const auto dev = [](std::int32_t x, std::int32_t y) { return Pt{x / 65536.0, y / 65536.0}; };
    for (const Contour& c : contoursOfStream(o, dev)) {
        Pt current = c[0].points[0];
        for (std::size_t k = 1; k < c.size(); ++k) {
            const Element& e = c[k];
            if (e.kind == tykPathCubic)
                for (int s = 0; s <= 400; ++s) {
                    const Pt p = cubicAt(current, e.points[0], e.points[1], e.points[2], s / 400.0);
                    out.insert({int(std::floor(p.x)), int(std::floor(p.y))});
                }
            current = e.points.back();
        }
    }
    return out;
}

TEST_F(CffScalerFreetypePeer, GreyBitmapsMatchFreetypeUnhinted)
{
    for (const Fonts& f : fonts()) {
        SCOPED_TRACE(f.name);
        // FreeType scales a bare CFF table by a 1000-unit em whatever its
        // font matrix says: the writer's 1024-unit glyphs are compared as
        // outlines only.
        if (f.exactSizes.empty())
            continue;
        tykFont* font = openFont(f.bytes);
        ASSERT_NE(font, nullptr);
        tykCffScaler* scaler = tykCffScalerOpen(&memory, &status, font, &output, 1, 0);
        ASSERT_NE(scaler, nullptr);
        FT_Face face = nullptr;
        ASSERT_EQ(FT_New_Memory_Face(library, f.peerBytes.data(), FT_Long(f.peerBytes.size()), 0, &face), 0);
        tykCffBitmap bitmap{};
        tykCffOutline outline{};
        int worstStraight[2] = {0, 0}, worstCurved = 0;
        double worstTotal = 0;
        std::uint64_t pixels = 0;
        const std::uint32_t glyphs = std::min<std::uint32_t>(tykCffScalerGlyphCount(scaler), f.glyphLimit / 3 + 1);
        // FreeType rounds the scaled outline to 1/64 pixel: at 12, 24 and 48
        // pixels that moves straight edges by up to 1/128 pixel, two levels
        // of a pixel's byte, on top of the rounding both sides share. At the
        // sizes whose units fall on that grid the bound is 1.
        std::map<int, double> worstBySize;
        std::map<int, int> worstCurvedBySize;
        std::vector<std::pair<int, int>> sizes = {{12, 3}, {24, 3}, {48, 3}};
        for (const int exact : f.exactSizes)
            sizes.push_back({exact, 1});
        for (const auto& [size, straightBound] : sizes) {
            SCOPED_TRACE(size);
            // The flattener keeps a curve piece whose control points lie
            // within 150/256 pixel of the chord's thirds, so a chord stays
            // within about 0.15 pixel of its curve: a pixel a curve passes
            // through may differ by up to 150 levels (150/256 of its area),
            // and each such pixel may lose a strip of up to 0.15 pixel, 38
            // levels, from the glyph's total on top of 1%.
            const int curvedBound = 150;
            const double stripPerCurvedPixel = 0.15 * 255;
            ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, FT_UInt(size)), 0);
            const tykCffMatrix m{size << 16, 0, 0, size << 16, 0, 0};
            for (std::uint32_t g = 0; g < glyphs; ++g) {
                SCOPED_TRACE(g);
                tykStatus s = 0;
                tykCffScalerRenderGlyph(scaler, &s, std::uint16_t(g), &m, &bitmap);
                ASSERT_EQ(s, 0u) << std::hex << s;
                tykCffScalerGetOutline(scaler, &s, std::uint16_t(g), &m, &outline);
                ASSERT_EQ(s, 0u);
                // Pixels a curve passes through, and their neighbours, which
                // the chords of a flattened curve can cross.
                const std::set<std::pair<int, int>> onCurves = curvedPixels(outline);
                std::set<std::pair<int, int>> curved;
                for (const auto& [cx, cy] : onCurves)
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            curved.insert({cx + dx, cy + dy});
                ASSERT_EQ(FT_Load_Glyph(face, g, FT_LOAD_NO_HINTING | FT_LOAD_RENDER), 0);
                const FT_Bitmap& fb = face->glyph->bitmap;
                const int fl = face->glyph->bitmap_left, ft = face->glyph->bitmap_top;
                auto ours = [&](int x, int y) -> int {
                    if (x < bitmap.left || x >= bitmap.left + bitmap.width || y < bitmap.top ||
                        y >= bitmap.top + bitmap.height)
                        return 0;
                    return bitmap.buffer[std::size_t(y - bitmap.top) * bitmap.stride + std::size_t(x - bitmap.left)];
                };
                auto theirs = [&](int x, int y) -> int {
                    const int col = x - fl, row = ft - 1 - y;
                    if (col < 0 || col >= int(fb.width) || row < 0 || row >= int(fb.rows))
                        return 0;
                    return fb.buffer[row * fb.pitch + col];
                };
                const int x0 = std::min(bitmap.left, fl), x1 = std::max(bitmap.left + bitmap.width, fl + int(fb.width));
                const int y0 = std::min(bitmap.top, ft - int(fb.rows)), y1 = std::max(bitmap.top + bitmap.height, ft);
                double totalOurs = 0, totalTheirs = 0;
                int worstCurvedHere = 0;
                for (int y = y0; y < y1; ++y)
                    for (int x = x0; x < x1; ++x) {
                        const int a = ours(x, y), b = theirs(x, y), d = std::abs(a - b);
                        totalOurs += a;
                        totalTheirs += b;
                        ++pixels;
                        if (curved.count({x, y})) {
                            worstCurved = std::max(worstCurved, d);
                            worstCurvedHere = std::max(worstCurvedHere, d);
                            EXPECT_LE(d, curvedBound) << "curved pixel " << x << "," << y;
                        } else {
                            worstStraight[straightBound == 1] = std::max(worstStraight[straightBound == 1], d);
                            EXPECT_LE(d, straightBound) << "pixel " << x << "," << y;
                        }
                    }
                if (totalTheirs > 0) {
                    const double rel = std::fabs(totalOurs - totalTheirs) / totalTheirs;
                    worstTotal = std::max(worstTotal, rel);
                    EXPECT_LE(std::fabs(totalOurs - totalTheirs),
                              0.01 * totalTheirs + stripPerCurvedPixel * double(onCurves.size()))
                        << totalOurs << " vs " << totalTheirs;
                    worstBySize[size] = std::max(worstBySize[size], rel);
                    worstCurvedBySize[size] = std::max(worstCurvedBySize[size], worstCurvedHere);
                }
            }
        }
        EXPECT_GT(pixels, 1000u);
        for (const auto& [size, rel] : worstBySize)
            std::cout << f.name << " at " << size << ": total within " << rel * 100 << "%, curved pixels within "
                      << worstCurvedBySize[size] << "\n";
        std::cout << f.name << ": " << glyphs << " glyphs at 12, 24, 48: worst " << worstStraight[0] << " away from curves ("
                  << worstStraight[1] << " on FreeType's grid), "
                  << worstCurved << " on curves, total coverage within " << worstTotal * 100 << "%\n";
        tykFree(&output, bitmap.buffer);
        tykFree(&output, outline.buffer);
        FT_Done_Face(face);
        tykCffScalerClose(scaler);
    }
}

TEST_F(CffScalerFreetypePeer, LineOfGlyphsAsPngFiles)
{
    // The generated font's glyphs: ovals, bars and curved strokes.
    const test::ByteVector bytes = test::cffOpenType(test::cffTable(test::cffGeneratedFont(40)), 40);
    tykFont* font = openFont(bytes);
    ASSERT_NE(font, nullptr);
    tykCffScaler* scaler = tykCffScalerOpen(&memory, &status, font, &output, 2, 1);
    ASSERT_NE(scaler, nullptr);
    const char* dir = std::getenv("ZINTH_TYK_GLYPH_PNG_DIR");
    const std::string out = dir ? dir : testing::TempDir();
    struct Mode {
        const char* name;
        std::int32_t mode;
        std::uint32_t flags;
    };
    const Mode modes[] = {{"grey", tykRenderGrey, 0},
                          {"lcd5", tykRenderLcd, 0},
                          {"lcd3", tykRenderLcd, tykFlagLightLcdFilter},
                          {"mono", tykRenderMonochrome, 0}};
    const std::uint32_t glyphs = std::min<std::uint32_t>(tykCffScalerGlyphCount(scaler), 40);
    constexpr int size = 24, width = 40 * 26, height = 40;
    tykCffBitmap bitmap{};
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        // RGB image, white background, ink in black (LCD: per channel).
        std::vector<std::uint16_t> rgb(std::size_t(width) * height * 3, 255);
        tykStatus s = 0;
        tykCffScalerSetRenderMode(scaler, &s, mode.mode);
        tykCffScalerSetFlags(scaler, &s, mode.flags);
        std::int32_t pen = 4 << 16;
        std::uint64_t ink = 0;
        for (std::uint32_t g = 1; g < glyphs; ++g) {
            const tykCffMatrix m{size << 16, 0, 0, size << 16, pen, 10 << 16};
            tykCffScalerRenderGlyph(scaler, &s, std::uint16_t(g), &m, &bitmap);
            ASSERT_EQ(s, 0u) << std::hex << s;
            for (int r = 0; r < bitmap.height; ++r)
                for (int x = 0; x < bitmap.width; ++x) {
                    const int px = bitmap.left + x, py = height - 1 - (bitmap.top + r);  // PNG rows go down
                    if (px < 0 || px >= width || py < 0 || py >= height)
                        continue;
                    const std::uint8_t* row = bitmap.buffer + std::size_t(r) * bitmap.stride;
                    for (int c = 0; c < 3; ++c) {
                        int v = 0;
                        if (mode.mode == tykRenderLcd)
                            v = row[3 * x + c];
                        else if (mode.mode == tykRenderGrey)
                            v = row[x];
                        else
                            v = (row[x / 8] >> (7 - x % 8) & 1) * 255;
                        std::uint16_t& sample = rgb[(std::size_t(py) * width + px) * 3 + c];
                        sample = std::uint16_t(std::min<int>(sample, 255 - v));
                        ink += std::uint64_t(v);
                    }
                }
            pen = bitmap.advanceX;
        }
        EXPECT_GT(ink, 0u);
        EXPECT_GT(pen, (4 + int(glyphs) * 5) << 16);  // the pen moved on by each advance
        host::PngImage image;
        image.width = width;
        image.height = height;
        image.colorType = host::PngColorType::Rgb;
        image.samples = rgb;
        const std::vector<std::uint8_t> png = host::writePng(image);
        const std::string path = out + "/tyk-glyphs-" + mode.name + ".png";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        std::ifstream back(path, std::ios::binary | std::ios::ate);
        EXPECT_EQ(std::size_t(back.tellg()), png.size()) << path;
    }
    tykFree(&output, bitmap.buffer);
    tykCffScalerClose(scaler);
}

} // namespace cff_scaler_freetype_peer_test
} // namespace tyk
