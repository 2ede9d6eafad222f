// The class object of zinth.trace.Trace: the method-trace levels and the trace
// listener of the core's debugger, read and written by content. Without a
// debugger (a core made without debugging support) every setter does nothing
// and the getters answer 0 and null. The class's constants FILE and LISTENER
// live in the generated slot structure, which clears them when the class
// object goes.
#pragma once

#include "vm/core/Atom.h"
#include "vm/objects/ClassClosure.h"

#include "api.slots.h"

#include <cstdint>

namespace tolvane {

class Debugger;
class FunctionObject;

class TraceClass final : public ClassClosure {
public:
    // The target that names the listener's level; any other names the console's.
    static constexpr int32_t kListenerTarget = 2;

    explicit TraceClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    Atom setLevel(int32_t level, int32_t target);
    int32_t getLevel(int32_t target);
    // A function becomes the listener, null clears it. The declared type
    // coerces the argument before it arrives (a non-function raises TypeError
    // 1034 there); a value that is still no function raises ArgumentError
    // 1508 naming "Function".
    Atom setListener(FunctionObject* listener);
    FunctionObject* getListener();

    aot::api::TraceClassSlots slots;

private:
    Debugger* debugger() const;
};

}  // namespace tolvane
