// The compiled methods of ServerSocketConnectEvent: a server socket accepted a connection.
#include "library/api/events/EventPattern.h"
#include "library/api/events/PeripheryEventIds.h"

namespace tolvane::aot::api {

// Carries one socket reference through an event's construction, copying and printing. Construction
// runs the base event part first and then assigns the socket by property name, while the accessors
// work straight on the slot. Cloning reads the base fields and the socket property and passes them
// to a fresh construction, so the copy refers to the same socket object.
Atom ServerSocketConnectEvent::iinit(::tolvane::EventObject* self, ::tolvane::String* type, bool bubbles, bool cancelable, ::tolvane::SocketObject* socket,
          MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runEventConstructor(self, type, bubbles, cancelable);
    setProperty(env, self->toAtom(), nameOf(env, "socket"), referenceAtom(socket));
    return kUndefinedAtom;
}

::tolvane::EventObject* ServerSocketConnectEvent::clone(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The extra values follow the base fields in the order of iinit's parameters, so a parameter
    // added there needs its value added here, or the copy is built without it.
    return constructEventOfClass(env, kServerSocketConnectEventClassId, readEventBasics(env, self),
                                 {getProperty(env, self->toAtom(), nameOf(env, "socket"))});
}

::tolvane::String* ServerSocketConnectEvent::toString(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return formatEventProperties(self, env, "ServerSocketConnectEvent",
                                 {"type", "bubbles", "cancelable", "socket"});
}

::tolvane::SocketObject* ServerSocketConnectEvent::get_socket(::tolvane::EventObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return objectSlot<::tolvane::SocketObject>(self, slot::_socket);
}

void ServerSocketConnectEvent::set_socket(::tolvane::EventObject* self, ::tolvane::SocketObject* value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    storeSlot(self, slot::_socket, referenceAtom(value));
}

}  // namespace tolvane::aot::api
