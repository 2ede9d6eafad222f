// Real use: the outlines of "Hamburgefonstiv" from DejaVu Sans become shapes
// and 12, 16, 24 and 48 pixel grey images that agree with FreeType's
// anti-aliased rendering of the same outlines, and LCD images whose pixels
// hold three samples each.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/text/glyphs/DejaVuGlyphs.h"
#include "text/glyphs/core/DFRender.h"

namespace {

using namespace pellior;

// The box starts inverted, so the first add sets all four bounds. Two boxes that get no pixel
// compare equal, while an empty one against a filled one differs by about 2^30 and fails the
// one-pixel limit.
struct InkBox {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    void add(int x, int y)
    {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
};

struct DejaVuFixture : ::testing::Test {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    DFContext* context = dfCreateContext(nullptr);

    void SetUp() override
    {
        ASSERT_EQ(FT_Init_FreeType(&library), 0);
        if (FT_New_Face(library, dftest::kDejaVuSansPath, 0, &face) != 0)
            GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after SetUp has skipped or failed, so face may still be
        // null. It has to go before the library, because FT_Done_FreeType also frees the faces
        // that belong to it.
        if (face)
            FT_Done_Face(face);
        FT_Done_FreeType(library);
        dfDestroyContext(context);
    }

    // Params drawing `shape` at `pixels` per em so that sample (0, 0) is the
    // centre of FreeType's bitmap pixel (left - margin, top + margin).
    static DFRenderParams placed(const DFShape* shape, int pixels, int left, int top, int margin, int aaMode)
    {
        // Value initialisation zeroes what is not set below, the LCD filter fields among them. The
        // LCD test relies on that, since a filter would change the raw samples it compares.
        DFRenderParams p{};
        // emSize is in the shape's normalised units, not font units, so m takes shape units
        // straight to pixels: an em of 2.4 units at 24 pixels gives m = 10.
        const float m = float(pixels) / shape->emSize;
        p.matrix[0] = m;
        p.matrix[4] = m;
        // Taking off offsetX * m puts the glyph origin back at 0, and the rest moves the centre of
        // the wanted column there. With left = 1 and margin = 2 that centre is at -0.5, and -0.5 +
        // 1 - 0.5 = 0.
        p.matrix[2] = -shape->offsetX * m - float(left - margin) - 0.5f;
        // The y scale is positive, so shape y runs down like the image rows, while bitmap_top
        // counts up from the baseline. That is why top is added where left was subtracted.
        p.matrix[5] = -shape->offsetY * m + float(top + margin) - 0.5f;
        p.matrix[8] = 1.0f;
        p.aaMode = aaMode;
        p.outsideCutoff = -0.5f;
        p.insideCutoff = 0.5f;
        p.gamma = 1.0f;
        p.spare = 1.0f;
        p.pixelsPerEm = float(pixels);
        return p;
    }
};

TEST_F(DejaVuFixture, GreyImagesAgreeWithFreeType)
{
    const std::string text = "Hamburgefonstiv";
    for (int pixels : {12, 16, 24, 48}) {
        ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels)), 0);
        for (char ch : text) {
            dftest::OwnedOutline glyph;
            ASSERT_TRUE(dftest::loadDejaVuOutline(face, uint8_t(ch), glyph)) << ch;
            DFShape* shape = dfCreateShape(context, &glyph.outline);
            ASSERT_NE(shape, nullptr);
            // This load follows loadDejaVuOutline, which gets the same face: the bitmap and its
            // left and top live in the face's glyph slot and last only until the next load.
            // Hinting would move FreeType's edges toward the pixel grid, while the shape is only
            // scaled.
            ASSERT_EQ(FT_Load_Char(face, FT_ULong(uint8_t(ch)), FT_LOAD_NO_HINTING | FT_LOAD_RENDER), 0);
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            const int margin = 2;
            const int width = int(bitmap.width) + 2 * margin, height = int(bitmap.rows) + 2 * margin;
            DFImage* image = dfCreateImage(context, 0, uint16_t(width), uint16_t(height), 0);
            DFRenderParams p = placed(shape, pixels, face->glyph->bitmap_left, face->glyph->bitmap_top, margin, 0);
            dfRenderShape(context, shape, &p, image);
            double difference = 0;
            InkBox ours, theirs;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const int bx = x - margin, by = y - margin;
                    int reference = 0;
                    if (bx >= 0 && by >= 0 && bx < int(bitmap.width) && by < int(bitmap.rows))
                        reference = bitmap.buffer[by * bitmap.pitch + bx];
                    const int mine = image->pixels[y * width + x];
                    difference += std::abs(mine - reference);
                    // Ink: a pixel at least a quarter covered.
                    if (mine >= 64)
                        ours.add(x, y);
                    if (reference >= 64)
                        theirs.add(x, y);
                }
            // The border counts in the mean too. A 10 x 10 bitmap gives 14 x 14 = 196 pixels, so
            // its differences may add up to 2352.
            const double mean = difference / (width * height);
            EXPECT_LE(mean, 12.0) << "'" << ch << "' at " << pixels << " px";
            EXPECT_LE(std::abs(ours.x0 - theirs.x0), 1) << ch << " " << pixels;
            EXPECT_LE(std::abs(ours.y0 - theirs.y0), 1) << ch << " " << pixels;
            EXPECT_LE(std::abs(ours.x1 - theirs.x1), 1) << ch << " " << pixels;
            EXPECT_LE(std::abs(ours.y1 - theirs.y1), 1) << ch << " " << pixels;
            dfDestroyImage(context, image);
            dfDestroyShape(context, shape);
        }
    }
}

