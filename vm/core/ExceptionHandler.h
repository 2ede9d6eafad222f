// The exception-handler table of a method: which code range each handler
// covers and the type it catches. The ABC reader builds it; the core's
// handler search reads it.
#pragma once

#include <cstdint>

namespace tolvane {

class TraitsBase;

struct ExceptionHandler {
    // The type caught; null catches everything.
    const TraitsBase* traits = nullptr;
    // The handler's target and scope, kept by the ABC reader.
    uintptr_t target = 0;
    uintptr_t scopeTraits = 0;
    // The code range covered: from <= position < to.
    intptr_t from = 0;
    intptr_t to = 0;
};

struct ExceptionHandlerTable {
    // The handlers follow the header word.
    alignas(sizeof(void*)) int32_t count = 0;

    const ExceptionHandler* handlers() const { return reinterpret_cast<const ExceptionHandler*>(this + 1); }
    ExceptionHandler* handlers() { return reinterpret_cast<ExceptionHandler*>(this + 1); }
};

static_assert(sizeof(ExceptionHandlerTable) % alignof(ExceptionHandler) == 0);

}  // namespace tolvane
