// The collector, a test core with the player's API versions and the tests'
// toplevel runtime (a builtin block made with the test builder), made for a
// benchmark fixture that lives for the whole run.
#pragma once

#include "tests/support/vmcore/TestAvmCore.h"
#include "tests/support/vmcore/ToplevelRuntime.h"

#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"

struct BenchRuntime {
    BenchRuntime()
    {
        Krgc::GCHeapConfig config;
        Krgc::GCHeap::initInstance(config);
        gc = new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeIncremental);
        core = new tolvane::TestAvmCore(gc);
        core->configurePlayerApiVersions();
        core->apiVersionBits = tolvane::ToplevelRuntime::kApiMask;
        runtime = new tolvane::ToplevelRuntime(core);
    }

    Krgc::GC* gc;
    tolvane::TestAvmCore* core;
    tolvane::ToplevelRuntime* runtime;
};
