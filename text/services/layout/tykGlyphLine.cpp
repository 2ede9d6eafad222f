// Encoding a composed line into opcodes and operands, playing it back
// through callbacks, and walking it record by record. The encoder feeds
// every opcode it writes through the same decoder the client uses, so what
// it compares against is exactly what playback will hold.

#include "text/services/layout/tykGlyphLine.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "text/services/fonts/tykFont.h"
#include "text/services/fonts/tykLayout.h"
#include "text/services/layout/tykLines.h"

namespace tyk {

namespace {

constexpr std::uint32_t kLineAlloc = 0x41E2201;
constexpr std::uint32_t kBytesGrow = 0x1212201;
constexpr std::uint32_t kOperandsGrow = 0x1522201;
constexpr std::uint32_t kAtomNodes = 0x38E2201;
constexpr std::uint32_t kCaretArray = 0x3162201;
constexpr std::uint32_t kRunAlloc = 0x5B82201;
constexpr std::uint32_t kRunExhausted = 0x6CE2212;
constexpr std::size_t kScratchKept = 1 << 16;
constexpr std::uint32_t kInlineOpcodes = 1, kInlineOperands = 2, kNamesNoNested = 4;
// Lines whose first arrays take at most this many bytes get them in the
// record's block.
constexpr std::uint64_t kInlineArraysMost = 1 << 16;

std::int32_t wrap32(std::int64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

} // namespace

// The decoder is a field of tykShapingRun, so it and its records have the
// run's linkage.
struct tykLineEvent {
    bool present = false;
    tykShapingRecord record{};
};

// One opcode at a time; up to two records come out of one opcode (the atom
// a boundary closes, then the glyph after it).
struct tykLineDecoder {
    const tykGlyphLine* line = nullptr;
    std::uint32_t op = 0;
    std::uint32_t operand = 0;
    tykGlyphLineState s{};
    bool atomOpen = false;
    bool done = false;
    // The encoder's own decoder only follows the state: it builds no records.
    bool quiet = false;

    explicit tykLineDecoder(const tykGlyphLine* l) : line(l)
    {
        s.characterStep = 1;
        s.atomStartWord = 1;
    }

    std::uintptr_t next() { return operand < line->operandCount ? line->operands[operand++] : 0; }
    std::int32_t nextWord() { return static_cast<std::int32_t>(static_cast<std::uint32_t>(next())); }
    std::uint32_t byte() { return op < line->opcodeCount ? line->opcodes[op++] : 0; }

    void boundary(tykLineEvent* out)
    {
        if (atomOpen && !quiet) {
            out->present = true;
            out->record = {tykRunAtom, nullptr,
                           {s.atomLeft, s.atomMiddle, s.atomRight, s.atomFirst, s.atomEnd, s.atomStartWord,
                            s.atomEndWord, s.atomLevel}};
        }
        s.atomFirst = s.atomEnd;
        s.atomLeft = s.atomMiddle = s.atomRight = s.x;
        s.atomStartWord = s.atomEndWord;
        atomOpen = true;
    }

    void glyph(std::uint32_t index, tykLineEvent* out)
    {
        std::int32_t offset, advance;
        tykGlyphLineMetrics(s.font, index, s.size, s.rotation, &offset, &advance);
        place(index, offset, advance, out);
    }

    // Puts a glyph whose offset and advance are known at the pen.
    void place(std::uint32_t index, std::int32_t offset, std::int32_t advance, tykLineEvent* out)
    {
        if (!quiet) {
            out->present = true;
            out->record = {tykRunGlyph, s.font,
                           {std::int32_t(index), s.size, s.colour, s.renderMode, wrap32(std::int64_t(s.x) + offset),
                            s.y, s.rotation, 0}};
        }
        s.atomMiddle = wrap32(std::int64_t(s.x) + advance / 2);
        s.atomRight = wrap32(std::int64_t(s.x) + advance);
        s.x = wrap32(std::int64_t(s.x) + advance);
        s.atomEnd = wrap32(std::int64_t(s.atomEnd) + s.characterStep);
    }

    void moveAlong(std::int64_t d, bool grow)
    {
        s.x = wrap32(s.x + d);
        if (grow) {
            s.atomRight = wrap32(s.atomRight + d);
            s.atomMiddle = wrap32((d + 2 * std::int64_t(s.atomMiddle)) / 2);
        } else {
            s.atomRight = wrap32((d + 2 * std::int64_t(s.atomRight)) / 2);
        }
    }

    // Decodes one opcode into out[0..1]; false at the end of the line.
    bool step(tykLineEvent out[2])
    {
        if (done || op >= line->opcodeCount) {
            out[0].present = out[1].present = false;
            done = true;
            return false;
        }
        std::uint32_t code = byte();
        StreamOperands in{this};
        return execute(code, in, out);
    }

    // Operands read from the line as an opcode asks for them.
    struct StreamOperands {
        tykLineDecoder* d;
        std::uintptr_t pointer() { return d->next(); }
        std::int32_t word() { return d->nextWord(); }
        std::uint32_t glyphIndex()
        {
            std::uint32_t hi = d->byte();
            return hi << 8 | d->byte();
        }
    };
    // Operands the encoder has just written, handed over as they are.
    struct GivenOperands {
        std::uintptr_t operand;
        std::uint32_t glyph;
        std::uintptr_t pointer() { return operand; }
        std::int32_t word() { return static_cast<std::int32_t>(static_cast<std::uint32_t>(operand)); }
        std::uint32_t glyphIndex() { return glyph; }
    };

    // Carries out one opcode, taking its operand (word or pointer) or
    // two-byte glyph index from in.
    template <class Operands>
    [[gnu::always_inline]] bool execute(std::uint32_t code, Operands& in, tykLineEvent out[2])
    {
        out[0].present = out[1].present = false;
        switch (code) {
        case 0: done = true; return false;
        case 1: s.characterStep = in.word(); break;
        case 2: s.atomStartWord = 1; break;
        case 3: s.atomStartWord = 0; break;
        case 4: s.atomEndWord = 1; break;
        case 5: s.atomEndWord = 0; break;
        case 6: s.atomLeft = in.word(); break;
        case 7: s.atomFirst = in.word(); break;
        case 8: s.atomMiddle = in.word(); break;
        case 9: s.atomRight = in.word(); break;
        case 10: s.atomEnd = in.word(); break;
        case 11: s.atomLevel = in.word(); break;
        case 12: s.font = reinterpret_cast<tykFont*>(in.pointer()); break;
        case 13: s.size = in.word(); break;
        case 14: s.rotation = in.word(); break;
        case 15: s.renderMode = in.word(); break;
        case 16: s.colour = in.word(); break;
        case 17: {
            std::int64_t d = in.word();
            s.horizontalRepeat = wrap32(-d);
            moveAlong(d, false);
            break;
        }
        case 18: moveAlong(s.horizontalRepeat, false); break;
        case 19: {
            std::int64_t d = in.word();
            s.secondRepeat = wrap32(d);
            moveAlong(d, true);
            break;
        }
        case 20: moveAlong(s.secondRepeat, true); break;
        case 21: {
            std::int64_t d = in.word();
            s.verticalRepeat = wrap32(-d);
            s.y = wrap32(s.y + d);
            break;
        }
        case 22: s.y = wrap32(std::int64_t(s.y) + s.verticalRepeat); break;
        case 23: glyph(in.glyphIndex(), &out[0]); break;
        case 24:
            out[0].present = true;
            out[0].record = {tykRunGraphic, nullptr, {in.word(), s.colour, s.renderMode, s.x, s.y, s.rotation, 0, 0}};
            break;
        case 25:
            out[0].present = true;
            out[0].record = {tykRunGroup, reinterpret_cast<void*>(in.pointer()), {s.x, s.y, s.rotation, 0, 0, 0, 0, 0}};
            break;
        case 26: boundary(&out[0]); break;
        case 27:
            boundary(&out[0]);
            glyph(in.glyphIndex(), &out[1]);
            break;
        default:
            boundary(&out[0]);
            glyph(code - 28, &out[1]);
            break;
        }
        return true;
    }
};

void tykGlyphLineMetrics(tykFont* font, std::uint32_t glyph, std::int32_t size, std::int32_t rotation,
                         std::int32_t* offset, std::int32_t* advance)
{
    *offset = *advance = 0;
    if (!font || font->unitsPerEm <= 0)
        return;
    tykStatus status = 0;
    auto scale = [&](std::int64_t units) { return wrap32(units * size / font->unitsPerEm); };
    switch (rotation) {
    case 0: *advance = scale(tykFontAdvanceWidth(&status, font, glyph)); break;
    case 1:
        *offset = scale(tykFontVerticalOrigin(&status, font, glyph));
        *advance = scale(tykFontAdvanceHeight(&status, font, glyph));
        break;
    case 2: *offset = *advance = scale(tykFontAdvanceWidth(&status, font, glyph)); break;
    case 3:
        *offset = scale(std::int64_t(tykFontAdvanceHeight(&status, font, glyph)) -
                        tykFontVerticalOrigin(&status, font, glyph));
        *advance = scale(tykFontAdvanceHeight(&status, font, glyph));
        break;
    default: break;
    }
}

// ---- encoding

namespace {

struct Atom {
    std::uint32_t firstItem, endItem;  // positions in the visual order; empty for ligature parts
    std::int64_t left, middle, right;
    std::int32_t firstCharacter, endCharacter;
    std::int32_t startWord, endWord, level;
};

struct Item {
    std::uint32_t index;
    std::int64_t x, y;  // where the glyph (or graphic or group) goes
};

// The metrics of the glyphs of one line, read from the font once per glyph
// index while font, size and rotation stay the same (a line of text uses a
// few dozen distinct glyphs). Lives for one line only, so a font released
// later can never be mistaken for another at the same address.
struct GlyphMetricsMemo {
    static constexpr std::uint32_t kSlots = 256;
    tykFont* font = nullptr;
    std::int32_t size = 0;
    std::int32_t rotation = -1;
    std::uint8_t known[kSlots];
    std::int32_t offsets[kSlots];
    std::int32_t advances[kSlots];
    // The advance of a glyph known to go right at the pen (offset 0) and
    // to advance it by less than kAtPenMost, or -1: one look-up tells a loop
    // all of it, and -1 taken unsigned lies beyond every bound.
    static constexpr std::int32_t kAtPenMost = 1 << 26;
    std::int32_t atPen[kSlots];
    // Glyphs from kSlots on (a font's ligatures and other forms often lie
    // there), in a small table of their own keyed by index; 0 marks an
    // empty entry (such a glyph is never 0).
    static constexpr std::uint32_t kWideSlots = 32;
    std::uint32_t wideGlyph[kWideSlots];
    std::int32_t wideOffsets[kWideSlots];
    std::int32_t wideAdvances[kWideSlots];

    void get(tykFont* f, std::uint32_t glyph, std::int32_t sz, std::int32_t rot, std::int32_t* offset,
             std::int32_t* advance)
    {
        if (f != font || sz != size || rot != rotation) {
            font = f;
            size = sz;
            rotation = rot;
            std::memset(known, 0, sizeof known);
            std::memset(atPen, 0xFF, sizeof atPen);
            std::memset(wideGlyph, 0, sizeof wideGlyph);
        }
        if (glyph >= kSlots) {
            const std::uint32_t slot = wideSlot(glyph);
            if (wideGlyph[slot] != glyph) {
                tykGlyphLineMetrics(f, glyph, sz, rot, &wideOffsets[slot], &wideAdvances[slot]);
                wideGlyph[slot] = glyph;
            }
            *offset = wideOffsets[slot];
            *advance = wideAdvances[slot];
            return;
        }
        if (!known[glyph]) {
            tykGlyphLineMetrics(f, glyph, sz, rot, &offsets[glyph], &advances[glyph]);
            known[glyph] = 1;
            atPen[glyph] = offsets[glyph] == 0 && advances[glyph] >= 0 && advances[glyph] < kAtPenMost
                               ? advances[glyph]
                               : -1;
        }
        *offset = offsets[glyph];
        *advance = advances[glyph];
    }

    static std::uint32_t wideSlot(std::uint32_t glyph)
    {
        static_assert(kWideSlots == 1u << (32 - 27));
        return (glyph * 0x9E3779B1u) >> 27;
    }

    // The advance of a glyph already measured under the font, size and
    // rotation last asked about, or -1.
    std::int32_t knownAdvance(std::uint32_t glyph) const
    {
        if (glyph < kSlots)
            return known[glyph] ? advances[glyph] : -1;
        const std::uint32_t slot = wideSlot(glyph);
        return wideGlyph[slot] == glyph ? wideAdvances[slot] : -1;
    }

    // The advance of a glyph under the font and size last asked about, for
    // lines whose glyphs share them at rotation 0 (offset 0).
    [[gnu::always_inline]] std::int32_t advanceOf(std::uint32_t glyph)
    {
        if (glyph < kSlots && known[glyph]) [[likely]]
            return advances[glyph];
        std::int32_t offset, advance;
        get(font, glyph, size, rotation, &offset, &advance);
        return advance;
    }
};

// The advances of the last font and size a plain run was written in, kept
// per thread from one line to the next (a paragraph's lines share a few
// dozen glyphs). They stay valid while no font has been destroyed (so the
// address still names the same font) and the font's metrics are those they
// were read from.
struct KeptAdvances {
    GlyphMetricsMemo memo;
    std::uint64_t destroyed = ~std::uint64_t(0);
    const void* hmtx = nullptr;
    const void* hmtxReader = nullptr;
    std::int32_t unitsPerEm = 0;

    GlyphMetricsMemo& forFont(const tykFont* font)
    {
        std::uint64_t now = tykFontsDestroyed();
        const void* metrics = font ? font->hmtx : nullptr;
        const void* reader = font ? font->hmtxReader : nullptr;
        std::int32_t units = font ? font->unitsPerEm : 0;
        if (now != destroyed || metrics != hmtx || reader != hmtxReader || units != unitsPerEm) {
            memo.rotation = -1;  // the next look-up starts afresh
            destroyed = now;
            hmtx = metrics;
            hmtxReader = reader;
            unitsPerEm = units;
        }
        return memo;
    }
};

class Encoder {
public:
    Encoder(tykGlyphBuffer* b, tykGlyphLine* l, std::uint32_t total) : buffer(b), line(l), decoder(l), total(total)
    {
        decoder.quiet = true;
    }

    tykGlyphBuffer* buffer;
    tykGlyphLine* line;
    // Every glyph of the line has line level 0 (set before the opcodes are written).
    bool levelsZero = false;
    tykLineDecoder decoder;
    std::uint64_t total;
    std::uint64_t glyphsDone = 0;
    bool stopped = false;
    tykLineEvent events[2];
    std::int32_t last17 = 0, last19 = 0, last21 = 0;
    bool have17 = false, have19 = false, have21 = false;
    // The one walk of a plain run (see encodeFused) writes into more room
    // than the line is first given: the room the line must fit.
    std::uint32_t firstBytes = 0, firstOperands = 0;

    bool reserve(std::uint32_t bytes, std::uint32_t operands)
    {
        if (std::uint64_t(line->opcodeCount) + bytes + 1 <= line->opcodeCapacity &&
            std::uint64_t(line->operandCount) + operands <= line->operandCapacity)
            return !stopped;
        return reserveMore(bytes, operands);
    }

    bool reserveMore(std::uint32_t bytes, std::uint32_t operands)
    {
        if (stopped)
            return false;
        // One byte always stays free for the end opcode. The estimates
        // extrapolate from the share of glyphs written so far; growing by at
        // least half keeps the copying linear when an estimate falls short.
        std::int64_t done = std::int64_t(glyphsDone);
        std::int64_t n = std::int64_t(total);
        std::uint64_t needBytes = std::uint64_t(line->opcodeCount) + bytes + 1;
        if (needBytes > line->opcodeCapacity) {
            std::int64_t count = line->opcodeCount;
            std::int64_t estimate = done ? n * (11 * count - 88) / (10 * done) + 8 : (16 * n - 16) / 10 + 8;
            std::uint64_t capacity = std::max<std::uint64_t>({std::uint64_t(std::max<std::int64_t>(estimate, 0)),
                                                             needBytes + 6, line->opcodeCapacity / 2 * 3});
            if (capacity > 0xFFFFFFF0u ||
                !grow(reinterpret_cast<void**>(&line->opcodes), capacity, 1, line->opcodeCount, kInlineOpcodes)) {
                tykSetStatus(&buffer->status, kBytesGrow);
                stopped = true;
                return false;
            }
            line->opcodeCapacity = std::uint32_t(capacity);
        }
        std::uint64_t needOperands = std::uint64_t(line->operandCount) + operands;
        if (needOperands > line->operandCapacity) {
            std::int64_t count = line->operandCount;
            std::int64_t estimate = done ? n * (5 * count - 20) / (10 * done) + 4 : 4;
            std::uint64_t capacity = std::max<std::uint64_t>({std::uint64_t(std::max<std::int64_t>(estimate, 0)),
                                                             needOperands + 6, line->operandCapacity / 2 * 3});
            if (capacity > 0x0FFFFFF0u || !grow(reinterpret_cast<void**>(&line->operands), capacity,
                                                 sizeof(std::uintptr_t), line->operandCount, kInlineOperands)) {
                tykSetStatus(&buffer->status, kOperandsGrow);
                stopped = true;
                return false;
            }
            line->operandCapacity = std::uint32_t(capacity);
        }
        return true;
    }

    // Room for the whole line up front, so that a line of ordinary text is
    // written without growing; a failure is reported as growing would.
    void presize(std::uint64_t bytes, std::uint64_t operands)
    {
        if (bytes > line->opcodeCapacity && bytes <= 0xFFFFFFF0u) {
            if (!grow(reinterpret_cast<void**>(&line->opcodes), bytes, 1, line->opcodeCount, kInlineOpcodes)) {
                tykSetStatus(&buffer->status, kBytesGrow);
                stopped = true;
                return;
            }
            line->opcodeCapacity = std::uint32_t(bytes);
        }
        if (operands > line->operandCapacity && operands <= 0x0FFFFFF0u) {
            if (!grow(reinterpret_cast<void**>(&line->operands), operands, sizeof(std::uintptr_t), line->operandCount,
                      kInlineOperands)) {
                tykSetStatus(&buffer->status, kOperandsGrow);
                stopped = true;
                return;
            }
            line->operandCapacity = std::uint32_t(operands);
        }
    }

