// One draw call's distance-field renderer and its glyphs: a text drawer
// (the classic text field's device) makes an SPelliorRenderer for the node
// and matrix it draws with, prepares it (which gives the node its glyph
// colour over the text's bounds) and hands every embedded-font glyph to
// pelliorRenderTextRun. That makes sure the glyph's distance-field shape is
// in the renderer's shape cache and adds a glyph record to the colour's
// run; the rasteriser's painter asks for the record's image when it paints
// (getGlyphImage, through the glyph image renderer of this layer), which
// comes from the image cache or is rendered from the cached shape.
//
// Locks: the player lock is held for each glyph and around the build path
// of an image; the painter holds the glyph spin lock (the rasteriser's
// render spin lock) around each image request and release, so that the
// image cache and the image references are used by one thread at a time.
#pragma once

#include <cstdint>

#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SRECT.h"
#include "text/glyphs/core/DFPlacement.h"

class DistanceFieldGlyphRenderer;
struct EmbeddedGlyphMatrix;
class GlyphPlayerServices;
class RDensityInfo;
class SCharacter;
class SObject;
class ScriptPlayer;
struct RColor;
struct RGlyphRecord;

namespace pellior {

class CSMTable;
class Pellior;

// A glyph image wider or taller than this is not made.
inline constexpr int32_t kLargestGlyphImage = 1023;

class SPelliorRenderer {
public:
    // node: the display node the text belongs to; fieldBounds: a classic
    // field's bounds after auto-size (twips, the field's own space) or
    // null; matrix: the text's own space to the rasteriser's device units;
    // boundsMatrix: the matrix for the node's character bounds when there
    // is no field. The renderer is the node's player's (null: nothing is
    // drawn).
    SPelliorRenderer(GlyphPlayerServices* player, Pellior* renderer, SObject* node, const SRECT* fieldBounds,
                     const MATRIX* matrix, const MATRIX* boundsMatrix);
    virtual ~SPelliorRenderer() = default;
    SPelliorRenderer(const SPelliorRenderer&) = delete;
    SPelliorRenderer& operator=(const SPelliorRenderer&) = delete;

    // The text's bounds in device units: the field's (or else the node's
    // character bounds), grown by 60 twips on every side; empty without
    // either.
    void computeBounds();
    // Refreshes the node's CSM settings and takes the renderer's display
    // mode; boundsOnly: computes the bounds only and answers null. Grey
    // scale is forced by forceGrey, by a rotated run, or when the node's
    // text needs it. searchExisting answers the node's first glyph colour
    // of the mode; otherwise a new glyph colour is made in the node's
    // colour list (numbered from *colourCounter), its run bound to the
    // glyph image renderer, and the bounds' edges added to the node's edge
    // list in it.
    RColor* prepare(bool boundsOnly, bool forceGrey, int32_t* colourCounter, bool searchExisting);

    // Fields in order.
    SObject* node;
    const SRECT* textField;
    const MATRIX* matrix;
    const MATRIX* boundsMatrix;
    Pellior* renderer;
    SRECT bounds{};
    int32_t mode = 7;
    // The drawing matrix made device-pixel relative, the pixel scales of
    // the text's own space and the rotation.
    float a = 1, b = 0, c = 0, d = 1;
    int32_t tx = 0, ty = 0;
    float scaleX = 1, scaleY = 1;
    float angle = 0;
    // The glyph scales of the last glyph set up (the device reads its
    // horizontal scales and alignment correction).
    DFGlyphScales advanceAdjust{};

