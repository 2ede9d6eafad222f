// The compiled constructor of AccessibilityProperties: three empty Strings
// and three false flags, which the runtime never reads (there is no
// accessibility service).
#include "library/api/events/EventPattern.h"

namespace tolvane::aot::api {

Atom AccessibilityProperties::iinit(::tolvane::ScriptObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    const Atom empty = coreOf(env)->kEmptyString->toAtom();
    for (const uint32_t text : {slot::name, slot::description, slot::shortcut})
        storeSlot(self, text, empty);
    for (const uint32_t flag : {slot::silent, slot::forceSimple, slot::noAutoLabeling})
        storeSlot(self, flag, kFalseAtom);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
