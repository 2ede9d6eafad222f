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
