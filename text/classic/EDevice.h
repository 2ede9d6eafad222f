// The text device through which a classic text field measures and draws.
//
// The device works in one of two modes, chosen when the outermost drawing
// section begins: device fonts (the system's fonts, measured in layout pixels
// by the subclass) or embedded fonts (the movie's font characters, measured in
// twips). The base keeps the section nesting, the per-format metrics protocol
// and the helpers that do not depend on a platform; a subclass measures and
// draws device text. selectFormat is the seam through which a format becomes
// the device's current one.
#pragma once

#include "player/foundation/geometry/SRECT.h"
#include "text/classic/EChar.h"

#include <cstdint>

class ECharFormat;
class RichEdit;

// What the display list hands to beginDrawing: the target and an optional
// clip rectangle.
struct EDrawingRequest {
    void* target;
    const SRECT* clip;
};

constexpr int kDeviceModeNone = 0;
constexpr int kDeviceModeDeviceFonts = 1;
constexpr int kDeviceModeEmbeddedFonts = 2;

class EDevice {
public:
    EDevice();
    EDevice(const EDevice&) = delete;
    EDevice& operator=(const EDevice&) = delete;
    virtual ~EDevice();

    virtual void drawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color, bool ownerTarget);
    virtual void drawHook(void* argument);
    // a / b truncated toward zero (0 for b == 0).
    virtual int32_t divide(int32_t a, int32_t b);
    virtual void beginDevice(const EDrawingRequest* request);
    // True when the outermost section ended; subclasses call the base first
    // and close their own work only then.
    virtual bool endDrawing();
    // Width in layout units of count cells in the current format; outHeight
    // (when given) receives the line height the device would use.
    virtual double measureText(const EChar* items, int count, int swfVersion, int32_t* outHeight);
    virtual void drawText(int32_t x, int32_t y, const EChar* items, int count, uint32_t color, int swfVersion);
    virtual void fillRect(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t color);
    virtual void getDeviceMetrics(int32_t* ascent, int32_t* descent, int32_t* middle);
    virtual void ensureCurrentMetrics(int swfVersion);
    virtual const void* findEmbeddedFont(int32_t* codeTableOffset);
    virtual uint16_t* getGlyphIndices(const EChar* items, int count);
    virtual const void* getKerningTable();
    virtual bool kerningEnabled();
    virtual int32_t letterSpacing();
    virtual int32_t fontSize();
    // Makes format the current one. The base only records that one was chosen.
    virtual void selectFormat(const ECharFormat& format, int swfVersion);

    // Opens a drawing section (they nest); the outermost chooses the mode.
    void beginDrawing(const EDrawingRequest* request);
    // Metrics of the current format, by mode.
    void computeMetrics(int32_t* ascent, int32_t* descent, int32_t* middle);
    // Advance of a run of cells in the current format, in layout units.
    double measureRun(const EChar* items, int count, double* trailingKern, void* renderer, uint32_t textColor,
                      double origin);
    void resetTextImageEntry();
    void forgetTextImage() { textImage = nullptr; }
    void popGpuClips();

    static bool isSpaceForGlyphs(uint16_t code);
    static bool allAscii(const EChar* items, int count);
    // New zero-terminated arrays (free with delete[]); null for a negative count.
    static uint16_t* copyCodes(const EChar* items, int count);
    // One byte per code for SWF 5 and earlier (codes above 255 as high byte,
    // low byte), UTF-8 otherwise.
    static char* codesToCString(const EChar* items, int count, int swfVersion);
    // Writes the UTF-8 form of one code point; answers the end.
    static char* putUtf8(char* out, uint32_t codePoint);
    // The index of a code in an embedded font's code table (the font
    // character findEmbeddedFont answers); -1 when the font has no glyph for
    // it (RichEditGlyphIndex.cpp).
    static int glyphIndexOf(const void* font, uint16_t code);

    RichEdit* owner;
    void* target;
    SRECT clip;
    SRECT imageBounds;
    void* nodeLineStroker;
    void* ownerLineStroker;
    int32_t mode;
    uint8_t formatSelected;
    int32_t depth;
    void* textImage;
    int32_t gpuClipDepth;
};

// Holds a drawing section of a device open for a scope.
class EDrawingSection {
public:
    explicit EDrawingSection(EDevice* device) : m_device(device) { m_device->beginDrawing(nullptr); }
    ~EDrawingSection() { m_device->endDrawing(); }
    EDrawingSection(const EDrawingSection&) = delete;
    EDrawingSection& operator=(const EDrawingSection&) = delete;

private:
    EDevice* m_device;
};
