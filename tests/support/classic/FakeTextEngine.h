// FakeTextEngine: a text field engine for the classic text natives' tests
// (the real one is built later). Each field holds its text (UTF-8 bytes,
// one byte a character), a character- and a paragraph-format index per
// character, interned format tables in which equal formats share one index,
// lines (one per paragraph, paragraphs ending at "\r"), default formats with
// the pending-default marker, and records of invalidated and relaid lines.
#pragma once

#include "player/classic/natives/ClassicTextServices.h"
#include "player/foundation/geometry/MATRIX.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class ScriptObject;
class TestClassicPlayer;
class TestNode;

struct FakeTextField {
    RichEdit* opaque() { return reinterpret_cast<RichEdit*>(this); }
    static FakeTextField* of(RichEdit* field) { return reinterpret_cast<FakeTextField*>(field); }

    int version = 10;
    std::string text;
    std::vector<int32_t> charIndex;
    std::vector<int32_t> paraIndex;
    std::vector<CharFormatFields> charFormats;
    std::vector<ParaFormatFields> paraFormats;
    CharFormatFields defaultChar;
    ParaFormatFields defaultPara;
    bool pendingDefault = true;
    // (first, last) of each invalidation and relayout (-1: to the end).
    std::vector<std::pair<int32_t, int32_t>> invalidated;
    std::vector<std::pair<int32_t, int32_t>> relaid;

    // Field state.
    uint32_t flags = 0;
    uint32_t colors[2] = {0xFF000000, 0xFFFFFFFF};
    uint32_t color = 0xFF000000;
    int32_t scroll = 0;
    int32_t maxScroll = 0;
    int32_t visibleLines = 1;
    int32_t autoSize = 0;
    int32_t maxChars = 0;
    bool condenseWhite = false;
    std::string variable;
    int32_t relayouts = 0;
    bool hasRestrict = false;
    std::string restrict;
    int32_t selectionBegin = 0;
    int32_t selectionEnd = 0;
    int32_t hscroll = 0;
    int32_t maxHscroll = 0;
    int32_t textWidth = 0;
    int32_t textHeight = 0;
    int32_t layoutUpdates = 0;
    ScriptObject* styleSheet = nullptr;
    int32_t styleSheetApplied = 0;
    // The node's stage matrix (none when hasMatrix is false).
    bool hasMatrix = false;
    MATRIX matrix{};
    // Measured on each layout update: half the first character's height
    // (twips) per character of the longest paragraph, the height per line,
    // ascent 4/5 and descent 1/5 of it.
    bool autoMeasure = false;
    int32_t ascent = 0;
    int32_t descent = 0;
    ScriptAtomWord filters = 4;  // undefined
    int32_t surfaceInvalidations = 0;
    // Its node.
    TestNode* node = nullptr;
    int32_t depth = 0;
    int32_t tabIndex = -1;
    int32_t dirtyMarks = 0;
    TextRenderSettings render;
    // Placed fields: bounds and position in twips.
    int32_t bounds[4] = {0, 0, 0, 0};
    int32_t x = 0;
    int32_t y = 0;
};

class FakeTextEngine : public ClassicTextServices {
public:
    explicit FakeTextEngine(TestClassicPlayer* player = nullptr) : m_player(player) {}
    void setPlayer(TestClassicPlayer* player) { m_player = player; }

    // A text field node (edit text) in the clip at depth, its script object
    // a display-object handle as the TextField constructor makes it.
    FakeTextField* newFieldNode(TestNode* clip, const char* name, int32_t depth, const std::string& text = "");
    FakeTextField* fieldOfNode(TestNode* node);

    std::vector<std::string> families;
    bool enumerationDisabled = false;

    // A field with text in the default formats (interned as index 0).
    FakeTextField* newField(const std::string& text, int version = 10);
    // Characters begin .. end - 1 take these formats (interned).
    void format(FakeTextField* field, int32_t begin, int32_t end, const CharFormatFields& character);
    void formatParagraph(FakeTextField* field, int32_t begin, int32_t end, const ParaFormatFields& paragraph);

