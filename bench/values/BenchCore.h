// The page heap, one incremental collector and a minimal core for the value
// benchmarks, started once per program.
#pragma once

#include "vm/core/StringCoreBase.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringCreation.h"

namespace tolvane::bench {

// A core with the cached strings; interning only marks (no table: the
// benchmarks never look strings up by text).
class BenchCore final : public StringCoreBase {
public:
    explicit BenchCore(Krgc::GC* collector) : StringCoreBase(collector)
    {
        for (int32_t code = 0; code < kOneCharStringCount; ++code) {
            const char c = static_cast<char>(code);
            oneCharStrings[code] = internString(newStringFromLatin1(this, &c, 1, String::kWidth8, false));
        }
        emptyString = internString(newStringFromLatin1(this, "", 0, String::kWidth8, true));
        nullString = internString(newStringFromLatin1(this, "null", -1, String::kWidth8, true));
    }

    String* internString(String* string) override
    {
        // The core's root keeps the cached strings through collections; a
        // count keeps the reaps of zero counts away from them.
        string->setInterned();
        string->incrementRef();
        return string;
    }
};

struct BenchRuntime {
    BenchRuntime()
    {
        Krgc::GCHeapConfig config;
        Krgc::GCHeap::initInstance(config);
        gc = new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeIncremental);
        core = new BenchCore(gc);
    }

    static BenchRuntime& instance()
    {
        static BenchRuntime runtime;
        return runtime;
    }

    Krgc::GC* gc;
    BenchCore* core;
};

}  // namespace tolvane::bench
