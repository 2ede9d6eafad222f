/*
 * Keeps fallback faces in linked lists under 175 heads, 78 by script code followed by 97 by range
 * class, and walks them for one character. The add functions share one helper that keeps a node
 * per locale, and their failures collect in the table's own status, after which further adds do
 * nothing. An iterator stands on its first entry from creation on, and taking a font uses the
 * current entry before advancing. Creation and advancing share one settling step that skips
 * locales without faces and changes lists. Iterators read the table directly, so it has to outlive
 * the walk.
 */
#include "text/services/layout/tykFallback.h"

#include "text/services/sites/FallbackSites.h"
#include "text/services/tykLocale.h"

namespace tyk {

namespace {

// Both ends are inclusive. One class can occur in several rows, as 0 does for U+0000-U+036F and
// U+1D00-U+1EFF, so a class cannot be turned back into a single range.
struct RangeClass {
    std::uint32_t first, last;
    std::int32_t rangeClass;
};

// The range classes of the fallback lists, sorted, covering U+0000-U+10FFFF.
constexpr RangeClass kRangeClasses[] = {
    {0x0000, 0x036F, 0}, {0x0370, 0x03FF, 1}, {0x0400, 0x052F, 2}, {0x0530, 0x058F, 3}, {0x0590, 0x05FF, 5},
    {0x0600, 0x06FF, 6}, {0x0700, 0x074F, 7}, {0x0750, 0x077F, 6}, {0x0780, 0x07BF, 8}, {0x07C0, 0x08FF, 9},
    {0x0900, 0x097F, 10}, {0x0980, 0x09FF, 11}, {0x0A00, 0x0A7F, 12}, {0x0A80, 0x0AFF, 13}, {0x0B00, 0x0B7F, 14},
    {0x0B80, 0x0BFF, 15}, {0x0C00, 0x0C7F, 16}, {0x0C80, 0x0CFF, 17}, {0x0D00, 0x0D7F, 18}, {0x0D80, 0x0DFF, 19},
    {0x0E00, 0x0E7F, 20}, {0x0E80, 0x0EFF, 21}, {0x0F00, 0x0FFF, 22}, {0x1000, 0x109F, 23}, {0x10A0, 0x10FF, 4},
    {0x1100, 0x11FF, 24}, {0x1200, 0x139F, 25}, {0x13A0, 0x13FF, 26}, {0x1400, 0x167F, 27}, {0x1680, 0x169F, 28},
    {0x16A0, 0x16FF, 29}, {0x1700, 0x171F, 30}, {0x1720, 0x173F, 31}, {0x1740, 0x175F, 32}, {0x1760, 0x177F, 33},
    {0x1780, 0x17FF, 34}, {0x1800, 0x18FF, 35}, {0x1900, 0x194F, 36}, {0x1950, 0x197F, 37}, {0x1980, 0x19DF, 38},
    {0x19E0, 0x19FF, 34}, {0x1A00, 0x1AFF, 39}, {0x1B00, 0x1B7F, 40}, {0x1B80, 0x1BFF, 41}, {0x1C00, 0x1C4F, 42},
    {0x1C50, 0x1CFF, 43}, {0x1D00, 0x1EFF, 0}, {0x1F00, 0x1FFF, 1}, {0x2000, 0x206F, 44}, {0x2070, 0x20CF, 45},
    {0x20D0, 0x20FF, 46}, {0x2100, 0x218F, 45}, {0x2190, 0x21FF, 46}, {0x2200, 0x22FF, 47}, {0x2300, 0x243F, 46},
    {0x2440, 0x245F, 48}, {0x2460, 0x24FF, 60}, {0x2500, 0x27BF, 46}, {0x27C0, 0x27EF, 47}, {0x27F0, 0x27FF, 46},
    {0x2800, 0x28FF, 49}, {0x2900, 0x297F, 46}, {0x2980, 0x2AFF, 47}, {0x2B00, 0x2BFF, 46}, {0x2C00, 0x2C5F, 50},
    {0x2C60, 0x2C7F, 0}, {0x2C80, 0x2CFF, 1}, {0x2D00, 0x2D2F, 4}, {0x2D30, 0x2D7F, 51}, {0x2D80, 0x2DDF, 25},
    {0x2DE0, 0x2DFF, 2}, {0x2E00, 0x2E7F, 44}, {0x2E80, 0x2EFF, 52}, {0x2F00, 0x2FEF, 53}, {0x2FF0, 0x2FFF, 54},
    {0x3000, 0x303F, 55}, {0x3040, 0x30FF, 56}, {0x3100, 0x312F, 57}, {0x3130, 0x318F, 24}, {0x3190, 0x319F, 58},
    {0x31A0, 0x31BF, 57}, {0x31C0, 0x31EF, 59}, {0x31F0, 0x31FF, 56}, {0x3200, 0x321F, 24}, {0x3220, 0x325F, 60},
    {0x3260, 0x327F, 24}, {0x3280, 0x33FF, 60}, {0x3400, 0x4DBF, 61}, {0x4DC0, 0x4DFF, 62}, {0x4E00, 0x9FFF, 61},
    {0xA000, 0xA4FF, 63}, {0xA500, 0xA63F, 64}, {0xA640, 0xA6FF, 2}, {0xA700, 0xA71F, 65}, {0xA720, 0xA7FF, 0},
    {0xA800, 0xA83F, 66}, {0xA840, 0xA87F, 67}, {0xA880, 0xA8FF, 68}, {0xA900, 0xA92F, 69}, {0xA930, 0xA9FF, 70},
    {0xAA00, 0xABFF, 71}, {0xAC00, 0xF8FF, 24}, {0xF900, 0xFAFF, 61}, {0xFB00, 0xFB0F, 0}, {0xFB10, 0xFB1C, 3},
    {0xFB1D, 0xFB4F, 5}, {0xFB50, 0xFE0F, 6}, {0xFE10, 0xFE1F, 72}, {0xFE20, 0xFE2F, 0}, {0xFE30, 0xFE6F, 55},
    {0xFE70, 0xFEFF, 6}, {0xFF00, 0xFF9F, 55}, {0xFFA0, 0xFFDF, 24}, {0xFFE0, 0xFFEF, 55}, {0xFFF0, 0xFFFF, 73},
    {0x10000, 0x100FF, 74}, {0x10100, 0x1018F, 75}, {0x10190, 0x101CF, 45}, {0x101D0, 0x1027F, 76}, {0x10280, 0x1029F, 77},
    {0x102A0, 0x102FF, 78}, {0x10300, 0x1032F, 79}, {0x10330, 0x1037F, 80}, {0x10380, 0x1039F, 81}, {0x103A0, 0x103FF, 82},
    {0x10400, 0x1044F, 83}, {0x10450, 0x1047F, 84}, {0x10480, 0x107FF, 85}, {0x10800, 0x108FF, 86}, {0x10900, 0x1091F, 87},
    {0x10920, 0x109FF, 88}, {0x10A00, 0x11FFF, 89}, {0x12000, 0x1CFFF, 90}, {0x1D000, 0x1D2FF, 91}, {0x1D300, 0x1D35F, 92},
    {0x1D360, 0x1D3FF, 93}, {0x1D400, 0x1EFFF, 47}, {0x1F000, 0x1F02F, 94}, {0x1F030, 0x1FFFF, 95}, {0x20000, 0x10FFFF, 96},
};
// Catches a dropped or doubled row at compile time. It does not check the order of the rows, which
// the binary search in tykRangeClass depends on.
static_assert(sizeof kRangeClasses / sizeof kRangeClasses[0] == 140);

// Numbers the two arrays as one sequence: 77 is the last script list, 78 is ranges[0] and 174 is
// ranges[96]. There is no upper check, so callers have to keep list below 175.
tykFallbackNode** listHead(tykFallbackTable* table, std::uint32_t list)
{
    return list < tykFallbackScriptLists ? &table->scripts[list] : &table->ranges[list - tykFallbackScriptLists];
}

// Finds the locale's node, or pushes a new one at the head, and appends the entry there. Locales
// are compared by pointer, so faces share a node only when the same locale object is passed.
void add(tykFallbackTable* table, tykFallbackNode** head, const tykLocale* locale, void* entryData)
{
    // One failed add blocks the later ones, so the lists never lack a face in the middle while
    // holding those added after it.
    if (table->status != 0)
        return;
    tykFallbackNode* node = *head;
    while (node && node->locale != locale)
        node = node->next;
    if (!node) {
        node = static_cast<tykFallbackNode*>(tykAlloc(table->memory, sizeof(tykFallbackNode)));
        if (!node) {
            tykSetStatus(&table->status, sites::kFallbackNodeCreate);
            return;
        }
        *node = tykFallbackNode{locale, nullptr, nullptr, *head};
        *head = node;
    }
    auto* entry = static_cast<tykFallbackEntry*>(tykAlloc(table->memory, sizeof(tykFallbackEntry)));
    // A node linked just above stays in the list without entries when this allocation fails.
    // findNode passes over it, and the table's destruction frees it.
    if (!entry) {
        tykSetStatus(&table->status, sites::kFallbackEntryCreate);
        return;
    }
    *entry = tykFallbackEntry{entryData, nullptr};
    // The last pointer keeps the faces in the order added without walking the list; a fresh node
    // has none yet, so its first entry also becomes the start.
    if (node->last)
        node->last->next = entry;
    else
        node->entries = entry;
    node->last = entry;
}

// Treats a node without entries as absent, so a hit gives settle a real entry to stand on.
const tykFallbackNode* findNode(const tykFallbackNode* node, const tykLocale* locale)
{
    for (; node; node = node->next)
        if (node->locale == locale && node->entries)
            return node;
    return nullptr;
}

// Moves the iterator to the first entry found from its current list and
// locale: up the locale chain, then from the script list to the range-class
// list (starting again at the start locale).
void settle(tykFallbackIterator* it)
{
    // Runs at most twice. With script 5 and range class 44, the first round climbs the locales in
    // list 5, and the second climbs them again in list 78 + 44 = 122.
    for (;;) {
        while (it->locale) {
            if (const tykFallbackNode* node = findNode(*listHead(it->table, it->list), it->locale)) {
                it->entry = node->entries;
                return;
            }
            it->locale = tykLocaleParent(it->locale);
        }
        // Ends the walk when the range list has been searched already or the character has no
        // class. The null entry is the end mark that tykFallbackIteratorHasNext tests.
        if (it->list >= tykFallbackScriptLists || it->rangeClass < 0) {
            it->entry = nullptr;
            return;
        }
        it->list = tykFallbackScriptLists + std::uint32_t(it->rangeClass);
        it->locale = it->startLocale;
    }
}

} // namespace

// Binary search over the half-open row interval lo to hi. The rows join without holes, so only
// values above the last row fall through: U+0430 lies in 0x0400-0x052F and gives 2, while 0x110000
// pushes lo up to 140 and gives -1.
std::int32_t tykRangeClass(std::uint32_t codePoint)
{
    std::uint32_t lo = 0, hi = sizeof kRangeClasses / sizeof kRangeClasses[0];
    while (lo < hi) {
        std::uint32_t mid = (lo + hi) / 2;
        if (codePoint < kRangeClasses[mid].first)
            hi = mid;
        else if (codePoint > kRangeClasses[mid].last)
            lo = mid + 1;
        else
            return kRangeClasses[mid].rangeClass;
    }
    return -1;
}

tykFallbackTable* tykFallbackTableCreate(tykMemory* memory, tykStatus* status, tykFallbackOwner* owner)
{
    if (*status != 0)
        return nullptr;
    auto* table = static_cast<tykFallbackTable*>(tykAlloc(memory, sizeof(tykFallbackTable)));
    if (!table) {
        tykSetStatus(status, sites::kFallbackTableCreate);
        return nullptr;
    }
    *table = tykFallbackTable{};
    // The assignment above clears the status and the list heads, so these fields have to be set
    // after it. The owner is only pointed to and must stay valid while iterators load through it.
    table->memory = memory;
    table->owner = owner;
    return table;
}

void tykFallbackAddByScript(tykFallbackTable* table, std::uint32_t script, const tykLocale* locale, void* entryData)
{
    if (!table || script >= tykFallbackScriptLists)
        return;
    add(table, &table->scripts[script], locale, entryData);
}

void tykFallbackAddByRange(tykFallbackTable* table, std::uint32_t rangeClass, const tykLocale* locale,
                           void* entryData)
{
    // Classes 78-96 have lists of their own (96 is in the default lists);
    // only codes past the last list are ignored.
    if (!table || rangeClass >= tykFallbackRangeClasses)
        return;
    add(table, &table->ranges[rangeClass], locale, entryData);
}

void tykFallbackTableDestroy(tykFallbackTable* table, tykFallbackRelease release)
{
    if (!table)
        return;
    // Covers both kinds of lists through the joint numbering. The release callback runs once per
    // entry, while the entry and the table are still allocated; without a callback the entry data
    // is left to the caller.
    for (std::uint32_t list = 0; list < tykFallbackScriptLists + tykFallbackRangeClasses; list++) {
        tykFallbackNode* node = *listHead(table, list);
        while (node) {
            tykFallbackEntry* entry = node->entries;
            while (entry) {
                tykFallbackEntry* next = entry->next;
                if (release)
                    release(table, entry->data);
                tykFree(table->memory, entry);
                entry = next;
            }
            tykFallbackNode* next = node->next;
            tykFree(table->memory, node);
            node = next;
        }
    }
    tykFree(table->memory, table);
}

tykFallbackIterator* tykFallbackIteratorCreate(tykFallbackTable* table, std::uint32_t script,
                                               std::uint32_t character, const tykLocale* locale, tykStatus* status)
{
    if (!table || *status != 0)
        return nullptr;
    auto* it = static_cast<tykFallbackIterator*>(tykAlloc(table->memory, sizeof(tykFallbackIterator)));
    if (!it) {
        tykSetStatus(status, sites::kFallbackIteratorCreate);
        return nullptr;
    }
    // A missing locale starts the walk at the root. The status pointer is stored for later loads,
    // so it has to stay valid as long as the iterator is used.
    if (!locale)
        locale = tykLocaleRoot();
    std::int32_t rangeClass = tykRangeClass(character);
    *it = tykFallbackIterator{table->memory, status, table, 0, rangeClass, nullptr, locale, locale};
    // A script code without a list goes straight to the range class. With neither, the iterator is
    // still returned, already at its end, so null means only a missing table or a failure.
    if (script < tykFallbackScriptLists)
        it->list = script;
    else if (rangeClass >= 0)
        it->list = tykFallbackScriptLists + std::uint32_t(rangeClass);
    else
        return it;
    settle(it);
    return it;
}

int tykFallbackIteratorHasNext(const tykFallbackIterator* iterator) { return iterator && iterator->entry ? 1 : 0; }

tykFont* tykFallbackIteratorNext(tykFallbackIterator* it)
{
    if (!it || !it->entry)
        return nullptr;
    // The current entry is the one loaded: moving on first would skip the
    // first face of every walk.
    void* data = it->entry->data;
    it->entry = it->entry->next;
    // The locale's faces are used up, so the search resumes at its parent. Staying at the same
    // locale would find the same node and repeat its faces forever.
    if (!it->entry) {
        it->locale = tykLocaleParent(it->locale);
        settle(it);
    }
    // The walk has already advanced here, so a face that cannot be loaded does not block it. A
    // null result is therefore not the end of the walk; tykFallbackIteratorHasNext tells that.
    tykFallbackOwner* owner = it->table->owner;
    if (!owner || !owner->load)
        return nullptr;
    return owner->load(owner, it->table->memory, it->status, data);
}

void tykFallbackIteratorRelease(tykFallbackIterator* iterator)
{
    if (iterator)
        tykFree(iterator->memory, iterator);
}

} // namespace tyk
