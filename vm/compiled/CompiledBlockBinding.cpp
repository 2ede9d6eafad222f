/*
 * Swaps the writable arrays of compiled blocks between cores, under one lock. Each block has a
 * record with its active core and one set of values per core that claimed it. activateLocked walks
 * the records: it saves the arrays for the core that holds a block, then clears them and puts the
 * entered core's copy back. Claiming a pool takes the same path, so a core's first claim starts
 * from empty arrays, and a release drops the core's set with its last pool. The collector's roots
 * over the lazy values move along with the values.
 */
#include "vm/compiled/CompiledBlockBinding.h"

#include "vm/compiled/AotAbcInfo.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/PoolObject.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace tolvane {

namespace {

// One core's values of one block, and the core's pools of the block (whose
// roots cover the lazy values wherever they are).
struct CoreValues {
    AvmCore* core = nullptr;
    std::vector<PoolObject*> pools;
    // The saved copy, valid while another core is active.
    std::vector<Traits*> scriptTraits;
    std::vector<Traits*> activationTraits;
    std::unique_ptr<uintptr_t[]> lazyStorage;
    // Whether each lazy cell pointed at its storage word. The flag is kept instead of the pointer,
    // which restore rebuilds from the index.
    std::vector<bool> lazyResolved;
    AbcEnv* abcEnv = nullptr;
    std::vector<Multiname> multinames;
};

struct BlockRecord {
    AvmCore* active = nullptr;
    // The block's script count, learnt from its parsed pools.
    uint32_t scriptCount = 0;
    // Held by pointer, so that a CoreValues keeps its address when the vector grows.
    std::vector<std::unique_ptr<CoreValues>> cores;

    CoreValues* valuesOf(AvmCore* core)
    {
        for (auto& values : cores) {
            if (values->core == core)
                return values.get();
        }
        return nullptr;
    }
};

std::mutex& bindingLock()
{
    static std::mutex lock;
    return lock;
}

std::unordered_map<const AotAbcInfo*, BlockRecord>& blockRecords()
{
    static std::unordered_map<const AotAbcInfo*, BlockRecord> records;
    return records;
}

// Written under the lock, but read without it by the check on entry.
std::atomic<AvmCore*> g_activeCore{nullptr};

uint32_t multinameCount(const AotAbcInfo* info)
{
    uint32_t count = 0;
    // The table ends at a null pointer: two records and then null give 2, and a block without a
    // table gives 0.
    while (info->multinameCells && info->multinameCells[count])
        ++count;
    return count;
}

// The pools' roots over the lazy values cover the given words.
void coverLazyValues(const CoreValues& values, const uintptr_t* words, uint32_t count)
{
    for (PoolObject* pool : values.pools) {
        if (Krgc::GCRoot* root = pool->lazyStorageRoot())
            root->setRange(words, size_t{count} * sizeof(uintptr_t));
    }
}

// Takes the largest script count among the core's pools and never lowers the record's, so
// clearBlock reaches every script entry that a save has copied.
uint32_t learnScriptCount(BlockRecord& record, const CoreValues& values)
{
    for (PoolObject* pool : values.pools)
        record.scriptCount = std::max(record.scriptCount, pool->scriptCount());
    return record.scriptCount;
}

// The block's arrays into the active core's saved copy.
void saveActive(const AotAbcInfo* info, BlockRecord& record)
{
    CoreValues* values = record.active ? record.valuesOf(record.active) : nullptr;
    // Reset before the early return, so that a record whose active core has no values left also
    // ends up without an active core.
    record.active = nullptr;
    if (!values)
        return;
    const uint32_t scripts = learnScriptCount(record, *values);
    if (info->scriptTraits)
        values->scriptTraits.assign(info->scriptTraits, info->scriptTraits + scripts);
    if (info->activationTraits)
        values->activationTraits.assign(info->activationTraits, info->activationTraits + info->methodCount);
    if (info->lazyCount) {
        if (!values->lazyStorage)
            values->lazyStorage = std::make_unique<uintptr_t[]>(info->lazyCount);
        values->lazyResolved.assign(info->lazyCount, false);
        for (uint32_t i = 0; i < info->lazyCount; ++i) {
            values->lazyStorage[i] = info->lazyStorage[i];
            values->lazyResolved[i] = info->lazyCells[i] == &info->lazyStorage[i];
        }
        // The roots move to the copy before restore zeroes the block's words; otherwise a
        // collection could miss the objects these words name.
        coverLazyValues(*values, values->lazyStorage.get(), info->lazyCount);
    }
    values->abcEnv = info->abcEnvCell ? *info->abcEnvCell : nullptr;
    const uint32_t names = multinameCount(info);
    values->multinames.clear();
    for (uint32_t k = 0; k < names; ++k)
        values->multinames.push_back(*info->multinameCells[k]);
}

// Empty arrays: what a block holds before any core used it.
void clearBlock(const AotAbcInfo* info, const BlockRecord& record)
{
    // The count stays 0 until a save has learnt it, so a block's first activation touches no
    // script entry.
    if (info->scriptTraits)
        std::fill(info->scriptTraits, info->scriptTraits + record.scriptCount, nullptr);
    if (info->activationTraits)
        std::fill(info->activationTraits, info->activationTraits + info->methodCount, nullptr);
    for (uint32_t i = 0; i < info->lazyCount; ++i) {
        info->lazyCells[i] = nullptr;
        info->lazyStorage[i] = 0;
    }
    if (info->abcEnvCell)
        *info->abcEnvCell = nullptr;
    for (uint32_t k = 0; info->multinameCells && info->multinameCells[k]; ++k)
        *info->multinameCells[k] = Multiname();
}

// The core's saved copy (or empty arrays when it has none) into the block.
void restore(const AotAbcInfo* info, BlockRecord& record, CoreValues& values)
{
    clearBlock(info, record);
    if (info->scriptTraits)
        std::copy(values.scriptTraits.begin(), values.scriptTraits.end(), info->scriptTraits);
    if (info->activationTraits)
        std::copy(values.activationTraits.begin(), values.activationTraits.end(), info->activationTraits);
    if (values.lazyStorage) {
        for (uint32_t i = 0; i < info->lazyCount; ++i) {
            info->lazyStorage[i] = values.lazyStorage[i];
            // The pointer is made anew from the flag; an unresolved cell goes back to null,
            // whatever its storage word holds.
            info->lazyCells[i] = values.lazyResolved[i] ? &info->lazyStorage[i] : nullptr;
        }
    }
    if (info->abcEnvCell)
        *info->abcEnvCell = values.abcEnv;
    for (uint32_t k = 0; k < values.multinames.size() && info->multinameCells[k]; ++k)
        *info->multinameCells[k] = values.multinames[k];
    // The roots must point at the block's array before the saved copy is freed below, or they
    // would cover released memory.
    if (info->lazyCount)
        coverLazyValues(values, info->lazyStorage, info->lazyCount);
    values.scriptTraits.clear();
    values.activationTraits.clear();
    values.lazyStorage.reset();
    values.lazyResolved.clear();
    values.abcEnv = nullptr;
    values.multinames.clear();
    record.active = values.core;
}

// Expects bindingLock to be held. The mutex is not recursive, so a caller that already has it
// comes here and not to activateCompiledBlocks.
void activateLocked(AvmCore* core)
{
    for (auto& [info, record] : blockRecords()) {
        if (record.active == core)
            continue;
        CoreValues* values = record.valuesOf(core);
        // The core has no values for this block, so the core that holds it keeps its place.
        if (!values)
            continue;
        saveActive(info, record);
        restore(info, record, *values);
    }
    // Stored after the arrays are swapped: a thread that reads this core with acquire order also
    // sees its values in place.
    g_activeCore.store(core, std::memory_order_release);
}

}  // namespace

