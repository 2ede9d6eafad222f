// Text images: a device run rendered once into the device canvas and drawn
// from its cached coverage texture as one quad; reuse rules of clipped
// images, eviction under the canvas's pixel budget, the run keys, font
// entries, the colour transform around rendering, re-rendering when the
// texture went, and teardown from the renderer's releaseResources.
#include "tests/render/gpu/RendererFixture.h"

#include "render/gpu/context/TextImageCache.h"
#include "render/gpu/interface/IGPUTextureRepInterface.h"
#include "tests/render/gpu/TextureQuad.h"
#include "tests/support/raster/MemoryCanvas.h"

#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gpu_test {
namespace {

// A device of fixed metrics: every character advances 7 pixels and inks a
// 6 x (ascent + descent) box of coverage that depends on the character and
// the texel, as grey premultiplied pixels of the 32-bit canvas.
class FixtureDevice final : public TextImageDevice, public TextImageHost {
public:
    // The characters are ignored, so a run's width follows from its length alone. The images come
    // out wider than this by a quarter of the font's height in whole pixels: three characters give
    // 21, plus 14 / 4 = 3, makes 24.
    int32_t textWidth(const uint16_t*, int32_t count) override { return 7 * count; }
    void fontMetrics(int32_t* a, int32_t* d) override {
        *a = ascent;
        *d = descent;
    }
    void fontEntryMetrics(int16_t* first, int16_t* second) override {
        *first = static_cast<int16_t>(ascent);
        *second = static_cast<int16_t>(descent);
    }
    // The sum wraps at 256, so some inked texels have coverage 0. The first texel of 'K' (75) is
    // 3075 % 256 = 3, that of 'g' (103) is 4223 % 256 = 127.
    static uint8_t coverage(uint16_t character, int32_t column, int32_t row) {
        return static_cast<uint8_t>((character * 41 + column * 29 + row * 13) % 256);
    }
    // y is the baseline: the box starts at y - ascent and ends at y + descent. The seventh column
    // of each advance is never written, which leaves a gap between characters that the pixel tests
    // check for.
    void renderRun(Canvas* canvas, int32_t x, int32_t y, const uint16_t* characters, int32_t count,
                   uint32_t argb) override {
        // Counted before the lock is tried, so each call shows up in renders, even one that then
        // fails to lock the canvas. The tests tell a cache hit from a miss by this number.
        ++renders;
        renderedColours.push_back(argb);
        // Notes the transform in force while the run is being rendered. An unset transform is
        // noted as the identity, so a test can compare against one value.
        transformDuringRender.push_back(transform ? *transform : kIdentityColorTransform);
        ASSERT_TRUE(canvas->lock(nullptr));
        uint8_t* pixels = canvas->pixels();
        for (int32_t i = 0; i < count; ++i) {
            for (int32_t row = 0; row < ascent + descent; ++row) {
                for (int32_t column = 0; column < 6; ++column) {
                    const int32_t px = x + 7 * i + column;
                    const int32_t py = y - ascent + row;
                    // A run may reach past the canvas: eight characters advance 56 pixels, more
                    // than the 40 of the small canvas used below. Each pixel is therefore tested
                    // on its own before it is written.
                    if (px < 0 || py < 0 || px >= canvas->width() || py >= canvas->height()) {
                        continue;
                    }
                    // All four bytes get the same value, so the pixel is grey premultiplied by its
                    // own alpha and the byte order of the canvas doesn't matter.
                    std::memset(pixels + py * canvas->rowBytes() + px * 4, coverage(characters[i], column, row), 4);
                }
            }
        }
        canvas->unlock(false);
    }
    // The pointer leads into the optional, so a later setTextColorTransform changes the value it
    // points at. Whoever wants the old value back has to copy it first.
    const ColorTransform* textColorTransform() override { return transform ? &*transform : nullptr; }
    // t must not be null. The call also turns an unset transform into a set one.
    void setTextColorTransform(const ColorTransform* t) override { transform = *t; }
    // Drops the pointer when the cache that went is the one held here. Without this, the fixture's
    // TearDown would delete a cache that is already gone; deleting null does nothing.
    void forgetTextImageCache(TextImageCache* gone) override {
        if (cache == gone) {
            cache = nullptr;
        }
        ++forgotten;
    }
    // The two name forms differ on purpose, so that a font entry's name shows which of them was
    // taken. The first points into the name member and holds as long as that string isn't changed.
    bool currentFont(Font* font) override {
        *font = Font{style, size, name.c_str(), "other form"};
        return true;
    }
    int32_t antialiasFactor() override { return factor; }

