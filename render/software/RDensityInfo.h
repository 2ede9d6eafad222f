// Glyph density runs: the glyphs behind a text colour (kinds 3 and 4) of
// the distance-field glyph renderer.
//
// The display list's text drawing and the renderer fill a run with glyph
// records (device rectangle, colour, rendering style, pre-rendered image);
// the glyph-run painters (GlyphRunPainters.h) walk it row by row through an
// active list of the glyphs crossing the row; the GPU path draws it as
// textured quads (TextRunGpu.h). Glyph images are shared with the
// renderer's cache and released only under the player's render spin lock.
#pragma once

#include <cstdint>

#include "player/foundation/geometry/MATRIX.h"
#include "render/software/SortPairs.h"
#include "render/software/SystemAllocated.h"
#include "render/software/TempAlloc.h"
#include "text/glyphs/CSMRow.h"

class RasterPlayerServices;
class SCharacter;
struct RRaster;
struct RDensityInfoClone;

// A pre-rendered glyph image: width x height pixels stored bottom-up (row
// 0 is the glyph's bottom row), rows packed. Greyscale images hold one
// coverage byte per pixel; LCD images one word per pixel: red coverage in
// bits 16..23, green 8..15, blue 0..7 and an empty-run byte in 24..31.
struct RGlyphImage {
    uint16_t width;
    uint16_t height;
    // kGlyphImageGrey or kGlyphImageLcd.
    uint8_t format;
    uint8_t* pixels;
};

constexpr uint8_t kGlyphImageGrey = 0;
constexpr uint8_t kGlyphImageLcd = 1;

// One glyph of a run, in the renderer's glyph layout: the rasteriser's
// fields (device rectangle, colour, image, style, has-image, LCD filter,
// gamma and brightness bytes) and the distance-field renderer's own fields,
// from which it renders the image when the painter asks (text/glyphs/draw).
// The renderer's names of the shared bytes: the has-image byte is its
// isRaster byte (1 for records of its raster path, which come with their
// image), the LCD filter byte its sixth-pixel phase, the gamma byte its
// software byte and the style index its CSM row index.
struct RGlyphRecord {
    // The device rectangle in pixels; top is the sort key of the index.
    int16_t left;
    int16_t right;
    int16_t top;
    int16_t bottom;
    // 0xAARRGGBB (the bytes blue, green, red, alpha from the low byte up).
    uint32_t colour;
    // The image (released through the renderer when set).
    RGlyphImage* image;
    // The font character, the rendering angle (radians) and scales.
    SCharacter* font;
    float angle;
    float scaleX;
    float scaleY;
    // The renderer's mode (0 grey-scale, 1 sub-pixel) and grid-fit type.
    uint8_t mode;
    uint8_t gridFit;
    // The character code (a glyph index for DefineFont4 fonts).
    uint16_t code;
    uint32_t fontHash;
    // The snapped pen in device pixels, y up.
    float penX;
    float penY;
    // The font size in quarter pixels.
    int16_t sizeQuarterPixels;
    uint16_t styleIndex;
    // 1 when the image is present.
    uint8_t hasImage;
    // LCD filter mode: 0, 1 (one sub-pixel right) or 2 (two).
    uint8_t lcdFilter;
    // 0: plain compositing; nonzero: gamma-corrected.
    uint8_t gamma;
    // Brightness class 1..7 (textColourClass).
    uint8_t colourClass;
    // The SWF versions the glyph was set up with (the governing one and
    // that of the text's movie): the image rendered at paint time keys and
    // places the same way.
    uint8_t governingVersion;
    uint8_t movieVersion;
};

// A glyph of a run drawn as a vector shape (on the GPU): its colour bytes
// (blue, green, red, alpha), font character, glyph index and matrix.
struct RGlyphShapeRecord {
    uint8_t colour[4];
    SCharacter* font;
    uint16_t glyphIndex;
    MATRIX matrix;
};

// A rendering style: seven values compared as a whole.
struct RGlyphStyle {
    float size;
    const void* pointer;
    float values[5];

    friend bool operator==(const RGlyphStyle&, const RGlyphStyle&) = default;
};

constexpr RGlyphStyle kDefaultGlyphStyle{16.0f, nullptr, {0.5f, -0.56f, 1.0f, 0.0f, 0.0f}};

// The distance-field glyph renderer as a run sees it. The renderer of the
// glyph layer derives from it.
class DistanceFieldGlyphRenderer {
public:
    virtual ~DistanceFieldGlyphRenderer() = default;
    // Drops one reference of a cached glyph image (under the render spin
    // lock).
    virtual void releaseGlyphImage(RGlyphImage* image) = 0;
    // Takes one more reference of a glyph image (the GPU glyph image cache
    // holds one for every image it stores).
    virtual void retainGlyphImage(RGlyphImage* image) = 0;
    // Renders the glyph's missing image into the record (its image and
    // has-image byte), under the owner's render spin lock.
    virtual void renderGlyphImage(class RDensityInfo* run, RGlyphRecord* glyph) = 0;
};

// The renderer's rendering of a missing glyph image.
void pelliorRenderGlyphImage(DistanceFieldGlyphRenderer* renderer, class RDensityInfo* run, RGlyphRecord* glyph);

