// The classic text natives' services on the core player: the TextField,
// TextFormat and StyleSheet natives reach each field's RichEdit, its display
// node, the movie's dictionary and the platform's fonts through one
// ClassicTextServices object the player owns.
//
// Engine formats cross as plain records. Reading a format converts the
// interned ECharFormat or EParaFormat into a record kept in a scratch table
// of the field last asked (so a reference stays valid while the caller
// walks the field); interning a record starts from the engine format that
// was read last (keeping what the record does not carry: the image tag
// text, the Japanese face bit, per-line margins) and forgets the metrics
// only when a property that shapes the glyphs changed.
#include "player/classic/model/ScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/natives/ClassicTextServices.h"
#include "player/core/CorePlayer.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/PlaceInfo.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "render/software/GlyphImageHelpers.h"
#include "text/classic/ECharFormat.h"
#include "text/classic/EParaFormat.h"
#include "text/classic/RichEdit.h"
#include "text/classic/StyleSheetImpl.h"
#include "text/glyphs/CSMSettings.h"
#include "text/services/fonts/tykRegistry.h"
#include "vm/gc/GC.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_set>
#include <vector>

namespace classic_text_answers {

// Format runs are handed to a visitor this many at a time.
constexpr int32_t kRunBlock = 64;

// The dictionary id of the edit-text character behind fields made by
// script, and the depth of the measuring field.
constexpr uint16_t kScriptFieldCharacterId = 0xFFF9;
constexpr int32_t kMeasuringDepth = 0x7EFFFFF0;
// Before this version a text field made by script or for measuring takes
// the main movie's dictionary (unless the main movie runs ActionScript 3).
constexpr int kFirstOwnDictionaryVersion = 7;
// From this version a URL set by script is kept whole.
constexpr int kFirstLongUrlVersion = 8;
constexpr uint32_t kStyleBits = kCharFormatBold | kCharFormatItalic | kCharFormatUnderline | kCharFormatKerning;

std::string zinthText(const ZinthString& s) {
    return s.length() > 0 && s.buffer() ? std::string(s.buffer(), static_cast<size_t>(s.length())) : std::string();
}

std::string targetText(const ECharFormat& f) {
    return std::string(f.target, strnlen(f.target, sizeof f.target));
}

void toFields(const ECharFormat& from, int version, CharFormatFields* out) {
    out->faceName = zinthText(from.faceFor(version));
    // The engine resolves faces when it draws: the name it keeps is the one
    // it was given.
    out->resolvedName = out->faceName;
    out->url = zinthText(from.url);
    out->hasUrl = !out->url.empty();
    out->target = targetText(from);
    out->hasTarget = !out->target.empty();
    out->styleBits = from.flags & kStyleBits;
    out->color = from.color;
    out->height = from.size;
    out->letterSpacing = from.letterSpacing;
}

// Writes the record's properties into an engine format of a field of the
// version; a change of face, size, style or spacing forgets the metrics.
void fromFields(const CharFormatFields& from, int version, ECharFormat* out) {
    if (from.faceName != zinthText(out->faceFor(version))) {
        out->setFace(from.faceName.c_str(), version);
    }
    const uint32_t style = (out->flags & ~kStyleBits) | (from.styleBits & kStyleBits);
    if (from.height != out->size || from.letterSpacing != out->letterSpacing || style != out->flags) {
        out->size = from.height;
        out->letterSpacing = from.letterSpacing;
        out->flags = style;
        out->invalidateMetrics();
    }
    out->color = from.color;
    const std::string url = from.hasUrl ? from.url : std::string();
    if (url != zinthText(out->url)) {
        out->setURL(url.c_str(), version >= kFirstLongUrlVersion);
    }
    const std::string target = from.hasTarget ? from.target : std::string();
    if (target != targetText(*out)) {
        out->setTarget(target.c_str());
    }
}

// The paragraph numbers both records name alike.
template <class From, class To>
void copyParaNumbers(const From& from, To* out) {
    out->align = from.align;
    out->leftMargin = from.leftMargin;
    out->rightMargin = from.rightMargin;
    out->indent = from.indent;
    out->leading = from.leading;
    out->blockIndent = from.blockIndent;
    out->bullet = from.bullet;
}

void toFields(const EParaFormat& from, ParaFormatFields* out) {
    copyParaNumbers(from, out);
    out->tabStops.assign(from.tabStops, from.tabStops + (from.tabStops ? from.tabStopCount : 0));
}

void fromFields(const ParaFormatFields& from, EParaFormat* out) {
    copyParaNumbers(from, out);
    std::vector<int> stops(from.tabStops.begin(), from.tabStops.end());
    out->setTabStops(stops.data(), static_cast<int>(stops.size()));
}

// The whole text laid out again over the field's current box (a change of
// the embedded-fonts bit changes the box's units first).
void relayoutWhole(RichEdit* field) {
    field->needsRelayout = true;
    field->computeStageMatrix();
    field->needsRelayout = false;
    if (!field->node) {
        field->setBounds(field->bounds);
    }
    field->invalidateMetrics();
    field->layoutLines(0, 0);
    field->setScrollV(field->scrollV);
    field->setScrollH(field->scrollH);
}

// The restrict rule of a script's text: an empty text from version 9 keeps
// a restriction that admits nothing; before, it empties one in force.
void setRestrictText(RichEdit* field, const std::string* text) {
    if (!text) {
        field->hasRestrict = false;
        field->restrict = "";
        return;
    }
    if (!text->empty()) {
        field->restrict.assign(text->data(), static_cast<int>(text->size()));
        field->hasRestrict = true;
    } else if (field->swfVersion() >= 9) {
        field->restrict = "";
        field->hasRestrict = true;
    } else if (field->hasRestrict) {
        field->restrict = "";
    }
}

}  // namespace classic_text_answers

