// The collector, a test core with the player's API versions and the tests'
// toplevel runtime (a builtin block made with the test builder), made once
// for the benchmark fixtures, which live for the whole run.
#pragma once

#include "tests/support/vmcore/TestAvmCore.h"
#include "tests/support/vmcore/ToplevelRuntime.h"

#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"

// Every fixture of the program shares the one collector and runtime: the
// page heap exists once per process.
struct BenchRuntime {
    BenchRuntime()
    {
        static const BenchRuntime* shared = [] {
            auto* made = new BenchRuntime(0);
            return made;
        }();
        *this = *shared;
    }

    Krgc::GC* gc;
    tolvane::TestAvmCore* core;
    tolvane::ToplevelRuntime* runtime;

private:
    explicit BenchRuntime(int)
    {
        Krgc::GCHeapConfig config;
        Krgc::GCHeap::initInstance(config);
        gc = new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeIncremental);
        core = new tolvane::TestAvmCore(gc);
        core->configurePlayerApiVersions();
        core->apiVersionBits = tolvane::ToplevelRuntime::kApiMask;
        runtime = new tolvane::ToplevelRuntime(core);
    }
};
