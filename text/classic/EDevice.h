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

#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SRECT.h"
#include "text/classic/EChar.h"

#include <cstdint>

class ECharFormat;
class RichEdit;
class DisplayList;
class RasterPlayerServices;
class SCharacter;
class SObject;
struct DisplayRenderState;
struct DrawTransform;
struct RColor;
class SStroker;
class IGPURenderInterface;
namespace pellior {
class SPelliorRenderer;
}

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
    // renderer: the draw call's distance-field renderer (the glyphs are then
    // measured as it draws them) or null; origin: where the run starts.
    double measureRun(const EChar* items, int count, double* trailingKern, pellior::SPelliorRenderer* renderer,
                      uint32_t textColor, double origin);
    // A format computed its metrics for the first time: a device drawing
    // through text images looks its font up again.
    virtual void resetTextImageEntry();
    void forgetTextImage() { textImage = nullptr; }
    // ---- GPU lines (EDeviceGpu.cpp), drawn through the player's render
    // interface in the field's space: device fonts under the display scale
    // factor, embedded fonts under the owner's matrix. Nothing is drawn
    // without an owner with its player, or without the interface.
    // Pushes a rectangular stencil clip (none, and none counted, while the
    // interface draws a mask).
    void pushGpuClip(IGPURenderInterface* renderInterface, int32_t left, int32_t top, int32_t right, int32_t bottom);
    // Pops every stencil clip pushed since the last call.
    void popGpuClips();
    // A line of width twips in colour (0xAARRGGBB); device-font lines move
    // half a pixel across to lie on pixel centres.
    void drawGpuLine(IGPURenderInterface* renderInterface, int32_t width, int32_t x1, int32_t y1, int32_t x2,
                     int32_t y2, uint32_t colour);
    // The matrix GPU drawing takes: a scale by the display scale factor for
    // device fonts, the owner's matrix for embedded fonts.
    MATRIX gpuMatrix() const;

    static bool isSpaceForGlyphs(uint16_t code);
    static bool allAscii(const EChar* items, int count);
    // New zero-terminated arrays (free with delete[]); null for a negative count.
    static uint16_t* copyCodes(const EChar* items, int count);
    // One byte per code for SWF 5 and earlier (codes above 255 as high byte,
    // low byte), UTF-8 otherwise.
    static char* codesToCString(const EChar* items, int count, int swfVersion);
    // Writes the UTF-8 form of one code point; answers the end.
    static char* putUtf8(char* out, uint32_t codePoint);

    RichEdit* owner;
    void* target;
    SRECT clip;
    SRECT imageBounds;
    // The stroke builders of lines (lineStroker), made on first use in a
    // pass and let go when it ends (releaseLineStrokers).
    SStroker* nodeLineStroker;
    SStroker* ownerLineStroker;
    int32_t mode;
    uint8_t formatSelected;
    int32_t depth;
    void* textImage;
    int32_t gpuClipDepth;
    // The interface the counted clips were pushed to.
    IGPURenderInterface* gpuClipInterface = nullptr;
    // Pixels per point of the player's view, which device-font drawing on
    // the GPU scales by.
    int32_t displayScaleFactor = 1;

    // ---- Drawing and embedded fonts (EDeviceDraw.cpp). The field draws in
    // software onto its display node's edge list: drawTarget holds what the
    // display list hands down for one pass (set by RichEdit::draw). node is
    // the field's display node, whose timeline the embedded fonts come from.
    struct SoftwareTarget {
        SObject* node = nullptr;
        DisplayList* list = nullptr;
        RasterPlayerServices* raster = nullptr;
        const DisplayRenderState* state = nullptr;
        const DrawTransform* transform = nullptr;
        // Layout units to the rasteriser's device coordinates.
        MATRIX toDevice{};
        int32_t order = 1;
        // The pass's colour sources by colour.
        static constexpr int kColourSlots = 16;
        uint32_t colours[kColourSlots]{};
        RColor* sources[kColourSlots]{};
        int colourCount = 0;
    };
    static constexpr uint16_t kNoGlyph = 0xFFFF;
    SObject* node = nullptr;
    SoftwareTarget* drawTarget = nullptr;
    // The clip of the current drawing (device coordinates) and the clips
    // pushed over it; clipped is false while nothing cuts the drawing.
    SRECT clipBox{};
    bool clipped = false;
    static constexpr int kClipSlots = 8;
    SRECT clipStack[kClipSlots]{};
    bool clippedStack[kClipSlots]{};
    int32_t clipStackDepth = 0;

    const SCharacter* findEmbeddedFontFor(const ECharFormat& format, int32_t* codeTableOffset);
    uint16_t* getGlyphIndicesFor(const ECharFormat& format, const EChar* items, int count);
    const void* getKerningTableFor(const ECharFormat& format);
    static uint16_t glyphIndexOf(const SCharacter* font, uint16_t code);
    // Embedded-font metrics and run widths (twips) of the current format.
    void embeddedMetrics(int32_t* ascent, int32_t* descent, int32_t* middle);
    double measureEmbeddedRun(const EChar* items, int count, double* trailingKern,
                              pellior::SPelliorRenderer* renderer, double origin);
    // A colour source for the pass (colour through the pass's colour
    // transform, one per distinct colour); null outside a pass.
    RColor* colorFor(uint32_t color);
    // Layout rectangle (field units) cut by the current clip.
    void clipToRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void pushClip(const SRECT* rect);
    void popClip();
    void fillRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t color);
    void drawBox(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t borderColor,
                 uint32_t backgroundColor, bool drawBorder, bool drawBackground);
    // A line one pixel wide (underlines), stroked with the owner's line
    // stroker from point to point under the pass's matrix: it covers the
    // pixels on its right-hand side going left to right or up, on its
    // left-hand side going down, and is cut by the device's clip.
    void drawRuleLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t color);
    // The stroke builder of the pass's lines, over the display node's edge
    // list and render state (the owner's target and the node's are the
    // same software target here); null outside a pass.
    SStroker* lineStroker(bool forOwnerTarget);
    void releaseLineStrokers();
    // Draws count cells of the current format with the pen at (x, y), the
    // baseline at y: embedded fonts as their glyph shapes, device fonts
    // through drawText (x truncated to a whole layout unit).
    void drawRun(double x, int32_t y, const EChar* items, int count, uint32_t color);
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