namespace cta = classic_text_answers;

class CorePlayerState::ClassicTextAnswers final : public ClassicTextServices {
public:
    explicit ClassicTextAnswers(CorePlayer& player) : m_player(player) {}

    // ---- Text field engine: text and formats
    int fieldVersion(RichEdit* field) override { return field->swfVersion(); }
    int32_t textLength(RichEdit* field) override { return field->textLength; }
    FormatRun formatRunAt(RichEdit* field, int32_t position) override {
        FormatRun run;
        run.end = position + 1;
        if (position < 0 || position >= field->textLength) {
            return run;
        }
        int line = 0;
        int offset = 0;
        field->locate(position, &line, &offset);
        // The empty lines a position may land before hold no cell.
        while (line < field->lineCount && offset >= field->lines[line]->length) {
            ++line;
            offset = 0;
        }
        if (line >= field->lineCount) {
            return run;
        }
        const ELine* l = field->lines[line];
        const EChar first = l->chars[offset];
        int end = offset + 1;
        while (end < l->length && l->chars[end].charFormat == first.charFormat &&
               l->chars[end].paraFormat == first.paraFormat) {
            ++end;
        }
        run.charFormat = first.charFormat;
        run.paraFormat = first.paraFormat;
        run.end = position + (end - offset);
        return run;
    }
    void visitFormatRuns(RichEdit* field, int32_t begin, int32_t end, FormatRunVisitor& visitor) override {
        begin = std::max(begin, 0);
        end = std::min(end, field->textLength);
        if (begin >= end) {
            return;
        }
        const EFormatRun* runs = nullptr;
        int32_t count = 0;
        if (!field->formatRuns(&runs, &count)) {
            // No room for the field's run table: the cells are read.
            field->scanFormatRuns(
                begin, end,
                [](void* client, const EFormatRun& cells) {
                    FormatRun run;
                    run.end = cells.end;
                    run.charFormat = cells.charFormat;
                    run.paraFormat = cells.paraFormat;
                    static_cast<FormatRunVisitor*>(client)->visit(&run, 1);
                },
                &visitor);
            return;
        }
        // The run holding begin up to the run holding end - 1 (whose end is
        // cut to end), handed on in blocks.
        const EFormatRun* at = std::upper_bound(
            runs, runs + count, begin, [](int32_t position, const EFormatRun& r) { return position < r.end; });
        const EFormatRun* const holdingLast =
            std::upper_bound(at, runs + count, end - 1, [](int32_t position, const EFormatRun& r) {
                return position < r.end;
            });
        const EFormatRun* const last = holdingLast < runs + count ? holdingLast + 1 : holdingLast;
        FormatRun block[cta::kRunBlock];
        while (at < last) {
            const auto n = static_cast<int32_t>(std::min<ptrdiff_t>(cta::kRunBlock, last - at));
            for (int32_t k = 0; k < n; ++k) {
                block[k].end = at[k].end;
                block[k].charFormat = at[k].charFormat;
                block[k].paraFormat = at[k].paraFormat;
            }
            at += n;
            if (at == last) {
                block[n - 1].end = end;
            }
            visitor.visit(block, n);
        }
    }
    const CharFormatFields& charFormat(RichEdit* field, int32_t index) override {
        if (const CharFormatFields* ready = readyFormat(m_scratch.charReady, field, index)) {
            m_scratch.lastChar = index;
            return *ready;
        }
        Scratch& s = scratchOf(field);
        return readInto(s.chars, s.noChar, &s.lastChar, s.charReady, index, field->charFormatCount,
                        [&](CharFormatFields* out) {
                            cta::toFields(field->charFormats[index], field->swfVersion(), out);
                        });
    }
    const ParaFormatFields& paraFormat(RichEdit* field, int32_t index) override {
        if (const ParaFormatFields* ready = readyFormat(m_scratch.paraReady, field, index)) {
            m_scratch.lastPara = index;
            return *ready;
        }
        Scratch& s = scratchOf(field);
        return readInto(s.paras, s.noPara, &s.lastPara, s.paraReady, index, field->paraFormatCount,
                        [&](ParaFormatFields* out) { cta::toFields(field->paraFormats[index], out); });
    }
    int32_t internCharFormat(RichEdit* field, const CharFormatFields& format) override {
        const Scratch& s = scratchOf(field);
        ECharFormat made = s.lastChar >= 0 && s.lastChar < field->charFormatCount ? field->charFormats[s.lastChar]
                                                                                   : field->currentFormat;
        cta::fromFields(format, field->swfVersion(), &made);
        const int index = field->internCharFormat(&made);
        return index >= 0 ? index : 0;
    }
    int32_t internParaFormat(RichEdit* field, const ParaFormatFields& format) override {
        const Scratch& s = scratchOf(field);
        EParaFormat made = s.lastPara >= 0 && s.lastPara < field->paraFormatCount ? field->paraFormats[s.lastPara]
                                                                                   : field->currentParaFormat;
        cta::fromFields(format, &made);
        const int index = field->internParaFormat(&made);
        return index >= 0 ? index : 0;
    }
    void setFormatIndexes(RichEdit* field, int32_t begin, int32_t end, int32_t charFormat,
                          int32_t paraFormat) override {
        begin = std::max(begin, 0);
        end = std::min(end, field->textLength);
        if (begin >= end || charFormat < 0 || paraFormat < 0 || charFormat > UINT16_MAX || paraFormat > UINT16_MAX) {
            return;
        }
        field->setFormatIndexes(begin, end, static_cast<uint16_t>(charFormat), static_cast<uint16_t>(paraFormat));
        forgetWidths(field);
    }
    int32_t lineOfPosition(RichEdit* field, int32_t position) override { return field->lineIndexOfChar(position); }
    void invalidateLines(RichEdit* field, int32_t firstLine, int32_t lastLine) override {
        firstLine = std::max(firstLine, 0);
        lastLine = lastLine < 0 ? field->lineCount - 1 : std::min(lastLine, field->lineCount - 1);
        for (int i = firstLine; i <= lastLine; ++i) {
            field->lines[i]->invalidate();
        }
        forgetWidths(field);
    }
    void relayoutLines(RichEdit* field, int32_t firstLine, int32_t lastLine) override {
        if (field->lineCount == 0) {
            return;
        }
        const int keep = lastLine < 0 ? 0 : std::max(field->lineCount - 1 - lastLine, 0);
        field->layoutLines(firstLine, keep);
        forgetWidths(field);
        field->setScrollV(field->scrollV);
        field->setScrollH(field->scrollH);
    }
    CharFormatFields defaultCharFormat(RichEdit* field) override {
        CharFormatFields out;
        cta::toFields(field->currentFormat, field->swfVersion(), &out);
        return out;
    }
    ParaFormatFields defaultParaFormat(RichEdit* field) override {
        ParaFormatFields out;
        cta::toFields(field->currentParaFormat, &out);
        return out;
    }
    void storeDefaultFormats(RichEdit* field, const CharFormatFields& character,
                             const ParaFormatFields& paragraph) override {
        cta::fromFields(character, field->swfVersion(), &field->currentFormat);
        cta::fromFields(paragraph, &field->currentParaFormat);
        // The defaults are the script's now, not the caret's.
        field->formatFromCaret = false;
    }

