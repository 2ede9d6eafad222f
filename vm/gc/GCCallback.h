// An object that a collector calls at its sweeps and reaps. Callbacks live in
// system memory and are linked into their collector's list, newest first; the
// collector calls the hooks in list order. Every hook does nothing here.
#pragma once

#include <cstddef>

namespace Krgc {

class GC;

class GCCallback {
public:
    explicit GCCallback(GC* gc);
    virtual ~GCCallback();
    GCCallback(const GCCallback&) = delete;
    GCCallback& operator=(const GCCallback&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* memory);

    virtual void beforeSweep() {}
    virtual void afterSweep() {}
    virtual void beforeReap() {}
    virtual void afterReap() {}
    virtual void beforeReapObject(void* /*object*/) {}

    // Leaves the collector's list; the collector's teardown detaches every
    // callback that is still linked.
    void detach();

    GC* gc;
    GCCallback* next = nullptr;
    GCCallback* prev = nullptr;
};

}  // namespace Krgc
