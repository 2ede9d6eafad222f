// The list of loaded pools. A pool is named weakly: the list notices its
// death before the sweep and gives the pool's surviving Strings characters of
// their own, since a String made from a pool entry may point into the ABC
// bytes that go with the pool.
#include "vm/core/AvmCore.h"
#include "vm/core/LivePoolNode.h"

#include "vm/gc/GC.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/objects/PoolObject.h"
#include "vm/values/strings/String.h"

namespace tolvane {

namespace {

// Every String already made from an entry of the pool (entry 0 is the core's
// empty string) that refers to the pool's ABC bytes takes a copy.
void makeStringsIndependent(PoolObject* pool)
{
    const uint8_t* section = pool->stringSectionStart();
    const size_t sectionBytes = pool->stringSectionBytes();
    for (uint32_t i = 1; i < pool->stringCount(); ++i) {
        const uintptr_t word = pool->stringTableWord(i);
        // A position in the section: the String was never made.
        if (word - reinterpret_cast<uintptr_t>(section) < sectionBytes)
            continue;
        auto* string = reinterpret_cast<String*>(word);
        if (!string || string->isEmpty())
            continue;
        string->makeDynamicIfWithin(section, sectionBytes);
    }
}

}  // namespace

void AvmCore::addLivePool(PoolObject* pool)
{
    // Making the weak reference may run a collection, whose presweep can
    // delete the head of the list: the head is read only afterwards.
    Krgc::GCWeakRef* ref = gc->weakRefFor(pool);
    livePools = new LivePoolNode(gc, ref, livePools);
}

void AvmCore::sweepLivePools()
{
    LivePoolNode** link = &livePools;
    while (LivePoolNode* node = *link) {
        // Read while presweeping, the reference keeps a dead pool through
        // this sweep, so that its Strings can still be read and copied.
        auto* pool = static_cast<PoolObject*>(node->pool->get());
        if (pool && Krgc::GC::isMarked(pool)) {
            link = &node->next;
            continue;
        }
        if (pool && !gc->isDestroying() && pool->stringCount() >= 2)
            makeStringsIndependent(pool);
        *link = node->next;
        delete node;
    }
}

void AvmCore::deleteLivePools()
{
    while (LivePoolNode* node = livePools) {
        livePools = node->next;
        delete node;
    }
}

}  // namespace tolvane
