// ClassicTextServices: what the classic text natives ask of the text field
// engine, the display list and the core player. The engine's records stay
// opaque (RichEdit); character and paragraph formats cross as the two plain
// records below, which the engine turns into its own formats (font
// resolution and metric upkeep are the engine's). The merge, walk and clamp
// rules stay with TextFormatRecord.
//
// ClassicPlayer::textServices() is null until a player serves them; the
// text natives then do nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class RichEdit;
class ScriptObject;
class SObject;
struct MATRIX;

// An engine character format. Height: negative twips, or (positive) tenths
// of a point. Colour 0xAARRGGBB. Style bits below. Letter spacing in twips.
// A name atom's word (ScriptAtom's), kept plain so that this header needs
// nothing of the object model.
using ScriptAtomWord = intptr_t;

struct CharFormatFields {
    static constexpr uint32_t kBold = 0x1;
    static constexpr uint32_t kItalic = 0x2;
    static constexpr uint32_t kUnderline = 0x8;
    static constexpr uint32_t kKerning = 0x100;

    // The name the format was given, and the engine's resolved name.
    std::string faceName;
    std::string resolvedName;
    // A missing link text is not an empty one.
    bool hasUrl = false;
    std::string url;
    bool hasTarget = false;
    std::string target;
    uint32_t styleBits = 0;
    uint32_t color = 0xFF000000;
    int32_t height = -240;
    int32_t letterSpacing = 0;

    bool operator==(const CharFormatFields&) const = default;
};

// An engine paragraph format: align 0 left, 1 right, 2 center, 3 justify;
// margins, indent, leading and block indent in twips; tab stops in pixels.
struct ParaFormatFields {
    int32_t align = 0;
    int32_t leftMargin = 0;
    int32_t rightMargin = 0;
    int32_t indent = 0;
    int32_t leading = 0;
    int32_t blockIndent = 0;
    bool bullet = false;
    std::vector<int32_t> tabStops;

    bool operator==(const ParaFormatFields&) const = default;
};

// A node's text-rendering settings: grid fitting 0 none, 1 pixel,
// 2 subpixel; anti-aliasing 0 normal, 1 advanced.
struct TextRenderSettings {
    int32_t gridFitType = 1;
    int32_t antiAliasType = 0;
    float thickness = 0;
    float sharpness = 0;
};

// A stretch of characters sharing both format indexes.
struct FormatRun {
    int32_t end = 0;
    int32_t charFormat = 0;
    int32_t paraFormat = 0;
};

// Receives a field's format runs in text order, a block of count runs at a
// time (count > 0).
class FormatRunVisitor {
public:
    virtual void visit(const FormatRun* runs, int32_t count) = 0;

protected:
    ~FormatRunVisitor() = default;
};

class ClassicTextServices {
public:
    virtual ~ClassicTextServices() = default;

