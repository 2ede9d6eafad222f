// The classic benchmarks that compare with the script classes: the script
// classes' core (the page heap and its collector), then a headless core
// player on a collector of its own for the classic side, whose active
// security context is a SWF 8 movie of the given URL. Made once per program,
// never torn down.
#pragma once

#include "bench/PlayerBenchCore.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/security/SecurityContextTable.h"
#include "tests/support/coreplayer/HeadlessCorePlayer.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"

#include <memory>

template <class Held>
struct ClassicCoreRuntime : benchcore::PlayerBenchCore<Held> {
    explicit ClassicCoreRuntime(const char* movieUrl)
    {
        classicGc = new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeIncremental);
        classic = std::make_unique<coreplayer_test::HeadlessCorePlayer>(&globals, classicGc);
        classic->setActiveSecurityContext(classic->securityContextTable().contextForUrl(movieUrl, 8));
    }

    CoreGlobals globals;
    Krgc::GC* classicGc = nullptr;
    std::unique_ptr<coreplayer_test::HeadlessCorePlayer> classic;
};
