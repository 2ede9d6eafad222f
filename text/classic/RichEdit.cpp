/*
 * Stores a classic field's text as an array of lines made of formatted cells, and edits, measures
 * out and exports that text. Positions count cells over the whole field; locate() turns one into a
 * line and an offset through a table of line starts, which is valid only up to m_coveredLines and
 * is extended on demand. Lines adjust the field's textLength as cells come and go, and drop their
 * cached layout. Deleting and inserting end by fitting the touched lines again, except during an
 * HTML import. Cells refer to shared format tables by index.
 */
#include "text/classic/RichEdit.h"
#include "text/classic/RichEditPlayerHooks.h"

#include "player/foundation/text/UtfConversion.h"
#include "player/swf/SCharacter.h"
#include "text/classic/RestrictFilter.h"
#include "text/classic/RichEditServices.h"
#include "vm/gc/SystemAlloc.h"
#include "vm/values/strings/String.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

// The line array grows by its capacity, at least by this many slots. (An
// upper bound on the step would make a text of many thousand lines copy the
// array once per few hundred lines.)
constexpr int kLineGrowMin = 8;
// Cell storage keeps this many spare cells.
constexpr int kCellSlack = 64;

}  // namespace

// ---------------------------------------------------------------- TextBuffer

void TextBuffer::setFromUtf8(const char* bytes, int byteCount) {
    free();
    if (!bytes || byteCount <= 0) {
        return;
    }
    const auto* data = reinterpret_cast<const uint8_t*>(bytes);
    // The first pass has no buffer and only counts the units, so that the array can be allocated
    // at its exact size.
    int units = utf8ToUtf16Buffer(data, byteCount, nullptr, 0);
    if (units <= 0) {
        return;
    }
    // The decoder may write a terminator after the units: one spare unit.
    chars = new (std::nothrow) uint16_t[static_cast<size_t>(units) + 1];
    if (!chars) {
        return;
    }
    length = utf8ToUtf16Buffer(data, byteCount, chars, units);
    if (length <= 0) {
        free();
    }
}

void TextBuffer::setFromString(const tolvane::String* text) {
    free();
    const int32_t count = text ? text->length() : 0;
    if (count <= 0) {
        return;
    }
    chars = new (std::nothrow) uint16_t[static_cast<size_t>(count) + 1];
    if (!chars) {
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        chars[i] = text->charCodeAt(i);
    }
    // The terminator is not counted in length.
    chars[count] = 0;
    length = count;
}

void TextBuffer::free() {
    delete[] chars;
    chars = nullptr;
    length = 0;
}

// ---------------------------------------------------------------- code pages

uint16_t* dbcsToUtf16(const char* bytes, int length, const RichEditServices& services) {
    length = bytes ? std::max(length, 0) : 0;
    // A byte makes at most one unit, so length + 1 units are enough. The caller owns the array and
    // frees it with delete[].
    auto* out = new (std::nothrow) uint16_t[static_cast<size_t>(length) + 1];
    if (!out) {
        return nullptr;
    }
    int k = 0;
    for (int i = 0; i < length; ++i) {
        auto byte = static_cast<uint8_t>(bytes[i]);
        // A lead byte and its successor become one unit, high byte first: 0x82 0xA0 gives 0x82A0.
        // The result still holds double-byte codes; no mapping to Unicode takes place.
        if (services.isDbcsLeadByte(byte)) {
            // A lead byte without a successor is dropped and ends the text.
            if (i + 1 >= length) {
                break;
            }
            out[k++] = static_cast<uint16_t>(byte << 8 | static_cast<uint8_t>(bytes[++i]));
        } else {
            out[k++] = byte;
        }
    }
    out[k] = 0;
    return out;
}

// Does the reverse of dbcsToUtf16(): 0x82A0 becomes the two bytes 0x82 0xA0, and a code below 256
// becomes one byte. The text must hold start + count units, and the caller frees the result with
// delete[].
char* utf16ToDbcs(const uint16_t* text, int start, int count) {
    count = text ? std::max(count, 0) : 0;
    auto* out = new (std::nothrow) char[static_cast<size_t>(count) * 2 + 1];
    if (!out) {
        return nullptr;
    }
    char* p = out;
    for (int i = 0; i < count; ++i) {
        uint16_t c = text[start + i];
        if (c >= 256) {
            *p++ = static_cast<char>(c >> 8);
        }
        *p++ = static_cast<char>(c & 0xFF);
    }
    *p = 0;
    return out;
}

// ---------------------------------------------------------------- ELine

void ELine::init(RichEdit* field) {
    owner = field;
    walkIndex = -1;
    chars = nullptr;
    metricsValid = false;
    ascent = descent = leading = height = 0;
    length = 0;
    capacity = 0;
    layoutCache = nullptr;
    m_head = 0;
    // An offset of 0 or more is the line's first paragraph end, -1 means there is none, and -2
    // means the cells must be scanned again.
    m_firstParaEnd = -1;
    // A negative m_stopFrom means that nothing is remembered. With a valid m_stopFrom, an m_stopAt
    // of -1 records that no stop was found.
    m_stopFrom = -1;
    m_stopAt = -1;
}

// Answers from the last remembered search if it covers from, else returns -2. After
// rememberStop(5, 20), a search from 12 gives 20, while 3 and 25 give -2. A result of -1 is a
// known answer: no stop.
int ELine::rememberedStop(int from) const {
    if (m_stopFrom < 0 || from < m_stopFrom || (m_stopAt >= 0 && from > m_stopAt)) {
        return -2;
    }
    return m_stopAt;
}