constexpr int32_t kGlyphRunInitialCapacity = 32;
constexpr int32_t kGlyphRunFirstGrowth = 20;
constexpr int32_t kGlyphItemsInitialCapacity = 8;
constexpr int32_t kGlyphStylesInitialCapacity = 2;
constexpr int32_t kGlyphSecondaryFirstCapacity = 8;
// The selected row of a run that has selected none, and the valid rows of
// a reset run.
constexpr int32_t kNoGlyphRow = 0x7FFF;
constexpr int32_t kGlyphRowsReset = -0x7FFF;
// The key of the item that ends an active list.
constexpr int32_t kGlyphSentinelKey = 0x7FFF;
// Style indices from here up are never matched.
constexpr int32_t kGlyphStyleMatchLimit = 0x8000;

class RDensityInfo : public SystemAllocated {
public:
    RDensityInfo() = default;
    // Neither destructor releases the arrays: freeRun does.
    virtual ~RDensityInfo() = default;
    RDensityInfo(const RDensityInfo&) = delete;
    RDensityInfo& operator=(const RDensityInfo&) = delete;

    // A freshly allocated run: 32 glyph records and their index, 8 items,
    // the two default styles, no secondary records, no row selected.
    void init();
    void appendGlyph(const RGlyphRecord* glyph, uint16_t style);
    // Room for count + n glyphs.
    void reserveGlyphs(int32_t n);
    // Appends the glyph with the index of an equal style, adding the style
    // when none is equal.
    void findOrAddStyle(const RGlyphRecord* glyph, const RGlyphStyle& style);
    void appendSecondary(const RGlyphShapeRecord* record);
    // Releases the glyph images and resets the run for reuse.
    void releaseGlyphImages();
    // Releases the images and frees every array.
    void freeRun();

    // Makes the active list hold the glyphs crossing pixel row y.
    void selectRow(int32_t y);
    // What rasterAddShape does to a run it queues: the next glyph starts a
    // new run, the index is sorted by key and the row selection is reset
    // (also the selected row, so that the next selection rebuilds the
    // active list from the glyphs as they are now).
    void resetForQueueing();

    int32_t glyphCountValue() const { return glyphCount; }
    RGlyphRecord* glyphAt(int32_t indexPosition) const
    {
        return static_cast<RGlyphRecord*>(glyphIndex[indexPosition].value);
    }

    // For a worker clone: the context whose arena holds its growing arrays.
    RRaster* arena = nullptr;
    uintptr_t clearedWord = 0;
    // Whose render spin lock guards image releases (none: no release).
    RasterPlayerServices* owner = nullptr;
    // Row selection: the first glyph (in index order) that may still reach
    // the rows to come.
    int32_t glyphCursor = 0;
    uint8_t resetFlag = 0;
    int32_t glyphCount = 0;
    int32_t glyphCapacity = 0;
    RGlyphRecord* glyphs = nullptr;
    // One entry per record of the capacity: key (the record's top) and the
    // record.
    SortPair* glyphIndex = nullptr;
    int32_t secondaryCount = 0;
    int32_t secondaryCapacity = 0;
    RGlyphShapeRecord* secondaries = nullptr;
    // The selected row and the rows [validLo, validHi) the active list
    // holds for.
    int32_t currentRow = kNoGlyphRow;
    int32_t validLo = kGlyphRowsReset;
    int32_t validHi = kGlyphRowsReset;
    // Where the previous span's search of the active list began, and that
    // span's first x.
    int32_t scanCursor = 0;
    int32_t lastX = 0;
    // The active list: {left << 16 | right, record}, sorted, ended by the
    // sentinel.
    int32_t itemCount = 0;
    int32_t itemCapacity = 0;
    SortPair* items = nullptr;
    RGlyphStyle* styles = nullptr;
    uint16_t styleCount = 0;
    int32_t styleCapacity = 0;
    DistanceFieldGlyphRenderer* renderer = nullptr;

private:
    // Grows the glyph records and the index to capacity entries.
    void growGlyphs(int32_t capacity);
    void ensureItemRoom(int32_t needed);
    void appendItem(RGlyphRecord* glyph);
    void releaseImagesUnderLock();
};

// A render worker's copy of a run: it shares the glyphs, index, styles,
// renderer and owner, and has its own row selection and active list in the
// worker's arena. It lives in the arena and is never freed on its own.
struct RDensityInfoClone final : public RDensityInfo, public TempAllocator {
    RDensityInfoClone(RRaster* context, const RDensityInfo* run);
};

// The brightness class 1..7 of a colour 0xRRGGBB, by 3 red + 6 green + blue.
int32_t textColourClass(uint32_t colour);

// A CSM row as a run's style and back: the style's seven values are the
// row's size, colour type (in the pointer slot), cut-offs, gamma and
// adjusted cut-offs, so the default style is the default row.
RGlyphStyle glyphStyleOfRow(const pellior::CSMRow& row);
pellior::CSMRow csmRowOfStyle(const RGlyphStyle& style);

// The renderer's additions to a text colour's run: a glyph with the
// working CSM row it is drawn with (an equal row already in the run's
// table is reused, its index stored in the record's style index), and a
// raster glyph with a row index as it is.
void textColorAddGlyph(RDensityInfo* run, const RGlyphRecord* glyph, const pellior::CSMRow& row);
void textColorAddRasterGlyph(RDensityInfo* run, const RGlyphRecord* glyph, uint16_t rowIndex);
