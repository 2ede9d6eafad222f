// A reference that does not keep its referent: it reads null once the
// referent has been collected. An object has at most one weak reference; the
// collector's weak-reference table maps the object to it (GC::weakRefFor).
//
// A weak reference is one plain word with no destructor: the sweep clears it
// where it stands when its referent dies, and drops the table entry of a
// reference that died itself (its referent then gets a new one on request).
// It is never freed explicitly: the table would keep its address.
#pragma once

#include "vm/gc/GCObject.h"

namespace Krgc {

class GCWeakRef : public GCObject {
public:
    explicit GCWeakRef(const void* referent) : m_referent(referent) {}
    GCWeakRef(const GCWeakRef&) = delete;
    GCWeakRef& operator=(const GCWeakRef&) = delete;

    // The referent or null. Read while the collector's before-sweep callbacks
    // run, it keeps an unmarked referent (and what it refers to) alive through
    // the sweep (except the last sweep of a collector being destroyed); at any
    // other time a read has no effect on marking.
    void* get() const;
    // The referent, without any effect on marking.
    void* peek() const { return const_cast<void*>(m_referent); }

private:
    friend class GC;

    const void* m_referent;
};

}  // namespace Krgc