void ELine::rememberStop(int from, int at) {
    m_stopFrom = from;
    m_stopAt = at;
}

int ELine::firstParagraphEnd() {
    if (m_firstParaEnd == -2) {
        // Set before the scan, so that a line without a paragraph end is not scanned again on the
        // next call.
        m_firstParaEnd = -1;
        for (int i = 0; i < length; ++i) {
            if (isParagraphEnd(chars[i].code)) {
                m_firstParaEnd = i;
                break;
            }
        }
    }
    return m_firstParaEnd;
}

// For changes to the cells themselves: it also forgets the offsets that depend on character codes,
// which invalidateCache() keeps.
void ELine::invalidate() {
    m_firstParaEnd = -2;
    m_stopFrom = -1;
    invalidateCache();
}

void ELine::invalidateCache() {
    metricsValid = false;
    if (layoutCache) {
        // The runs are a malloc-style block while the cache object comes from new, so each needs
        // its own release.
        std::free(layoutCache->runs);
        delete layoutCache;
        layoutCache = nullptr;
    }
}

// Releases the cells and takes them out of the field's total, but leaves the ELine object to the
// caller. The owner must still be alive.
void ELine::destroy() {
    invalidateCache();
    owner->lineChanged(this);
    owner->textLength -= length;
    if (chars) {
        // After deletions at the front, chars points m_head cells into the block; free() needs the
        // block's start.
        std::free(chars - m_head);
    }
    chars = nullptr;
    m_head = 0;
    length = capacity = 0;
    m_firstParaEnd = -1;
}

// Makes room for needed cells in all. With a capacity of 1000, needing 1001 gives max(1001 + 64,
// 1000 + 500) = 1500. The sums are 64-bit so that they can't overflow before the cap.
bool ELine::reserve(int needed) {
    if (needed <= capacity) {
        return true;
    }
    // Grows by half at least, so that a long line built by many small
    // insertions (an HTML import) copies its cells a bounded number of times.
    int64_t grown = std::max<int64_t>(int64_t{needed} + kCellSlack, int64_t{capacity} + capacity / 2);
    return resize(static_cast<int>(std::min<int64_t>(grown, 0x7FFFFFFF)));
}

// Changes the storage to the given number of cells, which must not be below length. On failure the
// line keeps its old block and contents.
bool ELine::resize(int cells) {
    if (m_head == 0) {
        auto* grown = static_cast<EChar*>(std::realloc(chars, static_cast<size_t>(cells) * sizeof(EChar)));
        if (!grown) {
            return false;
        }
        chars = grown;
    } else {
        // With a gap at the front, chars is not the block's start and can't go to realloc(). The
        // live cells move to a new block, which also drops the gap.
        auto* fresh = static_cast<EChar*>(std::malloc(static_cast<size_t>(cells) * sizeof(EChar)));
        if (!fresh) {
            return false;
        }
        std::memcpy(fresh, chars, static_cast<size_t>(length) * sizeof(EChar));
        std::free(chars - m_head);
        chars = fresh;
        m_head = 0;
    }
    capacity = cells;
    return true;
}

// Writes cells at offset, either over existing ones or by pushing the rest back. The source must
// not lie in this line's own storage, which reserve() may move. On failure nothing has changed.
bool ELine::insertCells(int offset, const EChar* cells, int count, bool overwrite) {
    if (count <= 0) {
        return true;
    }
    offset = std::clamp(offset, 0, length);
    // At the end of the line or on a paragraph end, overwriting turns into insertion, so the
    // paragraph end is not replaced.
    if (overwrite && offset < length && !isParagraphEnd(chars[offset].code)) {
        int end = offset + count;
        // Only cells past the old end count as new: with length 10, offset 8 and count 5, the end
        // is 13 and 3 cells are added.
        int added = std::max(0, end - length);
        if (!reserve(length + added)) {
            return false;
        }
        std::memcpy(chars + offset, cells, static_cast<size_t>(count) * sizeof(EChar));
        length += added;
        owner->textLength += added;
        owner->lineChanged(this);
    } else {
        // The limit is tested by subtraction, because length + count could overflow an int.
        if (count > 0x7FFFFFFF - kCellSlack - length || !reserve(length + count)) {
            return false;
        }
        std::memmove(chars + offset + count, chars + offset, static_cast<size_t>(length - offset) * sizeof(EChar));
        std::memcpy(chars + offset, cells, static_cast<size_t>(count) * sizeof(EChar));
        length += count;
        owner->textLength += count;
        owner->lineChanged(this);
    }
    m_firstParaEnd = -2;
    m_stopFrom = -1;
    invalidateCache();
    return true;
}

