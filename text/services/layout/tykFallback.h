#pragma once
// Fallback font lists: per script code and per Unicode range class, one list
// of faces per locale. An iterator walks the faces for a character from its
// locale up through the locale's parents, first in the script's lists, then
// in the range class's lists, and loads each face through the table's owner.

#include <cstdint>

#include "text/services/tykMemory.h"
#include "text/services/tykStatus.h"

namespace tyk {

struct tykFont;
struct tykLocale;

constexpr std::uint32_t tykFallbackScriptLists = 78;  // script codes 0-77
constexpr std::uint32_t tykFallbackRangeClasses = 97; // range classes 0-96

// The client's owner record: its first member loads the face an entry names.
struct tykFallbackOwner {
    tykFont* (*load)(tykFallbackOwner* owner, tykMemory* memory, tykStatus* status, void* entryData);
};

struct tykFallbackEntry {
    void* data;
    tykFallbackEntry* next;
};

// The faces of one locale in one list, in the order added.
struct tykFallbackNode {
    const tykLocale* locale;
    tykFallbackEntry* entries;
    tykFallbackEntry* last;
    tykFallbackNode* next;
};

struct tykFallbackTable {
    tykStatus status;  // 0 at creation; errors of the adds go here
    tykMemory* memory;
    tykFallbackOwner* owner;
    tykFallbackNode* scripts[tykFallbackScriptLists];
    tykFallbackNode* ranges[tykFallbackRangeClasses];
};

struct tykFallbackIterator {
    tykMemory* memory;
    tykStatus* status;
    tykFallbackTable* table;
    std::uint32_t list;        // script code, or tykFallbackScriptLists + range class
    std::int32_t rangeClass;   // of the character; -1 when it has none
    tykFallbackEntry* entry;   // current, nothing when the walk is over
    const tykLocale* startLocale;
    const tykLocale* locale;   // of the current entry's node
};

// The Unicode range class of a code point (0-96), -1 above U+10FFFF.
std::int32_t tykRangeClass(std::uint32_t codePoint);

tykFallbackTable* tykFallbackTableCreate(tykMemory* memory, tykStatus* status, tykFallbackOwner* owner);
// Appends a face to the list of (key, locale). Script codes above 77 and
// range classes above 96 are ignored.
void tykFallbackAddByScript(tykFallbackTable* table, std::uint32_t script, const tykLocale* locale, void* entryData);
void tykFallbackAddByRange(tykFallbackTable* table, std::uint32_t rangeClass, const tykLocale* locale,
                           void* entryData);
using tykFallbackRelease = void (*)(tykFallbackTable* table, void* entryData);
void tykFallbackTableDestroy(tykFallbackTable* table, tykFallbackRelease release);

tykFallbackIterator* tykFallbackIteratorCreate(tykFallbackTable* table, std::uint32_t script,
                                               std::uint32_t character, const tykLocale* locale, tykStatus* status);
int tykFallbackIteratorHasNext(const tykFallbackIterator* iterator);
// Loads the face of the current entry (nothing when the owner cannot), then
// moves on to the next entry.
tykFont* tykFallbackIteratorNext(tykFallbackIterator* iterator);
void tykFallbackIteratorRelease(tykFallbackIterator* iterator);

} // namespace tyk
