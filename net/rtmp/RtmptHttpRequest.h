// One HTTP exchange of an RTMPT session: a POST with a body and a content
// type, then a blocking read of the response body. The shell answers with
// its HTTP connection; tests with an adapter over the host's HTTP streams.
// Made through RtmpPlayerServices::createRtmptRequest.
//
// close may come from another thread while a post or a read waits: the
// waiting call then fails, and so does every later read of the exchange.
// A post after close starts a new exchange.
#pragma once

class RtmptHttpRequest {
public:
    virtual ~RtmptHttpRequest() = default;

    // Sends the request to scheme://host:port + path ("https" when secure);
    // returns once the response stream is open (true) or failed (false).
    // A null content type sends none.
    virtual bool post(const char* host, const char* path, int port, const void* body, int length, bool secure,
                      const char* contentType) = 0;
    // Waits for body bytes: the count, or -1 at the end of the body, on an
    // error and after close.
    virtual int read(void* buffer, int size) = 0;
    // The response's header lines, each "name: value" and CR LF, once the
    // first read returned (empty before).
    virtual const char* responseHeaderText() = 0;
    virtual void close() = 0;
};
