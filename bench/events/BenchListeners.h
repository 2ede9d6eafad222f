// What the event benchmarks share: the collector they start once, and an
// empty native listener that counts its calls.
#pragma once

#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/objects/FunctionObject.h"

#include <cstdint>

namespace eventbench {

inline Krgc::GC* startCollector()
{
    Krgc::GCHeapConfig config;
    Krgc::GCHeap::initInstance(config);
    return new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeIncremental);
}

class CountingListener final : public tolvane::FunctionObject {
public:
    CountingListener(tolvane::VTable* vtable, tolvane::MethodEnv* env) : FunctionObject(vtable, env) {}
    tolvane::Atom call(int32_t, tolvane::Atom*) override
    {
        ++calls;
        return tolvane::kUndefinedAtom;
    }
    static inline uint64_t calls = 0;
};

}  // namespace eventbench
