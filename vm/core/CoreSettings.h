// The settings that steer verification, method naming and diagnostic output
// of one core. The player fills them from its configuration after the core is
// built and before the builtin block is loaded.
#pragma once

#include <cstdint>

namespace tolvane {

struct CoreSettings {
    // The verbose keyword bits (VerboseFlags.h).
    uint32_t verboseFlags = 0;
    // Method display names come from the pool's names; when false every
    // method is named "MethodInfo-" and its index, and the ABC reader drops
    // method names.
    bool methodNames = true;
    // Declaring classes printed as "Vector.<Number>", "Vector.<int>",
    // "Vector.<uint>" or "Vector.<*>" are named "Vector$double", "Vector$int",
    // "Vector$uint" or "Vector$object" in method names.
    bool legacyVectorNames = true;
    // The player's "AS3JIT" value; nothing in the virtual machine reads it.
    uint32_t runMode = 0;
    // Methods are verified when their pool is prepared rather than at their
    // first call.
    bool verifyAll = false;
    // Verified methods are given an invoker that runs nothing and answers
    // undefined (with verifyAll: the block is only checked).
    bool checkOnly = false;
};

}  // namespace tolvane
