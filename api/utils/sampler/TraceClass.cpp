/*
 * Passes the trace settings that scripts read and write straight to fields of the core's Debugger.
 * Nothing is cached here: each call fetches the debugger again through debugger() and deals with
 * its absence before touching a field.
 */
#include "api/utils/sampler/TraceClass.h"

#include "vm/core/AtomConversions.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Debugger.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/FunctionObject.h"
#include "vm/values/errors/ErrorClass.h"

namespace tolvane {

namespace {

constexpr int32_t kInvalidTraceArgument = 1508;

}  // namespace

Debugger* TraceClass::debugger() const
{
    return core()->debugger;
}

Atom TraceClass::setLevel(int32_t level, int32_t target)
{
    if (Debugger* d = debugger()) {
        // A threshold, not an equality test: targets 2 and 3 both reach the listener's level,
        // while 1, 0 and negative ones reach the console's. getLevel has to split the same way, or
        // a level would be read back from the other field.
        if (target >= kListenerTarget)
            d->listenerTraceLevel = level;
        else
            d->consoleTraceLevel = level;
    }
    return kUndefinedAtom;
}

int32_t TraceClass::getLevel(int32_t target)
{
    Debugger* d = debugger();
    if (!d)
        return 0;
    return target >= kListenerTarget ? d->listenerTraceLevel : d->consoleTraceLevel;
}

Atom TraceClass::setListener(FunctionObject* listener)
{
    Debugger* d = debugger();
    if (!d)
        return kUndefinedAtom;
    if (!listener) {
        d->traceListener = nullptr;
        return kUndefinedAtom;
    }
    Toplevel* top = toplevel();
    ClassClosure* functions = top->functionClass;
    // A missing function class raises as well. The check comes before the store, so a refused
    // value leaves the previous listener in place.
    if (!functions || !atomIsOfType(listener->toAtom(), functions->ivtable()->traits))
        ErrorClass::throwError(top->argumentErrorClass(), kInvalidTraceArgument, core()->internConstantCString("Function"));
    d->traceListener = listener;
    return kUndefinedAtom;
}

FunctionObject* TraceClass::getListener()
{
    Debugger* d = debugger();
    return d ? static_cast<FunctionObject*>(d->traceListener.value()) : nullptr;
}

}  // namespace tolvane
