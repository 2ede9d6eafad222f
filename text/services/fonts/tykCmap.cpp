// The cmap table and its subtables.

#include <cstring>

#include "text/services/fonts/tykCmap.h"
#include "text/services/fonts/tykReads.h"
#include "text/services/sites/FontTableSites.h"

namespace tyk {

using namespace reads;

namespace {

// How many records of size bytes fit from offset to the end of the subtable.
std::uint32_t fitting(tykCmapSubtable* t, std::uint32_t offset, std::uint32_t size, std::uint32_t count)
{
    // The count comes from the font, so it is cut to what the subtable can hold: with length 40,
    // offset 16 and size 12, a declared 100 becomes 2. The test on offset comes first because the
    // unsigned subtraction would wrap.
    std::uint32_t length = std::uint32_t(t->range.length);
    if (offset >= length)
        return 0;
    std::uint32_t room = (length - offset) / size;
    return count < room ? count : room;
}

// The window of segments (groups) that can hold cp: the bounds found at
// creation split the sorted starts at 0x80 and 0x100.
void window(const tykCmapSubtable* t, std::uint32_t cp, std::int64_t* lo, std::int64_t* hi)
{
    // A segment that holds cp may start in a lower range, so each window begins at the last
    // segment of the range below instead of the one after it. Both ends are inclusive.
    if (cp < 0x80) {
        *lo = 0;
        *hi = t->asciiBound;
    } else if (cp < 0x100) {
        *lo = t->asciiBound;
        *hi = t->latinBound;
    } else {
        *lo = t->latinBound;
        *hi = std::int64_t(t->count) - 1;
    }
}

std::uint32_t lookup0(tykCmapSubtable* t, tykStatus* s, std::uint32_t cp)
{
    return cp > 255 ? 0 : u8(t->bytes, s, 6 + cp);
}

std::uint32_t lookup2(tykCmapSubtable* t, tykStatus* s, std::uint32_t cp)
{
    if (cp > 0xFFFF)
        return 0;  // two bytes at most: a larger code point has no byte sequence here
    // The 256 keys at offset 6 are byte offsets into the subheaders. A code up to 0xFF whose own
    // key is 0 uses subheader 0; otherwise the key of the high byte decides.
    std::uint32_t low = cp & 0xFF;
    std::uint32_t key = u16(t->bytes, s, 6 + 2 * low);
    if (key != 0 || cp > 0xFF) {
        key = u16(t->bytes, s, 6 + 2 * ((cp >> 8) & 0xFF));
        // A high byte that leads no two-byte code: the code is not in the map
        // (subheader 0 would give the glyph of its low byte alone).
        if (key == 0 && cp > 0xFF)
            return 0;
    }
    // The subheaders follow the 6-byte header and 256 two-byte keys, 6 + 512 = 518. A key of 8
    // therefore selects the second subheader, at 526.
    std::uint32_t sub = 518 + key;
    std::uint32_t firstCode = u16(t->bytes, s, sub);
    std::uint32_t entryCount = u16(t->bytes, s, sub + 2);
    std::int32_t idDelta = s16(t->bytes, s, sub + 4);
    std::uint32_t idRangeOffset = u16(t->bytes, s, sub + 6);
    if (low < firstCode || low >= firstCode + entryCount)
        return 0;
    // idRangeOffset is counted from its own position, sub + 6, and not from the start of the
    // subheader or the subtable.
    std::uint32_t g = u16(t->bytes, s, sub + 6 + idRangeOffset + 2 * (low - firstCode));
    if (g == 0)
        return 0;
    // The delta is added modulo 65536. Glyph 0 was returned before this, so a missing character
    // cannot turn into glyph idDelta.
    return std::uint32_t(std::int32_t(g) + idDelta) & 0xFFFF;
}

std::uint32_t lookup4(tykCmapSubtable* t, tykStatus* s, std::uint32_t cp)
{
    // Four parallel arrays of segCount words follow the header, with one padding word after the
    // ends. For 3 segments the ends start at 14, the starts at 22, the deltas at 28 and the range
    // offsets at 34.
    std::uint32_t segCount = t->first;
    std::int64_t lo, hi;
    window(t, cp, &lo, &hi);
    // The bounds are signed 64-bit because hi becomes -1 when cp lies before segment 0. A cp above
    // 0xFFFF exceeds every 16-bit end, so the loop runs out and gives 0.
    while (lo <= hi) {
        std::uint32_t i = std::uint32_t((lo + hi) / 2);
        std::uint32_t end = u16(t->bytes, s, 14 + 2 * i);
        std::uint32_t start = u16(t->bytes, s, 16 + 2 * segCount + 2 * i);
        if (cp > end) {
            lo = i + 1;
        } else if (cp < start) {
            hi = std::int64_t(i) - 1;
        } else {
            std::int32_t idDelta = s16(t->bytes, s, 16 + 4 * segCount + 2 * i);
            std::uint32_t rangeAt = 16 + 6 * segCount + 2 * i;
            std::uint32_t idRangeOffset = u16(t->bytes, s, rangeAt);
            // Without a range offset the glyph is cp plus the delta, modulo 65536: cp 65 with
            // delta -29 gives glyph 36.
            if (idRangeOffset == 0)
                return std::uint32_t(std::int32_t(cp) + idDelta) & 0xFFFF;
            // The offset is relative to the range offset word itself. With rangeAt 36,
            // idRangeOffset 4 and cp two past start, the glyph is read at 36 + 4 + 4 = 44.
            std::uint32_t g = u16(t->bytes, s, rangeAt + idRangeOffset + 2 * (cp - start));
            return g == 0 ? 0 : std::uint32_t(std::int32_t(g) + idDelta) & 0xFFFF;
        }
    }
    return 0;
}

std::uint32_t lookup6(tykCmapSubtable* t, tykStatus* s, std::uint32_t cp)
{
    // Testing cp < first beforehand keeps the unsigned difference from wrapping.
    if (cp < t->first || cp - t->first >= t->count)
        return 0;
    return u16(t->bytes, s, 10 + 2 * (cp - t->first));
}

// Groups of 12 bytes (start, end, startGlyph) from at, searched in [lo, hi].
std::uint32_t searchGroups(tykCmapSubtable* t, tykStatus* s, std::uint32_t at, std::uint32_t cp, std::int64_t lo,
                           std::int64_t hi)
{
    while (lo <= hi) {
        std::uint32_t i = std::uint32_t((lo + hi) / 2);
        std::uint32_t group = at + 12 * i;
        std::uint32_t start = u32(t->bytes, s, group);
        std::uint32_t end = u32(t->bytes, s, group + 4);
        if (cp > end) {
            lo = std::int64_t(i) + 1;
        } else if (cp < start) {
            hi = std::int64_t(i) - 1;
        } else {
            // The glyph runs in step with the code point: a group starting at 0x4E00 with glyph
            // 500 maps 0x4E05 to 505. Unsigned wrap in the sum is harmless, as the low 16 bits are
            // kept.
            return (cp + u32(t->bytes, s, group + 8) - start) & 0xFFFF;
        }
    }
    return 0;
}

std::uint32_t lookup8(tykCmapSubtable* t, tykStatus* s, std::uint32_t cp)
{
    // The groups lie behind a 12-byte header, 8192 bytes of flags and the 4-byte count. No window
    // bounds are computed for this format, so the whole list is searched.
    return searchGroups(t, s, 8208, cp, 0, std::int64_t(t->count) - 1);
}

std::uint32_t lookup10(tykCmapSubtable* t, tykStatus* s, std::uint32_t cp)
{
    if (cp < t->first || cp - t->first >= t->count)
        return 0;
    // The doubled index is formed in 64 bits, since cp - first can be large enough to wrap a
    // 32-bit product.
    return u16(t->bytes, s, add(20, 2ull * (cp - t->first)));
}

std::uint32_t lookup12(tykCmapSubtable* t, tykStatus* s, std::uint32_t cp)
{
    std::int64_t lo, hi;
    window(t, cp, &lo, &hi);
    return searchGroups(t, s, 16, cp, lo, hi);
}

// Binary search of sorted records (size bytes from at, count of them) whose
// first three bytes are a code point; for the default table a record covers
// start + its additional count.
std::int64_t searchUnicode(tykCmapSubtable* t, tykStatus* s, std::uint32_t at, std::uint32_t size,
                           std::uint32_t count, std::uint32_t cp, bool ranges)
{
    // The result is the byte offset of the matching record, or -1, so that the caller can read the
    // fields behind the code point directly.
    std::int64_t lo = 0, hi = std::int64_t(count) - 1;
    while (lo <= hi) {
        std::int64_t i = (lo + hi) / 2;
        std::uint32_t record = add(at, std::uint64_t(size) * i);
        std::uint32_t start = u24(t->bytes, s, record);
        // A range record at 0x4E00 with an additional count of 5 covers 0x4E00 to 0x4E05; a plain
        // record covers its start alone.
        std::uint32_t end = ranges ? start + u8(t->bytes, s, record + 3) : start;
        if (cp > end)
            lo = i + 1;
        else if (cp < start)
            hi = i - 1;
        else
            return record;
    }
    return -1;
}

void enumerate14(tykCmapSubtable* t, tykStatus* s, tykCmapSubtable* unicode, std::uint32_t base,
                 tykVariantVisitor visitor, void* context)
{
    std::uint32_t records = fitting(t, 10, 11, t->count);
    // Each 11-byte record holds a 3-byte selector and two 4-byte offsets, where 0 means that list
    // is absent. A base found in both lists of a selector is reported twice, the default one
    // first. The visitor returns 0 to stop the walk.
    for (std::uint32_t r = 0; r < records; r++) {
        std::uint32_t at = 10 + 11 * r;
        std::uint32_t selector = u24(t->bytes, s, at);
        std::uint32_t defaultOffset = u32(t->bytes, s, at + 3);
        std::uint32_t nonDefaultOffset = u32(t->bytes, s, at + 7);
        if (defaultOffset != 0) {
            std::uint32_t n = fitting(t, add(defaultOffset, 4), 4, u32(t->bytes, s, defaultOffset));
            if (searchUnicode(t, s, add(defaultOffset, 4), 4, n, base, true) >= 0) {
                // A default variant looks like the plain character, so its glyph comes from the
                // ordinary subtable. Without one the visitor is still called, with glyph 0.
                std::uint32_t glyph = unicode ? tykCmapSubtableLookup(unicode, s, base) : 0;
                if (!visitor(context, selector, glyph, 1))
                    return;
            }
        }
        if (nonDefaultOffset != 0) {
            std::uint32_t n = fitting(t, add(nonDefaultOffset, 4), 5, u32(t->bytes, s, nonDefaultOffset));
            std::int64_t found = searchUnicode(t, s, add(nonDefaultOffset, 4), 5, n, base, false);
            // These records are 5 bytes, a 3-byte code point and then the glyph, hence the read at
            // found + 3.
            if (found >= 0 && !visitor(context, selector, u16(t->bytes, s, std::uint32_t(found) + 3), 0))
                return;
        }
    }
}

// Carries the selector sought into the visitor and the glyph back out.
struct VariantWanted {
    std::uint32_t selector;
    std::uint32_t glyph;
};

int stopAtSelector(void* context, std::uint32_t selector, std::uint32_t glyph, int)
{
    auto* wanted = static_cast<VariantWanted*>(context);
    if (selector != wanted->selector)
        return 1;
    wanted->glyph = glyph;
    return 0;
}

std::uint32_t variant14(tykCmapSubtable* t, tykStatus* s, tykCmapSubtable* unicode, std::uint32_t base,
                        std::uint32_t selector)
{
    // The glyph starts at 0 and stays so if no record for the selector lists the base.
    VariantWanted wanted{selector, 0};
    enumerate14(t, s, unicode, base, stopAtSelector, &wanted);
    return wanted.glyph;
}

// The window bounds of a format 4 or 12 subtable: starts from at, stride apart.
void findWindows(tykCmapSubtable* t, tykStatus* s, std::uint32_t at, std::uint32_t stride, bool wide)
{
    bool latinSeen = false;
    // The starts must be sorted, as the loop ends at the first one above 0xFF. Starts 0x20, 0x41,
    // 0xA0, 0x152 give asciiBound 1 and latinBound 2, so 0xE9 is searched in segments 1 to 2.
    for (std::uint32_t i = 0; i < t->count; i++) {
        std::uint32_t start = wide ? u32(t->bytes, s, at + stride * i) : u16(t->bytes, s, at + stride * i);
        if (start > 0xFF)
            break;
        if (start < 0x80) {
            t->asciiBound = i;
        } else {
            t->latinBound = i;
            latinSeen = true;
        }
    }
    // With no start from 0x80 to 0xFF, a segment begun in ASCII may still reach into that range or
    // beyond, so the later windows must begin there and not at 0.
    if (!latinSeen)
        t->latinBound = t->asciiBound;
}

} // namespace

tykCmap* tykCmapCreate(tykMemory* memory, tykStatus* status, tykTableReader* reader)
{
    if (*status != 0 || !reader)
        return nullptr;
    std::uint32_t version = u16(reader, status, 0);
    std::uint32_t count = u16(reader, status, 2);
    if (*status != 0)
        return nullptr;
    if (version != 0 || count == 0) {
        tykSetStatus(status, sites::kCmapBadHeader);
        return nullptr;
    }
    auto* cmap = static_cast<tykCmap*>(tykAlloc(memory, sizeof(tykCmap)));
    auto* encodings = static_cast<tykCmapEncoding*>(tykAlloc(memory, sizeof(tykCmapEncoding) * count));
    if (!cmap || !encodings) {
        tykFree(memory, cmap);
        tykFree(memory, encodings);
        tykSetStatus(status, sites::kCmapOutOfMemory);
        return nullptr;
    }
    *cmap = tykCmap{memory, reader, count, encodings};
    // Read failures collect in status and are tested once after the loop. The format is read at
    // the subtable's own offset, so one unreadable subtable makes the whole creation fail.
    for (std::uint32_t i = 0; i < count; i++) {
        tykCmapEncoding& e = encodings[i];
        e.platform = std::uint16_t(u16(reader, status, 4 + 8 * i));
        e.encoding = std::uint16_t(u16(reader, status, 6 + 8 * i));
        e.offset = u32(reader, status, 8 + 8 * i);
        e.format = u16(reader, status, e.offset);
    }
    if (*status != 0) {
        tykCmapDestroy(cmap);
        return nullptr;
    }
    return cmap;
}

void tykCmapDestroy(tykCmap* cmap)
{
    if (!cmap)
        return;
    // The reader is not released here: the cmap uses it without owning it.
    tykFree(cmap->memory, cmap->encodings);
    tykFree(cmap->memory, cmap);
}

std::int32_t tykCmapFind(const tykCmap* cmap, std::uint32_t platform, std::uint32_t encoding)
{
    std::int32_t found = -1;
    // The loop does not stop at a match, so the last of several equal records wins. The index
    // returned is what tykCmapSubtableCreate takes as record.
    for (std::uint32_t i = 0; i < cmap->count; i++)
        if (cmap->encodings[i].platform == platform && cmap->encodings[i].encoding == encoding)
            found = std::int32_t(i);
    return found;
}

tykCmapSubtable* tykCmapSubtableCreate(tykMemory* memory, tykStatus* status, tykCmap* cmap, std::uint32_t record)
{
    if (*status != 0 || !cmap || record >= cmap->count)
        return nullptr;
    tykTableReader* reader = cmap->reader;
    std::uint32_t offset = cmap->encodings[record].offset;
    std::uint32_t format = cmap->encodings[record].format;
    std::uint32_t length = 0;
    // The length field moves with the format: 16 bits at 2 for the old formats, 32 bits at 4 for
    // formats 8 to 12, and 32 bits at 2 for format 14.
    switch (format) {
    case 0: case 2: case 4: case 6:
        length = u16(reader, status, add(offset, 2));
        break;
    case 8: case 10: case 12:
        length = u32(reader, status, add(offset, 4));
        break;
    case 14:
        length = u32(reader, status, add(offset, 2));
        break;
    default:
        tykSetStatus(status, sites::kCmapFormat);
        return nullptr;
    }
    if (*status != 0)
        return nullptr;
    auto* t = static_cast<tykCmapSubtable*>(tykAlloc(memory, sizeof(tykCmapSubtable)));
    if (!t) {
        tykSetStatus(status, sites::kCmapSubtableOutOfMemory);
        return nullptr;
    }
    // Zeroing gives later code its defaults: no byte reader to release, no lookup function, window
    // bounds of 0 and an empty latin1 cache.
    std::memset(static_cast<void*>(t), 0, sizeof(*t));
    t->memory = memory;
    t->cmapReader = reader;
    t->offset = offset;
    t->range.offset = offset;
    t->range.length = length > 0x7FFFFFFF ? 0x7FFFFFFF : std::int32_t(length);
    reader->lock(reader, status, &t->range);
    // This also rejects lengths above 0x7FFFFFFF, which were cut to fit the signed field and so no
    // longer match.
    if (*status == 0 && std::uint32_t(t->range.length) != length)
        tykSetStatus(status, sites::kCmapLengthMismatch);
    // The lookups read through this second reader, whose offset 0 is the start of the subtable.
    if (*status == 0)
        t->bytes = tykTableReaderOverBytes(memory, status, t->range.pointer, t->range.length);
    if (*status != 0) {
        tykCmapSubtableDestroy(t);
        return nullptr;
    }
    tykTableReader* b = t->bytes;
    switch (format) {
    case 0:
        t->lookup = lookup0;
        break;
    case 2:
        t->lookup = lookup2;
        break;
    case 4:
        t->lookup = lookup4;
        // The field holds twice the segment count. lookup4 takes the count from first to place its
        // arrays, while window and findWindows use count.
        t->first = u16(b, status, 6) / 2;
        t->count = t->first;
        findWindows(t, status, 16 + 2 * t->first, 2, false);
        break;
    case 6:
        t->lookup = lookup6;
        t->first = u16(b, status, 6);
        t->count = u16(b, status, 8);
        break;
    case 8:
        t->lookup = lookup8;
        t->count = fitting(t, 8208, 12, u32(b, status, 8204));
        break;
    case 10:
        t->lookup = lookup10;
        t->first = u32(b, status, 12);
        t->count = u32(b, status, 16);
        break;
    case 12:
        t->lookup = lookup12;
        t->count = fitting(t, 16, 12, u32(b, status, 12));
        findWindows(t, status, 16, 12, true);
        break;
    case 14:
        // Format 14 leaves lookup null, so tykCmapSubtableLookup gives 0 for it; it is reached
        // through variantLookup and enumerate.
        t->variantLookup = variant14;
        t->enumerate = enumerate14;
        t->count = u32(b, status, 6);
        break;
    }
    if (*status != 0) {
        tykCmapSubtableDestroy(t);
        return nullptr;
    }
    return t;
}

void tykCmapSubtableDestroy(tykCmapSubtable* subtable)
{
    if (!subtable)
        return;
    // The byte reader works on the locked range, so it is released before the range is unlocked.
    if (subtable->bytes)
        subtable->bytes->release(subtable->bytes);
    subtable->cmapReader->unlock(subtable->cmapReader, &subtable->range);
    tykFree(subtable->memory, subtable);
}

std::uint32_t tykCmapSubtableLookup(tykCmapSubtable* subtable, tykStatus* status, std::uint32_t codePoint)
{
    if (!subtable || !subtable->lookup)
        return 0;
    if (codePoint >= 256)
        return subtable->lookup(subtable, status, codePoint);
    // The cache stores glyph + 1, and 0 means not yet looked up. A missing character is thus
    // remembered too, as 1.
    std::uint16_t& known = subtable->latin1[codePoint];
    if (known != 0)
        return known - 1u;
    std::uint32_t glyph = subtable->lookup(subtable, status, codePoint);
    // Results of failed reads are not kept. Glyph 0xFFFF is left out because adding 1 would wrap
    // to 0, the mark for unknown.
    if (*status == 0 && glyph < 0xFFFF)
        known = std::uint16_t(glyph + 1);
    return glyph;
}

} // namespace tyk
