// Line layout of the classic text field: line start positions, measuring,
// the line cache, line metrics, break opportunities and the fitters that move
// cells between lines.
#include "player/foundation/geometry/MATRIX.h"
#include "text/classic/LineBreaks.h"
#include "text/classic/RichEdit.h"
#include "text/classic/RichEditServices.h"
#include "text/classic/SubpixelFitting.h"
#include "text/glyphs/draw/GlyphRun.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {

// Breaks the field's cells into lines and answers where a cell stands on its line. A pass started
// by layoutLines joins the wrapped lines of a paragraph, places the images, measures cells from
// the start lineStartOf gives, and splits the line where the text no longer fits. Splitting and
// joining change the line array under the running loops, so these go by index and compare line
// objects to see whether a split took place. Positions inside a line come from run widths cached
// on the line, which charPosition adds up. The word functions at the end work on text positions
// instead of lines.
constexpr uint16_t kCodeTab = 9;
constexpr uint16_t kCodeSpace = 0x20;
constexpr uint16_t kCodeNoBreakSpace = 0xA0;
constexpr uint16_t kCodeHyphen = '-';
constexpr uint16_t kCodeAsterisk = '*';
// The average character width is taken from at most this many cells.
constexpr int kAverageSampleCells = 100;
constexpr int kLineCacheFirstRuns = 16;

// The no-break space counts as a space when trailing spaces are trimmed, slack is shared out or
// spaces are kept at a line's end. A tab does not.
bool isLineSpace(uint16_t code) {
    return code == kCodeSpace || code == kCodeNoBreakSpace;
}

}  // namespace

int32_t RichEdit::scaleByMatrix(int32_t value, bool vertical) {
    if (value == 0 || usesEmbeddedFonts()) {
        return value;
    }
    // A local copy, so that converting it between the float and fixed forms leaves the field's own
    // matrix as it was.
    MATRIX m = matrix;
    if ((swfVersion() >= 8 && services->playerIsVersion8OrLater()) || value < 1 || value > 65534) {
        if (!matrixIsFloat(&m)) {
            matrixToFloat(&m);
        }
        double scale = vertical ? m._fp.d : m._fp.a;
        // This path rounds and the fixed one below truncates: 3 twips at a scale of 1.5 give 5
        // here but 3 * 98304 / 65536 = 4 there. Line breaks of older content depend on that
        // difference, so the two must not be merged.
        return static_cast<int32_t>(std::lround(static_cast<double>(value) * scale));
    }
    if (matrixIsFloat(&m)) {
        matrixToFixed(&m);
    }
    int64_t scale = vertical ? m._fixed.d : m._fixed.a;
    return static_cast<int32_t>(static_cast<int64_t>(static_cast<int16_t>(value)) * scale / 65536);
}

// The first cell decides for the whole line. An empty line, a line number out of range or a format
// index past the table falls back to the field's current paragraph format, so callers need no
// check of their own.
const EParaFormat& RichEdit::paraFormatOfLine(int line) const {
    if (line >= 0 && line < lineCount && lines[line]->length > 0) {
        uint16_t index = lines[line]->chars[0].paraFormat;
        if (index < paraFormatCount) {
            return paraFormats[index];
        }
    }
    return currentParaFormat;
}

bool RichEdit::startsParagraph(int line) const {
    return line <= 0 || (line <= lineCount && lines[line - 1]->endsParagraph());
}

namespace {

// Margins and indents come from content, saturated at the 32-bit range on
// import. A line's start keeps them within this bound, far past any
// field's width, so that the sums the layout makes of a few of them stay
// in range.
constexpr int64_t kLineMarginLimitTwips = int64_t{1} << 28;

// Three values at the bound add up to 805,306,368, well inside the 32-bit range, which is what
// lets lineStartOf sum margins in plain 32-bit arithmetic.
int32_t limitedMargin(int64_t twips) {
    return static_cast<int32_t>(std::clamp(twips, -kLineMarginLimitTwips, kLineMarginLimitTwips));
}

}  // namespace

// Gives the x at which a line's cells start and the width left for them. With a box from 40 to
// 2040, a left margin of 200, an extra of 100 and a right margin of 60, x0 is 340 and the width
// 2040 - 340 - 60 = 1640. The first-line indent counts only where a paragraph starts, so moving a
// paragraph end changes the start of the line after it.
RichEdit::LineStart RichEdit::lineStartOf(int line) {
    const EParaFormat& format = paraFormatOfLine(line);
    const int64_t indent = startsParagraph(line) ? limitedMargin(scaleByMatrix(format.indent, false)) : 0;
    int64_t extra = limitedMargin(scaleByMatrix(format.blockIndent, false)) + indent;
    if (format.bullet) {
        extra += scaleByMatrix(kBulletIndentTwips, false);
    }
    LineStart out{};
    // Lines beside an inline image carry a wider per-line margin.
    out.leftMargin = limitedMargin(scaleByMatrix(format.lineLeftMargin(line), false));
    out.rightMargin = limitedMargin(scaleByMatrix(format.lineRightMargin(line), false));
    out.extra = limitedMargin(extra);
    int32_t xmin = layoutBox.xmin;
    int32_t xmax = layoutBox.xmax;
    if (layoutBoxUnset() && swfVersion() >= 9) {
        xmin = 0;
    }
    if (swfVersion() >= 8) {
        // From SWF 8 on, a negative sum of margin and indent is held at the box's left edge;
        // earlier versions let the line start to the left of it. Both stop at the right edge, and
        // the width never drops below zero.
        out.x0 = std::min(xmin + std::max(0, out.leftMargin + out.extra), xmax);
    } else {
        out.x0 = std::min(xmin + out.leftMargin + out.extra, xmax);
    }
    out.width = std::max(0, xmax - out.x0 - out.rightMargin);
    return out;
}

