#include "player/classic/model/SharedDataRef.h"

#include "vm/gc/GC.h"
#include "vm/gc/SystemAlloc.h"

SharedDataRef* SharedDataRef::create(uint8_t* data, int32_t length, Krgc::GC* owner)
{
    auto* block = static_cast<SharedDataRef*>(Krgc::systemAlloc(sizeof(SharedDataRef), Krgc::kSystemAllocZero));
    block->data = data;
    block->length = length < 0 ? kUnboundedLength : length;
    block->owned = 0;
    block->owner = owner;
    block->refCount = 1;
    return block;
}

SharedDataRef* SharedDataRef::createEmpty()
{
    auto* block = static_cast<SharedDataRef*>(Krgc::systemAlloc(sizeof(SharedDataRef), Krgc::kSystemAllocZero));
    block->refCount = 1;
    return block;
}

void SharedDataRef::release()
{
    if (--refCount > 0)
        return;
    if (owned) {
        Krgc::systemFree(data);
        if (owner)
            owner->signalExternalFree(static_cast<size_t>(externalBytes()));
    }
    Krgc::systemFree(this);
}
