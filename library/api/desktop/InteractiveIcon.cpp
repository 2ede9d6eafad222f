// The compiled members of InteractiveIcon: its constructor runs Icon's and
// then refuses construction by content (ArgumentError 2012 naming the
// class: only the runtime makes interactive icons); its four members are
// abstract and refuse with IllegalOperationError 2071 (the concrete icons
// override them all).
#include "library/api/events/EventPattern.h"

#include "api/desktop/IconObject.h"
#include "player/core/script/PlayerAvmCore.h"
#include "vm/values/errors/ErrorClass.h"

namespace tolvane::aot::api {

namespace {

constexpr int32_t kAbstractMember = 2071;

[[noreturn]] void refuseAbstractMember(MethodEnv* env)
{
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    ErrorClass::throwError(top->resolveClassById(int32_t(IllegalOperationError::kClassIndex)), kAbstractMember);
}

}  // namespace

Atom InteractiveIcon::iinit(::tolvane::InteractiveIconObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    Icon::iinit(self, apiDirectEnv(Icon::kIinit));
    PlayerAvmCore::of(coreOf(env))->checkNativeConstruction(env->toplevel(), self->traits());
    return kUndefinedAtom;
}

::tolvane::ArrayObject* InteractiveIcon::get_bitmaps(::tolvane::InteractiveIconObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    refuseAbstractMember(env);
}

void InteractiveIcon::set_bitmaps(::tolvane::InteractiveIconObject* self, ::tolvane::ArrayObject* images,
                                  MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    (void)images;
    refuseAbstractMember(env);
}

int32_t InteractiveIcon::get_width(::tolvane::InteractiveIconObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    refuseAbstractMember(env);
}

int32_t InteractiveIcon::get_height(::tolvane::InteractiveIconObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    refuseAbstractMember(env);
}

}  // namespace tolvane::aot::api
