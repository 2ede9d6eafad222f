// The small tables of the locale services: likely subtags, the script and
// region exceptions by language, script orientations, calendar aliases and
// the calendars every platform knows. Every lookup is an exact,
// case-sensitive comparison; a miss answers null.
#pragma once

#include <cstdint>
#include <string_view>

namespace tolvane::localetables {

struct LikelySubtags {
    const char* language;
    const char* script;
    // "" when the language has no likely region.
    const char* region;
};

const LikelySubtags* likelySubtags(std::string_view language);
// The region for "language_script" keys (zh_Hant -> TW).
const char* regionForLanguageAndScript(std::string_view language, std::string_view script);
// The script for "language_region" keys (zh_TW -> Hant).
const char* scriptForLanguageAndRegion(std::string_view language, std::string_view region);
// The character orientation of a script (0 when it is not listed).
int32_t characterOrientation(std::string_view script);
int32_t lineOrientation(std::string_view script);
// The calendar an alias stands for ("arabic" -> "islamic").
const char* calendarAliasTarget(std::string_view calendar);
bool isClassicCalendar(std::string_view calendar);
// How many rows the likely-subtag table has.
int32_t likelySubtagCount();

}  // namespace tolvane::localetables
