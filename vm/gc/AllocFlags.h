// Flags of the fixed-size and system allocators.
#pragma once

namespace Krgc {

enum AllocFlags : int {
    // Clear the memory.
    kAllocZero = 1,
    // Return null when memory cannot be had instead of aborting.
    kAllocCanFail = 2,
};

}  // namespace Krgc
