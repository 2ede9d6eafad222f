// Glyph outlines of font characters for the distance-field core: a glyph's
// SWF shape (DefineFont, DefineFont2, DefineFont3), or a DefineFont4 glyph's
// outline from the text services, becomes a DFGlyphOutline with y growing
// upward, in the font's em of 1024 units, and a font's byte hash names it
// in the renderer's caches.
#pragma once

#include <cstdint>

#include "text/glyphs/core/DFShape.h"

class SCharacter;

namespace pellior {

class Pellior;

// The outline of one glyph of a font character. It owns the outline record
// and its elements, and releases them when it goes.
class SADFPath {
public:
    SADFPath(Pellior* renderer, SCharacter* fontCharacter, uint16_t code);
    virtual ~SADFPath();
    SADFPath(const SADFPath&) = delete;
    SADFPath& operator=(const SADFPath&) = delete;

    // Builds the outline from the glyph shape of the character code. Font
    // data whose offsets or shape records run outside it asks the player
    // to quit and fails; so does a code table the data cannot hold. A code
    // missing from the code table, or a shape of fewer than 2 elements,
    // fails quietly.
    bool buildFromGlyphShape();
    // Builds the outline of a DefineFont4 font's glyph (the code is its
    // glyph index) from the text services' outline at size pixels to the
    // em (hinted at that size when the services hint), slanted for an
    // oblique style the font lacks. Fails without the services, for a
    // broken outline or one of fewer than 2 elements.
    bool buildFromFontOutline(float size);
    bool hasOutline() const { return m_outline != nullptr; }
    DFGlyphOutline* outline() const { return m_outline; }
    // Frees the outline, unless it was handed over: then the path only
    // forgets it.
    void releaseOutline();
    // Hands the outline to a longer-lived owner (which frees it with
    // freeOutline): the path keeps showing it but no longer frees it.
    // Answers the outline (null without one).
    DFGlyphOutline* markOutlineHandedOver();
    bool outlineHandedOver() const { return m_handedOver; }
    // Frees an outline record made by a path, and its elements.
    static void freeOutline(DFGlyphOutline* outline);

    Pellior* renderer() const { return m_renderer; }
    SCharacter* fontCharacter() const { return m_font; }
    uint16_t code() const { return m_code; }

private:
    Pellior* m_renderer;
    SCharacter* m_font;
    uint16_t m_code;
    DFGlyphOutline* m_outline = nullptr;
    bool m_handedOver = false;
};

// The glyph index of a character code in a DefineFont2/3 font's code table
// (or a DefineFont font's DefineFontInfo codes): -1 when the code is
// missing, -2 when the table lies outside the font's data.
int32_t fontGlyphIndexOfCode(const SCharacter* fontCharacter, uint16_t code);

// The font's byte hash (pelliorHashBytes) over its glyph shape bytes, from
// the end of the offset table to the code table (a DefineFont font: to the
// end of its data); 0 when the offsets are inconsistent (the player is
// then asked to quit). Equal fonts of different movies hash alike.
uint32_t fontCharacterGetGlyphInfo(SCharacter* fontCharacter);

// Copies the glyph's alignment zones (DefineFontAlignZones, by character
// code) into the outline's zone words and flags; clears them without.
void loadGlyphZones(Pellior* renderer, SCharacter* fontCharacter, DFGlyphOutline* outline);

// Asks the font's player to quit (inconsistent font data).
void requestQuitForFont(const SCharacter* fontCharacter);

}  // namespace pellior
