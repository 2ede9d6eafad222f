// The compiled members of DatagramSocket. UDP is not offered to content here:
// the class says it is unsupported, every operation refuses with IOError 2002
// before reading its arguments, and every property reads as a socket that is
// neither bound nor connected.
#include "library/api/net/UnsupportedSocket.h"

namespace tolvane::aot::api {

Atom DatagramSocket::iinit(::tolvane::EventDispatcherObject* self, MethodEnv* env)
{
    return runDispatcherConstructor(self, env);
}

bool DatagramSocket::get_isSupported(::tolvane::ClassClosure* self, MethodEnv* env)
{
    return answerFixed(self, env, false);
}

void DatagramSocket::bind(::tolvane::EventDispatcherObject* self, int32_t, ::tolvane::String*, MethodEnv* env)
{
    refuseSocketOperation(self, env);
}

void DatagramSocket::connect(::tolvane::EventDispatcherObject* self, ::tolvane::String*, int32_t, MethodEnv* env)
{
    refuseSocketOperation(self, env);
}

void DatagramSocket::receive(::tolvane::EventDispatcherObject* self, MethodEnv* env)
{
    refuseSocketOperation(self, env);
}

void DatagramSocket::close(::tolvane::EventDispatcherObject* self, MethodEnv* env)
{
    refuseSocketOperation(self, env);
}

void DatagramSocket::send(::tolvane::EventDispatcherObject* self, ::tolvane::ByteArrayObject*, uint32_t, uint32_t,
                          ::tolvane::String*, int32_t, MethodEnv* env)
{
    refuseSocketOperation(self, env);
}

bool DatagramSocket::get_connected(::tolvane::EventDispatcherObject* self, MethodEnv* env)
{
    return answerFixed(self, env, false);
}

bool DatagramSocket::get_bound(::tolvane::EventDispatcherObject* self, MethodEnv* env)
{
    return answerFixed(self, env, false);
}

::tolvane::String* DatagramSocket::get_localAddress(::tolvane::EventDispatcherObject* self, MethodEnv* env)
{
    return answerFixed<::tolvane::EventDispatcherObject, ::tolvane::String*>(self, env, nullptr);
}

int32_t DatagramSocket::get_localPort(::tolvane::EventDispatcherObject* self, MethodEnv* env)
{
    return answerFixed(self, env, 0);
}

::tolvane::String* DatagramSocket::get_remoteAddress(::tolvane::EventDispatcherObject* self, MethodEnv* env)
{
    return answerFixed<::tolvane::EventDispatcherObject, ::tolvane::String*>(self, env, nullptr);
}

int32_t DatagramSocket::get_remotePort(::tolvane::EventDispatcherObject* self, MethodEnv* env)
{
    return answerFixed(self, env, 0);
}

}  // namespace tolvane::aot::api
