// A counted heap object that an object Atom can point to, for tests that
// store objects in lists and tables: it counts its destructions in a counter
// the test owns.
#pragma once

#include "vm/gc/GC.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/RCPtr.h"
#include "vm/values/strings/PrintWriter.h"
#include "vm/core/TolvaneScriptableObject.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>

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
    // "TestObject@" and the object's Atom in lower-case hexadecimal, the
    // form script objects print.
    PrintWriter& printDiagnostic(PrintWriter& out) const override
    {
        char hex[2 * sizeof(Atom) + 1];
        std::snprintf(hex, sizeof hex, "%" PRIxPTR, toAtom());
        out.writeCString("TestObject@").writeCString(hex);
        return out;
    }

private:
    int* m_destroyed;
};

// Test objects held by counted references in a root: they live through
// every collection (the reap of zero counts and the marking) until the holder
// goes, and each keeps a count of 1 of its own.
template <int Count>
class KeptObjects {
public:
    KeptObjects(Krgc::GC* gc, int* destroyed) : m_root(gc, m_objects, sizeof m_objects)
    {
        for (auto& object : m_objects)
            object = TestObject::create(gc, destroyed);
    }

    TestObject* operator[](int index) const { return m_objects[index]; }

private:
    // Declared before the root: the root leaves the collector first.
    RCPtr<TestObject*> m_objects[Count];
    Krgc::GCRoot m_root;
};

}  // namespace tolvane
