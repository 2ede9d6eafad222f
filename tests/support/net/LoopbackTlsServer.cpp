#include "tests/support/net/LoopbackTlsServer.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace {

bool useCertificate(SSL_CTX* context, const TestCertificate& certificate)
{
    BIO* certificateBio = BIO_new_mem_buf(certificate.certificatePem.data(),
                                          static_cast<int>(certificate.certificatePem.size()));
    X509* x509 = PEM_read_bio_X509(certificateBio, nullptr, nullptr, nullptr);
    BIO_free(certificateBio);
    BIO* keyBio = BIO_new_mem_buf(certificate.keyPem.data(), static_cast<int>(certificate.keyPem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    BIO_free(keyBio);
    const bool used = x509 && key && SSL_CTX_use_certificate(context, x509) == 1
                      && SSL_CTX_use_PrivateKey(context, key) == 1;
    X509_free(x509);
    EVP_PKEY_free(key);
    return used;
}

// Waits until the descriptor can be read or the wake pipe is written;
// false on the wake-up or after seconds of silence.
bool waitReadable(int fd, int wakeFd)
{
    pollfd waits[] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (poll(waits, 2, 5000) <= 0)
        return false;
    return (waits[1].revents & POLLIN) == 0;
}

}  // namespace

LoopbackTlsServer::LoopbackTlsServer(Options options) : m_options(std::move(options))
{
    m_context = SSL_CTX_new(TLS_server_method());
    if (!m_context)
        return;
    if (m_options.maxVersion != 0 || m_options.minVersion != 0) {
        // Old versions need the lowest security level (their hashes are weak).
        SSL_CTX_set_security_level(m_context, 0);
        SSL_CTX_set_cipher_list(m_context, "DEFAULT:@SECLEVEL=0");
    }
    if (m_options.minVersion != 0)
        SSL_CTX_set_min_proto_version(m_context, m_options.minVersion);
    if (m_options.maxVersion != 0)
        SSL_CTX_set_max_proto_version(m_context, m_options.maxVersion);
    if (!useCertificate(m_context, m_options.certificate)) {
        SSL_CTX_free(m_context);
        m_context = nullptr;
        return;
    }
    m_listener = listenOnLoopback(false, 16, &m_port);
    if (m_listener == -1 || !m_wake.isOpen())
        return;
    m_thread = std::thread([this] {
        run();
        // The thread's own OpenSSL state (its random generators) goes with
        // it, also where the library's exit hook for threads is not armed.
        OPENSSL_thread_stop();
    });
}

LoopbackTlsServer::~LoopbackTlsServer()
{
    if (m_thread.joinable()) {
        m_wake.send('q');
        m_thread.join();
    }
    if (m_listener != -1)
        close(m_listener);
    if (m_context)
        SSL_CTX_free(m_context);
}

void LoopbackTlsServer::run()
{
    // A client that goes away mid-write must not end the test program.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    for (;;) {
        pollfd waits[] = {{m_wake.readEnd(), POLLIN, 0}, {m_listener, POLLIN, 0}};
        if (poll(waits, 2, 1000) < 0 && errno != EINTR)
            return;
        if (waits[0].revents & POLLIN)
            return;
        if (!(waits[1].revents & POLLIN))
            continue;
        const int fd = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd == -1)
            continue;
        serve(fd);
        close(fd);
    }
}

void LoopbackTlsServer::serve(int fd)
{
    // A blocking socket with a receive limit, so that a client that stops
    // half-way through a handshake cannot hold the server.
    timeval limit{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    SSL* ssl = SSL_new(m_context);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {
        ++m_failed;
        ERR_clear_error();
        SSL_free(ssl);
        return;
    }
    ++m_completed;
    char buffer[16384];
    std::string request;
    for (;;) {
        if (SSL_pending(ssl) == 0 && !waitReadable(fd, m_wake.readEnd()))
            break;
        const int got = SSL_read(ssl, buffer, sizeof buffer);
        if (got <= 0)
            break;
        if (m_options.mode == Mode::kEcho) {
            if (SSL_write(ssl, buffer, got) <= 0)
                break;
            continue;
        }
        request.append(buffer, static_cast<size_t>(got));
        if (request.find("\r\n\r\n") != std::string::npos) {
            SSL_write(ssl, m_options.httpAnswer.data(), static_cast<int>(m_options.httpAnswer.size()));
            break;
        }
    }
    SSL_shutdown(ssl);
    ERR_clear_error();
    SSL_free(ssl);
}
