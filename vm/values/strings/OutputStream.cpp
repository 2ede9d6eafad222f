/*
 * Stores a stream's pointer field, using the write barrier only when the collector finds a heap
 * object around the stream.
 */
#include "vm/values/strings/OutputStream.h"

#include "vm/gc/GC.h"

namespace tolvane {

void OutputStream::storeField(Krgc::GC* gc, const void* self, void* field, const void* value)
{
    if (const void* container = gc ? gc->findObjectStart(self) : nullptr) {
        Krgc::GC::writeBarrierInObject(gc, container, field, value);
        return;
    }
    *static_cast<const void**>(field) = value;
}

}  // namespace tolvane