void ELine::deleteCells(int offset, int count) {
    if (offset < 0 || offset >= length || count <= 0) {
        return;
    }
    count = std::min(count, length - offset);
    int before = length;
    // Deleting at the front only moves the start pointer, so no cells are copied. Capacity shrinks
    // by the same count, since it is measured from chars.
    if (offset == 0) {
        chars += count;
        m_head += count;
        capacity -= count;
        // Paragraph end 12 becomes 7 when 5 cells go. If the end itself was among the deleted
        // cells, a later one may follow, so a new scan is needed.
        if (m_firstParaEnd >= 0) {
            m_firstParaEnd = m_firstParaEnd >= count ? m_firstParaEnd - count : -2;
        }
        // The remembered search stays valid if its stop survives: from 4 with a stop at 20,
        // deleting 10 cells gives from 0 with a stop at 10.
        if (m_stopFrom >= 0 && (m_stopAt < 0 || m_stopAt >= count)) {
            m_stopFrom = std::max(m_stopFrom - count, 0);
            m_stopAt = m_stopAt < 0 ? -1 : m_stopAt - count;
        } else {
            m_stopFrom = -1;
        }
    } else {
        std::memmove(chars + offset, chars + offset + count,
                     static_cast<size_t>(length - offset - count) * sizeof(EChar));
        // A paragraph end before offset stays the first one, and a line known to have none can't
        // gain one by a deletion.
        if (m_firstParaEnd >= offset) {
            m_firstParaEnd = -2;
        }
        m_stopFrom = -1;
    }
    length -= count;
    owner->textLength -= count;
    owner->lineChanged(this);
    // Gives memory back once the line has shrunk to well under half: from 1000 cells to 400, 464
    // is below 500 and becomes the new capacity. If the resize fails, the larger block simply
    // stays in use.
    if (length + kCellSlack < before / 2) {
        resize(length + kCellSlack);
    }
    if (length == 0) {
        m_firstParaEnd = -1;
    }
    invalidateCache();
}

// ---------------------------------------------------------------- RichEdit

RichEdit::RichEdit(RichEditServices* fieldServices, EDevice* fieldDevice, const ECharFormat* format,
                   uint32_t initialFlags)
    : services(fieldServices), flags(initialFlags), device(fieldDevice) {
    // The device refers back to its field from here on, so fieldDevice must not be null. The field
    // owns the device and deletes it in the destructor.
    device->owner = this;
    if (swfVersion() >= 8 && services->playerIsVersion8OrLater()) {
        matrixSetScaleFloat(0.05f, 0.05f, &matrix);
        matrixSetScaleFloat(20.0f, 20.0f, &inverseMatrix);
    } else {
        // In 16.16 fixed point 1/20 would be 3276.8 and is cut to 3276, so this matrix is slightly
        // smaller than the float one. The inverse, 0x140000, is exactly 20.
        matrixSetScale(3276, 3276, &matrix);
        matrixSetScale(0x140000, 0x140000, &inverseMatrix);
    }
    bounds = SRECT{0, 0, 0, 0};
    layoutBox = bounds;
    if (flags & kEditAutoSize) {
        autoSize = 1;
    }
    if (format) {
        currentFormat = *format;
        savedFormat = *format;
    }
    // The field starts with one empty line; deleteRange() likewise puts a line back when none is
    // left.
    insertLine(0);
}

RichEdit::~RichEdit() {
    // The binding goes with the field; the names and the initial text are
    // the field's own.
    detachNode();
    releaseDrawingCache();
    Krgc::systemFreeIfSet(recordVariableName);
    Krgc::systemFreeIfSet(initialText);
    for (int i = 0; i < lineCount; ++i) {
        // Each line reports to the field and reduces textLength while it is destroyed, so the
        // lines go before the tables and the device.
        lines[i]->destroy();
        delete lines[i];
    }
    std::free(lines);
    freeWalkTables();
    delete[] charFormats;
    delete[] paraFormats;
    delete device;
    freeDeferredChanges();
}

// The first answer is cached, and the constructor already asks for it. Without services, or with a
// version of 0 or less, the field behaves as version 10.
int RichEdit::swfVersion() {
    if (cachedSwfVersion == 0) {
        int v = services ? services->contentVersion(*this) : 0;
        cachedSwfVersion = v > 0 ? v : 10;
    }
    return cachedSwfVersion;
}

// Finds the line and offset of a position. The line can come back as lineCount, which is no
// existing line, when the text is empty of lines or ends with a paragraph end and pos lies at or
// past the end. Callers have to test for that before they use lines[line].
void RichEdit::locate(int pos, int* line, int* offset) const {
    *line = 0;
    *offset = 0;
    if (lineCount == 0) {
        return;
    }
    pos = std::max(pos, 0);
    // The entry after the last covered line is where the covered text ends, so the table has one
    // more entry than covered lines.
    if (pos >= m_lineStarts[m_coveredLines]) {
        // Past the covered lines: extend the table to the line holding pos.
        int covered = m_coveredLines;
        while (covered < lineCount && m_lineStarts[covered] <= pos) {
            coverLines(++covered);
        }
        // All lines are covered and pos still isn't inside one: it is the end of the text or
        // beyond. After a paragraph end this counts as the start of a next line, otherwise as the
        // end of the last one.
        if (m_lineStarts[covered] <= pos) {
            const ELine* last = lines[lineCount - 1];
            if (last->endsParagraph()) {
                *line = lineCount;
                *offset = 0;
            } else {
                *line = lineCount - 1;
                *offset = last->length;
            }
            return;
        }
    }
    // The first line that ends after pos (empty lines end where they start).
    const int32_t* ends = m_lineStarts + 1;
    int found = static_cast<int>(std::upper_bound(ends, ends + m_coveredLines, pos) - ends);
    *line = found;
    *offset = pos - m_lineStarts[found];
}