    GlyphPlayerServices* player() const { return m_player; }
    // The glyph colour prepare made or found (null before).
    RColor* colour() const { return m_colour; }
    // The font hash and CSM table, kept for the draw call per font. The
    // table is looked up by the font's name: a DefineFont font's from its
    // DefineFontInfo, a DefineFont4 font's own, the others' from the body.
    uint32_t fontHashOf(SCharacter* font);
    CSMTable* csmTableOf(SCharacter* font, ScriptPlayer* movie);

private:
    GlyphPlayerServices* m_player;
    int32_t m_pixelScale = 1;
    RColor* m_colour = nullptr;
    SCharacter* m_hashedFont = nullptr;
    uint32_t m_fontHash = 0;
    SCharacter* m_tableFont = nullptr;
    CSMTable* m_table = nullptr;
};

// Whether the node's text must be drawn grey-scale for how its surface is
// drawn (into a cached image or a projected surface); consulted for the
// sub-pixel display mode only.
bool textNeedsGreyscale(SObject* node);

// The glyph colour of a node drawn without a renderer object (a text
// line): the renderer's display mode, grey-scale when forceGrey; the node's
// existing glyph colour of that mode, else a new one over the node's
// bounds under matrix (device units, rounded out to multiples of 4).
// Answers the mode (0 grey-scale, 1 sub-pixel).
int32_t ensureTextColor(Pellior* renderer, SObject* node, const MATRIX* matrix, bool forceGrey);

// A new glyph colour of the kind (4 grey, 3 sub-pixel) at the head of the
// node's colour list, numbered from *counter, its run bound to the glyph
// image renderer, and the edges of the device box (when not empty) added
// to the node's edge list in it; set up at once when the render state has
// a target. Null without the node's rasteriser or render state.
RColor* newGlyphColour(SObject* node, uint8_t kind, const SRECT& box, int32_t* counter);

// A pen in the text's own space (twips).
struct PelliorPen {
    float x;
    float y;
};

// One glyph: code is the character code (a glyph index for DefineFont4
// fonts); glyphIndex is not used; colourBytes 0xAARRGGBB; layoutOnly sets
// up the glyph (its shape and advanceAdjust) without a record. False when
// the glyph is skipped (no timeline, no CSM table, an outline that cannot
// be built, an image beyond kLargestGlyphImage).
bool pelliorRenderTextRun(SPelliorRenderer* r, SCharacter* fontCharacter, RColor* colourList, uint32_t fontHash,
                          uint16_t code, uint16_t glyphIndex, uint32_t colourBytes, int32_t sizeTwips,
                          const PelliorPen* pen, bool layoutOnly);

// Steps of one glyph after the drawer chose its row and pen: the shape of
// (font hash, code) from the shape cache or built from the glyph's outline,
// the render setup of the run parameters (the glyph scales into *scales
// when given), and, with a record, the record's rectangle and what the
// image is rendered from later (font, code, hash, pen, size, scales, angle,
// mode, grid fitting, versions); the caller adds colour and colour class.
// Under the player lock. False for a glyph that cannot be drawn.
bool pelliorPlaceGlyph(Pellior* renderer, SCharacter* fontCharacter, uint32_t fontHash, uint16_t code,
                       const DFRunParams& run, int32_t sizeQuarterPixels, int32_t gridFit, int32_t governingVersion,
                       int32_t movieVersion, DFGlyphScales* scales, RGlyphRecord* record);

// The glyph image of a record of the run (its row index names the CSM row
// in the run's rows): from the image cache for unrotated glyphs, else
// rendered from the cached shape (and cached when unrotated). Fills the
// record's rectangle and image and takes one image reference; false (no
// image) for a glyph that cannot be drawn. Call under the glyph spin lock.
bool getGlyphImage(Pellior* renderer, GlyphPlayerServices* player, RDensityInfo* run, RGlyphRecord* glyph);

// A glyph the text services rasterise (a text-engine line's glyph in
// normal rendering) added to the node's glyph colour of the mode (grey, or
// sub-pixel with subPixel; ensureTextColor makes it). The glyph matrix
// (EmbeddedGlyphMatrix: em units to device pixels, both y down) has its
// translation snapped to quarter pixels; an unrotated matrix snaps tx to
// sixths with subPixel (rasterised at the third below, the record shifted
// by the remaining sub-pixels, 0 to 2) and ty to whole pixels with
// snapRows, which also hints the glyph; a quarter-turned matrix (a = 0)
// snaps tx to whole pixels with snapRows. Unrotated and quarter-turned
// glyphs are cached in the image cache under the raster key, others are
// rasterised every time. Holds the rasteriser's glyph spin lock from the
// lookup to the record. False when nothing is drawn: no timeline (unless
// the font is DefineFont4), no glyph colour, a glyph the text services
// cannot rasterise, an empty glyph or one beyond kLargestGlyphImage.
bool drawRasterGlyph(Pellior* renderer, SObject* node, SCharacter* fontCharacter, uint16_t glyphIndex,
                     const EmbeddedGlyphMatrix& glyphMatrix, uint32_t colourBytes, bool snapRows, bool subPixel);

// The glyph image renderer the rasteriser's runs of this layer are bound
// to: it finds the records' renderer through their font's player, and
// releases images without it. One object for the process; it holds no
// state.
DistanceFieldGlyphRenderer* pelliorGlyphImageRenderer();

// Static text's road to this layer (StaticGlyphRuns.h), which a player's
// glyph services answer; one object for the process, holding no state.
class StaticGlyphRuns;
StaticGlyphRuns* staticTextGlyphRuns();

}  // namespace pellior
