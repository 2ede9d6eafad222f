/*
 * Keeps the process-wide host in an atomic pointer; installing swaps it and returns the old host
 * undeleted, for the caller.
 */
#include "api/desktop/DesktopHost.h"

#include <atomic>

namespace tolvane {

namespace {

std::atomic<DesktopHost*> s_installedHost{nullptr};

}  // namespace

DesktopHost* DesktopHost::installed()
{
    return s_installedHost.load(std::memory_order_acquire);
}

DesktopHost* DesktopHost::install(DesktopHost* host)
{
    return s_installedHost.exchange(host, std::memory_order_acq_rel);
}

}  // namespace tolvane
