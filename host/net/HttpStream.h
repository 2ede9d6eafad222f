// An HTTP request and its response as a stream: the host's stand-in for the
// platform's HTTP message read stream.
//
// A stream sends one request and reads the response body. It runs in one of
// two modes, chosen by how it is opened:
//
//   Run-loop mode (open(loop)): the transfer runs on the turns of the
//   calling thread's run loop, its sockets watched as descriptor sources.
//   The client hears, in this order: kOpenCompleted once the connection is
//   made, kHasBytesAvailable as body bytes arrive, then kEndEncountered or
//   kErrorOccurred. A transfer that never connects reports only the error.
//   read() never waits. The end (or error) is reported once the client has
//   read every byte it was offered.
//
//   Blocking mode (openAndWait()): for a thread of its own. openAndWait()
//   returns once the connection is made or has failed; read() waits for
//   bytes, the end or an error.
//
// On the wire: HTTP/1.1; the request's header fields in its order and
// spelling; the transport adds Host (first, unless the request has one) and,
// for a body, Content-Length (after the request's fields, unless the request
// has one) or chunked coding for a body of unknown length. It adds no Accept,
// Expect, Content-Type or User-Agent of its own. Redirects are not followed
// unless the options ask: the 3xx response is the response, its Location in
// the head. Interim 1xx responses are consumed by the transport and never
// seen; FakeHttpStream (tests) can produce one.
//
// The response head's text is bounded (HttpHeadReader::kMaxHeadBytes); a
// larger head fails the stream with StreamError::kHeadTooLarge. Time-outs run
// on the host clock (virtual in tests). TLS verifies the server against the
// trusted certificates (TlsTrust) and its name, with TLS 1.2 or later.
//
// A stream belongs to the thread that opened it. It may be closed or
// destroyed inside its own client callback.
#pragma once

#include "host/base/Clock.h"
#include "host/net/HttpMessage.h"
#include "host/net/StreamStatus.h"
#include "host/net/TlsTrust.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace host {

class CookieJar;
class RunLoop;

struct HttpStreamOptions {
    bool followRedirects = false;
    // The most redirects followed before the stream fails.
    int maxRedirects = 20;
    // From open() until the connection is made (TLS included).
    Nanoseconds connectTimeout = 30 * kNanosecondsPerSecond;
    // From open() to the end; 0 for none.
    Nanoseconds transferTimeout = 0;
    // Longest time without a byte moving either way; 0 for none.
    Nanoseconds idleTimeout = 0;
    // Set-Cookie fields of every response go to the jar (under its policy).
    std::shared_ptr<CookieJar> cookieJar;
    // And the jar's cookies for the URL go out as a Cookie field after the
    // request's own fields, unless the request has a Cookie field.
    bool sendCookies = false;
    // For the jar's main-document policy; empty: the request's URL.
    std::string mainDocumentUrl;
    // A login offered when the server asks for one (basic or digest), once.
    bool hasLogin = false;
    std::string user;
    std::string password;
    TlsTrust trust;
};

class HttpStream {
public:
    // Called with the stream and one StreamEvent bit.
    using Client = std::function<void(HttpStream&, unsigned event)>;

    // A stream over the host's HTTP transport (libcurl).
    static std::unique_ptr<HttpStream> create(HttpRequest request, HttpStreamOptions options = {});

    virtual ~HttpStream() = default;

    virtual const HttpRequest& request() const = 0;

    // The client and the events it wants (StreamEvent bits); before opening.
    virtual void setClient(unsigned events, Client client) = 0;

    // Run-loop mode on `loop`, which must be the calling thread's. False when
    // the request cannot be sent at all (the status is then kError, with no
    // event); a failure to connect is reported as an event instead.
    virtual bool open(RunLoop& loop) = 0;
    // Blocking mode: returns once the connection is made (true) or the
    // stream failed (false).
    virtual bool openAndWait() = 0;

    virtual StreamStatus status() = 0;
    virtual bool hasBytesAvailable() = 0;
    // Up to `size` body bytes: the count; 0 when none are there (run-loop
    // mode) or at the end; -1 after an error or on a closed stream.
    virtual int64_t read(void* buffer, size_t size) = 0;

    // The final response head (after any interim responses and followed
    // redirects) once it has arrived; null before.
    virtual const HttpResponseHead* responseHead() const = 0;
    // Body bytes sent so far.
    virtual int64_t bytesWritten() const = 0;

    virtual StreamError error() const = 0;
    virtual std::string errorText() const = 0;

    // Stops the transfer and releases the connection. No event follows.
    virtual void close() = 0;
};

using HttpStreamFactory = std::function<std::unique_ptr<HttpStream>(HttpRequest, HttpStreamOptions)>;

// The factory that makes HttpStream::create's streams; callers that take a
// factory let tests hand them scripted streams.
HttpStreamFactory defaultHttpStreamFactory();

}  // namespace host
