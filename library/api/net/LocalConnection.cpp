// The compiled members of LocalConnection. Connections between players are
// not offered to this API: content can construct the class, keep a client in
// it and call every method, but nothing connects, is sent or received, and no
// event is ever dispatched. The client content assigns is kept in the
// instance's table of kept properties (the slot stubProperties), apart from
// the native instance's own client, which stays the instance itself.
#include "library/api/net/FixedAnswers.h"

namespace tolvane::aot::api {

namespace {

using LocalConnectionSelf = ::tolvane::LocalConnectionObject;

// The name the client is kept under.
::tolvane::String* clientName(MethodEnv* env)
{
    return nameOf(env, "client");
}

}  // namespace

// The dispatcher part, then a new table whose client is null.
Atom LocalConnection::iinit(LocalConnectionSelf* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    initStubProperties(self, apiDirectEnv(method::initStubProperties));
    setStubProperty(self, clientName(env), kNullObjectAtom, apiDirectEnv(method::setStubProperty));
    return kUndefinedAtom;
}

bool LocalConnection::get_isSupported(::tolvane::LocalConnectionClass* self, MethodEnv* env)
{
    return answerFixed(self, env, false);
}

// ---- The table of kept properties
void LocalConnection::initStubProperties(LocalConnectionSelf* self, MethodEnv* env)
{
    installKeptTable(self, slot::stubProperties, env);
}

Atom LocalConnection::setStubProperty(LocalConnectionSelf* self, ::tolvane::String* name, Atom value, MethodEnv* env)
{
    return storeKept(self, slot::stubProperties, name, value, env);
}

Atom LocalConnection::getStubProperty(LocalConnectionSelf* self, ::tolvane::String* name, MethodEnv* env)
{
    return readKept(self, slot::stubProperties, name, env);
}

// ---- The client: whatever was assigned, unchecked; undefined reads as null.
Atom LocalConnection::get_client(LocalConnectionSelf* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    const Atom client = getStubProperty(self, clientName(env), apiDirectEnv(method::getStubProperty));
    return isUndefinedAtom(client) ? kNullObjectAtom : client;
}

void LocalConnection::set_client(LocalConnectionSelf* self, Atom client, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    setStubProperty(self, clientName(env), client, apiDirectEnv(method::setStubProperty));
}

// ---- Nothing to connect to: the operations do nothing, whatever the names.
void LocalConnection::close(LocalConnectionSelf* self, MethodEnv* env)
{
    doNothing(self, env);
}

void LocalConnection::connect(LocalConnectionSelf* self, ::tolvane::String*, MethodEnv* env)
{
    doNothing(self, env);
}

void LocalConnection::send(LocalConnectionSelf* self, ::tolvane::String*, ::tolvane::String*, const Atom*, uint32_t,
                           ::tolvane::ArrayObject*, MethodEnv* env)
{
    doNothing(self, env);
}

void LocalConnection::allowDomain(LocalConnectionSelf* self, const Atom*, uint32_t, ::tolvane::ArrayObject*, MethodEnv* env)
{
    doNothing(self, env);
}

void LocalConnection::allowInsecureDomain(LocalConnectionSelf* self, const Atom*, uint32_t, ::tolvane::ArrayObject*,
                                          MethodEnv* env)
{
    doNothing(self, env);
}

// ---- No connection, so no domain; connections are never per user.
::tolvane::String* LocalConnection::get_domain(LocalConnectionSelf* self, MethodEnv* env)
{
    return answerFixed<LocalConnectionSelf, ::tolvane::String*>(self, env, nullptr);
}

bool LocalConnection::get_isPerUser(LocalConnectionSelf* self, MethodEnv* env)
{
    return answerFixed(self, env, false);
}

void LocalConnection::set_isPerUser(LocalConnectionSelf* self, bool, MethodEnv* env)
{
    doNothing(self, env);
}

}  // namespace tolvane::aot::api
