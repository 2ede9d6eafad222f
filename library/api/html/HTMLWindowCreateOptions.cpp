// The compiled constructor of HTMLWindowCreateOptions: the geometry starts
// unset (NaN), the scroll bars shown and every other window feature off.
#include "library/api/events/EventPattern.h"

#include <limits>

namespace tolvane::aot::api {

Atom HTMLWindowCreateOptions::iinit(::tolvane::ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    const Atom unset = atomOf(env, std::numeric_limits<double>::quiet_NaN());
    for (uint32_t geometry : {slot::x, slot::y, slot::width, slot::height})
        storeSlot(self, geometry, unset);
    for (uint32_t feature : {slot::menuBarVisible, slot::statusBarVisible, slot::toolBarVisible,
                             slot::locationBarVisible, slot::resizable, slot::fullscreen})
        storeSlot(self, feature, kFalseAtom);
    storeSlot(self, slot::scrollBarsVisible, kTrueAtom);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
