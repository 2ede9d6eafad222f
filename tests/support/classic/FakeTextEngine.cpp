/*
 * Simulates a text field engine in memory for the classic text natives. The opaque RichEdit and
 * SObject pointers are FakeTextField and TestNode objects cast back and forth, and m_nodes links a
 * node to its field. Each character has one entry in charIndex and one in paraIndex, so both must
 * stay as long as the text; the entries point into format tables that only grow, which keeps old
 * indices valid. HTML import and selection replacement both end in setPlainText, which rebuilds
 * the indices. Sizes are measured only when updateLayout is called.
 */
#include "tests/support/classic/FakeTextEngine.h"

#include "player/classic/model/ScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/TextField.h"
#include "tests/support/classic/TestClassicPlayer.h"

#include <algorithm>

// The default format gets its resolved name here just as internCharFormat would set it, so
// interning the default later finds index 0 instead of adding a second entry. maxScroll is not
// worked out here; that happens in setPlainText.
FakeTextField* FakeTextEngine::newField(const std::string& text, int version) {
    auto field = std::make_unique<FakeTextField>();
    field->version = version;
    field->text = text;
    field->defaultChar.resolvedName = field->defaultChar.faceName = "Times";
    field->charFormats.push_back(field->defaultChar);
    field->paraFormats.push_back(field->defaultPara);
    field->charIndex.assign(text.size(), 0);
    field->paraIndex.assign(text.size(), 0);
    // The engine owns the field through a unique_ptr, so the returned pointer stays valid while
    // more fields are added and after the field's node is removed.
    m_fields.push_back(std::move(field));
    return m_fields.back().get();
}

// The range is not clamped: 0 <= begin <= end <= text length must hold. An empty range changes no
// character but still adds the format to the table.
void FakeTextEngine::format(FakeTextField* field, int32_t begin, int32_t end, const CharFormatFields& character) {
    const int32_t index = internCharFormat(field->opaque(), character);
    std::fill(field->charIndex.begin() + begin, field->charIndex.begin() + end, index);
}

void FakeTextEngine::formatParagraph(FakeTextField* field, int32_t begin, int32_t end,
                                     const ParaFormatFields& paragraph) {
    const int32_t index = internParaFormat(field->opaque(), paragraph);
    std::fill(field->paraIndex.begin() + begin, field->paraIndex.begin() + end, index);
}

int32_t FakeTextEngine::textLength(RichEdit* field) {
    return static_cast<int32_t>(FakeTextField::of(field)->text.size());
}

// The position must be that of an existing character. The search goes forward only: with character
// indices 0, 0, 1, 1 and equal paragraph indices, position 1 gives a run that ends at 2, with no
// word of where it began.
FormatRun FakeTextEngine::formatRunAt(RichEdit* opaque, int32_t position) {
    FakeTextField* field = FakeTextField::of(opaque);
    FormatRun run;
    run.charFormat = field->charIndex[position];
    run.paraFormat = field->paraIndex[position];
    int32_t end = position + 1;
    const auto length = static_cast<int32_t>(field->text.size());
    while (end < length && field->charIndex[end] == run.charFormat && field->paraIndex[end] == run.paraFormat) {
        ++end;
    }
    run.end = end;
    return run;
}

// The range is clamped to the text, and an empty one never calls the visitor. A run is cut off at
// end even where its formats go on beyond it.
void FakeTextEngine::visitFormatRuns(RichEdit* opaque, int32_t begin, int32_t end, FormatRunVisitor& visitor) {
    FakeTextField* field = FakeTextField::of(opaque);
    begin = std::max(begin, 0);
    end = std::min(end, static_cast<int32_t>(field->text.size()));
    const int32_t* chars = field->charIndex.data();
    const int32_t* paras = field->paraIndex.data();
    // Runs are handed on in blocks of up to 64.
    FormatRun block[64];
    int32_t n = 0;
    for (int32_t position = begin; position < end;) {
        FormatRun& run = block[n++];
        run.charFormat = chars[position];
        run.paraFormat = paras[position];
        int32_t next = position + 1;
        while (next < end && chars[next] == run.charFormat && paras[next] == run.paraFormat) {
            ++next;
        }
        run.end = next;
        position = next;
        // Flushes a full block, or the remainder after the last run: 130 runs arrive as 64, 64 and
        // 2. The block is reused, so a visitor that needs the runs later must copy them.
        if (n == 64 || position >= end) {
            visitor.visit(block, n);
            n = 0;
        }
    }
}

