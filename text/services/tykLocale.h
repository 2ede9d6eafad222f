#pragma once
// The locale table: one row per supported language and region, each with
// its OpenType language-system tag and flags. Row 0 is the root.

#include <cstdint>

namespace tyk {

struct tykLocale {
    char language[4];  // up to three lower-case letters, NUL-padded
    char region[3];    // two upper-case letters, NUL-padded
    std::uint8_t flags;  // bit 0 right-to-left language, bit 1 Turkic case mapping
    std::uint32_t tag;   // OpenType language-system tag, first letter in the high byte
};

enum : std::uint8_t { tykLocaleRightToLeft = 1, tykLocaleTurkic = 2 };

std::uint32_t tykLocaleCount();
const tykLocale* tykLocaleAt(std::uint32_t index);
const tykLocale* tykLocaleRoot();

// The row of a locale name such as "zh_TW" or "zh-Hant-TW"; the root when no
// row has exactly its language and region.
const tykLocale* tykFindLocale(const char* name);
const tykLocale* tykLocaleLookup(const char* language, std::uint32_t languageLength, const char* region,
                                 std::uint32_t regionLength);
// The language-only row for a row with a region, the root for a language-only
// row, nothing for the root or nothing.
const tykLocale* tykLocaleParent(const tykLocale* locale);
std::uint32_t tykLocaleLanguageTag(const tykLocale* locale);
std::uint32_t tykLocaleTurkicCasing(const tykLocale* locale);

} // namespace tyk
