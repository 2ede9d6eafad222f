// Geometry of the classic text field: the layout box, vertical and
// horizontal scrolling with their maxima, auto-size, text width and height,
// line metrics in pixels, character boundaries and hit tests.
#include "player/foundation/geometry/MatrixTransform.h"
#include "text/classic/RichEdit.h"
#include "text/classic/RichEditPlayerHooks.h"

#include <algorithm>
#include <cmath>

namespace {

// The horizontal scroll moves by at least this many layout units.
constexpr int kMinimumScrollStep = 16;

int32_t boxWidth(const SRECT& box) {
    return box.xmax - box.xmin;
}

int32_t boxHeight(const SRECT& box) {
    return box.ymax - box.ymin;
}

}  // namespace

// Returns whether the lines were laid out again, which lets setBounds avoid a second layout. The
// comparisons must come before layoutBox and laidOutWordWrap are overwritten, or no change would
// be seen.
bool RichEdit::setLayoutBox(const SRECT* box) {
    bool sameOrigin = box->xmin == layoutBox.xmin && box->ymin == layoutBox.ymin;
    bool sameWidth = boxWidth(*box) == boxWidth(layoutBox);
    bool sameHeight = boxHeight(*box) == boxHeight(layoutBox);
    bool sameWrap = wordWrap() == laidOutWordWrap;
    layoutBox = *box;
    laidOutWordWrap = wordWrap();
    // A box that only moved keeps its lines from version 8 on; up to version 7 a new origin alone
    // forces a layout.
    bool relayout = !sameWidth || !sameHeight || !sameWrap || (!sameOrigin && swfVersion() <= 7);
    if (relayout) {
        invalidateMetrics();
        layoutLines(0, 0);
    }
    // Setting both scroll values to themselves limits them to the new maxima, which may have
    // shrunk with the box even without a new layout.
    setScrollV(scrollV);
    setScrollH(scrollH);
    return relayout;
}

// The gutter is taken off in the field's own twips, and only then is the box mapped through the
// matrix for device fonts. The other order would scale the box without scaling the gutter.
void RichEdit::setBounds(const SRECT& newBounds) {
    bounds = newBounds;
    SRECT box = bounds;
    box.xmin += kLayoutGutterTwips;
    box.ymin += kLayoutGutterTwips;
    box.xmax -= kLayoutGutterTwips;
    box.ymax -= kLayoutGutterTwips;
    if (!usesEmbeddedFonts()) {
        matrixTransformRect(&matrix, &box, &box);
    }
    // The request is read and cleared before the layout. If setLayoutBox saw no difference in the
    // box, a pending request still gets its layout here, but never a second one.
    bool pending = needsRelayout;
    needsRelayout = false;
    if (!setLayoutBox(&box) && pending) {
        invalidateMetrics();
        layoutLines(0, 0);
        setScrollV(scrollV);
        setScrollH(scrollH);
    }
}

// In a read-only field an empty last line, such as the one after a final paragraph end, does not
// count. Only one is dropped, so earlier blank lines keep their height.
int RichEdit::linesForHeight() const {
    int n = lineCount;
    if (isReadOnly() && n > 0 && lines[n - 1]->length == 0) {
        --n;
    }
    return n;
}

int RichEdit::calcMaxScrollV() {
    if (lineCount < 2) {
        return 0;
    }
    int v = swfVersion();
    int32_t height = boxHeight(layoutBox);
    int32_t below = 0;
    for (int i = linesForHeight() - 1; i >= 0; --i) {
        ensureLineMetrics(i);
        const ELine* l = lines[i];
        // The line being tried counts with ascent and descent, plus positive leading from version
        // 8 on, while the lines below it count with their full height.
        int32_t need = below + l->ascent + l->descent + ((v >= 8 && l->leading > 0) ? l->leading : 0);
        if (need > height) {
            // If even the last line is taller than the box, i + 1 would equal lineCount; the limit
            // keeps that line reachable.
            return std::min(i + 1, lineCount - 1);
        }
        if (i == 0) {
            return 0;
        }
        below += l->height;
    }
    return 0;
}

