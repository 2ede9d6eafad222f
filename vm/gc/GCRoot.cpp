/*
 * Ties a memory range to a collector from construction until unlinking or destruction. While gc is
 * set, range changes take the root lock and cancel a pending split scan first. A null gc marks an
 * unlinked root, so unlinking twice is harmless.
 */
#include "vm/gc/GCRoot.h"

#include "vm/gc/FixedHeap.h"
#include "vm/gc/GC.h"

namespace Krgc {

GCRoot::GCRoot(GC* collector, const void* start, size_t bytes)
    : gc(collector), object(start), size(bytes)
{
    gc->addRoot(this);
}

GCRoot::GCRoot(GC* collector)
    : gc(collector), object(this), size(FixedHeap::instance()->size(this))
{
    gc->addRoot(this);
}

GCRoot::~GCRoot() noexcept(false)
{
    unlinkFromGC();
}

void* GCRoot::operator new(size_t bytes)
{
    return fixedAlloc(bytes);
}

void GCRoot::operator delete(void* memory)
{
    fixedFree(memory);
}

// Runs with the root lock held by the caller.
void GCRoot::cancelPendingScan()
{
    if (gc && markStackSentinel)
        gc->cancelRootScan(this);
    markStackSentinel = nullptr;
}

void GCRoot::setRange(const void* start, size_t bytes)
{
    if (gc) {
        SpinLockHolder lock(gc->rootLock());
        cancelPendingScan();
        object = start;
        size = bytes;
        return;
    }
    object = start;
    size = bytes;
    markStackSentinel = nullptr;
}

void GCRoot::unlinkFromGC()
{
    if (!gc) {
        object = nullptr;
        size = 0;
        markStackSentinel = nullptr;
        return;
    }
    {
        // The range is emptied before removeRoot, so that a root still in the list offers nothing
        // to scan.
        SpinLockHolder lock(gc->rootLock());
        cancelPendingScan();
        object = nullptr;
        size = 0;
    }
    gc->removeRoot(this);
    gc = nullptr;
}

}  // namespace Krgc