// Fills the line's ascent, descent, leading and height once and keeps them until metricsValid is
// cleared. The largest ascent and the largest descent may come from different formats: ascents 200
// and 240 with descents 60 and 50 and a leading of 40 give 240 + 60 + 40 = 340.
void RichEdit::ensureLineMetrics(int line) {
    ELine* l = lines[line];
    if (l->metricsValid) {
        return;
    }
    EDrawingSection section(device);
    int v = swfVersion();
    int32_t ascent = 0;
    int32_t descent = 0;
    if (l->length == 0) {
        // A line without cells takes its height from the current format, so that it still occupies
        // room.
        currentFormat.ensureMetrics(device, v);
        ascent = currentFormat.ascent;
        descent = currentFormat.descent;
    } else {
        int previous = -1;
        for (int i = 0; i < l->length; ++i) {
            int index = l->chars[i].charFormat;
            // Neighbouring cells mostly share a format, so a repeated index is skipped before its
            // metrics are asked for. An index outside the table adds nothing to the line.
            if (index == previous || index >= charFormatCount) {
                continue;
            }
            previous = index;
            ECharFormat& format = charFormats[index];
            format.ensureMetrics(device, v);
            ascent = std::max(ascent, format.ascent);
            descent = std::max(descent, format.descent);
        }
    }
    l->ascent = ascent;
    l->descent = descent;
    l->leading = scaleByMatrix(paraFormatOfLine(line).leading, true);
    l->height = ascent + descent + l->leading;
    // A strongly negative leading can outweigh ascent and descent. From SWF 8 on the height stops
    // at zero, so the lines below cannot move up past this one.
    if (v >= 8 && l->height < 0) {
        l->height = 0;
    }
    l->metricsValid = true;
}

// Advance of the cells start..end of a line, walking from x: tabs move to
// their stops, other cells are measured in runs of one format.
double RichEdit::measureCells(int line, int start, int end, double x, double baseX,
                              pellior::SPelliorRenderer* glyphRenderer) {
    // Both x and the result are positions, not widths: the caller subtracts the starting x to get
    // an advance. The walk has to begin at the true position because a tab's width depends on
    // where it starts. No range check is made here, so start and end must lie within the line's
    // cells.
    EDrawingSection section(device);
    ELine* l = lines[line];
    int v = swfVersion();
    const EParaFormat& para = paraFormatOfLine(line);
    bool password = !showsPlainText();
    int i = start;
    while (i < end) {
        const EChar& cell = l->chars[i];
        ECharFormat* format = cell.charFormat < charFormatCount ? &charFormats[cell.charFormat] : &currentFormat;
        // In a password field a tab is not treated as a tab: it falls through and is measured as
        // one asterisk, like the other cells.
        if (cell.code == kCodeTab && !password) {
            if (para.tabStopCount == 0) {
                format->ensureMetrics(device, v);
                double step = 4.0 * format->middle;
                if (step > 0) {
                    // Adding one after the floor makes a tab that stands exactly on a stop go on
                    // to the next: with a step of 400, both x = 400 and x = 410 move to 800.
                    x = (std::floor(x / step) + 1) * step;
                }
            } else {
                // Taken as doubles: the margin and the stops come from
                // content.
                const double origin = static_cast<double>(scaleByMatrix(para.leftMargin, false)) + layoutBox.xmin;
                for (int k = 0; k < para.tabStopCount; ++k) {
                    const int64_t stopTwips = std::clamp<int64_t>(int64_t{para.tabStops[k]} * 20, INT32_MIN, INT32_MAX);
                    const double stop = scaleByMatrix(static_cast<int32_t>(stopTwips), false) + origin;
                    // The first stop in table order that lies beyond x is taken. When none does, x
                    // stays put and the tab has no width.
                    if (stop > x) {
                        x = stop;
                        break;
                    }
                }
            }
            ++i;
            continue;
        }
        int runEnd = i + 1;
        while (runEnd < end && l->chars[runEnd].charFormat == cell.charFormat && l->chars[runEnd].code != kCodeTab) {
            ++runEnd;
        }
        device->resetTextImageEntry();
        format->applyToDevice(device, v);
        if (password) {
            // The asterisks go through a fixed buffer in batches of 64, so a run of 150 cells is
            // measured as 64, 64 and 22. They carry the run's own formats, which keeps font and
            // size as in plain text.
            EChar stars[64];
            for (int k = i; k < runEnd; k += 64) {
                int n = std::min(64, runEnd - k);
                for (int s = 0; s < n; ++s) {
                    stars[s] = EChar{kCodeAsterisk, cell.charFormat, cell.paraFormat};
                }
                x += device->measureRun(stars, n, nullptr, glyphRenderer, format->color, baseX + x);
            }
        } else {
            x += device->measureRun(l->chars + i, runEnd - i, nullptr, glyphRenderer, format->color, baseX + x);
        }
        i = runEnd;
    }
    return x;
}

