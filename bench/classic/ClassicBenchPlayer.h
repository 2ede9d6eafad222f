// The classic benchmarks' player: the page heap, an incremental collector
// and the test player of tests/support/classic, whose current security
// context is the content's own (every access test passes without a callout,
// as for a movie's own objects). Made once per program, never torn down.
#pragma once

#include "tests/support/classic/TestClassicPlayer.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCHeapConfig.h"

struct ClassicBenchPlayer {
    static ClassicBenchPlayer& instance() {
        static ClassicBenchPlayer* shared = new ClassicBenchPlayer;
        return *shared;
    }

    FakeSecurityContext context;
    Krgc::GC* gc;
    TestClassicPlayer* player;

private:
    ClassicBenchPlayer() {
        Krgc::GCHeapConfig config;
        Krgc::GCHeap::initInstance(config);
        gc = new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeIncremental);
        player = new TestClassicPlayer(gc);
        player->current = context.opaque();
    }
};
