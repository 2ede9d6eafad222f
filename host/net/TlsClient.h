// The TLS client settings every host connection shares (OpenSSL): TLS 1.2 or
// later, the peer's chain verified against the trusted certificates
// (TlsTrust: the system's CA store unless a file replaces it) and the peer's
// name checked against the host that was asked for.
#pragma once

#include "host/net/TlsTrust.h"

#include <openssl/ssl.h>

#include <csignal>
#include <string>

namespace host {

// A new client context, or null with the reason in *error (a CA file that
// cannot be read).
SSL_CTX* newTlsClientContext(const TlsTrust& trust, std::string* error);

// Names the peer on a connection: the server name sent (SNI, for host names;
// never for addresses) and the name or address its certificate must carry.
bool setTlsPeerName(SSL* ssl, const std::string& host);

// The reasons OpenSSL queued on this thread, joined; the queue is emptied.
std::string takeTlsErrors();

// Holds SIGPIPE back on this thread while a TLS write may hit a closed peer
// (OpenSSL writes with write(2)); a SIGPIPE raised meanwhile is discarded.
class SigpipeGuard {
public:
    SigpipeGuard();
    ~SigpipeGuard();
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    sigset_t m_previous;
    bool m_wasPending = false;
};

}  // namespace host
