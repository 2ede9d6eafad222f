#include "vm/gc/GCCallback.h"

#include "vm/gc/GC.h"
#include "vm/gc/SystemAlloc.h"

namespace Krgc {

GCCallback::GCCallback(GC* collector)
    : gc(collector)
{
    gc->addCallback(this);
}

GCCallback::~GCCallback()
{
    detach();
}

void GCCallback::beforeReapObject(void* /*object*/)
{
    // Not overridden: nothing listens, the reap passes this callback over
    // from now on (and skips the list when no callback listens).
    if (!m_hearsReapedObjects)
        return;
    m_hearsReapedObjects = false;
    if (gc)
        gc->reapListenerLeft();
}

void GCCallback::detach()
{
    if (!gc)
        return;
    gc->removeCallback(this);
    gc = nullptr;
}

void* GCCallback::operator new(size_t size)
{
    return systemAlloc(size);
}

void GCCallback::operator delete(void* memory)
{
    systemFree(memory);
}

}  // namespace Krgc
