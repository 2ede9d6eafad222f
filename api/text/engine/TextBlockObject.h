// The native side of TextBlock: the paragraph options, the content tree,
// the chain of TextLine objects the block made and their validity, and line
// creation. The content becomes one text-services paragraph (built again
// after every content change), composed once, from which one line at a time
// is broken for a width. Changing the content or a layout option never
// rebuilds lines: it marks them invalid and drops the paragraph's state, and
// the next createTextLine builds what it needs.
//
// Included by the compiled class library.
#pragma once

#include "api.slots.h"
#include "api/text/engine/TextBlockParagraph.h"
#include "text/classic/CTEFontSets.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

#include <cstdint>
#include <vector>

namespace tolvane {

class ContentElementObject;
class Exception;
class FontDescriptionObject;
class GraphicElementObject;
class ObjectVectorObject;
class String;
class TextJustifierObject;
class TextLineObject;

class TextBlockObject final : public ScriptObject {
public:
    static constexpr int32_t kClassId = 214;

    // Baseline codes (baselineZero and the formats' baselines).
    enum Baseline : int32_t {
        kIdeographicTop = 0,
        kIdeographicCenter = 1,
        kIdeographicBottom = 2,
        kRoman = 3,
        kAscent = 4,
        kDescent = 5,
    };

    TextBlockObject(VTable* vtable, ScriptObject* delegate);
    ~TextBlockObject() override;

    // ---- Natives
    bool get_applyNonLinearFontScaling() { return m_applyNonLinearFontScaling; }
    void set_applyNonLinearFontScaling(bool value) { m_applyNonLinearFontScaling = value; }
    FontDescriptionObject* get_baselineFontDescription() { return m_baselineFontDescription.value(); }
    void set_baselineFontDescription(FontDescriptionObject* value) { m_baselineFontDescription = value; }
    double get_baselineFontSize() { return m_baselineFontSize; }
    void set_baselineFontSize(double value);
    String* get_baselineZero();
    void set_baselineZero(String* value);
    ContentElementObject* get_content() { return m_content.value(); }
    void set_content(ContentElementObject* value);
    int32_t get_bidiLevel() { return m_bidiLevel; }
    void set_bidiLevel(int32_t value);
    TextLineObject* get_firstInvalidLine();
    TextLineObject* get_firstLine() { return m_firstLine.value(); }
    TextLineObject* get_lastLine() { return m_lastLine.value(); }
    TextJustifierObject* getTextJustifier() { return m_textJustifier.value(); }
    void setTextJustifier(TextJustifierObject* value);
    String* get_textLineCreationResult() { return m_textLineCreationResult.value(); }
    String* get_lineRotation();
    void set_lineRotation(String* value);
    ScriptObject* getTabStops();
    void setTabStops(ScriptObject* value);
    int32_t findNextAtomBoundary(int32_t index) { return findBoundary(index, true, false); }
    int32_t findPreviousAtomBoundary(int32_t index) { return findBoundary(index, false, false); }
    int32_t findNextWordBoundary(int32_t index) { return findBoundary(index, true, true); }
    int32_t findPreviousWordBoundary(int32_t index) { return findBoundary(index, false, true); }
    TextLineObject* getTextLineAtCharIndex(int32_t index) { return lineAtCharIndex(index, false); }
    TextLineObject* DoCreateTextLine(TextLineObject* previousLine, double width, double lineOffset, bool fitSomething,
                                     TextLineObject* lineToReuse);
    void releaseLineCreationData();
    void releaseLines(TextLineObject* firstLine, TextLineObject* lastLine) { doReleaseLines(firstLine, lastLine, false); }
    String* dump();

    // ---- For the elements, the lines and the compiled class
    void invalidateLines(TextLineObject* first, TextLineObject* last, bool contentChanged);
    void invalidateCharRange(int32_t begin, int32_t length, bool contentChanged);
    TextLineObject* lineAtCharIndex(int32_t index, bool quiet);
    void doReleaseLines(TextLineObject* first, TextLineObject* last, bool quiet);
    void markFirstInvalidLineStale();
    void releaseParagraph();
    void buildParagraph();
    bool useNonLinearScaling() const;
    int32_t findBoundary(int32_t index, bool forward, bool word);
    // Reports an error caught inside line creation through the player.
    void dispatchEventInMovie(Exception* exception);

