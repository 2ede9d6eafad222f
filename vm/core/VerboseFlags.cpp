/*
 * Turns a comma-separated keyword list into a word of flag bits and switches on page heap options.
 * Each token is looked up by prefix in one table, whose rows carry either a bit or a heap option,
 * and the matches add up in a local word and a local options struct. The running heap is touched
 * once, after the whole list has been read.
 */
#include "vm/core/VerboseFlags.h"

#include "vm/gc/GCHeap.h"

#include <cstring>

namespace tolvane {
namespace {

enum class HeapOption { kNone, kMemoryStatistics, kEagerSweeping, kHeapVerbose };

struct Keyword {
    const char* text;
    uint32_t bit;
    HeapOption heapOption;
};

// In the order the tokens are tested.
constexpr Keyword kKeywords[] = {
    {"parse", kVerboseParse, HeapOption::kNone},
    {"verify", kVerboseVerify, HeapOption::kNone},
    {"interp", kVerboseInterp, HeapOption::kNone},
    {"traits", kVerboseTraits, HeapOption::kNone},
    {"builtins", kVerboseBuiltins, HeapOption::kNone},
    {"execpolicy", kVerboseExecPolicy, HeapOption::kNone},
    {"memstats", 0, HeapOption::kMemoryStatistics},
    {"sweep", 0, HeapOption::kEagerSweeping},
    {"occupancy", 0, HeapOption::kHeapVerbose},
};

bool endsToken(char c)
{
    // NUL is below 32 too, so this test also stops the scan at the end of the string. A space is
    // 32 and stays in the token: in "parse, verify" the second token is " verify" and matches
    // nothing.
    return c == ',' || static_cast<signed char>(c) < 32;
}

const Keyword* matchKeyword(const char* token, size_t length)
{
    for (const Keyword& keyword : kKeywords) {
        const size_t keywordLength = std::strlen(keyword.text);
        // The length test comes first so that memcmp stays inside the token; an empty token
        // matches nothing.
        if (length >= keywordLength && std::memcmp(token, keyword.text, keywordLength) == 0)
            return &keyword;
    }
    return nullptr;
}

void apply(const Keyword& keyword, uint32_t& flags, VerboseHeapOptions& heap)
{
    flags |= keyword.bit;
    switch (keyword.heapOption) {
    case HeapOption::kNone:
        break;
    case HeapOption::kMemoryStatistics:
        heap.memoryStatistics = true;
        break;
    case HeapOption::kEagerSweeping:
        heap.eagerSweeping = true;
        break;
    case HeapOption::kHeapVerbose:
        heap.heapVerbose = true;
        break;
    }
}

// The heap keywords switch options of the running page heap on; keywords
// that are absent leave them as they are.
void applyToHeap(const VerboseHeapOptions& options)
{
    Krgc::GCHeap* heap = Krgc::GCHeap::instance();
    if (!heap)
        return;
    if (options.memoryStatistics)
        heap->setGCStats(true);
    if (options.eagerSweeping)
        heap->setEagerSweeping(true);
    if (options.heapVerbose)
        heap->setVerbose(true);
}

}  // namespace

uint32_t parseVerboseFlags(const char* list, const char** unknown, VerboseHeapOptions* heapOptions)
{
    uint32_t flags = 0;
    VerboseHeapOptions heap;
    // An empty token counts as unknown too, so an empty list or one ending in a comma sets this.
    const char* unknownToken = nullptr;
    for (const char* token = list;;) {
        const char* end = token;
        while (!endsToken(*end))
            ++end;
        if (const Keyword* keyword = matchKeyword(token, static_cast<size_t>(end - token)))
            apply(*keyword, flags, heap);
        else
            unknownToken = token;
        if (*end != ',')
            break;
        token = end + 1;
    }
    if (unknown)
        *unknown = unknownToken;
    if (heapOptions)
        *heapOptions = heap;
    applyToHeap(heap);
    return flags;
}

}  // namespace tolvane