    // ---- Text field engine: the field's state
    uint32_t fieldFlags(RichEdit* field) override { return field->flags; }
    void setFieldFlags(RichEdit* field, uint32_t flags) override {
        const uint32_t changed = field->flags ^ flags;
        field->flags = flags;
        // Embedded fonts change the layout's units, password the shown
        // text, multiline the line breaks: the lines are made again.
        if (changed & (kEditEmbeddedFonts | kEditPassword | kEditMultiline)) {
            cta::relayoutWhole(field);
        }
    }
    uint32_t fieldColor(RichEdit* field, int which) override {
        return which == 0 ? field->borderColor : field->backgroundColor;
    }
    void setFieldColor(RichEdit* field, int which, uint32_t color) override {
        (which == 0 ? field->borderColor : field->backgroundColor) = color;
    }
    uint32_t textColor(RichEdit* field) override { return field->currentFormat.color; }
    void setTextColor(RichEdit* field, uint32_t color) override { field->setTextColor(color); }
    int32_t firstVisibleLine(RichEdit* field) override { return field->scrollV; }
    void setScrollLine(RichEdit* field, int32_t line) override { field->setScrollV(line); }
    int32_t maxScrollLine(RichEdit* field) override { return field->calcMaxScrollV(); }
    int32_t visibleLineCount(RichEdit* field) override { return field->visibleLineCount(); }
    int32_t autoSizeMode(RichEdit* field) override { return field->autoSize; }
    void setAutoSizeMode(RichEdit* field, int32_t mode) override { field->setAutoSize(mode); }
    std::string plainText(RichEdit* field) override {
        char* text = field->getTextRange(0, field->textLength, "\r");
        std::string out = text ? text : "";
        delete[] text;
        return out;
    }
    void setPlainText(RichEdit* field, const std::string& text) override {
        field->parseHtml(text.c_str(), false);
        // The post-text update: the bound variable takes the new text.
        field->storeToVariable();
    }
    std::string htmlText(RichEdit* field) override {
        char* text = field->getHtmlText();
        std::string out = text ? text : "";
        Krgc::systemFreeIfSet(text);
        return out;
    }
    void parseHtml(RichEdit* field, const std::string& text) override { field->parseHtml(text.c_str(), true); }
    int32_t maxChars(RichEdit* field) override { return field->maxChars; }
    void setMaxChars(RichEdit* field, int32_t count) override { field->maxChars = count; }
    bool condenseWhite(RichEdit* field) override { return field->condenseWhite; }
    void setCondenseWhite(RichEdit* field, bool on) override { field->condenseWhite = on; }
    std::string variableName(RichEdit* field) override {
        return field->recordVariableName ? field->recordVariableName : "";
    }
    void setVariableName(RichEdit* field, const std::string& name) override { field->setVariableName(name.c_str()); }
    void relayoutAll(RichEdit* field) override { cta::relayoutWhole(field); }
    bool hasRestrict(RichEdit* field) override { return field->hasRestrict; }
    std::string restrictText(RichEdit* field) override { return cta::zinthText(field->restrict); }
    void setRestrict(RichEdit* field, const std::string* text) override { cta::setRestrictText(field, text); }
    void selection(RichEdit* field, int32_t* begin, int32_t* end) override {
        *begin = field->selStart;
        *end = field->selEnd;
    }
    void setSelection(RichEdit* field, int32_t begin, int32_t end) override {
        field->setSelection(begin, end, true, false, false, false);
    }
    void replaceSelection(RichEdit* field, const std::string& text) override {
        field->insertNarrowText(text.c_str(), static_cast<int>(text.size()), false);
    }
    int32_t hscroll(RichEdit* field) override { return field->scrollH; }
    void setHscroll(RichEdit* field, int32_t twips) override { field->setScrollH(twips); }
    int32_t maxHscroll(RichEdit* field) override { return field->calcMaxScrollH(); }
    int32_t textWidth(RichEdit* field) override { return field->textWidth(); }
    int32_t textHeight(RichEdit* field) override { return field->textHeight(); }
    void updateLayout(RichEdit* field) override {
        field->computeStageMatrix();
        field->updateFromVariable();
    }
    ScriptObject* styleSheetObject(RichEdit* field) override {
        auto* sheet = dynamic_cast<ClassicStyleSheetImpl*>(field->getStyleSheet());
        return sheet ? sheet->sheet.atom().toScriptObject() : nullptr;
    }
    void setStyleSheetObject(RichEdit* field, ScriptObject* object) override {
        if (!object) {
            field->styleSheet = nullptr;
            return;
        }
        const ScriptAtom atom = ScriptAtom::ofPointer(object, ScriptAtom::kObject);
        if (auto* sheet = dynamic_cast<ClassicStyleSheetImpl*>(field->getStyleSheet())) {
            if (sheet->sheet.atom().word() != atom.word()) {
                sheet->sheet = atom;
            }
            return;
        }
        field->styleSheet = new (m_player.m_gc) ClassicStyleSheetImpl(atom);
    }
    void applyStyleSheet(RichEdit* field) override { field->reapplyStyleSheet(); }
    void setFieldBounds(RichEdit* field, int32_t width, int32_t height) override {
        field->setBounds(SRECT{0, width, 0, height});
    }
    int32_t ascent(RichEdit* field) override { return firstLineMetrics(field).ascent; }
    int32_t descent(RichEdit* field) override { return firstLineMetrics(field).descent; }
    void measurePlainText(const CharFormatFields& format, const std::string& text, int32_t* width,
                          int32_t* height) override {
        *width = 0;
        *height = 0;
        const int version = m_player.currentVersion();
        ECharFormat made;
        made.set("", -240, 0, 0xFF000000u, version);
        cta::fromFields(format, version, &made);
        RichEdit* field = m_player.newMeasuringRichEdit(&made);
        field->parseHtml(text.c_str(), false);
        // Layout units back into twips.
        *width = static_cast<int32_t>(field->toPixels(field->textWidth()) * 20);
        *height = static_cast<int32_t>(field->toPixels(field->textHeight()) * 20);
        delete field;
    }