void FakeTextEngine::setTextColor(RichEdit* opaque, uint32_t color) {
    FakeTextField* field = FakeTextField::of(opaque);
    field->color = color;
    field->defaultChar.color = color;
    // Entries that differed only in colour become equal here. Their indices stay valid, but
    // interning such a format afterwards returns the first of them.
    for (CharFormatFields& format : field->charFormats) {
        format.color = color;
    }
}

// An index outside the table throws std::out_of_range. The reference points into a vector, so
// interning a new format may invalidate it.
const CharFormatFields& FakeTextEngine::charFormat(RichEdit* field, int32_t index) {
    return FakeTextField::of(field)->charFormats.at(index);
}

const ParaFormatFields& FakeTextEngine::paraFormat(RichEdit* field, int32_t index) {
    return FakeTextField::of(field)->paraFormats.at(index);
}

int32_t FakeTextEngine::internCharFormat(RichEdit* opaque, const CharFormatFields& given) {
    FakeTextField* field = FakeTextField::of(opaque);
    // Font resolution: the name resolves to itself.
    CharFormatFields format = given;
    // Set before the search, so a resolved name left over in the caller's format cannot make a
    // second entry for the same face.
    format.resolvedName = format.faceName;
    const auto it = std::find(field->charFormats.begin(), field->charFormats.end(), format);
    if (it != field->charFormats.end()) {
        return static_cast<int32_t>(it - field->charFormats.begin());
    }
    field->charFormats.push_back(format);
    return static_cast<int32_t>(field->charFormats.size() - 1);
}

int32_t FakeTextEngine::internParaFormat(RichEdit* opaque, const ParaFormatFields& format) {
    FakeTextField* field = FakeTextField::of(opaque);
    const auto it = std::find(field->paraFormats.begin(), field->paraFormats.end(), format);
    if (it != field->paraFormats.end()) {
        return static_cast<int32_t>(it - field->paraFormats.begin());
    }
    field->paraFormats.push_back(format);
    return static_cast<int32_t>(field->paraFormats.size() - 1);
}

// The indices are stored unchecked and should come from internCharFormat and internParaFormat; a
// bad one shows only when charFormat or paraFormat is asked for it. The range must lie within the
// text.
void FakeTextEngine::setFormatIndexes(RichEdit* opaque, int32_t begin, int32_t end, int32_t charFormat,
                                      int32_t paraFormat) {
    FakeTextField* field = FakeTextField::of(opaque);
    std::fill(field->charIndex.begin() + begin, field->charIndex.begin() + end, charFormat);
    std::fill(field->paraIndex.begin() + begin, field->paraIndex.begin() + end, paraFormat);
}

int32_t FakeTextEngine::lineOfPosition(RichEdit* opaque, int32_t position) {
    const std::string& text = FakeTextField::of(opaque)->text;
    return static_cast<int32_t>(std::count(text.begin(), text.begin() + position, '\r'));
}

void FakeTextEngine::invalidateLines(RichEdit* field, int32_t firstLine, int32_t lastLine) {
    FakeTextField::of(field)->invalidated.emplace_back(firstLine, lastLine);
}

void FakeTextEngine::relayoutLines(RichEdit* field, int32_t firstLine, int32_t lastLine) {
    FakeTextField::of(field)->relaid.emplace_back(firstLine, lastLine);
}

// Existing characters keep their formats; the new defaults reach the text with the next
// setPlainText, which interns them.
void FakeTextEngine::storeDefaultFormats(RichEdit* opaque, const CharFormatFields& character,
                                         const ParaFormatFields& paragraph) {
    FakeTextField* field = FakeTextField::of(opaque);
    field->defaultChar = character;
    field->defaultChar.resolvedName = character.faceName;
    field->defaultPara = paragraph;
    field->pendingDefault = false;
}

