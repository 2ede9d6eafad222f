// Style sheets of a classic text field: the classic sheet lookup, the
// application of a style's format to the engine's formats, the styled
// import's stored source, re-import after a sheet change and the A:hover /
// A:active highlight of the link under the pointer.
#include "player/classic/model/ScriptObject.h"
#include "player/classic/natives/TextFormat.h"
#include "player/classic/natives/TextFormatRecord.h"
#include "text/classic/RichEdit.h"
#include "text/classic/RichEditHtml.h"
#include "text/classic/RichEditPlayerHooks.h"
#include "text/classic/StyleSheetImpl.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <cstring>
#include <string>

// Walks from the held atom to the sheet object, to its "_styles" object, to the variable called
// name, and returns that variable's format record. A missing link on the way gives null, which
// callers take as "no such style". Nothing is cached here, so every call sees the sheet as it
// stands now.
const TextFormatRecord* ClassicStyleSheetImpl::getStyle(const char* name) {
    const ScriptAtom held = sheet.atom();
    if (!name || !held.isObject() || held.objectValue()->kind() != ScriptObject::kKindStyleSheet) {
        return nullptr;
    }
    ScriptVariable* styles = held.objectValue()->findVariableByCString("_styles");
    if (!styles || !styles->m_value.atom().isObject()) {
        return nullptr;
    }
    ScriptVariable* style = styles->m_value.atom().objectValue()->findVariableByCString(name);
    return style ? TextFormat::recordOf(style->m_value.atom()) : nullptr;
}

// Copies the state and range but never the saved cells: those belong to one object, and sharing
// the pointer would free them twice. The target's own cells are freed, and it holds none until the
// caller saves new ones. The self check keeps an object from freeing its own cells.
AnchorStyleInfo& AnchorStyleInfo::operator=(const AnchorStyleInfo& other) {
    if (this != &other) {
        delete[] cells;
        cells = nullptr;
        state = other.state;
        first = other.first;
        end = other.end;
    }
    return *this;
}

// Drops the cells pointer without freeing it, so it suits only an object that owns no cells;
// reset() frees them first.
void AnchorStyleInfo::init() {
    state = kAnchorNone;
    first = -1;
    end = -1;
    cells = nullptr;
}

void AnchorStyleInfo::reset() {
    delete[] cells;
    init();
}

// Works as a round trip: the format is spread into plain fields, the style overwrites those it
// sets, and the fields are written back. Attributes the style leaves alone therefore keep their
// values.
void applyToCharFormat(const TextFormatRecord& style, ECharFormat* format, int swfVersion) {
    constexpr uint32_t kStyleBits = kCharFormatBold | kCharFormatItalic | kCharFormatUnderline | kCharFormatKerning;
    CharFormatFields fields;
    fields.faceName = format->faceFor(swfVersion).buffer() ? format->faceFor(swfVersion).buffer() : "";
    fields.hasUrl = format->url.length() > 0;
    fields.url = fields.hasUrl ? format->url.buffer() : "";
    fields.hasTarget = format->target[0] != 0;
    fields.target = format->target;
    fields.styleBits = format->flags & kStyleBits;
    fields.color = format->color;
    fields.height = format->size;
    fields.letterSpacing = format->letterSpacing;
    // The copy lets the face, URL and target setters below run only for strings the style really
    // changed.
    const CharFormatFields before = fields;
    style.toCharFormat(&fields, swfVersion);
    if (fields.faceName != before.faceName) {
        format->setFace(fields.faceName.c_str(), swfVersion);
    }
    if (fields.url != before.url || fields.hasUrl != before.hasUrl) {
        format->setURL(fields.url.c_str(), false);
    }
    if (fields.target != before.target || fields.hasTarget != before.hasTarget) {
        format->setTarget(fields.target.c_str());
    }
    // Only the four style bits are replaced; the format's other flags pass through untouched.
    format->flags = (format->flags & ~kStyleBits) | (fields.styleBits & kStyleBits);
    format->color = fields.color;
    format->size = fields.height;
    format->letterSpacing = fields.letterSpacing;
    format->invalidateMetrics();
}

void applyToParaFormat(const TextFormatRecord& style, EParaFormat* format) {
    ParaFormatFields fields;
    fields.align = format->align;
    fields.leftMargin = format->leftMargin;
    fields.rightMargin = format->rightMargin;
    fields.indent = format->indent;
    fields.leading = format->leading;
    fields.blockIndent = format->blockIndent;
    fields.bullet = format->bullet;
    style.toParaFormat(&fields);
    format->align = fields.align;
    format->leftMargin = fields.leftMargin;
    format->rightMargin = fields.rightMargin;
    format->indent = fields.indent;
    format->leading = fields.leading;
    format->blockIndent = fields.blockIndent;
    format->bullet = fields.bullet;
    // The paragraph's current tab stops were not loaded into fields above, so writing them back
    // without this flag would replace them with stops that are not its own.
    if (style.flags & TextFormatRecord::kTabStops) {
        format->setTabStops(fields.tabStops.data(), static_cast<int>(fields.tabStops.size()));
    }
}