int RichEdit::lineStart(int line) const {
    if (line < 0 || line >= lineCount) {
        return -1;
    }
    // Covering the lines before this one is enough, because the last covered line's end is this
    // line's start.
    if (m_coveredLines < line) {
        coverLines(line);
    }
    return m_lineStarts[line];
}

int RichEdit::lineStartClamped(int line, int offset) const {
    if (line < 0) {
        return 0;
    }
    if (line >= lineCount) {
        return textLength;
    }
    const ELine* l = lines[line];
    // The offset may not go past the paragraph end cell: a line of 4 cells that ends a paragraph
    // allows offsets 0 to 3, one that doesn't allows 4 as well.
    int limit = l->endsParagraph() ? l->length - 1 : l->length;
    return lineStart(line) + std::clamp(offset, 0, limit);
}

// Line -1 stands for the line that holds the end of the selection. The result is -1 for a line
// that doesn't exist, including the one after a final paragraph end.
int RichEdit::lineLength(int line) const {
    if (line == -1) {
        int offset = 0;
        locate(selEnd, &line, &offset);
    }
    if (line < 0 || line >= lineCount) {
        return -1;
    }
    return lines[line]->length;
}

int RichEdit::lineLengthOrZero(int line) const {
    return std::max(lineLength(line), 0);
}

// Only positions of existing characters have a line here; pos == textLength gives -1.
int RichEdit::lineIndexOfChar(int pos) const {
    if (pos < 0 || pos >= textLength) {
        return -1;
    }
    int line = 0;
    int offset = 0;
    locate(pos, &line, &offset);
    return line;
}

int RichEdit::paragraphStart(int pos) const {
    if (pos < 0 || pos > textLength) {
        return -1;
    }
    int line = 0;
    int offset = 0;
    locate(pos, &line, &offset);
    if (line >= lineCount) {
        return textLength;
    }
    // The paragraph table is read at the line itself, so that line must be covered too, not just
    // the ones before it.
    if (m_coveredLines <= line) {
        coverLines(line + 1);
    }
    return m_lineStarts[m_paragraphFirst[line]];
}

// Returns the position of the paragraph end cell, or textLength for a last paragraph without one.
// It walks on from the line of pos, as a paragraph may span several lines.
int RichEdit::paragraphEnd(int pos) const {
    if (pos < 0 || pos > textLength) {
        return -1;
    }
    int line = 0;
    int offset = 0;
    locate(pos, &line, &offset);
    int start = line < lineCount ? lineStart(line) : textLength;
    for (; line < lineCount; ++line) {
        start += lines[line]->length;
        if (lines[line]->endsParagraph()) {
            // The line's length has already been added, so start - 1 is its last cell, the
            // paragraph end.
            return start - 1;
        }
    }
    return textLength;
}

int RichEdit::paragraphLength(int pos) const {
    int start = paragraphStart(pos);
    if (start < 0) {
        return -1;
    }
    // The paragraph end is counted: "ab", a paragraph end and "cd" give 2 - 0 + 1 = 3 at position
    // 0. The unterminated last paragraph runs to textLength and gives 5 - 3 + 1 = 3 as well.
    return paragraphEnd(pos) - start + 1;
}

bool RichEdit::charAt(int pos, EChar* out) const {
    if (pos < 0 || pos >= textLength) {
        return false;
    }
    int line = 0;
    int offset = 0;
    locate(pos, &line, &offset);
    if (line >= lineCount || offset >= lines[line]->length) {
        return false;
    }
    *out = lines[line]->chars[offset];
    return true;
}

// A return of 0 means there is no character at pos.
uint16_t RichEdit::charCodeAt(int pos) const {
    EChar cell{};
    return charAt(pos, &cell) ? cell.code : 0;
}

// Copies the cells of a range into one array, ended by a cell with code 0 as setCells() expects.
// The caller frees it with delete[]. Null means an empty range or no memory.
EChar* RichEdit::copyCells(int start, int end) const {
    start = std::clamp(start, 0, textLength);
    end = std::clamp(end, 0, textLength);
    if (end <= start) {
        return nullptr;
    }
    auto* out = new (std::nothrow) EChar[static_cast<size_t>(end - start) + 1];
    if (!out) {
        return nullptr;
    }
    int line = 0;
    int offset = 0;
    locate(start, &line, &offset);
    int k = 0;
    // Only the first line starts at an offset; the loop step resets it to 0 for the lines that
    // follow.
    for (; line < lineCount && k < end - start; ++line, offset = 0) {
        const ELine* l = lines[line];
        int take = std::min(l->length - offset, end - start - k);
        std::memcpy(out + k, l->chars + offset, static_cast<size_t>(take) * sizeof(EChar));
        k += take;
    }
    out[k] = EChar{0, 0, 0};
    return out;
}

// Copies the codes of a range, leaving out carriage returns, so the text can be shorter than end -
// start. Line feeds become the first byte of separator, or stay when it is null. An empty range
// gives an empty string, not null. The caller frees it with delete[].
uint16_t* RichEdit::copyText(int start, int end, const char* separator) const {
    start = std::clamp(start, 0, textLength);
    end = std::clamp(end, 0, textLength);
    int n = std::max(end - start, 0);
    auto* out = new (std::nothrow) uint16_t[static_cast<size_t>(n) + 1];
    if (!out) {
        return nullptr;
    }
    int k = 0;
    int line = 0;
    int offset = 0;
    locate(start, &line, &offset);
    for (int remaining = n; line < lineCount && remaining > 0; ++line, offset = 0) {
        const ELine* l = lines[line];
        for (; offset < l->length && remaining > 0; ++offset, --remaining) {
            uint16_t c = l->chars[offset].code;
            if (c == kCharCarriageReturn) {
                continue;
            }
            if (c == kCharLineFeed && separator) {
                c = static_cast<uint8_t>(separator[0]);
            }
            out[k++] = c;
        }
    }
    out[k] = 0;
    return out;
}