FakeTextField* FakeTextEngine::newFieldNode(TestNode* clip, const char* name, int32_t depth, const std::string& text) {
    FakeTextField* field = newField(text, m_player->rootVersion);
    TestTimeline* timeline = m_player->newClip(clip, name, ClassicPlayer::kCharacterEditText, m_player->rootVersion);
    timeline->depth = depth;
    timeline->scriptObject->setKind(2);
    field->node = timeline->node;
    field->depth = depth;
    // This entry is what makes the node a text field for the node methods; without it they would
    // treat the node as unknown.
    m_nodes[timeline->node] = field;
    return field;
}

// A node that was removed, or never was a text field, gives null. The node getters then return a
// fallback and the setters do nothing.
FakeTextField* FakeTextEngine::fieldOfNode(TestNode* node) {
    const auto it = m_nodes.find(node);
    return it == m_nodes.end() ? nullptr : it->second;
}

FakeTextField* FakeTextEngine::fieldOf(SObject* node) {
    return fieldOfNode(TestNode::of(node));
}

void FakeTextEngine::setScrollLine(RichEdit* opaque, int32_t line) {
    FakeTextField* field = FakeTextField::of(opaque);
    field->scroll = std::clamp(line, 0, field->maxScroll);
}

void FakeTextEngine::setPlainText(RichEdit* opaque, const std::string& text) {
    FakeTextField* field = FakeTextField::of(opaque);
    field->text = text;
    // Replacing the text drops all formats set on single characters: each new character gets the
    // interned defaults.
    const int32_t character = internCharFormat(opaque, field->defaultChar);
    const int32_t paragraph = internParaFormat(opaque, field->defaultPara);
    field->charIndex.assign(text.size(), character);
    field->paraIndex.assign(text.size(), paragraph);
    // One line a paragraph: the last first line that still fills the view.
    const auto lines = static_cast<int32_t>(std::count(text.begin(), text.end(), '\r')) + 1;
    field->maxScroll = std::max(0, lines - std::max(1, field->visibleLines));
}

std::string FakeTextEngine::htmlText(RichEdit* field) {
    return "<P>" + FakeTextField::of(field)->text + "</P>";
}

void FakeTextEngine::parseHtml(RichEdit* field, const std::string& html) {
    // A field without the html flag and without a style sheet takes the
    // text as it is.
    if (!(FakeTextField::of(field)->flags & 0x200u) && !FakeTextField::of(field)->styleSheet) {
        setPlainText(field, html);
        return;
    }
    std::string text;
    for (size_t i = 0; i < html.size(); ++i) {
        if (html[i] != '<') {
            text += html[i];
            continue;
        }
        const size_t close = html.find('>', i);
        // A tag that is never closed runs to the end of the input and is dropped with it: "ab<b"
        // leaves "ab".
        const std::string tag = html.substr(i, close == std::string::npos ? std::string::npos : close - i + 1);
        // A closing paragraph and a line break end the paragraph, from
        // version 7 only in a multiline field (the importer's break rule).
        const bool breaks = FakeTextField::of(field)->version < 7 || (FakeTextField::of(field)->flags & 0x20u);
        // The comparison is exact, so "</P>" or "<br/>" is dropped without a break. In a version 6
        // field "<p>a</p>b" becomes "a\rb".
        if ((tag == "</p>" || tag == "<br>") && breaks) {
            text += '\r';
        }
        if (close == std::string::npos) {
            break;
        }
        // Stops on the '>'; the loop's own increment then steps past it.
        i = close;
    }
    setPlainText(field, text);
}

RichEdit* FakeTextEngine::nodeTextField(SObject* node) {
    FakeTextField* field = fieldOf(node);
    return field ? field->opaque() : nullptr;
}