void RichEdit::setScrollV(int line) {
    // Zero is valid for any text, so it is stored without measuring lines for the maximum.
    scrollV = line == 0 ? 0 : std::clamp(line, 0, calcMaxScrollV());
}

void RichEdit::setScrollVRelative(int delta) {
    scrollV = std::clamp(scrollV + delta, 0, calcMaxScrollV());
}

// A box 4000 units wide gives 1000, and one 40 units wide gives the minimum of 16.
int RichEdit::scrollStep() const {
    return std::max(kMinimumScrollStep, boxWidth(layoutBox) / 4);
}

// Line ends are measured without the current scroll, so the result does not depend on scrollH. A
// wrapping field has no horizontal range.
int RichEdit::calcMaxScrollH() {
    if (wordWrap()) {
        return 0;
    }
    int32_t xmin = (layoutBoxUnset() && swfVersion() >= 9) ? 0 : layoutBox.xmin;
    int32_t widest = 0;
    for (int i = 0; i < lineCount; ++i) {
        int32_t end = 0;
        charPosition(i, lines[i]->length, &end, false, nullptr);
        widest = std::max(widest, end - xmin);
    }
    if (isEditable()) {
        // An editable field gets one more step of room to the right of its longest line.
        widest += scrollStep();
    }
    // For a box from 40 to 2040 and a widest line of 2500, a read-only field can scroll by 500. An
    // editable one adds its step of 500 and reaches 1000.
    return std::max(0, layoutBox.xmin + widest - layoutBox.xmax);
}

void RichEdit::setScrollH(int offset) {
    // A wrapping or unselectable field is held at 0 unless its script-scroll flag is set, whatever
    // offset is asked for.
    bool locked = (flags & (kEditWordWrap | kEditNotSelectable)) != 0 && (flags & kEditScriptSetScrollH) == 0;
    if (offset == 0 || locked) {
        scrollH = 0;
        return;
    }
    scrollH = std::clamp(offset, 0, calcMaxScrollH());
}

// Compares the scroll values and maxima with those last reported and raises an event only on a
// difference. A changed maximum is enough, for instance after text was added while the position
// stayed at 0.
void RichEdit::notifyScroll(uint32_t reason, bool* dispatched) {
    (void)reason;
    // Set to false first, so that every early return already reports that nothing was sent.
    if (dispatched) {
        *dispatched = false;
    }
    if (swfVersion() < 6 || !node || !playerHooks || !playerHooks->onDisplayList(*this)) {
        return;
    }
    const int32_t maxV = calcMaxScrollV();
    const int32_t maxH = calcMaxScrollH();
    if (scrollV == lastScrollV && maxV == lastMaxScrollV && scrollH == lastScrollH && maxH == lastMaxScrollH) {
        return;
    }
    // Stored before the event goes out: a handler that leads back here with the same values then
    // finds no difference and does not raise the event again.
    lastScrollV = scrollV;
    lastMaxScrollV = maxV;
    lastScrollH = scrollH;
    lastMaxScrollH = maxH;
    const bool sent = playerHooks->dispatchScroll(*this);
    if (!sent) {
        // A field without a script object (classic content) keeps one
        // scroll notice pending for its scroll action.
        scrollActionQueued = true;
    }
    if (dispatched) {
        *dispatched = sent;
    }
    if (hasImages()) {
        layoutImages();
    }
}

// Counts the lines from scrollV on that fit whole. A line needs room for ascent and descent only,
// so with 220 for those, a height of 240 and a box of 460, two lines count. The result is at least
// 1, even when nothing fits.
int RichEdit::visibleLineCount() {
    if (scrollV >= lineCount) {
        return 1;
    }
    int32_t top = layoutBox.ymin;
    int count = 0;
    for (int i = scrollV; i < lineCount; ++i) {
        ensureLineMetrics(i);
        if (top + lines[i]->ascent + lines[i]->descent > layoutBox.ymax) {
            break;
        }
        top += lines[i]->height;
        ++count;
    }
    return std::max(count, 1);
}

int RichEdit::scrollOffsetY() {
    int32_t offset = 0;
    for (int i = 0; i < std::min(scrollV, lineCount); ++i) {
        ensureLineMetrics(i);
        offset += lines[i]->height;
    }
    return offset;
}