// Restyles the cells of the half-open range start..end in place. Both ends are clamped to the
// text: 5..900 in a text of 20 characters touches cells 5 to 19. The text and line lengths do not
// change here, only the format indexes.
void applyToRange(const TextFormatRecord& style, RichEdit* field, int start, int end) {
    start = std::clamp(start, 0, field->textLength);
    end = std::clamp(end, 0, field->textLength);
    if (start >= end) {
        return;
    }
    const int v = field->swfVersion();
    int line = 0;
    int offset = 0;
    field->locate(start, &line, &offset);
    const int firstLine = line;
    // Cells share few formats: each old index is mapped once.
    int lastChar = -1;
    // No 16-bit cell index equals -1, so the first cell always maps its format. Only the latest
    // old index is remembered: a sequence 3, 7, 3 maps 3 twice, and interning answers with the
    // same new index.
    int lastPara = -1;
    int newChar = 0;
    int newPara = 0;
    for (int pos = start; pos < end && line < field->lineCount;) {
        ELine* l = field->lines[line];
        for (; offset < l->length && pos < end; ++offset, ++pos) {
            EChar& cell = l->chars[offset];
            if (cell.charFormat != lastChar) {
                lastChar = cell.charFormat;
                // A copy, not a reference: other cells share the table entry, and interning may
                // reallocate the table while the format is still being read.
                ECharFormat format = field->charFormats[cell.charFormat];
                applyToCharFormat(style, &format, v);
                newChar = field->internCharFormat(&format);
            }
            if (cell.paraFormat != lastPara) {
                lastPara = cell.paraFormat;
                EParaFormat format = field->paraFormats[cell.paraFormat];
                applyToParaFormat(style, &format);
                newPara = field->internParaFormat(&format);
            }
            // Interning gives -1 when the table is full or memory runs out; the cells then keep
            // their old format.
            if (newChar >= 0) {
                cell.charFormat = static_cast<uint16_t>(newChar);
            }
            if (newPara >= 0) {
                cell.paraFormat = static_cast<uint16_t>(newPara);
            }
        }
        l->invalidate();
        ++line;
        offset = 0;
    }
    field->cellsChanged();
    field->layoutLines(std::max(firstLine - 1, 0), 0);
}

void RichEdit::setStyleSheet(StyleSheetImpl* sheet) {
    styleSheet = sheet;
    reapplyStyleSheet();
}

void RichEdit::reapplyStyleSheet() {
    if (!hasStyleSheet()) {
        return;
    }
    if (hasHtmlSource) {
        // The source is moved out first because storing a source during an import assigns
        // htmlSource, which must not be the very buffer being parsed.
        ZinthString source = std::move(htmlSource);
        htmlSource.clear();
        hasHtmlSource = false;
        parseHtml(source.buffer() ? source.buffer() : "", true);
        return;
    }
    // Without a stored source the present text is exported and imported again, so formats already
    // in the text go through the new sheet. A null export is imported as empty text.
    char* html = exportHtml(0, textLength);
    parseHtml(html ? html : "", true);
    Krgc::systemFree(html);
}

// Changes the current formats, not existing cells. A class name gets a leading dot and ASCII
// capitals are folded: "Title" as a class looks up ".title", "P" as a tag looks up "p". False
// means that no style was found and nothing was changed.
bool RichEdit::applyStyle(const char* name, bool tagSelector, HtmlFormatStack* stack) {
    if (!name || !hasStyleSheet()) {
        return false;
    }
    std::string key = tagSelector ? std::string(name) : "." + std::string(name);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    const TextFormatRecord* style = styleSheet->getStyle(key.c_str());
    if (!style) {
        return false;
    }
    applyToCharFormat(*style, &currentFormat, swfVersion());
    applyToParaFormat(*style, &currentParaFormat);
    formatFromCaret = false;
    if (stack) {
        stack->setTopDisplay(style->display);
    }
    return true;
}

void RichEdit::storeHtmlSource(const char* text) {
    // Null text is stored as an empty source, which still counts as having one.
    htmlSource = text ? text : "";
    hasHtmlSource = true;
    // The highlight's saved cells belong to the text being replaced; putting them back later would
    // write old cells into the new text.
    anchorStyle.reset();
}

namespace {

// Compares the URLs byte by byte and nothing else, so cells of different colour or target still
// form one link. The length test keeps memcmp from reading the buffer of an empty URL.
bool sameLink(const ECharFormat& a, const ECharFormat& b) {
    return a.url.length() == b.url.length() &&
           (a.url.length() == 0 || std::memcmp(a.url.buffer(), b.url.buffer(), a.url.length()) == 0);
}

}  // namespace