// The alignment offset of a line whose measured width is lineWidth; end is
// the cell up to which spaces count for justify.
double RichEdit::alignmentOffset(int line, int end, double lineWidth, int32_t available, bool forCharPosition) {
    // Says how far alignment moves a position to the right. Left-aligned text returns at once,
    // which also spares it the measuring below. The paragraph-end cell is never part of the sums,
    // since limit stops before it.
    const EParaFormat& para = paraFormatOfLine(line);
    if (para.align == kAlignLeft) {
        return 0;
    }
    ELine* l = lines[line];
    int v = swfVersion();
    int limit = l->endsParagraph() ? l->length - 1 : l->length;
    double w = lineWidth;
    int trailing = 0;
    // From SWF 8 on, spaces at the line's end do not count towards its width, so centred and
    // right-aligned words line up by their visible part. On a line of spaces alone, k reaches 0
    // and all of them are trailing.
    if (v >= 8) {
        int k = limit;
        while (k > 0 && isLineSpace(l->chars[k - 1].code)) {
            --k;
        }
        trailing = limit - k;
        if (trailing > 0) {
            LineStart start = lineStartOf(line);
            w -= measureCells(line, k, limit, start.x0, 0, getRenderer()) - start.x0;
        }
    }
    double offset = 0;
    // With 2000 twips available and a width of 1501, centring gives 499 halved to 249 and right
    // alignment gives 498, the latter keeping one twip free at the edge.
    if (para.align == kAlignCenter) {
        offset = static_cast<double>(static_cast<int32_t>(std::floor(available - w)) >> 1);
    } else if (para.align == kAlignRight) {
        offset = available - w - 1;
    } else if (para.align == kAlignJustify && v >= 8) {
        bool lastOfParagraph = l->endsParagraph() || line == lineCount - 1;
        int spaces = 0;
        for (int k = 0; k < limit; ++k) {
            spaces += isLineSpace(l->chars[k].code) ? 1 : 0;
        }
        // Only spaces between words share the slack. A paragraph's last line, the field's last
        // line and a line without such spaces are left unstretched.
        int inside = spaces - trailing;
        if (!lastOfParagraph && inside > 0) {
            if (forCharPosition) {
                uint16_t last = l->chars[std::max(limit - 1, 0)].charFormat;
                if (last < charFormatCount) {
                    w -= scaleByMatrix(charFormats[last].letterSpacing, false);
                }
            }
            int before = 0;
            for (int k = 1; k < std::min(end, limit); ++k) {
                before += isLineSpace(l->chars[k].code) ? 1 : 0;
            }
            int32_t slack = static_cast<int32_t>(available - w);
            // A position moves by the share of the slack that the spaces before it have taken up:
            // a slack of 300 over 3 spaces puts a cell after the first one 100 further right. Past
            // the inner spaces, in the trailing ones, the whole slack applies.
            offset = before > inside ? slack : static_cast<double>(static_cast<int64_t>(slack) * before / inside);
        }
    }
    // Offsets below one twip, including the negative ones of a line wider than its room, become
    // zero, so alignment never pulls text to the left of its start.
    return offset < 1 ? 0 : offset;
}

// Measures cells start..end as if the first of them stood at the line's start. With relative set
// the result is their width, otherwise the x at which they end. The fitters use the second form
// once for the head of a line and the first form to add or take away pieces. Both bounds are
// clamped, and a final paragraph end has no width.
double RichEdit::measureRange(int line, int start, int end, int32_t* outRight, bool relative, bool noAlign,
                              double baseX) {
    if (line < 0 || line >= lineCount) {
        if (outRight) {
            *outRight = 0;
        }
        return 0;
    }
    EDrawingSection section(device);
    ELine* l = lines[line];
    int limit = l->endsParagraph() ? l->length - 1 : l->length;
    start = std::clamp(start, 0, limit);
    end = std::clamp(end, start, limit);
    LineStart ls = lineStartOf(line);
    double x = measureCells(line, start, end, ls.x0, baseX, getRenderer());
    double result = relative ? x - ls.x0 : x;
    if (!noAlign) {
        result += alignmentOffset(line, end, x - ls.x0, ls.width, false);
    }
    if (outRight) {
        *outRight = static_cast<int32_t>(result);
    }
    return result;
}

// Measures a line once and keeps the widths of its runs on the line; later calls only copy them
// out. The runs pointer handed back belongs to the line's cache, so it must not be freed or kept
// beyond a change to the line.
bool RichEdit::buildLineCache(int line, LineCacheRequest* out) {
    if (line < 0 || line >= lineCount) {
        return false;
    }
    ELine* l = lines[line];
    LineStart ls = lineStartOf(line);
    if (!l->layoutCache) {
        EDrawingSection section(device);
        auto* cache = new (std::nothrow) ELineCache{nullptr, 0, 0, ls.x0, 0};
        if (!cache) {
            return false;
        }
        int limit = l->endsParagraph() ? l->length - 1 : l->length;
        // The draw call's renderer measures the runs of left-aligned
        // paragraphs of a field that does not grow from its centre or its
        // right; the others are cached as outlines measure them.
        pellior::SPelliorRenderer* glyphRenderer =
            paraFormatOfLine(line).align == kAlignLeft && autoSize != kAutoSizeCenter && autoSize != kAutoSizeRight
                ? getRenderer()
                : nullptr;
        double x = ls.x0;
        for (int i = 0; i < limit;) {
            int runEnd = i + 1;
            // A tab always forms a run of its own, so charPosition never has to measure into the
            // middle of one.
            if (l->chars[i].code != kCodeTab) {
                while (runEnd < limit && l->chars[runEnd].charFormat == l->chars[i].charFormat &&
                       l->chars[runEnd].code != kCodeTab) {
                    ++runEnd;
                }
            }
            double next = measureCells(line, i, runEnd, x, 0, glyphRenderer);
            if (cache->runCount == cache->capacity) {
                int capacity = cache->capacity ? cache->capacity * 2 : kLineCacheFirstRuns;
                auto* runs = static_cast<LineRun*>(std::realloc(cache->runs, static_cast<size_t>(capacity) * sizeof(LineRun)));
                if (!runs) {
                    // After a failed realloc the old block is still allocated and has to be freed
                    // here. The cache is attached to the line only once complete, so a failure
                    // leaves the line as it was and a later call tries again.
                    std::free(cache->runs);
                    delete cache;
                    return false;
                }
                cache->runs = runs;
                cache->capacity = capacity;
            }
            cache->runs[cache->runCount++] =
                LineRun{runEnd - i, static_cast<int32_t>(std::lround(next) - std::lround(x))};
            x = next;
            i = runEnd;
        }
        cache->marginSum = ls.rightMargin + std::max(0, ls.leftMargin + ls.extra);
        l->layoutCache = cache;
    }
    if (out) {
        *out = LineCacheRequest{l->layoutCache->startX, l->layoutCache->startX, l->layoutCache->marginSum,
                                l->layoutCache->runs, l->layoutCache->runCount};
        out->startPlusMargin = l->layoutCache->startX;
        // The margin part is taken off again, using the same floor at zero as marginSum, so that
        // the request gives the start with and without margins.
        out->startX = l->layoutCache->startX - std::max(0, ls.leftMargin + ls.extra);
    }
    return true;
}

