// How an audio device's thread enters the runtime before it touches
// anything the collector owns: the process entry lock, a check that the heap
// may be entered now, and a heap entry frame around the work (an
// out-of-memory abort unwinds to it). Work that cannot enter is skipped.
#pragma once

#include <utility>

#include "media/sound/mixer/SoundGlobals.h"
#include "vm/gc/EntryLock.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/HeapEntryFrame.h"

template <typename Body>
void runFromAudioThread(SoundGlobals& globals, Body&& body)
{
    Krgc::EntryLock& entry = globals.processEntryLock();
    entry.lock();
    if (Krgc::GCHeap::mustNotEnter()) {
        entry.unlock();
        return;
    }
    Krgc::HeapEntryFrame frame;
    entry.unlock();
    frame.run(std::forward<Body>(body));
}
