// A field of a collected object that holds a pointer to a heap object. Every
// store goes through the marking barrier, so that an object that incremental
// marking has already scanned is scanned again with its new contents.
//
//     struct Node : Krgc::GCObject {
//         WriteBarrier<Node*> next;
//     };
//     node->next = other;
//
// The plain store finds the containing object through the page of the field,
// which serves fields in the first page of their object; a field further into
// a large object is stored with set(gc, container, value).
#pragma once

#include "vm/gc/GC.h"

namespace Krgc {

template <class T>
class WriteBarrier {
public:
    WriteBarrier() : m_value() {}
    explicit WriteBarrier(T value) : m_value() { set(value); }
    WriteBarrier(const WriteBarrier& other) : m_value() { set(other.value()); }
    WriteBarrier& operator=(const WriteBarrier& other)
    {
        set(other.value());
        return *this;
    }
    WriteBarrier& operator=(T value)
    {
        set(value);
        return *this;
    }

    void set(T value) { GC::writeBarrier(&m_value, value); }
    void set(GC* gc, const void* container, T value) { GC::writeBarrierInObject(gc, container, &m_value, value); }

    T value() const { return m_value; }
    operator T() const { return m_value; }
    T operator->() const { return m_value; }

private:
    T m_value;
};

static_assert(sizeof(WriteBarrier<void*>) == sizeof(void*), "a wrapped field is one word");

}  // namespace Krgc

using Krgc::WriteBarrier;