int RichEdit::textWidth() {
    // A negative cache value means not measured; 0 is a valid width and is returned as it is.
    if (textWidthCache >= 0) {
        return textWidthCache;
    }
    int v = swfVersion();
    int32_t widest = 0;
    for (int i = 0; i < lineCount; ++i) {
        int32_t end = 0;
        double start = charPosition(i, 0, &end, false, nullptr);
        // For a box that begins at 40 and a line from 140 to 1040, version 7 and later give 900.
        // Earlier versions measure from the edge of the box and give 1000, the indent included.
        int32_t extent = v >= 7 ? end - static_cast<int32_t>(start) : end - layoutBox.xmin;
        widest = std::max(widest, extent);
    }
    textWidthCache = widest;
    return widest;
}

int RichEdit::singleFormatLineHeight() {
    if (charFormatCount != 1 || paraFormatCount != 1 || lineCount == 0) {
        return 0;
    }
    ensureLineMetrics(0);
    return lines[0]->height;
}

int RichEdit::textHeight() {
    int n = linesForHeight();
    if (n <= 0) {
        return 0;
    }
    // From version 8 on the leading below the last line is left out if there is more than one
    // line: three lines of 260 with a leading of 20 give 760.
    bool dropLeading = swfVersion() >= 8 && n > 1;
    if (int single = singleFormatLineHeight()) {
        return n * single - (dropLeading ? lines[0]->leading : 0);
    }
    int32_t height = 0;
    for (int i = 0; i < n; ++i) {
        ensureLineMetrics(i);
        height += lines[i]->height;
    }
    return height - (dropLeading ? lines[n - 1]->leading : 0);
}

// Computes the grown bounds once and returns them unchanged while autoSized stays set. Null means
// that a line cache could not be built; bounds and autoSized are then untouched, so the next call
// tries again.
const SRECT* RichEdit::applyAutoSize() {
    if (autoSize == 0) {
        return &bounds;
    }
    if (!autoSized) {
        int v = swfVersion();
        int32_t width = textWidth();
        if (v >= 8) {
            int32_t margins = 0;
            for (int i = 0; i < lineCount; ++i) {
                LineCacheRequest cache{};
                if (!buildLineCache(i, &cache)) {
                    return nullptr;
                }
                // The largest margin sum of any line is added to the widest text, even if the two
                // belong to different lines.
                margins = std::max(margins, cache.marginSum);
            }
            width += margins;
        }
        if (isEditable()) {
            EDrawingSection section(device);
            currentFormat.ensureMetrics(device, v);
            width += currentFormat.middle / 2;
        }
        SRECT text{0, width, 0, textHeight()};
        // For device fonts the text was measured in layout units. It goes back to the field's
        // twips before the gutters, which are in twips, are added.
        if (!usesEmbeddedFonts()) {
            matrixTransformRect(&inverseMatrix, &text, &text);
        }
        int32_t grownWidth = boxWidth(text) + 2 * kLayoutGutterTwips;
        int32_t grownHeight = boxHeight(text) + 2 * kLayoutGutterTwips;
        SRECT before = bounds;
        if (!wordWrap()) {
            // Mode 1 keeps the left edge, 2 the middle and 3 the right edge. In mode 2, bounds
            // from 0 to 1000 and a grown width of 600 give 200 to 800. A wrapping field keeps its
            // width and changes only its height.
            if (autoSize == 1) {
                bounds.xmax = bounds.xmin + grownWidth;
            } else if (autoSize == 2) {
                int32_t middle = (bounds.xmin + bounds.xmax) / 2;
                bounds.xmin = middle - grownWidth / 2;
                bounds.xmax = middle + grownWidth / 2;
            } else if (autoSize == 3) {
                bounds.xmin = bounds.xmax - grownWidth;
            }
        }
        bounds.ymax = bounds.ymin + grownHeight;
        if (!(bounds == before)) {
            // The lines still belong to the old box; setBounds picks up this request and lays them
            // out again.
            needsRelayout = true;
        }
        scrollH = 0;
        scrollV = 0;
        autoSized = true;
    }
    return &bounds;
}

