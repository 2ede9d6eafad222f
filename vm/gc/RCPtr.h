// A counted reference to a reference-counted heap object held outside the
// collected heap (in a root, in system memory, on the stack): assignment
// counts the new referent and releases the old one, without a marking
// barrier. Null is allowed.
#pragma once

#include "vm/gc/RCObject.h"

#include <cstdint>

namespace Krgc {

template <class T>
class RCPtr {
public:
    RCPtr() = default;
    RCPtr(T value) { set(value); }
    RCPtr(const RCPtr& other) { set(other.m_value); }
    ~RCPtr() { set(nullptr); }
    RCPtr& operator=(T value)
    {
        set(value);
        return *this;
    }
    RCPtr& operator=(const RCPtr& other)
    {
        set(other.m_value);
        return *this;
    }

    T value() const { return m_value; }
    operator T() const { return m_value; }
    T operator->() const { return m_value; }

private:
    void set(T value)
    {
        storeCountedNoBarrier(&m_value, reinterpret_cast<uintptr_t>(value));
    }

    T m_value = nullptr;
};

}  // namespace Krgc

using Krgc::RCPtr;