double RichEdit::measureCellsWithinRun(int line, int start, int end, double x) {
    pellior::SPelliorRenderer* glyphRenderer = getRenderer();
    // Pixel fitting places glyphs of left-aligned text only: the other
    // alignments measure sub-pixel fitted.
    const bool left = paraFormatOfLine(line).align == kAlignLeft;
    SubpixelFittingScope fitting(glyphRenderer && !left ? glyphRenderer->node : nullptr);
    // The fitting scope has to stay alive during this call, as it acts only for as long as the
    // object exists.
    return measureCells(line, start, end, x, 0, glyphRenderer);
}

// Gives the x of the left edge of cell offset. Whole runs before it add their cached widths and
// only the run that holds it is measured. With runs of 5 and 4 cells, 500 and 360 twips wide,
// offset 7 gives the start plus 500 plus the measured width of cells 5 and 6. An offset past the
// last run gives the line's end.
double RichEdit::charPosition(int line, int offset, int32_t* outRight, bool noAlign, LineCacheRequest* out) {
    LineCacheRequest cache{};
    if (!buildLineCache(line, &cache)) {
        if (outRight) {
            *outRight = 0;
        }
        return 0;
    }
    if (out) {
        *out = cache;
    }
    ELine* l = lines[line];
    double x = cache.startPlusMargin;
    double lineEnd = cache.startPlusMargin;
    int consumed = 0;
    bool found = false;
    for (int r = 0; r < cache.runCount; ++r) {
        const LineRun& run = cache.runs[r];
        if (!found && offset < consumed + run.count) {
            if (offset > consumed && l->chars[consumed].code != kCodeTab) {
                EDrawingSection section(device);
                x = std::lround(measureCellsWithinRun(line, consumed, offset, x));
            }
            found = true;
        } else if (!found) {
            x += run.width;
        }
        // The loop goes on after the cell is found, because alignment and outRight need the width
        // of the whole line.
        lineEnd += run.width;
        consumed += run.count;
    }
    if (!found) {
        x = lineEnd;
    }
    double offsetX = 0;
    if (!noAlign) {
        LineStart ls = lineStartOf(line);
        offsetX = alignmentOffset(line, offset, lineEnd - cache.startPlusMargin, ls.width, true);
    }
    if (outRight) {
        *outRight = static_cast<int32_t>(lineEnd + offsetX);
    }
    return x + offsetX;
}

// Binary search for the first offset whose position is at or beyond x, relying on positions that
// do not decrease along the line. For positions 0, 100 and 200, x = 150 gives 2. When x lies
// beyond the end the result is length + 1, so a caller that wants a cell must clamp it.
int RichEdit::charIndexAtX(int line, int x, bool noAlign) {
    if (line < 0 || line >= lineCount) {
        return 0;
    }
    int low = 0;
    int high = lines[line]->length;
    int result = high + 1;
    while (low <= high) {
        int middle = (low + high) / 2;
        int position = static_cast<int>(charPosition(line, middle, nullptr, noAlign, nullptr));
        if (position == x) {
            return middle;
        }
        if (position > x) {
            result = middle;
            high = middle - 1;
        } else {
            low = middle + 1;
        }
    }
    return result;
}

int RichEdit::fontLanguageCode() const {
    return services ? services->fontLanguageCode(*this) : 1;
}

// A break after cell i of a line by the rule of SWF 8 and later.
bool RichEdit::breakAllowedAt(int line, int i) {
    ELine* l = lines[line];
    // The last cell is judged against a following code of 0. The index i itself is not checked,
    // unlike in legacyBreakAt, so callers must pass a cell of the line.
    uint16_t after = i + 1 < l->length ? l->chars[i + 1].code : 0;
    return lineBreakAllowed(l->chars[i].code, after, fontLanguageCode(), false,
                            services && services->isDoubleByteSystem());
}

// A break after cell i by the rule of SWF 7 and earlier.
bool RichEdit::legacyBreakAt(int line, int i) {
    ELine* l = lines[line];
    if (i < 0 || i >= l->length) {
        return false;
    }
    uint16_t after = i + 1 < l->length ? l->chars[i + 1].code : 0;
    int v = swfVersion();
    bool dbcs = false;
    int language = fontLanguageCode();
    // Up to SWF 5 the font language is not consulted; whether the cell's own format has a Japanese
    // face decides instead.
    if (v <= 5) {
        language = 0;
        uint16_t index = l->chars[i].charFormat;
        dbcs = index < charFormatCount && (charFormats[index].flags & kCharFormatJapaneseFace) != 0;
    }
    return lineBreakAllowedLegacy(l->chars[i].code, after, language, dbcs,
                                  services && services->isDoubleByteSystem());
}