    // An array of count entries of size in place of block, which holds used
    // of them; one in the record's block (flag) is copied out of it.
    bool grow(void** block, std::uint64_t count, std::size_t size, std::uint32_t used, std::uint32_t flag)
    {
        if (line->flags & flag) {
            void* moved = tykAlloc(line->memory, count * size);
            if (!moved)
                return false;
            std::memcpy(moved, *block, std::size_t(used) * size);
            line->flags &= ~flag;
            *block = moved;
            return true;
        }
        void* grown = *block ? tykRealloc(line->memory, *block, count * size) : tykAlloc(line->memory, count * size);
        if (!grown)
            return false;
        *block = grown;
        return true;
    }

    // Writes one opcode with its operand bytes or words and runs it through the decoder.
    [[gnu::always_inline]] void write(std::uint8_t code, const std::uintptr_t* operands = nullptr, std::uint32_t n = 0,
               const std::uint8_t* extra = nullptr, std::uint32_t extraCount = 0)
    {
        if (!reserve(1 + extraCount, n))
            return;
        line->opcodes[line->opcodeCount++] = code;
        for (std::uint32_t i = 0; i < extraCount; i++)
            line->opcodes[line->opcodeCount++] = extra[i];
        for (std::uint32_t i = 0; i < n; i++)
            line->operands[line->operandCount++] = operands[i];
        // The decoder takes the opcode as written, without reading it back.
        decoder.op = line->opcodeCount;
        decoder.operand = line->operandCount;
        if (!decoder.done) {
            tykLineDecoder::GivenOperands in{n ? operands[0] : 0,
                                             extraCount == 2 ? std::uint32_t(extra[0]) << 8 | extra[1] : 0};
            decoder.execute(code, in, events);
        }
    }
    [[gnu::always_inline]] void writeWord(std::uint8_t code, std::int64_t value)
    {
        std::uintptr_t word = static_cast<std::uint32_t>(wrap32(value));
        write(code, &word, 1);
    }

    tykGlyphLineState& s() { return decoder.s; }

    void setState(std::int32_t& held, std::int32_t value, std::uint8_t code)
    {
        if (held != value)
            writeWord(code, value);
    }

    void moveTo(std::int64_t x, std::int64_t y, bool insideAtom)
    {
        std::int64_t d = x - s().x;
        if (d != 0) {
            if (insideAtom) {
                if (have19 && d == last19)
                    write(20);
                else {
                    writeWord(19, d);
                    last19 = wrap32(d);
                    have19 = true;
                }
            } else if (have17 && d == -std::int64_t(last17)) {
                write(18);
            } else {
                writeWord(17, d);
                last17 = wrap32(d);
                have17 = true;
            }
        }
        std::int64_t dy = y - s().y;
        if (dy != 0) {
            if (have21 && dy == -std::int64_t(last21))
                write(22);
            else {
                writeWord(21, dy);
                last21 = wrap32(dy);
                have21 = true;
            }
        }
    }

    // Makes the decoder's open atom match a before its closing boundary.
    void describe(const Atom& a)
    {
        setState(s().atomLeft, wrap32(a.left), 6);
        setState(s().atomFirst, a.firstCharacter, 7);
        setState(s().atomMiddle, wrap32(a.middle), 8);
        setState(s().atomRight, wrap32(a.right), 9);
        setState(s().atomEnd, a.endCharacter, 10);
        setState(s().atomLevel, a.level, 11);
        if (s().atomStartWord != a.startWord)
            write(a.startWord ? 2 : 3);
        if (s().atomEndWord != a.endWord)
            write(a.endWord ? 4 : 5);
    }

    // Writes a glyph opcode (with its boundary unless it is 23) for a glyph
    // the encoder has measured: the decoder places it with those metrics,
    // which are what it would read from the font under the state just set.
    void writeGlyph(std::uint8_t code, std::uint32_t glyph, std::int32_t offset, std::int32_t advance)
    {
        std::uint32_t extra = code < 28 ? 2 : 0;
        if (!reserve(1 + extra, 0))
            return;
        line->opcodes[line->opcodeCount++] = code;
        if (extra) {
            line->opcodes[line->opcodeCount++] = std::uint8_t(glyph >> 8);
            line->opcodes[line->opcodeCount++] = std::uint8_t(glyph);
        }
        decoder.op = line->opcodeCount;
        if (decoder.done)
            return;
        if (code != 23)
            decoder.boundary(&events[0]);
        decoder.place(glyph, offset, advance, &events[1]);
    }

    void glyphState(const tykGlyph& g, std::int32_t step)
    {
        tykFont* font = tykGlyphFont(g);
        if (s().font != font) {
            std::uintptr_t word = reinterpret_cast<std::uintptr_t>(font);
            write(12, &word, 1);
        }
        setState(s().size, tykGlyphFontSize(g), 13);
        setState(s().characterStep, step, 1);
        setState(s().rotation, std::int32_t(tykGlyphRotation(g)), 14);
        setState(s().renderMode, std::int32_t(tykGlyphRenderMode(g)), 15);
        setState(s().colour, std::int32_t(tykGlyphColour(g)), 16);
    }
};

// L2 reordering of [first, end) by lineLevel, into visual order.
void visualOrder(const tykGlyphView& b, std::uint32_t first, std::uint32_t end, std::vector<std::uint32_t>* order)
{
    order->resize(end - first);
    std::uint32_t* out = order->data();
    std::uint32_t highest = 0, lowestOdd = 0xFF;
    for (std::uint32_t i = first; i < end; i++) {
        out[i - first] = i;
        std::uint32_t l = tykGlyphLineLevel(b[i]);
        highest = std::max(highest, l);
        if (l & 1)
            lowestOdd = std::min(lowestOdd, l);
    }
    for (std::uint32_t level = highest; level >= lowestOdd && level > 0; level--) {
        std::size_t i = 0;
        while (i < order->size()) {
            if (tykGlyphLineLevel(b[(*order)[i]]) < level) {
                i++;
                continue;
            }
            std::size_t j = i;
            while (j < order->size() && tykGlyphLineLevel(b[(*order)[j]]) >= level)
                j++;
            std::reverse(order->begin() + std::ptrdiff_t(i), order->begin() + std::ptrdiff_t(j));
            i = j;
        }
    }
}

std::uint32_t clusterStartOf(const tykGlyphView& b, std::uint32_t i, std::uint32_t first)
{
    while (i > first && !tykGlyphClusterStart(b.boundary(i)))
        i--;
    return i;
}

std::uint32_t clusterEndOf(const tykGlyphView& b, std::uint32_t i, std::uint32_t end)
{
    i++;
    while (i < end && !tykGlyphClusterStart(b.boundary(i)))
        i++;
    return i;
}

using LineMap = std::unordered_map<const tykGlyphBuffer*, tykGlyphLine*>;

thread_local std::uint64_t flatEncoded = 0;  // lines encoded in logical order

// Characters, word marks and level of the atom of cluster [cluster, end).
inline void describeCluster(const tykGlyphView& view, Atom* atom, std::uint32_t cluster, std::uint32_t end)
{
    const tykGlyphAux& startBoundary = view.boundary(cluster);
    const tykGlyphAux& endBoundary = view.boundary(end);
    atom->firstCharacter = std::int32_t(tykGlyphCharacterIndex(startBoundary));
    atom->endCharacter = std::int32_t(tykGlyphCharacterIndex(endBoundary));
    atom->startWord = std::int32_t(tykGlyphWordBoundary(startBoundary));
    atom->endWord = std::int32_t(tykGlyphWordBoundary(endBoundary));
    atom->level = std::int32_t(tykGlyphLineLevel(view[cluster]));
    atom->middle = (atom->left + atom->right) / 2;
}

// Where the glyph goes and its extent across the pen, moving the pen on.
struct PlacedGlyph {
    std::int64_t x, y, left, right;
};
[[gnu::always_inline]] inline PlacedGlyph placeAtPen(const tykGlyph& g, std::int64_t* penX, std::int64_t* penY)
{
    // Every field is read before anything is stored (a store could otherwise
    // alias them and force reloads).
    const tykGlyphAttr& a = *g.attr;
    std::int64_t leading = a.leadingSpace, trailing = g.trailingSpace;
    std::int64_t x = *penX + leading + a.xPlacement;
    std::int64_t y = *penY + a.yPlacement + a.baselineOffset;
    PlacedGlyph p{x, y, x - a.extentBefore, x + trailing + g.extentAfter};
    *penX += leading + g.advance + trailing;
    *penY += a.yAdvance;
    return p;
}

// The caret positions of ligatures met lately (font units), kept per thread:
// a paragraph's lines meet the same few ligatures again and again. Entries
// stay valid while no font has been destroyed (so an address still names
// the same font) and the font's caret table and units are those they were
// read from.
struct KeptCarets {
    static constexpr std::uint32_t kMost = 8;  // carets of an entry
    static constexpr std::uint32_t kSlots = 32;
    struct Entry {
        const tykFont* font = nullptr;
        const void* gdef = nullptr;
        std::int32_t unitsPerEm = 0;
        std::uint32_t glyph = 0, count = 0;  // count: carets asked for
        bool found = false;                  // the font gave them all without error
        std::int32_t carets[kMost];
    };
    std::uint64_t destroyed = ~std::uint64_t(0);
    Entry entries[kSlots];

    // The count carets of glyph in font, or nothing when the font has none
    // (or not that many, or an error reading them).
    const std::int32_t* find(tykFont* font, std::uint32_t glyph, std::uint32_t count)
    {
        std::uint64_t now = tykFontsDestroyed();
        if (now != destroyed) {
            for (Entry& e : entries)
                e.font = nullptr;
            destroyed = now;
        }
        Entry& e = entries[(glyph ^ (reinterpret_cast<std::uintptr_t>(font) >> 6)) & (kSlots - 1)];
        if (e.font != font || e.gdef != font->gdef || e.unitsPerEm != font->unitsPerEm || e.glyph != glyph ||
            e.count != count) {
            tykStatus status = 0;
            std::int32_t n = tykFontLigatureCarets(&status, font, glyph, e.carets, count);
            e.font = font;
            e.gdef = font->gdef;
            e.unitsPerEm = font->unitsPerEm;
            e.glyph = glyph;
            e.count = count;
            e.found = n == std::int32_t(count) && status == 0 && font->unitsPerEm > 0;
        }
        return e.found ? e.carets : nullptr;
    }
};

KeptCarets& keptCarets()
{
    thread_local KeptCarets kept;
    return kept;
}

// The edges of a ligature's components over [left, right], its glyph at
// glyphX: at the font's carets (design units at size) when it gives them
// all, else at equal fractions of the extent; each cut kept between the one
// before and right. cuts holds components + 1 edges.
inline void ligatureCuts(std::int64_t* cuts, std::uint32_t components, std::int64_t left, std::int64_t right,
                         std::int64_t glyphX, const std::int32_t* carets, std::int32_t size, std::int32_t unitsPerEm)
{
    const std::int64_t extent = right - left;
    cuts[0] = left;
    for (std::uint32_t c = 1; c < components; c++) {
        std::int64_t at = !carets ? left + extent * c / components
                                  : glyphX + std::int64_t(carets[c - 1]) * size / unitsPerEm;
        cuts[c] = std::clamp(at, cuts[c - 1], right);
    }
    cuts[components] = right;
}

// Adds the atom of cluster [cluster, end) (its glyph at glyphX when it is
// one glyph): a ligature standing for several characters splits at its
// carets into one atom per component, the first holding the glyph.
void addAtom(tykGlyphBuffer* buffer, const tykGlyphView& view, const Atom& atom, std::uint32_t cluster,
             std::uint32_t end, std::int64_t glyphX, std::vector<Atom>* out)
{
    std::vector<Atom>& atoms = *out;
    std::uint32_t components = view[cluster].attr->components >> 16;
    if (end - cluster == 1 && components > 1) {
        tykFont* font = tykGlyphFont(buffer, cluster);
        // A ligature of a few components (the usual ones) takes its carets
        // from the kept ones and its cuts from the stack.
        const bool few = components - 1 <= KeptCarets::kMost;
        const std::int32_t* caretValues = nullptr;
        std::vector<std::int32_t> carets;
        if (font && few) {
            caretValues = keptCarets().find(font, tykGlyphCode(buffer, cluster), components - 1);
        } else if (font) {
            try {
                carets.resize(components - 1);
            } catch (...) {
                tykSetStatus(&buffer->status, kCaretArray);
            }
            tykStatus status = 0;
            std::int32_t n = carets.empty() ? -1
                                            : tykFontLigatureCarets(&status, font, tykGlyphCode(buffer, cluster),
                                                                    carets.data(), components - 1);
            if (n == std::int32_t(components - 1) && status == 0 && font->unitsPerEm > 0)
                caretValues = carets.data();
        }
        std::int64_t characters = atom.endCharacter - atom.firstCharacter;
        std::int64_t fewCuts[KeptCarets::kMost + 2];
        std::vector<std::int64_t> manyCuts;
        if (!few)
            manyCuts.resize(components + 1);
        std::int64_t* cuts = few ? fewCuts : manyCuts.data();
        ligatureCuts(cuts, components, atom.left, atom.right, glyphX, caretValues, tykGlyphFontSize(buffer, cluster),
                     caretValues ? font->unitsPerEm : 1);
        bool rtl = atom.level & 1;
        for (std::uint32_t v = 0; v < components; v++) {
            std::uint32_t c = rtl ? components - 1 - v : v;  // component shown at visual slot v
            Atom part = atom;
            part.left = cuts[v];
            part.right = cuts[v + 1];
            part.middle = (part.left + part.right) / 2;
            part.firstCharacter = std::int32_t(atom.firstCharacter + characters * c / components);
            part.endCharacter = std::int32_t(atom.firstCharacter + characters * (c + 1) / components);
            part.startWord = c == 0 ? atom.startWord : 0;
            part.endWord = c + 1 == components ? atom.endWord : 0;
            if (v > 0)
                part.firstItem = part.endItem = atom.endItem;
            else
                part.endItem = atom.endItem;
            atoms.push_back(part);
        }
    } else {
        atoms.push_back(atom);
    }
}

// The atoms of a line shown in logical order (no odd line level), straight
// from the glyphs: one per cluster (or ligature component), its glyphs'
// items numbered from first.
void plainAtoms(tykGlyphBuffer* buffer, const tykGlyphView& view, std::uint32_t first, std::uint32_t lineEnd,
                std::int64_t penX, std::int64_t penY, std::vector<Atom>* atoms)
{
    for (std::uint32_t cluster = first; cluster < lineEnd;) {
        Atom atom{cluster - first, 0, INT64_MAX, 0, INT64_MIN, 0, 0, 0, 0, 0};
        std::uint32_t end = cluster;
        std::int64_t glyphX = 0;
        do {
            PlacedGlyph p = placeAtPen(view[end], &penX, &penY);
            if (end == cluster)
                glyphX = p.x;
            atom.left = std::min(atom.left, p.left);
            atom.right = std::max(atom.right, p.right);
            end++;
        } while (end < lineEnd && !tykGlyphClusterStart(view.boundary(end)));
        atom.endItem = end - first;
        describeCluster(view, &atom, cluster, end);
        if (end - cluster == 1 && (view[cluster].attr->components >> 16) > 1)
            addAtom(buffer, view, atom, cluster, end, glyphX, atoms);
        else
            atoms->push_back(atom);
        cluster = end;
    }
}

// Zero-width atoms are held and placed where the next atom with width
// begins: halfway from the previous atom's right edge to it.
void placeZeroWidthAtoms(std::vector<Atom>& atoms)
{
    std::size_t heldFrom = 0;
    bool holding = false;
    const Atom* previous = nullptr;
    for (std::size_t a = 0; a <= atoms.size(); a++) {
        bool zero = a < atoms.size() && atoms[a].right <= atoms[a].left;
        if (zero) {
            if (!holding) {
                heldFrom = a;
                holding = true;
            }
            continue;
        }
        if (holding) {
            std::int64_t at;
            if (a < atoms.size()) {
                at = previous ? (previous->right + atoms[a].left) / 2 : atoms[a].left;
                if (previous)
                    atoms[a].left = at;
            } else {
                at = previous ? previous->right : atoms[heldFrom].left;
            }
            for (std::size_t h = heldFrom; h < a; h++)
                atoms[h].left = atoms[h].middle = atoms[h].right = at;
            holding = false;
        }
        if (a < atoms.size())
            previous = &atoms[a];
    }
}

// The items of a line in logical order, placed as they are asked for (each
// once, in order).
struct PlainItems {
    const tykGlyphView& view;
    std::uint32_t first;
    std::int64_t penX, penY;
    [[gnu::always_inline]] Item operator()(std::uint32_t k)
    {
        PlacedGlyph p = placeAtPen(view[first + k], &penX, &penY);
        return {first + k, p.x, p.y};
    }
};

struct ListedItems {
    const std::vector<Item>& items;
    Item operator()(std::uint32_t k) const { return items[k]; }
};

// Writes the opcodes of the atoms and their items.
template <class Items>
void writeStream(Encoder& enc, tykGlyphBuffer* buffer, const tykGlyphView& view, const std::vector<Atom>& atoms,
                 Items itemAt, const LineMap& nested)
{
    GlyphMetricsMemo metrics;
    const Atom* open = nullptr;
    for (const Atom& atom : atoms) {
        bool boundaryDone = false;
        for (std::uint32_t k = atom.firstItem; k < atom.endItem; k++) {
            const Item item = itemAt(k);
            std::uint32_t i = item.index;
            const tykGlyph& g = view[i];
            std::uint32_t kind = tykGlyphKind(g);
            bool firstOfAtom = !boundaryDone;
            if (kind == tykGlyphGraphic || kind == tykGlyphGroup || (kind != tykGlyphSkipped && !tykGlyphInvisible(g))) {
                std::int32_t step = atom.endItem - atom.firstItem == 1 ? atom.endCharacter - atom.firstCharacter : 1;
                std::int32_t offset = 0, advance = 0;
                std::uint32_t glyph = g.code & 0xFFFF;
                bool isGlyph = kind != tykGlyphGraphic && kind != tykGlyphGroup;
                if (isGlyph) {
                    enc.glyphState(g, step);
                    metrics.get(tykGlyphFont(g), glyph, tykGlyphFontSize(g), std::int32_t(tykGlyphRotation(g)),
                                &offset, &advance);
                } else {
                    enc.setState(enc.s().rotation, std::int32_t(tykGlyphRotation(buffer, i)), 14);
                    enc.setState(enc.s().renderMode, std::int32_t(tykGlyphRenderMode(buffer, i)), 15);
                    enc.setState(enc.s().colour, std::int32_t(tykGlyphColour(buffer, i)), 16);
                }
                enc.moveTo(item.x - offset, item.y, !firstOfAtom);
                if (firstOfAtom) {
                    if (open)
                        enc.describe(*open);
                    open = &atom;
                    boundaryDone = true;
                    if (isGlyph)
                        enc.writeGlyph(glyph < 228 ? std::uint8_t(28 + glyph) : 27, glyph, offset, advance);
                    else
                        enc.write(26);
                } else if (isGlyph) {
                    enc.writeGlyph(23, glyph, offset, advance);
                }
                if (kind == tykGlyphGraphic) {
                    enc.writeWord(24, tykGlyphCode(buffer, i));
                } else if (kind == tykGlyphGroup) {
                    auto found = nested.find(tykGlyphGroupContent(buffer, i));
                    std::uintptr_t word =
                        reinterpret_cast<std::uintptr_t>(found != nested.end() ? found->second : nullptr);
                    enc.write(25, &word, 1);
                }
            }
            enc.glyphsDone++;
        }
        if (!boundaryDone) {
            if (open)
                enc.describe(*open);
            open = &atom;
            enc.write(26);
        }
    }
    if (open) {
        enc.describe(*open);
        enc.write(26);
    }
}

thread_local std::uint64_t settledLigatures = 0;  // ligatures the settled loop wrote
thread_local std::uint64_t runEncoded = 0;       // lines written by the one-walk encoder
thread_local std::uint64_t plainRunEncoded = 0;  // of them, plain runs

// A plain run: every glyph of [first, lineEnd) a cluster of its own (a
// ligature split at its carets included), visible, and in one font, size,
// colour and render mode at rotation 0. Such a line is written by the one
// walk with the glyph state set once, the advances read from a table for
// that font and size kept from line to line, and no cluster or kind tests
// per glyph. What a glyph is compared with: the line's first glyph.
struct PlainHead {
    std::uintptr_t font;
    std::uint64_t looks;  // render mode and colour, as one word
    std::int32_t fontSize;

