// A small HTTP/1.0 server on 127.0.0.1 and a port the system picks, for
// tests that fetch over real sockets (and post: a request's body is read
// as its Content-Length says, kept or only counted and hashed). Each route answers a GET of one path
// with a status, header lines and a body; a redirect route answers 302 with
// a Location. Every answer closes its connection. A thread of its own
// serves the connections; it stops when the server is destroyed.
#pragma once

#include "tests/support/net/LoopbackListener.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class LoopbackHttpServer {
public:
    struct Response {
        int status = 200;
        // Header lines without line ends ("Content-Type: text/xml").
        std::vector<std::string> headers;
        std::string body;
        // With pieceBytes set the body goes out in pieces of that size, a
        // pause of pieceDelayMs after each (a slow server).
        size_t pieceBytes = 0;
        int pieceDelayMs = 0;
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    bool isListening() const { return m_listener != -1; }
    int port() const { return m_port; }
    // "http://127.0.0.1:port" followed by the path.
    std::string url(const std::string& path) const;

    // Serves the path (with or without a query) with the response. Paths
    // without a route get 404.
    void route(const std::string& path, Response response);
    // 200 with a Content-Type header (none when the type is empty) and
    // further header lines.
    void serve(const std::string& path, const std::string& contentType, const std::string& body,
               std::vector<std::string> extraHeaders = {});
    // 302 to the location.
    void redirect(const std::string& path, const std::string& location);

    // A handler that answers requests itself, on the server's thread (it may
    // wait there; later connections wait in the backlog): true when it
    // filled the response, false to leave the request to the routes.
    struct Received;
    using Handler = std::function<bool(const Received&, Response*)>;
    void setHandler(Handler handler);

    // The request paths received so far, in order.
    std::vector<std::string> requests() const;

    // One request as it arrived: the method, the path, the header lines
    // (without the request line) and the body (as long as its
    // Content-Length said).
    struct Received {
        // "POST /path HTTP/1.1"
        std::string requestLine;
        std::string method;
        std::string path;
        std::string headers;
        std::string body;
        // The value of a header line (name matched without regard to case);
        // empty when absent.
        std::string header(const std::string& name) const;
        // The body's length and its FNV-1a hash (64 bits), also when the
        // body itself is not kept.
        uint64_t bodyLength = 0;
        uint64_t bodyHash = kHashSeed;
    };
    std::vector<Received> received() const;

    // Bodies are kept (the default) or only counted and hashed, for uploads
    // too large to hold.
    void keepBodies(bool keep);
    static constexpr uint64_t kHashSeed = 0xcbf29ce484222325ULL;
    // The hash a Received carries, of a test's own bytes.
    static uint64_t hashBytes(const void* bytes, size_t length, uint64_t seed = kHashSeed);

private:
    void run();
    void answer(int fd);

    int m_listener = -1;
    int m_port = 0;
    WakePipe m_wake;
    mutable std::mutex m_lock;
    std::map<std::string, Response> m_routes;
    Handler m_handler;
    std::vector<std::string> m_requests;
    std::vector<Received> m_received;
    std::atomic<bool> m_keepBodies{true};
    std::thread m_thread;
};
