#pragma once
// Font data sources. The library reads every font byte through one of these
// records. A kind-0 source hands out whole tables (getTableData); a kind-1
// source is told when a font is built from it (beginLoad, endLoad) and reads
// through readers of its own making (createReader). Members follow the
// record's entry order; the client word and the key are pointer-sized.

#include <cstdint>

#include "text/services/tykMemory.h"
#include "text/services/tykStatus.h"

namespace tyk {

struct tykTableReader;
struct tykFont;
struct tykFontSource;

// A four-character table tag with the first character in the high byte.
constexpr std::uint32_t tykTag(char a, char b, char c, char d)
{
    return std::uint32_t(std::uint8_t(a)) << 24 | std::uint32_t(std::uint8_t(b)) << 16 |
           std::uint32_t(std::uint8_t(c)) << 8 | std::uint8_t(d);
}

enum : std::uint32_t { tykSourceKindTables = 0, tykSourceKindClient = 1 };

struct tykFontSource {
    // Entry 0: 0 for in-memory sources, 1 for platform fonts; the font's format word.
    std::uintptr_t clientWord;
    // Entry 2.
    std::uint32_t kind;
    // Entry 3 of a kind-0 source: the whole table and its length, nothing when absent.
    const std::uint8_t* (*getTableData)(tykStatus* status, tykFontSource* source, std::uintptr_t key,
                                        std::uint32_t tag, std::uint32_t* length);
    // Entry 3 of a kind-1 source: called once before a font is built from it.
    void (*beginLoad)(tykStatus* status, tykFontSource* source, tykFont* font);
    // Entry 5 of a kind-1 source: called once after the font is built.
    void (*endLoad)(tykStatus* status, tykFontSource* source);
    // Entries 6-11, both kinds.
    int (*hasTable)(tykStatus* status, tykFontSource* source, std::uintptr_t key, std::uint32_t tag);
    std::uint32_t (*tableLength)(tykStatus* status, tykFontSource* source, std::uintptr_t key, std::uint32_t tag);
    tykTableReader* (*createReader)(tykMemory* memory, tykStatus* status, tykFontSource* source,
                                    std::uintptr_t key, std::uint32_t tag);
    void (*purgeCache)(tykFontSource* source);
    void (*destroy)(tykFontSource* source);
    tykMemory* memory;
};

} // namespace tyk