    // ---- Display nodes
    RichEdit* nodeTextField(SObject* node) override { return node ? node->ext().editText.value() : nullptr; }
    int32_t nodeDepth(SObject* node) override { return node->depth; }
    void removeNode(SObject* node) override {
        flushRenderSettings();
        SObject* parent = node->parent.value();
        if (parent) {
            DisplayList::removeObject(&m_player, parent, node->depth, nullptr);
        }
    }
    void setNodeDirty(SObject* node) override {
        if (m_render.node == node) {
            flushRenderSettings();
        }
        node->setDirty(SObject::Changed);
    }
    int32_t nodeTabIndex(SObject* node) override { return node->ext().tabIndex; }
    void setNodeTabIndex(SObject* node, int32_t index) override {
        if (index < 0) {
            node->clearTabIndex();
        } else {
            node->setTabIndex(index);
        }
    }
    // The natives change the settings through the record they are handed;
    // the node's own record takes them back when the node is marked
    // changed (which every change does) or another node is asked. The
    // record shows the effective grid fitting and anti-aliasing (the
    // renderer's default and the movie's override resolved); only what a
    // native changed goes back.
    TextRenderSettings* getCSMSettings(SObject* node) override {
        flushRenderSettings();
        pellior::CSMSettings* own = node->getCSMSettings();
        if (!own) {
            return nullptr;
        }
        m_render.node = node;
        m_render.values.gridFitType = pellior::resolveTextAntiAliasMode(&m_player, own);
        m_render.values.antiAliasType = pellior::resolveAdvancedAntiAliasing(&m_player, own);
        m_render.values.thickness = own->thickness;
        m_render.values.sharpness = own->sharpness;
        m_render.handedOut = m_render.values;
        return &m_render.values;
    }
    bool nodeStageMatrix(SObject* node, MATRIX* out) override {
        RichEdit* field = nodeTextField(node);
        if (!field || !field->node) {
            return false;
        }
        field->computeStageMatrix();
        if (!field->inverseValid) {
            return false;
        }
        // The field lays out in device units: its inverse brings lengths
        // back to the node's twips.
        *out = field->inverseMatrix;
        return true;
    }
    std::vector<SObject*> movieRootNodes() override {
        std::vector<SObject*> out;
        DisplayList* list = m_player.mainDisplayList();
        SObject* stage = list ? list->getRootNode() : nullptr;
        for (SObject* n = stage ? stage->firstChild.value() : nullptr; n; n = n->nextSibling.value()) {
            out.push_back(n);
        }
        return out;
    }
    // Classic filter arrays are not converted on this player yet: the list
    // reads undefined and setting it changes nothing.
    ScriptAtomWord nodeFilters(SObject*) override { return ScriptAtom::undefined().word(); }
    void setNodeFilters(SObject*, ScriptAtomWord) override {}
    void invalidateCachedSurface(SObject* node) override {
        if (node->ext().cachedSurface) {
            node->refreshSubtree(true);
            node->setDirty(SObject::Changed);
        }
    }
    SObject* placeMeasuringField() override {
        ScriptPlayer* movie = m_player.rootMovie();
        SObject* parent = movie ? movie->rootNode() : nullptr;
        if (!parent) {
            return nullptr;
        }
        return placeField(parent, movie, m_player.internName("tempMetrics"), cta::kMeasuringDepth, nullptr);
    }
    bool isEmbeddedFont(const std::string& name) override {
        ScriptPlayer* movie = m_player.rootMovie();
        if (!movie || name.empty()) {
            return false;
        }
        if (movie->findFont(name.c_str(), 0, false, true) || movie->findFont(name.c_str(), 0, true, true)) {
            return true;
        }
        const SCharacter* exported = movie->findExportedCharacter(name.c_str());
        return exported && exported->m_type == SCharacter::kFont;
    }
    SObject* placeTextField(SObject* clip, ScriptAtomWord name, int32_t depth, int32_t width, int32_t height,
                            int32_t x, int32_t y) override {
        ScriptThread* timeline = clip->thread.value();
        ScriptPlayer* movie = timeline ? static_cast<ScriptPlayer*>(timeline->m_movie.value()) : nullptr;
        const SRECT bounds{0, width, 0, height};
        SObject* node = placeField(clip, movie, ScriptAtom::fromWord(name), depth, &bounds, x, y);
        // The script fields' character has no record data, so the field's
        // starting format keeps its empty face and its size of one twip: the
        // text would be laid out and drawn a pixel high. A field made by
        // script starts in the format a record without a font gives (Times
        // New Roman, 12 points, the colour it has).
        if (RichEdit* field = nodeTextField(node)) {
            field->currentFormat.set("Times New Roman", -240, 0, field->currentFormat.color, field->swfVersion());
            field->savedFormat = field->currentFormat;
            cta::relayoutWhole(field);
        }
        return node;
    }