// Uses the selection's end as the caret. Nothing is reported when the hooks do not want it, the
// caret's line is out of view or the box leaves no room inside its gutter.
void RichEdit::reportCaretRect(bool quiet) {
    if (!playerHooks || !playerHooks->caretReportWanted(*this)) {
        return;
    }
    SRECT caret{};
    if (!getCharBoundaries(selEnd, &caret, true)) {
        return;
    }
    // The boundaries leave the scroll out; the scroll offsets are lengths
    // of the layout (device pixels for device fonts), taken to the field's
    // twips before they move the box. The box is cut in the field's twips,
    // where the layout box is the bounds within the gutter, and only then
    // mapped to the stage, so that the cut and the box share their units.
    const auto twips = [this](int length) { return static_cast<int32_t>(std::lround(toPixels(length) * 20)); };
    const int32_t dx = twips(scrollH);
    const int32_t dy = twips(scrollOffsetY());
    caret.xmin -= dx;
    caret.xmax -= dx;
    caret.ymin -= dy;
    caret.ymax -= dy;
    SRECT visible = bounds;
    rectInset(kLayoutGutterTwips, &visible);
    // This test must come before the cut, because std::clamp needs each lower bound to be no
    // greater than its upper one.
    if (visible.xmin > visible.xmax || visible.ymin > visible.ymax) {
        return;  // no box (or one narrower than its gutter)
    }
    // The caret is a line: its box may have no width, which an
    // intersection would take for empty.
    SRECT cut{std::clamp(caret.xmin, visible.xmin, visible.xmax), std::clamp(caret.xmax, visible.xmin, visible.xmax),
              std::clamp(caret.ymin, visible.ymin, visible.ymax), std::clamp(caret.ymax, visible.ymin, visible.ymax)};
    // A caret entirely below the box has both edges clamped to the same value and so loses its
    // height. Only the height is tested, since a caret may have no width.
    if (cut.ymin >= cut.ymax) {
        return;  // scrolled out of the box
    }
    playerHooks->setTextCaretRect(*this, playerHooks->fieldRectToStage(*this, cut), quiet);
}

// Brings the line of the selection's end into view first, then its horizontal position. The
// vertical part also serves wrapping fields, which stop before the horizontal part.
void RichEdit::scrollToCaret() {
    int line = 0;
    int offset = 0;
    locate(selEnd, &line, &offset);
    if (line >= lineCount) {
        return;
    }
    if (line < scrollV) {
        scrollV = line;
    } else {
        int visible = visibleLineCount();
        if (line >= scrollV + visible) {
            setScrollV(line - visible + 1);
        }
    }
    if (wordWrap()) {
        return;
    }
    int32_t width = boxWidth(layoutBox);
    if (textWidth() < width) {
        setScrollH(0);
        return;
    }
    // charPosition leaves the scroll out, so subtracting scrollH gives the place where the caret
    // appears now, comparable with the edges of the box.
    int32_t x = static_cast<int32_t>(charPosition(line, offset, nullptr, false, nullptr)) - scrollH;
    int32_t step = std::max(kMinimumScrollStep, width / 4);
    bool rightAligned = currentParaFormat.align == kAlignRight;
    int32_t limit = layoutBox.xmax - 4;
    if (autoSize != 0 && swfVersion() >= 9) {
        limit = layoutBox.xmax;
    } else if (rightAligned) {
        limit = layoutBox.xmax - 1;
    }
    // Rounds up to whole steps, so that typing at the edge does not scroll on every character:
    // with a step of 500, a distance of 120 gives 500 and 501 gives 1000. Right-aligned text moves
    // by the exact distance.
    auto wholeSteps = [&](int32_t distance) { return rightAligned ? distance : (distance + step - 1) / step * step; };
    if (x >= limit) {
        setScrollH(scrollH + wholeSteps(x - limit));
    } else if (x < layoutBox.xmin) {
        setScrollH(scrollH - wholeSteps(layoutBox.xmin - x));
    } else if (rightAligned) {
        // Right-aligned text keeps its caret on the limit even when it is already in view;
        // setScrollH turns a negative result into 0.
        setScrollH(x + scrollH - limit);
    }
}