    int32_t ascent = 10;
    int32_t descent = 4;
    int32_t renders = 0;
    int32_t forgotten = 0;
    std::vector<uint32_t> renderedColours;
    std::vector<ColorTransform> transformDuringRender;
    std::optional<ColorTransform> transform;
    // A plain pointer that has to be deleted by hand. The fixture does so for its own device; a
    // device local to a test must have its cache gone before it leaves scope.
    TextImageCache* cache = nullptr;
    uint32_t style = 0;
    int32_t size = 12;
    std::string name = "DejaVu Sans";
    int32_t factor = 4;
};

// The renderer with its text draws recorded (and passed on).
class RecordingRenderer final : public Opengles2RenderInterface {
public:
    using Opengles2RenderInterface::Opengles2RenderInterface;
    // One recorded quad. The texture pointer is borrowed and may outlive its image, so follow it
    // only while the image is still cached; comparing pointers needs the same care.
    struct Draw {
        IGPUTextureInterface* texture;
        double scale;
        std::array<float, 8> positions;
        std::array<float, 8> textureCoordinates;
        uint32_t colour;
        std::array<uint16_t, 6> indices;
    };
    // The draw call that follows is given neither the transform nor the texture, so both are kept
    // here for it. A draw without a prepareText before it would be recorded with the values of the
    // previous one.
    bool prepareText(const DrawTransform* transform, IGPUTextureInterface* texture) override {
        m_scale = matrixGetA(&transform->matrix);
        m_texture = texture;
        ++prepared;
        return Opengles2RenderInterface::prepareText(transform, texture);
    }
    // Reads eight floats from positions and from uv whatever indexCount says, so the caller must
    // supply at least four vertices. Of the colours, the first is kept.
    bool drawTexturedTriangles(const float* positions, const float* uv, const uint32_t* colours,
                               const uint16_t* indices, int32_t indexCount) override {
        Draw draw{m_texture, m_scale, {}, {}, colours[0], {}};
        std::copy(positions, positions + 8, draw.positions.begin());
        std::copy(uv, uv + 8, draw.textureCoordinates.begin());
        // At most six indices are copied. With fewer, the rest stay zero from the initialiser
        // above.
        std::copy(indices, indices + std::min(indexCount, 6), draw.indices.begin());
        draws.push_back(draw);
        return Opengles2RenderInterface::drawTexturedTriangles(positions, uv, colours, indices, indexCount);
    }
    std::vector<Draw> draws;
    int32_t prepared = 0;

private:
    double m_scale = 0;
    IGPUTextureInterface* m_texture = nullptr;
};

// The terminating zero ends the loop and isn't part of the result, since drawTextRun takes the
// length separately.
std::vector<uint16_t> codes(const char16_t* text) {
    std::vector<uint16_t> out;
    for (; *text; ++text) {
        out.push_back(static_cast<uint16_t>(*text));
    }
    return out;
}

class TextImageCacheTest : public RendererTest {
protected:
    // The base class may skip the test, and then no renderer may be touched. Otherwise its
    // renderer is replaced by the recording one, which the renderer member owns; recording is a
    // second, typed pointer to the same object.
    void SetUp() override {
        RendererTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        recording = new RecordingRenderer(&display);
        renderer.reset(recording);
        ASSERT_TRUE(renderer->initialize());
        renderer->setUnitsPerPixel(20);
        makeCache(200, 40);
    }
    // The cache goes before the base class takes the renderer down, because a cache being
    // destroyed removes itself from that renderer's list.
    void TearDown() override {
        delete device.cache;
        RendererTest::TearDown();
    }
    // Starts again with an empty cache and a canvas of the given size, which also sets the pixel
    // budget. The old cache is deleted while the canvas it drew through still exists.
    void makeCache(int32_t canvasWidth, int32_t canvasHeight) {
        delete device.cache;
        canvas = std::make_unique<raster_test::MemoryCanvas>(canvasWidth, canvasHeight, 8);
        // The device is passed twice because it plays both parts, the text device and the host.
        device.cache = new TextImageCache(&device, &device, recording);
        cache = device.cache;
    }
    // x is the left edge and y the baseline. The default encoding of 6 selects the font's other
    // name form and gives an 8-bit key for plain ASCII text.
    void draw(const char16_t* text, int32_t x, int32_t y, const SRECT* clip = nullptr, int32_t encoding = 6,
              uint32_t argb = 0xFF204060u) {
        const std::vector<uint16_t> run = codes(text);
        cache->drawTextRun(canvas.get(), x, y, run.data(), static_cast<int32_t>(run.size()), argb, encoding, nullptr,
                           clip);
    }

