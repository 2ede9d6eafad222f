/*
 * Keeps the process-wide API block and class id table that the library registers, and answers id
 * lookups by binary search over that table.
 */
#include "player/core/script/ApiBlock.h"

#include <algorithm>
#include <atomic>

namespace tolvane {

namespace {

BlockRegistration g_apiBlock;
ApiClassIds g_classIds;
std::atomic<bool> g_classIdsRegistered{false};

}  // namespace

void registerApiBlock(const BuiltinBlock& block)
{
    g_apiBlock.put(block);
}

const BuiltinBlock* registeredApiBlock()
{
    return g_apiBlock.get();
}

void registerApiClassIds(const ApiClassIds& table)
{
    g_classIds = table;
    // Set only after the copy, with release order, so a reader whose acquire load sees true also
    // sees the table's fields.
    g_classIdsRegistered.store(true, std::memory_order_release);
}

int64_t apiClassIndexOfId(int32_t classId)
{
    if (classId < 0)
        return -1;
    if (!g_classIdsRegistered.load(std::memory_order_acquire))
        return classId;
    const uint32_t* begin = g_classIds.ids;
    const uint32_t* end = begin + g_classIds.count;
    const uint32_t* found = std::lower_bound(begin, end, static_cast<uint32_t>(classId));
    // The search stops at the first id not below classId: with ids {3, 7}, 5 lands on 7 and gives
    // -1.
    if (found == end || *found != static_cast<uint32_t>(classId))
        return -1;
    return g_classIds.indices[found - begin];
}

uint32_t apiClassIdLimit()
{
    if (!g_classIdsRegistered.load(std::memory_order_acquire) || g_classIds.count == 0)
        return 0;
    // Ids ascend, so the last is the largest.
    return g_classIds.ids[g_classIds.count - 1] + 1;
}

}  // namespace tolvane
