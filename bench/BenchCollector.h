// The collector of a benchmark program: the process's heap made without
// limits (a benchmark measures the work, not the heap's policy), and a
// collector of the given mode on it.
#pragma once

#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCHeapConfig.h"

namespace benchsupport {

inline Krgc::GC* newUnlimitedCollector(int mode = Krgc::GC::kModeNonIncremental)
{
    Krgc::GCHeapConfig config;
    config.heapLimit = Krgc::kNoHardLimit;
    config.heapSoftLimit = 0;
    Krgc::GCHeap::initInstance(config);
    return new Krgc::GC(Krgc::GCHeap::instance(), mode);
}

}  // namespace benchsupport