    explicit PlainHead(const tykGlyph& head)
        : font(reinterpret_cast<std::uintptr_t>(head.owner)), looks(looksOf(head)), fontSize(head.fontSize)
    {
    }
    static std::uint64_t looksOf(const tykGlyph& g)
    {
        static_assert(offsetof(tykGlyph, colour) == offsetof(tykGlyph, renderMode) + sizeof g.renderMode);
        std::uint64_t looks;
        std::memcpy(&looks, &g.renderMode, sizeof looks);
        return looks;
    }
};

// What keeps a line from being a plain run, its cluster starts aside (a
// skipped glyph, a group or graphic, an invisible or turned glyph, or another
// font, size, colour or render mode than the head's), in two parts: what is
// compared glyph by glyph (faceMismatch: not 0 when the font, size, colour or
// render mode differs, one sum of differences without a branch), and what is
// gathered over the line and tested once (kindMismatch: the kinds met, as
// bits 1 << kind, and the glyphs' bits or'ed together).
[[gnu::always_inline]] inline std::uint64_t faceMismatch(const tykGlyph& g, const PlainHead& head)
{
    return (reinterpret_cast<std::uintptr_t>(g.owner) ^ head.font) | (PlainHead::looksOf(g) ^ head.looks) |
           std::uint32_t(g.fontSize ^ head.fontSize);
}

inline std::uint64_t kindMismatch(std::uint32_t kinds, std::uint32_t bits)
{
    constexpr std::uint32_t kNotPlainKinds = 1u << tykGlyphSkipped | 1u << tykGlyphGroup | 1u << tykGlyphGraphic;
    constexpr std::uint32_t kInvisibleOrTurned = 1u << 29 | 7u << 17;  // the invisible and rotation bits
    static_assert(tykGlyphGraphic < 8);
    return (kinds & kNotPlainKinds) | (bits & kInvisibleOrTurned);
}

// A line taken to be a plain run at level 0 (as most lines of a paragraph
// of one font are) is written in one walk that also does what
// setLineLevels does for it: every glyph the walk meets has its line level
// set to 0, and what decides whether the line is such a run (the glyphs'
// kinds, levels, flags, font, size, colour and render mode, their cluster
// starts) is gathered as it goes and tested once at the end. A line that
// turns out otherwise is thrown away and written by the usual route, which
// sets its levels afresh (the walk asks level 0 of the trailing
// whitespace too, which a line sets to the paragraph's level whatever it
// was, so such a line also goes the usual way). Gathering is or-ing the
// first four words of every glyph (its code, bits, render mode and colour)
// taken exclusive-or with the head's together, in one vector so that the
// walk's own registers stay free: a field is the head's on every glyph when
// none of its bits is set there; the bits set on some glyph are the head's
// with those. The font and size are gathered the same way.
struct PlainWatch {
    using Lanes = std::uint32_t __attribute__((vector_size(16)));
    static constexpr std::uint32_t kLevelBits = 0x7Fu << 3, kLineLevelBits = 0x7Fu << 10;
    // The bits in which some glyph met differs from the head, and the head's.
    Lanes differ{}, head{};
    // The same for the size and the font, in one vector (see loadFace), so
    // that they take none of the walk's registers either.
    Lanes faceDiffer{}, faceHead{};
    std::uint32_t starts = tykAuxClusterStart;  // the boundaries before the glyphs, and'ed
    std::uintptr_t headFont = 0;
    std::int32_t headSize = 0;