    int fieldVersion(RichEdit* field) override { return FakeTextField::of(field)->version; }
    int32_t textLength(RichEdit* field) override;
    FormatRun formatRunAt(RichEdit* field, int32_t position) override;
    void visitFormatRuns(RichEdit* field, int32_t begin, int32_t end, FormatRunVisitor& visitor) override;
    const CharFormatFields& charFormat(RichEdit* field, int32_t index) override;
    const ParaFormatFields& paraFormat(RichEdit* field, int32_t index) override;
    int32_t internCharFormat(RichEdit* field, const CharFormatFields& format) override;
    int32_t internParaFormat(RichEdit* field, const ParaFormatFields& format) override;
    void setFormatIndexes(RichEdit* field, int32_t begin, int32_t end, int32_t charFormat,
                          int32_t paraFormat) override;
    int32_t lineOfPosition(RichEdit* field, int32_t position) override;
    void invalidateLines(RichEdit* field, int32_t firstLine, int32_t lastLine) override;
    void relayoutLines(RichEdit* field, int32_t firstLine, int32_t lastLine) override;
    CharFormatFields defaultCharFormat(RichEdit* field) override { return FakeTextField::of(field)->defaultChar; }
    ParaFormatFields defaultParaFormat(RichEdit* field) override { return FakeTextField::of(field)->defaultPara; }
    void storeDefaultFormats(RichEdit* field, const CharFormatFields& character,
                             const ParaFormatFields& paragraph) override;

    uint32_t fieldFlags(RichEdit* field) override { return FakeTextField::of(field)->flags; }
    void setFieldFlags(RichEdit* field, uint32_t flags) override { FakeTextField::of(field)->flags = flags; }
    uint32_t fieldColor(RichEdit* field, int which) override { return FakeTextField::of(field)->colors[which]; }
    void setFieldColor(RichEdit* field, int which, uint32_t color) override {
        FakeTextField::of(field)->colors[which] = color;
    }
    uint32_t textColor(RichEdit* field) override { return FakeTextField::of(field)->color; }
    // Every character format and the default take the colour, as the real
    // engine recolours its format table in place.
    void setTextColor(RichEdit* field, uint32_t color) override;
    int32_t firstVisibleLine(RichEdit* field) override { return FakeTextField::of(field)->scroll; }
    // Clamped to 0 .. maxScroll.
    void setScrollLine(RichEdit* field, int32_t line) override;
    int32_t maxScrollLine(RichEdit* field) override { return FakeTextField::of(field)->maxScroll; }
    int32_t visibleLineCount(RichEdit* field) override { return FakeTextField::of(field)->visibleLines; }
    int32_t autoSizeMode(RichEdit* field) override { return FakeTextField::of(field)->autoSize; }
    void setAutoSizeMode(RichEdit* field, int32_t mode) override { FakeTextField::of(field)->autoSize = mode; }
    std::string plainText(RichEdit* field) override { return FakeTextField::of(field)->text; }
    // The text in the default formats.
    void setPlainText(RichEdit* field, const std::string& text) override;
    // Plain text unless the field has the html flag or a style sheet; tags
    // are dropped; "</p>" and "<br>" end paragraphs (from version 7 only in
    // multiline fields).
    std::string htmlText(RichEdit* field) override;
    void parseHtml(RichEdit* field, const std::string& text) override;
    int32_t maxChars(RichEdit* field) override { return FakeTextField::of(field)->maxChars; }
    void setMaxChars(RichEdit* field, int32_t count) override { FakeTextField::of(field)->maxChars = count; }
    bool condenseWhite(RichEdit* field) override { return FakeTextField::of(field)->condenseWhite; }
    void setCondenseWhite(RichEdit* field, bool on) override { FakeTextField::of(field)->condenseWhite = on; }
    std::string variableName(RichEdit* field) override { return FakeTextField::of(field)->variable; }
    void setVariableName(RichEdit* field, const std::string& name) override {
        FakeTextField::of(field)->variable = name;
    }
    void relayoutAll(RichEdit* field) override { ++FakeTextField::of(field)->relayouts; }
    bool hasRestrict(RichEdit* field) override { return FakeTextField::of(field)->hasRestrict; }
    std::string restrictText(RichEdit* field) override { return FakeTextField::of(field)->restrict; }
    void setRestrict(RichEdit* field, const std::string* text) override;
    void selection(RichEdit* field, int32_t* begin, int32_t* end) override;
    void setSelection(RichEdit* field, int32_t begin, int32_t end) override;
    // The selection (clamped to the text) replaced; the caret after it.
    void replaceSelection(RichEdit* field, const std::string& text) override;
    int32_t hscroll(RichEdit* field) override { return FakeTextField::of(field)->hscroll; }
    void setHscroll(RichEdit* field, int32_t twips) override { FakeTextField::of(field)->hscroll = twips; }
    int32_t maxHscroll(RichEdit* field) override { return FakeTextField::of(field)->maxHscroll; }
    int32_t textWidth(RichEdit* field) override { return FakeTextField::of(field)->textWidth; }
    int32_t textHeight(RichEdit* field) override { return FakeTextField::of(field)->textHeight; }
    void updateLayout(RichEdit* field) override;
    ScriptObject* styleSheetObject(RichEdit* field) override { return FakeTextField::of(field)->styleSheet; }
    void setStyleSheetObject(RichEdit* field, ScriptObject* sheet) override {
        FakeTextField::of(field)->styleSheet = sheet;
    }
    void applyStyleSheet(RichEdit* field) override { ++FakeTextField::of(field)->styleSheetApplied; }
    void setFieldBounds(RichEdit* field, int32_t width, int32_t height) override {
        FakeTextField::of(field)->bounds[1] = width;
        FakeTextField::of(field)->bounds[3] = height;
    }
    int32_t ascent(RichEdit* field) override { return FakeTextField::of(field)->ascent; }
    int32_t descent(RichEdit* field) override { return FakeTextField::of(field)->descent; }
    void measurePlainText(const CharFormatFields& format, const std::string& text, int32_t* width,
                          int32_t* height) override;

