#pragma once
// Character maps: the cmap table's encoding records and the subtables that
// turn code points into glyphs (formats 0, 2, 4, 6, 8, 10, 12) and variation
// sequences into glyphs (format 14).

#include <cstdint>

#include "text/services/tykTableReader.h"

namespace tyk {

// One encoding record: its subtable's offset and format, and the
// (platform, encoding) pair it serves.
struct tykCmapEncoding {
    std::uint32_t offset;
    std::uint32_t format;
    std::uint16_t platform;
    std::uint16_t encoding;
};

struct tykCmap {
    tykMemory* memory;
    tykTableReader* reader;  // the font's cmap reader, not owned
    std::uint32_t count;
    tykCmapEncoding* encodings;
};

struct tykCmapSubtable;
using tykCmapLookup = std::uint32_t (*)(tykCmapSubtable* subtable, tykStatus* status, std::uint32_t codePoint);
// Called per selector that has the base; 0 stops the enumeration.
using tykVariantVisitor = int (*)(void* context, std::uint32_t selector, std::uint32_t glyph, int isDefault);

struct tykCmapSubtable {
    tykMemory* memory;
    tykCmapLookup lookup;  // nothing for a variation subtable
    std::uint32_t (*variantLookup)(tykCmapSubtable* subtable, tykStatus* status, tykCmapSubtable* unicode,
                                   std::uint32_t base, std::uint32_t selector);
    void (*enumerate)(tykCmapSubtable* subtable, tykStatus* status, tykCmapSubtable* unicode, std::uint32_t base,
                      tykVariantVisitor visitor, void* context);
    tykTableReader* cmapReader;  // the reader the range is locked on
    tykTableRange range;
    std::uint32_t offset;
    tykTableReader* bytes;  // over the locked bytes, owned
    std::uint32_t first;    // first code, or segment count
    std::uint32_t count;
    std::uint32_t asciiBound;
    std::uint32_t latinBound;
    // Glyphs of U+0000-U+00FF already looked up, plus one (0: not yet); a
    // lookup that met an error is not kept.
    std::uint16_t latin1[256];
};

tykCmap* tykCmapCreate(tykMemory* memory, tykStatus* status, tykTableReader* reader);
void tykCmapDestroy(tykCmap* cmap);
// The last record of (platform, encoding), or -1.
std::int32_t tykCmapFind(const tykCmap* cmap, std::uint32_t platform, std::uint32_t encoding);

tykCmapSubtable* tykCmapSubtableCreate(tykMemory* memory, tykStatus* status, tykCmap* cmap, std::uint32_t record);
void tykCmapSubtableDestroy(tykCmapSubtable* subtable);
std::uint32_t tykCmapSubtableLookup(tykCmapSubtable* subtable, tykStatus* status, std::uint32_t codePoint);

} // namespace tyk
