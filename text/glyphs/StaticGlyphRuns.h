// Static text drawn through the distance-field renderer. The display list's
// static-text drawer stands below the renderer's drawing side, so it reaches
// it through the player (GlyphPlayerServices::staticGlyphRuns): one run for
// a draw of a node, its glyphs handed over one by one with their pens in the
// text's own space, the same road a classic field's glyphs take
// (pelliorRenderTextRun).
#pragma once

#include <cstdint>

struct MATRIX;
class SCharacter;
class SObject;

namespace pellior {

// One draw of a node's static text (opaque to the drawer).
class StaticGlyphRun;

class StaticGlyphRuns {
public:
    // Begins a draw of the node's text: textToDevice maps the text's space
    // (twips) to the rasteriser's units, nodeToDevice the node's own (its
    // character bounds give the box of the glyph colour, made at the first
    // glyph drawn and numbered from *order, which must outlive the run).
    // Null when the node's player has no renderer: the drawer then draws
    // vector glyphs.
    virtual StaticGlyphRun* beginRun(SObject* node, const MATRIX& textToDevice, const MATRIX& nodeToDevice,
                                     int32_t* order) = 0;
    // Device pixels per pixel of the text's space, vertically: text whose
    // height (twips) times this passes kLargestRunHeight stays vector.
    virtual float runScale(const StaticGlyphRun* run) = 0;
    // One glyph of character code code (glyph index glyphIndex of the font)
    // in 0xAARRGGBB, premultiplied, of the record's height in twips, with
    // its pen in the text's space (twips). False when the glyph is skipped.
    virtual bool drawGlyph(StaticGlyphRun* run, SCharacter* font, uint16_t code, uint16_t glyphIndex,
                           uint32_t colourBytes, int32_t heightTwips, float penX, float penY) = 0;
    // Ends the draw (the run is gone).
    virtual void endRun(StaticGlyphRun* run) = 0;

    static constexpr float kLargestRunHeight = 5120.0f;

protected:
    ~StaticGlyphRuns() = default;
};

}  // namespace pellior