// Moves cells at.. of a line into a new line after it. The head is copied
// into a new line placed before the tail, so splitting a long line over and
// over costs the head alone.
void RichEdit::splitLine(int line, int at) {
    // After a successful split the old line object stands at line + 1 with the tail, and a new
    // object stands at line. For 10 cells split at 4, the new one holds cells 0 to 3 and the old
    // one the other 6. Callers rely on this: finding the same object still at line tells them that
    // no split took place.
    ELine* tail = lines[line];
    if (at <= 0 || at >= tail->length || !insertLine(line)) {
        return;
    }
    ELine* head = lines[line];
    if (!head->insertCells(0, tail->chars, at, false)) {
        // The tail loses its cells only after the head has its copy, so dropping the new line here
        // restores the text completely.
        deleteLines(line, line);
        return;
    }
    tail->deleteCells(0, at);
}

bool RichEdit::mergeNextLine(int line) {
    // The caller must make sure that a next line exists. An empty one is simply removed. When the
    // cells cannot be copied both lines stay, and false stops the fitter.
    ELine* next = lines[line + 1];
    if (next->length > 0 && !lines[line]->insertCells(lines[line]->length, next->chars, next->length, false)) {
        return false;
    }
    deleteLines(line + 1, line + 1);
    return true;
}

// The steps every fitter ends a pass over a line with: split after a
// paragraph end that is not the line's last cell (and go on with the new
// line), end the paragraph at a final paragraph end (appending the empty last
// line when it is the field's last), or join the next line and go on. False
// when the paragraph is done (or memory ran out); *line is then where the
// work stopped.
bool RichEdit::finishLine(int* line) {
    ELine* l = lines[*line];
    int paraEnd = l->length > 0 ? l->firstParagraphEnd() : -1;
    if (paraEnd >= 0 && paraEnd < l->length - 1) {
        splitLine(*line, paraEnd + 1);
        if (lines[*line] == l) {
            return false;
        }
        ++*line;
        return true;
    }
    if (l->endsParagraph()) {
        if (*line == lineCount - 1) {
            insertLine(lineCount);
        }
        return false;
    }
    // After a join the index stays where it is, so the fitter measures the longer line again from
    // its start.
    return *line < lineCount - 1 && mergeNextLine(*line);
}

// Joins the soft-wrapped lines that follow a line, up to the end of its
// paragraph, in one pass. The fitters would join them one at a time as the
// line fills; joining them first gives the same lines and keeps a rewrap of
// a long paragraph linear in its length instead of moving the line array once
// per line.
void RichEdit::joinParagraph(int line) {
    // The cells are counted first so that the room is reserved once. If that fails nothing has
    // been moved yet, and the fitters still join line by line through finishLine.
    int last = line;
    int cells = lines[line]->length;
    while (last < lineCount - 1 && !lines[last]->endsParagraph()) {
        ++last;
        cells += lines[last]->length;
    }
    if (last == line || !lines[line]->reserveCells(cells)) {
        return;
    }
    ELine* target = lines[line];
    for (int i = line + 1; i <= last; ++i) {
        if (!target->insertCells(target->length, lines[i]->chars, lines[i]->length, false)) {
            // The lines up to i - 1 are already in the target and line i is not. Deleting exactly
            // those avoids both doubled and lost text.
            deleteLines(line + 1, i - 1);
            return;
        }
    }
    deleteLines(line + 1, last);
}

// An estimate that gives the fitters a first guess at the break. Zero means there is none, for an
// empty line or a field without word wrap. Otherwise it is at least 1, so it can serve as a
// divisor: 100 cells 12,050 twips wide give 120.
int RichEdit::averageCharWidth(int line) {
    if (line < 0 || line >= lineCount || lines[line]->length == 0 || !wordWrap()) {
        return 0;
    }
    int n = lines[line]->length;
    if (swfVersion() >= 8) {
        n = std::min(n, kAverageSampleCells);
    }
    int width = static_cast<int>(measureRange(line, 0, n, nullptr, true, true, 0));
    return std::max(width / n, 1);
}

void RichEdit::layoutLines(int firstLine, int keepAtEnd) {
    // A layout asked for from inside a pass (script an inline image's class
    // ran changed the field's box or formats) waits for the pass to end: the
    // pass still walks the lines. It is then made over all lines, a few
    // times at most, so that a constructor that changes the field on every
    // pass cannot hold the player here.
    constexpr int kPassesAfterRequests = 4;
    // A nonzero m_layoutPass means that a pass is on the stack. Only a flag is set, so several
    // requests during one pass lead to a single new one.
    if (m_layoutPass != 0) {
        m_relayoutAsked = true;
        return;
    }
    runLayoutPass(firstLine, keepAtEnd);
    for (int pass = 0; pass < kPassesAfterRequests && m_relayoutAsked; ++pass) {
        m_relayoutAsked = false;
        runLayoutPass(0, 0);
    }
    // With the first pass there are at most five in a row. A request still open after the last is
    // dropped here, so it does not set off extra passes in a later, unrelated call.
    m_relayoutAsked = false;
}

