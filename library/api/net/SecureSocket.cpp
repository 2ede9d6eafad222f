// The compiled members of SecureSocket. TLS connections are not offered:
// isSupported is false, connect refuses with the error of an invalid socket
// before anything is armed or connected, and there is no certificate status.
// Everything else is Socket's, which without a connection raises the same
// error and reports itself not connected.
#include "library/api/net/UnsupportedSocket.h"

#include "api/net/SocketObject.h"

namespace tolvane::aot::api {

// Socket's constructor with no arguments: no connection.
Atom SecureSocket::iinit(::tolvane::SocketObject* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    Socket::iinit(self, nullptr, 0, apiDirectEnv(Socket::kIinit));
    return kUndefinedAtom;
}

bool SecureSocket::get_isSupported(::tolvane::ClassClosure* self, MethodEnv* env)
{
    return answerFixed(self, env, false);
}

void SecureSocket::connect(::tolvane::SocketObject* self, ::tolvane::String*, int32_t, MethodEnv* env)
{
    refuseSocketOperation(self, env);
}

::tolvane::String* SecureSocket::get_serverCertificateStatus(::tolvane::SocketObject* self, MethodEnv* env)
{
    return answerFixed<::tolvane::SocketObject, ::tolvane::String*>(self, env, nullptr);
}

}  // namespace tolvane::aot::api
