#include "vm/core/AvmCore.h"

namespace tolvane {

void AvmCore::serviceInterrupt(Toplevel* toplevel)
{
    // The exchange pairs with the requester's store: a request made after it
    // waits for the next poll.
    const uintptr_t reason = __atomic_exchange_n(&interruptReason, uintptr_t{0}, __ATOMIC_ACQ_REL);
    if (reason)
        handleInterrupt(toplevel, static_cast<int32_t>(reason));
}

}  // namespace tolvane