    FixtureDevice device;
    RecordingRenderer* recording = nullptr;
    TextImageCache* cache = nullptr;
    std::unique_ptr<raster_test::MemoryCanvas> canvas;
};

TEST_F(TextImageCacheTest, ARunIsRenderedOnceAndDrawnFromItsImage) {
    draw(u"abc", 30, 20);
    draw(u"xyz", 5, 30);
    ASSERT_EQ(cache->imageCount(), 2);
    EXPECT_EQ(cache->mruHead()->text8, std::string("xyz"));
    draw(u"abc", 50, 25);
    EXPECT_EQ(device.renders, 2) << "the second draw of abc renders nothing";
    EXPECT_EQ(cache->mruHead()->text8, std::string("abc")) << "and moves it to the head";
    // Each image is 24 x 14 = 336 pixels, so two make 672. The third draw was a hit and adds
    // nothing.
    EXPECT_EQ(cache->totalPixels(), 2 * 24 * 14);
    ASSERT_EQ(recording->draws.size(), 3u);

    // One quad at the area's corner, the texture in pixels, scaled by the
    // antialiasing factor, the colour at every vertex.
    const RecordingRenderer::Draw& first = recording->draws[0];
    // Integer division: 21 + 3 = 24. The top edge below is the baseline 20 less the ascent 10, and
    // the bottom is 10 + 14 = 24.
    const float w = 3 * 7 + 14 / 4;
    EXPECT_EQ(first.positions, (std::array<float, 8>{30, 10, 30 + w, 10, 30 + w, 24, 30, 24}));
    EXPECT_EQ(first.textureCoordinates, (std::array<float, 8>{0, 0, w, 0, w, 14, 0, 14}));
    EXPECT_EQ(first.indices, (std::array<uint16_t, 6>{0, 1, 2, 2, 3, 0}));
    EXPECT_EQ(first.scale, 4.0);
    EXPECT_EQ(first.colour, 0xFF204060u);
    EXPECT_EQ(recording->prepared, 3) << "every quad goes through the text program";
    // The same texture pointer shows that the hit reused the first image and did not make an equal
    // copy.
    EXPECT_EQ(recording->draws[2].texture, first.texture);
    EXPECT_EQ(recording->draws[2].positions[0], 50) << "drawn at the new origin";
    EXPECT_EQ(recording->draws[2].positions[1], 15);
    EXPECT_TRUE(renderer->isResourceRegistered(first.texture));
    EXPECT_EQ(first.texture->width(), 24);
    EXPECT_EQ(first.texture->height(), 14);
}

// The image's texture holds the device's coverage: drawn as a bitmap over
// white, each pixel is white less the coverage.
TEST_F(TextImageCacheTest, TheImageHoldsTheCoverageTheDeviceRendered) {
    // With the baseline at 10 and an ascent of 10, the run starts at the canvas's top row, so
    // nothing is cut and the image's row 0 is the glyph's row 0.
    draw(u"Kg", 0, 10);
    ASSERT_EQ(cache->imageCount(), 1);
    TextImage* image = cache->mruHead();
    const std::vector<uint8_t> texels =
        drawTextureQuad(*renderer, offscreen(image->width(), image->height()), image, 0xFFFFFFFFu, false);
    const uint16_t run[2] = {u'K', u'g'};
    for (int32_t y = 0; y < image->height(); ++y) {
        for (int32_t x = 0; x < image->width(); ++x) {
            const int32_t glyph = x / 7;
            const int32_t column = x % 7;
            // The image is 2 * 7 + 3 = 17 wide. Columns 14 to 16 belong to no character and column
            // 6 of each character is the gap; both must hold no coverage.
            const int32_t cover = glyph < 2 && column < 6 ? FixtureDevice::coverage(run[glyph], column, y) : 0;
            const uint8_t* p = &texels[static_cast<size_t>(y * image->width() + x) * 4];
            ASSERT_NEAR(p[0], 255 - cover, 1) << x << "," << y;
        }
    }
}

// Drawn through the text program at 4 units per pixel (the antialiasing
// factor's scale), each pixel is the device's coverage times the colour,
// premultiplied, over a transparent target; nothing outside the run's area.
TEST_F(TextImageCacheTest, ADrawnImageIsTheCoverageTimesTheColour) {
    // The quad is scaled by the factor 4, and at 4 units a pixel one texel then lands on one
    // pixel. With the fixture's 20 units the image would shrink and texels could not be compared
    // singly.
    renderer->setUnitsPerPixel(4);
    constexpr int32_t kW = 40;
    constexpr int32_t kH = 32;
    const uint32_t argb = 0xFF3080C0u;
    TestTextureCanvas* target = offscreen(kW, kH);
    ASSERT_TRUE(renderer->beginRender(target, 0, 0, kW, kH));
    renderer->clear(0, true, false, false);
    draw(u"Kg", 5, 20, nullptr, 6, argb);
    renderer->endRender();
    const std::vector<uint8_t> texels = target->readTexels();
    const uint16_t run[2] = {u'K', u'g'};
    const int32_t left = 5;
    const int32_t top = 20 - device.ascent;
    const int32_t width = 2 * 7 + (device.ascent + device.descent) / 4;
    int32_t inked = 0;
    for (int32_t y = 0; y < kH; ++y) {
        for (int32_t x = 0; x < kW; ++x) {
            const int32_t ix = x - left;
            const int32_t iy = y - top;
            int32_t cover = 0;
            // The bounds on ix and iy come first, so the divisions see no negative numbers. ix / 7
            // < 2 leaves out the three padding columns and keeps run[] within its two elements.
            if (ix >= 0 && ix < width && iy >= 0 && iy < device.ascent + device.descent && ix / 7 < 2 && ix % 7 < 6) {
                cover = FixtureDevice::coverage(run[ix / 7], ix % 7, iy);
            }
            inked += cover > 0;
            const uint8_t* p = &texels[static_cast<size_t>(y * kW + x) * 4];
            // At x 12, y 10 the first texel of 'g' has coverage 127, so colour 0x3080C0 gives 48 *
            // 127 / 255 = 24, then 64 and 96 after rounding, with alpha 127.
            const int32_t want[4] = {static_cast<int32_t>((argb >> 16 & 0xFF) * cover / 255.0 + 0.5),
                                     static_cast<int32_t>((argb >> 8 & 0xFF) * cover / 255.0 + 0.5),
                                     static_cast<int32_t>((argb & 0xFF) * cover / 255.0 + 0.5), cover};
            for (int32_t c = 0; c < 4; ++c) {
                ASSERT_NEAR(p[c], want[c], 1) << x << "," << y << " channel " << c;
            }
        }
    }
    // This counts expected ink, not drawn ink. The two boxes have 168 texels, and more than 100 of
    // them must have coverage, or the comparison above would be mostly of empty pixels.
    EXPECT_GT(inked, 100);
}

TEST_F(TextImageCacheTest, ClippedRunsAreReusedOnlyWhenCutTheSameWay) {
    // Fully outside the clip: nothing drawn, nothing cached.
    const SRECT away{150, 190, 0, 10};
    draw(u"abc", 10, 30, &away);
    EXPECT_EQ(cache->imageCount(), 0);
    EXPECT_TRUE(recording->draws.empty());
    EXPECT_EQ(device.renders, 0);

    // Cut on the left: the image holds the part inside.
    const SRECT left{15, 200, 0, 40};
    draw(u"abc", 10, 30, &left);
    ASSERT_EQ(cache->imageCount(), 1);
    EXPECT_TRUE(cache->mruHead()->clipped);
    // The run covers 10 to 34 and the clip starts at 15, so 34 - 15 = 19 columns are left.
    EXPECT_EQ(cache->mruHead()->width(), 19);
    EXPECT_EQ(recording->draws.back().positions[0], 15);
    // The same cut again reuses it.
    draw(u"abc", 10, 30, &left);
    EXPECT_EQ(device.renders, 1);
    // Unclipped at another place: rendered again, the clipped image replaced.
    draw(u"abc", 60, 20);
    EXPECT_EQ(device.renders, 2);
    // Still one image: the full one took the place of the cut one under the same text and did not
    // join it.
    ASSERT_EQ(cache->imageCount(), 1);
    EXPECT_FALSE(cache->mruHead()->clipped);
    EXPECT_EQ(cache->mruHead()->width(), 24);
    // An unclipped image serves every later draw.
    draw(u"abc", 90, 20, &left);
    // The run now spans x 90 to 114, within the clip's 15 to 200, so the full image fits as it is.
    EXPECT_EQ(device.renders, 2);

    // A run larger than the canvas is cut to it and marked clipped.
    makeCache(40, 40);
    // Eight characters need 8 * 7 + 3 = 59 columns, and the canvas has 40.
    draw(u"abcdefgh", 0, 20);
    ASSERT_EQ(cache->imageCount(), 1);
    EXPECT_TRUE(cache->mruHead()->clipped);
    EXPECT_EQ(cache->mruHead()->width(), 40);
}

TEST_F(TextImageCacheTest, TheLeastRecentlyUsedImageGoesFirstUnderThePixelBudget) {
    // Runs of 40 x 20 (5 characters and a quarter of the height); room for
    // three in a 130 x 20 canvas.
    device.ascent = 15;
    // The height becomes 20, so an image is 5 * 7 + 20 / 4 = 40 wide and has 800 pixels. The
    // canvas allows 130 * 20 = 2600: three images take 2400, a fourth would make 3200.
    device.descent = 5;
    makeCache(130, 20);
    draw(u"aaaaa", 0, 15);
    draw(u"bbbbb", 0, 15);
    draw(u"ccccc", 0, 15);
    ASSERT_EQ(cache->imageCount(), 3);
    EXPECT_EQ(cache->totalPixels(), 3 * 800);
    draw(u"aaaaa", 0, 15);  // a is now the most recently used; b the least
    draw(u"ddddd", 0, 15);
    EXPECT_EQ(cache->imageCount(), 3);
    std::vector<std::string> order;
    for (TextImage* image = cache->mruHead(); image; image = image->next) {
        order.emplace_back(image->text8);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"ddddd", "aaaaa", "ccccc"}));
    EXPECT_EQ(cache->totalPixels(), 3 * 800);
    // One render for each distinct text. The second draw of aaaaa was a hit, which moved it ahead
    // of bbbbb and so decided which image had to go.
    EXPECT_EQ(device.renders, 4);
}

