/*
 * Hands out serials from a counter that starts at 1 and only goes up, and keeps each in a
 * process-wide list from constructor to destructor, where isLive searches for it, all under one
 * mutex.
 */
#include "render/gpu/renderer/GpuDisplayContext.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// The serials of the contexts alive: few at a time, so a short list.
struct LiveContexts {
    std::mutex lock;
    std::vector<uint64_t> serials;
    uint64_t next = 1;
};

LiveContexts& liveContexts()
{
    // Allocated once and never deleted, so a context destroyed during static destruction still
    // finds the list and its mutex.
    static LiveContexts* const contexts = new LiveContexts;
    return *contexts;
}

}  // namespace

GpuDisplayContext::GpuDisplayContext()
{
    LiveContexts& live = liveContexts();
    std::lock_guard<std::mutex> hold(live.lock);
    m_serial = live.next++;
    live.serials.push_back(m_serial);
}

GpuDisplayContext::~GpuDisplayContext()
{
    LiveContexts& live = liveContexts();
    std::lock_guard<std::mutex> hold(live.lock);
    live.serials.erase(std::remove(live.serials.begin(), live.serials.end(), m_serial), live.serials.end());
}

bool GpuDisplayContext::isLive(uint64_t serial)
{
    LiveContexts& live = liveContexts();
    std::lock_guard<std::mutex> hold(live.lock);
    return std::find(live.serials.begin(), live.serials.end(), serial) != live.serials.end();
}