void RichEdit::runLayoutPass(int firstLine, int keepAtEnd) {
    if (lineCount == 0) {
        insertLine(0);
    }
    RichEditBusyScope busy(*this);
    // The pass's number, cleared however the pass is left.
    struct Pass {
        uint64_t& running;
        Pass(uint64_t& r, uint64_t number) : running(r) { running = number; }
        ~Pass() { running = 0; }
    } pass(m_layoutPass, ++m_lastLayoutPass);
    EDrawingSection section(device);
    firstLine = std::clamp(firstLine, 0, lineCount - 1);
    if (imageTags) {
        // Under the new pass number this restarts the sum of line heights and covers the lines
        // above firstLine, so that placing images can carry it on line by line.
        computeLinesBefore(firstLine);
    }
    int average = averageCharWidth(firstLine);
    if (swfVersion() >= 8) {
        // lineCount is read anew on each round because wrapping adds and removes lines. The lines
        // counted by keepAtEnd are measured from the end, so they stay out of the loop as the
        // array grows or shrinks.
        for (int i = firstLine; i < lineCount - keepAtEnd;) {
            i = wrapParagraph(i, average) + 1;
        }
    } else {
        for (int i = firstLine; i < lineCount - keepAtEnd; ++i) {
            // One call splits off at most one line and returns, so the next round takes up the
            // remaining cells as line i + 1.
            wrapParagraphLegacy(i, average);
        }
    }
}

// Wraps a whole paragraph and returns the index of its last line, from which the pass goes on. For
// each line it guesses a break from the average width, moves back if the text is too wide or
// forward if there is room, splits, and repeats with the tail.
int RichEdit::wrapParagraph(int line, int average) {
    EDrawingSection section(device);
    int v = swfVersion();
    if (line < lineCount) {
        joinParagraph(line);
    }
    while (line < lineCount) {
        ELine* l = lines[line];
        int n = l->length;
        if (imageTags) {
            // This has to come before lineStartOf: it may widen the line's margins beside an
            // image, and the limits below are computed from them.
            placeImagesOnLine(lineStart(line), n, line, false);
        }
        if (n > 0 && wordWrap() && !layoutBoxUnset()) {
            LineStart ls = lineStartOf(line);
            int32_t left = std::min(layoutBox.xmin + ls.leftMargin, layoutBox.xmax);
            int32_t right = std::max(left, std::max(layoutBox.xmax - ls.rightMargin, layoutBox.xmin));
            int paraEnd = l->firstParagraphEnd();
            int last = paraEnd >= 0 ? paraEnd : n - 1;
            int guess = last;
            if (average >= 1) {
                int g = (right - left) / average;
                // One cell less than the estimate: 3000 twips at 120 per cell give 25, so the
                // search starts at cell 24. With no room at all it starts at the last cell, and
                // the shrinking below finds the cut.
                guess = g > 1 ? g - 1 : (g == 1 ? 1 : last);
            }
            guess = std::min(guess, last);
            int candidate = guess;
            bool found = false;
            for (int i = guess; i >= 0; --i) {
                if (breakAllowedAt(line, i)) {
                    candidate = i;
                    found = true;
                    break;
                }
            }
            // Not relative, so used is the x at which the text ends and can be compared with right
            // directly. The pieces added or removed later are widths.
            double used = measureRange(line, 0, std::min(n, candidate + 1), nullptr, false, true, 0);
            bool extended = false;
            if (used > right) {
                if (found) {
                    // Back to earlier break opportunities until the rest fits.
                    while (used > right) {
                        int earlier = -1;
                        for (int j = candidate - 1; j >= 0; --j) {
                            if (breakAllowedAt(line, j)) {
                                earlier = j;
                                break;
                            }
                        }
                        if (earlier < 0) {
                            found = false;
                            break;
                        }
                        used -= measureRange(line, earlier + 1, candidate + 1, nullptr, true, true, 0);
                        candidate = earlier;
                    }
                }
                // No opportunity fits: cut between characters, one cell at least.
                while (used > right && candidate > 0) {
                    used -= measureRange(line, candidate, candidate + 1, nullptr, true, true, 0);
                    --candidate;
                }
            } else if (used < right) {
                while (candidate < last) {
                    double room = right - used;
                    // A cheap test before measuring the whole remainder: it is tried only when
                    // fewer cells are left than twips of room. A long paragraph is thus not
                    // measured to its end for each of its lines.
                    if (last - candidate < room) {
                        double rest = measureRange(line, candidate + 1, last + 1, nullptr, true, true, 0);
                        if (used + rest <= right) {
                            candidate = last;
                            used += rest;
                            extended = true;
                            break;
                        }
                    }
                    int next = candidate + 1;
                    bool cutShort = false;
                    while (next < last && !breakAllowedAt(line, next)) {
                        // The same reckoning of one twip per cell ends the search for a break
                        // inside a very long word, which could not fit anyway.
                        if (next - candidate > room) {
                            cutShort = true;
                            break;
                        }
                        ++next;
                    }
                    if (cutShort) {
                        break;
                    }
                    double width = measureRange(line, candidate + 1, next + 1, nullptr, true, true, 0);
                    // Text that ends exactly at the right edge still fits here, while the
                    // cell-by-cell filling further down refuses it.
                    if (used + width > right) {
                        break;
                    }
                    used += width;
                    candidate = next;
                    extended = true;
                    if (used == right) {
                        break;
                    }
                }
            }
            if (v >= 9 && !found && !extended) {
                // A long word fills the line with as many cells as fit.
                for (int k = candidate + 1; k <= last; ++k) {
                    if (breakAllowedAt(line, k)) {
                        // A cell that allows a break is not made the end of the line by itself;
                        // its width is counted with the next cell that is.
                        continue;
                    }
                    double width = measureRange(line, candidate + 1, k + 1, nullptr, true, true, 0);
                    if (used + width >= right) {
                        break;
                    }
                    used += width;
                    candidate = k;
                }
            }
            int next = candidate + 1;
            // Spaces after the break stay on this line, even beyond its right edge, so the next
            // line begins with a word. For "ab  cd" broken after b, next moves from 2 to 4. A
            // paragraph end right after them is taken along too, which avoids an empty line made
            // of it alone.
            while (next < n && isLineSpace(l->chars[next].code)) {
                ++next;
            }
            if (next < n && isParagraphEnd(l->chars[next].code)) {
                ++next;
            }
            if (next < n) {
                splitLine(line, next);
                if (lines[line] == l) {
                    return line;  // memory ran out; the line stays as it is
                }
                ++line;
                continue;
            }
        }
        // True means either that work moved to a new line or that the next line was joined to this
        // one; in both cases the loop fits the line at the index again.
        if (!finishLine(&line)) {
            return line;
        }
    }
    return std::min(line, lineCount - 1);
}