char* RichEdit::getTextRange(int start, int end, const char* separator) {
    const char* sep = separator ? separator : "\r";
    size_t sepLength = std::strlen(sep);
    // Line feeds are kept in this copy, so that the loop below can put the whole separator in
    // their place.
    uint16_t* text = copyText(start, end, nullptr);
    if (!text) {
        return nullptr;
    }
    size_t n = 0;
    while (text[n]) {
        ++n;
    }
    // At most three bytes a unit (a pair of units makes four), or the separator.
    auto* out = new (std::nothrow) char[n * std::max<size_t>(3, sepLength) + 1];
    if (!out) {
        delete[] text;
        return nullptr;
    }
    // Up to version 5 the bytes are double-byte codes as utf16ToDbcs() writes them; from 6 on they
    // are UTF-8.
    bool legacy = swfVersion() <= 5;
    char* p = out;
    for (size_t i = 0; i < n; ++i) {
        uint32_t c = text[i];
        if (c == kCharLineFeed) {
            std::memcpy(p, sep, sepLength);
            p += sepLength;
        } else if (legacy) {
            if (c > 255) {
                *p++ = static_cast<char>(c >> 8);
            }
            *p++ = static_cast<char>(c & 0xFF);
        } else {
            // A surrogate pair becomes one code point: 0xD83D 0xDE00 gives 0x10000 + 0xF400 +
            // 0x200 = 0x1F600. A surrogate without its partner is passed on as it is.
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
                ++i;
            }
            p = EDevice::putUtf8(p, c);
        }
    }
    *p = 0;
    delete[] text;
    return out;
}

uint16_t* RichEdit::getLineText(int line) const {
    if (line < 0 || line >= lineCount) {
        return nullptr;
    }
    const ELine* l = lines[line];
    uint16_t* codes = EDevice::copyCodes(l->chars, l->length);
    // A closing paragraph end is returned as a carriage return. A line that holds nothing else
    // keeps its own code.
    if (codes && l->length >= 2 && l->endsParagraph()) {
        codes[l->length - 1] = kCharCarriageReturn;
    }
    return codes;
}

// Splits a range into runs of equal character and paragraph format. Formats A A B from position 10
// give {10, 12} and {12, 13}; the end is exclusive. The caller frees the array with delete[].
int RichEdit::getTextRuns(int start, int end, TextRun** runs) const {
    *runs = nullptr;
    EChar* cells = copyCells(start, end);
    if (!cells) {
        return 0;
    }
    // The same clamping as in copyCells(), so that n is the number of cells in the copy.
    start = std::clamp(start, 0, textLength);
    int n = std::clamp(end, 0, textLength) - start;
    int count = 0;
    // The counting pass must use the same test as the filling pass, since it fixes the size of the
    // array.
    for (int i = 0; i < n; ++i) {
        if (i == 0 || cells[i].charFormat != cells[i - 1].charFormat ||
            cells[i].paraFormat != cells[i - 1].paraFormat) {
            ++count;
        }
    }
    auto* out = new (std::nothrow) TextRun[static_cast<size_t>(count)];
    if (!out) {
        delete[] cells;
        return 0;
    }
    int k = -1;
    for (int i = 0; i < n; ++i) {
        if (i == 0 || cells[i].charFormat != cells[i - 1].charFormat ||
            cells[i].paraFormat != cells[i - 1].paraFormat) {
            out[++k] = TextRun{start + i, start + i + 1};
        } else {
            out[k].end = start + i + 1;
        }
    }
    delete[] cells;
    *runs = out;
    return count;
}

void RichEdit::getTextBuffer(TextBuffer* out, int start, int end) const {
    out->free();
    start = std::clamp(start, 0, textLength);
    end = std::clamp(end, 0, textLength);
    if (end <= start) {
        return;
    }
    int n = end - start;
    uint16_t* text = copyText(start, end, nullptr);
    auto* chars = text ? new (std::nothrow) uint16_t[static_cast<size_t>(n) + 1]() : nullptr;
    if (chars) {
        for (int i = 0; i < n && text[i] != 0; ++i) {
            chars[i] = text[i];
        }
        out->chars = chars;
        // The length stays that of the range, even when copyText() dropped carriage returns: 5
        // cells with one carriage return give 4 codes, then a 0, and length 5. The array is zeroed
        // for this reason.
        out->length = n;
    }
    delete[] text;
}

void RichEdit::lineMetrics(int line, LineMetrics* out) {
    *out = LineMetrics{0, 0, 0, 0, 0};
    if (line < 0 || line >= lineCount) {
        return;
    }
    // Measures the line if needed; it must run before the fields are read.
    ensureLineMetrics(line);
    const ELine* l = lines[line];
    *out = LineMetrics{l->metricsValid ? 1 : 0, l->ascent, l->descent, l->leading, l->height};
}

