// The compiled members of SimpleButton: the constructor assigns the states
// it is given through their setters (late-bound writes, so a subclass's
// override runs), then shows the up state.
#include "library/api/events/EventPattern.h"

#include "api/display/SimpleButtonObject.h"

namespace tolvane::aot::api {

Atom SimpleButton::iinit(::tolvane::SimpleButtonObject* self, ::tolvane::DisplayObject* upState,
                         ::tolvane::DisplayObject* overState, ::tolvane::DisplayObject* downState,
                         ::tolvane::DisplayObject* hitTestState, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    InteractiveObject::iinit(self, apiDirectEnv(InteractiveObject::kIinit));
    const struct {
        const char* name;
        ::tolvane::DisplayObject* state;
    } given[] = {{"upState", upState}, {"overState", overState}, {"downState", downState}, {"hitTestState", hitTestState}};
    for (const auto& entry : given) {
        if (entry.state)
            setProperty(env, self->toAtom(), nameOf(env, entry.name), entry.state->toAtom());
    }
    self->_updateButton();
    return kUndefinedAtom;
}

Atom SimpleButton::cinit(::tolvane::SimpleButtonClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return kUndefinedAtom;
}

}  // namespace tolvane::aot::api
