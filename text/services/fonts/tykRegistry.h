#pragma once
// Device fonts: the fonts installed on this machine, opened by name through
// the platform adapter and read table by table; the registry that keeps every
// font it opened, keyed by name and requested style; the family aliases; and
// the default fallback lists.

#include <cstdint>

#include "text/services/fonts/tykFontRequest.h"
#include "text/services/tykFontSource.h"

namespace tyk {

struct tykFont;
struct tykFallbackTable;

// One table copied out of a platform font.
struct tykPlatformTable {
    std::uint32_t tag;
    std::uint8_t* data;  // nothing when the face lacks the table
    std::uint32_t length;
    tykPlatformTable* next;
};

// A kind-0 source over a platform font (client word 1).
struct tykPlatformFontSource : tykFontSource {
    char* file;           // the face's file, owned
    std::uint32_t faceIndex;  // in a collection
    tykPlatformTable* cache;
    // The font built over this source, when its builder tells: a purge keeps
    // the copies that one of the font's readers has locked.
    tykFont* font;
};

tykFontSource* tykDeviceFontSourceCreate(tykMemory* memory, tykStatus* status, std::uint32_t flags,
                                         const tykFontRequest* request);
// For a font over a platform source: a new fontconfig pattern (FcPattern*,
// file and index of the face) in *platformFont, which the caller destroys
// (FcPatternDestroy); returns 1. Otherwise 0.
int tykFontPlatformFont(const tykFont* font, void** platformFont);

// Calls visit with the first family name of every installed face (repeats
// included, in the platform's order); answers the number of calls.
std::uint32_t tykDeviceFontFamilies(void (*visit)(void* client, const char* family), void* client);
// The platform's default sans-serif family (UTF-8) into out; 0 when there is
// none or it does not fit.
int tykDefaultDeviceFamily(char* out, std::uint32_t capacity);

// The face name of a family alias for the style, or nothing.
const char* tykFontNameAlias(const char* family, std::uint32_t bold, std::uint32_t italic);
const char* tykFontNameAliasOrSelf(const char* family, std::uint32_t bold, std::uint32_t italic);

constexpr std::uint32_t tykNameMapperUnits = 32;

struct tykNameMapper {
    tykMemory* memory;
    std::uint16_t buffer[tykNameMapperUnits];
};

struct tykRegistryEntry {
    std::uint16_t* name;  // owned, nothing for an empty name
    std::uint32_t nameLength;
    std::uint32_t bold;
    std::uint32_t italic;
    tykFontSource* source;
    tykFont* font;
    tykRegistryEntry* next;
};

struct tykRegistry {
    tykMemory* memory;
    tykNameMapper* mapper;  // nothing when it could not be allocated
    std::uint32_t flags;
    tykRegistryEntry* entries;
    tykRegistryEntry* spare;  // destroyed and purged with entries, never filled
};

tykRegistry* tykRegistryCreate(tykMemory* memory, tykStatus* status, std::uint32_t flags);
void tykRegistryDestroy(tykRegistry* registry);
tykFont* tykRegistryFindFont(tykStatus* status, tykRegistry* registry, const tykFontRequest* request);
int tykRegistryFontRequest(const tykRegistry* registry, const tykFont* font, tykFontRequest* request);
void tykRegistryPurge(tykRegistry* registry);

// The entry data of the default fallback lists.
struct tykFallbackFace {
    const std::uint16_t* name;
    std::uint32_t nameLength;
};

void tykAddDefaultFallbackFonts(tykFallbackTable* table);

} // namespace tyk
