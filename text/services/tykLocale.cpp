/*
 * Resolves locale names to rows of a static table and walks from a row to its more general
 * parents. A name is cut into language, optional script and region, and the pieces go to an exact
 * search that ends at the root row when nothing matches. Parents are found through the same search
 * with the region left out. Rows are handed out as pointers into the table, so they can be
 * compared by address and are not freed.
 */
#include "text/services/tykLocale.h"

#include <cstring>

namespace tyk {

namespace {
#include "text/services/ucd/Locales.inc"

constexpr std::uint32_t kDflt = 0x64666C74;  // "dflt"

// Compares the whole field including its zero padding, so "zh" does not match a field holding
// "zho". Case matters, and text may be null when length is 0.
bool fieldEquals(const char* field, std::uint32_t size, const char* text, std::uint32_t length)
{
    if (length > size)
        return false;
    for (std::uint32_t i = 0; i < size; i++) {
        char want = i < length ? text[i] : 0;
        if (field[i] != want)
            return false;
    }
    return true;
}

bool isSeparator(char c) { return c == '-' || c == '_'; }
} // namespace

std::uint32_t tykLocaleCount() { return kLocaleCount; }

const tykLocale* tykLocaleAt(std::uint32_t index) { return index < kLocaleCount ? &kLocales[index] : nullptr; }

const tykLocale* tykLocaleRoot() { return &kLocales[0]; }

const tykLocale* tykLocaleLookup(const char* language, std::uint32_t languageLength, const char* region,
                                 std::uint32_t regionLength)
{
    // Runs from the last row down, so row 0, the root, is tried last.
    for (std::uint32_t i = kLocaleCount; i-- > 0;) {
        const tykLocale& row = kLocales[i];
        if (fieldEquals(row.language, sizeof row.language, language, languageLength) &&
            fieldEquals(row.region, sizeof row.region, region, regionLength))
            return &row;
    }
    return tykLocaleRoot();
}

const tykLocale* tykFindLocale(const char* name)
{
    if (!name)
        return tykLocaleRoot();
    std::uint32_t length = std::uint32_t(std::strlen(name));
    std::uint32_t i = 0;
    while (i < length && !isSeparator(name[i]))
        i++;
    std::uint32_t languageLength = i;
    const char* region = nullptr;
    std::uint32_t regionLength = 0;
    auto subtag = [&](std::uint32_t from) {
        std::uint32_t j = from;
        while (j < length && !isSeparator(name[j]))
            j++;
        return j - from;
    };
    if (i < length) {
        std::uint32_t next = i + 1;
        std::uint32_t size = subtag(next);
        if (size == 4) {  // a script subtag
            // Moves i to the end of the script, so the later i < length test again tells whether a
            // subtag follows. In "zh-Hant-TW", i goes from 2 to 7 and the region is read from 8.
            i = next + 4;
            if (i < length) {
                next = i + 1;
                size = subtag(next);
            } else {
                size = 0;
            }
        }
        // A subtag of another length is ignored, which leaves a search by language alone.
        if (i < length && (size == 2 || size == 3)) {
            region = name + next;
            regionLength = size;
        }
    }
    return tykLocaleLookup(name, languageLength, region, regionLength);
}

const tykLocale* tykLocaleParent(const tykLocale* locale)
{
    if (!locale || locale == tykLocaleRoot())
        return nullptr;
    // A language without a row of its own leads straight to the root, so repeated calls end in
    // null.
    if (locale->region[0] != 0)
        return tykLocaleLookup(locale->language, std::uint32_t(strnlen(locale->language, sizeof locale->language)),
                               nullptr, 0);
    return tykLocaleRoot();
}

std::uint32_t tykLocaleLanguageTag(const tykLocale* locale) { return locale ? locale->tag : kDflt; }

std::uint32_t tykLocaleTurkicCasing(const tykLocale* locale)
{
    // Shifts the flag down from bit 1, giving 1 or 0 rather than the mask value 2.
    return locale ? (locale->flags & tykLocaleTurkic) >> 1 : 0;
}

} // namespace tyk
