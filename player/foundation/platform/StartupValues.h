// The process-wide values the player sets up once at start, before any
// player exists. They are set by one explicit call (from main, and from test
// fixtures), never by the order of static constructors:
// - the thread-local slot of each thread's current virtual-machine core;
// - the system page size (the collector's reading) and the performance
//   counter's frequency in ticks per second (a nanosecond time base);
// - the application runtime's list of objects to delete at shut-down (empty);
// - the length of the text "file:";
// - whether a camera is available (none on this platform).
#pragma once

#include "player/foundation/platform/GCThreadLocal.h"

#include <cstddef>
#include <cstdint>

namespace tolvane {
class AvmCore;
}

struct StartupValues {
    static constexpr uint64_t kPerformanceFrequency = 1000000000u;

    // Valid only when its key could be created.
    GCThreadLocal<tolvane::AvmCore*>* currentCoreSlot = nullptr;
    size_t pageSize = 0;
    uint64_t performanceFrequency = 0;
    void* shutdownDeleteList = nullptr;
    int fileSchemeLength = 0;
    bool cameraAvailable = false;
};

// Sets the values up; a second call changes nothing.
void initStartupValues();
// Releases what initStartupValues created (the current-core key); the values
// can be set up again afterwards.
void releaseStartupValues();
bool startupValuesInitialized();
const StartupValues& startupValues();
