// EmbeddedFontServices: what a font character asks of the text services to
// use compact font data (DefineFont4) or a font the text services made: a
// stream over the font bytes, the font parsed from it, a glyph scaler with
// its modes, glyph metrics and outlines, and the font's character map.
//
// The text-services reference a DefineFont4 character keeps (the player's
// getTextServices) and the allocator given to SCharacter::initTextServicesFont
// are this interface. Every call answers an error code (0 for none) or null;
// the glyph scaler's calls are made between enterGuard and leaveGuard.
#pragma once

#include <cstddef>
#include <cstdint>

// Objects of the text services, opaque here.
struct EmbeddedFontStream;
struct EmbeddedFontObject;
struct EmbeddedGlyphScaler;

// The scaler's outline of one glyph: command words (1 move, 2 line, 3
// quadratic curve) and the 16.16 pixel coordinates they consume, two per
// point. The arrays belong to the scaler and stay valid until its next
// outline call or its closing.
struct EmbeddedGlyphOutline {
    const int32_t* commands = nullptr;
    int32_t commandCount = 0;
    const int32_t* coordinates = nullptr;
    int32_t coordinateCount = 0;
};

// A glyph's metrics as the scaler reports them (16.16 pixels).
struct EmbeddedGlyphMetrics {
    int32_t advanceX = 0;
    int32_t advanceY = 0;
    int32_t xMin = 0;
    int32_t yMin = 0;
    int32_t xMax = 0;
    int32_t yMax = 0;
};

// A glyph matrix: em units (y down) to device pixels (y down), 16.16
// values; an em-size scale draws the glyph upright.
struct EmbeddedGlyphMatrix {
    int32_t a = 0x10000;
    int32_t b = 0;
    int32_t c = 0;
    int32_t d = 0x10000;
    int32_t tx = 0;
    int32_t ty = 0;
};

// The scaler's coverage bitmap of one glyph: left and top are the device
// pixel of row 0's first pixel (rows run down from the glyph's top), each
// row stride bytes of one coverage byte a pixel, or three (blue, green,
// red) for sub-pixel bitmaps. The rows belong to the scaler and stay valid
// until its next bitmap call or its closing.
// A plain record (a font character keeps one): zero it with {}.
struct EmbeddedGlyphBitmap {
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
    int32_t stride;
    int32_t bytesPerPixel;
    const uint8_t* rows;
};

class EmbeddedFontServices {
public:
    // The allocator the text services and the font character allocate
    // through (the glyph-to-code table); null when memory is short.
    virtual void* allocate(size_t bytes) = 0;
    virtual void release(void* block) = 0;

    // A stream over bytes that outlive it; null on error.
    virtual EmbeddedFontStream* createStream(const uint8_t* bytes, int32_t length) = 0;
    virtual void closeStream(EmbeddedFontStream* stream) = 0;
    // The font of a stream; null when the bytes are not a font.
    virtual EmbeddedFontObject* openFont(EmbeddedFontStream* stream) = 0;
    virtual void setFontUserData(EmbeddedFontObject* font, void* data) = 0;
    virtual void closeFont(EmbeddedFontObject* font) = 0;
    // The glyph index the font's character map gives a code (0: none).
    virtual int32_t glyphForCode(EmbeddedFontObject* font, uint16_t code, uint16_t* glyph) = 0;
    // The font's style flags (not 0: its glyphs are slanted for an oblique
    // style the font itself lacks); 0 from services that do not know.
    virtual uint32_t fontStyleFlags(EmbeddedFontObject*) { return 0; }

    // A scaler of the font (mode 1 for every caller); null on error.
    virtual EmbeddedGlyphScaler* createScaler(EmbeddedFontObject* font, int32_t mode) = 0;
    virtual void closeScaler(EmbeddedGlyphScaler* scaler) = 0;
    virtual uint16_t glyphCount(EmbeddedGlyphScaler* scaler) = 0;
    // The scaler's three modes: size (0..2), flags (0..15) and the third
    // mode (0..3).
    virtual int32_t setSizeMode(EmbeddedGlyphScaler* scaler, int32_t mode) = 0;
    virtual int32_t setFlags(EmbeddedGlyphScaler* scaler, int32_t flags) = 0;
    virtual int32_t setThirdMode(EmbeddedGlyphScaler* scaler, int32_t mode) = 0;
    virtual int32_t glyphMetrics(EmbeddedGlyphScaler* scaler, uint16_t glyph, EmbeddedGlyphMetrics* out) = 0;
    // The outline under the 16.16 transform (a, b, c, d), no translation.
    virtual int32_t glyphOutline(EmbeddedGlyphScaler* scaler, uint16_t glyph, const int32_t transform[4],
                                 EmbeddedGlyphOutline* out) = 0;

    // The glyph's coverage bitmap under the matrix in the scaler's size
    // mode (1 grey, 2 sub-pixel) and flags; an error code from services
    // that do not rasterise.
    virtual int32_t glyphBitmap(EmbeddedGlyphScaler*, uint16_t, const EmbeddedGlyphMatrix&, EmbeddedGlyphBitmap* out)
    {
        *out = EmbeddedGlyphBitmap{};
        return kNoGlyphBitmaps;
    }
    static constexpr int32_t kNoGlyphBitmaps = 0x7f3108;

    // The text-services guard around scaler calls.
    virtual void enterGuard() = 0;
    virtual void leaveGuard() = 0;

protected:
    ~EmbeddedFontServices() = default;
};

// Brackets scaler calls with the services' guard.
class EmbeddedFontGuard {
public:
    explicit EmbeddedFontGuard(EmbeddedFontServices* services) : m_services(services) { m_services->enterGuard(); }
    ~EmbeddedFontGuard() { m_services->leaveGuard(); }
    EmbeddedFontGuard(const EmbeddedFontGuard&) = delete;
    EmbeddedFontGuard& operator=(const EmbeddedFontGuard&) = delete;

private:
    EmbeddedFontServices* m_services;
};