// Puts an empty line at index. On failure the lines and their count are unchanged, though the
// arrays may have grown.
bool RichEdit::insertLine(int index) {
    index = std::clamp(index, 0, lineCount);
    if (lineCount == lineCapacity) {
        int grow = std::max(lineCapacity, kLineGrowMin);
        auto* grown = static_cast<ELine**>(
            std::realloc(lines, static_cast<size_t>(lineCapacity + grow) * sizeof(ELine*)));
        if (!grown) {
            return false;
        }
        lines = grown;
        lineCapacity += grow;
    }
    // The table of line starts has to keep up with the line array, and it is grown before the line
    // is made, so that a failure leaves nothing to undo.
    if (!growLineStarts(lineCapacity)) {
        return false;
    }
    auto* line = new (std::nothrow) ELine;
    if (!line) {
        return false;
    }
    line->init(this);
    // Starts up to index remain right, but later entries belong to lines that now move by one.
    m_coveredLines = std::min(m_coveredLines, index);
    std::memmove(lines + index + 1, lines + index, static_cast<size_t>(lineCount - index) * sizeof(ELine*));
    lines[index] = line;
    ++lineCount;
    return true;
}

// Removes the lines first to last, both included, with their text. A first above last does
// nothing, and the field may be left without a line, which the caller has to handle.
void RichEdit::deleteLines(int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, lineCount - 1);
    if (first > last) {
        return;
    }
    m_coveredLines = std::min(m_coveredLines, first);
    for (int i = first; i <= last; ++i) {
        lines[i]->destroy();
        delete lines[i];
    }
    std::memmove(lines + first, lines + last + 1, static_cast<size_t>(lineCount - last - 1) * sizeof(ELine*));
    lineCount -= last - first + 1;
}

void RichEdit::forgetCachedWidths() {
    textWidthCache = -1;
    maxLineHeightCache = -1;
    autoSized = false;
}

void RichEdit::deleteRange(int start, int end) {
    start = std::clamp(start, 0, textLength);
    end = std::clamp(end, 0, textLength);
    if (end < start) {
        std::swap(start, end);
    }
    if (start == end) {
        return;
    }
    // Images go first, while start and end still refer to the unchanged text.
    removeImagesInRange(start, end);
    forgetCachedWidths();
    int firstLine = 0;
    int firstOffset = 0;
    int lastLine = 0;
    int lastOffset = 0;
    locate(start, &firstLine, &firstOffset);
    locate(end, &lastLine, &lastOffset);
    // Since start is below textLength, firstLine exists here. The lastLine may equal lineCount,
    // when the range ends after a final paragraph end.
    if (firstLine == lastLine) {
        lines[firstLine]->deleteCells(firstOffset, lastOffset - firstOffset);
    } else {
        // The first line loses its tail, the last its head, and the lines between go entirely.
        // Those must go last, because removing them changes the index of lastLine.
        lines[firstLine]->deleteCells(firstOffset, lines[firstLine]->length - firstOffset);
        if (lastLine < lineCount) {
            lines[lastLine]->deleteCells(0, lastOffset);
        }
        deleteLines(firstLine + 1, lastLine - 1);
    }
    if (lineCount == 0) {
        insertLine(0);
    }
    // Both ways include the line before the change, whose break can depend on the text that
    // follows it.
    if (swfVersion() <= 6) {
        if (firstLine > 0) {
            refitLines(firstLine - 1);
        }
        refitLines(std::min(firstLine, lineCount - 1));
    } else {
        layoutLines(std::max(firstLine - 1, 0), 0);
    }
}

// Replaces codes and formats in place from pos on, up to a cell with code 0 or the end of the
// text. It neither adds nor removes cells.
void RichEdit::setCells(int pos, const EChar* cells) {
    if (!cells || pos < 0 || pos >= textLength) {
        return;
    }
    int line = 0;
    int offset = 0;
    locate(pos, &line, &offset);
    for (int k = 0; cells[k].code != 0; ++k) {
        // Empty lines hold no cell to overwrite: the next cell goes on.
        while (line < lineCount && offset >= lines[line]->length) {
            ++line;
            offset = 0;
        }
        if (line >= lineCount) {
            break;
        }
        lines[line]->chars[offset++] = cells[k];
        // The codes may have changed, so the remembered paragraph end and stop must go as well as
        // the layout.
        lines[line]->invalidate();
        lineChanged(lines[line]);
    }
}

void RichEdit::setTextColor(uint32_t color) {
    currentFormat.color = color;
    // Cells refer to the table entries by index, so changing the entries recolours the whole text
    // without touching a cell.
    for (int i = 0; i < charFormatCount; ++i) {
        charFormats[i].color = color;
    }
    formatTablesChanged();
}

void RichEdit::setAutoSize(int mode) {
    autoSize = mode;
    invalidateMetrics();
}

void RichEdit::invalidateMetrics() {
    for (int i = 0; i < charFormatCount; ++i) {
        charFormats[i].invalidateMetrics();
    }
    currentFormat.invalidateMetrics();
    for (int i = 0; i < lineCount; ++i) {
        lines[i]->invalidate();
    }
    forgetCachedWidths();
}

