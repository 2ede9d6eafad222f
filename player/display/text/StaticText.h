// StaticText: walks of a static text character's records (DefineText and
// DefineText2). Static text keeps glyph indices into fonts rather than
// characters: the glyph walk hands each glyph with its font, colour and
// matrix to a callback, the glyph box comes from the font's layout, and
// extraction maps glyph indices back to character codes.
//
// A glyph index at or above its font's glyph count is read and dropped: it
// gets no callback, no character and no advance, so that no table of the
// font is indexed past its end.
#pragma once

#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SRECT.h"

#include <cstdint>
#include <string>

class SObject;
struct SCharacter;

// What the glyph walk hands its callback for one glyph.
struct StaticTextGlyph {
    SObject* node = nullptr;
    SCharacter* font = nullptr;
    // Red, green, blue, alpha.
    uint8_t colour[4] = {0, 0, 0, 255};
    // The glyph matrix followed by the text matrix (and the node's or the
    // caller's matrix).
    MATRIX matrix{};
    // The glyph's index among the node's glyphs, its index in its record,
    // and its index in the font.
    int32_t indexInNode = 0;
    int32_t indexInRun = 0;
    uint16_t glyphIndex = 0;
    // The node's selection byte for the glyph (0 without a selection).
    uint8_t selected = 0;
    // The text height in twips of the glyph's record.
    int32_t height = 0;
    // The character's own text matrix, and the glyph's pen in the text's
    // space (twips): what the distance-field renderer places glyphs by.
    MATRIX textMatrix{};
    int32_t penX = 0;
    int32_t penY = 0;
    void* user = nullptr;
};

class StaticText {
public:
    // Returns false to end the walk.
    using GlyphCallback = bool (*)(StaticTextGlyph& glyph);

    // The font's em square: 20480 for DefineFont3, 1024 otherwise.
    static int32_t fontEmSquare(const SCharacter* font);
    // How many glyphs a font's tables hold: DefineFont2/3 their count,
    // DefineFont the entries of its offset table, DefineFont4 its scaler's.
    static int32_t fontGlyphCount(SCharacter* font);

    // Calls back for every glyph of a static-text node, under the matrix
    // (the node's own when none is given). False when the node is not
    // static text, or a record names a missing font, a character that is
    // not a font, or a DefineFont4 font.
    static bool forEachGlyph(SObject* node, const MATRIX* matrix, GlyphCallback callback, void* user);

    // A glyph's box in font units from the layout of a DefineFont2/3 font:
    // x from 0 to the advance, y from -ascent to +descent.
    static bool glyphBox(SObject* node, SCharacter* font, uint16_t glyph, SRECT* out);

    // The twips a selection highlight reaches past its glyph's box.
    static constexpr int32_t kHighlightMargin = 32;
    // With an active selection (a selected count above 0), unites the
    // device bounds of every glyph box grown by the highlight margin
    // (mapped by the node's text matrix, then toDevice) into bounds; false
    // without a selection.
    static bool addSelectionBounds(SObject* node, const MATRIX* toDevice, SRECT* bounds);

    // The characters first..last of the node's text (clamped to it), with
    // the separator (may be null) where a record starts a new line. False
    // when a record names a missing font or one of an unknown kind, or a
    // DefineFont2/3 has no data (the player is then asked to quit).
    static bool extractText(SObject* node, int32_t first, int32_t last, const char16_t* separator,
                            std::u16string* out, bool* hadLineBreak);
    // As extractText for the glyphs first..last (counting glyphs only), with
    // the separator between two of them on different lines: a glyph range
    // keeps its last glyphs however many breaks lie before them.
    static bool extractGlyphRange(SObject* node, int32_t first, int32_t last, const char16_t* separator,
                                  std::u16string* out);

    // The character code a font maps a glyph index to (DefineFont through
    // its FontInfo block, DefineFont2/3 through the code table after the
    // offsets, DefineFont4 through its character map); -1 when the tables
    // cannot answer.
    static int32_t codeForGlyph(SCharacter* font, uint16_t glyph, int version);

private:
    static bool extract(SObject* node, int32_t first, int32_t last, const char16_t* separator, bool byGlyph,
                        std::u16string* out, bool* hadLineBreak);
};
