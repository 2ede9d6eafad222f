/*
 * Serves big-endian reads and range locks over the bytes of one font table. The bytes come from a
 * font source or straight from the caller. With a source, creation only asks whether the table
 * exists; the first read or lock fetches the data through load, which then keeps the pointer in
 * the reader. The number reads go through at, which loads and then checks the range. A lock hands
 * out a pointer into the same bytes and raises lockCount, which stops purgeCache from dropping
 * them.
 */
#include "text/services/tykTableReader.h"

#include "text/services/sites/TableReaderSites.h"

namespace tyk {

namespace {

// Loads the table through the reader's source while the data pointer is
// empty. False when no data came back or the status is set.
bool load(tykTableReader* reader, tykStatus* status)
{
    // A non-null data pointer is the mark for loaded. The status is not looked at on this path, so
    // a reader with data still answers when the status was set earlier.
    if (reader->data)
        return true;
    if (!reader->source)
        return reader->length == 0;  // empty bytes: every read is beyond the end
    if (!reader->source->getTableData)
        return false;
    std::uint32_t length = 0;
    const std::uint8_t* data = reader->source->getTableData(status, reader->source, reader->key, reader->tag, &length);
    // A status that was already set before the call also fails here. Nothing is stored on failure,
    // so the next read asks the source again.
    if (!data || *status != 0)
        return false;
    reader->data = data;
    reader->length = length;
    return true;
}

// The bytes at offset for a read of width bytes, or nothing with the
// status set. offset + width is compared in 64 bits: it must not wrap.
const std::uint8_t* at(tykTableReader* reader, tykStatus* status, std::uint32_t offset, unsigned width,
                       std::uint32_t unavailable, std::uint32_t beyond)
{
    if (!load(reader, status)) {
        tykSetStatus(status, unavailable);
        return nullptr;
    }
    // Tested after load, because until then length may still be tykLengthUnknown. Offset
    // 0xFFFFFFFF with width 2 gives 0x100000001 and is refused; in 32 bits the sum would be 1 and
    // pass.
    if (std::uint64_t(offset) + width > reader->length) {
        tykSetStatus(status, beyond);
        return nullptr;
    }
    return reader->data + offset;
}

std::uint32_t readU8(tykTableReader* reader, tykStatus* status, std::uint32_t offset)
{
    const std::uint8_t* p = at(reader, status, offset, 1, sites::kReadU8Unavailable, sites::kReadU8Beyond);
    return p ? p[0] : 0;
}

std::int32_t readS8(tykTableReader* reader, tykStatus* status, std::uint32_t offset)
{
    // The cast brings in the sign: byte 0xFF reads as -1. A failed read stays 0.
    return std::int8_t(readU8(reader, status, offset));
}

std::uint32_t readU16(tykTableReader* reader, tykStatus* status, std::uint32_t offset)
{
    const std::uint8_t* p = at(reader, status, offset, 2, sites::kReadU16Unavailable, sites::kReadU16Beyond);
    // Bytes 0x12 0x34 give 0x1234.
    return p ? std::uint32_t(p[0]) << 8 | p[1] : 0;
}

std::int32_t readS16(tykTableReader* reader, tykStatus* status, std::uint32_t offset)
{
    return std::int16_t(readU16(reader, status, offset));
}

std::uint32_t readU24(tykTableReader* reader, tykStatus* status, std::uint32_t offset)
{
    const std::uint8_t* p = at(reader, status, offset, 3, sites::kReadU24Unavailable, sites::kReadU24Beyond);
    return p ? std::uint32_t(p[0]) << 16 | std::uint32_t(p[1]) << 8 | p[2] : 0;
}

std::uint32_t readU32(tykTableReader* reader, tykStatus* status, std::uint32_t offset)
{
    const std::uint8_t* p = at(reader, status, offset, 4, sites::kReadU32Unavailable, sites::kReadU32Beyond);
    // The bytes are widened to unsigned before the shift, since a byte of 0x80 or more shifted by
    // 24 would reach the sign bit of an int.
    return p ? std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3] : 0;
}

std::int32_t readS32(tykTableReader* reader, tykStatus* status, std::uint32_t offset)
{
    return std::int32_t(readU32(reader, status, offset));
}

void unlock(tykTableReader* reader, tykTableRange* range)
{
    // lockedBase marks a held range, so unlocking twice lowers the count once.
    if (!range->lockedBase)
        return;
    if (reader->lockCount > 0)
        reader->lockCount--;
    // The range's pointer keeps its value but must not be used from here on, as purgeCache may now
    // drop the data.
    range->lockedBase = nullptr;
}

void lock(tykTableReader* reader, tykStatus* status, tykTableRange* range)
{
    // A range that is locked again gives up its earlier hold first; otherwise lockCount would stay
    // one too high and block purgeCache for good.
    if (range->lockedBase)
        unlock(reader, range);
    range->pointer = nullptr;
    if (!load(reader, status)) {
        tykSetStatus(status, sites::kLockUnavailable);
        range->length = 0;
        return;
    }
    std::uint32_t requested = range->length == -1 ? reader->length : std::uint32_t(range->length);
    // An offset equal to the length passes and yields an empty range without an error. Larger
    // offsets must stop here, or the subtraction below would wrap.
    if (range->offset > reader->length) {
        tykSetStatus(status, sites::kLockBeyond);
        range->length = 0;
        return;
    }
    std::uint32_t room = reader->length - range->offset;
    // A request that is too long is cut down, not refused: length 100, offset 90 and a request of
    // 20 grant 10.
    std::uint32_t granted = requested < room ? requested : room;
    range->length = std::int32_t(granted > INT32_MAX ? INT32_MAX : granted);
    // An empty grant holds nothing: lockedBase stays null and the count is not raised, so unlock
    // has nothing to undo.
    if (granted == 0)
        return;
    range->pointer = reader->data + range->offset;
    range->lockedBase = reader->data;
    reader->lockCount++;
}

// Forgets the loaded data of a source-backed reader. While a range is locked
// the data stays: the locked pointer must remain valid until unlock.
void purgeCache(tykTableReader* reader)
{
    // Without a source the bytes could not be fetched again.
    if (!reader->source || reader->lockCount > 0)
        return;
    reader->data = nullptr;
    reader->length = tykLengthUnknown;
}

void resolveLength(tykTableReader* reader)
{
    // Asks the source for the length alone, without loading the data. If that fails, the length
    // stays unknown.
    if (reader->length != tykLengthUnknown || !reader->source || !reader->source->tableLength)
        return;
    tykStatus own = 0;  // errors of this query are discarded
    std::uint32_t length = reader->source->tableLength(&own, reader->source, reader->key, reader->tag);
    if (own == 0)
        reader->length = length;
}

void release(tykTableReader* reader)
{
    // Frees the reader alone; the source and the table bytes are not released here.
    tykFree(reader->memory, reader);
}

// The initializer below is positional and must follow the member order of tykTableReader. The
// caller reports a null result in its status.
tykTableReader* allocate(tykMemory* memory)
{
    auto* reader = static_cast<tykTableReader*>(tykAlloc(memory, sizeof(tykTableReader)));
    if (!reader)
        return nullptr;
    *reader = tykTableReader{release, readU8, readS8, readU16, readS16, readU24, readU32, readS32, lock,
                             unlock, purgeCache, resolveLength, nullptr, 0, 0, memory, nullptr,
                             tykLengthUnknown, 0};
    return reader;
}

} // namespace