// The SWF 7 and earlier way of breaking: widths are cut to whole twips at each step and other
// break rules apply. It returns after its first split and leaves the tail to the next round of the
// pass.
void RichEdit::wrapParagraphLegacy(int line, int average) {
    EDrawingSection section(device);
    if (line < lineCount) {
        joinParagraph(line);
    }
    while (line < lineCount) {
        ELine* l = lines[line];
        int n = l->length;
        int last = n - 1;
        if (imageTags) {
            placeImagesOnLine(lineStart(line), n, line, false);
        }
        if (n > 0 && wordWrap() && !layoutBoxUnset()) {
            LineStart ls = lineStartOf(line);
            int32_t left = std::min(layoutBox.xmin + ls.leftMargin, layoutBox.xmax);
            int32_t right = std::max(layoutBox.xmax - ls.rightMargin, layoutBox.xmin);
            int guess = last;
            if (average >= 1) {
                int g = (right - left) / average;
                // An estimate of 0 cells starts at the last cell, 1 starts at cell 1, and more
                // start one cell earlier than estimated.
                guess = g == 0 ? last : (g == 1 ? 1 : g - 1);
                // Margins that leave no room give a negative guess; no cell
                // before the first is read.
                guess = std::max(guess, 0);
            }
            if (guess >= n) {
                guess = last;
            }
            int candidate = guess;
            bool found = false;
            int paraEnd = l->firstParagraphEnd();
            if (paraEnd >= 0 && paraEnd <= guess) {
                found = true;
            } else {
                for (int i = guess - 1; i >= 0; --i) {
                    if (legacyBreakAt(line, i)) {
                        candidate = i;
                        found = true;
                        break;
                    }
                }
            }
            int32_t used = static_cast<int32_t>(measureRange(line, 0, std::min(candidate + 1, n), nullptr, false, true, 0));
            bool fits = true;
            if (used > right) {
                fits = false;
                int end = candidate + 1;
                // Takes cells off the end until the rest fits, and sets candidate to the cell
                // before the last piece removed. In "ab cd" with a break allowed after the space
                // at 2, the piece starts at 2 and candidate becomes 1; the split below then puts
                // that space back on this line. If the cells run out, fits stays false and no
                // split is made.
                while (true) {
                    int start = -1;
                    if (found) {
                        for (int j = candidate - 1; j >= 0; --j) {
                            if (legacyBreakAt(line, j)) {
                                start = j;
                                break;
                            }
                        }
                        if (start < 0) {
                            found = false;
                        }
                    }
                    if (!found) {
                        start = candidate - 1;
                    }
                    if (start < 0) {
                        break;
                    }
                    used -= static_cast<int32_t>(measureRange(line, start, end, nullptr, true, true, 0));
                    end = start;
                    if (used <= right) {
                        candidate = start - 1;
                        fits = true;
                        break;
                    }
                    candidate = start;
                }
            } else {
                bool single = false;
                while (used > 0 && used <= right) {
                    if (candidate >= last) {
                        candidate = last;
                        break;
                    }
                    int k = candidate + 1;
                    if (!single) {
                        int first = candidate + 1;
                        if (isParagraphEnd(l->chars[first].code)) {
                            k = first;
                        } else {
                            // The line remembers the next stop for a starting cell, so a long word
                            // is not searched again and again. Here -2 stands for not yet searched
                            // and -1 for searched without finding a stop before the last cell.
                            k = l->rememberedStop(first);
                            if (k == -2) {
                                k = -1;
                                for (int j = first; j < last; ++j) {
                                    if (isParagraphEnd(l->chars[j].code) || legacyBreakAt(line, j)) {
                                        k = j;
                                        break;
                                    }
                                }
                                l->rememberStop(first, k);
                            }
                            if (k < 0) {
                                single = true;
                                k = candidate + 1;
                            }
                        }
                        if (!single && k == last &&
                            (l->chars[last].code == kCodeSpace || l->chars[last].code == kCharLineFeed)) {
                            // When the next piece would reach to a final space or line feed, cells
                            // are added singly. The word can then stay on the line even if only
                            // the space after it does not fit.
                            single = true;
                            k = candidate + 1;
                        }
                    }
                    int32_t width = static_cast<int32_t>(measureRange(line, candidate + 1, k + 1, nullptr, true, true, 0));
                    if (used + width > right) {
                        break;
                    }
                    used += width;
                    candidate = k;
                }
            }
            if (fits && candidate >= 0 && candidate < last) {
                uint16_t following = l->chars[candidate + 1].code;
                int start = candidate + 1;
                // A space or line feed after the break stays on this line. Otherwise, if the text
                // was cut inside a word, the loop looks back for a place where a break is allowed,
                // and keeps the cut if there is none.
                if (following == kCodeSpace || following == kCharLineFeed) {
                    start = std::min(candidate + 2, n);
                } else if (!legacyBreakAt(line, candidate)) {
                    for (int k = candidate; k >= 1; --k) {
                        if (legacyBreakAt(line, k - 1)) {
                            start = k;
                            break;
                        }
                    }
                }
                if (start > 0 && start < n) {
                    splitLine(line, start);
                    return;
                }
            }
        }
        if (!finishLine(&line)) {
            return;
        }
    }
}

