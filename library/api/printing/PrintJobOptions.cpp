// The compiled accessors of PrintJobOptions: printMethod keeps whatever it is
// given, then refuses anything but the three print methods (the refused value
// stays stored).
#include "library/api/events/EventPattern.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"

#include <limits>

namespace tolvane::aot::api {

Atom PrintJobOptions::iinit(::tolvane::ScriptObject* self, bool printAsBitmap, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The Number field starts as NaN, as the language gives an undeclared
    // Number; the zeroed object holds 0.
    storeSlot(self, slot::pixelsPerInch, atomOf(env, std::numeric_limits<double>::quiet_NaN()));
    storeSlot(self, slot::printAsBitmap, atomOf(env, printAsBitmap));
    return kUndefinedAtom;
}

void PrintJobOptions::set_printMethod(::tolvane::ScriptObject* self, ::tolvane::String* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    const Atom given = referenceAtom(value);
    storeSlot(self, slot::_printMethod, given);
    AvmCore* core = coreOf(env);
    for (const char* accepted : {"auto", "bitmap", "vector"}) {
        if (core->looseEquals(given, nameOf(env, accepted)->toAtom()) == kTrueAtom)
            return;
    }
    // ArgumentError 2008 naming the property, as Error.throwError raises it.
    env->toplevel()->throwArgumentErrorArgs1(2008, nameOf(env, "printMethod"));
}

::tolvane::String* PrintJobOptions::get_printMethod(::tolvane::ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return stringSlot(self, slot::_printMethod);
}

}  // namespace tolvane::aot::api
