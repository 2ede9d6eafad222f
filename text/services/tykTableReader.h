#pragma once
// Table readers: one per table of a font. The first twelve members are the
// reader's operations, the rest its state. Reads are big-endian; a read past
// the end of the table, or of a table that cannot be loaded, reports kind 6
// and gives 0.

#include <cstdint>

#include "text/services/tykFontSource.h"

namespace tyk {

// A range of a table mapped by lock. length is the request on the way in (-1:
// to the end of the table) and the granted length on the way out.
struct tykTableRange {
    const std::uint8_t* pointer = nullptr;
    std::int32_t length = -1;
    std::uint32_t offset = 0;
    const std::uint8_t* lockedBase = nullptr;
};

constexpr std::uint32_t tykLengthUnknown = 0xFFFFFFFFu;

struct tykTableReader {
    void (*release)(tykTableReader* reader);
    std::uint32_t (*readU8)(tykTableReader* reader, tykStatus* status, std::uint32_t offset);
    std::int32_t (*readS8)(tykTableReader* reader, tykStatus* status, std::uint32_t offset);
    std::uint32_t (*readU16)(tykTableReader* reader, tykStatus* status, std::uint32_t offset);
    std::int32_t (*readS16)(tykTableReader* reader, tykStatus* status, std::uint32_t offset);
    std::uint32_t (*readU24)(tykTableReader* reader, tykStatus* status, std::uint32_t offset);
    std::uint32_t (*readU32)(tykTableReader* reader, tykStatus* status, std::uint32_t offset);
    std::int32_t (*readS32)(tykTableReader* reader, tykStatus* status, std::uint32_t offset);
    void (*lock)(tykTableReader* reader, tykStatus* status, tykTableRange* range);
    void (*unlock)(tykTableReader* reader, tykTableRange* range);
    void (*purgeCache)(tykTableReader* reader);
    void (*resolveLength)(tykTableReader* reader);

    tykFontSource* source;  // nothing for a reader over plain bytes
    std::uintptr_t key;
    std::uint32_t tag;
    tykMemory* memory;
    const std::uint8_t* data;  // nothing until loaded
    std::uint32_t length;      // tykLengthUnknown until known
    std::uint32_t lockCount;
};

// The library's own read operations: a reader whose operations these are
// reads its loaded data directly (the font layer inlines that fast path).
using tykReadFn = std::uint32_t (*)(tykTableReader* reader, tykStatus* status, std::uint32_t offset);
extern const tykReadFn tykLibraryReadU16;

// The kind-0 implementation of a source's createReader. Nothing without an
// error when the source lacks the table.
tykTableReader* tykTableReaderCreate(tykMemory* memory, tykStatus* status, tykFontSource* source,
                                     std::uintptr_t key, std::uint32_t tag);
// A reader over bytes already in memory; a negative length is kind 3.
tykTableReader* tykTableReaderOverBytes(tykMemory* memory, tykStatus* status, const std::uint8_t* bytes,
                                        std::int32_t length);

} // namespace tyk
