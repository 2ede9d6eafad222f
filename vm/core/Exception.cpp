/*
 * Builds the record of a thrown value on the core's collector, storing both pointers through write
 * barriers.
 */
#include "vm/core/Exception.h"

#include "vm/core/AtomConversions.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ScriptObjectBase.h"
#include "vm/core/StackTrace.h"

#include "vm/values/tables/AtomWriteBarrier.h"

namespace tolvane {

using Krgc::GC;

Exception::Exception(AvmCore* core, Atom value)
{
    GC* gc = core->gc;
    writeBarrierAtom(gc, this, &atom, value);
    // While this entry is null, even a thrown Error gets a new trace; a thrown number does too,
    // since isObjectAtom fails before atomToScriptObject is reached.
    const TraitsBase* errorType = core->builtinTraits[kBuiltinError - 1];
    StackTrace* trace = errorType && isObjectAtom(value) && atomIsOfType(value, errorType)
                            ? atomToScriptObject(value)->errorStackTrace()
                            : core->newStackTrace();
    GC::writeBarrierInObject(gc, this, &stackTrace, trace);
}

Exception* Exception::create(AvmCore* core, Atom atom)
{
    return new (core->gc, GC::kZero | GC::kContainsPointers) Exception(core, atom);
}

}  // namespace tolvane