    // ---- Paragraph building
    void appendElement(tyk::tykParagraph* paragraph, ContentElementObject*& lastElement, ContentElementObject* element,
                       uint32_t characterIndex);
    void applyElementFormat(tyk::tykParagraph* paragraph, uint32_t first, uint32_t end,
                            ContentElementObject*& lastElement, ContentElementObject* element);
    void applyPositionProperties(tyk::tykParagraph* paragraph, uint32_t first, uint32_t last,
                                 ContentElementObject* element);
    void appendGraphic(tyk::tykParagraph* paragraph, uint32_t position, ContentElementObject*& lastElement,
                       GraphicElementObject* element, bool appendText, uint32_t characterIndex);
    void findLargestFont(tyk::tykParagraph* paragraph, uint32_t first, uint32_t end, int32_t* ioSize,
                         tyk::tykFont** outFont);
    void computeBaselines(tyk::tykParagraph* paragraph, uint32_t first, uint32_t end, bool vertical,
                          tyk::tykBaselineRecord* out);

    tyk::tykParagraph* paragraph() const { return m_paragraph; }
    int32_t paragraphState() const { return m_paragraphState; }
    bool firstInvalidLineStale() const { return m_firstInvalidLineStale; }
    bool hasSurrogates() const { return m_hasSurrogates; }
    bool hasEventMirror() const { return m_hasEventMirror; }
    int32_t lineRotation() const { return m_lineRotation; }
    int32_t baselineZero() const { return m_baselineZero; }
    const FontMovieList& fontMovies() const { return m_fontMovies; }
    // The graphic element of a graphic slot's client word.
    GraphicElementObject* graphicOfSlot(uint32_t clientWord) const;
    struct HyphenationHelper;
    HyphenationHelper* hyphenationHelper() const { return m_hyphenationHelper; }
    void appendFormattedRange(tyk::tykParagraph* paragraph, int32_t begin, int32_t end, uint32_t position,
                              ContentElementObject*& lastElement);
    // The word [wordStart, wordEnd) of the raw text broken at the soft hyphen
    // of hyphen: a new composed paragraph (its slots [*first, *first +
    // *count)), or null with *status set.
    tyk::tykGlyphBuffer* buildHyphenated(int32_t wordStart, int32_t hyphen, int32_t wordEnd, tyk::tykStatus* status,
                                         uint32_t* first, uint32_t* count);

private:
    void storeResult(const char* result);
    tyk::tykBreakAlternativeSource* hyphenation();
    static void keepSoftHyphensUnbroken(tyk::tykParagraph* paragraph, uint32_t length);
    tyk::tykJustifier* servicesJustifier();
    void composeParagraph(bool* freshlyComposed, uint32_t* total);

    tyk::tykParagraph* m_paragraph = nullptr;
    int32_t m_lineRotation = 0;
    int32_t m_baselineZero = kRoman;
    // The soft-hyphen callbacks of line breaking, made while the paragraph
    // is built when the content holds a soft hyphen; owned, freed with the
    // paragraph.
    HyphenationHelper* m_hyphenationHelper = nullptr;
    // The movies owning the embedded fonts of the paragraph.
    FontMovieList m_fontMovies;
    bool m_applyNonLinearFontScaling = false;
    int32_t m_scalingMode = 0;
    Krgc::WriteBarrierRC<FontDescriptionObject*> m_baselineFontDescription;
    double m_baselineFontSize = 12.0;
    Krgc::WriteBarrierRC<ContentElementObject*> m_content;
    int32_t m_bidiLevel = 0;
    Krgc::WriteBarrierRC<TextLineObject*> m_firstInvalidLine;
    bool m_firstInvalidLineStale = false;
    Krgc::WriteBarrierRC<TextLineObject*> m_firstLine;
    Krgc::WriteBarrierRC<TextLineObject*> m_lastLine;
    Krgc::WriteBarrierRC<TextJustifierObject*> m_textJustifier;
    Krgc::WriteBarrierRC<ScriptObject*> m_tabStops;
    int32_t m_paragraphState = 0;
    bool m_hasEventMirror = false;
    Krgc::WriteBarrierRC<String*> m_textLineCreationResult;
    bool m_hasSurrogates = false;
    // The graphic elements of the paragraph's graphic slots, by client word;
    // an array object so the collector sees them.
    Krgc::WriteBarrierRC<ScriptObject*> m_graphics;

public:
    aot::api::TextBlockObjectSlots slots;
};

class TextBlockClass final : public ClassClosure {
public:
    explicit TextBlockClass(VTable* cvtable);
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<TextBlockObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
