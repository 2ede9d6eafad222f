// A counted heap object that an object Atom can point to, for tests that
// store objects in lists and tables: it counts its destructions in a counter
// the test owns.
#pragma once

#include "vm/gc/GC.h"
#include "vm/values/TolvaneScriptableObject.h"

#include <cstdint>

namespace tolvane {

class TestObject final : public TolvaneScriptableObject {
public:
    explicit TestObject(int* destroyed = nullptr) : m_destroyed(destroyed) {}
    ~TestObject() override
    {
        if (m_destroyed)
            ++*m_destroyed;
    }

    static TestObject* create(Krgc::GC* gc, int* destroyed = nullptr)
    {
        return new (gc, Krgc::GC::kZero) TestObject(destroyed);
    }

    Atom toAtom() const override { return pointerToAtom(this, kObjectType); }
    uint64_t bytesUsed() const override { return sizeof(TestObject); }

private:
    int* m_destroyed;
};

}  // namespace tolvane
