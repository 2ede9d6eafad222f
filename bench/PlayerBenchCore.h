// A started player core with the core and API blocks registered and one
// toplevel, kept for the whole run of a benchmark of the API classes. Held
// is the benchmark's own record of what it keeps between iterations; its
// first member is the toplevel. The record is a collector root, so the
// objects it names survive the benchmark's collections.
#pragma once

#include "api/toplevel/PlayerToplevel.h"
#include "library/api/ApiLibrary.h"
#include "library/core/CoreLibrary.h"
#include "player/core/script/PlayerAvmCore.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/ClassClosure.h"

#include <cstdint>
#include <vector>

namespace benchcore {

template <class Held>
struct PlayerBenchCore {
    PlayerBenchCore()
    {
        Krgc::GCHeapConfig config;
        Krgc::GCHeap::initInstance(config);
        gc = new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeIncremental);
        tolvane::registerCoreLibrary();
        tolvane::registerApiLibrary();
        core = new tolvane::PlayerAvmCore(nullptr, gc, /*debugSupport=*/false);
        core->setConfiguredApiVersion(tolvane::PlayerAvmCore::kLastApiVersion);
        root = new Krgc::GCRoot(gc, &held, sizeof held);
        core->startUp();
        held.toplevel = core->newToplevel(nullptr);
    }

    // new <API class of the id>(args...) under the held toplevel.
    tolvane::Atom construct(int32_t classId, std::vector<tolvane::Atom> args)
    {
        tolvane::ClassClosure* cls = held.toplevel->resolveClassById(classId);
        std::vector<tolvane::Atom> argv{cls->toAtom()};
        argv.insert(argv.end(), args.begin(), args.end());
        return cls->construct(static_cast<int32_t>(args.size()), argv.data());
    }

    Krgc::GC* gc = nullptr;
    tolvane::PlayerAvmCore* core = nullptr;
    Krgc::GCRoot* root = nullptr;
    Held held;
};

}  // namespace benchcore
