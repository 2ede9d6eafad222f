// One word holding a heap pointer in a form the collector's scans do not take
// for a reference: the pointer plus a bias that puts every stored value
// outside the address space (bit 63 makes it non-canonical). The bias alone is
// the stored form of null.
#pragma once

#include <cstdint>

namespace Krgc {

template <class T>
class GCHiddenPointer {
public:
    static constexpr uintptr_t kBias = uintptr_t{1} << 63;

    GCHiddenPointer() = default;
    GCHiddenPointer(T value) { set(value); }
    GCHiddenPointer& operator=(T value)
    {
        set(value);
        return *this;
    }

    void set(T value) { m_bits = reinterpret_cast<uintptr_t>(value) + kBias; }
    T value() const { return reinterpret_cast<T>(m_bits - kBias); }
    operator T() const { return value(); }
    T operator->() const { return value(); }
    // The word as stored.
    uintptr_t bits() const { return m_bits; }

private:
    uintptr_t m_bits = kBias;
};

}  // namespace Krgc

using Krgc::GCHiddenPointer;