int32_t FakeTextEngine::nodeDepth(SObject* node) {
    FakeTextField* field = fieldOf(node);
    return field ? field->depth : 0;
}

// The field itself stays in m_fields, so a test can still read its records after the removal; only
// the links from node and timeline are cut.
void FakeTextEngine::removeNode(SObject* opaque) {
    TestNode* node = TestNode::of(opaque);
    removed.push_back(opaque);
    m_nodes.erase(node);
    if (node->timeline) {
        node->timeline->node = nullptr;
    }
}

void FakeTextEngine::setNodeDirty(SObject* node) {
    if (FakeTextField* field = fieldOf(node)) {
        ++field->dirtyMarks;
    }
}

int32_t FakeTextEngine::nodeTabIndex(SObject* node) {
    FakeTextField* field = fieldOf(node);
    return field ? field->tabIndex : -1;
}

void FakeTextEngine::setNodeTabIndex(SObject* node, int32_t index) {
    if (FakeTextField* field = fieldOf(node)) {
        field->tabIndex = index;
    }
}

// Points at the field's own settings, so writes through it change the field.
TextRenderSettings* FakeTextEngine::getCSMSettings(SObject* node) {
    FakeTextField* field = fieldOf(node);
    return field ? &field->render : nullptr;
}

SObject* FakeTextEngine::placeTextField(SObject* clip, ScriptAtomWord name, int32_t depth, int32_t width,
                                        int32_t height, int32_t x, int32_t y) {
    // A depth in one parent holds one text field, so the one already there is removed first.
    // Fields at the same depth in another parent stay.
    for (auto it = m_nodes.begin(); it != m_nodes.end(); ++it) {
        if (it->first->parent == TestNode::of(clip) && it->second->depth == depth) {
            removeNode(reinterpret_cast<SObject*>(it->first));
            // removeNode has erased the entry under the iterator, so the loop must not advance it.
            break;
        }
    }
    const std::string text = m_player->text(ScriptAtom::fromWord(name));
    FakeTextField* field = newFieldNode(TestNode::of(clip), text.c_str(), depth);
    field->flags |= 0x8;
    field->bounds[1] = width;
    field->bounds[3] = height;
    field->x = x;
    field->y = y;
    ++field->dirtyMarks;
    return reinterpret_cast<SObject*>(field->node);
}

void FakeTextEngine::setRestrict(RichEdit* opaque, const std::string* text) {
    FakeTextField* field = FakeTextField::of(opaque);
    // Null means no restriction, while an empty string is a restriction with empty text; the flag
    // keeps the two apart.
    field->hasRestrict = text != nullptr;
    field->restrict = text ? *text : std::string();
}

void FakeTextEngine::selection(RichEdit* opaque, int32_t* begin, int32_t* end) {
    FakeTextField* field = FakeTextField::of(opaque);
    *begin = field->selectionBegin;
    *end = field->selectionEnd;
}

// Both ends are kept as given, even reversed or beyond the text; replaceSelection sorts and clamps
// them.
void FakeTextEngine::setSelection(RichEdit* opaque, int32_t begin, int32_t end) {
    FakeTextField* field = FakeTextField::of(opaque);
    field->selectionBegin = begin;
    field->selectionEnd = end;
}

void FakeTextEngine::replaceSelection(RichEdit* opaque, const std::string& text) {
    FakeTextField* field = FakeTextField::of(opaque);
    const auto length = static_cast<int32_t>(field->text.size());
    // Takes the ends in either order: in "hello" a selection from 4 to 1 replaced by "X" gives
    // "hXo", with the caret at 2.
    const int32_t begin = std::clamp(std::min(field->selectionBegin, field->selectionEnd), 0, length);
    const int32_t end = std::clamp(std::max(field->selectionBegin, field->selectionEnd), 0, length);
    const std::string updated = field->text.substr(0, static_cast<size_t>(begin)) + text +
                                field->text.substr(static_cast<size_t>(end));
    const uint32_t flags = field->flags;
    // This rebuilds the indices for the whole text, so characters outside the selection go back to
    // the default formats as well.
    setPlainText(opaque, updated);
    field->flags = flags;
    field->selectionBegin = field->selectionEnd = begin + static_cast<int32_t>(text.size());
}