    // ---- Text field engine: text and formats
    // The SWF version of the movie the field belongs to.
    virtual int fieldVersion(RichEdit* field) = 0;
    virtual int32_t textLength(RichEdit* field) = 0;
    // The run holding character position (0 <= position < length): where it
    // ends and its two format indexes.
    virtual FormatRun formatRunAt(RichEdit* field, int32_t position) = 0;
    // The runs of characters begin .. end - 1 (clamped to the text) in
    // order, each cut to the range, in one walk of the text; neighbouring
    // runs may share both indexes. The field's formats must not change
    // during the walk.
    virtual void visitFormatRuns(RichEdit* field, int32_t begin, int32_t end, FormatRunVisitor& visitor) = 0;
    // The format of an index, valid until the field's formats change (the
    // engine keeps a plain record beside each interned format).
    virtual const CharFormatFields& charFormat(RichEdit* field, int32_t index) = 0;
    virtual const ParaFormatFields& paraFormat(RichEdit* field, int32_t index) = 0;
    // The index of an equal format in the field's tables, entered when new.
    virtual int32_t internCharFormat(RichEdit* field, const CharFormatFields& format) = 0;
    virtual int32_t internParaFormat(RichEdit* field, const ParaFormatFields& format) = 0;
    // Characters begin .. end - 1 get the two indexes.
    virtual void setFormatIndexes(RichEdit* field, int32_t begin, int32_t end, int32_t charFormat,
                                  int32_t paraFormat) = 0;
    // The line holding a character position, and the invalidation of lines.
    virtual int32_t lineOfPosition(RichEdit* field, int32_t position) = 0;
    virtual void invalidateLines(RichEdit* field, int32_t firstLine, int32_t lastLine) = 0;
    // Lays lines out again from firstLine: through lastLine one by one, or
    // through the end of the text when lastLine is -1.
    virtual void relayoutLines(RichEdit* field, int32_t firstLine, int32_t lastLine) = 0;
    // The field's default formats; storing them clears its pending-default
    // marker.
    virtual CharFormatFields defaultCharFormat(RichEdit* field) = 0;
    virtual ParaFormatFields defaultParaFormat(RichEdit* field) = 0;
    virtual void storeDefaultFormats(RichEdit* field, const CharFormatFields& character,
                                     const ParaFormatFields& paragraph) = 0;

    // ---- Text field engine: the field's state
    // The flags word (read-only, password, multiline, word wrap, embedded
    // fonts, html, border, not selectable, background, script scroll).
    virtual uint32_t fieldFlags(RichEdit* field) = 0;
    virtual void setFieldFlags(RichEdit* field, uint32_t flags) = 0;
    // Border (0) and background (1) colours, 0xFFRRGGBB.
    virtual uint32_t fieldColor(RichEdit* field, int which) = 0;
    virtual void setFieldColor(RichEdit* field, int which, uint32_t color) = 0;
    virtual uint32_t textColor(RichEdit* field) = 0;
    virtual void setTextColor(RichEdit* field, uint32_t color) = 0;
    // Lines: the first visible one, scrolling (clamped by the engine), the
    // largest scroll line, the number of visible lines.
    virtual int32_t firstVisibleLine(RichEdit* field) = 0;
    virtual void setScrollLine(RichEdit* field, int32_t line) = 0;
    virtual int32_t maxScrollLine(RichEdit* field) = 0;
    virtual int32_t visibleLineCount(RichEdit* field) = 0;
    // Auto-size mode 0 none, 1 left, 2 center, 3 right.
    virtual int32_t autoSizeMode(RichEdit* field) = 0;
    virtual void setAutoSizeMode(RichEdit* field, int32_t mode) = 0;
    // The text with paragraphs joined by "\r"; setting it replaces the
    // content as plain text and runs the post-text update.
    virtual std::string plainText(RichEdit* field) = 0;
    virtual void setPlainText(RichEdit* field, const std::string& text) = 0;
    virtual std::string htmlText(RichEdit* field) = 0;
    virtual void parseHtml(RichEdit* field, const std::string& text) = 0;
    // 0: no limit.
    virtual int32_t maxChars(RichEdit* field) = 0;
    virtual void setMaxChars(RichEdit* field, int32_t count) = 0;
    virtual bool condenseWhite(RichEdit* field) = 0;
    virtual void setCondenseWhite(RichEdit* field, bool on) = 0;
    // The bound variable's name, empty for none.
    virtual std::string variableName(RichEdit* field) = 0;
    virtual void setVariableName(RichEdit* field, const std::string& name) = 0;
    // Lays every line out again.
    virtual void relayoutAll(RichEdit* field) = 0;
    // The restrict text; hasRestrict false for none.
    virtual bool hasRestrict(RichEdit* field) = 0;
    virtual std::string restrictText(RichEdit* field) = 0;
    // Null removes it.
    virtual void setRestrict(RichEdit* field, const std::string* text) = 0;
    // The selection (begin <= end or in the order it was made), and
    // replacing it with text.
    virtual void selection(RichEdit* field, int32_t* begin, int32_t* end) = 0;
    virtual void setSelection(RichEdit* field, int32_t begin, int32_t end) = 0;
    virtual void replaceSelection(RichEdit* field, const std::string& text) = 0;
    // Horizontal scroll in twips, its largest value, the text's size in
    // twips; updateLayout brings the lines up to date first.
    virtual int32_t hscroll(RichEdit* field) = 0;
    virtual void setHscroll(RichEdit* field, int32_t twips) = 0;
    virtual int32_t maxHscroll(RichEdit* field) = 0;
    virtual int32_t textWidth(RichEdit* field) = 0;
    virtual int32_t textHeight(RichEdit* field) = 0;
    virtual void updateLayout(RichEdit* field) = 0;
    // The script object of the field's style sheet, null for none; setting
    // makes the field's style sheet record when it has none, and null
    // removes it.
    virtual ScriptObject* styleSheetObject(RichEdit* field) = 0;
    virtual void setStyleSheetObject(RichEdit* field, ScriptObject* sheet) = 0;
    // Formats the field's text again by its style sheet.
    virtual void applyStyleSheet(RichEdit* field) = 0;
    // The field's bounds (0, width, 0, height) in twips.
    virtual void setFieldBounds(RichEdit* field, int32_t width, int32_t height) = 0;
    // The first line's ascent and descent, in twips.
    virtual int32_t ascent(RichEdit* field) = 0;
    virtual int32_t descent(RichEdit* field) = 0;
    // A temporary engine record in format with text as plain text: its text
    // width and height in twips (content below version 7).
    virtual void measurePlainText(const CharFormatFields& format, const std::string& text, int32_t* width,
                                  int32_t* height) = 0;