// For device fonts the length is mapped back as a horizontal vector and its size taken, so a
// rotated field still gives its true length. The result is never negative: 240 twips and -240
// twips both give 12 pixels.
double RichEdit::toPixels(int length) const {
    if (!usesEmbeddedFonts() && inverseValid) {
        double dx = matrixGetA(&inverseMatrix) * length;
        double dy = matrixGetB(&inverseMatrix) * length;
        return std::hypot(dx, dy) / 20.0;
    }
    return std::fabs(length / 20.0);
}

void RichEdit::getLineMetricsInPixels(int line, double* x, double* width, double* ascent, double* descent,
                                      double* height, double* leading) {
    // A line out of range leaves all the outputs as they were, so the caller must give them values
    // beforehand.
    if (line < 0 || line >= lineCount) {
        return;
    }
    ensureLineMetrics(line);
    int32_t end = 0;
    double start = charPosition(line, 0, &end, false, nullptr);
    const ELine* l = lines[line];
    *x = toPixels(static_cast<int>(start));
    *width = toPixels(end - static_cast<int>(start));
    *ascent = toPixels(l->ascent);
    *descent = toPixels(l->descent);
    *height = toPixels(l->height);
    *leading = toPixels(std::abs(l->leading));
    // toPixels drops the sign, so it is put back here, from version 10 on. Earlier versions report
    // a negative leading as positive.
    if (l->leading < 0 && swfVersion() >= 10) {
        *leading = -*leading;
    }
}

bool RichEdit::getCharBoundaries(int pos, SRECT* out, bool forCaret) {
    if (pos < 0 || pos > textLength || (pos == textLength && !forCaret)) {
        return false;
    }
    int32_t top = layoutBox.ymin;
    int before = 0;
    for (int i = 0; i < lineCount; ++i) {
        ensureLineMetrics(i);
        const ELine* l = lines[i];
        bool holds = pos < before + l->length || (forCaret && pos == before + l->length);
        if (!holds) {
            top += l->height;
            before += l->length;
            continue;
        }
        // The upper bound is inclusive, so the line after the last one that fits whole is still
        // accepted, as it may show in part.
        if (i < scrollV || i > scrollV + visibleLineCount()) {
            return false;
        }
        int32_t left = static_cast<int32_t>(charPosition(i, pos - before, nullptr, false, nullptr));
        int32_t right = left;
        if (!forCaret) {
            right = static_cast<int32_t>(charPosition(i, pos - before + 1, nullptr, false, nullptr));
            if (right == left) {
                return false;
            }
        }
        SRECT box{left, right, top, top + l->ascent + l->descent};
        if (!usesEmbeddedFonts()) {
            matrixTransformRect(&inverseMatrix, &box, &box);
        }
        *out = box;
        return true;
    }
    return false;
}

// With nearest set, offset is the gap between characters closest to x, as a caret needs; otherwise
// it is the character under x. A y below the last line gives -1 for both outputs when strict, else
// the last line.
void RichEdit::hitTest(int x, int y, int* line, int* offset, bool nearest, bool strict) {
    y = std::clamp(y, layoutBox.ymin, layoutBox.ymax);
    int32_t top = layoutBox.ymin;
    int found = -1;
    for (int i = scrollV; i < lineCount; ++i) {
        ensureLineMetrics(i);
        if (y >= top && y < top + lines[i]->height) {
            found = i;
            break;
        }
        top += lines[i]->height;
    }
    if (found < 0) {
        if (strict) {
            *line = -1;
            *offset = -1;
            return;
        }
        found = lineCount - 1;
    }
    // The point is first limited to the box and then moved by scrollH, because character positions
    // are measured in unscrolled text.
    x = std::clamp(x, layoutBox.xmin, layoutBox.xmax) + scrollH;
    int index = charIndexAtX(found, x, false);
    int length = lines[found]->length;
    if (nearest) {
        // charIndexAtX gives the index after the character it hit. For character 4 between 100 and
        // 120 it gives 5: an x of 105 lies before the middle and becomes 4, while 115 stays 5.
        int cell = index - 1;
        if (cell >= 0 && static_cast<int>(charPosition(found, index, nullptr, false, nullptr)) != x) {
            double left = charPosition(found, cell, nullptr, false, nullptr);
            double right = charPosition(found, cell + 1, nullptr, false, nullptr);
            if (x < (left + right) / 2) {
                index = cell;
            }
        }
    } else {
        index -= 1;
    }
    *line = found;
    *offset = std::clamp(index, 0, length);
}

