#include "host/net/TlsClient.h"

#include <arpa/inet.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>
#include <pthread.h>

#include <ctime>

namespace host {

namespace {

bool isAddressLiteral(const std::string& host)
{
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

sigset_t sigpipeSet()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

// OpenSSL keeps state per thread (the random generators a handshake draws
// from among it) that the thread must give back when it ends. The threads
// that open TLS links are generic ones (a connection's connect thread, a
// stream's reader) that know nothing of TLS, so the first TLS context made on
// a thread arms the release for that thread's end.
struct TlsThreadRelease {
    ~TlsThreadRelease() { OPENSSL_thread_stop(); }
};

void releaseTlsStateAtThreadEnd()
{
    thread_local TlsThreadRelease release;
    (void)release;
}

}  // namespace

SSL_CTX* newTlsClientContext(const TlsTrust& trust, std::string* error)
{
    releaseTlsStateAtThreadEnd();
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (!context) {
        *error = "no TLS context: " + takeTlsErrors();
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    const bool loaded = trust.caFile.empty()
                            ? SSL_CTX_set_default_verify_paths(context) == 1
                            : SSL_CTX_load_verify_locations(context, trust.caFile.c_str(), nullptr) == 1;
    if (!loaded) {
        *error = "the trusted certificates cannot be read: " + takeTlsErrors();
        SSL_CTX_free(context);
        return nullptr;
    }
    return context;
}

bool setTlsPeerName(SSL* ssl, const std::string& host)
{
    if (host.empty())
        return false;
    if (isAddressLiteral(host))
        return X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1;
    if (SSL_set_tlsext_host_name(ssl, host.c_str()) != 1)
        return false;
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    return SSL_set1_host(ssl, host.c_str()) == 1;
}

std::string takeTlsErrors()
{
    std::string text;
    while (const unsigned long code = ERR_get_error()) {
        char line[256];
        ERR_error_string_n(code, line, sizeof line);
        if (!text.empty())
            text += "; ";
        text += line;
    }
    return text.empty() ? "unknown TLS failure" : text;
}

SigpipeGuard::SigpipeGuard()
{
    sigset_t pending;
    sigpending(&pending);
    m_wasPending = sigismember(&pending, SIGPIPE) == 1;
    const sigset_t pipe = sigpipeSet();
    pthread_sigmask(SIG_BLOCK, &pipe, &m_previous);
}

SigpipeGuard::~SigpipeGuard()
{
    if (!m_wasPending) {
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) == 1) {
            const sigset_t pipe = sigpipeSet();
            const timespec none{0, 0};
            sigtimedwait(&pipe, nullptr, &none);
        }
    }
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}

}  // namespace host
