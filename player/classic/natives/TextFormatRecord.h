// TextFormatRecord: a text format, a subset of character and paragraph
// properties of which each is set or open (its bit in flags). The classic
// TextFormat objects and the text field natives hold one; it is read from a
// field's runs (getRange, fromFieldDefaults), merged over several runs, and
// written back onto a range or the field's defaults (applyRange,
// applyToFieldDefaults) through the engine's plain format records.
//
// A finalized collector object: the strings are held through the marking
// barrier, the tab stops are a system-allocator array the destructor frees.
#pragma once

#include "player/classic/natives/ClassicTextServices.h"
#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/WriteBarrier.h"

#include <cstdint>

class ClassicPlayer;
class RichEdit;
class ScriptObject;
class SObject;
class StringRep16;
struct MATRIX;

class TextFormatRecord final : public Krgc::GCFinalizedObject {
public:
    // The flag bit of each property.
    enum Flag : uint32_t {
        kFont = 0x1,
        kSize = 0x2,
        kColor = 0x4,
        kBold = 0x8,
        kItalic = 0x10,
        kUnderline = 0x20,
        kUrl = 0x40,
        kTarget = 0x80,
        kAlign = 0x100,
        kLeftMargin = 0x200,
        kRightMargin = 0x400,
        kIndent = 0x800,
        kLeading = 0x1000,
        kBlockIndent = 0x2000,
        kTabStops = 0x4000,
        kBullet = 0x8000,
        kKerning = 0x20000,
        kLetterSpacing = 0x40000,
        // What fromCharFormat and fromParaFormat set.
        kCharFlags = 0x600FF,
        kParaFlags = 0xFF00,
    };
    enum Display : int32_t { kDisplayBlock = 0, kDisplayInline = 1, kDisplayNone = 2 };
    // A font name keeps at most this many characters.
    static constexpr int kMaxFontName = 64;
    // Heights toCharFormat writes: 1 to 127 points.
    static constexpr int32_t kMinHeightTwips = 20;
    static constexpr int32_t kMaxHeightTwips = 2540;

    // A new record (init) on the player's collector.
    static TextFormatRecord* create(ClassicPlayer* player);
    ~TextFormatRecord() override;

    // Tab stops empty, flags 0, strings empty, numbers 0, display block.
    void init(ClassicPlayer* player);

    // The merge rule: a mixed property stays open; an open one takes the
    // value; a set one that differs is cleared and becomes mixed.
    void mergeByte(uint32_t bit, uint8_t* field, uint8_t value, uint32_t* mixed);
    void mergeInt(uint32_t bit, int32_t* field, int32_t value, uint32_t* mixed);
    void mergeDouble(uint32_t bit, double* field, double value, uint32_t* mixed);
    void mergeString(uint32_t bit, Krgc::WriteBarrier<StringRep16*>* field, const char* text, uint32_t* mixed,
                     int version);
    // previous: a format merged earlier over the same mixed mask, or null
    // (its texts are not made into strings again where this format's equal
    // them). Once every character (paragraph) property is mixed, merging
    // one changes nothing and returns at once.
    void mergeCharFormat(const CharFormatFields& format, uint32_t* mixed, int version,
                         const CharFormatFields* previous = nullptr);
    void mergeParaFormat(const ParaFormatFields& format, uint32_t* mixed);
    void fromCharFormat(const CharFormatFields& format, int version);
    void fromParaFormat(const ParaFormatFields& format);
    void toCharFormat(CharFormatFields* format, int version) const;
    void toParaFormat(ParaFormatFields* format) const;

    // Range reads and writes on a field (begin inclusive, end exclusive,
    // clamped to the text).
    void getRange(ClassicTextServices* engine, RichEdit* field, int32_t begin, int32_t end);
    void applyRange(ClassicTextServices* engine, RichEdit* field, int32_t begin, int32_t end) const;
    void fromFieldDefaults(ClassicTextServices* engine, RichEdit* field);
    void applyToFieldDefaults(ClassicTextServices* engine, RichEdit* field) const;

    // The name up to the first markup or control character, at most 64
    // characters; sets the font flag.
    void setFontName(const uint16_t* units, int32_t count);
    // Copies the positions (count 0 empties them) and sets the flag. False,
    // with the record unchanged, when the copy cannot be allocated.
    bool setTabStops(const int32_t* positions, int64_t count);
    // "left", "center", "right", "justify" in any case; other text changes
    // nothing.
    void parseAlign(const char* text);
    void setString(Krgc::WriteBarrier<StringRep16*>* field, StringRep16* s) { *field = s; }

    ClassicPlayer* player() const { return m_player; }
    const int32_t* tabStops() const { return m_tabStops; }
    int32_t tabStopCount() const { return m_tabStopCount; }

    uint32_t flags = 0;
    Krgc::WriteBarrier<StringRep16*> font;
    int32_t size = 0;
    uint32_t color = 0;
    Krgc::WriteBarrier<StringRep16*> url;
    Krgc::WriteBarrier<StringRep16*> target;
    uint8_t bold = 0;
    uint8_t italic = 0;
    uint8_t underline = 0;
    int32_t align = 0;
    int32_t leftMargin = 0;
    int32_t rightMargin = 0;
    int32_t indent = 0;
    int32_t blockIndent = 0;
    int32_t leading = 0;
    uint8_t bullet = 0;
    int32_t display = kDisplayBlock;
    uint8_t kerning = 0;
    double letterSpacing = 0;

private:
    explicit TextFormatRecord(ClassicPlayer* player) { init(player); }
    template <class T>
    void mergeValue(uint32_t bit, T* field, T value, uint32_t* mixed);
    // The font name a format gives content of the version.
    static const std::string& fontNameOf(const CharFormatFields& format, int version);
    // mergeCharFormat after previous (not every property mixed), and its
    // texts when one differs from previous's.
    void mergeCharFormatAfter(const CharFormatFields& format, uint32_t* mixed, int version,
                              const CharFormatFields& previous);
    void mergeTextsAfter(const CharFormatFields& format, uint32_t* mixed, int version,
                         const CharFormatFields& previous);
    void clearTabStops();

    int32_t* m_tabStops = nullptr;
    int32_t m_tabStopCount = 0;
    ClassicPlayer* m_player = nullptr;
};

// The position of the first character of text that is no space, tab, line
// end or part of a "/* ... */" comment (an open comment runs to the end).
const char* skipCssSpace(const char* text);

// The length of (twips, 0) through the matrix (or none), in pixels: fixed
// point below version 8, double precision from 8.
double twipsToPixelsAlongX(int version, const MATRIX* matrix, int32_t twips);

// Visits the node's descendants (children first, depth first) and then the
// node: a text field whose style sheet is sheet's gets it applied again and
// is marked changed. Walks by parent links, without recursion.
void applyStyleSheetToTree(ClassicPlayer* player, ClassicTextServices* engine, SObject* node, ScriptObject* sheet);
