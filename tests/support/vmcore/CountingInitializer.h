// A script initialiser body for tests: counts its runs and keeps the
// receiver and argument count of the last one, and answers a chosen value.
#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace tolvane {

class MethodEnv;

struct CountingInitializer {
    static inline int runs = 0;
    static inline Atom receiver = 0;
    static inline int32_t argc = -1;
    static inline Atom result = kUndefinedAtom;

    static void reset(Atom answer = kUndefinedAtom)
    {
        runs = 0;
        receiver = 0;
        argc = -1;
        result = answer;
    }
    // The invoker shape of a method.
    static uintptr_t invoke(MethodEnv*, int32_t count, uintptr_t* argv)
    {
        ++runs;
        receiver = argv[0];
        argc = count;
        return result;
    }
};

}  // namespace tolvane