TEST_F(DejaVuFixture, LcdImagesHoldThreeSamplesAPixel)
{
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 16), 0);
    for (char ch : std::string("Hamburgefonstiv")) {
        dftest::OwnedOutline glyph;
        ASSERT_TRUE(dftest::loadDejaVuOutline(face, uint8_t(ch), glyph));
        DFShape* shape = dfCreateShape(context, &glyph.outline);
        ASSERT_EQ(FT_Load_Char(face, FT_ULong(uint8_t(ch)), FT_LOAD_NO_HINTING | FT_LOAD_RENDER), 0);
        const int width = int(face->glyph->bitmap.width) + 4, height = int(face->glyph->bitmap.rows) + 4;
        DFImage* grey = dfCreateImage(context, 0, uint16_t(width), uint16_t(height), 0);
        DFImage* left = dfCreateImage(context, 0, uint16_t(width), uint16_t(height), 0);
        DFImage* right = dfCreateImage(context, 0, uint16_t(width), uint16_t(height), 0);
        DFImage* lcd = dfCreateImage(context, 1, uint16_t(width), uint16_t(height), 0);
        DFRenderParams p = placed(shape, 16, face->glyph->bitmap_left, face->glyph->bitmap_top, 2, kDFAAGrey);
        dfRenderShape(context, shape, &p, grey);
        // Grey images of the glyph moved a third of a pixel right and left:
        // their pixels are the LCD image's red and blue samples.
        DFRenderParams shifted = p;
        // With the glyph a third further right, pixel x reads the outline at x - 1/3: pixel 3
        // samples 2 2/3, as red does. Taking off 2/3 afterwards leaves a net -1/3, and pixel 3
        // samples 3 1/3.
        shifted.matrix[2] += 1.0f / 3;
        dfRenderShape(context, shape, &shifted, left);
        shifted.matrix[2] -= 2.0f / 3;
        dfRenderShape(context, shape, &shifted, right);
        p.aaMode = kDFAALcdHorizontal;
        dfRenderShape(context, shape, &p, lcd);
        int coloured = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint32_t px;
                std::memcpy(&px, lcd->pixels + 4 * (y * width + x), 4);
                const int red = (px >> 16) & 0xFF, green = (px >> 8) & 0xFF, blue = px & 0xFF;
                const int at = y * width + x;
                // Green is sampled at the same points as the unshifted grey image. Red and blue
                // get a looser limit, as 1/3 has no exact binary form and shifted positions can
                // round differently.
                ASSERT_LE(std::abs(green - grey->pixels[at]), 2) << ch << " " << x << "," << y;
                ASSERT_LE(std::abs(blue - right->pixels[at]), 3) << ch << " " << x << "," << y;
                // The first column's red sample would lie at x = -1/3, left of the image, and is 0
                // whatever the glyph covers there.
                if (x > 0)
                    ASSERT_LE(std::abs(red - left->pixels[at]), 3) << ch << " " << x << "," << y;
                else
                    ASSERT_EQ(red, 0);
                ASSERT_EQ(int(px >> 24), std::max({red, green, blue}));
                coloured += red != blue;
            }
        // An image that repeated one grey value three times would count 0 here.
        EXPECT_GT(coloured, 4) << ch;
        for (DFImage* image : {grey, left, right, lcd})
            dfDestroyImage(context, image);
        dfDestroyShape(context, shape);
    }
}

} // namespace