TEST_F(TextImageCacheTest, RunsAreKeyedAsEightBitOrUtf16Text) {
    struct Case {
        const char16_t* text;
        int32_t encoding;
        const char* eightBit;  // null: a UTF-16 key
    };
    // Plain ASCII gets an 8-bit key in either range of encodings. Below 6, a character above 0xFF
    // becomes two bytes, high byte first (0x0141 gives 01 41). The literal for it is split because
    // the following a would otherwise be read as another hex digit.
    const Case cases[] = {
        {u"abc", 6, "abc"},
        {u"abc", 0, "abc"},
        {u"\u00e9t\u00e9", 5, "\xe9t\xe9"},
        {u"\u0141a", 5, "\x01\x41" "a"},
        {u"\u00e9t\u00e9", 6, nullptr},
        {u"\u4e2d\u6587", 6, nullptr},
    };
    for (const Case& c : cases) {
        // A new cache for each case, so that the image count is 1 whatever the earlier cases left
        // behind.
        makeCache(200, 40);
        draw(c.text, 0, 20, nullptr, c.encoding);
        ASSERT_EQ(cache->imageCount(), 1);
        const TextImage* image = cache->mruHead();
        if (c.eightBit) {
            ASSERT_NE(image->text8, nullptr) << c.encoding;
            EXPECT_STREQ(image->text8, c.eightBit);
            EXPECT_EQ(image->text16, nullptr);
        } else {
            ASSERT_NE(image->text16, nullptr) << c.encoding;
            EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(image->text16)), std::u16string(c.text));
            EXPECT_EQ(image->text8, nullptr);
        }
        // The same run finds its image.
        draw(c.text, 0, 20, nullptr, c.encoding);
        EXPECT_EQ(cache->imageCount(), 1);
    }
    // The device lives through all six cases, so this is one render each; the repeated draws added
    // none.
    EXPECT_EQ(device.renders, 6);
}

