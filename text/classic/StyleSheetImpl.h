// The style sheet of a classic text field, its link highlight and the
// helpers that lay a style's text format over the engine's own formats.
//
// A field reads its sheet through StyleSheetImpl::getStyle only: a style is a
// TextFormatRecord (the properties it sets, their values and the display code
// the sheet stored for it). ClassicStyleSheetImpl answers for a style sheet
// object of the classic object model.
#pragma once

#include "player/classic/model/RCScriptAtom.h"
#include "text/classic/EChar.h"
#include "vm/gc/GCFinalizedObject.h"

#include <cstdint>

class ECharFormat;
class EParaFormat;
class RichEdit;
class TextFormatRecord;

class StyleSheetImpl : public Krgc::GCFinalizedObject {
public:
    // The style of a zero-terminated name, null when the sheet has none.
    virtual const TextFormatRecord* getStyle(const char* name) = 0;
};

// Over a classic StyleSheet object: its "_styles" member holds one classic
// TextFormat object per style name.
class ClassicStyleSheetImpl final : public StyleSheetImpl {
public:
    explicit ClassicStyleSheetImpl(ScriptAtom sheetObject) { sheet = sheetObject; }
    const TextFormatRecord* getStyle(const char* name) override;

    RCScriptAtom sheet;
};

// The highlighted link of a styled field: state 0 none, 1 hover, 2 active;
// first .. end - 1 the link's characters; cells the saved cells of that
// range (ended by a cell of character 0), owned.
struct AnchorStyleInfo {
    AnchorStyleInfo() { init(); }
    ~AnchorStyleInfo() { reset(); }
    AnchorStyleInfo(const AnchorStyleInfo&) = delete;
    // Copies state and positions; frees its own cells and keeps none.
    AnchorStyleInfo& operator=(const AnchorStyleInfo& other);
    void init();
    void reset();
    bool sameLink(const AnchorStyleInfo& other) const {
        return state == other.state && first == other.first && end == other.end;
    }

    int32_t state;
    int32_t first;
    int32_t end;
    EChar* cells;
};

constexpr int kAnchorNone = 0;
constexpr int kAnchorHover = 1;
constexpr int kAnchorActive = 2;

// The character properties the record sets, over format (font, size, colour,
// styles, letter spacing, link and target), as the field's SWF version reads them.
void applyToCharFormat(const TextFormatRecord& style, ECharFormat* format, int swfVersion);
// The paragraph properties the record sets (lengths in twips).
void applyToParaFormat(const TextFormatRecord& style, EParaFormat* format);
// Both, over every character of start .. end - 1 (cut to the text), with the
// lines laid out again from the range's first line.
void applyToRange(const TextFormatRecord& style, RichEdit* field, int start, int end);
