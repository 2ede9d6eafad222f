/*
 * Hands out device fonts by name and style, opening a font on its first request and returning the
 * same object for later equal ones. A lookup turns a family alias into a face name, walks the
 * registry's list, and only on a miss builds a source, a font over it and an entry that holds
 * both. Entries stay until tykRegistryDestroy, which releases their names, fonts and sources
 * together. Each registry has a single scratch buffer for mapped names, so a new entry has to copy
 * its name. The default fallback lists are separate and work on a table the caller passes in.
 */
#include "text/services/fonts/tykRegistry.h"

#include <cstring>
#include <initializer_list>

#include "text/services/fonts/tykFont.h"
#include "text/services/layout/tykFallback.h"
#include "text/services/sites/RegistrySites.h"
#include "text/services/tykLocale.h"

namespace tyk {

namespace {

// ---- family aliases

struct Alias {
    // Matched with strcmp, so case and spaces count: "arial" does not find "Arial". A new row must
    // go in at its byte-wise place or the binary search can miss it and its neighbours.
    const char* family;
    const char* faces[4];  // regular, bold, italic, bold italic; nothing = no face
};

// Sorted by family name (byte-wise).
constexpr Alias kAliases[] = {
    {"American Typewriter", {"AmericanTypewriter", "AmericanTypewriter-Bold", nullptr, nullptr}},
    {"Arial", {"ArialMT", "Arial-BoldMT", "Arial-ItalicMT", "Arial-BoldItalicMT"}},
    {"Arial Hebrew", {"ArialHebrew", "ArialHebrew-Bold", nullptr, nullptr}},
    {"Arial Rounded MT Bold", {"ArialRoundedMTBold", nullptr, nullptr, nullptr}},
    {"Arial Unicode MS", {"ArialUnicodeMS", nullptr, nullptr, nullptr}},
    {"Courier", {"Courier", "Courier-Bold", "Courier-Oblique", "Courier-BoldOblique"}},
    {"Courier New", {"CourierNewPSMT", "CourierNewPS-BoldMT", "CourierNewPS-ItalicMT", "CourierNewPS-BoldItalicMT"}},
    {"DB LCD Temp", {"DBLCDTempBlack", nullptr, nullptr, nullptr}},
    {"Geeza Pro", {"GeezaPro", "GeezaPro-Bold", nullptr, nullptr}},
    {"Georgia", {"Georgia", "Georgia-Bold", "Georgia-Italic", "Georgia-BoldItalic"}},
    {"Heiti J", {"STHeitiJ-Light", "STHeitiJ-Medium", nullptr, nullptr}},
    {"Heiti K", {"STHeitiK-Light", "STHeitiK-Medium", nullptr, nullptr}},
    {"Heiti SC", {"STHeitiSC-Light", "STHeitiSC-Medium", nullptr, nullptr}},
    {"Heiti TC", {"STHeitiTC-Light", "STHeitiTC-Medium", nullptr, nullptr}},
    {"Helvetica", {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique"}},
    {"Helvetica Neue", {"HelveticaNeue", "HelveticaNeue-Bold", nullptr, nullptr}},
    {"Hiragino Kaku Gothic ProN", {"HiraKakuProN-W3", "HiraKakuProN-W6", nullptr, nullptr}},
    {"Marker Felt", {"MarkerFelt-Thin", "MarkerFelt-Wide", nullptr, nullptr}},
    {"Thonburi", {"Thonburi", "Thonburi-Bold", nullptr, nullptr}},
    {"Times New Roman",
     {"TimesNewRomanPSMT", "TimesNewRomanPS-BoldMT", "TimesNewRomanPS-ItalicMT", "TimesNewRomanPS-BoldItalicMT"}},
    {"Trebuchet MS", {"TrebuchetMS", "TrebuchetMS-Bold", "TrebuchetMS-Italic", "Trebuchet-BoldItalic"}},
    {"Verdana", {"Verdana", "Verdana-Bold", "Verdana-Italic", "Verdana-BoldItalic"}},
};

// ---- default fallback faces

struct FaceName {
    // Bounds the name at 32 units; the longest one below, "Hiragino Kaku Gothic ProN", takes 25.
    // No terminator is kept, since length says where the name ends.
    std::uint16_t units[32];
    std::uint32_t length;
};

constexpr FaceName faceName(const char* ascii)
{
    // Value-initialisation sets length to 0, which the loop then uses as both index and count.
    // Because the results are constexpr, a name too long for units fails to compile instead of
    // writing past the array.
    FaceName f{};
    while (ascii[f.length]) {
        f.units[f.length] = std::uint16_t(ascii[f.length]);
        f.length++;
    }
    return f;
}

constexpr FaceName kTimesName = faceName("Times New Roman");
constexpr FaceName kAppleGothicName = faceName("AppleGothic");
constexpr FaceName kUnicodeMsName = faceName("Arial Unicode MS");
constexpr FaceName kThonburiName = faceName("Thonburi");
constexpr FaceName kHeitiTcName = faceName("Heiti TC");
constexpr FaceName kHeitiScName = faceName("Heiti SC");
constexpr FaceName kHeitiJName = faceName("Heiti J");
constexpr FaceName kHeitiKName = faceName("Heiti K");
constexpr FaceName kHiraginoName = faceName("Hiragino Kaku Gothic ProN");

// These objects point into the constexpr arrays above, which have static storage, so the pointers
// hold for the whole run. The fallback table is given their addresses, and every table filled here
// shares them.
tykFallbackFace kTimes{kTimesName.units, kTimesName.length};
tykFallbackFace kAppleGothic{kAppleGothicName.units, kAppleGothicName.length};
tykFallbackFace kUnicodeMs{kUnicodeMsName.units, kUnicodeMsName.length};
tykFallbackFace kThonburi{kThonburiName.units, kThonburiName.length};
tykFallbackFace kHeitiTc{kHeitiTcName.units, kHeitiTcName.length};
tykFallbackFace kHeitiSc{kHeitiScName.units, kHeitiScName.length};
tykFallbackFace kHeitiJ{kHeitiJName.units, kHeitiJName.length};
tykFallbackFace kHeitiK{kHeitiKName.units, kHeitiKName.length};
tykFallbackFace kHiragino{kHiraginoName.units, kHiraginoName.length};

// ---- registry helpers

void destroyEntries(tykRegistry* registry, tykRegistryEntry* entry)
{
    while (entry) {
        // The link has to be read before the entry is freed. The font goes before its source
        // because it was built over that source.
        tykRegistryEntry* next = entry->next;
        tykFree(registry->memory, entry->name);
        tykFontDestroy(entry->font);
        if (entry->source && entry->source->destroy)
            entry->source->destroy(entry->source);
        tykFree(registry->memory, entry);
        entry = next;
    }
}

void purgeEntries(tykRegistryEntry* entry)
{
    for (; entry; entry = entry->next)
        tykFontPurgeTables(entry->font);
}

bool sameKey(const tykRegistryEntry* entry, const tykFontRequest& key)
{
    // Styles are compared as plain numbers, so two different non-zero values for bold count as
    // different keys.
    if (entry->nameLength != key.nameLength || entry->bold != key.bold || entry->italic != key.italic)
        return false;
    // An entry with an empty name stores a null pointer, so the length test keeps memcmp away from
    // it.
    return key.nameLength == 0 || std::memcmp(entry->name, key.name, key.nameLength * sizeof(std::uint16_t)) == 0;
}

// The request under which a font is looked up and registered: an ASCII name
// shorter than the mapper's buffer that names an aliased family becomes the
// face name for the requested style, with no style asked any more.
tykFontRequest mapRequest(tykRegistry* registry, const tykFontRequest* request)
{
    tykFontRequest key = *request;
    tykNameMapper* mapper = registry->mapper;
    // The limit leaves room for the terminator: 31 units fit in the 32-byte array, 32 do not.
    // Longer names are looked up as given, as are all names when the mapper could not be
    // allocated.
    if (!mapper || !request->name || request->nameLength >= tykNameMapperUnits)
        return key;
    char ascii[tykNameMapperUnits];
    for (std::uint32_t i = 0; i < request->nameLength; i++) {
        // A zero unit inside the name would end the C string early and could match a shorter
        // family, so such a name is left unmapped.
        if (request->name[i] >= 128 || request->name[i] == 0)
            return key;
        ascii[i] = char(request->name[i]);
    }
    ascii[request->nameLength] = 0;
    const char* face = tykFontNameAlias(ascii, request->bold, request->italic);
    // This also covers a known family without the requested face: "Heiti J" in italic keeps its
    // family name and its italic flag in the key.
    if (!face)
        return key;
    std::uint32_t length = std::uint32_t(std::strlen(face));
    // The buffer has no bounds check here; it relies on the alias table. The longest face name
    // there, "TimesNewRomanPS-BoldItalicMT", has 28 characters for 32 units, so a longer face
    // needs a larger tykNameMapperUnits.
    for (std::uint32_t i = 0; i < length; i++)
        mapper->buffer[i] = std::uint8_t(face[i]);
    // The key now points into the registry's shared buffer, which the next mapped lookup
    // overwrites.
    key.name = mapper->buffer;
    key.nameLength = length;
    // The face name already carries the style. "Arial" in bold becomes "Arial-BoldMT" with both
    // flags 0, the same key as a plain request for "Arial-BoldMT", so both share one font.
    key.bold = 0;
    key.italic = 0;
    return key;
}

} // namespace

const char* tykFontNameAlias(const char* family, std::uint32_t bold, std::uint32_t italic)
{
    if (!family)
        return nullptr;
    // Searches the half-open range [lo, hi). For "Georgia" among the 22 rows, mid goes 11, 5, 8,
    // 10, 9 and stops at row 9.
    std::size_t lo = 0, hi = sizeof kAliases / sizeof kAliases[0];
    while (lo < hi) {
        std::size_t mid = (lo + hi) / 2;
        int order = std::strcmp(family, kAliases[mid].family);
        if (order == 0) {
            // The column follows the order of faces: bold alone gives 1, italic alone 2, both 3.
            // The result may be null for a known family that lacks the style.
            std::uint32_t column = bold && italic ? 3 : bold ? 1 : italic ? 2 : 0;
            return kAliases[mid].faces[column];
        }
        if (order < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return nullptr;
}

const char* tykFontNameAliasOrSelf(const char* family, std::uint32_t bold, std::uint32_t italic)
{
    // A known family without the requested face also comes back as itself, and a null family stays
    // null.
    const char* face = tykFontNameAlias(family, bold, italic);
    return face ? face : family;
}

tykRegistry* tykRegistryCreate(tykMemory* memory, tykStatus* status, std::uint32_t flags)
{
    if (*status != 0)
        return nullptr;
    auto* registry = static_cast<tykRegistry*>(tykAlloc(memory, sizeof(tykRegistry)));
    if (!registry) {
        tykSetStatus(status, sites::kRegistryCreate);
        return nullptr;
    }
    *registry = tykRegistry{memory, nullptr, flags, nullptr, nullptr};
    // Without a mapper names are used as given.
    registry->mapper = static_cast<tykNameMapper*>(tykAlloc(memory, sizeof(tykNameMapper)));
    // A failed mapper allocation leaves the status alone and the registry usable; only alias
    // mapping is lost.
    if (registry->mapper)
        *registry->mapper = tykNameMapper{memory, {}};
    return registry;
}

void tykRegistryDestroy(tykRegistry* registry)
{
    if (!registry)
        return;
    // The registry's own memory pointer is needed for each release, so the registry object itself
    // goes last.
    destroyEntries(registry, registry->entries);
    destroyEntries(registry, registry->spare);
    tykFree(registry->memory, registry->mapper);
    tykFree(registry->memory, registry);
}

tykFont* tykRegistryFindFont(tykStatus* status, tykRegistry* registry, const tykFontRequest* request)
{
    if (*status != 0 || !registry || !request)
        return nullptr;
    // The lookup and the new entry must use this same mapped key; registering the caller's request
    // instead would make later lookups miss and open the font again.
    tykFontRequest key = mapRequest(registry, request);
    for (tykRegistryEntry* e = registry->entries; e; e = e->next)
        if (sameKey(e, key))
            return e->font;

    tykMemory* memory = registry->memory;
    tykFontSource* source = tykDeviceFontSourceCreate(memory, status, registry->flags, &key);
    tykFont* font = source ? tykFontCreate(memory, status, source, 0, &key) : nullptr;
    // Until the entry is linked, nothing else holds the font and source, so each failure path has
    // to release both, font first. The lambda captures by reference and returns null, so callers
    // can return its result directly.
    auto discard = [&] {
        tykFontDestroy(font);
        if (source)
            source->destroy(source);
        return nullptr;
    };
    // A status set during creation counts as failure even if a font came back.
    if (*status != 0 || !font)
        return discard();
    auto* entry = static_cast<tykRegistryEntry*>(tykAlloc(memory, sizeof(tykRegistryEntry)));
    if (!entry) {
        // An unregistered font would never be destroyed: give it up.
        tykSetStatus(status, sites::kRegistryEntry);
        return discard();
    }
    std::uint16_t* name = nullptr;
    if (key.nameLength != 0) {
        // Copied because key.name points either to the caller's memory or to the mapper's buffer,
        // and neither lasts as long as the entry.
        name = static_cast<std::uint16_t*>(tykAlloc(memory, key.nameLength * sizeof(std::uint16_t)));
        if (!name) {
            tykFree(memory, entry);
            tykSetStatus(status, sites::kRegistryEntryName);
            return discard();
        }
        std::memcpy(name, key.name, key.nameLength * sizeof(std::uint16_t));
    }
    *entry = tykRegistryEntry{name, key.nameLength, key.bold, key.italic, source, font, registry->entries};
    // Linked only once nothing can fail any more, so the list never holds a half-built entry. The
    // newest entry comes first.
    registry->entries = entry;
    // The cast relies on tykDeviceFontSourceCreate returning a tykPlatformFontSource. The source
    // gets its back pointer only after the font is registered.
    static_cast<tykPlatformFontSource*>(source)->font = font;
    return font;
}

int tykRegistryFontRequest(const tykRegistry* registry, const tykFont* font, tykFontRequest* request)
{
    if (!registry || !font || !request)
        return 0;
    // Answers with the key after mapping, not the caller's original request: a font asked for as
    // "Arial" bold reports "Arial-BoldMT" with bold 0. The name points into the entry, so it must
    // not be freed or used after the registry is destroyed.
    for (const tykRegistryEntry* e = registry->entries; e; e = e->next) {
        if (e->font != font)
            continue;
        *request = tykFontRequest{e->name, e->nameLength, e->bold, e->italic};
        return 1;
    }
    return 0;
}

void tykRegistryPurge(tykRegistry* registry)
{
    if (!registry)
        return;
    // Only table data is purged; the entries and their font pointers stay valid, so later lookups
    // still find the same fonts.
    purgeEntries(registry->entries);
    purgeEntries(registry->spare);
}

void tykAddDefaultFallbackFonts(tykFallbackTable* table)
{
    if (!table)
        return;
    const tykLocale* root = tykLocaleRoot();
    const tykLocale* hk = tykFindLocale("zh_HK");
    const tykLocale* tw = tykFindLocale("zh_TW");
    const tykLocale* mo = tykFindLocale("zh_MO");
    const tykLocale* cn = tykFindLocale("zh_CN");
    const tykLocale* ja = tykFindLocale("ja");
    const tykLocale* ko = tykFindLocale("ko");

    for (std::uint32_t script : {1u, 13u, 20u, 26u, 35u})
        tykFallbackAddByScript(table, script, root, &kTimes);
    // Script 23 is given AppleGothic before Times, just as script 60 below is given Thonburi
    // before Arial Unicode MS; keep this order of calls when editing.
    tykFallbackAddByScript(table, 23, root, &kAppleGothic);
    tykFallbackAddByScript(table, 23, root, &kTimes);
    tykFallbackAddByScript(table, 2, root, &kUnicodeMs);
    tykFallbackAddByScript(table, 17, root, &kUnicodeMs);
    tykFallbackAddByScript(table, 60, root, &kThonburi);
    tykFallbackAddByScript(table, 60, root, &kUnicodeMs);
    tykFallbackAddByScript(table, 34, root, &kUnicodeMs);

    for (std::uint32_t rangeClass : {0u, 1u, 2u, 5u, 6u})
        tykFallbackAddByRange(table, rangeClass, root, &kTimes);
    tykFallbackAddByRange(table, 20, root, &kThonburi);
    tykFallbackAddByRange(table, 20, root, &kUnicodeMs);
    tykFallbackAddByRange(table, 21, root, &kUnicodeMs);
    tykFallbackAddByRange(table, 47, root, &kTimes);
    tykFallbackAddByRange(table, 46, root, &kTimes);
    // Each of these ten classes gets twelve additions: locale-specific faces first, then four
    // under the root locale. Japanese and Korean have two faces each, the Chinese locales one.
    for (std::uint32_t rangeClass : {44u, 45u, 46u, 47u, 60u, 56u, 55u, 61u, 96u, 52u}) {
        tykFallbackAddByRange(table, rangeClass, hk, &kHeitiTc);
        tykFallbackAddByRange(table, rangeClass, tw, &kHeitiTc);
        tykFallbackAddByRange(table, rangeClass, mo, &kHeitiTc);
        tykFallbackAddByRange(table, rangeClass, cn, &kHeitiSc);
        tykFallbackAddByRange(table, rangeClass, ja, &kHiragino);
        tykFallbackAddByRange(table, rangeClass, ja, &kHeitiJ);
        tykFallbackAddByRange(table, rangeClass, ko, &kAppleGothic);
        tykFallbackAddByRange(table, rangeClass, ko, &kHeitiK);
        tykFallbackAddByRange(table, rangeClass, root, &kTimes);
        tykFallbackAddByRange(table, rangeClass, root, &kHeitiTc);
        tykFallbackAddByRange(table, rangeClass, root, &kHeitiSc);
        tykFallbackAddByRange(table, rangeClass, root, &kHiragino);
    }
    tykFallbackAddByRange(table, 57, cn, &kHeitiSc);
    tykFallbackAddByRange(table, 57, root, &kHeitiTc);
    tykFallbackAddByRange(table, 58, root, &kHiragino);
    tykFallbackAddByRange(table, 53, root, &kHiragino);
    // Runs last so that Arial Unicode MS is added after the faces given above to the same classes;
    // class 48 gets no other face here.
    for (std::uint32_t rangeClass : {6u, 48u, 45u, 44u, 47u, 46u, 60u})
        tykFallbackAddByRange(table, rangeClass, root, &kUnicodeMs);
}

} // namespace tyk