// Adjusts line ends from the cached positions, without placing images or joining the paragraph
// first. It uses the paragraph's own right margin, not the per-line one. A line that reaches the
// right edge exactly already counts as too long here.
void RichEdit::refitLines(int line) {
    EDrawingSection section(device);
    while (line >= 0 && line < lineCount) {
        ELine* l = lines[line];
        int n = l->length;
        int last = n - 1;
        if (n > 0 && wordWrap()) {
            const EParaFormat& para = paraFormatOfLine(line);
            int32_t right = std::max(layoutBox.xmax - scaleByMatrix(para.rightMargin, false), layoutBox.xmin);
            if (charPosition(line, n, nullptr, true, nullptr) >= right) {
                // charIndexAtX may answer one more than the length, hence the clamp. The loop then
                // steps back until the cell's left edge lies inside the margin.
                int k = std::min(last, charIndexAtX(line, right, true));
                while (k > 0 && charPosition(line, k, nullptr, true, nullptr) >= right) {
                    --k;
                }
                int paraEnd = l->firstParagraphEnd();
                int split = -1;
                if (n > 1 && paraEnd >= 0 && paraEnd <= k && paraEnd < last) {
                    split = paraEnd + 1;
                } else {
                    // Stopping at 1 leaves at least two cells on the line. The cut without a break
                    // opportunity asks for the same, so a line whose second cell is already over
                    // the edge is not split.
                    for (int j = k - 1; j >= 1; --j) {
                        if (legacyBreakAt(line, j)) {
                            split = j + 1;
                            break;
                        }
                    }
                    if (split < 0 && k >= 2) {
                        split = k;
                    }
                }
                if (split > 0 && split < n) {
                    splitLine(line, split);
                    if (lines[line] == l) {
                        return;
                    }
                    ++line;
                    continue;
                }
            }
        }
        if (!finishLine(&line)) {
            return;
        }
    }
}

// From SWF 10 on, the cell is judged as if a letter followed, so what really comes next has no say
// and even the last cell can allow a break. Earlier versions need a next cell and answer false at
// the end of the text.
bool RichEdit::isBreakAfter(int pos) {
    if (pos < 0 || pos >= textLength) {
        return false;
    }
    int v = swfVersion();
    bool doubleByte = services && services->isDoubleByteSystem();
    EChar cell{};
    charAt(pos, &cell);
    if (v >= 10) {
        return lineBreakAllowedLegacy(cell.code, 'a', fontLanguageCode(), false, doubleByte);
    }
    EChar next{};
    if (!charAt(pos + 1, &next)) {
        return false;
    }
    if (v >= 6) {
        return lineBreakAllowedLegacy(cell.code, next.code, fontLanguageCode(), false, doubleByte);
    }
    auto japanese = [&](const EChar& c) {
        return c.charFormat < charFormatCount && (charFormats[c.charFormat].flags & kCharFormatJapaneseFace) != 0;
    };
    // Up to SWF 5 a Japanese face on either side of the break is enough, whereas legacyBreakAt
    // looks at the cell before it alone.
    return lineBreakAllowedLegacy(cell.code, next.code, 0, japanese(cell) || japanese(next), doubleByte);
}

bool RichEdit::isWordEnd(int pos) {
    uint16_t code = charCodeAt(pos);
    if (isParagraphEnd(code) || isBreakAfter(pos)) {
        return true;
    }
    return code == kCodeSpace || code == kCodeHyphen;
}

int RichEdit::wordEndFrom(int pos) {
    for (int p = std::max(pos, 0); p < textLength; ++p) {
        if (isWordEnd(p)) {
            uint16_t code = charCodeAt(p);
            // A space or hyphen is left out of the word, any other ending cell is part of it: a
            // space at 3 gives 3, a paragraph end at 3 gives 4.
            return (code == kCodeSpace || code == kCodeHyphen) ? p : p + 1;
        }
    }
    return textLength;
}

int RichEdit::nextWordEnd(int pos) {
    int p = std::max(pos, 0);
    // Skipping the spaces and hyphens first makes repeated calls advance; wordEndFrom alone would
    // return the same position while standing on a space.
    while (p < textLength && (charCodeAt(p) == kCodeSpace || charCodeAt(p) == kCodeHyphen) && isWordEnd(p)) {
        ++p;
    }
    return wordEndFrom(p);
}

int RichEdit::wordStartBefore(int pos) {
    // Looks at the cell before pos. With a space at 3, position 6 gives 4, and position 4 gives 4
    // again since the word starts there already.
    int p = std::min(pos, textLength) - 1;
    while (p >= 0 && !isWordEnd(p)) {
        --p;
    }
    return p + 1;
}

int RichEdit::previousWordStart(int pos) {
    int p = std::min(pos, textLength) - 1;
    // Steps over the separators in front of pos first, so from a word's start it reaches the word
    // before. With one space at 3 and no other word end earlier, position 4 gives 0, where
    // wordStartBefore stays at 4.
    while (p >= 0 && (charCodeAt(p) == kCodeSpace || charCodeAt(p) == kCodeHyphen) && isWordEnd(p)) {
        --p;
    }
    while (p >= 0 && !isWordEnd(p)) {
        --p;
    }
    return p + 1;
}
