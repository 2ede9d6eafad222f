// An object that a collector calls at its sweeps and reaps. Callbacks live in
// system memory and are linked into their collector's list, newest first; the
// collector calls the hooks in list order. Every hook does nothing here.
//
// The per-object hook runs once for every reaped object: a callback that
// leaves it as it is here is asked once and then passed over (the base body
// marks it), which spares the reap an indirect call per object for each
// callback that does not listen. An override must not call the base body.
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
    virtual void beforeReapObject(void* object);

    // Leaves the collector's list; the collector's teardown detaches every
    // callback that is still linked.
    void detach();

    GC* gc;
    GCCallback* next = nullptr;
    GCCallback* prev = nullptr;

    // Whether the reap calls beforeReapObject: until the base body has run.
    bool hearsReapedObjects() const { return m_hearsReapedObjects; }

private:
    bool m_hearsReapedObjects = true;
};

}  // namespace Krgc