TEST_F(TextImageCacheTest, ImagesBelongToTheFontTheyWereMadeIn) {
    draw(u"abc", 0, 20);
    TextImageFontEntry* regular = cache->currentFont();
    ASSERT_NE(regular, nullptr);
    EXPECT_STREQ(regular->name, "other form") << "encodings from 6 up take the font's other name form";
    EXPECT_EQ(regular->size, 12);
    EXPECT_EQ(regular->metrics[0], 10);
    // A new font is looked up only after the device resets the current one.
    device.style = 2 | 4;
    // The device's style has changed, but the cache still works with the entry it has, so this is
    // a hit on the first font's image.
    draw(u"abc", 0, 20);
    EXPECT_EQ(device.renders, 1);
    cache->resetCurrentFont();
    draw(u"abc", 0, 20);
    EXPECT_EQ(device.renders, 2);
    ASSERT_NE(cache->currentFont(), regular);
    // 2 | 4 is 6, and 6 & 3 leaves 2.
    EXPECT_EQ(cache->currentFont()->style, 2) << "style bits masked with 3";
    // The same text is now held once for each font, and imageCount counts both.
    EXPECT_EQ(cache->imageCount(), 2);
    // Back to the first font: its entry is found, its image reused.
    device.style = 0;
    cache->resetCurrentFont();
    draw(u"abc", 0, 20);
    EXPECT_EQ(device.renders, 2);
    int32_t entries = 0;
    for (TextImageFontEntry* e = cache->fonts(); e; e = e->next) {
        ++entries;
    }
    EXPECT_EQ(entries, 2);
    // Encodings below 6 name the font by its 8-bit name.
    cache->resetCurrentFont();
    draw(u"abc", 0, 20, nullptr, 0);
    EXPECT_STREQ(cache->currentFont()->name, "DejaVu Sans");
}