int RichEdit::pointToCharIndex(int x, int y) {
    int line = 0;
    int offset = 0;
    hitTest(x, y, &line, &offset, true, false);
    return lineStartClamped(line, offset);
}

// Takes pixels and returns whether the point lies in the box, edges included. The outputs are
// written in either case, and charIndexNearestPoint relies on them for points outside.
bool RichEdit::pointToLayout(double x, double y, int32_t* layoutX, int32_t* layoutY) {
    // A measuring field has no edit-text record: the point is taken one pixel
    // left and two up.
    int32_t twipsX = static_cast<int32_t>((x - 1) * 20);
    int32_t twipsY = static_cast<int32_t>((y - 2) * 20);
    *layoutX = scaleByMatrix(twipsX, false) + layoutBox.xmin;
    *layoutY = scaleByMatrix(twipsY, true) + layoutBox.ymin;
    return *layoutX >= layoutBox.xmin && *layoutX <= layoutBox.xmax && *layoutY >= layoutBox.ymin &&
           *layoutY <= layoutBox.ymax;
}

// Also gives the number of characters before the line and the line's top. The last line, or the
// first one reaching the bottom of the box, takes every y below it, so -1 comes back only when
// scrollV is past the last line.
int RichEdit::lineAtLayoutY(int32_t y, int* charsBefore, int32_t* top) {
    *charsBefore = 0;
    for (int i = 0; i < std::min(scrollV, lineCount); ++i) {
        *charsBefore += lines[i]->length;
    }
    *top = layoutBox.ymin;
    for (int i = scrollV; i < lineCount; ++i) {
        ensureLineMetrics(i);
        int32_t bottom = *top + lines[i]->height;
        if (y < bottom || i == lineCount - 1 || bottom >= layoutBox.ymax) {
            return i;
        }
        *top = bottom;
        *charsBefore += lines[i]->length;
    }
    return -1;
}

RichEdit::PointHit RichEdit::hitAtPoint(double x, double y) {
    PointHit hit{};
    hit.inBox = pointToLayout(x, y, &hit.x, &hit.y);
    hit.line = lineAtLayoutY(hit.y, &hit.charsBefore, &hit.top);
    return hit;
}

int RichEdit::lineIndexAtPoint(double x, double y) {
    PointHit hit = hitAtPoint(x, y);
    return hit.inBox ? hit.line : -1;
}

// Strict lookup: a point outside the box, left of the line's start or right of its end gives -1
// and not the closest character.
int RichEdit::charIndexAtPoint(double x, double y) {
    PointHit hit = hitAtPoint(x, y);
    if (!hit.inBox || hit.line < 0) {
        return -1;
    }
    int32_t end = 0;
    double start = charPosition(hit.line, 0, &end, false, nullptr);
    if (hit.x < start || hit.x > end) {
        return -1;
    }
    return hit.charsBefore + std::max(charIndexAtX(hit.line, hit.x, false) - 1, 0);
}

// Forgiving lookup: inBox is not tested, and a point beside the line is pulled to its nearer end.
// Only a missing line gives -1.
int RichEdit::charIndexNearestPoint(double x, double y) {
    PointHit hit = hitAtPoint(x, y);
    int line = hit.line;
    if (line < 0) {
        return -1;
    }
    int before = hit.charsBefore;
    int32_t lx = hit.x;
    // Below the chosen line the answer is the position after its last character, whatever x is.
    if (hit.y >= hit.top + lines[line]->height) {
        return before + lines[line]->length;
    }
    int32_t end = 0;
    double start = charPosition(line, 0, &end, false, nullptr);
    lx = std::clamp<int32_t>(lx, static_cast<int32_t>(start), end);
    return before + std::clamp(charIndexAtX(line, lx, false) - 1, 0, lines[line]->length);
}