    // ---- Platform
    std::vector<std::string> deviceFontFamilies() override {
        struct Collect {
            std::vector<std::string> names;
            std::unordered_set<std::string> seen;
        } collect;
        tyk::tykDeviceFontFamilies(
            [](void* client, const char* family) {
                auto* c = static_cast<Collect*>(client);
                if (family && c->seen.insert(family).second) {
                    c->names.emplace_back(family);
                }
            },
            &collect);
        return std::move(collect.names);
    }
    bool deviceFontEnumerationDisabled() override {
        return m_player.settingsFlagForContent(m_player.currentSecurityContext());
    }

private:
    struct Scratch {
        RichEdit* field = nullptr;
        // deques: a reference handed out stays put when the table grows.
        std::deque<CharFormatFields> chars;
        std::deque<ParaFormatFields> paras;
        CharFormatFields noChar;
        ParaFormatFields noPara;
        int32_t lastChar = -1;
        int32_t lastPara = -1;
        // The slots converted while the field's format tables kept the
        // change count below (the count is never shared between fields),
        // by index; null where not converted.
        uint64_t formatChangeCount = 0;
        std::vector<const CharFormatFields*> charReady;
        std::vector<const ParaFormatFields*> paraReady;
    };
    Scratch& scratchOf(RichEdit* field) {
        if (m_scratch.field != field) {
            m_scratch = Scratch{};
            m_scratch.field = field;
        }
        if (m_scratch.formatChangeCount != field->formatChangeCount()) {
            m_scratch.formatChangeCount = field->formatChangeCount();
            m_scratch.charReady.clear();
            m_scratch.paraReady.clear();
        }
        return m_scratch;
    }
    // The converted record of table entry index when the scratch holds one
    // for the field's current tables, else null.
    template <class Fields>
    const Fields* readyFormat(const std::vector<const Fields*>& ready, RichEdit* field, int32_t index) const {
        const auto slot = static_cast<size_t>(static_cast<uint32_t>(index));
        if (m_scratch.field != field || m_scratch.formatChangeCount != field->formatChangeCount() ||
            slot >= ready.size()) {
            return nullptr;
        }
        return ready[slot];
    }
    // Table entry index converted into its scratch slot (when readyFormat
    // had none; the empty record for an index outside the table), and
    // remembered as the format read last.
    template <class Fields, class Convert>
    static const Fields& readInto(std::deque<Fields>& slots, Fields& none, int32_t* last,
                                  std::vector<const Fields*>& ready, int32_t index, int32_t count,
                                  Convert&& convert) {
        if (index < 0 || index >= count) {
            *last = -1;
            none = Fields{};
            return none;
        }
        const auto slot = static_cast<size_t>(index);
        if (slots.size() <= slot) {
            slots.resize(slot + 1);
        }
        if (ready.size() <= slot) {
            ready.resize(slot + 1, nullptr);
        }
        convert(&slots[slot]);
        ready[slot] = &slots[slot];
        *last = index;
        return slots[slot];
    }
    static void forgetWidths(RichEdit* field) {
        field->textWidthCache = -1;
        field->maxLineHeightCache = -1;
        field->autoSized = false;
    }
    static LineMetrics firstLineMetrics(RichEdit* field) {
        LineMetrics m{};
        if (field->lineCount > 0) {
            field->lineMetrics(0, &m);
        }
        return m;
    }
    void flushRenderSettings() {
        SObject* node = m_render.node;
        m_render.node = nullptr;
        pellior::CSMSettings* own = node ? node->getCSMSettings() : nullptr;
        if (!own) {
            return;
        }
        const TextRenderSettings& now = m_render.values;
        const TextRenderSettings& was = m_render.handedOut;
        if (now.gridFitType != was.gridFitType) {
            own->gridFit = now.gridFitType;
        }
        if (now.antiAliasType != was.antiAliasType) {
            own->useAdvanced = now.antiAliasType;
        }
        own->thickness = now.thickness;
        own->sharpness = now.sharpness;
    }
    // The dictionary of fields made by script: the movie's own from version
    // 7 or when the main movie runs ActionScript 3, else the main movie's;
    // its edit-text character 65529, made empty when missing.
    SCharacter* scriptFieldCharacter(ScriptPlayer* movie) {
        ScriptPlayer* root = m_player.rootMovie();
        ScriptPlayer* owner =
            movie && (movie->getVersion() >= cta::kFirstOwnDictionaryVersion || (root && root->m_isAS3)) ? movie : root;
        if (!owner) {
            return nullptr;
        }
        SCharacter* character = CharacterDictionary::find(owner, cta::kScriptFieldCharacterId);
        if (character) {
            return character->m_type == SCharacter::kEditText ? character : nullptr;
        }
        character = owner->createCharacter(cta::kScriptFieldCharacterId);
        if (character) {
            character->m_type = SCharacter::kEditText;
            character->m_data = nullptr;
            character->m_dataLength = 0;
        }
        return character;
    }
    // Places a read-only field at depth in parent (whatever was there goes)
    // with the identity transforms moved to (x, y), bounds when given, laid
    // out and marked changed.
    SObject* placeField(SObject* parent, ScriptPlayer* movie, ScriptAtom name, int32_t depth, const SRECT* bounds,
                        int32_t x = 0, int32_t y = 0) {
        SCharacter* character = scriptFieldCharacter(movie);
        if (!character) {
            return nullptr;
        }
        DisplayList::removeObject(&m_player, parent, depth, nullptr);
        PlaceInfo info(static_cast<ClassicPlayer*>(&m_player), name);
        info.character = character;
        info.depth = depth;
        info.flags = PlaceInfo::kHasCharacter | PlaceInfo::kHasMatrix | PlaceInfo::kHasColorTransform |
                     PlaceInfo::kHasName | PlaceInfo::kPlacedByScript;
        info.matrix.tx = x;
        info.matrix.ty = y;
        SObject* node = DisplayList::placeObject(&m_player, parent, info);
        // Script reaches the new field through its object at once.
        if (ScriptThread* timeline = node ? node->thread.value() : nullptr) {
            m_player.ensureTimelineScriptObject(timeline);
        }
        RichEdit* field = nodeTextField(node);
        if (!field) {
            return node;
        }
        field->flags |= kEditReadOnly;
        if (bounds) {
            field->setBounds(*bounds);
        }
        cta::relayoutWhole(field);
        node->setDirty(SObject::Changed);
        return node;
    }

    CorePlayer& m_player;
    Scratch m_scratch;
    struct {
        SObject* node = nullptr;
        TextRenderSettings values;
        TextRenderSettings handedOut;
    } m_render;
};

void CorePlayerState::ClassicTextAnswersDelete::operator()(ClassicTextAnswers* answers) const {
    delete answers;
}

ClassicTextServices* CoreClassicAnswers::textServices() {
    if (!m_classicTextAnswers) {
        m_classicTextAnswers.reset(new ClassicTextAnswers(self()));
    }
    return m_classicTextAnswers.get();
}
