// sfnt headers, table directories and the in-memory font source.

#include <cstring>

#include "text/services/fonts/tykFont.h"
#include "text/services/sites/FontTableSites.h"

namespace tyk {

namespace {

constexpr std::uint32_t kSfntTtcf = tykTag('t', 't', 'c', 'f');
constexpr std::uint32_t kOtto = tykTag('O', 'T', 'T', 'O');
constexpr std::uint32_t kTrue = tykTag('t', 'r', 'u', 'e');
constexpr std::uint32_t kTyp1 = tykTag('t', 'y', 'p', '1');
// Serves two layouts of equal size: the header before a font's table records, and the collection
// header before its array of font offsets.
constexpr std::uint32_t kDirectoryHeader = 12;
// Each record holds a tag, a checksum, an offset and a length of four bytes each, hence the reads
// at +0, +8 and +12 below. With a directory at 0, record 3 starts at 12 + 48 = 60.
constexpr std::uint32_t kTableRecordSize = 16;

// Bounded reads of the font bytes: false when the value is not inside them.
bool readSfntU32(const std::uint8_t* bytes, std::uint32_t length, std::uint64_t offset, std::uint32_t* out)
{
    // The offset is 64-bit so that adding 4 cannot wrap for an offset near the 32-bit limit. With
    // 12 bytes, offset 8 passes and 9 fails; on failure *out keeps its old value.
    if (offset + 4 > length)
        return false;
    const std::uint8_t* p = bytes + offset;
    *out = std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    return true;
}

bool readSfntU16(const std::uint8_t* bytes, std::uint32_t length, std::uint64_t offset, std::uint32_t* out)
{
    if (offset + 2 > length)
        return false;
    *out = std::uint32_t(bytes[offset]) << 8 | bytes[offset + 1];
    return true;
}

bool acceptedVersion(std::uint32_t version)
{
    // Zero is not among the accepted values, which lets a header use version 0 to mean that it has
    // no readable directory.
    return version == 0x00010000 || version == kOtto || version == kTrue || version == kTyp1;
}

tykMemorySource* self(tykFontSource* source) { return static_cast<tykMemorySource*>(source); }

// Returns a pointer into the font bytes themselves, not a copy, so it lasts only as long as they
// do. A missing table gives null without an error of its own, and *length is written only on
// success.
const std::uint8_t* sfntTableData(tykStatus* status, tykFontSource* source, std::uintptr_t key, std::uint32_t tag,
                                 std::uint32_t* length)
{
    if (*status != 0)
        return nullptr;
    tykMemorySource* s = self(source);
    tykTableRecord record = tykFindTableRecord(status, s->data, s->dataLength, s->collection, std::uint32_t(key), tag);
    if (record.tag == 0)
        return nullptr;
    // Testing the offset first keeps the subtraction from wrapping. With 1000 bytes, offset 900
    // accepts length 100 but not 101. Offset 1000 is refused even for an empty table.
    if (record.offset >= s->dataLength || s->dataLength - record.offset < record.length) {
        tykSetStatus(status, sites::kSourceRecordOutside);
        return nullptr;
    }
    *length = record.length;
    return s->data + record.offset;
}

// Answers from the directory alone; whether the record's range lies inside the bytes is checked
// only in sfntTableData.
int sfntHasTable(tykStatus* status, tykFontSource* source, std::uintptr_t key, std::uint32_t tag)
{
    tykMemorySource* s = self(source);
    return tykFindTableRecord(status, s->data, s->dataLength, s->collection, std::uint32_t(key), tag).tag != 0;
}

std::uint32_t sfntTableLength(tykStatus* status, tykFontSource* source, std::uintptr_t key, std::uint32_t tag)
{
    tykMemorySource* s = self(source);
    return tykFindTableRecord(status, s->data, s->dataLength, s->collection, std::uint32_t(key), tag).length;
}

void purgeNothing(tykFontSource*) {}

// Frees the source object but not the font bytes, which it merely points to.
void destroySource(tykFontSource* source) { tykFree(source->memory, source); }

} // namespace

// Failure shows as version 0 in the result. The status is set only when a read or a directory
// falls outside the bytes, not for an unknown version or a font index past the collection's count.
tykSfntHeader tykReadSfntHeader(tykStatus* status, const std::uint8_t* bytes, std::uint32_t length,
                                std::uint32_t fontIndex)
{
    tykSfntHeader header{};
    header.numFonts = 1;
    header.fontIndex = fontIndex;
    std::uint32_t version = 0;
    if (!bytes || !readSfntU32(bytes, length, 0, &version)) {
        tykSetStatus(status, sites::kSourceHeaderOutside);
        header.numFonts = 0;
        return header;
    }
    std::uint32_t offset = 0;
    if (version == kSfntTtcf) {
        header.collection = 1;
        // The offset table of every font must lie inside the bytes.
        if (!readSfntU32(bytes, length, 8, &header.numFonts) ||
            kDirectoryHeader + 4ull * header.numFonts > length) {
            tykSetStatus(status, sites::kSourceHeaderOutside);
            header.numFonts = 0;
            header.version = 0;
            return header;
        }
        // For an index past the count, version still holds the 'ttcf' tag, which acceptedVersion
        // refuses below, so the header ends with version 0 while numFonts keeps the real count.
        if (fontIndex < header.numFonts) {
            if (!readSfntU32(bytes, length, kDirectoryHeader + 4ull * fontIndex, &offset) ||
                !readSfntU32(bytes, length, offset, &version)) {
                tykSetStatus(status, sites::kSourceDirectoryOutside);
                header.version = 0;
                return header;
            }
        }
    }
    header.directoryOffset = offset;
    header.version = version;
    if (!acceptedVersion(version)) {
        header.version = 0;
        return header;
    }
    std::uint32_t numTables = 0;
    // Checks the whole directory at once, so record reads need no checks of their own later: 10
    // tables need 12 + 160 = 172 bytes from the directory's start.
    if (!readSfntU16(bytes, length, std::uint64_t(offset) + 4, &numTables) ||
        std::uint64_t(offset) + kDirectoryHeader + std::uint64_t(kTableRecordSize) * numTables > length) {
        tykSetStatus(status, sites::kSourceDirectoryOutside);
        header.version = 0;
        return header;
    }
    header.numTables = numTables;
    return header;
}

// Parses the header again on each call and scans the records in order, so the first match wins and
// the directory need not be sorted. An all-zero record means not found.
tykTableRecord tykFindTableRecord(tykStatus* status, const std::uint8_t* bytes, std::uint32_t length,
                                  std::uint32_t collectionMode, std::uint32_t fontIndex, std::uint32_t tag)
{
    tykSfntHeader header = tykReadSfntHeader(status, bytes, length, fontIndex);
    if (header.version == 0)
        return {};
    std::uint32_t directory = collectionMode != 0 ? header.directoryOffset : 0;
    if (directory != header.directoryOffset)
        return {};  // a collection's font read as a single font has no directory at 0
    for (std::uint32_t i = 0; i < header.numTables; i++) {
        std::uint64_t record = std::uint64_t(directory) + kDirectoryHeader + std::uint64_t(kTableRecordSize) * i;
        std::uint32_t recordTag = 0, offset = 0, size = 0;
        readSfntU32(bytes, length, record, &recordTag);  // inside: the header checked the directory
        if (recordTag != tag)
            continue;
        readSfntU32(bytes, length, record + 8, &offset);
        readSfntU32(bytes, length, record + 12, &size);
        // In mode 2 table offsets count from the font's directory, otherwise from the start of the
        // bytes: directory 0x200 and offset 0x100 give 0x300. A sum beyond 32 bits becomes the
        // largest value, which the range check in sfntTableData refuses.
        if (collectionMode == 2) {
            std::uint64_t absolute = std::uint64_t(offset) + directory;
            offset = absolute > 0xFFFFFFFFu ? 0xFFFFFFFFu : std::uint32_t(absolute);
        }
        return {recordTag, offset, size};
    }
    return {};
}

// The bytes are not copied, so the caller must keep them in place for as long as the source is
// used. On failure the result is null and *fontCount is 0.
tykFontSource* tykMemorySourceCreate(tykMemory* memory, tykStatus* status, const std::uint8_t* bytes,
                                     std::uint32_t length, std::uintptr_t clientWord, std::uint32_t* fontCount)
{
    if (fontCount)
        *fontCount = 0;
    if (*status != 0)
        return nullptr;
    if (!memory || !bytes) {
        tykSetStatus(status, sites::kSourceNoBytes);
        return nullptr;
    }
    auto* source = static_cast<tykMemorySource*>(tykAlloc(memory, sizeof(tykMemorySource)));
    if (!source) {
        tykSetStatus(status, sites::kSourceOutOfMemory);
        return nullptr;
    }
    std::memset(static_cast<void*>(source), 0, sizeof(*source));
    source->clientWord = clientWord;
    source->kind = tykSourceKindTables;
    source->getTableData = sfntTableData;
    source->hasTable = sfntHasTable;
    source->tableLength = sfntTableLength;
    source->createReader = tykTableReaderCreate;
    source->purgeCache = purgeNothing;
    source->destroy = destroySource;
    source->memory = memory;
    source->data = bytes;
    source->dataLength = length;

    // Only font 0 is examined here, and a directory of its that runs outside the bytes fails
    // creation. Other fonts of a collection are first checked when a table is looked up.
    tykSfntHeader header = tykReadSfntHeader(status, bytes, length, 0);
    source->collection = header.collection;
    // A collection that declares zero fonts passes the header's size check without an error, so it
    // has to be caught here.
    if (*status == 0 && header.numFonts == 0)
        tykSetStatus(status, sites::kSourceNoFonts);
    if (*status != 0) {
        destroySource(source);
        return nullptr;
    }
    if (fontCount)
        *fontCount = header.numFonts;
    return source;
}

tykFontSource* tykBuiltinFontSourceCreate(tykMemory* memory, tykStatus* status)
{
    std::uint32_t length = 0;
    const std::uint8_t* bytes = tykBuiltinFontBytes(&length);
    // Client word 0 and no font count; a null result from tykBuiltinFontBytes would be reported
    // through the status like any other missing bytes.
    return tykMemorySourceCreate(memory, status, bytes, length, 0, nullptr);
}

} // namespace tyk