    // ---- Display nodes (display list)
    // The text field of a node, null for none.
    virtual RichEdit* nodeTextField(SObject* node) = 0;
    virtual int32_t nodeDepth(SObject* node) = 0;
    virtual void removeNode(SObject* node) = 0;
    virtual void setNodeDirty(SObject* node) = 0;
    // The node's tab index (-1: none).
    virtual int32_t nodeTabIndex(SObject* node) = 0;
    virtual void setNodeTabIndex(SObject* node, int32_t index) = 0;
    virtual TextRenderSettings* getCSMSettings(SObject* node) = 0;
    // The node's matrix to the stage, brought up to date; false when it has
    // none.
    virtual bool nodeStageMatrix(SObject* node, MATRIX* out) = 0;
    // The root node of every movie of the player.
    virtual std::vector<SObject*> movieRootNodes() = 0;
    // The node's filter list as a script value, and setting it from one.
    virtual ScriptAtomWord nodeFilters(SObject* node) = 0;
    virtual void setNodeFilters(SObject* node, ScriptAtomWord filters) = 0;
    // A node drawn into a cached surface marks that surface for rebuilding.
    virtual void invalidateCachedSurface(SObject* node) = 0;
    // The measuring field of the current movie: any node at the measuring
    // depth removed, a node named "tempMetrics" placed there with the
    // identity matrix and colour transform (dictionary by the movie's
    // version, as for created text fields); null when none can be made.
    virtual SObject* placeMeasuringField() = 0;
    // Whether the font name is an embedded font of the current movie.
    virtual bool isEmbeddedFont(const std::string& name) = 0;
    // Places a new read-only text field node named name at depth in the
    // clip (removing what was there) with the identity matrix and colour
    // transform, bounds (0, width, 0, height) and position (x, y) in twips,
    // laid out and marked changed; the node, or null.
    virtual SObject* placeTextField(SObject* clip, ScriptAtomWord name, int32_t depth, int32_t width,
                                    int32_t height, int32_t x, int32_t y) = 0;

    // ---- Platform (text services and player settings)
    // The font families the platform reports, in its order.
    virtual std::vector<std::string> deviceFontFamilies() = 0;
    // Whether "DisableDeviceFontEnumeration" applies to the running content.
    virtual bool deviceFontEnumerationDisabled() = 0;
};
