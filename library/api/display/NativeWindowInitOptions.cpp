// The compiled constructor of NativeWindowInitOptions: the record under the
// object starts with its defaults, and the constructor sets five of them
// again through the native setters (type and owner are left as they are).
#include "library/api/events/EventPattern.h"

#include "api/desktop/WindowInitOptionsObject.h"

namespace tolvane::aot::api {

Atom NativeWindowInitOptions::iinit(::tolvane::WindowInitOptionsObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::aot::builtin::runObjectConstructor(self->toAtom());
    self->set_systemChrome(coreOf(env)->internConstantCString("standard"));
    self->set_transparent(false);
    self->set_resizable(true);
    self->set_maximizable(true);
    self->set_minimizable(true);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
