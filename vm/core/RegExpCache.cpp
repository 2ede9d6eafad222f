#include "vm/core/RegExpCache.h"

#include "vm/gc/RCObject.h"

namespace tolvane {
namespace {

template <class T>
void releaseField(T*& field)
{
    Krgc::storeCountedNoBarrier(&field, 0);
}

}  // namespace

void RegExpCacheEntry::release()
{
    releaseField(source);
    releaseField(options);
    releaseField(compiled);
}

RegExpCacheEntry* RegExpCache::lookup(bool& hit, const String* source, const String* options)
{
    hit = false;
    if (disabled)
        return &entries[0];
    RegExpCacheEntry* victim = &entries[0];
    for (RegExpCacheEntry& entry : entries) {
        if (entry.source == source && entry.options == options) {
            entry.lastUse = ++clock;
            ++entry.uses;
            hit = true;
            return &entry;
        }
        if (entry.lastUse < victim->lastUse)
            victim = &entry;
    }
    if (victim->uses == 1)
        ++singleUseEvictions;
    else if (victim->uses >= 2)
        extraUses += victim->uses - 1;
    if (clock > kWarmUpUses && singleUseEvictions > kSingleUseRatio * extraUses)
        disabled = true;
    victim->release();
    victim->lastUse = ++clock;
    victim->uses = 1;
    return victim;
}

void RegExpCache::emptyForSweep()
{
    for (RegExpCacheEntry& entry : entries) {
        entry.release();
        entry.lastUse = 0;
        entry.uses = 0;
    }
    clock = 0;
    singleUseEvictions = 0;
    extraUses = 0;
    disabled = false;
}

void RegExpCache::destroy()
{
    for (int i = kEntryCount - 1; i >= 0; --i)
        entries[i].release();
}

}  // namespace tolvane
