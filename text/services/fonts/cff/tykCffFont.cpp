// CFF table parsing: header, INDEXes, the Top, Font and Private DICTs,
// FDSelect and FDArray. Every read is bounded by the table reader; every
// position computed from the font's own offsets is taken in 64 bits and
// refused when it lies beyond the table.

#include "text/services/fonts/cff/tykCff.h"

#include <cstring>

namespace tyk {

namespace {

// A position computed from the font lies beyond the table.
constexpr std::uint32_t tykCffPositionError = tykErrorCode(0x2e1, tykComponentCff, tykKindDataUnavailable);

void fail(tykCffFont* font, std::uint32_t code) { tykSetStatus(font->status, code); }

// base + delta as a table position; beyond the table (or below it) reports
// kind 6 and gives the table's length, where every read fails.
std::uint32_t positionAt(tykCffFont* font, std::int64_t base, std::int64_t delta)
{
    std::int64_t at = base + delta;
    std::int64_t length = tykCffReaderLength(&font->reader);
    // A position equal to the length is accepted, because data may end exactly where the table
    // does. With a length of 500, base 480 and delta 20 give 500, while delta 21 is refused.
    if (at < 0 || at > length) {
        fail(font, tykCffPositionError);
        return std::uint32_t(length);
    }
    return std::uint32_t(at);
}

} // namespace

// Reader ---------------------------------------------------------------------

void tykCffReaderInit(tykCffReader* reader, tykTableReader* table, tykStatus* status, std::uint32_t position)
{
    reader->table = table;
    reader->status = status;
    reader->position = position;
    // The length must be known before positions are checked: tykCffReaderLength counts an
    // unresolved one as 0, and positionAt then refuses everything but position 0.
    if (table->length == tykLengthUnknown)
        table->resolveLength(table);
}

std::uint32_t tykCffReaderLength(const tykCffReader* reader)
{
    return reader->table->length == tykLengthUnknown ? 0 : reader->table->length;
}

// Nothing is checked here; a position outside the table shows up only at the next read.
void tykCffReaderSeek(tykCffReader* reader, std::uint32_t position) { reader->position = position; }

void tykCffReaderSkip(tykCffReader* reader, std::uint32_t count)
{
    // The sum saturates instead of wrapping: 0xFFFFFFFE plus 4 gives 0xFFFFFFFF. A wrapped
    // position would land back at the table's start, and loops that compare tykCffReaderTell with
    // an end would run on.
    std::uint64_t to = std::uint64_t(reader->position) + count;
    reader->position = to > 0xFFFFFFFFu ? 0xFFFFFFFFu : std::uint32_t(to);
}

std::uint32_t tykCffReaderTell(const tykCffReader* reader) { return reader->position; }

std::uint32_t tykCffReaderU8(tykCffReader* reader)
{
    std::uint32_t v = reader->table->readU8(reader->table, reader->status, reader->position);
    // The position advances even when the read failed, so a loop bounded by position still makes
    // progress.
    tykCffReaderSkip(reader, 1);
    return v;
}

std::uint32_t tykCffReaderU16(tykCffReader* reader)
{
    std::uint32_t v = reader->table->readU16(reader->table, reader->status, reader->position);
    tykCffReaderSkip(reader, 2);
    return v;
}

std::uint32_t tykCffReaderU32(tykCffReader* reader)
{
    std::uint32_t v = reader->table->readU32(reader->table, reader->status, reader->position);
    tykCffReaderSkip(reader, 4);
    return v;
}

std::uint32_t tykCffReaderOffset(tykCffReader* reader, std::uint32_t size)
{
    // Builds a big-endian number of size bytes: with size 2, the bytes 0x01 0x2C give 300. Callers
    // keep size within 1 to 4, the width of the result.
    std::uint32_t v = 0;
    for (std::uint32_t i = 0; i < size; ++i)
        v = v << 8 | tykCffReaderU8(reader);
    return v;
}

// Operand stack -----------------------------------------------------------------

tykOperandStack* tykOperandStackCreate(tykMemory* memory, tykStatus* status)
{
    auto* stack = static_cast<tykOperandStack*>(tykAlloc(memory, sizeof(tykOperandStack)));
    if (!stack)
        return nullptr;
    // Zeroing leaves top at 0, an empty stack. The block remembers its allocator so that
    // tykOperandStackDestroy can return it without being told.
    std::memset(stack, 0, sizeof *stack);
    stack->memory = memory;
    stack->status = status;
    return stack;
}

void tykOperandStackDestroy(tykOperandStack* stack)
{
    if (stack)
        tykFree(stack->memory, stack);
}

std::int32_t tykOperandStackCount(const tykOperandStack* stack) { return stack->top; }

void tykOperandStackClear(tykOperandStack* stack) { stack->top = 0; }

void tykOperandStackDrop(tykOperandStack* stack, std::int32_t count)
{
    // A count that does not fit empties the stack as well as setting the status, so top stays
    // between 0 and the capacity.
    if (count < 0 || count > stack->top) {
        tykSetStatus(stack->status, 0xc33302);
        stack->top = 0;
        return;
    }
    stack->top -= count;
}

namespace {

std::int32_t asFixed(const tykOperand& entry)
{
    switch (entry.type) {
    case tykOperandFraction:
        return std::int32_t((std::int64_t(entry.value) + 0x4000) >> 14);
    case tykOperandInteger:
        // The shift is done unsigned because the value may be negative or too large. Only the low
        // 16 bits survive: -2 becomes 0xFFFE0000, and integers outside -32768 to 32767 wrap.
        return std::int32_t(std::uint32_t(entry.value) << 16);
    default:
        return entry.value;
    }
}

void pushOperand(tykOperandStack* stack, std::int32_t value, std::int32_t type, std::uint32_t overflow)
{
    // A push onto a full stack drops the value and leaves the entries alone. Each typed push
    // passes its own status code, which tells the callers apart.
    if (stack->top >= tykOperandStackCapacity) {
        tykSetStatus(stack->status, overflow);
        return;
    }
    stack->entries[stack->top++] = {value, type};
}

} // namespace

std::int32_t tykOperandStackGet(tykOperandStack* stack, std::int32_t k)
{
    // Reads without popping, so k counts from the oldest operand. An index outside the stack sets
    // the status and gives 0.
    if (k < 0 || k >= stack->top) {
        tykSetStatus(stack->status, 0xa33302);
        return 0;
    }
    return asFixed(stack->entries[k]);
}

std::int32_t tykOperandStackPopFixed(tykOperandStack* stack)
{
    if (stack->top == 0) {
        tykSetStatus(stack->status, 0x6f3302);
        return 0;
    }
    return asFixed(stack->entries[--stack->top]);
}

std::int32_t tykOperandStackPopFraction(tykOperandStack* stack)
{
    if (stack->top == 0) {
        tykSetStatus(stack->status, 0x833302);
        return 0;
    }
    const tykOperand& entry = stack->entries[--stack->top];
    switch (entry.type) {
    case tykOperandFixed:
        // From 16.16 to 2.30 is 14 more fraction bits: 0.5 is 0x8000 and becomes 0x20000000. The
        // form holds -2 up to just below 2; larger values wrap, in unsigned arithmetic so that the
        // overflow is defined.
        return std::int32_t(std::uint32_t(entry.value) * 0x4000u);
    case tykOperandInteger:
        // Integer 1 becomes 0x40000000 and -1 becomes 0xC0000000. Font matrices are often written
        // with plain 0 and 1, so this case matters to them.
        return std::int32_t(std::uint32_t(entry.value) * 0x40000000u);
    default:
        return entry.value;
    }
}

std::int32_t tykOperandStackPopInteger(tykOperandStack* stack)
{
    if (stack->top == 0) {
        tykSetStatus(stack->status, 0x623302);
        return 0;
    }
    const tykOperand& entry = stack->entries[--stack->top];
    // Integers are not converted from the other forms: a real such as 3.0 is stored as 16.16 and
    // is refused here. The entry is gone from the stack even so, and the result is 0.
    if (entry.type != tykOperandInteger) {
        tykSetStatus(stack->status, 0x623302);
        return 0;
    }
    return entry.value;
}

void tykOperandStackPushFixed(tykOperandStack* stack, std::int32_t value)
{
    pushOperand(stack, value, tykOperandFixed, 0x493302);
}

void tykOperandStackPushFraction(tykOperandStack* stack, std::int32_t value)
{
    pushOperand(stack, value, tykOperandFraction, 0x553302);
}

void tykOperandStackPushInteger(tykOperandStack* stack, std::int32_t value)
{
    pushOperand(stack, value, tykOperandInteger, 0x3d3302);
}

// INDEX ---------------------------------------------------------------------------

std::uint32_t tykCffReadIndex(tykCffFont* font, std::uint32_t position, tykCffIndex* index)
{
    // Cleared first, so an empty INDEX has count 0 and tykCffIndexItem refuses each item asked of
    // it.
    std::memset(index, 0, sizeof *index);
    tykCffReader* reader = &font->reader;
    tykCffReaderSeek(reader, position);
    std::uint32_t count = tykCffReaderU16(reader);
    // An empty INDEX is just its two count bytes, with no offset size or offsets, so what follows
    // starts 2 bytes on.
    if (count == 0)
        return positionAt(font, position, 2);
    std::uint32_t offSize = tykCffReaderU8(reader);
    // After reporting a bad size the code goes on with 1, which keeps the arithmetic below in
    // range; the caller learns of it from the status.
    if (offSize < 1 || offSize > 4) {
        fail(font, 0x1f02d07);
        offSize = 1;
    }
    index->count = count;
    index->offSize = offSize;
    index->offsetArray = positionAt(font, position, 3);
    // There are count + 1 offsets, the extra one marking the end of the last item. An INDEX at 100
    // with 3 items and offSize 1 has its offsets at 103 to 106 and its data from 107.
    index->dataBase = positionAt(font, position, 3 + std::int64_t(offSize) * (count + 1));
    // Only the last offset is read here, to find the end of the INDEX; the others are checked in
    // tykCffIndexItem when used. If it is 10 in the example above, the result is 107 + 10 - 1 =
    // 116, the position just after the data.
    tykCffReaderSeek(reader, positionAt(font, index->offsetArray, std::int64_t(offSize) * count));
    std::uint32_t last = tykCffReaderOffset(reader, offSize);
    return positionAt(font, index->dataBase, std::int64_t(last) - 1);
}

tykCffItem tykCffIndexItem(tykCffFont* font, const tykCffIndex* index, std::uint32_t item)
{
    if (item < index->count) {
        tykCffReader* reader = &font->reader;
        tykCffReaderSeek(reader, positionAt(font, index->offsetArray, std::int64_t(index->offSize) * item));
        std::uint32_t from = tykCffReaderOffset(reader, index->offSize);
        // The reader now stands on the next offset, which is the item's end. It exists for the
        // last item too, thanks to the extra offset.
        std::uint32_t to = tykCffReaderOffset(reader, index->offSize);
        // Offsets start at 1, never decrease and stay inside the table: a
        // zero offset would put the item before the data and a smaller next
        // offset would give a wrapped, huge length.
        std::uint64_t end = std::uint64_t(index->dataBase) + to - 1;
        // With dataBase 107, offsets 4 and 10 give position 110 and length 6. Equal offsets are a
        // valid item of length 0.
        if (from >= 1 && to >= from && end <= tykCffReaderLength(reader))
            return {std::uint32_t(index->dataBase + from - 1), to - from};
    }
    // An item number out of range and bad offsets both end here. Since a valid item can also have
    // length 0, callers must look at the status and not at the length.
    fail(font, 0x2062d07);
    return {0, 0};
}

std::int32_t tykCffSubroutineBias(std::uint32_t count)
{
    // The operand plus this bias is the subroutine's index: with 500 subroutines, operand -107
    // calls number 0. The limits are those of Type 2 charstrings, so 1239 subroutines still use
    // 107 and 1240 use 1131.
    if (count < 1240)
        return 107;
    if (count < 33900)
        return 1131;
    return 32768;
}

// Real numbers -----------------------------------------------------------------

void tykCffRealToNumber(std::uint32_t digits, std::int32_t exponent, bool negative, std::int32_t* value,
                        std::int32_t* type)
{
    // Even the largest 32-bit digits divided by 10^19 are about 4.3e-10, less than half the
    // smallest 2.30 step, so the value is zero in either form. This also bounds the divisions
    // below.
    if (exponent < -18) {
        *value = 0;
        *type = tykOperandFixed;
        return;
    }
    // digits / 10^-exponent in 32.32 fixed point (the caller has folded any
    // positive exponent into the digits).
    std::uint64_t x = std::uint64_t(digits) << 32;
    std::int32_t powers = exponent < 0 ? -exponent : 0;
    // Divides in steps of 10^5, then by what remains: an exponent of -12 takes two steps and a
    // final 100. Truncating at each step gives the same quotient as one division by the whole
    // power.
    while (powers > 5) {
        x /= 100000;
        powers -= 5;
    }
    std::uint64_t divisor = 1;
    while (powers-- > 0)
        divisor *= 10;
    x /= divisor;
    std::uint64_t integerLimit = (std::uint64_t(32767) << 32) + (negative ? 0xFFFF0000u : 0xFFFF8000u);
    auto sign = [negative](std::uint64_t magnitude) {
        return std::int32_t(negative ? -std::int64_t(magnitude) : std::int64_t(magnitude));
    };
    // The size picks the form. Beyond 16.16 the value is rounded to an integer: 40000.7 becomes
    // 40001. Below 2, a value with bits that 16.16 would lose is kept as a fraction: 0.001 becomes
    // 1073742, whereas 0.5 fits 16.16 exactly and stays there as 0x8000.
    if (x > integerLimit) {
        std::uint64_t rounded = (x + 0x80000000u) >> 32;
        *value = sign(rounded > 0x7FFFFFFFu ? 0x7FFFFFFFu : rounded);
        *type = tykOperandInteger;
    } else if (x < (std::uint64_t(2) << 32) - 4 && (x & 0xFFFF) != 0) {
        *value = sign((x + 2) >> 2);
        *type = tykOperandFraction;
    } else {
        *value = sign((x + 0x8000) >> 16);
        *type = tykOperandFixed;
    }
}

bool tykCffParseReal(tykCffFont* font, tykOperandStack* stack, std::uint64_t end)
{
    tykCffReader* reader = &font->reader;
    // v collects the digits, c the power of ten that the decimal point and dropped digits imply,
    // and e the written exponent. The bytes E2 A2 5F spell -2.25: v is 225, c is -2 and negative
    // is set, which becomes -147456 in 16.16.
    std::uint32_t v = 0;
    std::int64_t c = 0;
    std::int64_t e = 0;
    bool negative = false, negativeExponent = false;
    bool point = false, exponentMark = false, dropped = false, first = true;
    for (;;) {
        // Checked once per byte, as both nibbles come from the same one. A number without its
        // closing F nibble ends here instead of running into whatever follows the DICT.
        if (tykCffReaderTell(reader) >= end) {
            fail(font, 0x2cf2d07);
            return false;
        }
        std::uint32_t byte = tykCffReaderU8(reader);
        for (int half = 0; half < 2; ++half) {
            std::uint32_t nibble = half == 0 ? byte >> 4 : byte & 0xF;
            bool isFirst = first;
            first = false;
            if (nibble <= 9) {
                if (exponentMark) {
                    // Tested before the multiplication: the largest exponent let through is
                    // 2147483639, so e stays within 32 bits.
                    if (e > 214748363) {
                        fail(font, 0x2cf2d07);
                        return false;
                    }
                    e = e * 10 + nibble;
                } else if (v < 214748364) {
                    v = v * 10 + nibble;
                    if (point)
                        --c;
                } else {
                    // Only the first dropped digit rounds. For 2.718281828, v stops at 271828182
                    // with c at -8, and the next digit, 8, raises it to 271828183.
                    if (!dropped && nibble > 4)
                        ++v;
                    dropped = true;
                    // A dropped digit before the point still makes the number ten times larger,
                    // while one after the point changes nothing in scale.
                    if (!point)
                        ++c;
                }
                continue;
            }
            switch (nibble) {
            case 0xA:
                if (point || exponentMark) {
                    fail(font, 0x2cf2d07);
                    return false;
                }
                point = true;
                continue;
            case 0xB:
            case 0xC:
                // B opens a positive exponent and C a negative one. The sign is part of this
                // nibble, because the minus nibble E is accepted only as the very first of the
                // number.
                if (exponentMark) {
                    fail(font, 0x2cf2d07);
                    return false;
                }
                exponentMark = true;
                negativeExponent = nibble == 0xC;
                continue;
            case 0xE:
                if (!isFirst) {
                    fail(font, 0x2cf2d07);
                    return false;
                }
                negative = true;
                continue;
            case 0xF: {
                // Both powers of ten are joined. For 1.5E3, v is 15, c is -1 and e is 3, so n is 2
                // and the loop below turns v into 1500.
                std::int64_t n = negativeExponent ? c - e : c + e;
                if (n > INT32_MAX || n < INT32_MIN) {
                    fail(font, 0x2cf2d07);
                    return false;
                }
                // A zero value stays zero however large the exponent; the
                // loop would otherwise run for billions of steps.
                while (n > 0 && v != 0) {
                    // Checked before multiplying, so v stays below 2^31; a number too large for
                    // that is reported instead of wrapping.
                    if (v > 214748363) {
                        fail(font, 0x2cf2d07);
                        return false;
                    }
                    v *= 10;
                    --n;
                }
                if (v == 0)
                    n = 0;
                std::int32_t value = 0, type = 0;
                // The loop has used up any positive power, so the exponent passed on is zero or
                // negative, as tykCffRealToNumber requires.
                tykCffRealToNumber(v, std::int32_t(n), negative, &value, &type);
                if (type == tykOperandInteger)
                    tykOperandStackPushInteger(stack, value);
                else if (type == tykOperandFraction)
                    tykOperandStackPushFraction(stack, value);
                else
                    tykOperandStackPushFixed(stack, value);
                // If F was the high nibble, the low one is ignored. The reader is already past the
                // whole byte, so the next DICT entry starts at its own first byte.
                return true;
            }
            default:  // 0xD
                fail(font, 0x2cf2d07);
                return false;
            }
        }
    }
}

// DICTs -----------------------------------------------------------------------------

void tykCffDeltaArray(tykCffBlueArray* slots, tykOperandStack* stack, std::int32_t limit)
{
    std::int32_t n = tykOperandStackCount(stack);
    // The surplus is dropped from the top, so the first limit operands are kept. limit must not
    // exceed the 14 slots of values.
    if (n > limit) {
        tykOperandStackDrop(stack, n - limit);
        n = limit;
    }
    // Pops give the last operand first, so the slots are filled from the end.
    for (std::int32_t k = n; k >= 1; --k)
        slots->values[k - 1] = tykOperandStackPopFixed(stack);
    slots->count = n;
    // Each operand is the distance from the value before it, so a running sum makes them absolute:
    // -15, 15, 685, 15 become -15, 0, 685, 700. The sum is unsigned, so extreme input wraps
    // without undefined behaviour.
    for (std::int32_t k = 1; k < n; ++k)
        slots->values[k] = std::int32_t(std::uint32_t(slots->values[k]) + std::uint32_t(slots->values[k - 1]));
}

void tykCffPrivateDefaults(tykCffFont* font)
{
    // Also clears localSubrs, so a Private DICT without Subrs does not inherit the previous one's
    // subroutines.
    std::memset(&font->priv, 0, sizeof font->priv);
    // The CFF default of 0.039625 in 16.16: 0.039625 * 65536 is 2596.9.
    font->priv.blueScale = 2597;
    font->priv.blueShift = 7 << 16;
    font->priv.blueFuzz = 1 << 16;
    font->priv.stdHW = -1;
    font->priv.stdVW = -1;
}

namespace {

// Applies one operator (escape operators as 1200 + x); false stops the DICT.
bool applyOperator(tykCffFont* font, tykOperandStack* s, std::uint32_t op, std::uint32_t dictStart)
{
    tykCffPrivate& p = font->priv;
    // These pop from the top, so operators with several operands fill their fields in the reverse
    // of the order written in the DICT. On an empty stack they set the status and give 0.
    auto I = [s] { return tykOperandStackPopInteger(s); };
    auto F = [s] { return tykOperandStackPopFixed(s); };
    auto R = [s] { return tykOperandStackPopFraction(s); };
    // Offsets in the Top and Font DICTs count from the start of the CFF data, which need not be
    // the start of the table.
    auto at = [font](std::int32_t offset) { return positionAt(font, font->base, offset); };
    switch (op) {
    case 0: font->version = I(); break;
    case 1: font->notice = I(); break;
    case 2: font->fullName = I(); break;
    case 3: font->familyName = I(); break;
    case 4: font->weight = I(); break;
    case 5:
        font->bboxYMax = F();
        font->bboxXMax = F();
        font->bboxYMin = F();
        font->bboxXMin = F();
        break;
    case 6: tykCffDeltaArray(&p.blueValues, s, 14); break;
    case 7: tykCffDeltaArray(&p.otherBlues, s, 10); break;
    case 8: tykCffDeltaArray(&p.familyBlues, s, 14); break;
    case 9: tykCffDeltaArray(&p.familyOtherBlues, s, 10); break;
    case 10: p.stdHW = F(); break;
    case 11: p.stdVW = F(); break;
    case 13: font->uniqueId = I(); break;
    // Accepted without effect; their operands go when the stack is cleared at the end.
    case 14: case 15: case 16: break;
    case 17: {
        std::int32_t offset = I();
        font->charStringsPosition = at(offset);
        // Offset 0 would be the CFF header itself, so it counts as absent and tykCffOpen then
        // refuses the font.
        font->hasCharStrings = offset != 0;
        break;
    }
    case 18: {
        // The DICT gives size, then offset, so the offset is popped first.
        std::int32_t offset = I();
        std::int32_t size = I();
        font->privatePosition = at(offset);
        font->privateSize = size < 0 ? 0 : std::uint32_t(size);
        // Checks the whole range, not just its start, and a bad one is cut to size 0. Size 0 still
        // counts as present: the Private DICT is then empty and the defaults stand.
        if (size < 0 || std::uint64_t(font->privatePosition) + font->privateSize >
                            tykCffReaderLength(&font->reader)) {
            fail(font, tykCffPositionError);
            font->privateSize = 0;
        }
        font->hasPrivate = 1;
        break;
    }
    case 19:
        // Unlike the other offsets, this one counts from the start of the DICT that holds it, the
        // Private DICT, which is why dictStart is passed in.
        font->subrsPosition = positionAt(font, dictStart, I());
        font->hasSubrs = 1;
        break;
    case 20: p.defaultWidthX = F(); break;
    case 21: p.nominalWidthX = F(); break;
    case 1200: font->notice2 = I(); break;
    case 1201: font->isFixedPitch = I(); break;
    case 1202: font->italicAngle = F(); break;
    case 1203: font->underlinePosition = F(); break;
    case 1204: font->underlineThickness = F(); break;
    case 1205: p.paintType = I(); break;
    case 1206: {
        std::int32_t type = I();
        if (type != 2 && type != 3) {
            fail(font, 0x33a2d07);
            return false;
        }
        break;
    }
    case 1207:
        // Popped as 2.30 because matrix entries are usually near 0.001, which 16.16 could hold
        // only as 66/65536, about 0.7 percent off.
        font->fontMatrix.f = R();
        font->fontMatrix.e = R();
        font->fontMatrix.d = R();
        font->fontMatrix.c = R();
        font->fontMatrix.b = R();
        font->fontMatrix.a = R();
        break;
    case 1208: font->strokeWidth = F(); break;
    case 1209: p.blueScale = F(); break;
    case 1210: p.blueShift = F(); break;
    case 1211: p.blueFuzz = F(); break;
    case 1212: tykCffDeltaArray(&p.stemSnapH, s, 12); break;
    case 1213: tykCffDeltaArray(&p.stemSnapV, s, 12); break;
    case 1214: case 1218: case 1219: case 1223: case 1240: case 1241: break;
    // The value is not kept, but the pop still reports a missing operand.
    case 1215: F(); break;
    case 1216:
        // A missing operand stops the DICT too, because the pop then gives 0, which is not -1.
        if (I() != -1) {
            fail(font, 0x3ad2d07);
            return false;
        }
        break;
    case 1217: p.languageGroup = I(); break;
    case 1220: case 1239: fail(font, 0x3a62d07); return false;
    case 1221: font->postScript = I(); break;
    case 1222: font->baseFontName = I(); break;
    case 1224: fail(font, 0x3b62d07); return false;
    case 1230:
        font->supplement = I();
        font->ordering = I();
        font->registry = I();
        // Marks the font as CID-keyed: tykCffOpen then reads the FDArray instead of a Private
        // DICT, and tykCffSelectFontDict becomes active.
        font->cid = 1;
        break;
    case 1231: font->cidFontVersion = F(); break;
    case 1232: font->cidFontRevision = I(); break;
    case 1233:
        if (I() != 0) {
            fail(font, 0x38b2d07);
            return false;
        }
        break;
    case 1234: font->cidCount = I(); break;
    case 1235: font->uidBase = I(); break;
    case 1236: font->fdArrayPosition = at(I()); font->hasFdArray = 1; break;
    case 1237: font->fdSelectPosition = at(I()); font->hasFdSelect = 1; break;
    case 1238: p.fontName = I(); break;
    default: fail(font, 0x3d02d07); return false;
    }
    // Operands an operator did not use must not be taken for those of the next one.
    tykOperandStackClear(s);
    return true;
}

} // namespace

void tykCffParseDict(tykCffFont* font, std::uint32_t position, std::uint32_t length)
{
    tykOperandStack* stack = tykOperandStackCreate(font->memory, font->status);
    if (!stack) {
        fail(font, 0x2f02d01);
        return;
    }
    tykCffReader* reader = &font->reader;
    // Kept in 64 bits, since position plus length could wrap in 32.
    std::uint64_t end = std::uint64_t(position) + length;
    tykCffReaderSeek(reader, position);
    // A read past the table stops the loop too: the reader gives zeros there
    // and the remaining range could be gigabytes long.
    while (tykCffReaderTell(reader) < end && *font->status == 0) {
        std::uint32_t b0 = tykCffReaderU8(reader);
        // One-byte integers from -107 to 107: byte 139 is 0.
        if (b0 >= 32 && b0 <= 246) {
            tykOperandStackPushInteger(stack, std::int32_t(b0) - 139);
        } else if (b0 >= 247 && b0 <= 250) {
            // Two bytes for 108 to 1131: 247, 0 is 108 and 250, 255 is 3 * 256 + 255 + 108 = 1131.
            tykOperandStackPushInteger(stack, std::int32_t(b0 - 247) * 256 + std::int32_t(tykCffReaderU8(reader)) + 108);
        } else if (b0 >= 251 && b0 <= 254) {
            // The mirror range, -108 to -1131: 254, 255 is -768 - 255 - 108 = -1131.
            tykOperandStackPushInteger(stack, -std::int32_t(b0 - 251) * 256 - std::int32_t(tykCffReaderU8(reader)) - 108);
        } else if (b0 == 28) {
            // The cast to 16 bits restores the sign: 0xFF38 is -200, not 65336.
            tykOperandStackPushInteger(stack, std::int16_t(tykCffReaderU16(reader)));
        } else if (b0 == 29) {
            tykOperandStackPushInteger(stack, std::int32_t(tykCffReaderU32(reader)));
        } else if (b0 == 30) {
            if (!tykCffParseReal(font, stack, end))
                break;
        } else if ((b0 >= 22 && b0 <= 27) || b0 == 31 || b0 == 255) {
            fail(font, 0x41e2d07);
            break;
        } else {
            // Byte 12 announces a second operator byte. Adding 1200 keeps the two sets apart in
            // one switch: 12, 7 becomes 1207, distinct from operator 7.
            std::uint32_t op = b0 == 12 ? 1200 + tykCffReaderU8(reader) : b0;
            if (!applyOperator(font, stack, op, position))
                break;
        }
    }
    // The loop tests only where an entry starts, so its operand bytes may run over the end. A DICT
    // whose last byte is 28 leaves the reader two bytes past it, and that is reported here.
    if (tykCffReaderTell(reader) > end)
        fail(font, 0x4282d07);
    tykOperandStackDestroy(stack);
}

void tykCffParsePrivate(tykCffFont* font)
{
    if (!font->hasPrivate) {
        fail(font, 0x1da2d07);
        return;
    }
    // This must come first: it is the Private DICT that names the Subrs, and it sets hasSubrs and
    // subrsPosition for the next step.
    tykCffParseDict(font, font->privatePosition, font->privateSize);
    if (font->hasSubrs)
        tykCffReadIndex(font, font->subrsPosition, &font->priv.localSubrs);
}

// Open, font dicts ------------------------------------------------------------

tykCffFont* tykCffOpen(tykMemory* memory, tykStatus* status, const tykCffReader* reader)
{
    auto* font = static_cast<tykCffFont*>(tykAlloc(memory, sizeof(tykCffFont)));
    if (!font) {
        tykSetStatus(status, 0xac2d01);
        return nullptr;
    }
    std::memset(font, 0, sizeof *font);
    font->memory = memory;
    font->status = status;
    // Works on a copy, so the caller's reader does not move. The font keeps the table, status and
    // memory pointers, which must therefore outlive it.
    font->reader = *reader;
    font->reader.status = status;
    font->base = tykCffReaderTell(reader);
    // 0.001 in 2.30, the usual 1000 units per em, for fonts that give no matrix of their own.
    font->fontMatrix.a = font->fontMatrix.d = 1073742;
    font->currentFontDict = -1;
    tykCffPrivateDefaults(font);

    tykCffReader* r = &font->reader;
    font->major = tykCffReaderU8(r);
    font->minor = tykCffReaderU8(r);
    font->hdrSize = tykCffReaderU8(r);
    font->offSize = tykCffReaderU8(r);
    if (font->major != 1)
        fail(font, 0xcc2d07);
    // Each stage runs only while the status is clear, so a status already set on entry also makes
    // the open fail.
    if (*status == 0) {
        // The four INDEXes lie back to back after the header, and each call returns where the next
        // one starts, so their order cannot change.
        std::uint32_t next = tykCffReadIndex(font, positionAt(font, font->base, font->hdrSize), &font->nameIndex);
        if (font->nameIndex.count != 1)
            fail(font, 0xd52d07);
        next = tykCffReadIndex(font, next, &font->topDictIndex);
        next = tykCffReadIndex(font, next, &font->stringIndex);
        tykCffReadIndex(font, next, &font->globalSubrs);
    }
    if (*status == 0) {
        tykCffItem top = tykCffIndexItem(font, &font->topDictIndex, 0);
        if (*status == 0)
            tykCffParseDict(font, top.position, top.length);
        if (*status == 0 && !font->hasCharStrings)
            fail(font, 0xe02d07);
        // Keeps the Top DICT's matrix, because tykCffSelectFontDict starts each font dict from it
        // and a Font DICT may overwrite fontMatrix.
        font->savedFontMatrix = font->fontMatrix;
        if (*status == 0)
            tykCffReadIndex(font, font->charStringsPosition, &font->charStrings);
    }
    if (*status == 0) {
        // A CID font has a Private DICT per font dict, read later by tykCffSelectFontDict; until
        // then priv holds only defaults and what the Top DICT set.
        if (font->cid) {
            if (font->hasFdArray && font->fdArrayPosition != font->base)
                tykCffReadIndex(font, font->fdArrayPosition, &font->fdArray);
            // The FDArray count starts at 0, so a font that names none fails here too. The upper
            // limit matches FDSelect, whose dict numbers are single bytes.
            if (*status == 0 && (font->fdArray.count < 1 || font->fdArray.count > 256))
                fail(font, 0xf92d07);
        } else {
            tykCffParsePrivate(font);
        }
    }
    // The one exit for failures above: the font is a single block, so one free releases it all.
    if (*status != 0) {
        tykFree(memory, font);
        return nullptr;
    }
    return font;
}

void tykCffClose(tykCffFont* font)
{
    if (font)
        tykFree(font->memory, font);
}

// The count was read from two bytes, so the mask does not alter it.
std::uint32_t tykCffGlyphCount(const tykCffFont* font) { return font->charStrings.count & 0xFFFF; }

tykCffFontMatrixValues tykCffFontMatrix(const tykCffFont* font) { return font->fontMatrix; }

std::int32_t tykCffStdVW(const tykCffFont* font) { return font->priv.stdVW; }

bool tykCffHighContrast(const tykCffFont* font)
{
    // Vertical stems more than twice as thick as horizontal ones: 30 and 80 qualify, 50 and 80 do
    // not. An absent stdHW is -1 and fails the first test; an absent stdVW fails the second.
    // Doubling in 64 bits cannot overflow.
    return font->priv.stdHW > 0 && 2 * std::int64_t(font->priv.stdHW) < font->priv.stdVW;
}

std::uint32_t tykCffFdSelectLookup(tykCffFont* font, std::uint32_t glyph)
{
    // Without an FDSelect every glyph belongs to font dict 0.
    if (!font->hasFdSelect || font->fdSelectPosition == font->base)
        return 0;
    tykCffReader* r = &font->reader;
    tykCffReaderSeek(r, font->fdSelectPosition);
    std::uint32_t format = tykCffReaderU8(r);
    if (format == 0) {
        // Format 0 holds one dict number per glyph, in glyph order, right after the format byte.
        tykCffReaderSkip(r, glyph);
        return tykCffReaderU8(r);
    }
    if (format == 3) {
        std::uint32_t ranges = tykCffReaderU16(r);
        // Format 3 gives the first glyph once, then pairs of a dict number and the next range's
        // first glyph. With first 0 and pairs (0, 5), (1, 10), glyph 7 misses 0 to 4, then matches
        // 5 to 9 and gives dict 1.
        std::uint32_t first = tykCffReaderU16(r);
        for (std::uint32_t i = 0; i < ranges && *font->status == 0; ++i) {
            std::uint32_t fd = tykCffReaderU8(r);
            std::uint32_t next = tykCffReaderU16(r);
            if (first <= glyph && glyph < next)
                return fd;
            // A range reaching the glyph count is the last one that matters, so a glyph not found
            // by now has no dict.
            if (next >= font->charStrings.count)
                break;
            first = next;
        }
        fail(font, 0x1602d07);
        return 0;
    }
    fail(font, 0x1672d07);
    return 0;
}

bool tykCffSelectFontDict(tykCffFont* font, std::uint32_t glyph)
{
    // True means that a new dict was loaded and values taken from the old one are stale. False
    // covers a font without dicts, an unchanged dict and a failure, which only the status tells
    // apart.
    if (!font->cid)
        return false;
    std::uint32_t k = tykCffFdSelectLookup(font, glyph);
    // Glyphs in a row often share a dict; the one already loaded is kept.
    if (*font->status == 0 && std::int64_t(k) == font->currentFontDict)
        return false;
    // The reset must come before the Font DICT is parsed, not between it and the Private DICT,
    // because operators of both write into priv.
    tykCffPrivateDefaults(font);
    font->fontMatrix = font->savedFontMatrix;
    // Each font dict names its own Private DICT and Subrs: what the previous
    // one named must not be taken for them.
    font->hasPrivate = font->hasSubrs = 0;
    font->privatePosition = font->privateSize = font->subrsPosition = 0;
    if (*font->status == 0) {
        // A dict number beyond the FDArray is refused by tykCffIndexItem.
        tykCffItem item = tykCffIndexItem(font, &font->fdArray, k);
        if (*font->status == 0)
            tykCffParseDict(font, item.position, item.length);
        if (*font->status == 0)
            tykCffParsePrivate(font);
    }
    if (*font->status != 0) {
        // priv may be half filled by now. Forgetting the selection makes a later call load the
        // dict afresh instead of taking it as current.
        font->currentFontDict = -1;
        return false;
    }
    font->currentFontDict = std::int32_t(k);
    return true;
}

} // namespace tyk
