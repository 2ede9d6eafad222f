// The product's HTTP exchange of an RTMPT session: a small HTTP/1.1 client
// over one socket of its own (TLS through OpenSSL for "https"). post
// connects, sends the request and returns; read takes the response head on
// its first call, then the body as the server frames it (Content-Length,
// chunked, or up to the end of the connection). A status outside 200-299 or
// a head the client cannot read ends the exchange: read answers -1.
//
// Every wait (connect, send, receive) watches the socket and a wake-up
// descriptor together, so close from another thread ends a waiting post or
// read at once; the socket itself is only closed by the thread that owns
// the exchange (the next post or the destructor). A close before the first
// post makes that post fail; after an exchange, a post starts a new one.
// Waits are bounded: the
// connect by kConnectTimeoutMs, every later wait for a byte by the idle
// time-out.
#pragma once

#include "host/net/TlsTrust.h"
#include "net/rtmp/RtmptHttpRequest.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

class RtmptHttpClient final : public RtmptHttpRequest {
public:
    static constexpr int kConnectTimeoutMs = 10000;
    static constexpr int kDefaultIdleTimeoutMs = 60000;
    // The response head's bound (its lines and any interim heads).
    static constexpr size_t kMaxHeadBytes = 64 * 1024;
    // The longest chunk-size or trailer line.
    static constexpr size_t kMaxChunkLineBytes = 1024;

    RtmptHttpClient();
    ~RtmptHttpClient() override;
    RtmptHttpClient(const RtmptHttpClient&) = delete;
    RtmptHttpClient& operator=(const RtmptHttpClient&) = delete;

    bool post(const char* host, const char* path, int port, const void* body, int length, bool secure,
              const char* contentType) override;
    int read(void* buffer, int size) override;
    const char* responseHeaderText() override { return m_headerText.c_str(); }
    void close() override;

    // The certificates "https" servers are checked against (by default the
    // system's store, through a context the process shares).
    void setTrust(const host::TlsTrust& trust);
    // How long a wait for a byte may last before the exchange fails.
    void setIdleTimeoutMs(int milliseconds) { m_idleTimeoutMs = milliseconds; }
    // The status of the response head (0 before it was read).
    int status() const { return m_status; }
    // The most received bytes the exchange held at once.
    size_t largestInput() const { return m_largestInput; }

private:
    enum class Wait { kReady, kClosed, kTimedOut, kFailed };
    enum class Framing { kLength, kChunked, kUntilClose };
    enum class ChunkState { kSize, kData, kDataEnd, kTrailer, kDone };

    // Waits until the socket allows the events (POLLIN, POLLOUT) or close
    // wakes the wait.
    Wait waitFor(short events, int timeoutMs);
    bool connectTo(const char* host, int port);
    bool startTls(const char* host);
    bool sendAll(const char* bytes, size_t length);
    // Raw bytes from the connection into the input buffer: false at its end,
    // on an error or after close.
    bool fill();
    // One line of the input (without CR LF), at most limit bytes.
    bool takeLine(std::string* line, size_t limit);
    bool readHead();
    // Body bytes of the current framing: the count, 0 at the body's end, -1
    // on an error.
    int readChunked(void* buffer, int size);
    int takeInput(void* buffer, int size);
    void dropConnection();
    void fail();

    int m_socket = -1;
    int m_wake = -1;
    std::atomic<bool> m_closed{false};
    SSL* m_ssl = nullptr;
    // A context of its own for a trust that is not the system's.
    SSL_CTX* m_ownContext = nullptr;
    // A trust whose certificates could not be read: no TLS exchange starts.
    bool m_trustUnreadable = false;
    int m_idleTimeoutMs = kDefaultIdleTimeoutMs;

    // Set by the first post: a later post starts afresh, also after close.
    bool m_hadExchange = false;
    bool m_posted = false;
    bool m_headRead = false;
    bool m_failed = false;
    bool m_atEnd = false;
    int m_status = 0;
    std::string m_headerText;
    // Received bytes not taken yet, from m_inputAt.
    std::string m_input;
    size_t m_inputAt = 0;
    size_t m_largestInput = 0;
    Framing m_framing = Framing::kUntilClose;
    int64_t m_remaining = 0;
    ChunkState m_chunkState = ChunkState::kSize;
};