// Sets the selection and, on request, takes the current format from the text at its end. If
// nothing changes and force is off, it does no work and returns remember. The start may be greater
// than the end.
bool RichEdit::setSelection(int start, int end, bool noScroll, bool remember, bool takeFormat, bool force) {
    start = std::clamp(start, 0, textLength);
    end = std::clamp(end, 0, textLength);
    bool unchanged = start == selStart && end == selEnd;
    if (unchanged && !force) {
        return remember;
    }
    selStart = start;
    selEnd = end;
    // A reset to 0, 0 is not remembered unless asked for, so losing the focus doesn't wipe the
    // selection saved just before.
    if (start != 0 || end != 0 || remember) {
        savedSelStart = start;
        savedSelEnd = end;
    }
    int v = swfVersion();
    int p = selEnd;
    // Chooses the cell that supplies the format. Before version 9, and for a range not being
    // selected by mouse, it is the cell at selEnd; version 8 takes the one before it during a
    // mouse selection. From version 9 a caret takes the cell before it, except at a line's start:
    // at position 7 with offset 0 it is cell 7, otherwise cell 6.
    if (v < 9 || (selStart != selEnd && !mouseSelecting)) {
        p = (v == 8 && mouseSelecting) ? selEnd - 1 : selEnd;
    } else {
        int line = 0;
        int offset = 0;
        locate(selEnd, &line, &offset);
        p = offset != 0 ? selEnd - 1 : selEnd;
    }
    p = std::max(p, 0);
    EChar cell{};
    if (takeFormat && !(force && unchanged) && charAt(p, &cell)) {
        // The formats are saved only on the first takeover, so further caret moves don't replace
        // them with formats taken from the text.
        if (!formatFromCaret) {
            savedFormat = currentFormat;
            savedParaFormat = currentParaFormat;
        }
        if (cell.charFormat < charFormatCount) {
            currentFormat = charFormats[cell.charFormat];
        }
        if (v >= 9 && cell.paraFormat < paraFormatCount) {
            currentParaFormat = paraFormats[cell.paraFormat];
        }
        formatFromCaret = true;
    }
    reportCaretRect(true);
    if (!noScroll) {
        scrollToCaret();
    }
    return true;
}

void RichEdit::restoreSelection() {
    // With no selection saved, the whole text is selected.
    if (savedSelStart < 0 && savedSelEnd < 0) {
        setSelection(0, textLength, false, false, false, false);
    } else {
        setSelection(savedSelStart, savedSelEnd, false, false, false, false);
    }
}

void RichEdit::rememberSelection() {
    savedSelStart = selStart;
    savedSelEnd = selEnd;
}

void RichEdit::onFocusChange(bool gained) {
    if (gained) {
        reportCaretRect(false);
    } else {
        // Saving must come before the reset below, which sets both ends to 0.
        if (playerHooks && playerHooks->hasScriptObject(*this)) {
            rememberSelection();
        }
        if (!alwaysShowSelection) {
            // Forced, so that the caret is reported even when the selection is already 0, 0.
            setSelection(0, 0, true, false, true, true);
        }
    }
    pointerState = 0;
}

void RichEdit::selectComposition() {
    if (imeStart < imeEnd) {
        setSelection(imeStart, imeEnd, true, false, false, false);
    }
}

void RichEdit::resetLineMargins() {
    for (int i = 0; i < paraFormatCount; ++i) {
        paraFormats[i].setLineMarginCount(1);
    }
    formatTablesChanged();
    // The lines' measured runs start from the margins they had.
    for (int i = 0; i < lineCount; ++i) {
        lines[i]->invalidate();
    }
}

void RichEdit::deleteSelection(bool takeFormat) {
    if (!hasSelection()) {
        return;
    }
    // The two ends may be in either order.
    int low = std::min(selStart, selEnd);
    int high = std::max(selStart, selEnd);
    deleteRange(low, high);
    // Text behind the deleted range has moved, so the caret collapses to the lower end. Force
    // makes this run even if both ends are there already.
    setSelection(low, low, true, false, takeFormat, true);
}

namespace {

// The embedded-font test of an inserted character: kept when the font has a
// glyph for it. Otherwise the user's ASCII letter may pass in the other case
// (replacing it); text from elsewhere is kept from SWF 6 on.
bool hasEmbeddedGlyph(const void* fontCharacter, uint16_t* code, bool userTyped, int version) {
    const auto* font = static_cast<const SCharacter*>(fontCharacter);
    if (EDevice::glyphIndexOf(font, *code) != EDevice::kNoGlyph) {
        return true;
    }
    if (!userTyped) {
        return version >= 6;
    }
    uint16_t c = *code;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        // The two cases of an ASCII letter differ in one bit: 'a' is 0x61 and 'A' is 0x41.
        auto other = static_cast<uint16_t>(c ^ 0x20);
        if (EDevice::glyphIndexOf(font, other) != EDevice::kNoGlyph) {
            *code = other;
            return true;
        }
    }
    return false;
}

}  // namespace

