// A field of a collected object that holds a counted reference to a
// reference-counted heap object (the value may carry tag bits in its low three
// bits). A store runs the marking barrier, releases the old referent (which
// enters the zero-count table when its count reaches zero), stores, and counts
// the new referent. Destroying the field releases its referent.
#pragma once

#include "vm/gc/GC.h"
#include "vm/gc/RCObject.h"

#include <cstdint>

namespace Krgc {

template <class T>
class WriteBarrierRC {
public:
    WriteBarrierRC() : m_value() {}
    // A field of an object under construction whose first store is initNew:
    // the field is not cleared before it.
    struct StoredByInitNew {};
    explicit WriteBarrierRC(StoredByInitNew) {}
    explicit WriteBarrierRC(T value) : m_value() { set(value); }
    WriteBarrierRC(const WriteBarrierRC& other) : m_value() { set(other.value()); }
    // An empty field (the common case after a teardown zeroed it) has
    // nothing to release.
    ~WriteBarrierRC()
    {
        if (m_value)
            GC::clearCountedField(&m_value);
    }
    WriteBarrierRC& operator=(const WriteBarrierRC& other)
    {
        set(other.value());
        return *this;
    }
    WriteBarrierRC& operator=(T value)
    {
        set(value);
        return *this;
    }

    void set(T value)
    {
        GC::checkFieldInFirstPage(this);
        GC* gc = GC::GetGC(this);
        if (gc->isMarking()) [[unlikely]]
            gc->barrierOnContainer(GC::containerOfField(this));
        store(value);
    }
    // For a field anywhere in a large object.
    void set(GC* gc, const void* container, T value)
    {
        gc->barrierOnContainer(container);
        store(value);
    }

    // The first store into the field of container, an object just allocated
    // by gc, in place of the clearing of the field: the marking barrier on
    // the container while the collector marks, the plain store, the count of
    // the referent. There is nothing to release.
    void initNew(GC* gc, const void* container, T value)
    {
        if (gc->isMarking()) [[unlikely]]
            gc->barrierOnContainer(container);
        m_value = value;
        incrementCounted(reinterpret_cast<uintptr_t>(value));
    }

    T value() const { return m_value; }
    operator T() const { return m_value; }
    T operator->() const { return m_value; }

private:
    void store(T value) { storeCountedNoBarrier(&m_value, reinterpret_cast<uintptr_t>(value)); }

    T m_value;
};

static_assert(sizeof(WriteBarrierRC<RCObject*>) == sizeof(void*), "a wrapped field is one word");

}  // namespace Krgc

using Krgc::WriteBarrierRC;