// Finds the link under the point first, then puts back the cells of the old highlight, saves those
// of the new one and styles them. Saving before the restore would keep highlighted formats as if
// they were the link's own.
void RichEdit::updateLinkHighlight(int x, int y) {
    AnchorStyleInfo next;
    const bool down = playerHooks && playerHooks->mouseButtonDown();
    if (x >= layoutBox.xmin && x <= layoutBox.xmax && y >= layoutBox.ymin && y <= layoutBox.ymax &&
        !imageAtPoint(x, y)) {
        int line = 0;
        int offset = 0;
        hitTest(x, y, &line, &offset, false, false);
        const int pos = lineStartClamped(line, offset);
        EChar cell{};
        if (pos < textLength && charAt(pos, &cell) && cell.charFormat < charFormatCount &&
            charFormats[cell.charFormat].url.length() > 0) {
            const ECharFormat& link = charFormats[cell.charFormat];
            // The index test is the quick path. The URL test joins neighbouring cells whose
            // formats differ, as they may within a link.
            const auto belongs = [&](const EChar& c) {
                return c.charFormat == cell.charFormat ||
                       (c.charFormat < charFormatCount && sameLink(charFormats[c.charFormat], link));
            };
            // Walk the cells line by line from the hit (a link may span the
            // whole text; positions are not located one by one).
            int hitLine = 0;
            int hitOffset = 0;
            locate(pos, &hitLine, &hitOffset);
            int first = pos;
            for (int l = hitLine, o = hitOffset - 1; l >= 0; --l) {
                if (l != hitLine) {
                    o = lines[l]->length - 1;
                }
                for (; o >= 0 && belongs(lines[l]->chars[o]); --o) {
                    --first;
                }
                // A cell outside the link stopped the walk. At -1 the line was used up or empty,
                // and the walk goes on at the end of the line above.
                if (o >= 0) {
                    break;
                }
            }
            int end = pos + 1;
            for (int l = hitLine, o = hitOffset + 1; l < lineCount; ++l) {
                if (l != hitLine) {
                    o = 0;
                }
                for (; o < lines[l]->length && belongs(lines[l]->chars[o]); ++o) {
                    ++end;
                }
                // Stopping short of the line's length means a cell outside the link; otherwise the
                // link may continue on the next line.
                if (o < lines[l]->length) {
                    break;
                }
            }
            next.state = down ? kAnchorActive : kAnchorHover;
            next.first = first;
            next.end = std::min(end, textLength);
        }
    }
    // Pointer moves that leave the highlight as it is end here, before any cell is touched or laid
    // out.
    if (next.sameLink(anchorStyle)) {
        return;
    }
    if (playerHooks) {
        playerHooks->markChanged(*this);
    }
    if (anchorStyle.cells && anchorStyle.first >= 0) {
        const int oldFirst = anchorStyle.first;
        setCells(oldFirst, anchorStyle.cells);
        if (next.state == kAnchorNone) {
            for (ImageTag* image = imageTags; image; image = image->next) {
                image->placement = 0;
            }
            const int oldLine = lineIndexOfChar(oldFirst);
            layoutLines(std::max(oldLine - 1, 0), 0);
            for (ImageTag* image = imageTags; image; image = image->next) {
                image->placement = 0;
            }
        }
    }
    // Frees the old saved cells, so it has to follow the setCells call that reads them.
    anchorStyle = next;
    if (next.state == kAnchorNone) {
        return;
    }
    // Ended by a cell of character 0, as setCells reads it.
    anchorStyle.cells = copyCells(next.first, next.end);
    // Without a sheet or a matching style the link is still recorded and its cells saved, but its
    // look stays the same.
    if (hasStyleSheet()) {
        if (const TextFormatRecord* style = styleSheet->getStyle(down ? "A:active" : "A:hover")) {
            applyToRange(*style, this, next.first, next.end);
        }
    }
}

// ---- the import hooks' defaults: the field's own sheet and images

namespace {

class FieldOwnHooks final : public RichEditHtmlHooks {};

}  // namespace

RichEditHtmlHooks* defaultHtmlHooks() {
    // One instance serves all fields: the hooks below keep no state and are handed the field on
    // each call.
    static FieldOwnHooks hooks;
    return &hooks;
}

bool RichEditHtmlHooks::hasStyleSheet(const RichEdit& field) const {
    return field.hasStyleSheet();
}

void RichEditHtmlHooks::storeHtmlSource(RichEdit& field, const char* text) {
    field.storeHtmlSource(text);
}

// Null means no stored source or a failed allocation, while an empty source gives an empty string.
// The copy comes from Krgc::systemAlloc and passes to the caller.
char* RichEditHtmlHooks::copyHtmlSource(const RichEdit& field) const {
    if (!field.hasHtmlSource) {
        return nullptr;
    }
    const char* text = field.htmlSource.buffer() ? field.htmlSource.buffer() : "";
    const size_t length = std::strlen(text);
    auto* out = static_cast<char*>(Krgc::systemAlloc(length + 1, 0));
    if (out) {
        std::memcpy(out, text, length + 1);
    }
    return out;
}

bool RichEditHtmlHooks::applyStyle(RichEdit& field, const char* name, bool tagSelector, HtmlFormatStack* stack) {
    return field.applyStyle(name, tagSelector, stack);
}
