/*
 * Fills one static record behind a flag and hands it out by const reference. Release deletes the
 * thread-local slot and clears the flag, so set-up can run again.
 */
#include "player/foundation/platform/StartupValues.h"

#include "vm/gc/GCPlatform.h"

#include <cassert>
#include <cstring>

namespace {

StartupValues s_values;
bool s_initialized = false;

}  // namespace

void initStartupValues()
{
    if (s_initialized)
        return;
    s_values.currentCoreSlot = new GCThreadLocal<tolvane::AvmCore*>();
    // The collector read the page size before any heap existed; the player
    // uses its reading.
    s_values.pageSize = Krgc::vmPageSize();
    // A power of two shares no bit with itself minus one: 4096 & 4095 is 0, while 6144 & 6143
    // leaves 4096.
    assert(s_values.pageSize >= 4096 && (s_values.pageSize & (s_values.pageSize - 1)) == 0);
    if (s_values.performanceFrequency == 0)
        s_values.performanceFrequency = StartupValues::kPerformanceFrequency;
    s_values.shutdownDeleteList = nullptr;
    s_values.fileSchemeLength = static_cast<int>(std::strlen("file:"));
    s_values.cameraAvailable = false;
    s_initialized = true;
}

void releaseStartupValues()
{
    if (!s_initialized)
        return;
    delete s_values.currentCoreSlot;
    // Back to defaults, the record no longer points at the deleted slot.
    s_values = StartupValues{};
    s_initialized = false;
}

bool startupValuesInitialized()
{
    return s_initialized;
}

const StartupValues& startupValues()
{
    return s_values;
}