    PlainWatch() = default;
    explicit PlainWatch(const tykGlyph& first)
        : head(load(first)), faceHead(loadFace(first)),
          headFont(reinterpret_cast<std::uintptr_t>(first.owner)),
          headSize(first.fontSize)
    {
    }
    static Lanes load(const tykGlyph& g)
    {
        static_assert(offsetof(tykGlyph, bits) == 4 && offsetof(tykGlyph, renderMode) == 8 &&
                      offsetof(tykGlyph, colour) == 12);
        Lanes v;
        std::memcpy(&v, &g.code, sizeof v);
        return v;
    }
    // The size in the first lane, the font from the third on.
    static Lanes loadFace(const tykGlyph& g)
    {
#if defined(__SSE2__) && UINTPTR_MAX > 0xFFFFFFFFu
        // Two loads straight into the vector's halves.
        const __m128d size = _mm_castsi128_pd(_mm_cvtsi32_si128(g.fontSize));
        return Lanes(_mm_castpd_si128(_mm_loadh_pd(size, reinterpret_cast<const double*>(&g.owner))));
#else
        Lanes v{};
        std::memcpy(&v, &g.fontSize, sizeof g.fontSize);
        std::memcpy(reinterpret_cast<unsigned char*>(&v) + 8, &g.owner, sizeof g.owner);
        return v;
#endif
    }
    // What the walk gathers, from another watch with the same head: a walk
    // gathers into a copy of these in locals, then puts them back.
    void gatheredFrom(const PlainWatch& from)
    {
        differ = from.differ;
        faceDiffer = from.faceDiffer;
        starts = from.starts;
    }
    // The gathered vectors to an array and them with the heads from it (a
    // loop of its own keeps them; the heads stay as they were put there).
    void lanesTo(Lanes* to) const
    {
        to[0] = differ, to[1] = faceDiffer;
    }
    void headsTo(Lanes* to) const
    {
        to[2] = head, to[3] = faceHead;
    }
    void lanesFrom(const Lanes* from)
    {
        differ = from[0], faceDiffer = from[1];
    }
    void lanesAndHeadsFrom(const Lanes* from)
    {
        lanesFrom(from);
        head = from[2], faceHead = from[3];
    }
    // Whether some glyph met had another render mode or colour (the last
    // two lanes of the first words), font or size (see loadFace) than the
    // head's: one test of the lanes that differ.
    bool otherLooks() const
    {
        constexpr Lanes kLooks = {0, 0, ~0u, ~0u};
        constexpr Lanes kFace = {~0u, 0, ~0u, sizeof(void*) > 4 ? ~0u : 0u};
        const Lanes other = (differ & kLooks) | (faceDiffer & kFace);
#if defined(__SSE2__)
        return _mm_movemask_epi8(_mm_cmpeq_epi32(__m128i(other), _mm_setzero_si128())) != 0xFFFF;
#else
        return (other[0] | other[1] | other[2] | other[3]) != 0;
#endif
    }
    // A glyph met by the walk, whose start boundary's index word is start.
    [[gnu::always_inline]] void take(tykGlyph& g, std::uint32_t start)
    {
        takeFace(g);
        starts &= start;
    }
    // The head itself, whose first words and face are the head's.
    [[gnu::always_inline]] void takeHead(tykGlyph& g, std::uint32_t start)
    {
        g.bits &= ~kLineLevelBits;
        starts &= start;
    }
    // The same but for its start boundary, which the caller sees to.
    [[gnu::always_inline]] void takeFace(tykGlyph& g)
    {
        differ |= load(g) ^ head;
        faceDiffer |= loadFace(g) ^ faceHead;
        g.bits &= ~kLineLevelBits;
    }
    // Whether this glyph alone keeps the line from being such a run (for
    // the walk's slower paths, which must not go on with such a glyph).
    bool foreign(const tykGlyph& g) const
    {
        const Lanes v = load(g);
        return ((v[2] ^ head[2]) | (v[3] ^ head[3])) != 0 ||
               ((reinterpret_cast<std::uintptr_t>(g.owner) ^ headFont) | std::uint32_t(g.fontSize ^ headSize)) != 0 ||
               foreignKind(g);
    }
    // The same for the head itself, whose looks and face are the head's.
    static bool foreignKind(const tykGlyph& g)
    {
        return (g.bits & kLevelBits) != 0 || kindMismatch(1u << (g.bits & 7), g.bits) != 0;
    }
    // Whether every glyph met makes the line a plain run at level 0.
    bool plain(const tykGlyphClosedView& view, std::uint32_t first, std::uint32_t end) const
    {
        // The bits set on some glyph's bits word.
        const std::uint32_t anyBits = head[1] | differ[1];
        if (otherLooks() || starts == 0 || (anyBits & kLevelBits) != 0)
            return false;
        std::uint32_t kinds = 1u << (anyBits & 7);
        if ((differ[1] & 7) != 0)
            for (std::uint32_t i = first; i < end; i++)
                kinds |= 1u << (view[i].bits & 7);
        return kindMismatch(kinds, anyBits) == 0;
    }
};

// The common glyphs of a plain run at level 0 in a closed buffer, a
// character each (see writeSettled), in a function of its own so that its
// few values stay in registers: each on the shared attribute record, with
// the boundary after it one character on and within the bounds. Each
// writes its opcode byte, after its word mark when that changes; when the
// atom before it is not settled (a justified space), the pen's move and
// that atom's edges come first, worked out from the glyph before. The
// decoder's end-of-word mark is the one at the start of the glyph before,
// read from its boundary, and whether the atom before is settled is where
// the loop stands: one copy of a glyph's step for each (kept apart by the
// constant the step takes), so that few values are live. It stops before a
// glyph it does not take, or where the stretch ends and no other follows
// (at the line's end, or with too little room left); run then holds where
// it stopped.
struct SettledRun {
    tykGlyph* g;                // the next glyph
    const tykGlyphAux* after;   // the boundary after it
    const tykGlyph* stop;       // the stretch's end
    const tykGlyph* lineStop;   // the line's end
    std::uint8_t* o;            // the next opcode byte
    std::uintptr_t* w;          // the next operand
    const std::uintptr_t* wordsFull;  // closing an atom needs w below this
    std::uint8_t* out;          // the opcode bytes, with byteRoom of them
    std::uint32_t byteRoom;
    std::int64_t pen;
    std::uint32_t expected;     // the index word (with the bits compared) the boundary after g must have
    std::int32_t lastMove;      // the last explicit move along the line
    bool open;                  // the atom before g is not settled
    PlainWatch::Lanes lanes[4]; // what the walk gathers, and the heads (see PlainWatch), when it watches
};

// What closing the settled walk's first atom writes beyond its edges (a
// line's first atom: the decoder starts from character 0 and no
// start-of-word mark).
struct SettledExtra {
    std::uint32_t codes;  // kFirst, kEnd, and a start-of-word opcode (2 or 3) from bit 8
    std::int32_t first, end;  // its characters
    static constexpr std::uint32_t kFirst = 1, kEnd = 2;
    // Bytes and operands they take.
    static constexpr std::uint32_t kMostBytes = 3, kMostWords = 2;
};

// A ligature met by the settled loop, and what writing it and the glyph
// after it leaves for the loop: the decoder's end-of-word mark and whether
// the atom left open is settled, in and out; the pen, the output, the
// operands and the last move, in and out, and the stretch's end (the next
// glyph must lie before it) are the loop's record's. The walk keeps
// one for its ligatures in its state (see Settled), the character step,
// level and extra opcodes in it.
struct SettledLigature {
    SettledRun* run;
    const tykGlyph* glyph;
    const tykGlyphAux* after;     // the boundary after it
    std::uint32_t startIndex;     // the index word of the boundary before it
    std::uint32_t step, level;
    // Not 0 when the atom it closes needs its move and edges written: that
    // atom's left edge, its glyph's font advance and its right edge. Out:
    // the same for the atom of the glyph after it.
    std::uint64_t unsettled;
    std::int64_t left, advance, right;
    std::uint32_t endWordNow;
    // What closing the open atom writes beyond its edges (see SettledExtra).
    SettledExtra extra;
};

// A plain run's glyphs written while the decoder stays settled: every atom
// so far described but for its word marks and right edge, its first glyph
// at its left edge with the font's advance, and no move across the line.
// The decoder's state is then a function of the open atom's left edge, its
// glyph's font advance and its right edge, so only the pen and the word
// mark are carried from glyph to glyph (those three are read again from the
// glyph before when they are needed); each glyph writes its opcode, the
// word mark of the atom it closes when that changes, and the pen move and
// edges of that atom only where its shaped advance, added space or extent
// differ from the font's. Positions are kept far from the 32-bit edges, so
// nothing wraps. A loop of its own, with only this state live, so that it
// stays in registers.
struct Settled {
    static constexpr std::int64_t kFar = std::int64_t(1) << 30;   // pen positions stay below this
    static constexpr std::int64_t kNear = std::int64_t(1) << 26;  // and font advances below this
    static_assert(kNear == GlyphMetricsMemo::kAtPenMost);
    std::int64_t left, advance, right;     // the open atom's edges and its glyph's font advance
    std::int32_t endWordNow, endWordOpen;  // the decoder's end-of-word mark, the open atom's
    // The opcode bytes and their room are the settled loop's record's (out
    // and byteRoom there).
    std::uintptr_t* operands;
    std::uint32_t wordRoom;
    // The settled loop's record, which the walk keeps its state in: of it
    // the pen, the next opcode byte and operand and the last explicit move
    // along the line (0: none yet) are the walk's, in and out.
    SettledRun run;
    // The record for the walk's ligatures: of it the decoder's character
    // step (unless it is 1, see writeSettled), its level (unless every glyph
    // is known to be at level 0: AtLevel) and the extra opcodes are the
    // walk's, in.
    SettledLigature lig;
};

// Where a stretch of glyphs from cluster on may end so that their records
// and the boundaries after them lie in one piece of memory each: anywhere in
// a closed buffer; before the gap of an open one (at least one glyph).
inline std::uint32_t contiguousEnd(const tykGlyphClosedView&, std::uint32_t, std::uint32_t end)
{
    return end;
}
inline std::uint32_t contiguousEnd(const tykGlyphView& view, std::uint32_t cluster, std::uint32_t end)
{
    if (view.gapSize == 0 || cluster >= view.gapStart)
        return end;
    return std::min(end, std::max(cluster + 1, view.gapStart - 1));
}

// Half of a sum known not to be negative, as the decoder halves it (its
// division rounds toward 0): a shift.
inline std::int64_t halfOfNonNegative(std::int64_t v) { return std::int64_t(std::uint64_t(v) >> 1); }

// Half of any sum as the decoder halves it (rounded toward 0), in shifts:
// a block the compiler takes to be seldom run may otherwise divide.
inline std::int64_t halfTowardZero(std::int64_t v) { return (v + std::int64_t(std::uint64_t(v) >> 63)) >> 1; }

// Writes a ligature standing alone in its cluster (placed at the pen, its
// components split at the carets as addAtom splits them) from the settled
// state, and the next glyph: the atom it closes, its opcode, its
// components' descriptions and boundaries, then the pen's move to the next
// glyph and the last component's edges and end character, which the general
// walk writes there, then the next glyph's word mark and opcode as the loop
// writes them (the decoder was settled again at it). The loop goes on after
// that glyph, whose atom is open. The next glyph must be one the loop takes
// as it is (else nothing is written and false returned: the general walk
// writes both). Fused: its end boundary must also start a cluster (see
// writeSettled).
template <bool AtLevel, bool Fused>
[[gnu::noinline, gnu::hot]] bool writeSettledLigature(SettledLigature* io, const GlyphMetricsMemo& metrics,
                                            const tykGlyphAttr* defaultAttr, std::uint8_t* const out,
                                            std::uint32_t byteRoom, std::uintptr_t* const words, std::uint32_t wordRoom)
{
    constexpr std::int64_t kFar = Settled::kFar, kNear = Settled::kNear;
    constexpr std::uint32_t kWordBit = 1u << 30;
    SettledRun* const run = io->run;
    const tykGlyph* const g = io->glyph;
    const tykGlyphAttr& attr = *g->attr;
    const std::uint32_t components = attr.components >> 16;
    if (components < 2 || components - 1 > KeptCarets::kMost ||
        (attr.leadingSpace | attr.xPlacement | attr.yPlacement | attr.baselineOffset | attr.yAdvance |
         attr.extentBefore) != 0 ||
        (!AtLevel && tykGlyphLineLevel(*g) != io->level))
        return false;
    tykFont* const font = tykGlyphFont(*g);
    const std::uint32_t glyph = g->code & 0xFFFF;
    const std::int64_t fontAdvance = metrics.knownAdvance(glyph);
    if (!font || font != metrics.font || g->fontSize != metrics.size || metrics.rotation != 0 || fontAdvance < 0 ||
        fontAdvance >= kNear)
        return false;
    // Its characters, split over the components as addAtom splits them; the
    // first component's share is the decoder's step.
    const std::uint32_t step = io->step;
    const std::int64_t first = io->startIndex & tykAuxIndexMask, end = io->after->index & tykAuxIndexMask;
    const std::int64_t characters = end - first;
    // characters / components == step, with characters not negative: the
    // remainder characters - step * components lies in [0, components).
    if (std::uint64_t(characters - std::int64_t(step) * components) >= components)
        return false;
    const std::int64_t pen = run->pen, trailing = g->trailingSpace, extent = g->extentAfter;
    if ((std::uint64_t(pen) | std::uint64_t(trailing + extent - 1)) >= std::uint64_t(kFar))
        return false;
    std::int64_t cuts[KeptCarets::kMost + 2];
    const std::int32_t* carets = keptCarets().find(font, g->code, components - 1);
    if (!carets) {
        // Equal shares of its width (in [1, kFar], checked above), as
        // ligatureCuts makes them: each lies between the one before and the
        // right edge, and every component has width when the ligature is at
        // least as wide as it has components (else the shares cannot all be).
        const std::uint64_t width = std::uint64_t(trailing + extent);
        if (width < components)
            return false;  // a component without width is held by the general walk
        // (Most ligatures have two or three components: those shares are
        // worked out without a division.)
        cuts[0] = pen;
        if (components == 2) {
            cuts[1] = pen + std::int64_t(width / 2);
        } else if (components == 3) {
            cuts[1] = pen + std::int64_t(width / 3);
            cuts[2] = pen + std::int64_t(width * 2 / 3);
        } else {
            for (std::uint32_t c = 1; c < components; c++)
                cuts[c] = pen + std::int64_t(width * c / components);
        }
        cuts[components] = pen + std::int64_t(width);
    } else {
        ligatureCuts(cuts, components, pen, pen + trailing + extent, pen, carets, g->fontSize, font->unitsPerEm);
        for (std::uint32_t c = 0; c < components; c++)
            if (cuts[c + 1] <= cuts[c])
                return false;  // a component without width is held by the general walk
    }
    // The next glyph, as the loop will check it.
    const tykGlyph* const n = g + 1;
    const std::int64_t nextPen = pen + g->advance + trailing;
    if (n == run->stop || (n->code & 0xFFFF) >= GlyphMetricsMemo::kSlots)
        return false;
    const std::int64_t nextAdvance = metrics.atPen[n->code & 0xFFFF];
    constexpr std::uint32_t kStart = Fused ? std::uint32_t(tykAuxClusterStart) : 0u;
    if (!(n->attr == defaultAttr && (AtLevel || tykGlyphLineLevel(*n) == io->level) &&
          (io->after[1].index & (tykAuxIndexMask | kStart)) == ((std::uint32_t(end) + step) | kStart) &&
          (std::uint64_t(nextPen) | std::uint64_t(std::int64_t(n->trailingSpace) + n->extentAfter - 1) |
           std::uint64_t(nextAdvance) << 4) < std::uint64_t(kFar)))
        return false;
    // Room for all of it, and for the next glyph after it.
    std::uint8_t* o = run->o;
    // The next operand goes at w.
    std::uintptr_t* w = run->w;
    if (std::uint64_t(o - out) + 25 + SettledExtra::kMostBytes + 5 * components + 8 > byteRoom ||
        std::uint64_t(w - words) + 12 + SettledExtra::kMostWords + 4 * components > wordRoom)
        return false;

    std::int32_t lastMove = run->lastMove;
    auto move = [&](std::int64_t d) __attribute__((always_inline)) {
        if (d == -std::int64_t(lastMove)) {
            *o++ = 18;
        } else {
            *o++ = 17;
            *w++ = static_cast<std::uint32_t>(std::int32_t(d));
            lastMove = std::int32_t(d);
        }
    };
    auto word = [&](std::uint8_t code, std::int64_t value) __attribute__((always_inline)) {
        *o++ = code;
        *w++ = static_cast<std::uint32_t>(std::int32_t(value));
    };
    // The same for a value known to lie in [0, 2^32), which is its own
    // operand: the cuts and their middles (between the pen and the right
    // edge, both below twice the far limit) and character indexes.
    auto edge = [&](std::uint8_t code, std::int64_t value) __attribute__((always_inline)) {
        *o++ = code;
        *w++ = std::uintptr_t(value);
    };
    // The sums halved below are of the pen, the next glyph's pen, the font's
    // advance and the cuts, none of which is negative (checked above; the
    // cuts lie between the pen and the right edge).
    const auto half = halfOfNonNegative;
    // The atom it closes, as the loop closes one: its left edge and font
    // advance are not negative either (see closeAtom in writeSettled); its
    // middle is halved as the decoder halves it.
    if (io->unsettled != 0) {
        const std::int64_t l = io->left, a = io->advance, r = io->right;
        std::int64_t decodedRight = l + a;
        if (const std::int64_t d = pen - decodedRight; d != 0) {
            move(d);
            decodedRight = half(d + 2 * decodedRight);
        }
        if (io->extra.codes & SettledExtra::kFirst)
            edge(7, io->extra.first);
        if (const std::int64_t middle = halfTowardZero(l + r); l + half(a) != middle)
            word(8, middle);
        if (decodedRight != r)
            word(9, r);
        if (io->extra.codes & SettledExtra::kEnd)
            edge(10, io->extra.end);
        if (io->extra.codes >> 8)
            *o++ = std::uint8_t(io->extra.codes >> 8);
    }
    std::uint32_t endWordNow = io->endWordNow;
    if (const std::uint32_t mark = io->startIndex & kWordBit; endWordNow != mark) {
        *o++ = mark ? 4 : 5;
        endWordNow = mark;
    }
    if (glyph < 228) {
        *o++ = std::uint8_t(28 + glyph);
    } else {
        *o++ = 27;
        *o++ = std::uint8_t(glyph >> 8);
        *o++ = std::uint8_t(glyph);
    }
    // The decoder now has the glyph's atom from the pen to x, its end
    // character one step on: the first component but for its middle, right
    // edge and end-of-word mark.
    const std::int64_t x = pen + fontAdvance;
    if (pen + half(fontAdvance) != half(cuts[0] + cuts[1]))
        edge(8, half(cuts[0] + cuts[1]));
    if (x != cuts[1])
        edge(9, cuts[1]);
    if (endWordNow != 0) {
        *o++ = 5;
        endWordNow = 0;
    }
    *o++ = 26;
    // The components between, each an atom of no glyph opened at x.
    std::int64_t atomEnd = first + step;
    for (std::uint32_t c = 1; c + 1 < components; c++) {
        if (x != cuts[c])
            edge(6, cuts[c]);
        if (x != half(cuts[c] + cuts[c + 1]))
            edge(8, half(cuts[c] + cuts[c + 1]));
        if (x != cuts[c + 1])
            edge(9, cuts[c + 1]);
        // (Three components, the most common count with one between, by a
        // constant.)
        const std::int64_t share = components == 3 ? characters * 2 / 3 : characters * (c + 1) / components;
        if (const std::int64_t partEnd = first + share; atomEnd != partEnd) {
            edge(10, partEnd);
            atomEnd = partEnd;
        }
        *o++ = 26;
    }
    // The last component, described once the pen has moved to the next glyph.
    std::int64_t decodedRight = x;
    if (const std::int64_t d = nextPen - x; d != 0) {
        move(d);
        decodedRight = half(d + 2 * x);
    }
    const std::int64_t lastLeft = cuts[components - 1], lastRight = cuts[components];
    if (x != lastLeft)
        edge(6, lastLeft);
    if (x != half(lastLeft + lastRight))
        edge(8, half(lastLeft + lastRight));
    if (decodedRight != lastRight)
        edge(9, lastRight);
    if (atomEnd != end)
        edge(10, end);
    // The next glyph: its atom's word mark is the one at its start.
    if (const std::uint32_t mark = io->after->index & kWordBit; endWordNow != mark) {
        *o++ = mark ? 4 : 5;
        endWordNow = mark;
    }
    if (const std::uint32_t nextGlyph = n->code & 0xFFFF; nextGlyph < 228) {
        *o++ = std::uint8_t(28 + nextGlyph);
    } else {
        *o++ = 27;
        *o++ = std::uint8_t(nextGlyph >> 8);
        *o++ = std::uint8_t(nextGlyph);
    }
    // Whether its atom is settled, in 32 bits as the loop asks it (with the
    // extent the shaped advance, the advance moved lies in [1, kFar]).
    io->unsettled = ((std::uint32_t(n->advance) + std::uint32_t(n->trailingSpace)) ^ std::uint32_t(nextAdvance)) |
                    std::uint32_t(n->extentAfter ^ n->advance);
    run->pen = nextPen + n->advance + n->trailingSpace;
    run->o = o;
    run->w = w;
    run->lastMove = lastMove;
    io->endWordNow = endWordNow;
    settledLigatures++;
    return true;
}

template <bool Fused>
[[gnu::noinline]] void runSettled(SettledRun* run, const std::int32_t* const atPen)
{
    constexpr std::int64_t kFar = Settled::kFar;
    constexpr std::uint32_t kWordBit = 1u << 30;
    constexpr std::uint32_t kExpectedBits = tykAuxIndexMask | (Fused ? std::uint32_t(tykAuxClusterStart) : 0u);
    // The shared record's address is kept in a register for the loop (the
    // compiler would otherwise work it out again at every glyph, which costs
    // an instruction there); the operands' end in memory frees one for it.
    const tykGlyphAttr* defaultAttr = tykGlyphAttrDefault();
#if defined(__GNUC__)
    asm("" : "+r"(defaultAttr));
#endif
    tykGlyph* g = run->g;
    const tykGlyphAux* after = run->after;
    std::uint8_t* o = run->o;
    std::int64_t pen = run->pen;
    std::uint32_t expected = run->expected;
    // The stretch's end, the operand limit, the next operand and the last
    // move stay in run: the loop only compares with the first two, and the
    // others are only asked for where an atom is closed.
    PlainWatch seen;
    if constexpr (Fused)
        seen.lanesAndHeadsFrom(run->lanes);
    bool open = false;
    // At the stretch's end, the next one as writeSettled would start it
    // (from the same room, with no extra opcodes left to write): false at
    // the line's end or with too little room left, as it would stop there.
    auto nextStretch = [&]() __attribute__((always_inline)) {
        const std::uint32_t used = std::uint32_t(o - run->out);
        const std::uint32_t left = std::uint32_t(run->lineStop - g);
        if (left == 0 || used + 8 > run->byteRoom)
            return false;
        run->stop = g + std::min(left, (run->byteRoom - used - 1) / 7);
        return true;
    };
    // The closing of the atom of the glyph before, which this loop took
    // (see closeAtom in writeSettled): the pen's move along the line is
    // what that glyph moved it beyond the font's advance. The pen, the
    // atom's left edge and the font's advance are not negative and its
    // right edge lies beyond its left, so halving is a shift. Its left edge
    // is the pen where that glyph was taken (below the far limit) and its
    // width at most the far limit, so its middle and right edge lie in
    // [0, 2 * kFar): their 32-bit operands are the values themselves.
    static_assert(2 * kFar <= std::int64_t(1) << 32);
    auto closeBefore = [&](const tykGlyph& before) __attribute__((always_inline)) {
        std::uintptr_t* w = run->w;
        const std::int64_t trailing = before.trailingSpace;
        const std::int64_t moved = std::int64_t(before.advance) + trailing;
        const std::int64_t a = atPen[before.code & 0xFFFF];
        const std::int64_t l = pen - moved, r = l + trailing + before.extentAfter;
        // pen - (l + a), and where the decoder then has the atom's right edge.
        const std::int64_t d = moved - a;
        std::int64_t decodedRight = l + a;
        if (d != 0) {
            if (d == -std::int64_t(run->lastMove)) {
                *o++ = 18;
            } else {
                *o++ = 17;
                *w++ = static_cast<std::uint32_t>(std::int32_t(d));
                run->lastMove = std::int32_t(d);
            }
            decodedRight = halfOfNonNegative(pen + decodedRight);
        }
        const std::int64_t middle = halfOfNonNegative(l + r);
        if (l + halfOfNonNegative(a) != middle) {
            *o++ = 8;
            *w++ = std::uintptr_t(middle);
        }
        if (decodedRight != r) {
            *o++ = 9;
            *w++ = std::uintptr_t(r);
        }
        run->w = w;
    };
    // Writes the glyph at g, after a settled atom or not; kNotTaken, with
    // nothing written, when the loop does not take it, else whether its own
    // atom is left open. (The pen, the atom's width and the font's advance
    // lie within the bounds, so a move by the font's advance with the extent
    // the shaped advance is one in 32 bits too.)
    enum Taken { kNotTaken, kSettled, kOpen };
    auto step = [&](auto closing) __attribute__((always_inline)) -> Taken {
        if constexpr (Fused)
            seen.takeFace(*g);
        // The glyph is read again below (the same loads when nothing is
        // written between): across the closing's stores its values would be
        // kept in spilled registers instead.
        {
            const std::uint32_t glyph = g->code & 0xFFFF;
            const std::int64_t fontAdvance = atPen[glyph];
            const std::int64_t trailing = g->trailingSpace, extent = g->extentAfter;
            // (The font's advance is below the near limit or -1, see atPen.)
            if (glyph >= 228 || g->attr != defaultAttr || (after->index & kExpectedBits) != expected ||
                (std::uint64_t(pen) | std::uint64_t(trailing + extent - 1) | std::uint64_t(fontAdvance)) >=
                    std::uint64_t(kFar))
                return kNotTaken;
        }
        if constexpr (closing) {
            if (run->w >= run->wordsFull)
                return kNotTaken;
            closeBefore(g[-1]);
        }
        const std::uint32_t glyph = g->code & 0xFFFF;
        const std::int64_t fontAdvance = atPen[glyph];
        const std::int64_t shaped = g->advance, trailing = g->trailingSpace, extent = g->extentAfter;
        if (const std::uint32_t mark = after[-1].index; ((mark ^ after[-2].index) & kWordBit) != 0)
            *o++ = (mark & kWordBit) ? 4 : 5;
        const std::int64_t moved = shaped + trailing;
        pen += moved;
        expected += 1;
        g++, after++;
        const bool leftOpen = (std::uint64_t(moved - fontAdvance) | std::uint64_t(extent - shaped)) != 0;
        *o = std::uint8_t(28 + glyph);
        o += 1;
        return leftOpen ? kOpen : kSettled;
    };
    // Each copy goes on to the one for what the glyph left; one it does not
    // take leaves the atom before it as it was, and a stretch's end with no
    // other after it leaves with what the glyph left.
#define TYK_SETTLED_STEP(closing)                                     \
    switch (step(std::bool_constant<closing>{})) {                    \
    case kNotTaken: open = closing; goto leave;                       \
    case kSettled:                                                    \
        open = false;                                                 \
        if (g != run->stop || nextStretch())                          \
            goto afterSettled;                                        \
        goto leave;                                                   \
    case kOpen:                                                       \
        open = true;                                                  \
        if (g != run->stop || nextStretch())                          \
            goto afterUnsettled;                                      \
        goto leave;                                                   \
    }
    if (run->open)
        goto afterUnsettled;
afterSettled:
    TYK_SETTLED_STEP(false)
afterUnsettled:
    TYK_SETTLED_STEP(true)
#undef TYK_SETTLED_STEP
leave:
    if constexpr (Fused)
        seen.lanesTo(run->lanes);
    run->g = g;
    run->after = after;
    run->o = o;
    run->pen = pen;
    run->expected = expected;
    run->open = open;
}

// Writes the glyphs from cluster (whose boundary's index word is index) on
// while each is on the shared attribute record, in the memo, at the
// decoder's level and character step, with room for its most (seven bytes,
// three operands), and gives its atom width; returns where it stopped.
// AtLevel: every glyph of the line is known to be at the decoder's level;
// StepOne: the decoder's character step is 1 (a glyph a character); Fused:
// the line is taken to be a plain run at level 0, and every glyph the loop
// meets goes to watch (see PlainWatch).
template <class View, bool AtLevel, bool StepOne, bool Fused = false>
[[gnu::noinline]] std::uint32_t writeSettled(Settled* state, const View view, std::uint32_t cluster,
                                             const std::uint32_t lineEnd, std::uint32_t index,
                                             const GlyphMetricsMemo& metrics, PlainWatch* watch = nullptr)
{
    static_assert(!Fused || (AtLevel && std::is_same_v<View, tykGlyphClosedView>));
    // A copy in locals: the opcode bytes written could alias the watch.
    PlainWatch seen;
    if constexpr (Fused) {
        seen.gatheredFrom(*watch);
        seen.head = watch->head;
        seen.faceHead = watch->faceHead;
    }
    constexpr std::int64_t kFar = Settled::kFar, kNear = Settled::kNear;
    static_assert(kNear << 4 == kFar);
    constexpr std::uint32_t kWordBit = 1u << 30;
    const tykGlyphAttr* const defaultAttr = tykGlyphAttrDefault();
    const std::uint32_t start = cluster;
    // The settled loop's record (see runSettled), the state's own. The
    // walk's pen, output, stretch end, next operand, expected index word and
    // last move lie in it, kept in place, so that they are not copied into it
    // and back around each call of runSettled or the ligature writer (the
    // walk below keeps most of them in memory anyway), nor in from the state
    // and out to it.
    SettledRun& run = state->run;
    std::int64_t& pen = run.pen;
    // The decoder's end-of-word mark as the boundary's word bit.
    std::uint32_t endWordNow = state->endWordNow ? kWordBit : 0;
    std::int32_t& lastMove = run.lastMove;
    std::uint8_t* const out = run.out;
    std::uintptr_t* const words = state->operands;
    // The next opcode byte goes at o; n counts the bytes before each stretch.
    std::uint8_t*& o = run.o;
    std::uint32_t n = std::uint32_t(o - out);
    const std::uint32_t byteRoom = run.byteRoom, wordRoom = state->wordRoom;
    // The next operand goes at w; closing an atom needs room for its most
    // (three operands and the extra ones) below wordsFull.
    std::uintptr_t*& w = run.w;
    constexpr std::uint32_t kCloseWords = 3 + SettledExtra::kMostWords;
    const std::uintptr_t* const wordsFull = words + (wordRoom >= kCloseWords ? wordRoom - kCloseWords + 1 : 0);
    SettledLigature& lig = state->lig;
    if constexpr (StepOne)
        lig.step = 1;
    const std::uint32_t step = lig.step;
    // (AtLevel is only asked for at level 0.)
    if constexpr (AtLevel)
        lig.level = 0;
    const std::uint32_t level = lig.level;
    const std::int32_t* const atPen = metrics.atPen;
    const std::int32_t* const advances = metrics.advances;
    // The edges of the atom open before the glyph at, and its glyph's font
    // advance, from the glyph that opened it (the state's own for the first).
    const tykGlyph* const startGlyph = &view[start];
    auto openAtom = [&](const tykGlyph* at, std::int64_t* l, std::int64_t* a, std::int64_t* r) {
        if (at == startGlyph) {
            *l = state->left;
            *a = state->advance;
            *r = state->right;
            return;
        }
        const tykGlyph& g = at[-1];
        *l = pen - g.advance - g.trailingSpace;
        *a = advances[g.code & 0xFFFF];
        *r = *l + g.trailingSpace + g.extentAfter;
    };
    // Not 0 unless the open atom's glyph went at the pen with the font's
    // advance and its right edge is where the pen now is: then closing it
    // writes nothing but its word mark.
    std::uint64_t unsettled = std::uint64_t(pen - (state->left + state->advance)) | std::uint64_t(state->right - pen);
    // Opcodes beyond the edges still to write close the first atom through
    // the unsettled branch, and take more than a glyph's most.
    // The record for the walk's ligatures holds the extra opcodes.
    lig.run = &run;
    SettledExtra& extra = lig.extra;
    unsettled |= extra.codes;
    // Writes the pen's move to the glyph at pen and the edges of the atom
    // before it (left edge l, its glyph's font advance a, right edge r)
    // where they differ from what the decoder has; first: its first
    // character too (the walk's first atom). The pen (checked before each
    // glyph), the left edge and the font advance are not negative (the
    // state's are checked by its maker, the others are a glyph's the walk
    // took), so the sums of them are halved by a shift. The right edge lies
    // beyond the left only as far as the walk's checks go (the state's is
    // its maker's), so the middle is halved as the decoder halves it.
    auto closeAtom = [&](std::int64_t l, std::int64_t a, std::int64_t r, bool first) __attribute__((always_inline)) {
        const auto half = halfOfNonNegative;
        std::int64_t decodedRight = l + a;
        const std::int64_t d = pen - decodedRight;
        if (d != 0) {
            if (d == -std::int64_t(lastMove)) {
                *o++ = 18;
            } else {
                *o++ = 17;
                *w++ = static_cast<std::uint32_t>(std::int32_t(d));
                lastMove = std::int32_t(d);
            }
            decodedRight = half(d + 2 * decodedRight);
        }
        if (first) [[unlikely]] {
            *o++ = 7;
            *w++ = static_cast<std::uint32_t>(extra.first);
        }
        const std::int64_t middle = (l + r) / 2;
        if (l + half(a) != middle) {
            *o++ = 8;
            *w++ = static_cast<std::uint32_t>(std::int32_t(middle));
        }
        if (decodedRight != r) {
            *o++ = 9;
            *w++ = static_cast<std::uint32_t>(std::int32_t(r));
        }
    };
    // The index word of the boundary at the glyph's start: in a closed
    // buffer the one before the boundary after it, in an open one carried
    // (the gap may lie between the two).
    constexpr bool kClosed = std::is_same_v<View, tykGlyphClosedView>;
    constexpr bool kSettledRun = kClosed && AtLevel && StepOne;
    std::uint32_t here = index;
    // The character index the next glyph's end boundary must have: the
    // decoder's step past the one before.
    // Fused: the boundary must also start a cluster (its bit is kept in
    // expected), which covers every glyph's start boundary but the first
    // one's and those after ligatures, taken to the watch on their own. (A
    // line whose last glyph ends inside a cluster leaves the loop there.)
    constexpr std::uint32_t kExpectedStart = Fused ? std::uint32_t(tykAuxClusterStart) : 0u;
    constexpr std::uint32_t kExpectedBits = tykAuxIndexMask | kExpectedStart;
    if constexpr (Fused)
        seen.starts &= index;
    run.expected = ((index & tykAuxIndexMask) + step) | kExpectedStart;
    std::uint32_t& expected = run.expected;
    // The loop runs in stretches that have room for every glyph's most and
    // whose records and boundaries are each one piece of memory; a glyph
    // and its boundaries are read through pointers that step together.
    bool stopped = false;
    std::uint32_t extraBytes = extra.codes ? SettledExtra::kMostBytes : 0;
    // The settled loop's limits, set once for the walk.
    if constexpr (kSettledRun) {
        run.lineStop = view.records + lineEnd;
        run.wordsFull = wordsFull;
        if constexpr (Fused)
            seen.headsTo(run.lanes);
    }
    while (!stopped && cluster < lineEnd && (n = std::uint32_t(o - out)) + 8 + extraBytes <= byteRoom) {
        const std::uint32_t stretchEnd =
            contiguousEnd(view, cluster, std::min(lineEnd, cluster + (byteRoom - n - 1 - extraBytes) / 7));
        tykGlyph* g = &view[cluster];
        run.stop = g + (stretchEnd - cluster);
        const tykGlyph*& stretchStop = run.stop;
        const tykGlyphAux* after = &view.boundary(cluster + 1);
        const std::uint32_t stretchStart = cluster;
        // A ligature at g from the settled state, and the glyph after it (see
        // writeSettledLigature); the loop goes on after that glyph.
        auto ligature = [&](tykGlyph* at, const tykGlyphAux* atAfter) __attribute__((always_inline)) {
            if (at->attr == defaultAttr)
                return false;
            lig.glyph = at;
            lig.after = atAfter;
            lig.startIndex = kClosed ? atAfter[-1].index : here;
            lig.unsettled = unsettled;
            lig.endWordNow = endWordNow;
            if (unsettled != 0)
                openAtom(at, &lig.left, &lig.advance, &lig.right);
            if (!writeSettledLigature<AtLevel, Fused>(&lig, metrics, defaultAttr, out, byteRoom, words, wordRoom))
                return false;
            // (The pen, the output and the last move are the loop record's.)
            endWordNow = lig.endWordNow;
            extra.codes = extraBytes = 0;
            unsettled = lig.unsettled;
            expected = ((atAfter[1].index & tykAuxIndexMask) + step) | kExpectedStart;
            if constexpr (Fused) {
                seen.starts &= atAfter->index;
                seen.takeFace(at[1]);
            }
            if constexpr (!kClosed)
                here = atAfter[1].index;
            return true;
        };
        // After a ligature and the glyph after it, which write more than two
        // glyphs' most, the stretch goes on where the glyphs left in it still
        // have room for theirs (else a new one starts at the next glyph).
        auto stretchGoesOn = [&](const tykGlyph* next) __attribute__((always_inline)) {
            return std::uint64_t(o - out) + 1 + 7 * std::uint64_t(stretchStop - next) <= byteRoom;
        };
        for (; g != stretchStop; g++, after++) {
            if constexpr (kSettledRun) {
                // The common glyphs, written by runSettled (see there) while
                // the decoder's end-of-word mark is the one at the start of
                // the glyph before (the walk's first atom, whose edges and
                // extra opcodes are the state's, is left to the walk below).
                // It ends before a glyph it does not take, which the walk
                // below writes.
                if ((unsettled == 0 || (extra.codes == 0 && g != startGlyph)) && (g != startGlyph || start != 0) &&
                    endWordNow == (after[-2].index & kWordBit)) {
                    run.g = g;
                    run.after = after;
                    run.open = unsettled != 0;
                    if constexpr (Fused)
                        seen.lanesTo(run.lanes);
                    runSettled<Fused>(&run, atPen);
                    if constexpr (Fused)
                        seen.lanesFrom(run.lanes);
                    g = run.g;
                    after = run.after;
                    unsettled = run.open;
                    endWordNow = after[-2].index & kWordBit;
                    if (g == stretchStop)
                        break;
                    // A glyph the loop does not take, written below.
                }
            }
            if constexpr (Fused)
                seen.takeFace(*g);
            const std::uint32_t glyph = g->code & 0xFFFF;
            const bool wide = glyph >= 228;
            if (wide && glyph >= GlyphMetricsMemo::kSlots) [[unlikely]] {
                if (ligature(g, after)) {
                    g++, after++;
                    if (stretchGoesOn(g + 1))
                        continue;
                    g++, after++;
                    break;
                }
                stopped = true;
                break;
            }
            // -1 (below) for a glyph not yet measured.
            const std::int64_t fontAdvance = atPen[glyph];
            const std::int64_t shaped = g->advance, trailing = g->trailingSpace, extent = g->extentAfter;
            const std::uint32_t next = after->index;
            // The pen and the atom's right edge beyond its left (it has
            // width) below the far limit, the font's advance below the near
            // one: one comparison of the three or-ed together.
            if (!(g->attr == defaultAttr && (AtLevel || tykGlyphLineLevel(*g) == level) &&
                  (next & kExpectedBits) == expected &&
                  (std::uint64_t(pen) | std::uint64_t(trailing + extent - 1) | std::uint64_t(fontAdvance) << 4) <
                      std::uint64_t(kFar))) [[unlikely]] {
                if (ligature(g, after)) {
                    g++, after++;
                    if (stretchGoesOn(g + 1))
                        continue;
                    g++, after++;
                    break;
                }
                stopped = true;
                break;
            }
            if (unsettled != 0) [[unlikely]] {
                // The pen moves on from the font's advance, or the open
                // atom's edges differ from what the decoder has for them.
                if (w >= wordsFull) {
                    stopped = true;
                    break;
                }
                std::int64_t l, a, r;
                openAtom(g, &l, &a, &r);
                closeAtom(l, a, r, (extra.codes & SettledExtra::kFirst) != 0);
                if (extra.codes != 0) [[unlikely]] {
                    if (extra.codes & SettledExtra::kEnd) {
                        *o++ = 10;
                        *w++ = static_cast<std::uint32_t>(extra.end);
                    }
                    if (extra.codes >> 8)
                        *o++ = std::uint8_t(extra.codes >> 8);
                    extra.codes = extraBytes = 0;
                }
            }
            // The closed atom's word mark is the one at this glyph's boundary.
            if (const std::uint32_t mark = (kClosed ? after[-1].index : here) & kWordBit; endWordNow != mark) {
                *o++ = mark ? 4 : 5;
                endWordNow = mark;
            }
            if (!wide) [[likely]] {
                *o++ = std::uint8_t(28 + glyph);
            } else {
                *o++ = 27;
                *o++ = std::uint8_t(glyph >> 8);
                *o++ = std::uint8_t(glyph);
            }
            const std::int64_t moved = shaped + trailing;
            // In 32 bits: with the extent the shaped advance, trailing space
            // and extent (so the advance moved) lie in [1, kFar], checked above.
            unsettled = ((std::uint32_t(shaped) + std::uint32_t(trailing)) ^ std::uint32_t(fontAdvance)) |
                        std::uint32_t(extent ^ shaped);
            pen += moved;
            // (With a step of 1 the index moves on without carrying into the
            // cluster bit.)
            if constexpr (StepOne)
                expected += 1;
            else
                expected = ((next & tykAuxIndexMask) + step) | kExpectedStart;
            if constexpr (!kClosed)
                here = next;
        }
        cluster = stretchStart + std::uint32_t(g - &view[stretchStart]);
    }
    std::int64_t l = state->left, a = state->advance, r = state->right;
    if (cluster != start)
        openAtom(&view[cluster], &l, &a, &r);
    if constexpr (Fused)
        watch->gatheredFrom(seen);
    // What the walk changed (the output arrays, their room, the step and
    // level stay; the extra opcodes are written, and not asked for again).
    state->left = l;
    state->advance = a;
    state->right = r;
    state->endWordNow = std::int32_t(endWordNow != 0);
    state->endWordOpen = std::int32_t(view.boundary(cluster).index >> 30 & 1);
    return cluster;
}

// Room the one-walk writer keeps for everything one glyph can write: its
// six state opcodes, two moves, the closing atom's eight descriptions and
// the glyph with its index (20 bytes, 14 operands), and the end opcode.
constexpr std::uint32_t kGlyphBytes = 24, kGlyphOperands = 16;

// The memo of advances the plain runs of this thread are written with (see
// KeptAdvances).
KeptAdvances& keptAdvances()
{
    thread_local KeptAdvances kept;
    return kept;
}

// What describe writes for the open atom where writeSettled took the line to
// its end (its left edge l, its glyph's font advance a, its right edge r and
// end-of-word mark; the decoder's mark endWordNow): its left edge,
// characters, level and start-of-word mark are the decoder's, its middle
// and right edge those of its glyph's font advance. That atom is the last
// glyph's, which writeSettled took: its left edge and font advance are not
// negative and its right edge lies beyond its left, so halving is a shift.
inline void describeSettledEnd(std::uint8_t* bytes, std::uintptr_t* words, std::uint32_t* nb, std::uint32_t* nw,
                               std::int64_t l, std::int64_t a, std::int64_t r, std::int32_t endWordNow,
                               std::int32_t endWordOpen)
{
    const std::int64_t middle = halfOfNonNegative(l + r);
    if (wrap32(l + halfOfNonNegative(a)) != wrap32(middle)) {
        bytes[(*nb)++] = 8;
        words[(*nw)++] = static_cast<std::uint32_t>(wrap32(middle));
    }
    if (wrap32(l + a) != wrap32(r)) {
        bytes[(*nb)++] = 9;
        words[(*nw)++] = static_cast<std::uint32_t>(wrap32(r));
    }
    if (endWordNow != endWordOpen)
        bytes[(*nb)++] = endWordOpen ? 4 : 5;
}

// Writes the opcodes of a line shown in logical order in one walk over its
// glyphs, when every cluster is made of visible glyphs and every atom
// (ligature components included) has width: no graphics, groups, hidden or
// skipped glyphs, or zero-width atoms to hold. Nothing is then decided
// later, so each atom is described as soon as the next one begins, and the
// decoder's state is followed in locals instead of through the decoder. The
// bytes are exactly those of writeStream over plainAtoms. false, with
// nothing written, when the line holds anything else.
// Fused: the line is taken to be a plain run at level 0 whose levels are
// not yet set (see PlainWatch); false also when it turns out not to be one
// or needs more room than it has (the line is then thrown away).
template <bool Plain, class View, bool Fused = false>
bool encodeRunIn(Encoder& enc, const View& glyphs, std::uint32_t first, std::uint32_t lineEnd, std::int64_t penX,
                 std::int64_t penY, PlainWatch* watch = nullptr)
{
    static_assert(!Fused || Plain);
    // Copies in locals: the opcode bytes written could alias anything else.
    const View view = glyphs;
    std::uint64_t glyphsDone = enc.glyphsDone;
    tykGlyphLine* line = enc.line;
    const std::uint32_t bytesAtStart = line->opcodeCount, operandsAtStart = line->operandCount;
    std::uint8_t* bytes = line->opcodes;
    std::uintptr_t* words = line->operands;
    std::uint32_t nb = line->opcodeCount, nw = line->operandCount;
    std::uint32_t byteRoom = line->opcodeCapacity, wordRoom = line->operandCapacity;

    // The decoder's state as playback will hold it.
    std::int32_t x = 0, y = 0, horizontalRepeat = 0, secondRepeat = 0, verticalRepeat = 0;
    std::int32_t atomLeft = 0, atomMiddle = 0, atomRight = 0, atomFirst = 0, atomEnd = 0, atomLevel = 0;
    std::int32_t startWord = 1, endWord = 0, characterStep = 1;
    tykFont* font = nullptr;
    std::int32_t size = 0, rotation = 0, renderMode = 0, colour = 0;
    // The last explicit pen moves, for the repeat opcodes. A move is only
    // written when it is not 0, so 0 stands for none yet.
    std::int32_t last17 = 0, last19 = 0, last21 = 0;

    // Room for everything one glyph can write (kGlyphBytes, kGlyphOperands).
    // When the line cannot grow, nothing more is written (the status tells).
    bool stopped = false;
    // Fused: the line ran out of room or is not what it was taken for.
    bool abandoned = false;
    auto room = [&]() __attribute__((always_inline)) {
        if (nb + kGlyphBytes + 1 <= byteRoom && nw + kGlyphOperands <= wordRoom) [[likely]]
            return true;
        if constexpr (Fused) {
            // Growing is left to the usual route, which has the status to set.
            abandoned = stopped = true;
            return false;
        }
        line->opcodeCount = nb;
        line->operandCount = nw;
        enc.glyphsDone = glyphsDone;
        stopped = !enc.reserve(kGlyphBytes, kGlyphOperands);
        bytes = line->opcodes;
        words = line->operands;
        byteRoom = line->opcodeCapacity;
        wordRoom = line->operandCapacity;
        return !stopped;
    };
    auto op = [&](std::uint8_t code) __attribute__((always_inline)) { bytes[nb++] = code; };
    auto opWord = [&](std::uint8_t code, std::int64_t value) __attribute__((always_inline)) {
        std::int32_t v = wrap32(value);
        bytes[nb++] = code;
        words[nw++] = static_cast<std::uint32_t>(v);
        return v;
    };
    auto moveAlong = [&](std::int64_t d, bool grow) __attribute__((always_inline)) {
        x = wrap32(x + d);
        if (grow) {
            atomRight = wrap32(atomRight + d);
            atomMiddle = wrap32((d + 2 * std::int64_t(atomMiddle)) / 2);
        } else {
            atomRight = wrap32((d + 2 * std::int64_t(atomRight)) / 2);
        }
    };
    auto setState = [&](std::int32_t& held, std::int32_t value, std::uint8_t code) __attribute__((always_inline)) {
        if (held != value)
            held = opWord(code, value);
    };
    // The pen moved d along the line to an atom's first glyph, then dy across.
    auto moveToAtom = [&](std::int64_t d) __attribute__((always_inline)) {
        if (d == -std::int64_t(last17)) {
            op(18);
            moveAlong(horizontalRepeat, false);
        } else {
            std::int32_t w = opWord(17, d);
            horizontalRepeat = wrap32(-std::int64_t(w));
            moveAlong(w, false);
            last17 = w;
        }
    };
    auto moveAcross = [&](std::int64_t dy) __attribute__((always_inline)) {
        if (dy == -std::int64_t(last21)) {
            op(22);
            y = wrap32(std::int64_t(y) + verticalRepeat);
        } else {
            std::int32_t w = opWord(21, dy);
            verticalRepeat = wrap32(-std::int64_t(w));
            y = wrap32(std::int64_t(y) + w);
            last21 = w;
        }
    };
    // The glyph's bytes after its opcode, and the pen past its advance.
    auto writeGlyph = [&](std::uint8_t code, std::uint32_t glyph, std::int32_t advance) __attribute__((always_inline)) {
        bytes[nb++] = code;
        if (code < 28) {
            bytes[nb++] = std::uint8_t(glyph >> 8);
            bytes[nb++] = std::uint8_t(glyph);
        }
        atomMiddle = wrap32(std::int64_t(x) + advance / 2);
        atomRight = wrap32(std::int64_t(x) + advance);
        x = wrap32(std::int64_t(x) + advance);
        atomEnd = wrap32(std::int64_t(atomEnd) + characterStep);
    };

    // The atom waiting for its closing boundary.
    struct Open {
        std::int64_t left, middle, right;
        std::int32_t firstCharacter, endCharacter, startWord, endWord, level;
    } open{};
    bool haveOpen = false;
    auto describe = [&]() __attribute__((always_inline)) {
        setState(atomLeft, wrap32(open.left), 6);
        setState(atomFirst, open.firstCharacter, 7);
        setState(atomMiddle, wrap32(open.middle), 8);
        setState(atomRight, wrap32(open.right), 9);
        setState(atomEnd, open.endCharacter, 10);
        setState(atomLevel, open.level, 11);
        if (startWord != open.startWord) {
            op(open.startWord ? 2 : 3);
            startWord = open.startWord;
        }
        if (endWord != open.endWord) {
            op(open.endWord ? 4 : 5);
            endWord = open.endWord;
        }
    };

    const tykGlyphAttr* const defaultAttr = tykGlyphAttrDefault();
    GlyphMetricsMemo lineMetrics;
    GlyphMetricsMemo& metrics = Plain ? keptAdvances().forFont(tykGlyphFont(view[first])) : lineMetrics;
    thread_local std::vector<Atom> parts;

    // Where writeSettled took the line to its end: the open atom (edges l
    // and r, its glyph's font advance a, its end-of-word mark) and the
    // decoder's end-of-word mark, all the line's closing needs; the walk's
    // own state is then not brought up to date.
    struct SettledEnd {
        std::int64_t left, advance, right;
        std::int32_t endWordNow, endWordOpen;
    } settledEnd{};
    bool endSettled = false;
    // The glyphs from cluster on that writeSettled takes, when the decoder
    // is settled there (see Settled; the pen may have moved on from the
    // decoder's); then the state after the last of them as this walk keeps
    // it (or, at the line's end, in settledEnd).
    // afterFirst: just after the line's first glyph, written below from the
    // start's state, whose atom is open with its right edge, middle, level,
    // end character and end-of-word mark those the decoder has (the level
    // cleared by the watch) and the pen across the line where it is; what
    // is left to ask is where the glyph went and how far it moved the pen.
    auto writeSettledGlyphs = [&](std::uint32_t cluster, auto afterFirst) __attribute__((always_inline)) {
        const std::uint32_t index = view.boundary(cluster).index;
        const std::int64_t advance0 = std::int64_t(x) - atomLeft;
        if (!(open.left == atomLeft && advance0 >= 0 && open.left >= 0 && penX < Settled::kFar &&
              open.right > -Settled::kFar && open.right < Settled::kFar &&
              atomMiddle == wrap32(open.left + advance0 / 2)))
            return cluster;
        if constexpr (!afterFirst)
            if (!(penY == y && atomRight == x && open.middle == (open.left + open.right) / 2 &&
                  open.level == atomLevel && open.endCharacter == std::int32_t(index & tykAuxIndexMask) &&
                  open.endWord == std::int32_t(tykGlyphWordBoundary(view.boundary(cluster)))))
                return cluster;
        Settled settled;
        settled.left = open.left;
        settled.advance = advance0;
        settled.right = open.right;
        settled.endWordNow = endWord;
        settled.endWordOpen = open.endWord;
        settled.operands = words;
        settled.wordRoom = wordRoom;
        settled.lig.extra = {(open.firstCharacter != atomFirst ? SettledExtra::kFirst : 0) |
                             (open.endCharacter != atomEnd ? SettledExtra::kEnd : 0) |
                             (open.startWord == startWord ? 0u : open.startWord ? 2u << 8 : 3u << 8),
                         open.firstCharacter, open.endCharacter};
        settled.run.pen = penX;
        settled.run.o = bytes + nb;
        settled.run.w = words + nw;
        settled.run.lastMove = last17;
        settled.run.out = bytes;
        settled.run.byteRoom = byteRoom;
        const std::uint32_t start = cluster;
        if (enc.levelsZero && atomLevel == 0) {
            if (characterStep == 1) {
                cluster = writeSettled<View, true, true, Fused>(&settled, view, cluster, lineEnd, index, metrics, watch);
            } else {
                settled.lig.step = characterStep;
                cluster = writeSettled<View, true, false, Fused>(&settled, view, cluster, lineEnd, index, metrics,
                                                                 watch);
            }
        } else if constexpr (!Fused) {
            settled.lig.step = characterStep;
            settled.lig.level = std::uint32_t(atomLevel);
            cluster = writeSettled<View, false, false>(&settled, view, cluster, lineEnd, index, metrics);
        }
        if (cluster == start)
            return cluster;
        nb = std::uint32_t(settled.run.o - bytes);
        nw = std::uint32_t(settled.run.w - words);
        glyphsDone += cluster - start;
        if (cluster == lineEnd) {
            settledEnd = {settled.left, settled.advance, settled.right, settled.endWordNow, settled.endWordOpen};
            endSettled = true;
            return cluster;
        }
        const std::int64_t l = settled.left, a = settled.advance, r = settled.right;
        penX = settled.run.pen;
        last17 = settled.run.lastMove;
        horizontalRepeat = wrap32(-std::int64_t(last17));
        x = std::int32_t(l + a);
        atomLeft = std::int32_t(l);
        atomMiddle = std::int32_t(l + a / 2);
        atomRight = x;
        atomFirst = std::int32_t(tykGlyphCharacterIndex(view.boundary(cluster - 1)));
        atomEnd = std::int32_t(tykGlyphCharacterIndex(view.boundary(cluster)));
        startWord = endWord = settled.endWordNow;
        open = {l, (l + r) / 2, r, atomFirst, atomEnd, settled.endWordNow, settled.endWordOpen, atomLevel};
        return cluster;
    };

    // Fused: the line's first glyph, when it is on the shared attribute
    // record, is written here with the decoder's state still the start's,
    // so that the line's state opcodes are worked out from known values (the
    // caller has found the glyph not foreign). The bytes are those the walk
    // below writes for it.
    std::uint32_t from = first;
    // Whether the settled glyphs from the walk's first cluster were written
    // already (or found to be none).
    bool settledTried = false;
    if constexpr (Fused) {
        tykGlyph& g = view[first];
        if (g.attr == defaultAttr && nb + kGlyphBytes + 1 <= byteRoom && nw + kGlyphOperands <= wordRoom) {
            const tykGlyphAux& startBoundary = view.boundary(first);
            const tykGlyphAux& endBoundary = view.boundary(first + 1);
            watch->takeHead(g, startBoundary.index);
            const std::int64_t left = penX, right = penX + g.trailingSpace + g.extentAfter;
            // A zero-width atom would be held and placed by the atoms after it.
            if (right <= left)
                return false;
            const std::int32_t firstCharacter = std::int32_t(tykGlyphCharacterIndex(startBoundary));
            const std::int32_t endCharacter = std::int32_t(tykGlyphCharacterIndex(endBoundary));
            open = {left,
                    (left + right) / 2,
                    right,
                    firstCharacter,
                    endCharacter,
                    std::int32_t(tykGlyphWordBoundary(startBoundary)),
                    std::int32_t(tykGlyphWordBoundary(endBoundary)),
                    std::int32_t(tykGlyphLineLevel(g))};
            penX += g.advance + g.trailingSpace;
            const std::uint32_t glyph = g.code & 0xFFFF;
            tykFont* const glyphFont = tykGlyphFont(g);
            const std::int32_t glyphRotation = std::int32_t(tykGlyphRotation(g));
            if (glyphFont != font) {
                bytes[nb++] = 12;
                words[nw++] = reinterpret_cast<std::uintptr_t>(glyphFont);
                font = glyphFont;
            }
            setState(size, g.fontSize, 13);
            setState(characterStep, endCharacter - firstCharacter, 1);
            setState(rotation, glyphRotation, 14);
            setState(renderMode, std::int32_t(g.renderMode), 15);
            setState(colour, std::int32_t(g.colour), 16);
            std::int32_t offset = 0, advance;
            metrics.get(glyphFont, glyph, g.fontSize, glyphRotation, &offset, &advance);
            if (const std::int64_t d = left - offset - x; d != 0)
                moveToAtom(d);
            if (const std::int64_t dy = penY - y; dy != 0)
                moveAcross(dy);
            atomFirst = atomEnd;
            atomLeft = atomMiddle = atomRight = x;
            startWord = endWord;
            writeGlyph(glyph < 228 ? std::uint8_t(28 + glyph) : 27, glyph, advance);
            haveOpen = true;
            glyphsDone++;
            // The glyphs after it while the decoder stays settled, from that
            // known state; the walk goes on where they end.
            from = first + 1;
            if (from < lineEnd) {
                from = writeSettledGlyphs(from, std::true_type{});
                settledTried = true;
            }
        }
    }

    bool fits = true;
    for (std::uint32_t cluster = from; cluster < lineEnd;) {
        if constexpr (Plain) {
            // A plain run's glyph after the first, on the shared attribute
            // record, with room for it and width: what the walk below does
            // for it, without the cases it cannot be (a ligature, a
            // placement, a state change, a zero-width atom).
            while (cluster < lineEnd) {
                if (haveOpen && !settledTried)
                    cluster = writeSettledGlyphs(cluster, std::false_type{});
                settledTried = false;
                if (cluster >= lineEnd)
                    break;
                if constexpr (Fused) {
                    if (watch->foreign(view[cluster])) {
                        fits = false;
                        break;
                    }
                    watch->take(view[cluster], view.boundary(cluster).index);
                }
                const tykGlyph& g = view[cluster];
                const std::int64_t left = penX, right = penX + g.trailingSpace + g.extentAfter;
                if (!(cluster != first && g.attr == defaultAttr && right > left && nb + kGlyphBytes + 1 <= byteRoom &&
                      nw + kGlyphOperands <= wordRoom))
                    break;
                const tykGlyphAux& startBoundary = view.boundary(cluster);
                const tykGlyphAux& endBoundary = view.boundary(cluster + 1);
                const std::int32_t firstCharacter = std::int32_t(tykGlyphCharacterIndex(startBoundary));
                const std::int32_t endCharacter = std::int32_t(tykGlyphCharacterIndex(endBoundary));
                penX += g.advance + g.trailingSpace;
                const std::uint32_t glyph = g.code & 0xFFFF;
                setState(characterStep, endCharacter - firstCharacter, 1);
                const std::int32_t advance = metrics.advanceOf(glyph);
                if (const std::int64_t d = left - x; d != 0)
                    moveToAtom(d);
                if (const std::int64_t dy = penY - y; dy != 0)
                    moveAcross(dy);
                if (haveOpen)
                    describe();
                atomFirst = atomEnd;
                atomLeft = x;
                startWord = endWord;
                writeGlyph(glyph < 228 ? std::uint8_t(28 + glyph) : 27, glyph, advance);
                open = {left,
                        (left + right) / 2,
                        right,
                        firstCharacter,
                        endCharacter,
                        std::int32_t(tykGlyphWordBoundary(startBoundary)),
                        std::int32_t(tykGlyphWordBoundary(endBoundary)),
                        std::int32_t(tykGlyphLineLevel(g))};
                haveOpen = true;
                glyphsDone++;
                cluster++;
            }
            if (cluster >= lineEnd || (Fused && !fits))
                break;
        }
        std::uint32_t end = cluster + 1;
        if constexpr (!Plain)
            while (end < lineEnd && !tykGlyphClusterStart(view.boundary(end)))
                end++;
        if constexpr (Fused) {
            if (watch->foreign(view[cluster])) {
                fits = false;
                break;
            }
            watch->take(view[cluster], view.boundary(cluster).index);
        }
        const tykGlyph& head = view[cluster];
        // A plain run's glyph on the shared attribute record is placed
        // right at the pen and is no ligature (all of that record is 0 but
        // its one component).
        const bool bare = Plain && head.attr == defaultAttr;
        const bool ligature = !bare && (Plain || end - cluster == 1) && (head.attr->components >> 16) > 1;
        const tykGlyphAux& startBoundary = view.boundary(cluster);
        const tykGlyphAux& endBoundary = view.boundary(end);
        Open atom;
        atom.firstCharacter = std::int32_t(tykGlyphCharacterIndex(startBoundary));
        atom.endCharacter = std::int32_t(tykGlyphCharacterIndex(endBoundary));
        atom.startWord = std::int32_t(tykGlyphWordBoundary(startBoundary));
        atom.endWord = std::int32_t(tykGlyphWordBoundary(endBoundary));
        atom.level = std::int32_t(tykGlyphLineLevel(head));
        atom.left = INT64_MAX;
        atom.right = INT64_MIN;
        std::int32_t step = end - cluster == 1 ? atom.endCharacter - atom.firstCharacter : 1;
        for (std::uint32_t i = cluster; i < end; i++) {
            const tykGlyph& g = view[i];
            if constexpr (!Plain) {
                std::uint32_t kind = tykGlyphKind(g);
                if (kind == tykGlyphSkipped || kind == tykGlyphGroup || kind == tykGlyphGraphic ||
                    tykGlyphInvisible(g)) {
                    fits = false;
                    break;
                }
            }
            if (!room())
                break;
            PlacedGlyph p;
            if (bare) {
                const std::int64_t trailing = g.trailingSpace;
                p = {penX, penY, penX, penX + trailing + g.extentAfter};
                penX += g.advance + trailing;
            } else {
                p = placeAtPen(g, &penX, &penY);
            }
            atom.left = std::min(atom.left, p.left);
            atom.right = std::max(atom.right, p.right);
            if (ligature) {
                // One atom per component, split at the carets; the first
                // holds the glyph and its characters.
                Atom whole{0, 1, atom.left, 0, atom.right, atom.firstCharacter, atom.endCharacter,
                           atom.startWord, atom.endWord, atom.level};
                whole.middle = (whole.left + whole.right) / 2;
                parts.clear();
                addAtom(enc.buffer, tykGlyphView(enc.buffer), whole, cluster, end, p.x, &parts);
                step = parts[0].endCharacter - parts[0].firstCharacter;
            }

            // The glyph's state, in the general writer's order. A plain
            // run's glyphs after the first change only the character step.
            std::uint32_t glyph = g.code & 0xFFFF;
            std::int32_t offset = 0, advance;
            if (!Plain || i == first) {
                tykFont* glyphFont = tykGlyphFont(g);
                const std::int32_t glyphRotation = std::int32_t(tykGlyphRotation(g));
                if (glyphFont != font) {
                    bytes[nb++] = 12;
                    words[nw++] = reinterpret_cast<std::uintptr_t>(glyphFont);
                    font = glyphFont;
                }
                setState(size, g.fontSize, 13);
                setState(characterStep, step, 1);
                setState(rotation, glyphRotation, 14);
                setState(renderMode, std::int32_t(g.renderMode), 15);
                setState(colour, std::int32_t(g.colour), 16);
                metrics.get(glyphFont, glyph, g.fontSize, glyphRotation, &offset, &advance);
            } else {
                setState(characterStep, step, 1);
                advance = metrics.advanceOf(glyph);
            }

            // The pen to the glyph: along the line (within the atom after its
            // first glyph), then across.
            const bool inside = i != cluster;
            std::int64_t d = p.x - offset - x;
            if (d != 0) {
                if (inside) {
                    if (d == last19) {
                        op(20);
                        moveAlong(secondRepeat, true);
                    } else {
                        std::int32_t w = opWord(19, d);
                        secondRepeat = w;
                        moveAlong(w, true);
                        last19 = w;
                    }
                } else {
                    moveToAtom(d);
                }
            }
            if (std::int64_t dy = p.y - y; dy != 0)
                moveAcross(dy);

            // The glyph, opening its atom (after closing the previous one)
            // when it is the first.
            std::uint8_t code = 23;
            if (!inside) {
                if (haveOpen)
                    describe();
                code = glyph < 228 ? std::uint8_t(28 + glyph) : 27;
                atomFirst = atomEnd;
                atomLeft = atomMiddle = atomRight = x;
                startWord = endWord;
            }
            writeGlyph(code, glyph, advance);
        }
        if (!fits || stopped)
            break;
        if (!ligature) {
            // A zero-width atom would be held and placed by the atoms after it.
            if (atom.right <= atom.left) {
                fits = false;
                break;
            }
            atom.middle = (atom.left + atom.right) / 2;
            open = atom;
            haveOpen = true;
        } else {
            // The components after the first are atoms without glyphs, each
            // opened by a boundary of its own.
            for (std::size_t v = 0; v < parts.size() && fits; v++) {
                const Atom& part = parts[v];
                if (part.right <= part.left) {
                    fits = false;
                    break;
                }
                if (v > 0) {
                    if (!room())
                        break;
                    describe();
                    op(26);
                    atomFirst = atomEnd;
                    atomLeft = atomMiddle = atomRight = x;
                    startWord = endWord;
                }
                open = {part.left,          part.middle,       part.right, part.firstCharacter,
                        part.endCharacter, part.startWord, part.endWord, part.level};
                haveOpen = true;
            }
            if (!fits)
                break;
        }
        glyphsDone += end - cluster;
        cluster = end;
    }
    if (!fits) {
        line->opcodeCount = bytesAtStart;
        line->operandCount = operandsAtStart;
        return false;
    }
    if constexpr (Fused)
        if (abandoned || !watch->plain(view, first, lineEnd) || nb + kGlyphBytes + 1 > enc.firstBytes ||
            nw + kGlyphOperands > enc.firstOperands)
            return false;
    if (haveOpen && room()) {
        if (endSettled) {
            describeSettledEnd(bytes, words, &nb, &nw, settledEnd.left, settledEnd.advance, settledEnd.right,
                               settledEnd.endWordNow, settledEnd.endWordOpen);
        } else {
            describe();
        }
        op(26);
        runEncoded++;
        if (Plain)
            plainRunEncoded++;
    }
    if constexpr (Fused)
        if (abandoned)
            return false;
    line->opcodeCount = nb;
    line->operandCount = nw;
    enc.glyphsDone = glyphsDone;
    return true;
}

// plain: the line is a plain run (see faceMismatch).
bool encodeRun(Encoder& enc, const tykGlyphView& view, std::uint32_t first, std::uint32_t lineEnd, std::int64_t penX,
               std::int64_t penY, bool plain)
{
    if (view.gapSize == 0) {
        const tykGlyphClosedView closed(enc.buffer);
        if (plain)
            return encodeRunIn<true>(enc, closed, first, lineEnd, penX, penY);
        return encodeRunIn<false>(enc, closed, first, lineEnd, penX, penY);
    }
    if (plain)
        return encodeRunIn<true>(enc, view, first, lineEnd, penX, penY);
    return encodeRunIn<false>(enc, view, first, lineEnd, penX, penY);
}

// A line's glyph range as the encoder takes it: the ends clamped to the
// buffer and to each other.
struct LineRange {
    std::uint32_t first, contentEnd, lineEnd;
    LineRange(const tykGlyphBuffer* buffer, std::uint32_t f, std::uint32_t c, std::uint32_t l)
    {
        lineEnd = std::min(l, buffer->count);
        contentEnd = std::min(c, lineEnd);
        first = std::min(f, contentEnd);
    }
};

// What setting a line's levels found out about its glyphs.
struct LineLevels {
    std::uint32_t odd = 0;  // the levels or'ed together
    bool plain = false;     // the line is a plain run (see faceMismatch)
    bool groupFree = false; // no glyph of the range is a group (known only for plain runs)
};

// Line levels; trailing whitespace takes the paragraph's. The same walk
// tells whether the line is a plain run, and a plain run holds no group.
LineLevels setLineLevels(tykGlyphBuffer* buffer, const LineRange& range, std::uint32_t paragraphLevel)
{
    const std::uint32_t first = range.first, contentEnd = range.contentEnd, lineEnd = range.lineEnd;
    LineLevels out;
    const tykGlyphView view(buffer);
    bool plain = first < lineEnd && tykGlyphRotation(view[first]) == 0;
    auto setLevels = [&](const auto records) {
        const PlainHead head(records[first]);
        std::uint64_t mismatch = 0;
        // The glyphs' bits or'ed together (their levels among them) and
        // and'ed together: the kinds met are one when the two agree on them.
        std::uint32_t bits = 0, allBits = ~0u;
        // Every glyph starts a cluster (the first one too, as a composed
        // line's does: a line starting inside a cluster takes the general
        // walk, which writes the same bytes).
        std::uint32_t starts = tykAuxClusterStart;
        // The content, then the trailing whitespace, each in a loop of its own.
        for (std::uint32_t i = first; i < contentEnd; i++) {
            tykGlyph& g = records[i];
            const std::uint32_t b = g.bits;
            tykGlyphSetLineLevel(g, tykGlyphLevel(g));
            bits |= b;
            allBits &= b;
            mismatch |= faceMismatch(g, head);
            starts &= records.boundary(i).index;
        }
        tykGlyph levelsOf{};
        levelsOf.bits = bits;
        std::uint32_t levels = tykGlyphLevel(levelsOf);
        for (std::uint32_t i = contentEnd; i < lineEnd; i++) {
            tykGlyph& g = records[i];
            tykGlyphSetLineLevel(g, paragraphLevel);
            levels |= paragraphLevel;
            bits |= g.bits;
            allBits &= g.bits;
            mismatch |= faceMismatch(g, head);
            starts &= records.boundary(i).index;
        }
        // The kinds met, as bits 1 << kind: of every glyph when they differ.
        std::uint32_t kinds = first < lineEnd ? 1u << (bits & 7) : 0;
        if (((bits ^ allBits) & 7) != 0)
            for (std::uint32_t i = first; i < lineEnd; i++)
                kinds |= 1u << (records[i].bits & 7);
        mismatch |= kindMismatch(kinds, bits);
        out.odd = levels;
        // A group's kind makes a mismatch.
        out.groupFree = mismatch == 0;
        plain = plain && mismatch == 0 && starts != 0;
    };
    if (view.gapSize == 0)
        setLevels(tykGlyphClosedView(buffer));
    else
        setLevels(view);
    out.plain = plain;
    return out;
}

// The room a line of range is first given. Latin text takes about 2.3
// opcode bytes and 0.8 operands a glyph; the one-walk writer wants room for
// a glyph's most beyond that. An ordinary line has that room in the
// record's own block.
struct FirstRoom {
    std::uint64_t bytes, operands;
    bool inlineArrays;
    explicit FirstRoom(const LineRange& range)
        : bytes(std::uint64_t(range.lineEnd - range.first) * 5 / 2 + 48),
          operands(std::uint64_t(range.lineEnd - range.first) + 24),
          inlineArrays(operands * sizeof(std::uintptr_t) + bytes <= kInlineArraysMost)
    {
    }
};

// An empty line with its first room when that lies in its own block;
// nothing (the status set) when it cannot be had. namesNoNested: no group
// opcode of the line will name a nested line.
tykGlyphLine* newLine(tykGlyphBuffer* buffer, const FirstRoom& room, const tykGlyphGroupRecord* record,
                      bool namesNoNested)
{
    static_assert(sizeof(tykGlyphLine) % alignof(std::uintptr_t) == 0);
    tykMemory* memory = buffer->memory;
    auto* line = static_cast<tykGlyphLine*>(tykAlloc(
        memory, sizeof(tykGlyphLine) +
                    (room.inlineArrays ? std::size_t(room.operands * sizeof(std::uintptr_t) + room.bytes) : 0)));
    if (!line) {
        tykSetStatus(&buffer->status, kLineAlloc);
        return nullptr;
    }
    std::memset(line, 0, sizeof *line);
    line->memory = memory;
    if (record) {
        line->extents[0] = record->words[6];
        line->extents[1] = record->words[7];
    }
    if (room.inlineArrays) {
        line->operands = reinterpret_cast<std::uintptr_t*>(line + 1);
        line->operandCapacity = std::uint32_t(room.operands);
        line->opcodes = reinterpret_cast<std::uint8_t*>(line->operands + room.operands);
        line->opcodeCapacity = std::uint32_t(room.bytes);
        line->flags = kInlineOpcodes | kInlineOperands;
    }
    // With no nested line to name, every group opcode's operand is empty.
    if (namesNoNested)
        line->flags |= kNamesNoNested;
    return line;
}

// levels: what setLineLevels found for range, which it has been called on.
tykGlyphLine* encodeFlat(tykGlyphBuffer* buffer, const LineRange& range, const LineLevels& levels,
                         std::uint32_t paragraphLevel, const tykGlyphGroupRecord* record, const LineMap& nested)
{
    const std::uint32_t first = range.first, contentEnd = range.contentEnd, lineEnd = range.lineEnd;
    const FirstRoom room(range);
    tykGlyphLine* line = newLine(buffer, room, record, nested.empty());
    if (!line)
        return nullptr;
    Encoder enc(buffer, line, lineEnd - first);
    enc.presize(room.bytes, room.operands);

    // Nothing below moves a record.
    const tykGlyphView view(buffer);
    const std::uint32_t oddLevels = levels.odd;
    enc.levelsZero = levels.odd == 0;
    const bool plain = levels.plain;
    std::int64_t penX = 0;
    if (paragraphLevel & 1)
        for (std::uint32_t i = contentEnd; i < lineEnd; i++)
            penX -= std::int64_t(tykGlyphLeadingSpace(buffer, i)) + tykGlyphAdvance(buffer, i) +
                    tykGlyphTrailingSpace(buffer, i);
    std::int64_t penY = 0;

    // Working arrays are kept per thread between lines (encoding never
    // nests); a very long line's arrays are given back afterwards.
    struct Scratch {
        std::vector<std::uint32_t> order;
        std::vector<Item> items;
        std::vector<Atom> atoms;
    };
    thread_local Scratch scratch;
    struct Trim {
        ~Trim()
        {
            if (scratch.order.capacity() > kScratchKept) {
                scratch.order = {};
                scratch.items = {};
                scratch.atoms = {};
            }
        }
    } trim;
    std::vector<std::uint32_t>& order = scratch.order;
    std::vector<Item>& items = scratch.items;
    std::vector<Atom>& atoms = scratch.atoms;
    items.clear();
    atoms.clear();
    // A line without odd levels is shown in logical order: its atoms come
    // straight from the glyphs, with no order or item list.
    bool logical = (oddLevels & 1) == 0 && tykLinesFlatPassesEnabled();
    const std::int64_t startX = penX, startY = penY;
    if (logical) {
        try {
            atoms.reserve(lineEnd - first + 1);
        } catch (...) {
            tykSetStatus(&buffer->status, kAtomNodes);
            enc.write(0);
            return line;
        }
        flatEncoded++;
        if (encodeRun(enc, view, first, lineEnd, penX, penY, plain)) {
            if (line->opcodes && line->opcodeCount < line->opcodeCapacity)
                line->opcodes[line->opcodeCount++] = 0;
            return line;
        }
        plainAtoms(buffer, view, first, lineEnd, penX, penY, &atoms);
    }
    if (!logical) {
        try {
            order.reserve(lineEnd - first);
        } catch (...) {
            tykSetStatus(&buffer->status, kAtomNodes);
            enc.write(0);
            return line;
        }
        visualOrder(view, first, lineEnd, &order);

        // Items with their places, and atoms over them.
        try {
            items.reserve(order.size());
            atoms.reserve(order.size() + 1);
        } catch (...) {
            tykSetStatus(&buffer->status, kAtomNodes);
            enc.write(0);
            return line;
        }
        // A cluster walked from its first glyph one logical step at a time ends
        // where the walk stops at the next cluster's start (or the line's end);
        // the next cluster then starts there too. Other orders search.
        constexpr std::uint32_t kUnknown = 0xFFFFFFFFu;
        std::uint32_t nextCluster = kUnknown;
        for (std::size_t k = 0; k < order.size();) {
            std::uint32_t cluster = nextCluster != kUnknown ? nextCluster : clusterStartOf(view, order[k], first);
            nextCluster = kUnknown;
            bool stepping = order[k] == cluster;
            std::uint32_t knownEnd = kUnknown;
            std::size_t k2 = k;
            Atom atom{std::uint32_t(items.size()), 0, INT64_MAX, 0, INT64_MIN, 0, 0, 0, 0, 0};
            while (k2 < order.size()) {
                std::uint32_t i = order[k2];
                if (k2 > k) {
                    if (i == order[k2 - 1] + 1) {
                        if (tykGlyphClusterStart(view.boundary(i))) {
                            if (stepping)
                                knownEnd = nextCluster = i;
                            break;
                        }
                    } else {
                        stepping = false;
                        if (clusterStartOf(view, i, first) != cluster)
                            break;
                    }
                }
                PlacedGlyph p = placeAtPen(view[i], &penX, &penY);
                items.push_back({i, p.x, p.y});
                atom.left = std::min(atom.left, p.left);
                atom.right = std::max(atom.right, p.right);
                k2++;
            }
            atom.endItem = std::uint32_t(items.size());
            if (stepping && k2 == order.size() && order[k2 - 1] + 1 == lineEnd)
                knownEnd = lineEnd;
            std::uint32_t end = knownEnd != kUnknown ? knownEnd : clusterEndOf(view, cluster, lineEnd);
            describeCluster(view, &atom, cluster, end);
            addAtom(buffer, view, atom, cluster, end, items[atom.firstItem].x, &atoms);
            k = k2;
        }
    }
    placeZeroWidthAtoms(atoms);

    // The stream.
    if (logical)
        writeStream(enc, buffer, view, atoms, PlainItems{view, first, startX, startY}, nested);
    else
        writeStream(enc, buffer, view, atoms, ListedItems{items}, nested);
    // The end opcode always has its byte (reserve keeps one free).
    if (line->opcodes && line->opcodeCount < line->opcodeCapacity)
        line->opcodes[line->opcodeCount++] = 0;
    return line;
}

// How the one walk's usual line went (see writeFusedSettled).
enum class SettledLine { kWritten, kNotPlain, kOther };

// The one walk's usual line (see encodeFused) in a closed buffer: its first
// glyph on the shared attribute record, going at the pen with the font's
// advance (offset 0, the advance not negative), and every glyph after it
// taken by writeSettled. The walk writes exactly the bytes encodeRunIn
// writes for such a line (its first glyph's state opcodes from the
// decoder's start, the glyph, its atom's closing as writeSettled writes it
// at the next glyph, the glyphs after it by writeSettled, then the open
// atom's closing), without the general walk's state: kWritten, line holds
// them (its counts set). kNotPlain:
// the line is not a plain run at level 0 in its first room, as encodeRunIn
// would find it at the same place. kOther: the line is otherwise; watch and
// the glyphs' line levels may have been changed (the caller starts the
// general walk afresh, from a copy of the watch).
SettledLine writeFusedSettled(const tykGlyphClosedView& view, std::uint32_t first, std::uint32_t lineEnd,
                              tykGlyphLine* line, PlainWatch* watch, const FirstRoom& room)
{
    tykGlyph& g = view[first];
    if (g.attr != tykGlyphAttrDefault() || first + 1 >= lineEnd)
        return SettledLine::kOther;
    tykFont* const font = tykGlyphFont(g);
    GlyphMetricsMemo& metrics = keptAdvances().forFont(font);
    const std::uint32_t glyph = g.code & 0xFFFF;
    std::int32_t offset = 0, advance;
    // (The caller found the glyph not turned: rotation 0.)
    metrics.get(font, glyph, g.fontSize, 0, &offset, &advance);
    // Its atom from the pen (0) to its extent, the pen moved past it.
    const std::int64_t right = std::int64_t(g.trailingSpace) + g.extentAfter;
    const std::int64_t pen = std::int64_t(g.advance) + g.trailingSpace;
    if (offset != 0 || advance < 0 || right <= 0 || right >= Settled::kFar || pen >= Settled::kFar)
        return SettledLine::kOther;
    const tykGlyphAux& startBoundary = view.boundary(first);
    const tykGlyphAux& endBoundary = view.boundary(first + 1);
    watch->takeHead(g, startBoundary.index);
    const std::int32_t firstCharacter = std::int32_t(tykGlyphCharacterIndex(startBoundary));
    const std::int32_t endCharacter = std::int32_t(tykGlyphCharacterIndex(endBoundary));
    const std::int32_t step = endCharacter - firstCharacter;
    // The state opcodes, from the decoder's start (no font, size 0, step 1,
    // rotation, render mode and colour 0).
    std::uint8_t* const bytes = line->opcodes;
    std::uintptr_t* const words = line->operands;
    std::uint32_t nb = 0, nw = 0;
    auto state = [&](std::uint8_t code, std::int32_t value, std::int32_t start) __attribute__((always_inline)) {
        if (value != start) {
            bytes[nb++] = code;
            words[nw++] = static_cast<std::uint32_t>(value);
        }
    };
    if (font) {
        bytes[nb++] = 12;
        words[nw++] = reinterpret_cast<std::uintptr_t>(font);
    }
    state(13, g.fontSize, 0);
    state(1, step, 1);
    state(15, std::int32_t(g.renderMode), 0);
    state(16, std::int32_t(g.colour), 0);
    if (glyph < 228) {
        bytes[nb++] = std::uint8_t(28 + glyph);
    } else {
        bytes[nb++] = 27;
        bytes[nb++] = std::uint8_t(glyph >> 8);
        bytes[nb++] = std::uint8_t(glyph);
    }
    // The decoder now has the glyph's atom from 0 to its advance, its
    // characters from 0 to the step, no word marks and level 0. Its atom is
    // closed here as writeSettled closes the open atom at the next glyph
    // (which it must then take, else the line goes the general way): the
    // pen's move (the first explicit one), its first character, middle and
    // right edge where they differ from what the decoder has, its end
    // character and start-of-word mark. (The first and end characters differ
    // from the decoder's unless the atom starts at character 0.) The pen and
    // the glyph's advance are not negative, so halving is a shift.
    if (pen < 0)
        return SettledLine::kOther;
    std::int32_t lastMove = 0;
    std::int64_t decodedRight = advance;
    if (const std::int64_t d = pen - advance; d != 0) {
        bytes[nb++] = 17;
        words[nw++] = static_cast<std::uint32_t>(std::int32_t(d));
        lastMove = std::int32_t(d);
        decodedRight = halfOfNonNegative(d + 2 * decodedRight);
    }
    if (firstCharacter != 0) {
        bytes[nb++] = 7;
        words[nw++] = static_cast<std::uint32_t>(firstCharacter);
    }
    if (const std::int64_t middle = right / 2; halfOfNonNegative(advance) != middle) {
        bytes[nb++] = 8;
        words[nw++] = static_cast<std::uint32_t>(std::int32_t(middle));
    }
    if (decodedRight != right) {
        bytes[nb++] = 9;
        words[nw++] = static_cast<std::uint32_t>(std::int32_t(right));
    }
    if (firstCharacter != 0) {
        bytes[nb++] = 10;
        words[nw++] = static_cast<std::uint32_t>(endCharacter);
    }
    if (tykGlyphWordBoundary(startBoundary))
        bytes[nb++] = 2;
    // The state writeSettled then starts from: an atom settled at the pen,
    // whose closing writes nothing but its word mark, and nothing more to
    // write for the first atom.
    Settled settled;
    settled.left = pen;
    settled.advance = 0;
    settled.right = pen;
    settled.endWordNow = 0;
    settled.endWordOpen = std::int32_t(tykGlyphWordBoundary(endBoundary));
    settled.operands = words;
    settled.wordRoom = line->operandCapacity;
    settled.lig.extra = {0, 0, 0};
    settled.run.pen = pen;
    settled.run.o = bytes + nb;
    settled.run.w = words + nw;
    settled.run.lastMove = lastMove;
    settled.run.out = bytes;
    settled.run.byteRoom = line->opcodeCapacity;
    const std::uint32_t index = endBoundary.index;
    std::uint32_t end;
    if (step == 1) {
        end = writeSettled<tykGlyphClosedView, true, true, true>(&settled, view, first + 1, lineEnd, index, metrics,
                                                                 watch);
    } else {
        settled.lig.step = std::uint32_t(step);
        end = writeSettled<tykGlyphClosedView, true, false, true>(&settled, view, first + 1, lineEnd, index,
                                                                  metrics, watch);
    }
    if (end != lineEnd)
        return SettledLine::kOther;
    nb = std::uint32_t(settled.run.o - bytes);
    nw = std::uint32_t(settled.run.w - words);
    if (!watch->plain(view, first, lineEnd) || nb + kGlyphBytes + 1 > room.bytes ||
        nw + kGlyphOperands > room.operands)
        return SettledLine::kNotPlain;
    describeSettledEnd(bytes, words, &nb, &nw, settled.left, settled.advance, settled.right, settled.endWordNow,
                       settled.endWordOpen);
    bytes[nb++] = 26;
    runEncoded++;
    plainRunEncoded++;
    line->opcodeCount = nb;
    line->operandCount = nw;
    return SettledLine::kWritten;
}

thread_local std::uint64_t fusedLines = 0;  // lines written by encodeFused
thread_local bool fusedWalk = true;

// The one walk of a line writeFusedSettled leaves, by the general walk into
// scratch (see encodeFused), out of its caller's way.
[[gnu::noinline]] bool encodeFusedGeneral(tykGlyphBuffer* buffer, tykGlyphLine* scratch,
                                          const tykGlyphClosedView& view, const LineRange& range,
                                          const FirstRoom& room, PlainWatch* watch)
{
    Encoder enc(buffer, scratch, range.lineEnd - range.first);
    enc.levelsZero = true;
    enc.firstBytes = std::uint32_t(room.bytes);
    enc.firstOperands = std::uint32_t(room.operands);
    return encodeRunIn<true, tykGlyphClosedView, true>(enc, view, range.first, range.lineEnd, 0, 0, watch);
}

// A line taken to be a plain run at level 0 (with an even paragraph level
// 0, in a buffer without a gap), written in one walk that also sets its
// levels (see PlainWatch). true: the line is done, out holds it (or nothing,
// the status set, when it could not be had). false: nothing is written and
// the line is left to the usual route, which sets the levels again. The walk
// writes into a block of this thread's and the line is made only once it is
// known to be such a run, so that the memory asked for and the order of the
// requests are those of the usual route (which makes nested lines first).
[[gnu::always_inline]] inline bool encodeFused(tykGlyphBuffer* buffer, const LineRange& range,
                                               std::uint32_t paragraphLevel, const tykGlyphGroupRecord* record,
                                               tykGlyphLine** out)
{
    const std::uint32_t first = range.first, lineEnd = range.lineEnd;
    if (buffer->gapSize != 0 || paragraphLevel != 0 || first >= lineEnd || !fusedWalk ||
        !tykLinesFlatPassesEnabled())
        return false;
    // The walk grows nothing: a line too long for its own block goes the usual way.
    const FirstRoom room(range);
    if (!room.inlineArrays)
        return false;
    const tykGlyphClosedView view(buffer);
    PlainWatch watch(view[first]);
    // The walk reads the first glyph's font before it meets another glyph.
    if (PlainWatch::foreignKind(view[first]))
        return false;
    struct Block {
        std::uintptr_t* words = nullptr;
        ~Block() { delete[] words; }
    };
    thread_local Block block;
    // The block has room for the most a line in its first room can write a
    // glyph in the settled loop (seven bytes, three operands) with some to
    // spare, so that the loop takes such a line in one stretch; whether the
    // line fits its first room is asked once, where the usual route last
    // asks it (before the open atom is closed).
    constexpr std::size_t kBlockWords = 4 * kInlineArraysMost / sizeof(std::uintptr_t);
    if (!block.words) {
        block.words = new (std::nothrow) std::uintptr_t[kBlockWords];
        if (!block.words)
            return false;
    }
    const std::uint64_t glyphs = lineEnd - first;
    std::uint64_t scratchBytes = 8 * glyphs + 128, scratchOperands = 3 * glyphs + 64;
    if (scratchOperands + (scratchBytes + sizeof(std::uintptr_t) - 1) / sizeof(std::uintptr_t) > kBlockWords)
        scratchBytes = room.bytes, scratchOperands = room.operands;
    tykGlyphLine scratch{};
    scratch.memory = buffer->memory;
    scratch.operands = block.words;
    scratch.operandCapacity = std::uint32_t(scratchOperands);
    scratch.opcodes = reinterpret_cast<std::uint8_t*>(block.words + scratchOperands);
    scratch.opcodeCapacity = std::uint32_t(scratchBytes);
    scratch.flags = kInlineOpcodes | kInlineOperands | kNamesNoNested;
    // What the walk counts stands only for a line that is written.
    const std::uint64_t counts[3] = {settledLigatures, runEncoded, plainRunEncoded};
    auto uncount = [&] {
        settledLigatures = counts[0];
        runEncoded = counts[1];
        plainRunEncoded = counts[2];
    };
    const SettledLine settledLine = writeFusedSettled(view, first, lineEnd, &scratch, &watch, room);
    if (settledLine == SettledLine::kNotPlain) {
        uncount();
        return false;
    }
    if (settledLine == SettledLine::kOther) {
        uncount();
        // The general walk from the start, with nothing gathered yet (the
        // heads stay).
        watch.gatheredFrom(PlainWatch{});
        if (!encodeFusedGeneral(buffer, &scratch, view, range, room, &watch)) {
            uncount();
            return false;
        }
    }
    // The end opcode has its byte (the walk keeps one free).
    scratch.opcodes[scratch.opcodeCount++] = 0;
    tykGlyphLine* line = newLine(buffer, room, record, true);
    *out = line;
    if (!line) {
        uncount();
        return true;
    }
    std::memcpy(line->opcodes, scratch.opcodes, scratch.opcodeCount);
    std::memcpy(line->operands, scratch.operands, scratch.operandCount * sizeof(std::uintptr_t));
    line->opcodeCount = scratch.opcodeCount;
    line->operandCount = scratch.operandCount;
    flatEncoded++;
    fusedLines++;
    return true;
}

tykGlyphLine* encodeUsual(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t lineEnd, const LineRange& range,
                          std::uint32_t paragraphLevel, const tykGlyphGroupRecord* groupRecord);

} // namespace

std::uint64_t tykGlyphLineFusedLines() { return fusedLines; }
void tykGlyphLineUseFusedWalk(bool enabled) { fusedWalk = enabled; }
std::uint64_t tykLinesFlatEncoded() { return flatEncoded; }
std::uint64_t tykLinesRunEncoded() { return runEncoded; }
std::uint64_t tykLinesPlainRunEncoded() { return plainRunEncoded; }
std::uint64_t tykGlyphLineSettledLigatures() { return settledLigatures; }

tykGlyphLine* tykGlyphLineEncode(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t contentEnd,
                                 std::uint32_t lineEnd, std::uint32_t paragraphLevel,
                                 const tykGlyphGroupRecord* groupRecord)
{
    if (buffer->status != 0)
        return nullptr;
    // The line's levels are set first: the walk that sets them finds a plain
    // run, which holds no group. Other lines take one look at the glyphs'
    // kinds, with nothing allocated.
    const LineRange range(buffer, first, contentEnd, lineEnd);
    if (tykGlyphLine* line; encodeFused(buffer, range, paragraphLevel, groupRecord, &line))
        return line;
    return encodeUsual(buffer, first, lineEnd, range, paragraphLevel, groupRecord);
}

namespace {

// A line the one walk leaves: its levels set by a walk of their own, then
// written by encodeFlat, with its nested lines first.
[[gnu::noinline]] tykGlyphLine* encodeUsual(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t lineEnd,
                                            const LineRange& range, std::uint32_t paragraphLevel,
                                            const tykGlyphGroupRecord* groupRecord)
{
    // Nested groups are encoded first, innermost last found first, so no
    // call recurses on the nesting depth.
    std::vector<std::pair<tykGlyphBuffer*, const tykGlyphGroupRecord*>> groups;
    const LineLevels levels = setLineLevels(buffer, range, paragraphLevel);
    bool anyGroup = false;
    auto findGroup = [&](const auto view) {
        for (std::uint32_t i = first, end = std::min(lineEnd, buffer->count); i < end && !anyGroup; i++)
            anyGroup = tykGlyphKind(view[i]) == tykGlyphGroup;
    };
    if (!levels.groupFree) {
        if (buffer->gapSize == 0)
            findGroup(tykGlyphClosedView(buffer));
        else
            findGroup(tykGlyphView(buffer));
    }
    if (anyGroup) {
        std::vector<std::pair<tykGlyphBuffer*, std::pair<std::uint32_t, std::uint32_t>>> work{
            {buffer, {first, std::min(lineEnd, buffer->count)}}};
        while (!work.empty()) {
            auto [b, range] = work.back();
            work.pop_back();
            for (std::uint32_t i = range.first; i < range.second; i++) {
                if (tykGlyphKind(b, i) != tykGlyphGroup)
                    continue;
                tykGlyphBuffer* inner = tykGlyphGroupContent(b, i);
                if (!inner)
                    continue;
                groups.push_back({inner, tykGlyphGroupRecordOf(b, i)});
                work.push_back({inner, {0, inner->count}});
            }
        }
    }
    if (!anyGroup) {
        // No nested line to name: no map of them is made.
        static const LineMap none;
        return encodeFlat(buffer, range, levels, paragraphLevel, groupRecord, none);
    }
    LineMap nested;
    for (std::size_t g = groups.size(); g-- > 0;) {
        tykGlyphBuffer* inner = groups[g].first;
        if (nested.count(inner))
            continue;
        const LineRange whole(inner, 0, inner->count, inner->count);
        const LineLevels innerLevels = setLineLevels(inner, whole, paragraphLevel);
        tykGlyphLine* l = encodeFlat(inner, whole, innerLevels, paragraphLevel, groups[g].second, nested);
        if (inner->status != 0)
            tykSetStatus(&buffer->status, inner->status);
        nested[inner] = l;
    }
    tykGlyphLine* line = encodeFlat(buffer, range, levels, paragraphLevel, groupRecord, nested);
    if (!line)
        for (auto& entry : nested)
            tykGlyphLineDestroy(buffer->memory, entry.second);
    return line;
}

// Whether a line's opcodes may name nested lines: not when the encoder
// marked it as naming none, nor without a byte 25 anywhere (as an opcode or
// inside a glyph index).
bool mayNest(const tykGlyphLine* l)
{
    return !(l->flags & kNamesNoNested) && l->opcodes && std::memchr(l->opcodes, 25, l->opcodeCount) != nullptr;
}

// Frees a line's record and the arrays not in its block.
void freeLine(tykMemory* memory, tykGlyphLine* l)
{
    if (!(l->flags & kInlineOpcodes))
        tykFree(memory, l->opcodes);
    if (!(l->flags & kInlineOperands))
        tykFree(memory, l->operands);
    tykFree(memory, l);
}

} // namespace

void tykGlyphLineDestroy(tykMemory* memory, tykGlyphLine* line)
{
    if (!line)
        return;
    // Most lines hold no nested line: freed without a work list.
    if (!mayNest(line)) {
        freeLine(memory, line);
        return;
    }
    std::vector<tykGlyphLine*> work{line};
    while (!work.empty()) {
        tykGlyphLine* l = work.back();
        work.pop_back();
        // Nested lines found in the opcodes go on the list before this one is
        // freed; the walk is skipped when there can be none.
        std::uint32_t operand = 0;
        const bool nests = mayNest(l);
        for (std::uint32_t op = 0; nests && op < l->opcodeCount; op++) {
            std::uint8_t code = l->opcodes[op];
            if (code == 0)
                break;
            if (code == 23 || code == 27) {
                op += 2;
                continue;
            }
            if (code == 1 || (code >= 6 && code <= 17) || code == 19 || code == 21 || code == 24) {
                operand++;
            } else if (code == 25) {
                if (operand < l->operandCount && l->operands[operand])
                    work.push_back(reinterpret_cast<tykGlyphLine*>(l->operands[operand]));
                operand++;
            }
        }
        freeLine(memory, l);
    }
}

int tykGlyphLinePlay(const tykGlyphLine* line, tykGlyphLineCallbacks* cb)
{
    if (!line)
        return 0;
    tykLineDecoder d(line);
    tykLineEvent events[2];
    while (d.step(events)) {
        for (const tykLineEvent& e : events) {
            if (!e.present)
                continue;
            const std::int32_t* v = e.record.values;
            int r = 0;
            switch (e.record.kind) {
            case tykRunGlyph:
                if (cb->glyph)
                    r = cb->glyph(cb, static_cast<tykFont*>(e.record.object), std::uint32_t(v[0]), v[1],
                                  std::uint32_t(v[2]), std::uint32_t(v[3]), v[4], v[5], v[6]);
                break;
            case tykRunGraphic:
                if (cb->graphic)
                    r = cb->graphic(cb, std::uint32_t(v[0]), std::uint32_t(v[1]), std::uint32_t(v[2]), v[3], v[4],
                                    v[5]);
                break;
            case tykRunGroup:
                if (cb->group)
                    r = cb->group(cb, static_cast<const tykGlyphLine*>(e.record.object), v[0], v[1], v[2]);
                break;
            default:
                if (cb->atom)
                    r = cb->atom(cb, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
                break;
            }
            if (r != 0)
                return r;
        }
    }
    return 0;
}

// ---- the run iterator

struct tykShapingRun {
    tykMemory* memory;
    std::uint32_t flags;
    tykLineDecoder decoder;
    tykShapingRecord pending[2];
    std::uint32_t pendingCount;
    std::uint32_t pendingFirst;
};

tykShapingRun* tykShapingRunCreate(const tykGlyphLine* line, std::uint32_t flags, tykMemory* memory, tykStatus* status)
{
    void* block = tykAlloc(memory, sizeof(tykShapingRun));
    if (!block) {
        tykSetStatus(status, kRunAlloc);
        return nullptr;
    }
    static const tykGlyphLine empty{};
    auto* run = new (block) tykShapingRun{memory, flags, tykLineDecoder(line ? line : &empty), {}, 0, 0};
    return run;
}

int tykShapingRunAdvance(tykShapingRun* run)
{
    while (run->pendingFirst >= run->pendingCount) {
        run->pendingFirst = run->pendingCount = 0;
        tykLineEvent events[2];
        if (!run->decoder.step(events))
            return 0;
        for (const tykLineEvent& e : events)
            if (e.present && (run->flags & (1u << e.record.kind)))
                run->pending[run->pendingCount++] = e.record;
    }
    return 1;
}

void tykShapingRunNextCluster(tykShapingRun* run, tykShapingRecord* record, tykStatus* status)
{
    if (!tykShapingRunAdvance(run)) {
        tykSetStatus(status, kRunExhausted);
        return;
    }
    *record = run->pending[run->pendingFirst++];
}

void tykShapingRunDestroy(tykShapingRun* run)
{
    if (run) {
        tykMemory* memory = run->memory;
        run->~tykShapingRun();
        tykFree(memory, run);
    }
}

} // namespace tyk
