// Memory outside the collected heap whose words keep heap objects alive. Each
// root covers one range (or nothing) and is linked into its collector's list
// of roots, newest first; the marker scans every root exactly (a word keeps an
// object only when it points at the object's start). Roots may be created,
// moved and destroyed on any thread: the root list has its own lock.
#pragma once

#include <cstddef>

namespace Krgc {

class GC;
struct GCWorkItem;

class GCRoot {
public:
    // A root over [object, object + size).
    GCRoot(GC* gc, const void* object, size_t size);
    // A root over the object itself, which must have been allocated from the
    // fixed-size allocator (as operator new does).
    explicit GCRoot(GC* gc);
    virtual ~GCRoot() noexcept(false);
    GCRoot(const GCRoot&) = delete;
    GCRoot& operator=(const GCRoot&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* memory);

    // Covers another range; a split scan of the old range still pending on
    // the mark stack is cancelled.
    void setRange(const void* object, size_t size);
    // Covers nothing and leaves the collector's list.
    void unlinkFromGC();

    GC* gc;
    GCRoot* next = nullptr;
    GCRoot* prev = nullptr;
    const void* object;
    size_t size;
    // The mark-stack entry that ends a split scan of this root, or null.
    GCWorkItem* markStackSentinel = nullptr;

private:
    void cancelPendingScan();
};

}  // namespace Krgc
