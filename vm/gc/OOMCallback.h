// A listener of the page heap: told when the memory status changes and asked
// to free memory when the heap runs short.
#pragma once

namespace Krgc {

class OOMCallback {
public:
    // Not noexcept: the collector is a callback, and its teardown runs
    // destructors that may abort.
    virtual ~OOMCallback() noexcept(false) = default;

    // (old status, new status) on a status change; (0, 0) asks the listener to
    // free what memory it can.
    virtual void memoryStatusChange(int oldStatus, int newStatus) = 0;
};

}  // namespace Krgc
