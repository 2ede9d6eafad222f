/*
 * Holds the fixed data behind small locale lookups and searches it row by row. Each lookup walks
 * one constant table from the top and stops at the first match, so a duplicate key further down
 * would have no effect. The strings handed back point into static storage, so a caller can keep
 * them and must not free them. Nothing here changes at run time, and no call depends on an earlier
 * one.
 */
#include "api/globalization/LocaleTables.h"

#include <iterator>

namespace tolvane::localetables {

namespace {

// The included text is pasted in as the initializer list, so it must hold nothing but rows;
// likelySubtagCount follows its length by itself.
const LikelySubtags kLikelySubtagRows[] = {
#include "api/globalization/LikelySubtags.inc"
};

// Shared by two tables with opposite meanings: key is a script and value a region in one, the
// reverse in the other. The two are not mirror images: zh with HK, MO or TW gives Hant, but zh
// with Hant gives TW.
struct PairRow {
    const char* language;
    const char* key;
    const char* value;
};

// Region by language and script.
const PairRow kRegionByScript[] = {
    {"az", "Arab", "IR"}, {"ku", "Latn", "TR"}, {"mn", "Mong", "CN"}, {"pa", "Arab", "PK"},
    {"uz", "Arab", "AF"}, {"zh", "Hani", "CN"}, {"zh", "Hans", "CN"}, {"zh", "Hant", "TW"},
};

// Script by language and region.
const PairRow kScriptByRegion[] = {
    {"az", "IR", "Arab"}, {"ha", "SD", "Arab"}, {"ku", "TR", "Latn"}, {"mn", "CN", "Mong"}, {"pa", "PK", "Arab"},
    {"uz", "AF", "Arab"}, {"zh", "HK", "Hant"}, {"zh", "MO", "Hant"}, {"zh", "TW", "Hant"},
};

// Both numbers are kOrientation values: Arab runs right to left (2) with lines going down (4),
// Mong runs down (4) with lines going left to right (1).
struct OrientationRow {
    const char* script;
    int32_t character;
    int32_t line;
};

const OrientationRow kOrientations[] = {
    {"Arab", 2, 4}, {"Hebr", 2, 4}, {"Syrc", 2, 4}, {"Syre", 2, 4},
    {"Syrj", 2, 4}, {"Syrn", 2, 4}, {"Thaa", 2, 4}, {"Mong", 4, 1},
};

struct AliasRow {
    const char* alias;
    const char* target;
};

const AliasRow kCalendarAliases[] = {
    {"arabic", "islamic"},
    {"civil-arabic", "islamic-civil"},
    {"thai-buddhist", "buddhist"},
};

const char* const kClassicCalendars[] = {"gregorian", "islamic", "islamic-civil", "hebrew", "japanese", "buddhist"};

const char* findPair(const PairRow* rows, size_t count, std::string_view language, std::string_view key)
{
    for (size_t i = 0; i < count; ++i) {
        if (language == rows[i].language && key == rows[i].key)
            return rows[i].value;
    }
    return nullptr;
}

const OrientationRow* findOrientation(std::string_view script)
{
    for (const OrientationRow& row : kOrientations) {
        if (script == row.script)
            return &row;
    }
    return nullptr;
}

}  // namespace

const LikelySubtags* likelySubtags(std::string_view language)
{
    for (const LikelySubtags& row : kLikelySubtagRows) {
        if (language == row.language)
            return &row;
    }
    return nullptr;
}

const char* regionForLanguageAndScript(std::string_view language, std::string_view script)
{
    return findPair(kRegionByScript, std::size(kRegionByScript), language, script);
}

const char* scriptForLanguageAndRegion(std::string_view language, std::string_view region)
{
    return findPair(kScriptByRegion, std::size(kScriptByRegion), language, region);
}

int32_t characterOrientation(std::string_view script)
{
    const OrientationRow* row = findOrientation(script);
    return row ? row->character : 0;
}

int32_t lineOrientation(std::string_view script)
{
    const OrientationRow* row = findOrientation(script);
    return row ? row->line : 0;
}

// Resolves one step: a name that is already a target, such as "islamic", is a miss and gives null.
const char* calendarAliasTarget(std::string_view calendar)
{
    for (const AliasRow& row : kCalendarAliases) {
        if (calendar == row.alias)
            return row.target;
    }
    return nullptr;
}

bool isClassicCalendar(std::string_view calendar)
{
    for (const char* name : kClassicCalendars) {
        if (calendar == name)
            return true;
    }
    return false;
}

int32_t likelySubtagCount()
{
    return static_cast<int32_t>(std::size(kLikelySubtagRows));
}

}  // namespace tolvane::localetables
