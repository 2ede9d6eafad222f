// How a platform socket's notification enters its player: a player that
// must be destroyed after an out-of-memory abort is destroyed instead; when
// the heap may not be entered nothing happens; otherwise the work runs in a
// heap entry frame (unless one is active on this thread already) inside the
// collector's and the core's entry guards.
#pragma once

#include "player/foundation/platform/CorePlayerServices.h"
#include "vm/core/AvmCoreAutoEnter.h"
#include "vm/gc/GCAutoEnter.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/HeapEntryFrame.h"

#include <optional>

// False when the work did not run (or an abort unwound it).
template <class Body>
bool enterPlayerFromSocket(CorePlayerServices* player, Body&& body)
{
    if (!player)
        return false;
    if (player->mustDestroyAfterAbort()) {
        player->destroyAfterAbort();
        return false;
    }
    if (Krgc::GCHeap::mustNotEnter())
        return false;
    Krgc::GC* collector = player->deliveryCollector();
    tolvane::AvmCore* core = player->deliveryCore();
    auto guarded = [&] {
        std::optional<Krgc::GCAutoEnter> collectorEntry;
        if (collector)
            collectorEntry.emplace(collector);
        std::optional<tolvane::AvmCoreAutoEnter> coreEntry;
        if (core)
            coreEntry.emplace(core);
        body();
    };
    if (Krgc::HeapEntryFrame::current()) {
        guarded();
        return true;
    }
    Krgc::HeapEntryFrame frame;
    return frame.run(guarded);
}
