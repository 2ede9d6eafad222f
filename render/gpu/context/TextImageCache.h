// Device-font text on the GPU: the drawing device renders a text run once
// with the platform font into its CPU canvas; the rendered coverage becomes
// an 8-bit texture, a TextImage, drawn as a coloured textured quad. Images
// are cached per drawing device, keyed by the run's text and the device's
// current font, kept most recently used first under a budget of the device
// canvas's pixel count, and dropped when the renderer releases its GL
// resources (which tears down every cache in its list).
#pragma once

#include "player/foundation/geometry/ColorTransform.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SRECT.h"
#include "render/gpu/interface/IGPUTextureInterface.h"

#include <cstdint>

class Canvas;
class IGPUTextureRepInterface;
class Opengles2RenderInterface;
class TextImageCache;

// What the cache asks of the drawing device that owns it.
class TextImageDevice {
public:
    virtual ~TextImageDevice() = default;
    // The run's width in pixels in the current font, and the font's ascent
    // and descent.
    virtual int32_t textWidth(const uint16_t* characters, int32_t count) = 0;
    virtual void fontMetrics(int32_t* ascent, int32_t* descent) = 0;
    // The two metric values a font entry keeps beside its name, style and size.
    virtual void fontEntryMetrics(int16_t* first, int16_t* second) = 0;
    // Renders the run with its baseline origin at (x, y) into the canvas.
    virtual void renderRun(Canvas* canvas, int32_t x, int32_t y, const uint16_t* characters, int32_t count,
                           uint32_t argb) = 0;
    // The text context's colour transform (null: none), and setting it.
    virtual const ColorTransform* textColorTransform() = 0;
    virtual void setTextColorTransform(const ColorTransform* transform) = 0;
    // The cache goes: the device forgets it.
    virtual void forgetTextImageCache(TextImageCache* cache) = 0;
};

// The text host the device gives: its current font and the antialiasing
// factor of its display list.
class TextImageHost {
public:
    struct Font {
        uint32_t styleBits;
        int32_t size;
        // The font record's 8-bit name and its other name form.
        const char* name8;
        const char* nameOther;
    };
    virtual ~TextImageHost() = default;
    virtual bool currentFont(Font* font) = 0;
    virtual int32_t antialiasFactor() = 0;
};

struct TextImageFontEntry {
    TextImageFontEntry* next;
    char* name;
    int32_t nameLength;
    uint8_t style;
    int16_t size;
    int16_t metrics[2];
};

class TextImage final : public IGPUTextureInterface {
public:
    TextImage() = default;
    // Frees the keys, destroys the rep and unregisters from the renderer.
    ~TextImage() override;
    TextImage(const TextImage&) = delete;
    TextImage& operator=(const TextImage&) = delete;

    bool bindTexture(IGPURenderInterface* renderInterface, int32_t unit, int32_t levelsDown) override;
    void unbindTexture(IGPURenderInterface* renderInterface, int32_t unit) override;
    // Releases the rep, leaves the owner's list and destroys the image.
    void discardTexture(IGPURenderInterface* renderInterface, bool keepName) override;
    int32_t width() const override { return imageWidth; }
    int32_t height() const override { return imageHeight; }
    uint32_t textureFormatFlags(IGPURenderInterface*) override { return 0; }

    TextImage* prev = nullptr;
    TextImage* next = nullptr;
    TextImageFontEntry* font = nullptr;
    char* text8 = nullptr;
    uint16_t* text16 = nullptr;
    bool clipped = false;
    int32_t clipDX = 0;
    int32_t clipDY = 0;
    int16_t originX = 0;
    int16_t originY = 0;
    uint16_t imageWidth = 0;
    uint16_t imageHeight = 0;
    IGPUTextureRepInterface* rep = nullptr;
    Opengles2RenderInterface* renderer = nullptr;
    TextImageCache* owner = nullptr;
};

class TextImageCache {
public:
    // Pushed at the head of the renderer's list when there is a renderer.
    TextImageCache(TextImageDevice* device, TextImageHost* host, Opengles2RenderInterface* renderer);
    // Frees the font entries and every image, leaves the renderer's list
    // and clears the device's cache pointer.
    ~TextImageCache();
    TextImageCache(const TextImageCache&) = delete;
    TextImageCache& operator=(const TextImageCache&) = delete;

    // Draws a run of the device (baseline origin x, y, in the canvas's
    // pixels) from its cached image, rendering and caching it first on a miss.
    void drawTextRun(Canvas* canvas, int32_t x, int32_t y, const uint16_t* characters, int32_t count, uint32_t argb,
                     int32_t encoding, const MATRIX* deviceMatrix, const SRECT* clip);
    // The device resets the current font when a format first computes its metrics.
    void resetCurrentFont() { m_currentFont = nullptr; }

    // The list operations; an image removed is released and destroyed.
    void pushFront(TextImage* image);
    void unlink(TextImage* image);
    void moveToFront(TextImage* image);
    void removeImage(TextImage* image);

    TextImage* mruHead() const { return m_mruHead; }
    TextImage* mruTail() const { return m_mruTail; }
    int32_t totalPixels() const { return m_totalPixels; }
    int32_t imageCount() const;
    TextImageFontEntry* fonts() const { return m_fonts; }
    TextImageFontEntry* currentFont() const { return m_currentFont; }
    Opengles2RenderInterface* renderer() const { return m_renderer; }

    // Links in the renderer's list of caches.
    TextImageCache* next = nullptr;
    TextImageCache* prev = nullptr;

private:
    TextImageFontEntry* fontEntry(int32_t encoding);
    void drawImage(TextImage* image, int32_t x0, int32_t y0, uint32_t argb);

    TextImageDevice* m_device;
    TextImageHost* m_host;
    Opengles2RenderInterface* m_renderer;
    TextImageFontEntry* m_fonts = nullptr;
    TextImageFontEntry* m_currentFont = nullptr;
    TextImage* m_mruHead = nullptr;
    TextImage* m_mruTail = nullptr;
    int32_t m_totalPixels = 0;
};

// Tears down and frees every cache of the renderer's list.
void destroyTextImageCaches(Opengles2RenderInterface* renderer);
