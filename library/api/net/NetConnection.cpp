// The compiled members of NetConnection: the constructor, and close, call,
// addHeader and the httpIdleTimeout setter, which hand their operations to
// the bridge as the core connection's numbered commands. Everything else is
// native (api/net/NetConnectionObject).
#include "library/api/events/EventPattern.h"

#include "api/net/NetConnectionObject.h"
#include "api/net/ResponderObject.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

namespace tolvane::aot::api {

namespace {

// The core connection's commands.
constexpr uint32_t kCloseCommand = 1;
constexpr uint32_t kCallCommand = 2;
constexpr uint32_t kAddHeaderCommand = 3;
constexpr int32_t kIndexOutOfBounds = 2006;

::tolvane::ArrayObject* newArrayOf(MethodEnv* env, std::initializer_list<Atom> values)
{
    auto* made = static_cast<ArrayClass*>(env->toplevel()->arrayClass.value())->newArray();
    for (Atom value : values)
        made->push(&value, 1);
    return made;
}

}  // namespace

Atom NetConnection::iinit(::tolvane::NetConnectionObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    return kUndefinedAtom;
}

void NetConnection::close(::tolvane::NetConnectionObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    self->invoke(kCloseCommand, nullptr, 0);
}

// The name and the responder go in front of the further arguments, which
// pass unchecked: the core connection decides.
void NetConnection::call(::tolvane::NetConnectionObject* self, ::tolvane::String* command,
                         ::tolvane::ResponderObject* responder, const Atom* restAtoms, uint32_t restCount,
                         ::tolvane::ArrayObject*, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::ArrayObject* args =
        newArrayOf(env, {command ? command->toAtom() : kNullObjectAtom, responder ? responder->toAtom() : kNullObjectAtom});
    for (uint32_t i = 0; i < restCount; ++i)
        args->push(&restAtoms[i], 1);
    self->invokeWithArgsArray(kCallCommand, args);
}

void NetConnection::addHeader(::tolvane::NetConnectionObject* self, ::tolvane::String* operation, bool mustUnderstand,
                              Atom param, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::ArrayObject* args = newArrayOf(
        env, {operation ? operation->toAtom() : kNullObjectAtom, mustUnderstand ? kTrueAtom : kFalseAtom, param});
    self->invokeWithArgsArray(kAddHeaderCommand, args);
}

// NaN and negative zero are not below 0: both are stored.
void NetConnection::set_httpIdleTimeout(::tolvane::NetConnectionObject* self, double timeout, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    if (timeout < 0)
        env->toplevel()->throwRangeError(kIndexOutOfBounds);
    self->_SetHTTPIdleTimeout(timeout);
}

}  // namespace tolvane::aot::api
