#include "player/classic/model/SharedDataRef.h"

#include "vm/gc/GC.h"
#include "vm/gc/SystemAlloc.h"

SharedDataRef* SharedDataRef::createEmpty() {
    auto* ref = static_cast<SharedDataRef*>(Krgc::systemAlloc(sizeof(SharedDataRef), Krgc::kSystemAllocZero));
    ref->refCount = 1;
    return ref;
}

SharedDataRef* SharedDataRef::createOver(uint8_t* bytes, int32_t n, int32_t length) {
    SharedDataRef* ref = createEmpty();
    ref->data = bytes;
    ref->held = bytes && n > 0 ? n : 0;
    ref->length = length;
    return ref;
}

void SharedDataRef::release(SharedDataRef* ref) {
    if (!ref || --ref->refCount > 0) {
        return;
    }
    if (ref->owned) {
        Krgc::systemFree(ref->data);
        if (ref->owner) {
            ref->owner->signalExternalFree(static_cast<size_t>(ref->externalBytes()));
        }
    }
    Krgc::systemFree(ref);
}