    RichEdit* nodeTextField(SObject* node) override;
    int32_t nodeDepth(SObject* node) override;
    // Detaches the node from its timeline, so the field is gone.
    void removeNode(SObject* node) override;
    void setNodeDirty(SObject* node) override;
    int32_t nodeTabIndex(SObject* node) override;
    void setNodeTabIndex(SObject* node, int32_t index) override;
    TextRenderSettings* getCSMSettings(SObject* node) override;
    bool nodeStageMatrix(SObject* node, MATRIX* out) override;
    std::vector<SObject*> movieRootNodes() override { return roots; }
    ScriptAtomWord nodeFilters(SObject* node) override;
    void setNodeFilters(SObject* node, ScriptAtomWord filters) override;
    void invalidateCachedSurface(SObject* node) override;
    SObject* placeMeasuringField() override;
    bool isEmbeddedFont(const std::string& name) override { return name == embeddedFont; }

    // The measuring fields placed so far, and the one embedded font.
    std::vector<FakeTextField*> measuringFields;
    std::string embeddedFont = "Embedded";
    SObject* placeTextField(SObject* clip, ScriptAtomWord name, int32_t depth, int32_t width, int32_t height,
                            int32_t x, int32_t y) override;
    std::vector<std::string> deviceFontFamilies() override { return families; }
    bool deviceFontEnumerationDisabled() override { return enumerationDisabled; }

    std::vector<SObject*> removed;
    std::vector<SObject*> roots;

private:
    FakeTextField* fieldOf(SObject* node);

    TestClassicPlayer* m_player;
    TestNode* m_measuringParent = nullptr;
    std::vector<std::unique_ptr<FakeTextField>> m_fields;
    std::map<TestNode*, FakeTextField*> m_nodes;
};
