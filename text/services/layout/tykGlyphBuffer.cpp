/*
 * Edits a sequence of glyphs held in two parallel arrays, glyph records and boundary records, with
 * one boundary more than there are glyphs. Both arrays share a gap at the same place: logical
 * indexes go through tykGlyphSlot, while code using plain array indexes closes the gap first or
 * relies on where it has just put it. Holding the gap open makes a run of nearby edits cheap.
 * Glyphs can own attribute records, nested buffers and replaced glyphs, which grouping and
 * replacing hand over instead of copying deeply. A failure stays in the buffer's status and stops
 * later edits.
 */
#include "text/services/layout/tykGlyphBuffer.h"

#include <algorithm>
#include <cstring>

#include "text/services/sites/GlyphBufferSites.h"

namespace tyk {

namespace {

// The shared default: all 0 but baselines 0x0303 and component count 1.
// Never written: a glyph gets its own record before any attribute changes.
tykGlyphAttr gDefaultAttr = {0, 0x0303, nullptr, 0, 0, 0, 0, nullptr, 0x10000, 0, 0, 0, 0, 0};

// Comparing with this address is how the code tells the shared record from one a glyph owns. A
// separate record with equal values counts as owned and gets freed.
tykGlyphAttr* defaultAttr() { return &gDefaultAttr; }

constexpr std::uint32_t kTextAuxFlags = 0x82;      // ligature level 2, kerning automatic
constexpr std::uint32_t kExpandedAuxFlags = 0x4C;  // ligature level 4, break class 1, kerning 1
// 127 shifted left by 10 is 0x1FC00, and the 3 sits in the lowest bits.
constexpr std::uint32_t kTextBits2 = 0x1FC03;      // trim class 3 (none), script 127

// A null buffer counts as failed, so functions that begin with this test accept null and do
// nothing.
bool failed(const tykGlyphBuffer* buffer) { return !buffer || buffer->status != 0; }

void freeGlyphContent(tykGlyphBuffer* buffer, tykGlyph& glyph);

// Releases a glyph's own attribute record; with destroyReplaced its
// replaced-glyphs buffer goes too. The glyph's pointer becomes nothing.
void releaseAttr(tykGlyphBuffer* buffer, tykGlyph& glyph, bool destroyReplaced)
{
    // The glyph has no attribute record after this. Its slot must be overwritten or dropped before
    // anything reads it, because the setters and the width sum follow the pointer without a test.
    tykGlyphAttr* attr = glyph.attr;
    glyph.attr = nullptr;
    if (!attr || attr == defaultAttr())
        return;
    // Destroying the replaced buffer releases its glyphs too, and those may hold replaced glyphs
    // of their own, so this recurses down the whole chain of replacements.
    if (destroyReplaced && attr->replaced)
        tykGlyphBufferDestroy(attr->replaced);
    tykFree(buffer->memory, attr->componentList);
    tykFree(buffer->memory, attr);
}

// Frees what a group or graphic glyph owns besides its attribute record.
void freeGlyphContent(tykGlyphBuffer* buffer, tykGlyph& glyph)
{
    // The low three bits hold the kind, which decides how the content is freed: a group's content
    // is a nested buffer that needs a full destroy, a graphic's is a single block. Other kinds
    // have nothing freed here.
    std::uint32_t kind = glyph.bits & 7;
    if (kind == tykGlyphGroup) {
        tykGlyphBufferDestroy(static_cast<tykGlyphBuffer*>(glyph.content));
        tykFree(buffer->memory, glyph.owner);
        glyph.content = nullptr;
        glyph.owner = nullptr;
    } else if (kind == tykGlyphGraphic) {
        tykFree(buffer->memory, glyph.content);
        glyph.content = nullptr;
    }
}

void releaseGlyph(tykGlyphBuffer* buffer, tykGlyph& glyph)
{
    freeGlyphContent(buffer, glyph);
    releaseAttr(buffer, glyph, true);
}

// A copy of an attribute record for another glyph: the copy carries neither
// replaced glyphs nor a component list, which stay with the original.
tykGlyphAttr* copyAttr(tykGlyphBuffer* buffer, const tykGlyphAttr* from, std::uint32_t site)
{
    // The shared record is handed on as it is, without allocation. Null therefore always means
    // that memory ran out, and callers can test for it alone.
    if (from == defaultAttr())
        return defaultAttr();
    auto* attr = static_cast<tykGlyphAttr*>(tykAlloc(buffer->memory, sizeof(tykGlyphAttr)));
    if (!attr) {
        tykSetStatus(&buffer->status, site);
        return nullptr;
    }
    *attr = *from;
    // The assignment above copied the pointers too. Without clearing them, two records would own
    // the same replaced buffer and component list, and both would free them.
    attr->replaced = nullptr;
    attr->alternativeCount = 0;
    attr->componentList = nullptr;
    return attr;
}

// Gives glyph i its own attribute record; false on failure.
bool ownAttr(tykGlyphBuffer* buffer, std::uint32_t i)
{
    tykGlyph& glyph = buffer->records[tykGlyphSlot(buffer, i)];
    // Any record other than the shared one already belongs to this glyph alone and may be written.
    if (glyph.attr != defaultAttr())
        return true;
    auto* attr = static_cast<tykGlyphAttr*>(tykAlloc(buffer->memory, sizeof(tykGlyphAttr)));
    if (!attr) {
        tykSetStatus(&buffer->status, sites::kGlyphAttrOwn);
        return false;
    }
    *attr = gDefaultAttr;
    glyph.attr = attr;
    return true;
}

// Compares before writing, so setting a value the glyph already has costs no allocation and keeps
// it on the shared record. The index is not checked and must be below count.
template <typename T>
void setAttr(tykGlyphBuffer* buffer, std::uint32_t i, T tykGlyphAttr::*member, T value)
{
    if (failed(buffer) || buffer->records[tykGlyphSlot(buffer, i)].attr->*member == value)
        return;
    if (ownAttr(buffer, i))
        buffer->records[tykGlyphSlot(buffer, i)].attr->*member = value;
}

tykGlyph textGlyph(std::uint32_t code)
{
    // New text glyphs point at the shared attribute record, so appending text allocates nothing
    // per glyph.
    return tykGlyph{code, 0, 0, 0, defaultAttr(), 0, 0, 2048, 0, nullptr, nullptr, kTextBits2};
}

// Moves the gap so that it starts at logical index to (at most count):
// only the glyphs between the old and the new place move.
void moveGap(tykGlyphBuffer* buffer, std::uint32_t to)
{
    std::uint32_t gap = buffer->gapSize;
    std::uint32_t from = buffer->gapStart;
    // With the gap at 5, size 3, and to = 2, the glyphs in slots 2-4 move to 5-7 and slots 2-4
    // become the gap. Boundaries move by the same amounts, which keeps one slot calculation valid
    // for both arrays. The ranges can overlap when the gap is small, hence memmove.
    if (gap != 0 && to < from) {
        std::memmove(&buffer->records[to + gap], &buffer->records[to], (from - to) * sizeof(tykGlyph));
        std::memmove(&buffer->aux[to + gap], &buffer->aux[to], (from - to) * sizeof(tykGlyphAux));
    } else if (gap != 0 && to > from) {
        std::memmove(&buffer->records[from], &buffer->records[from + gap], (to - from) * sizeof(tykGlyph));
        std::memmove(&buffer->aux[from], &buffer->aux[from + gap], (to - from) * sizeof(tykGlyphAux));
    }
    // With an empty gap nothing has to move, but the place is still recorded: callers enlarge the
    // gap right afterwards, and it must open here.
    buffer->gapStart = to;
}

// Moves the tail down over the gap: records and aux are contiguous again.
void closeGap(tykGlyphBuffer* buffer)
{
    // The status is deliberately not consulted, so a failed buffer can also be made contiguous,
    // which its destruction needs.
    if (!buffer || buffer->gapSize == 0)
        return;
    std::uint32_t start = buffer->gapStart, gap = buffer->gapSize;
    std::uint32_t tail = buffer->count - start;
    std::memmove(&buffer->records[start], &buffer->records[start + gap], tail * sizeof(tykGlyph));
    // One more boundary than glyphs, because the end boundary lies behind the last glyph and has
    // to come along.
    std::memmove(&buffer->aux[start], &buffer->aux[start + gap], (tail + 1) * sizeof(tykGlyphAux));
    buffer->gapStart = 0;
    buffer->gapSize = 0;
}

// After an edit: outside a walk the gap closes at once.
void settleGap(tykGlyphBuffer* buffer)
{
    // Between a hold and its release the gap stays open for the next edit, and the final release
    // closes it.
    if (buffer->holdGap == 0)
        closeGap(buffer);
}

void reallocArrays(tykGlyphBuffer* buffer, std::uint32_t n);

// Makes the gap at least need entries wide (the gap must start where the
// new entries go). Grows geometrically and then gives the gap all free room,
// so that a walk's insertions cost amortised constant time. False on failure,
// with nothing changed.
bool widenGap(tykGlyphBuffer* buffer, std::uint32_t need)
{
    if (buffer->gapSize >= need)
        return true;
    // Worked in 64 bits so that the sum cannot wrap before it is compared with the 32-bit limit.
    std::uint64_t want = std::uint64_t(buffer->count) + need;
    if (want > 0xFFFFFFFFu) {
        tykSetStatus(&buffer->status, sites::kGlyphBufferReserveRecords);
        return false;
    }
    if (want > buffer->capacity) {
        std::uint64_t grown = std::uint64_t(buffer->capacity) * 2;
        if (grown > 0xFFFFFFFFu)
            grown = 0xFFFFFFFFu;
        // With count 6, capacity 8 and need 4, want is 10 and doubling gives 16, so 16 is taken.
        // When need exceeds the doubled size, want itself is taken.
        reallocArrays(buffer, std::uint32_t(want > grown ? want : grown));
        if (buffer->status != 0)
            return false;
    }
    // Continuing that case with the gap at 3 and size 1, the new gap is 16 - 6 = 10 wide. The
    // three tail glyphs move from slots 4-6 to 13-15, and four boundaries from 4-7 to 13-16, which
    // is the last of the 17 boundary entries.
    std::uint32_t start = buffer->gapStart;
    std::uint32_t tail = buffer->count - start;
    std::uint32_t gap = buffer->capacity - buffer->count;
    std::memmove(&buffer->records[start + gap], &buffer->records[start + buffer->gapSize], tail * sizeof(tykGlyph));
    std::memmove(&buffer->aux[start + gap], &buffer->aux[start + buffer->gapSize], (tail + 1) * sizeof(tykGlyphAux));
    buffer->gapSize = gap;
    return true;
}

// Ensures room for extra more glyphs.
bool makeRoom(tykGlyphBuffer* buffer, std::uint64_t extra)
{
    // Compares with count alone, so the free room is expected behind the last glyph. Callers close
    // the gap beforehand.
    std::uint64_t want = std::uint64_t(buffer->count) + extra;
    if (want > 0xFFFFFFFFu) {
        tykSetStatus(&buffer->status, sites::kGlyphBufferReserveRecords);
        return false;
    }
    if (want <= buffer->capacity)
        return true;
    // Grow geometrically so that repeated small insertions stay linear.
    std::uint64_t grown = std::uint64_t(buffer->capacity) * 2;
    if (grown > 0xFFFFFFFFu)
        grown = 0xFFFFFFFFu;
    tykGlyphBufferReserve(buffer, std::uint32_t(want > grown ? want : grown));
    if (buffer->status != 0)
        return false;
    return true;
}

} // namespace

const tykGlyphAttr* tykGlyphAttrDefault() { return &gDefaultAttr; }

// Allocates only the buffer itself; the arrays stay null until the first reserve. The memory
// object is kept and serves everything the buffer allocates or frees later.
tykGlyphBuffer* tykGlyphBufferCreate(tykMemory* memory, tykStatus* status)
{
    if (*status != 0)
        return nullptr;
    auto* buffer = static_cast<tykGlyphBuffer*>(tykAlloc(memory, sizeof(tykGlyphBuffer)));
    if (!buffer) {
        tykSetStatus(status, sites::kGlyphBufferCreate);
        return nullptr;
    }
    *buffer = tykGlyphBuffer{0, memory, 0, 0, nullptr, nullptr, 0, nullptr, 0, 0, 0, 0, 0};
    return buffer;
}

// Closes the gap even when the capacity already suffices, so slots taken earlier may be stale
// afterwards. It never shrinks the arrays.
void tykGlyphBufferReserve(tykGlyphBuffer* buffer, std::uint32_t n)
{
    if (failed(buffer))
        return;
    closeGap(buffer);
    reallocArrays(buffer, n);
}

// Holds are counted and can be nested. A hold does not stop functions that need contiguous arrays,
// such as append, replace or group, from closing the gap, so a walk should compute slots anew
// after each edit.
void tykGlyphBufferHoldGap(tykGlyphBuffer* buffer)
{
    if (buffer)
        buffer->holdGap++;
}

void tykGlyphBufferReleaseGap(tykGlyphBuffer* buffer)
{
    // A release without a matching hold is ignored, which keeps the counter from wrapping below
    // zero.
    if (!buffer || buffer->holdGap == 0)
        return;
    if (--buffer->holdGap == 0)
        closeGap(buffer);
}

namespace {

// Grows records to n and aux to n + 1 entries; slots keep their places.
void reallocArrays(tykGlyphBuffer* buffer, std::uint32_t n)
{
    // A fresh buffer gets its end boundary record even for n = 0.
    if (failed(buffer) || (buffer->capacity >= n && buffer->aux))
        return;
    // Sizes in size_t with overflow checks: a failure leaves the buffer as it was.
    std::size_t n1 = std::size_t(n) + 1;
    // This test also covers the n + 1 above: where size_t is 32 bits wide, an n large enough to
    // wrap it fails here first.
    if (std::size_t(n) > SIZE_MAX / sizeof(tykGlyph)) {
        tykSetStatus(&buffer->status, sites::kGlyphBufferReserveRecords);
        return;
    }
    if (n1 > SIZE_MAX / sizeof(tykGlyphAux)) {
        tykSetStatus(&buffer->status, sites::kGlyphBufferReserveAux);
        return;
    }
    void* records = tykRealloc(buffer->memory, buffer->records, std::size_t(n) * sizeof(tykGlyph));
    if (!records) {
        tykSetStatus(&buffer->status, sites::kGlyphBufferReserveRecords);
        return;
    }
    // Stored at once because the old block may be gone after the reallocation. If the boundary
    // array then fails, the records are merely larger than capacity says, and the buffer stays
    // consistent.
    buffer->records = static_cast<tykGlyph*>(records);
    void* aux = tykRealloc(buffer->memory, buffer->aux, n1 * sizeof(tykGlyphAux));
    if (!aux) {
        tykSetStatus(&buffer->status, sites::kGlyphBufferReserveAux);
        return;
    }
    // Only the very first allocation needs a boundary written; a reallocation keeps the existing
    // ones.
    bool fresh = buffer->aux == nullptr;
    buffer->aux = static_cast<tykGlyphAux*>(aux);
    if (fresh)
        buffer->aux[0] = tykGlyphAux{0, 0};
    // Raised last, when both arrays have really grown, because the other functions trust it for
    // both.
    buffer->capacity = n;
}

} // namespace

void tykGlyphBufferDestroy(tykGlyphBuffer* buffer)
{
    if (!buffer)
        return;
    // The loop below uses plain array indexes, which reach the live glyphs only when there is no
    // gap.
    closeGap(buffer);
    for (std::uint32_t i = 0; i < buffer->count; i++)
        releaseGlyph(buffer, buffer->records[i]);
    tykMemory* memory = buffer->memory;
    tykFree(memory, buffer->records);
    tykFree(memory, buffer->aux);
    tykFree(memory, buffer->clusterMap);
    tykFree(memory, buffer);
}

// Reads one code point and advances the position in 16-bit units. Returns -1 without advancing at
// the end of the text. An unpaired surrogate comes back as its own value, also when its partner
// lies at or beyond end.
std::int32_t tykDecodeUtf16(const void* text, std::uint32_t* position, std::uint32_t end)
{
    const auto* units = static_cast<const std::uint16_t*>(text);
    std::uint32_t i = *position;
    if (i >= end)
        return -1;
    std::uint32_t unit = units[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < end && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
        *position = i + 2;
        // For the units 0xD83D 0xDE00 this is (0x3D << 10 | 0x200) + 0x10000 = 0x1F600.
        return std::int32_t(((unit & 0x3FF) << 10 | (units[i + 1] & 0x3FF)) + 0x10000);
    }
    *position = i + 1;
    return std::int32_t(unit);
}

// Decodes the text twice, first to count and then to store, so the decoder must give the same
// results for the same positions both times. Positions are in the decoder's units, while character
// indexes advance by UTF-16 units.
void tykGlyphBufferAppendText(tykGlyphBuffer* buffer, const void* text, std::uint32_t first, std::uint32_t end,
                              tykTextDecoder decoder, std::uint32_t firstCharacterIndex)
{
    if (failed(buffer))
        return;
    closeGap(buffer);
    // Count first, so that room is reserved once and a decoder failure
    // leaves the buffer as it was.
    std::uint64_t count = 0;
    std::uint64_t units = 0;
    for (std::uint32_t position = first; position < end;) {
        std::uint32_t before = position;
        std::int32_t cp = decoder(text, &position, end);
        if (cp < 0) {
            tykSetStatus(&buffer->status, sites::kGlyphBufferDecoder);
            return;
        }
        if (position <= before)
            break;  // a decoder that does not advance ends the text
        count++;
        // Code points above 0xFFFF take two UTF-16 units, whatever encoding the decoder reads.
        units += cp > 0xFFFF ? 2 : 1;
    }
    // The boundary records hold 28-bit character indexes.
    if (std::uint64_t(firstCharacterIndex) + units > tykMaxCharacterIndex) {
        tykSetStatus(&buffer->status, sites::kGlyphBufferIndexRange);
        return;
    }
    if (!makeRoom(buffer, count))
        return;
    // Empty text on a fresh buffer needs no room, so nothing has been allocated yet, but the end
    // boundary is still written below.
    if (!buffer->aux) {
        tykGlyphBufferReserve(buffer, 0);
        if (failed(buffer))
            return;
    }
    std::uint32_t index = firstCharacterIndex;
    std::uint32_t at = buffer->count;
    for (std::uint32_t position = first; position < end;) {
        std::uint32_t before = position;
        std::int32_t cp = decoder(text, &position, end);
        if (cp < 0 || position <= before)
            break;
        buffer->records[at] = textGlyph(std::uint32_t(cp));
        // The first new glyph takes over the slot of the old end boundary. Appending U+0041 and
        // U+1F600 from index 10 gives boundaries 10 and 11, and an end boundary of 13.
        buffer->aux[at] = tykGlyphAux{tykAuxMayEndLine | index, kTextAuxFlags};
        index += cp > 0xFFFF ? 2 : 1;
        at++;
    }
    buffer->count = at;
    // The end boundary carries the index after the last character, without the line-end flag that
    // the boundaries before the glyphs get.
    buffer->aux[at] = tykGlyphAux{index, kTextAuxFlags};
}

// Makes one public setter per field in the list. The template deduces its type from both the
// member and the value, so the type given in the list has to match the member's type exactly or
// the call does not compile.
#define TYK_ATTR_SETTER(Name, member, Type)                                                             \
    void tykGlyphSet##Name(tykGlyphBuffer* b, std::uint32_t i, Type v) { setAttr(b, i, &tykGlyphAttr::member, v); }
TYK_GLYPH_ATTR_FIELDS(TYK_ATTR_SETTER)
#undef TYK_ATTR_SETTER

void tykGlyphSetComponentIndex(tykGlyphBuffer* b, std::uint32_t i, std::uint32_t v)
{
    if (failed(b))
        return;
    // The index lives in the low 16 bits and the count in the high 16. Starting from the default
    // 0x10000, index 2 gives 0x10002 and leaves the count of 1 alone.
    setAttr(b, i, &tykGlyphAttr::components, (b->records[tykGlyphSlot(b, i)].attr->components & 0xFFFF0000u) | (v & 0xFFFF));
}

void tykGlyphSetComponentCount(tykGlyphBuffer* b, std::uint32_t i, std::uint32_t v)
{
    if (failed(b))
        return;
    // The reverse split: count 3 on 0x10002 gives 0x30002. Only the low 16 bits of the value
    // survive the shift.
    setAttr(b, i, &tykGlyphAttr::components, (b->records[tykGlyphSlot(b, i)].attr->components & 0xFFFF) | (v << 16));
}

void tykGlyphSetGraphicBox(tykGlyphBuffer* buffer, std::uint32_t index, std::int32_t start, std::int32_t end,
                           std::int32_t over, std::int32_t under)
{
    if (failed(buffer))
        return;
    closeGap(buffer);
    tykGlyph& glyph = buffer->records[index];
    // A second call reuses the box. The glyph should already be of the graphic kind, because only
    // that kind has its content freed as a plain block.
    if (!glyph.content) {
        glyph.content = tykAlloc(buffer->memory, sizeof(tykGlyphBox));
        if (!glyph.content) {
            tykSetStatus(&buffer->status, sites::kGlyphGraphicBox);
            return;
        }
    }
    *static_cast<tykGlyphBox*>(glyph.content) = tykGlyphBox{start, end, over, under};
}

void tykGlyphSetGroupRecord(tykGlyphBuffer* buffer, std::uint32_t index, const std::int32_t* record)
{
    if (failed(buffer))
        return;
    closeGap(buffer);
    tykGlyph& glyph = buffer->records[index];
    // The record is allocated on the first call and overwritten on later ones. It is freed
    // together with the glyph when the kind is group.
    if (!glyph.owner) {
        glyph.owner = tykAlloc(buffer->memory, sizeof(tykGlyphGroupRecord));
        if (!glyph.owner) {
            tykSetStatus(&buffer->status, sites::kGlyphGroupRecord);
            return;
        }
    }
    // Copies the full record size, so the caller's array must be at least that large.
    std::memcpy(glyph.owner, record, sizeof(tykGlyphGroupRecord));
}

void tykGlyphBufferDelete(tykGlyphBuffer* buffer, std::uint32_t index)
{
    if (failed(buffer) || index >= buffer->count)
        return;
    // Releasing has to come before the gap moves, while the glyph's index still leads to its slot.
    releaseGlyph(buffer, buffer->records[tykGlyphSlot(buffer, index)]);
    // Drop the boundary before the glyph; at index 0 keep the paragraph's
    // first boundary and drop the one after (the first boundary takes the
    // second's place, and the gap swallows the first's).
    moveGap(buffer, index);
    // With three glyphs and boundaries b0 b1 b2 b3, deleting glyph 1 leaves b0 b2 b3, and so does
    // deleting glyph 0. Without this copy the latter would leave b1 b2 b3 and lose the start of
    // the paragraph.
    if (index == 0)
        buffer->aux[tykGlyphSlot(buffer, 1)] = buffer->aux[tykGlyphSlot(buffer, 0)];
    buffer->gapSize++;
    buffer->count--;
    settleGap(buffer);
}

// Drops the glyphs strictly between keep and next, with the boundaries before them; adjacent
// positions change nothing. For count 6, keep 1 and next 4, glyphs 4 and 5 move to 2 and 3,
// boundaries 4-6 move to 2-4, and the count becomes 4.
void tykGlyphBufferRemoveBetween(tykGlyphBuffer* buffer, std::uint32_t keep, std::uint32_t next)
{
    if (failed(buffer) || next <= keep + 1 || next > buffer->count)
        return;
    closeGap(buffer);
    std::uint32_t count = buffer->count;
    std::memmove(&buffer->records[keep + 1], &buffer->records[next], (count - next) * sizeof(tykGlyph));
    std::memmove(&buffer->aux[keep + 1], &buffer->aux[next], (count - next + 1) * sizeof(tykGlyphAux));
    buffer->count = count - (next - keep - 1);
}

// Moves one or two glyphs, never more: a longer range is cut to its first two, and an empty one
// counts as one. The target is an insertion point in the old numbering, so a target inside the
// range or at either end changes nothing.
void tykGlyphBufferMove(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end, std::uint32_t target)
{
    if (failed(buffer))
        return;
    std::uint32_t m = end >= first + 2 ? 2 : 1;
    end = first + m;
    if (end > buffer->count || target > buffer->count || (target >= first && target <= end))
        return;
    // Everything that moves lies at or after the lower of first and target:
    // with the gap there, that part is contiguous in the arrays.
    moveGap(buffer, std::min(first, target));
    // These shifted pointers let logical indexes be used directly for everything from the gap
    // onwards. They hold only until the gap moves again.
    tykGlyph* records = buffer->records + buffer->gapSize;
    tykGlyphAux* aux = buffer->aux + buffer->gapSize;
    tykGlyph moved[2];
    std::memcpy(moved, &records[first], m * sizeof(tykGlyph));
    // The boundary between the two moved glyphs has to travel with them, so it is saved before the
    // shifts below overwrite it.
    tykGlyphAux inner = aux[first + 1];
    // Moving glyphs 2 and 3 to target 0 turns g0 g1 g2 g3 into g2 g3 g0 g1, and boundaries b0 b1
    // b2 b3 b4 into b0 b3 b2 b1 b4. The boundary inside each run goes with its run, while those at
    // the outer ends stay.
    if (target < first) {
        std::memmove(&records[target + m], &records[target], (first - target) * sizeof(tykGlyph));
        std::memcpy(&records[target], moved, m * sizeof(tykGlyph));
        if (first > target + 1)
            std::memmove(&aux[target + 1 + m], &aux[target + 1],
                         (first - 1 - target) * sizeof(tykGlyphAux));
        if (m == 2)
            aux[target + 1] = inner;
        settleGap(buffer);
        return;
    }
    // Moving forward, the glyphs between the moved ones and the target slide down by m, so the
    // moved ones land at target - m rather than at target itself.
    std::memmove(&records[first], &records[end], (target - end) * sizeof(tykGlyph));
    std::memcpy(&records[target - m], moved, m * sizeof(tykGlyph));
    if (target - m > first + 1)
        std::memmove(&aux[first + 1], &aux[first + 1 + m],
                     (target - m - first - 1) * sizeof(tykGlyphAux));
    if (m == 2)
        aux[target - m + 1] = inner;
    settleGap(buffer);
}

namespace {

// Builds the component list of a ligature over glyphs first..last (the
// joined glyphs and any between them) and stores it in the first glyph's
// attribute record. False on failure.
bool buildComponentList(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t last)
{
    // Counts the entries first, so that the list can be allocated at its exact size. A glyph that
    // is already a ligature adds its own entries, which flattens nested ligatures into one list.
    std::uint32_t k = 0;
    for (std::uint32_t i = first; i <= last; i++) {
        std::uint32_t slot = tykGlyphSlot(buffer, i);
        if (i > first && (buffer->aux[slot].index & (tykAuxClusterStart | tykAuxWordBoundary)))
            k++;
        if (const std::uint32_t* list = buffer->records[slot].attr->componentList)
            k += list[0];
    }
    // The count includes the first glyph's own list, so zero means there is neither an old list
    // nor anything to record.
    if (k == 0)
        return true;
    if (!ownAttr(buffer, first))
        return false;
    // The layout is the count, then a flags word and a boundary for each of the k entries, then
    // the flags of the last component. Two plain glyphs with bit 29 clear and a cluster start
    // between them give 1, 1, boundary, 1.
    std::size_t words = 2 * std::size_t(k) + 2;
    auto* list = static_cast<std::uint32_t*>(tykAlloc(buffer->memory, words * sizeof(std::uint32_t)));
    if (!list) {
        tykSetStatus(&buffer->status, sites::kGlyphComponentList);
        return false;
    }
    list[0] = k;
    std::uint32_t at = 1;
    std::uint32_t flags = 0;
    for (std::uint32_t i = first; i <= last; i++) {
        std::uint32_t slot = tykGlyphSlot(buffer, i);
        std::uint32_t boundary = buffer->aux[slot].index;
        if (i > first && (boundary & (tykAuxClusterStart | tykAuxWordBoundary))) {
            list[at++] = flags;
            list[at++] = boundary;
            flags = 0;
        }
        const tykGlyph& glyph = buffer->records[slot];
        if (const std::uint32_t* own = glyph.attr->componentList) {
            for (std::uint32_t p = 0; p < own[0]; p++) {
                // Flags gathered since the last boundary belong to the same component as the first
                // part of the nested list, so they are merged into that part only.
                list[at++] = own[1 + 2 * p] | (p == 0 ? flags : 0);
                list[at++] = own[2 + 2 * p];
                flags = 0;
            }
            // The nested list's closing flags have no boundary after them yet, so they stay
            // pending for the next entry or the end.
            flags |= own[1 + 2 * own[0]];
        } else if (!(glyph.bits & (1u << 29))) {
            // Bit 0 is set as soon as one glyph of the component lacks bit 29.
            flags |= 1;
        }
    }
    list[at] = flags;
    tykGlyphAttr* attr = buffer->records[tykGlyphSlot(buffer, first)].attr;
    // The old list is freed only now because the loop above reads it when the first glyph is
    // itself a ligature.
    tykFree(buffer->memory, attr->componentList);
    attr->componentList = list;
    return true;
}

} // namespace

// Joins the listed glyphs into the first one. The positions must be in ascending order and below
// count, since the first and last of them bound the component list. A single position is a plain
// change of code.
void tykGlyphBufferLigate(tykGlyphBuffer* buffer, const std::uint32_t* positions, std::uint32_t n,
                          std::uint32_t code)
{
    if (failed(buffer) || n == 0)
        return;
    std::uint32_t first = positions[0];
    if (n == 1) {
        buffer->records[tykGlyphSlot(buffer, first)].code = code;
        return;
    }
    // The ligature gets bit 28 only when every joined glyph has it; one glyph without the bit
    // clears it.
    std::uint32_t zero = 1;
    for (std::uint32_t p = 0; p < n; p++)
        zero &= (buffer->records[tykGlyphSlot(buffer, positions[p])].bits >> 28) & 1;
    // The step that can fail comes before the code or bits change, so on failure no glyph has been
    // joined or removed.
    if (!buildComponentList(buffer, first, positions[n - 1]))
        return;
    tykGlyph& lig = buffer->records[tykGlyphSlot(buffer, first)];
    lig.code = code;
    lig.bits = (lig.bits & ~(1u << 28)) | zero << 28;
    // Remove the other listed glyphs from the last; unlisted glyphs between
    // them move down behind the ligature.
    for (std::uint32_t p = n; p-- > 1;)
        tykGlyphBufferDelete(buffer, positions[p]);
}

// The variant for adjacent glyphs: it removes them in one step instead of deleting them one by
// one, and an invalid range changes nothing.
void tykGlyphBufferLigateRange(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end, std::uint32_t code)
{
    if (failed(buffer) || end <= first || end > buffer->count)
        return;
    if (end - first == 1) {
        buffer->records[tykGlyphSlot(buffer, first)].code = code;
        return;
    }
    std::uint32_t zero = 1;
    for (std::uint32_t i = first; i < end; i++)
        zero &= (buffer->records[tykGlyphSlot(buffer, i)].bits >> 28) & 1;
    if (!buildComponentList(buffer, first, end - 1))
        return;
    tykGlyph& lig = buffer->records[tykGlyphSlot(buffer, first)];
    lig.code = code;
    lig.bits = (lig.bits & ~(1u << 28)) | zero << 28;
    // The gap swallows the joined glyphs after the first and the
    // boundaries before them.
    moveGap(buffer, first + 1);
    for (std::uint32_t i = first + 1; i < end; i++)
        releaseGlyph(buffer, buffer->records[tykGlyphSlot(buffer, i)]);
    buffer->gapSize += end - first - 1;
    buffer->count -= end - first - 1;
    settleGap(buffer);
}

// Turns one glyph into n. The original keeps its place and its attribute record, including
// replaced glyphs and component list; the further ones are copies with records of their own.
void tykGlyphBufferExpand(tykGlyphBuffer* buffer, std::uint32_t index, const std::uint32_t* codes, std::uint32_t n)
{
    if (failed(buffer) || index >= buffer->count || n == 0)
        return;
    if (n == 1) {
        buffer->records[tykGlyphSlot(buffer, index)].code = codes[0];
        return;
    }
    std::uint32_t kind = buffer->records[tykGlyphSlot(buffer, index)].bits & 7;
    if (kind == tykGlyphGroup || kind == tykGlyphGraphic) {
        // Copies would share the content one of them owns.
        tykSetStatus(&buffer->status, sites::kGlyphBufferExpandObject);
        return;
    }
    // Room in the gap right after the glyph, then the copies' attribute
    // records: a failure changes nothing.
    moveGap(buffer, index + 1);
    if (!widenGap(buffer, n - 1)) {
        settleGap(buffer);
        return;
    }
    // The copies' attribute records first: a failure changes nothing.
    tykGlyphAttr* copies[3] = {};
    tykGlyphAttr** attrs = copies;
    if (n - 1 > 3) {
        attrs = static_cast<tykGlyphAttr**>(tykAlloc(buffer->memory, (n - 1) * sizeof(tykGlyphAttr*)));
        if (!attrs) {
            tykSetStatus(&buffer->status, sites::kGlyphAttrOwn);
            settleGap(buffer);
            return;
        }
    }
    const tykGlyph original = buffer->records[index];
    for (std::uint32_t j = 0; j + 1 < n; j++) {
        attrs[j] = copyAttr(buffer, original.attr, sites::kGlyphAttrOwn);
        if (!attrs[j]) {
            // Undoes the copies made so far. The shared default can be among them and must not be
            // freed.
            for (std::uint32_t u = 0; u < j; u++)
                if (attrs[u] != defaultAttr())
                    tykFree(buffer->memory, attrs[u]);
            if (attrs != copies)
                tykFree(buffer->memory, attrs);
            settleGap(buffer);
            return;
        }
    }
    // The gap starts right after the glyph: the copies fill its front, and
    // the boundary that followed the glyph now follows the last copy.
    buffer->records[index].code = codes[0];
    for (std::uint32_t j = 1; j < n; j++) {
        tykGlyph glyph = original;
        glyph.code = codes[j];
        glyph.attr = attrs[j - 1];
        buffer->records[index + j] = glyph;
        // Index 0 without flags marks these boundaries as no cluster start, so the cluster map
        // skips them.
        buffer->aux[index + j] = tykGlyphAux{0, kExpandedAuxFlags};
    }
    if (attrs != copies)
        tykFree(buffer->memory, attrs);
    // The gap ends up behind the last copy, so the next insertion further along in a walk has
    // little to move.
    buffer->gapStart += n - 1;
    buffer->gapSize -= n - 1;
    buffer->count += n - 1;
    settleGap(buffer);
}

// Moves the glyphs from first up to end into a nested buffer and leaves one group glyph in their
// place. An empty or invalid range changes nothing.
void tykGlyphBufferMakeGroup(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end)
{
    if (failed(buffer) || end <= first || end > buffer->count)
        return;
    closeGap(buffer);
    std::uint32_t n = end - first;
    tykGlyphBuffer* nested = tykGlyphBufferCreate(buffer->memory, &buffer->status);
    if (!nested)
        return;
    tykGlyphBufferReserve(nested, n);
    if (nested->status != 0) {
        // The nested buffer has a status of its own, so its failure has to be passed on before the
        // buffer is destroyed.
        tykSetStatus(&buffer->status, nested->status);
        tykGlyphBufferDestroy(nested);
        return;
    }
    tykGlyph group = buffer->records[first];
    // The first member keeps the original record inside the group. Sharing it with the group glyph
    // would free it twice.
    tykGlyphAttr* attr = copyAttr(buffer, group.attr, sites::kGlyphBufferGroup);
    if (!attr) {
        tykGlyphBufferDestroy(nested);
        return;
    }
    // The members are handed over bit by bit and not released here: the nested buffer owns their
    // contents from now on. It also takes the boundary after the last member, as its end boundary.
    std::memcpy(nested->records, &buffer->records[first], n * sizeof(tykGlyph));
    std::memcpy(nested->aux, &buffer->aux[first], (n + 1) * sizeof(tykGlyphAux));
    nested->count = n;
    // The group glyph takes the first member's fields, then its kind, its
    // content, no group record and a copy of the first member's attributes.
    group.bits = (group.bits & ~7u) | tykGlyphGroup;
    group.content = nested;
    group.owner = nullptr;
    group.attr = attr;
    buffer->records[first] = group;
    std::uint32_t count = buffer->count;
    // Grouping glyphs 1-3 of five moves glyph 4 to index 2 and boundaries 4 and 5 to 2 and 3,
    // leaving a count of 3.
    std::memmove(&buffer->records[first + 1], &buffer->records[end], (count - end) * sizeof(tykGlyph));
    std::memmove(&buffer->aux[first + 1], &buffer->aux[end], (count - end + 1) * sizeof(tykGlyphAux));
    buffer->count = count - n + 1;
}

// Swaps a range for glyphs taken from another buffer and keeps the old ones for
// tykGlyphBufferRestore. Returns the change in count, and 0 on failure. The records taken over are
// later freed through this buffer's memory, so both buffers must use the same one.
std::int32_t tykGlyphBufferReplace(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end,
                                   tykGlyphBuffer* alternative, std::uint32_t altFirst, std::uint32_t altEnd)
{
    if (failed(buffer) || !alternative)
        return 0;
    if (end <= first || end > buffer->count || altEnd <= altFirst || altEnd > alternative->count) {
        tykSetStatus(&buffer->status, sites::kGlyphBufferReplaceRange);
        return 0;
    }
    closeGap(buffer);
    closeGap(alternative);
    std::uint32_t n = end - first;
    std::uint32_t m = altEnd - altFirst;
    // Everything that can fail comes first.
    tykGlyphBuffer* replaced = tykGlyphBufferCreate(buffer->memory, &buffer->status);
    if (!replaced)
        return 0;
    tykGlyphBufferReserve(replaced, n);
    if (replaced->status != 0) {
        tykSetStatus(&buffer->status, replaced->status);
        tykGlyphBufferDestroy(replaced);
        return 0;
    }
    if (m > n && !makeRoom(buffer, m - n)) {
        tykGlyphBufferDestroy(replaced);
        return 0;
    }
    // Allocated even though the first new glyph may bring its own record, because a failure after
    // the arrays have changed could not be undone.
    tykGlyphAttr* holder = static_cast<tykGlyphAttr*>(tykAlloc(buffer->memory, sizeof(tykGlyphAttr)));
    if (!holder) {
        tykSetStatus(&buffer->status, sites::kGlyphBufferReplace);
        tykGlyphBufferDestroy(replaced);
        return 0;
    }
    std::memcpy(replaced->records, &buffer->records[first], n * sizeof(tykGlyph));
    std::memcpy(replaced->aux, &buffer->aux[first], (n + 1) * sizeof(tykGlyphAux));
    replaced->count = n;

    std::uint32_t count = buffer->count;
    // Saved because a longer replacement overwrites it. With first 2, one glyph out and three in,
    // the new inner boundary at 3 lands on the old following one, which is put back at 5.
    tykGlyphAux after = buffer->aux[end];
    std::memmove(&buffer->records[first + m], &buffer->records[end], (count - end) * sizeof(tykGlyph));
    std::memmove(&buffer->aux[first + m + 1], &buffer->aux[end + 1], (count - end) * sizeof(tykGlyphAux));
    std::memcpy(&buffer->records[first], &alternative->records[altFirst], m * sizeof(tykGlyph));
    // Starts at 1 because the boundary before the range remains the buffer's own; only those
    // between the new glyphs come from the alternative.
    for (std::uint32_t j = 1; j < m; j++)
        buffer->aux[first + j] = alternative->aux[altFirst + j];
    buffer->aux[first + m] = after;
    buffer->count = count - n + m;
    // The alternative gives up what its glyphs own.
    for (std::uint32_t j = altFirst; j < altEnd; j++) {
        // The records stay in the alternative, but pointing at the shared default and at no
        // content, so destroying it later does not free what this buffer now owns.
        tykGlyph& given = alternative->records[j];
        given.attr = defaultAttr();
        if ((given.bits & 7) == tykGlyphGroup || (given.bits & 7) == tykGlyphGraphic) {
            given.content = nullptr;
            given.owner = nullptr;
        }
    }
    // The first new glyph's own attribute record holds the replaced glyphs.
    tykGlyph& head = buffer->records[first];
    if (head.attr != defaultAttr()) {
        tykFree(buffer->memory, holder);
    } else {
        *holder = gDefaultAttr;
        head.attr = holder;
    }
    // A record taken over may already hold replaced glyphs from the alternative. There is room for
    // one such buffer, so the older one is destroyed.
    if (head.attr->replaced)
        tykGlyphBufferDestroy(head.attr->replaced);
    head.attr->replaced = replaced;
    head.attr->alternativeCount = m;
    return std::int32_t(m) - std::int32_t(n);
}

// Puts back the glyphs that the one at index replaced and returns the change in count. With all
// set it repeats, since the restored first glyph may itself stand for earlier ones; otherwise it
// undoes one step.
std::int32_t tykGlyphBufferRestore(tykGlyphBuffer* buffer, std::uint32_t index, bool all)
{
    if (failed(buffer) || index >= buffer->count)
        return 0;
    closeGap(buffer);
    std::int32_t change = 0;
    while (index < buffer->count) {
        tykGlyphAttr* attr = buffer->records[index].attr;
        tykGlyphBuffer* replaced = attr->replaced;
        if (!replaced)
            break;
        std::uint32_t m = attr->alternativeCount;
        // Edits since the replacement may have shortened the buffer, so the stored number is cut
        // to the glyphs that remain.
        if (index + m > buffer->count)
            m = buffer->count - index;
        std::uint32_t n = replaced->count;
        // Room is secured before anything is detached. On failure this step is left undone, and
        // the change from the steps before it is still returned.
        if (n > m && !makeRoom(buffer, n - m))
            break;
        // Detached before the loop, because releasing the glyph would otherwise destroy the
        // replaced buffer that is about to be copied back.
        attr->replaced = nullptr;
        attr->alternativeCount = 0;
        for (std::uint32_t j = index; j < index + m; j++)
            releaseGlyph(buffer, buffer->records[j]);
        std::uint32_t count = buffer->count;
        tykGlyphAux after = buffer->aux[index + m];
        std::memmove(&buffer->records[index + n], &buffer->records[index + m], (count - index - m) * sizeof(tykGlyph));
        std::memmove(&buffer->aux[index + n + 1], &buffer->aux[index + m + 1],
                     (count - index - m) * sizeof(tykGlyphAux));
        std::memcpy(&buffer->records[index], replaced->records, n * sizeof(tykGlyph));
        for (std::uint32_t j = 1; j < n; j++)
            buffer->aux[index + j] = replaced->aux[j];
        buffer->aux[index + n] = after;
        buffer->count = count - m + n;
        change += std::int32_t(n) - std::int32_t(m);
        // The glyphs now belong to this buffer: free only the shell.
        replaced->count = 0;
        tykGlyphBufferDestroy(replaced);
        if (!all)
            break;
    }
    return change;
}

// Counts the glyphs inside groups instead of the group glyphs themselves, at any depth. An empty
// group adds nothing, while one without content counts as a single glyph.
std::uint32_t tykGlyphCount(const tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end)
{
    if (!buffer)
        return 0;
    if (end > buffer->count)
        end = buffer->count;
    std::uint32_t n = 0;
    for (std::uint32_t i = first; i < end; i++) {
        const tykGlyph& glyph = buffer->records[tykGlyphSlot(buffer, i)];
        if ((glyph.bits & 7) == tykGlyphGroup && glyph.content) {
            const auto* nested = static_cast<const tykGlyphBuffer*>(glyph.content);
            n += tykGlyphCount(nested, 0, nested->count);
        } else {
            n++;
        }
    }
    return n;
}

std::int32_t tykGlyphWidthSum(const tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t end)
{
    if (!buffer)
        return 0;
    if (end > buffer->count)
        end = buffer->count;
    std::int64_t sum = 0;
    for (std::uint32_t i = first; i < end; i++) {
        const tykGlyph& glyph = buffer->records[tykGlyphSlot(buffer, i)];
        // Glyphs whose eight bits from bit 20 hold 2 add no width.
        if (((glyph.bits >> 20) & 0xFF) == 2)
            continue;
        // Groups count with their own spaces and advance; their members are not visited. The
        // 64-bit sum lets the total be clamped to the 32-bit range instead of wrapping.
        sum += std::int64_t(glyph.attr->leadingSpace) + glyph.advance + glyph.trailingSpace;
    }
    if (sum > INT32_MAX)
        return INT32_MAX;
    if (sum < INT32_MIN)
        return INT32_MIN;
    return std::int32_t(sum);
}

namespace {

// Writes flagged boundaries to the map until n entries are filled. Both first and last are
// included, and last may equal count, which stands for the end boundary.
void collectClusterStarts(const tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t last,
                          std::uint32_t* map, std::uint32_t n, std::uint32_t& at)
{
    for (std::uint32_t i = first; i <= last && at < n; i++) {
        std::uint32_t slot = tykGlyphSlot(buffer, i);
        // The test against count comes first because the end boundary has no glyph record behind
        // it.
        if (i < buffer->count && (buffer->records[slot].bits & 7) == tykGlyphGroup && buffer->records[slot].content) {
            const auto* nested = static_cast<const tykGlyphBuffer*>(buffer->records[slot].content);
            // The members' boundaries replace the one before the group, which the nested buffer
            // also holds as its first. Its end boundary is left out, because the outer buffer
            // supplies it as the next one.
            if (nested->count > 0)
                collectClusterStarts(nested, 0, nested->count - 1, map, n, at);
            continue;
        }
        if (buffer->aux[slot].index & tykAuxClusterStart)
            map[at++] = buffer->aux[slot].index;
    }
}

// The index of the last map entry whose character index is at most index.
std::uint32_t lastAtOrBefore(const std::uint32_t* map, std::uint32_t count, std::uint32_t index)
{
    // For entries at 0, 3, 3 and 7, index 3 ends with lo = 3 and gives entry 2. An index below the
    // first entry would make lo - 1 wrap, so callers check the range with mapAround first.
    std::uint32_t lo = 0;
    std::uint32_t hi = count;
    while (lo < hi) {
        std::uint32_t mid = (lo + hi) / 2;
        if ((map[mid] & tykAuxIndexMask) <= index)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo - 1;
}

} // namespace

// Collects the boundaries from first to count, which is used as the last boundary's index and not
// as a length; n limits the entries. The map is a snapshot: later edits do not update it, so it
// has to be built again after them.
void tykClusterMapBuild(tykGlyphBuffer* buffer, std::uint32_t first, std::uint32_t count, std::uint32_t n)
{
    if (failed(buffer) || n == 0)
        return;
    closeGap(buffer);
    auto* map = static_cast<std::uint32_t*>(tykAlloc(buffer->memory, std::size_t(n) * sizeof(std::uint32_t)));
    if (!map) {
        tykSetStatus(&buffer->status, sites::kClusterMapBuild);
        return;
    }
    std::uint32_t at = 0;
    if (count > buffer->count)
        count = buffer->count;
    if (buffer->aux)
        collectClusterStarts(buffer, first, count, map, n, at);
    // The old map is freed only once the new one is complete, so a failed allocation leaves it in
    // use.
    tykFree(buffer->memory, buffer->clusterMap);
    buffer->clusterMap = map;
    buffer->clusterMapCount = at;
}

namespace {

// The cluster map, or nothing when it has fewer than two entries or the
// character index lies outside it.
const std::uint32_t* mapAround(const tykGlyphBuffer* buffer, std::uint32_t characterIndex)
{
    std::uint32_t count = buffer->clusterMapCount;
    const std::uint32_t* map = buffer->clusterMap;
    if (count < 2 || characterIndex < (map[0] & tykAuxIndexMask) ||
        characterIndex > (map[count - 1] & tykAuxIndexMask))
        return nullptr;
    return map;
}

std::uint32_t kindBit(std::uint32_t kind) { return kind == 0 ? tykAuxClusterStart : tykAuxWordBoundary; }

} // namespace

// Finds the first entry of the wanted kind strictly after the character index, or -1. With entries
// at 0, 3 and 7, index 3 starts the search at the third entry and gives 7 for kind 0.
std::int32_t tykClusterMapNext(const tykGlyphBuffer* buffer, std::uint32_t characterIndex, std::uint32_t kind)
{
    const std::uint32_t* map = mapAround(buffer, characterIndex);
    if (!map)
        return -1;
    std::uint32_t count = buffer->clusterMapCount;
    // Entries are in the map because they start a cluster, so kind 0 takes the very next one,
    // while other kinds skip on to a word boundary.
    for (std::uint32_t k = lastAtOrBefore(map, count, characterIndex) + 1; k < count; k++)
        if (map[k] & kindBit(kind))
            return std::int32_t(map[k] & tykAuxIndexMask);
    return -1;
}

std::int32_t tykClusterMapPrevious(const tykGlyphBuffer* buffer, std::uint32_t characterIndex, std::uint32_t kind)
{
    const std::uint32_t* map = mapAround(buffer, characterIndex);
    if (!map)
        return -1;
    std::uint32_t j = lastAtOrBefore(map, buffer->clusterMapCount, characterIndex);
    // Entries strictly before the index.
    std::uint32_t k = (map[j] & tykAuxIndexMask) == characterIndex ? j : j + 1;
    while (k-- > 0)
        if (map[k] & kindBit(kind))
            return std::int32_t(map[k] & tykAuxIndexMask);
    return -1;
}

} // namespace tyk
