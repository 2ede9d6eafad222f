// Small readings of values for the tests of the core classes: a value as a
// Number, the names a for-in loop yields, and a debugger attached for a
// scope (error messages then carry their English text and arguments).
#pragma once

#include "vm/core/AvmCore.h"
#include "vm/core/Debugger.h"
#include "vm/objects/ScriptObject.h"
#include "tests/support/vmcore/ToplevelRuntime.h"

#include <string>

namespace tolvane {

inline double numberOf(AvmCore* core, Atom value)
{
    return core->atomToNumber(value);
}

// The for-in names of an object and of its prototype chain, each followed by
// a space.
inline std::string forInNames(AvmCore* core, Atom object)
{
    std::string names;
    for (ScriptObject* o = atomToObject(object); o; o = o->getDelegate()) {
        for (int32_t i = o->nextNameIndex(0); i > 0; i = o->nextNameIndex(i))
            names += displayText(core->atomToString(o->nextName(i))) + ' ';
    }
    return names;
}

class AttachedDebugger final : public Debugger {
public:
    explicit AttachedDebugger(AvmCore* core) : m_core(core) { core->debugger = this; }
    ~AttachedDebugger() override { m_core->debugger = nullptr; }
    AttachedDebugger(const AttachedDebugger&) = delete;
    AttachedDebugger& operator=(const AttachedDebugger&) = delete;
    bool filterException(Exception*, bool) override { return false; }

private:
    AvmCore* m_core;
};

}  // namespace tolvane