bool FakeTextEngine::nodeStageMatrix(SObject* node, MATRIX* out) {
    FakeTextField* field = fieldOf(node);
    // On false, out is left untouched.
    if (!field || !field->hasMatrix) {
        return false;
    }
    *out = field->matrix;
    return true;
}

namespace {

// The fake's measure of text at a height (engine form).
void measure(const std::string& text, int32_t height, int32_t* width, int32_t* lines) {
    // A negative height is already in twips and a positive one is doubled: -240 and 120 both give
    // 240.
    const int32_t twips = height < 0 ? -height : height * 2;
    int32_t longest = 0;
    // lines first counts the lines and is multiplied into a height at the end. "abc\rd" at 240
    // twips gives width 3 * 240 / 2 = 360 and height 2 * 240 = 480; empty text gives width 0 and
    // the height of one line.
    int32_t current = 0;
    *lines = 1;
    for (const char c : text) {
        if (c == '\r') {
            ++*lines;
            current = 0;
        } else {
            longest = std::max(longest, ++current);
        }
    }
    *width = longest * twips / 2;
    *lines *= twips;
}

}  // namespace

void FakeTextEngine::updateLayout(RichEdit* opaque) {
    FakeTextField* field = FakeTextField::of(opaque);
    ++field->layoutUpdates;
    // Without autoMeasure the call is only counted, so sizes that a test has set by hand survive
    // it.
    if (!field->autoMeasure) {
        return;
    }
    // The first character's format stands for the whole text. Empty text has no first index, so
    // the default format is used.
    const int32_t height = field->text.empty() ? field->defaultChar.height
                                               : field->charFormats[static_cast<size_t>(field->charIndex[0])].height;
    measure(field->text, height, &field->textWidth, &field->textHeight);
    const int32_t lineHeight = height < 0 ? -height : height * 2;
    // A line of 240 twips splits into 192 and 48. Both divisions round down, so for heights not
    // divisible by 5 the sum can fall short of the line height.
    field->ascent = lineHeight * 4 / 5;
    field->descent = lineHeight / 5;
}

// Needs no field and uses the same measure as updateLayout, so both agree for text in one format.
void FakeTextEngine::measurePlainText(const CharFormatFields& format, const std::string& text, int32_t* width,
                                      int32_t* height) {
    measure(text, format.height, width, height);
}

ScriptAtomWord FakeTextEngine::nodeFilters(SObject* node) {
    FakeTextField* field = fieldOf(node);
    return field ? field->filters : ScriptAtom::undefined().m_data;
}

void FakeTextEngine::setNodeFilters(SObject* node, ScriptAtomWord filters) {
    if (FakeTextField* field = fieldOf(node)) {
        field->filters = filters;
    }
}

void FakeTextEngine::invalidateCachedSurface(SObject* node) {
    if (FakeTextField* field = fieldOf(node)) {
        ++field->surfaceInvalidations;
    }
}

SObject* FakeTextEngine::placeMeasuringField() {
    constexpr int32_t kMeasuringDepth = 0x7EFFFFF0;
    // The parent node is made on first use and shared by later measuring fields.
    if (!m_measuringParent) {
        m_measuringParent = m_player->newNode(6, "stage");
    }
    // Only one measuring field is placed at a time. The search goes by depth alone, and the fields
    // replaced stay readable through measuringFields.
    for (auto it = m_nodes.begin(); it != m_nodes.end(); ++it) {
        if (it->second->depth == kMeasuringDepth) {
            removeNode(reinterpret_cast<SObject*>(it->first));
            break;
        }
    }
    FakeTextField* field = newFieldNode(m_measuringParent, "tempMetrics", kMeasuringDepth);
    // Needed for updateLayout to fill in the width, height, ascent and descent of this field.
    field->autoMeasure = true;
    measuringFields.push_back(field);
    return reinterpret_cast<SObject*>(field->node);
}
