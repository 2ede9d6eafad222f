/*
 * Answers name-to-page and page-to-name queries by scanning one stored table from its start, both
 * through the same walker. The walk stops at the first entry the visitor accepts, so the earlier
 * entry wins when a name or page occurs twice. Names come back as pointers into the table, not as
 * copies.
 */
#include "player/core/classic/CharacterSetHandler.h"

#include "player/foundation/text/CharsetTable.h"

#include <cstring>
#include <span>
#include <strings.h>

namespace {

// Walks the stored entries (a 2-byte big-endian code page, then a
// zero-terminated name) until visit answers true; the entry's name or null.
template <class Visit>
const char* findStoredEntry(Visit&& visit)
{
    std::span<const uint8_t> table = storedCharsetTable();
    size_t at = 0;
    while (at + 2 < table.size() && table[at + 2] != 0) {
        // The high byte comes first: the bytes 0x04 0xE4 give 1252.
        int codePage = table[at] << 8 | table[at + 1];
        const char* name = reinterpret_cast<const char*>(table.data() + at + 2);
        size_t length = strnlen(name, table.size() - at - 2);
        // A last name without its terminator ends the walk before visit sees it, since the
        // comparison would read past the table.
        if (at + 2 + length >= table.size())
            return nullptr;
        if (visit(codePage, name))
            return name;
        at += 2 + length + 1;
    }
    return nullptr;
}

}  // namespace

int CharacterSetHandler::codePageForName(const char* name) const
{
    if (!name)
        return -1;
    int found = -1;
    findStoredEntry([&](int codePage, const char* entry) {
        if (strcasecmp(entry, name) != 0)
            return false;
        found = codePage;
        return true;
    });
    return found;
}

const char* CharacterSetHandler::nameForCodePage(int codePage) const
{
    return findStoredEntry([&](int entryPage, const char*) { return entryPage == codePage; });
}
