// The shell's small HTTP client, over the host's HTTP streams. It has two
// users: the upload of a file reference, which streams its body and polls
// for the answer on the main thread's run loop (send), and the RTMP client's
// HTTP tunnel, which posts a whole body from its connection thread and reads
// the answer with blocking reads (postAndOpen, read). One object carries one
// request at a time; every operation runs on the caller's thread and nothing
// inside is locked.
//
// A request built with beginRequest carries exactly these fields, in this
// order (the transport puts Host first): "Connection: Close", the cookies
// the process's jar holds for the URL (unless cookies are disabled or the
// jar never accepts), "User-Agent", "x-zinth-version: 10,2,153,1",
// "Accept-Types: text/*", the first line of the header text as
// "Content-Type", the text's further "name: value" lines, and
// "Content-Length" (always, also 0).
//
// The answer's status is 0 until known and -1 after a stream error. A status
// line of 100 may be followed by the real status line in the first body
// bytes; it is read once 12 bytes of it have arrived, however the chunks
// split it, and a later interim head does not undo it.
#pragma once

#include "host/base/Clock.h"
#include "host/net/HttpStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class CoreCriticalSectionBase;

namespace host {
class CookieJar;
}

class CTHTTPConnection {
public:
    static constexpr const char* kDefaultUserAgent =
        "Mozilla/5.0 (Macintosh; U; ARM Mac OS X; en) AppleWebKit/531.9 (KHTML, like Gecko) TelvoOXU/2.6";
    static constexpr const char* kZinthVersion = "10,2,153,1";
    // The stream events send asks for: open, bytes, error and end.
    static constexpr unsigned kStreamEvents = 27;
    // The body bytes the stream callback reads at a time.
    static constexpr size_t kReadChunkBytes = 1024;
    // The bytes of a status line ("HTTP/1.1 200") read after a 100.
    static constexpr size_t kStatusLineProbeBytes = 12;

    CTHTTPConnection();
    // close, then the texts are cleared.
    ~CTHTTPConnection();
    CTHTTPConnection(const CTHTTPConnection&) = delete;
    CTHTTPConnection& operator=(const CTHTTPConnection&) = delete;

    // Stores the server; frees the body, resets the status and the response
    // body text. True.
    bool setServer(const char* host, int port, bool secure);
    void setCookiesEnabled(bool enabled) { m_cookiesEnabled = enabled; }
    // The URL from the server and the path, then buildRequest. The body
    // length is what the caller will append (or what a body source gives).
    bool beginRequest(const char* path, const char* headerText, int ignored, int64_t bodyLength, const char* method);
    // Builds the request; false for a null or empty URL, method or user
    // agent, a URL without a host, or a header line with an empty name or
    // value.
    bool buildRequest(const char* url, const char* headerText, int64_t contentLength, const char* method);
    // Appends request body bytes (0 bytes: nothing). False when the bytes
    // would go past the length beginRequest was given: the body never grows
    // beyond what the request announces.
    bool appendBody(const void* bytes, int64_t length);
    // The body is read from the source while the request is sent, instead
    // of from appended bytes (an upload of a large file).
    void setBodySource(std::shared_ptr<host::HttpBodySource> source) { m_bodySource = std::move(source); }
    // Starts the request on the calling thread's run loop: 0 when the stream
    // opened; otherwise the connection is closed and the result is 1.
    int send();

    // A whole POST in one call, for a thread of its own: the request carries
    // only the content type (when given) and the body. True once the
    // connection is open; false (connection closed) when it failed or did
    // not open within the connect time-out.
    bool postAndOpen(const char* host, const char* path, int port, const void* body, int32_t bodyLength, bool secure,
                     const char* contentType);
    // Blocking read of response body bytes: the count, or -1 at the end or
    // on an error.
    int read(void* buffer, int size);

    int statusCode() const { return m_status; }
    // Request body bytes sent so far, within 32 bits.
    int32_t bytesWritten() const;
    // Drops the request (a posted one is completed first by reading one
    // byte) and its streams and body.
    void close();

    void setUserAgent(const std::string& userAgent) { m_userAgent = userAgent; }
    const std::string& userAgent() const { return m_userAgent; }
    // Every response field as name, ": ", value and CR LF.
    const std::string& responseHeaders() const { return m_responseHeaders; }
    const std::string& location() const { return m_location; }
    // The body text the run-loop callback gathered (each chunk up to its
    // first NUL).
    const std::string& responseBody() const { return m_responseBody; }
    bool isOpened() const { return m_opened; }
    bool hasRequest() const { return m_hasRequest; }
    const host::HttpRequest& request() const { return m_request; }

    // ---- Seams: where streams come from (tests hand in scripted ones), the
    // cookie jar (the process's own by default), and the options the
    // streams get (trust, time-outs).
    void setStreamFactory(host::HttpStreamFactory factory) { m_factory = std::move(factory); }
    void setCookieJar(std::shared_ptr<host::CookieJar> jar) { m_cookieJar = std::move(jar); }
    host::HttpStreamOptions& streamOptions() { return m_options; }

    // The process's jar: the one the player's URL loads use.
    static const std::shared_ptr<host::CookieJar>& sharedCookieJar();

private:
    void setHeader(const std::string& name, const std::string& value);
    void addCookieHeaders(const std::string& url);
    bool addHeaderText(const char* headerText);
    host::HttpStreamOptions optionsForStream() const;
    std::string serverUrl(const char* host, int port, bool secure, const char* path) const;
    void onStreamEvent(unsigned event);
    void readAvailableBytes();
    void probeStatusLine(const char* bytes, size_t count);
    void parseResponseHeader();

    int32_t m_status = 0;
    host::HttpRequest m_request;
    bool m_hasRequest = false;
    std::unique_ptr<host::HttpStream> m_responseStream;
    std::shared_ptr<host::HttpBodySource> m_bodySource;
    std::string m_host;
    std::string m_userAgent;
    std::string m_responseHeaders;
    std::string m_location;
    std::string m_responseBody;
    int32_t m_port = 0;
    bool m_secure = false;
    std::string m_bodyBuffer;
    int64_t m_bodyCapacity = 0;
    bool m_opened = false;
    bool m_cookiesEnabled = true;
    // The status line after a 100, as far as it has arrived.
    std::string m_statusProbe;
    // The body gave the final status: a later 100 head does not undo it.
    bool m_statusFromBody = false;

    host::HttpStreamFactory m_factory;
    std::shared_ptr<host::CookieJar> m_cookieJar;
    host::HttpStreamOptions m_options;
};

// Serialises the users of one busy flag: the constructor waits (20 ms steps)
// until it finds the flag clear and sets it, under the critical section; the
// destructor clears it.
class BusyFlagGuard {
public:
    BusyFlagGuard(CoreCriticalSectionBase* section, uint8_t* flag);
    ~BusyFlagGuard();
    BusyFlagGuard(const BusyFlagGuard&) = delete;
    BusyFlagGuard& operator=(const BusyFlagGuard&) = delete;

private:
    CoreCriticalSectionBase* m_section;
    uint8_t* m_flag;
};
