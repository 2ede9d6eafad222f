// The record of a value being thrown: the value, the stack trace it carries
// and flags. The core holds the record of the raise under way in its
// exception field; a catch reads it from there.
#pragma once

#include "vm/core/Atom.h"
#include "vm/gc/GCObject.h"

#include <cstdint>

namespace tolvane {

class AvmCore;
class StackTrace;

class Exception : public Krgc::GCObject {
public:
    enum Flags : uint32_t {
        // Script handlers may not catch it: the handler search finds none.
        kNotCatchable = 0x1,
        // The debugger has seen it (kept when the debugger reported it).
        kSeenByDebugger = 0x2,
    };

    // Fills the record for a throw of atom: an Error keeps the trace stored
    // in it, any other value gets a trace of the current call stack.
    Exception(AvmCore* core, Atom atom);

    // A new record on the core's collector (zeroed, scanned).
    static Exception* create(AvmCore* core, Atom atom);

    Atom atom = kNullObjectAtom;
    StackTrace* stackTrace = nullptr;
    uint32_t flags = 0;
};

// What a raise unwinds the machine stack with. It carries nothing: the
// exception record is in the core. Only ExceptionFrame owners catch it.
struct ScriptErrorUnwind final {};

}  // namespace tolvane