TEST_F(TextImageCacheTest, TheColourTransformTintsTheQuadNotTheRendering) {
    device.transform = ColorTransform{kColorTransformHasMultipliers | kColorTransformHasAddends, 128, 0, 256, 16,
                                      0, 200, 512, 0};
    // A copy, because rendering changes the device's transform in place and puts it back
    // afterwards.
    const ColorTransform before = *device.transform;
    draw(u"abc", 0, 20, nullptr, 6, 0xFF406080u);
    ASSERT_EQ(device.transformDuringRender.size(), 1u);
    // The image has to hold untinted coverage, or it could not serve a later draw under another
    // transform.
    EXPECT_EQ(device.transformDuringRender[0], kIdentityColorTransform);
    EXPECT_EQ(*device.transform, before) << "restored";
    // a 255 * 0.5, r 0x40 + 16, g 0 + 200, b 0x80 * 2 clamped.
    EXPECT_EQ(recording->draws.back().colour, 0x7F50C8FFu);
}

TEST_F(TextImageCacheTest, AnImageWithoutItsTextureIsRenderedAgain) {
    draw(u"abc", 0, 20);
    TextImage* image = cache->mruHead();
    // This takes away the texture while the image stays in the cache under its key, so the next
    // draw finds the image and must notice that it has nothing to draw from.
    image->rep->release(renderer.get(), false);
    draw(u"abc", 0, 20);
    EXPECT_EQ(device.renders, 2);
    EXPECT_EQ(cache->imageCount(), 1);
    EXPECT_TRUE(cache->mruHead()->rep->hasTexture());
}

TEST_F(TextImageCacheTest, ReleasingTheRendererResourcesTearsDownItsCaches) {
    FixtureDevice second;
    second.cache = new TextImageCache(&second, &second, recording);
    EXPECT_EQ(renderer->textImages(), second.cache);
    // A new cache goes to the head of the renderer's list, with the fixture's cache behind it.
    EXPECT_EQ(second.cache->next, cache);
    draw(u"abc", 0, 20);
    draw(u"def", 0, 20);
    const size_t resources = recording->resources().size();
    EXPECT_GE(resources, 2u);
    gl().clearTrace();
    renderer->releaseResources();
    EXPECT_EQ(renderer->textImages(), nullptr);
    EXPECT_EQ(device.cache, nullptr);
    EXPECT_EQ(second.cache, nullptr);
    EXPECT_EQ(device.forgotten, 1);
    // One for each of the two images drawn; the second cache never held any.
    EXPECT_EQ(gl().countCalls("glDeleteTextures"), 2u);
    for (IGPUTextureInterface* texture : recording->resources()) {
        EXPECT_EQ(dynamic_cast<TextImage*>(texture), nullptr);
    }
    // The cache was destroyed by releaseResources, so this pointer must not be used again.
    cache = nullptr;

    // A cache torn down by its device leaves the renderer's list.
    device.cache = new TextImageCache(&device, &device, recording);
    FixtureDevice third;
    third.cache = new TextImageCache(&third, &third, recording);
    // Removes the tail of the list. The later cache stays at the head and must no longer point at
    // the one that went.
    delete device.cache;
    EXPECT_EQ(renderer->textImages(), third.cache);
    EXPECT_EQ(third.cache->next, nullptr);
    // The third device is local to this test, so its cache has to go before the device does.
    delete third.cache;
    EXPECT_EQ(renderer->textImages(), nullptr);
}

}  // namespace
}  // namespace gpu_test
