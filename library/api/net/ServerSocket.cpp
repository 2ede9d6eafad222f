// The compiled members of ServerSocket. Listening for connections is not
// offered to content here: the class says it is unsupported, every operation
// refuses with IOError 2002 before reading its arguments, and every property
// reads as a socket that is neither bound nor listening.
#include "library/api/net/UnsupportedSocket.h"

namespace tolvane::aot::api {

Atom ServerSocket::iinit(::tolvane::EventDispatcherObject* self, MethodEnv* env)
{
    return runDispatcherConstructor(self, env);
}

bool ServerSocket::get_isSupported(::tolvane::ClassClosure* self, MethodEnv* env)
{
    return answerFixed(self, env, false);
}

void ServerSocket::bind(::tolvane::EventDispatcherObject* self, int32_t, ::tolvane::String*, MethodEnv* env)
{
    refuseSocketOperation(self, env);
}

void ServerSocket::listen(::tolvane::EventDispatcherObject* self, int32_t, MethodEnv* env)
{
    refuseSocketOperation(self, env);
}

void ServerSocket::close(::tolvane::EventDispatcherObject* self, MethodEnv* env)
{
    refuseSocketOperation(self, env);
}

::tolvane::String* ServerSocket::get_localAddress(::tolvane::EventDispatcherObject* self, MethodEnv* env)
{
    return answerFixed<::tolvane::EventDispatcherObject, ::tolvane::String*>(self, env, nullptr);
}

int32_t ServerSocket::get_localPort(::tolvane::EventDispatcherObject* self, MethodEnv* env)
{
    return answerFixed(self, env, 0);
}

bool ServerSocket::get_listening(::tolvane::EventDispatcherObject* self, MethodEnv* env)
{
    return answerFixed(self, env, false);
}

bool ServerSocket::get_bound(::tolvane::EventDispatcherObject* self, MethodEnv* env)
{
    return answerFixed(self, env, false);
}

}  // namespace tolvane::aot::api