const tykReadFn tykLibraryReadU16 = readU16;

tykTableReader* tykTableReaderCreate(tykMemory* memory, tykStatus* status, tykFontSource* source,
                                     std::uintptr_t key, std::uint32_t tag)
{
    if (*status != 0)
        return nullptr;
    if (!source || source->kind != tykSourceKindTables) {
        tykSetStatus(status, sites::kCreateWrongSourceKind);
        return nullptr;
    }
    tykTableReader* reader = allocate(memory);
    if (!reader) {
        tykSetStatus(status, sites::kCreateOutOfMemory);
        return nullptr;
    }
    reader->source = source;
    reader->key = key;
    reader->tag = tag;
    // A missing table gives null while the status may stay clear, so callers must test the pointer
    // as well. The reader already exists at this point and has to be released.
    if (!source->hasTable(status, source, key, tag) || *status != 0) {
        release(reader);
        return nullptr;
    }
    return reader;
}

tykTableReader* tykTableReaderOverBytes(tykMemory* memory, tykStatus* status, const std::uint8_t* bytes,
                                        std::int32_t length)
{
    if (*status != 0)
        return nullptr;
    // Converted to unsigned, -1 would become 0xFFFFFFFF, which is tykLengthUnknown.
    if (length < 0) {
        tykSetStatus(status, sites::kOverBytesNegativeLength);
        return nullptr;
    }
    tykTableReader* reader = allocate(memory);
    if (!reader) {
        tykSetStatus(status, sites::kOverBytesOutOfMemory);
        return nullptr;
    }
    // The bytes are borrowed, not copied, and must outlive the reader.
    reader->data = bytes;
    reader->length = std::uint32_t(length);
    return reader;
}

} // namespace tyk