// Replaces the selection with text in the current format. The characters are first filtered into
// cells, then placed paragraph by paragraph, and finally the touched lines are laid out and the
// caret moves behind the text. From beginDrawing() on, each way out must call endDrawing().
void RichEdit::insertText(const uint16_t* text, int count, bool userTyped, bool noScroll) {
    int v = swfVersion();
    // Empty text is a no-op up to version 7; from version 8 on it still deletes the selection.
    if (count < 0 || (count == 0 && v <= 7) || (count > 0 && !text)) {
        return;
    }
    device->beginDrawing(nullptr);
    deleteSelection(false);
    int line = 0;
    int offset = 0;
    locate(selEnd, &line, &offset);
    // A caret after a final paragraph end lies on a line that doesn't exist yet.
    if (line >= lineCount && !insertLine(line)) {
        device->endDrawing();
        return;
    }
    // Taken after the selection is gone, since the images are moved relative to this state.
    const int insertedAt = selEnd;
    const int lengthBefore = textLength;
    int charIndex = internCharFormat(&currentFormat);
    int paraIndex = internParaFormat(&currentParaFormat);
    auto* cells = count > 0 ? new (std::nothrow) EChar[static_cast<size_t>(count) + 1] : nullptr;
    if (charIndex < 0 || paraIndex < 0 || (count > 0 && !cells)) {
        delete[] cells;
        device->endDrawing();
        return;
    }
    RestrictFilter filter;
    if (hasRestrict) {
        std::vector<uint16_t> pattern;
        // From version 6 the pattern is UTF-8; before that each byte is one code. An empty pattern
        // still enables the filter, which then refuses every typed character except paragraph
        // ends.
        if (v >= 6) {
            if (uint16_t* units = restrict.length() > 0 ? utf8ToNewUtf16(restrict.buffer()) : nullptr) {
                for (int i = 0; units[i]; ++i) {
                    pattern.push_back(units[i]);
                }
                Krgc::systemFree(units);
            }
        } else {
            for (int i = 0; i < restrict.length(); ++i) {
                pattern.push_back(static_cast<uint8_t>(restrict.buffer()[i]));
            }
        }
        filter.init(pattern.data(), static_cast<int>(pattern.size()), true);
    }
    const void* font = nullptr;
    if (usesEmbeddedFonts()) {
        int32_t codeTable = 0;
        // The format has to be selected before the font is looked up.
        device->selectFormat(currentFormat, v);
        font = device->findEmbeddedFont(&codeTable);
    }
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        uint16_t c = text[i];
        if (usesEmbeddedFonts() && !isParagraphEnd(c) && !hasEmbeddedGlyph(font, &c, userTyped, v)) {
            continue;
        }
        // Only typed text is filtered, and paragraph ends pass. A refused letter is tried in the
        // other case: with the pattern "A-Z", a typed 'q' is inserted as 'Q'.
        if (userTyped && filter.enabled() && !isParagraphEnd(c) && !filter.allows(c)) {
            bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            uint16_t other = static_cast<uint16_t>(c ^ 0x20);
            if (!letter || !filter.allows(other)) {
                continue;
            }
            c = other;
        }
        cells[kept++] = EChar{c, static_cast<uint16_t>(charIndex), static_cast<uint16_t>(paraIndex)};
    }
    count = kept;
    forgetCachedWidths();
    bool overwrite = userTyped && overwriteMode();
    int firstChanged = line;
    int caret = selEnd;
    // Each round takes the cells up to and including the next paragraph end: "ab", a paragraph end
    // and "cd" go in as 3 cells, then 2.
    for (int i = 0; i < count;) {
        int j = i;
        while (j < count && !isParagraphEnd(cells[j].code)) {
            ++j;
        }
        int take = j < count ? j - i + 1 : j - i;
        ELine* target = lines[line];
        // Overwriting replaces cells up to the line's paragraph end, never
        // the end itself; the rest is inserted.
        int replaced = overwrite ? std::clamp(target->length - (target->endsParagraph() ? 1 : 0) - offset, 0, take) : 0;
        if (userTyped && maxChars > 0) {
            // Replaced cells don't lengthen the text, so they don't use up the limit. With 8 of 10
            // characters present, 5 cells to place and 1 replaced, 1 + 10 - 8 = 3 are taken.
            take = std::min(take, replaced + maxChars - textLength);
            replaced = std::min(replaced, take);
            if (take <= 0) {
                break;
            }
        }
        if (!target->insertCells(offset, cells + i, replaced, true) ||
            !target->insertCells(offset + replaced, cells + i + replaced, take - replaced, false)) {
            // Cells placed in earlier rounds stay, and caret counts just those.
            break;
        }
        caret += take;
        i += take;
        if (isParagraphEnd(cells[i - 1].code)) {
            int rest = offset + take;
            // A paragraph end in mid-line splits it: the rest is copied to a new line before it is
            // deleted here, so a failed copy loses no text.
            if (rest < target->length) {
                if (!insertLine(line + 1)) {
                    break;
                }
                ELine* next = lines[line + 1];
                if (!next->insertCells(0, target->chars + rest, target->length - rest, false)) {
                    deleteLines(line + 1, line + 1);
                    break;
                }
                // At the end of the last line, a new line is made only if more cells follow.
                target->deleteCells(rest, target->length - rest);
            } else if (line + 1 >= lineCount && i < count && !insertLine(line + 1)) {
                break;
            }
            ++line;
            offset = 0;
        } else {
            offset += take;
        }
    }
    delete[] cells;
    moveImagesForInsertion(insertedAt, caret - insertedAt, lengthBefore);
    // During an HTML import only the positions move on; layout and caret reports are skipped here.
    if (parsingHtml) {
        selStart = selEnd = savedSelStart = savedSelEnd = caret;
        device->endDrawing();
        return;
    }
    // Starts one line early, as deleteRange() does, because the new text can change where the line
    // before it breaks.
    layoutLines(std::max(firstChanged - 1, 0), 0);
    if (selEnd != caret && !settingPlainText) {
        setSelection(caret, caret, noScroll, false, true, false);
    }
    device->endDrawing();
}
