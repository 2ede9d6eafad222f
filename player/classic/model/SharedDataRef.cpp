/*
 * Creates the counted header with one reference and tears it down, with its bytes if owned, when
 * the last reference goes.
 */
#include "player/classic/model/SharedDataRef.h"

#include "vm/gc/GC.h"
#include "vm/gc/SystemAlloc.h"

#include <new>

SharedDataRef* SharedDataRef::createEmpty() {
    void* memory = Krgc::systemAlloc(sizeof(SharedDataRef), Krgc::kSystemAllocZero);
    auto* ref = ::new (memory) SharedDataRef{};
    ref->refCount.store(1, std::memory_order_relaxed);
    return ref;
}

SharedDataRef* SharedDataRef::createOver(uint8_t* bytes, int32_t n, int32_t length) {
    SharedDataRef* ref = createEmpty();
    ref->data = bytes;
    // Null bytes or a negative n hold nothing, whatever length announces.
    ref->held = bytes && n > 0 ? n : 0;
    ref->length = length;
    return ref;
}

void SharedDataRef::release(SharedDataRef* ref) {
    // The last holder frees the block, whichever thread it runs on.
    if (!ref || ref->refCount.fetch_sub(1, std::memory_order_acq_rel) > 1) {
        return;
    }
    if (ref->owned) {
        Krgc::systemFree(ref->data);
        if (ref->owner) {
            ref->owner->signalExternalFree(static_cast<size_t>(ref->externalBytes()));
        }
    }
    // The header was built by placement new, so it is destroyed by hand before its memory is
    // freed.
    ref->~SharedDataRef();
    Krgc::systemFree(ref);
}