void claimCompiledBlock(PoolObject* pool)
{
    const AotAbcInfo* info = pool->aotInfo();
    if (!info)
        return;
    AvmCore* core = pool->core();
    std::lock_guard<std::mutex> guard(bindingLock());
    BlockRecord& record = blockRecords()[info];
    CoreValues* values = record.valuesOf(core);
    if (!values) {
        record.cores.push_back(std::make_unique<CoreValues>());
        values = record.cores.back().get();
        values->core = core;
    }
    // Listed before the activation, because restore moves the roots of the listed pools only.
    values->pools.push_back(pool);
    // The loading core becomes active for all its blocks, this one included.
    activateLocked(core);
}

void releaseCompiledBlock(PoolObject* pool)
{
    const AotAbcInfo* info = pool->aotInfo();
    if (!info)
        return;
    std::lock_guard<std::mutex> guard(bindingLock());
    auto found = blockRecords().find(info);
    if (found == blockRecords().end())
        return;
    BlockRecord& record = found->second;
    CoreValues* values = record.valuesOf(pool->core());
    if (!values)
        return;
    std::erase(values->pools, pool);
    // A saved copy never names the Traits of a pool that is gone (the
    // block's own arrays are cleared by the pool itself).
    for (uint32_t i = 0; i < values->scriptTraits.size(); ++i) {
        if (values->scriptTraits[i] && values->scriptTraits[i] == pool->scriptAt(i))
            values->scriptTraits[i] = nullptr;
    }
    // Another pool of this core still uses the block, so the core's values stay.
    if (!values->pools.empty())
        return;
    // With no active core, the next activation saves nothing from the arrays before it clears
    // them.
    if (record.active == values->core)
        record.active = nullptr;
    std::erase_if(record.cores, [values](const std::unique_ptr<CoreValues>& v) { return v.get() == values; });
    if (record.cores.empty())
        blockRecords().erase(found);
}

void forgetCompiledEnvironment(AbcEnv* env)
{
    std::lock_guard<std::mutex> guard(bindingLock());
    for (auto& [info, record] : blockRecords()) {
        for (auto& values : record.cores) {
            if (values->abcEnv == env)
                values->abcEnv = nullptr;
        }
    }
}

void activateCompiledBlocks(AvmCore* core)
{
    // This shortcut is why claimCompiledBlock calls activateLocked itself: a new block of the core
    // that is already active would otherwise get no active core.
    if (!core || g_activeCore.load(std::memory_order_acquire) == core)
        return;
    std::lock_guard<std::mutex> guard(bindingLock());
    activateLocked(core);
}

AvmCore* activeCompiledCore()
{
    return g_activeCore.load(std::memory_order_acquire);
}

void forgetCompiledCore(AvmCore* core)
{
    std::lock_guard<std::mutex> guard(bindingLock());
    auto& records = blockRecords();
    for (auto it = records.begin(); it != records.end();) {
        BlockRecord& record = it->second;
        if (record.active == core)
            record.active = nullptr;
        std::erase_if(record.cores, [core](const std::unique_ptr<CoreValues>& v) { return v->core == core; });
        it = record.cores.empty() ? records.erase(it) : std::next(it);
    }
    // Cleared only if this core is still the active one; another core entered since then keeps its
    // place.
    AvmCore* expected = core;
    g_activeCore.compare_exchange_strong(expected, nullptr);
}

}  // namespace tolvane
