// The Type 2 charstring interpreter. One loop over tokens, never recursing:
// subroutine calls push a reader on an eleven-level reader stack, and a
// token budget bounds the work of a looping or malicious charstring.

#include "text/services/fonts/cff/tykCharString.h"

#include <cstddef>
#include <cstring>

#include "text/services/tykFixed.h"

namespace tyk {

namespace {

// Takes differences of two 32-bit values, so the negation cannot overflow in 64 bits.
std::int32_t magnitude64(std::int64_t v) { return tykCffSaturate(v < 0 ? -v : v); }

} // namespace

// One run's whole state. The members before path are cleared with a single memset up to its
// offset, so a new member that must start at zero belongs above path.
struct tykCharStringState {
    tykCffFont* font;
    const tykCffHinting* scaler;
    tykStatus* status;
    tykOperandStack* stack;
    tykArray hStems, vStems;
    tykHintMask mask, counterMask;
    tykArray readers;  // of tykCharStringReader, one per level
    std::int32_t level;
    std::int32_t x, y;
    // Set by the first stem, move, mask or endchar operator. From then on a surplus operand is no
    // longer taken as the width.
    bool widthSeen;
    std::int32_t width;
    // Last: initialised by their own operations, not cleared.
    tykGlyphPath path;
    tykHintMap counterMap;
};

// Reader -------------------------------------------------------------------------

bool tykCharStringReaderOpen(tykCharStringReader* reader, tykStatus* status, tykTableReader* table,
                             std::uint32_t position, std::uint32_t length)
{
    *reader = tykCharStringReader{};
    reader->table = table;
    reader->status = status;
    reader->range.offset = position;
    // The range holds a signed length. A length above INT32_MAX is cut here, no longer equals the
    // requested one in the check below, and so makes the open fail.
    reader->range.length = length > INT32_MAX ? INT32_MAX : std::int32_t(length);
    tykStatus lockStatus = 0;
    table->lock(table, &lockStatus, &reader->range);
    if (lockStatus != 0 || reader->range.length < 0 || std::uint32_t(reader->range.length) != length) {
        tykSetStatus(status, 0x483207);
        table->unlock(table, &reader->range);
        reader->start = reader->end = reader->cursor = nullptr;
        return false;
    }
    reader->start = reader->cursor = reader->range.pointer;
    // A null pointer from the table leaves start, cursor and end all null, which reads as an empty
    // charstring.
    reader->end = reader->start ? reader->start + length : nullptr;
    return true;
}

std::uint32_t tykCharStringReaderByte(tykCharStringReader* reader)
{
    // The 0 returned past the end looks like a real byte, so callers have to test the status
    // before acting on it.
    if (reader->cursor == reader->end) {
        tykSetStatus(reader->status, 0x633207);
        return 0;
    }
    return *reader->cursor++;
}

bool tykCharStringReaderAtEnd(const tykCharStringReader* reader) { return reader->cursor == reader->end; }

void tykCharStringReaderClose(tykCharStringReader* reader)
{
    if (reader->table)
        reader->table->unlock(reader->table, &reader->range);
    reader->start = reader->end = reader->cursor = nullptr;
}

void tykHintMaskRead(tykHintMask* mask, tykCharStringReader* reader)
{
    // Clearing the whole array first keeps bytes beyond byteCount at zero when a shorter mask
    // follows a longer one.
    std::memset(mask->bits, 0, sizeof mask->bits);
    for (std::int32_t k = 0; k < mask->byteCount; ++k)
        mask->bits[k] = std::uint8_t(tykCharStringReaderByte(reader));
}

// Stems --------------------------------------------------------------------------

void tykCharStringStems(tykCharStringState* state, tykArray* stems)
{
    tykOperandStack* stack = state->stack;
    const std::int32_t n = tykOperandStackCount(stack);
    // Stems come in pairs, so an odd count means that the bottom operand is extra. With a nominal
    // width of 500, operands 50 10 20 30 40 give width 550 and the stems 10 to 30 and 60 to 100,
    // each starting from the end of the one before.
    const std::int32_t first = n & 1;
    std::int32_t running = 0;
    for (std::int32_t k = first; k + 1 < n && *state->status == 0; k += 2) {
        tykStemHint stem{};
        stem.min = tykCffSum(running, tykOperandStackGet(stack, k));
        stem.max = tykCffSum(stem.min, tykOperandStackGet(stack, k + 1));
        running = stem.max;
        // No mask can name more than 96 stems: refusing the 97th keeps a
        // charstring that repeats stem operators from growing without end.
        if (tykArrayCount(&state->hStems) + tykArrayCount(&state->vStems) >= tykHintMaskMaxBits) {
            tykSetStatus(state->status, 0x632c0f);
            break;
        }
        tykArrayPush(stems, &stem);
    }
    // Reading the stems did not pop them, so the extra operand is still at index 0. Once the width
    // is settled, it is dropped.
    if (first && !state->widthSeen)
        state->width = tykCffSum(state->font->priv.nominalWidthX, tykOperandStackGet(stack, 0));
    state->widthSeen = true;
    tykOperandStackClear(stack);
}

namespace {

// The pointer goes into the array's storage. run() holds such pointers while it works, which is
// valid because the array gets its full size before run() starts and is not resized there.
tykCharStringReader* readerAt(tykCharStringState* s, std::int32_t level)
{
    return static_cast<tykCharStringReader*>(tykArrayAt(&s->readers, std::uint32_t(level)));
}

std::int32_t get(tykCharStringState* s, std::int32_t k) { return tykOperandStackGet(s->stack, k); }

void moveTo(tykCharStringState* s, std::int32_t dx, std::int32_t dy)
{
    // The caller has already popped the operator's own operands, so anything left on the stack in
    // front of the first move is the width.
    if (tykOperandStackCount(s->stack) > 0 && !s->widthSeen)
        s->width = tykCffSum(s->font->priv.nominalWidthX, tykOperandStackPopFixed(s->stack));
    s->widthSeen = true;
    s->x = tykCffSum(s->x, dx);
    s->y = tykCffSum(s->y, dy);
    tykGlyphPathMoveTo(&s->path, s->x, s->y);
    tykOperandStackClear(s->stack);
}

void lineBy(tykCharStringState* s, std::int32_t dx, std::int32_t dy)
{
    s->x = tykCffSum(s->x, dx);
    s->y = tykCffSum(s->y, dy);
    tykGlyphPathLineTo(&s->path, s->x, s->y);
}

// The deltas chain: the second control point is relative to the first and the end point to the
// second. The end becomes the new current point.
void curveBy(tykCharStringState* s, std::int32_t dxa, std::int32_t dya, std::int32_t dxb, std::int32_t dyb,
             std::int32_t dxc, std::int32_t dyc)
{
    const std::int32_t x1 = tykCffSum(s->x, dxa), y1 = tykCffSum(s->y, dya);
    const std::int32_t x2 = tykCffSum(x1, dxb), y2 = tykCffSum(y1, dyb);
    s->x = tykCffSum(x2, dxc);
    s->y = tykCffSum(y2, dyc);
    tykGlyphPathCurveTo(&s->path, x1, y1, x2, y2, s->x, s->y);
}

// hflex, flex, hflex1 and flex1: which of dx1 dy1 ... dx6 dy6 come from the
// stack, in order from the bottom.
void flex(tykCharStringState* s, std::uint32_t op)
{
    static const std::uint8_t kFlags[4][12] = {
        {1, 0, 1, 1, 1, 0, 1, 0, 1, 0, 1, 0},  // hflex
        {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},  // flex
        {1, 1, 1, 1, 1, 0, 1, 0, 1, 1, 1, 0},  // hflex1
        {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0},  // flex1
    };
    // The caller lets only operators 34 to 37 through, and the rows stand in that order.
    const std::uint8_t* flags = kFlags[op - 34];
    std::int32_t next = 0;
    std::int32_t d[12];
    // Deltas that the operator leaves out become 0, and next ends up at the first operand the
    // table did not consume.
    for (std::int32_t k = 0; k < 12; ++k)
        d[k] = flags[k] ? get(s, next++) : 0;
    const std::int32_t sx = s->x, sy = s->y;
    std::int32_t px[7], py[7];
    px[0] = sx;
    py[0] = sy;
    for (std::int32_t k = 1; k <= 6; ++k) {
        px[k] = tykCffSum(px[k - 1], d[2 * k - 2]);
        py[k] = tykCffSum(py[k - 1], d[2 * k - 1]);
    }
    // The omitted deltas are not all zero in effect: hflex returns to the starting y at its fifth
    // point, hflex1 at its sixth.
    if (op == 34) {  // hflex
        py[5] = sy;
        px[6] = tykCffSum(px[5], d[10]);
        py[6] = sy;
    } else if (op == 36) {  // hflex1
        py[6] = sy;
    } else if (op == 37) {  // flex1
        // The eleventh operand is an x or a y delta, whichever direction the first five points
        // covered more of. If they moved 90 across and 10 up, it is added to x and y returns to
        // the start; a tie counts as vertical.
        const std::int32_t d6 = get(s, next);
        if (magnitude64(std::int64_t(px[5]) - sx) > magnitude64(std::int64_t(py[5]) - sy)) {
            px[6] = tykCffSum(px[5], d6);
            py[6] = sy;
        } else {
            px[6] = sx;
            py[6] = tykCffSum(py[5], d6);
        }
    }
    // Both halves are drawn as curves at any size. The depth operand of the plain flex operator is
    // left unread and goes with the clear below.
    tykGlyphPathCurveTo(&s->path, px[1], py[1], px[2], py[2], px[3], py[3]);
    tykGlyphPathCurveTo(&s->path, px[4], py[4], px[5], py[5], px[6], py[6]);
    s->x = px[6];
    s->y = py[6];
    tykOperandStackClear(s->stack);
}

// vhcurveto (vertical first) and hvcurveto: groups of four alternating.
void alternatingCurves(tykCharStringState* s, bool vertical)
{
    const std::int32_t n = tykOperandStackCount(s->stack);
    for (std::int32_t k = 0; k + 4 <= n && *s->status == 0; k += 4) {
        const std::int32_t a = get(s, k), b = get(s, k + 1), c = get(s, k + 2), e = get(s, k + 3);
        // A single operand left after this group belongs to the last curve, which then need not
        // end parallel to an axis. With nine operands, the first group finds five left and uses 0;
        // the second finds one and uses it.
        const std::int32_t last = n - (k + 4) == 1 ? get(s, k + 4) : 0;
        if (vertical)
            curveBy(s, 0, a, b, c, e, last);
        else
            curveBy(s, a, 0, b, c, last, e);
        vertical = !vertical;
    }
}

void mask(tykCharStringState* s, tykHintMask* target, tykCharStringReader* reader)
{
    // Operands in front of a mask operator are vertical stems whose own operator was left out.
    // They have to be added before the bits are counted.
    if (tykOperandStackCount(s->stack) > 0)
        tykCharStringStems(s, &s->vStems);
    s->widthSeen = true;
    if (*s->status != 0)
        return;
    // The count decides how many mask bytes follow in the charstring, so it must be right before
    // reading: one byte too few and the rest of the mask would run as operators. Nine stems take
    // two bytes.
    const std::int64_t bits = std::int64_t(tykArrayCount(&s->hStems)) + tykArrayCount(&s->vStems);
    // A sum above the limit is passed as limit plus one, so that tykHintMaskSetCount refuses it
    // and sets the error.
    if (!tykHintMaskSetCount(target, bits > tykHintMaskMaxBits ? tykHintMaskMaxBits + 1 : std::int32_t(bits)))
        return;
    tykHintMaskRead(target, reader);
}

// Runs until endchar, an error or the budget's end.
void run(tykCharStringState* s)
{
    tykOperandStack* stack = s->stack;
    tykCffFont* font = s->font;
    std::int32_t budget = tykCharStringBudget;
    for (;;) {
        tykCharStringReader* reader = readerAt(s, s->level);
        std::uint32_t b;
        // Data that simply ends is treated as if it closed properly: as a return (11) inside a
        // subroutine and as endchar (14) at the outer level.
        if (tykCharStringReaderAtEnd(reader))
            b = s->level > 0 ? 11 : 14;
        else
            b = tykCharStringReaderByte(reader);
        // Catches a failed byte read as well as errors left by the previous operator, before b is
        // used.
        if (*s->status != 0)
            return;
        // Operands and implied returns count too, so loops built from subroutine calls are also
        // bounded.
        if (--budget == 0) {
            tykSetStatus(s->status, 0x2442c0f);
            return;
        }
        if (b >= 32) {
            // One-byte integers: 32 is -107, 139 is 0 and 246 is 107.
            if (b <= 246) {
                tykOperandStackPushInteger(stack, std::int32_t(b) - 139);
            } else if (b <= 250) {
                // Two-byte integers from 108 (bytes 247, 0) to 1131 (bytes 250, 255). The next
                // branch mirrors them from -108 to -1131.
                const std::int32_t b1 = std::int32_t(tykCharStringReaderByte(reader));
                tykOperandStackPushInteger(stack, (std::int32_t(b) - 247) * 256 + b1 + 108);
            } else if (b <= 254) {
                const std::int32_t b1 = std::int32_t(tykCharStringReaderByte(reader));
                tykOperandStackPushInteger(stack, -(std::int32_t(b) - 251) * 256 - b1 - 108);
            } else {
                // Four bytes, high byte first, form a 16.16 number: 00 01 80 00 is 1.5.
                std::uint32_t v = 0;
                for (int k = 0; k < 4; ++k)
                    v = v << 8 | tykCharStringReaderByte(reader);
                tykOperandStackPushFixed(stack, std::int32_t(v));
            }
            continue;
        }
        const std::int32_t n = tykOperandStackCount(stack);
        switch (b) {
        case 1:
        case 18:
            tykCharStringStems(s, &s->hStems);
            break;
        case 3:
        case 23:
            tykCharStringStems(s, &s->vStems);
            break;
        case 4: {
            const std::int32_t dy = tykOperandStackPopFixed(stack);
            moveTo(s, 0, dy);
            break;
        }
        case 21: {
            // The operands were pushed as dx dy, so dy is on top and comes off first.
            const std::int32_t dy = tykOperandStackPopFixed(stack);
            const std::int32_t dx = tykOperandStackPopFixed(stack);
            moveTo(s, dx, dy);
            break;
        }
        case 22: {
            const std::int32_t dx = tykOperandStackPopFixed(stack);
            moveTo(s, dx, 0);
            break;
        }
        case 5:
            for (std::int32_t k = 0; k + 2 <= n; k += 2)
                lineBy(s, get(s, k), get(s, k + 1));
            tykOperandStackClear(stack);
            break;
        case 6:
        case 7: {
            // Lines alternate between the axes; the operator only chooses the axis of the first
            // one.
            bool alongX = b == 6;
            for (std::int32_t k = 0; k < n; ++k, alongX = !alongX)
                lineBy(s, alongX ? get(s, k) : 0, alongX ? 0 : get(s, k));
            tykOperandStackClear(stack);
            break;
        }
        case 8:
            for (std::int32_t k = 0; k + 6 <= n; k += 6)
                curveBy(s, get(s, k), get(s, k + 1), get(s, k + 2), get(s, k + 3), get(s, k + 4), get(s, k + 5));
            tykOperandStackClear(stack);
            break;
        case 24: {
            std::int32_t k = 0;
            for (; n - k >= 6; k += 6)
                curveBy(s, get(s, k), get(s, k + 1), get(s, k + 2), get(s, k + 3), get(s, k + 4), get(s, k + 5));
            // The last two operands form the line: with eight operands, one curve uses 0 to 5 and
            // the line uses 6 and 7.
            lineBy(s, get(s, k), get(s, k + 1));
            tykOperandStackClear(stack);
            break;
        }
        case 25: {
            std::int32_t k = 0;
            // Lines are taken until six operands remain for the closing curve; ten operands make
            // two lines and a curve.
            for (; n - k > 6; k += 2)
                lineBy(s, get(s, k), get(s, k + 1));
            for (; k + 6 <= n; k += 6)
                curveBy(s, get(s, k), get(s, k + 1), get(s, k + 2), get(s, k + 3), get(s, k + 4), get(s, k + 5));
            tykOperandStackClear(stack);
            break;
        }
        case 26: {
            std::int32_t k = 0, dx1 = 0;
            // An odd count puts a sideways delta first. It applies to the first curve alone, as
            // the loop step resets it to 0.
            if (n & 1)
                dx1 = get(s, k++);
            for (; k + 4 <= n; k += 4, dx1 = 0)
                curveBy(s, dx1, get(s, k), get(s, k + 1), get(s, k + 2), 0, get(s, k + 3));
            tykOperandStackClear(stack);
            break;
        }
        case 27: {
            std::int32_t k = 0, dy1 = 0;
            if (n & 1)
                dy1 = get(s, k++);
            for (; k + 4 <= n; k += 4, dy1 = 0)
                curveBy(s, get(s, k), dy1, get(s, k + 1), get(s, k + 2), get(s, k + 3), 0);
            tykOperandStackClear(stack);
            break;
        }
        case 30:
        case 31:
            alternatingCurves(s, b == 30);
            tykOperandStackClear(stack);
            break;
        case 10:
        case 29: {
            // Tested before the reader of level + 1 is touched, since the array has no slot beyond
            // the last level.
            if (s->level == tykCharStringLevels - 1) {
                tykSetStatus(s->status, 0x2fd2c0f);
                return;
            }
            const std::int32_t number = tykOperandStackPopInteger(stack);
            if (*s->status != 0)
                return;
            const tykCffIndex* index = b == 10 ? &font->priv.localSubrs : &font->globalSubrs;
            // Subroutine numbers are stored less a bias that depends on the INDEX count, so
            // negative operands are normal. The sum is taken in 64 bits, and a result out of range
            // becomes 0xFFFFFFFF rather than wrapping round to a low item.
            const std::int64_t item = std::int64_t(number) + tykCffSubroutineBias(index->count);
            const tykCffItem at =
                tykCffIndexItem(font, index, item < 0 || item > 0xFFFFFFFFll ? 0xFFFFFFFFu : std::uint32_t(item));
            if (*s->status != 0)
                return;
            tykStatus openStatus = 0;
            tykCharStringReader* next = readerAt(s, s->level + 1);
            if (!tykCharStringReaderOpen(next, &openStatus, font->reader.table, at.position, at.length)) {
                tykSetStatus(s->status, 0x3162c0f);
                return;
            }
            // The reader was opened with a local status word so that a failure gets this
            // operator's own code. It must be redirected now, as later reads would otherwise write
            // to a variable that has gone out of scope.
            next->status = s->status;
            s->level++;
            break;
        }
        case 11:
            if (s->level == 0) {
                tykSetStatus(s->status, 0x31e2c0f);
                return;
            }
            // Close before lowering the level: the clean-up after the run starts at s->level and
            // would not reach this reader.
            tykCharStringReaderClose(reader);
            s->level--;
            break;
        case 14:
            if (!s->widthSeen && (n == 1 || n == 5))
                s->width = tykCffSum(font->priv.nominalWidthX, get(s, 0));
            s->widthSeen = true;
            // Closing here draws the last contour, which no later move operator would finish. More
            // than one operand is an error, which includes the form that combines two other
            // glyphs.
            tykGlyphPathClose(&s->path);
            if (n > 1)
                tykSetStatus(s->status, 0x5282c0f);
            return;
        case 19:
            mask(s, &s->mask, reader);
            break;
        case 20:
            mask(s, &s->counterMask, reader);
            if (*s->status == 0) {
                // This map is not used for drawing. A hinted build records the device positions of
                // the stems it places, and later maps of this glyph then keep those stems where
                // they are.
                tykHintMapInit(&s->counterMap, s->scaler, &s->path.initialHintMap, &s->path.hintMoves,
                               s->scaler->inner.scaleY);
                tykHintMapBuild(&s->counterMap, &s->hStems, &s->vStems, &s->counterMask, 0, false);
            }
            break;
        case 12: {
            const std::uint32_t op = tykCharStringReaderByte(reader);
            if (*s->status != 0)
                return;
            if (op >= 34 && op <= 37)
                flex(s, op);
            else
                tykOperandStackClear(stack);
            break;
        }
        case 28: {
            const std::uint32_t hi = tykCharStringReaderByte(reader);
            const std::uint32_t lo = tykCharStringReaderByte(reader);
            // The cast to 16 bits restores the sign: FF 38 becomes -200.
            tykOperandStackPushInteger(stack, std::int16_t(std::uint16_t(hi << 8 | lo)));
            break;
        }
        default:
            tykOperandStackClear(stack);
            break;
        }
    }
}

} // namespace

void tykCharStringInterpret(tykCffFont* font, const tykCffHinting* scaler, tykStatus* status, tykPathSink* sink,
                            std::int32_t* width, const tykCffMatrix* matrix, std::uint32_t position,
                            std::uint32_t length)
{
    // Reads of subroutine INDEXes report to this run's status word.
    tykStatus* fontStatus = font->status;
    tykStatus* readerStatus = font->reader.status;
    font->status = status;
    font->reader.status = status;

    // The run's own records live on the machine stack: per glyph only the
    // operand stack, the reader stack and the stem arrays are allocated.
    tykCharStringState state;
    std::memset(&state, 0, offsetof(tykCharStringState, path));
    tykCharStringState* s = &state;
    s->font = font;
    s->scaler = scaler;
    s->status = status;
    // Stays the result when the charstring gives no width; otherwise nominalWidthX plus the
    // operand replaces it.
    s->width = font->priv.defaultWidthX;
    // The arrays are set up before the first step that can fail, because the clean-up frees them
    // on every path.
    tykArrayInit(&s->hStems, font->memory, status, sizeof(tykStemHint));
    tykArrayInit(&s->vStems, font->memory, status, sizeof(tykStemHint));
    tykHintMaskInit(&s->mask, status);
    tykHintMaskInit(&s->counterMask, status);
    // The path keeps pointers to the stem arrays and the mask inside state, so state must stay in
    // place until the path is freed.
    tykGlyphPathInit(&s->path, scaler, font->memory, status, sink, scaler->inner.scaleY, &s->hStems, &s->vStems,
                     &s->mask, 0, &scaler->blues, matrix);
    tykArrayInit(&s->readers, font->memory, status, sizeof(tykCharStringReader));
    s->stack = tykOperandStackCreate(font->memory, status);
    if (!s->stack)
        tykSetStatus(status, 0x20c2c01);
    else if (tykArrayResize(&s->readers, tykCharStringLevels)) {
        tykStatus openStatus = 0;
        if (tykCharStringReaderOpen(readerAt(s, 0), &openStatus, font->reader.table, position, length)) {
            readerAt(s, 0)->status = status;
            run(s);
        } else {
            tykSetStatus(status, 0x21a2c07);
        }
    }

    // An error or an endchar inside a subroutine leaves several levels open, so the readers are
    // closed from the current level down to 0.
    if (tykArrayCount(&s->readers) == std::uint32_t(tykCharStringLevels))
        for (std::int32_t level = s->level; level >= 0; --level)
            tykCharStringReaderClose(readerAt(s, level));
    *width = s->width;
    tykGlyphPathFree(&s->path);
    tykArrayFree(&s->hStems);
    tykArrayFree(&s->vStems);
    tykArrayFree(&s->readers);
    tykOperandStackDestroy(s->stack);
    font->status = fontStatus;
    font->reader.status = readerStatus;
}

void tykCffRunGlyph(tykCffFont* font, const tykCffHinting* scaler, tykStatus* status, tykPathSink* sink,
                    std::uint32_t glyph, const tykCffMatrix* matrix, tykPathPoint* advance)
{
    *advance = {0, 0};
    if (*status != 0)
        return;
    if (glyph >= tykCffGlyphCount(font))
        glyph = 0;
    // The INDEX lookup happens before tykCharStringInterpret swaps the status words, so the same
    // swap is needed around it.
    tykStatus* fontStatus = font->status;
    tykStatus* readerStatus = font->reader.status;
    font->status = status;
    font->reader.status = status;
    const tykCffItem item = tykCffIndexItem(font, &font->charStrings, glyph);
    font->status = fontStatus;
    font->reader.status = readerStatus;
    if (*status != 0)
        return;
    std::int32_t width = 0;
    tykCharStringInterpret(font, scaler, status, sink, &width, matrix, item.position, item.length);
    // The advance lies along x, so neither the shear nor the hint map affects it. A width of 500
    // at scaleX 0.024 is 12 pixels, which the outer matrix then turns into a vector.
    const std::int32_t w = tykFixedMul16(width, scaler->inner.scaleX);
    advance->x = tykFixedMul16(scaler->outer.a, w);
    advance->y = tykFixedMul16(scaler->outer.b, w);
}

} // namespace tyk
