/*
 * Picks the process's clipboard through one atomic pointer: the installed clipboard when it is
 * set, otherwise a memory clipboard created on first use.
 */
#include "host/ui/Clipboard.h"

#include <atomic>

namespace host {

namespace {

std::atomic<Clipboard*>& installed()
{
    static std::atomic<Clipboard*> clipboard{nullptr};
    return clipboard;
}

}  // namespace

Clipboard& processClipboard()
{
    static MemoryClipboard own;
    Clipboard* clipboard = installed().load(std::memory_order_acquire);
    return clipboard ? *clipboard : own;
}

Clipboard* installProcessClipboard(Clipboard* clipboard)
{
    return installed().exchange(clipboard, std::memory_order_acq_rel);
}

}  // namespace host
