/*
 * Carries one HTTP request at a time over a host stream, by either of two routes. On the run-loop
 * route beginRequest builds the request from the stored server, appendBody or a body source
 * supplies the bytes, and send opens the stream, whose events then fill in the status, header text
 * and body text. On the blocking route postAndOpen builds and opens a POST, and read pulls the
 * answer and parses its head on the way. Both routes share m_request and m_responseStream, which
 * close drops. BusyFlagGuard stands apart from them.
 */
#include "shell/ios/platform/CTHTTPConnection.h"

#include "host/net/CookieJar.h"
#include "host/net/UrlParts.h"
#include "host/runloop/RunLoop.h"
#include "platform/url/PlayerURLAdapter.h"
#include "player/foundation/platform/ThreadUtilities.h"
#include "vm/gc/CoreCriticalSectionBase.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

bool isEmptyHttpText(const char* text)
{
    return !text || !*text;
}

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// An absolute http or https URL whose authority ("host:port" between "//"
// and the path) is not empty.
bool hasNetworkLocation(const char* url)
{
    const char* authority = std::strstr(url, "://");
    if (!authority || !host::parseHttpUrl(url))
        return false;
    authority += 3;
    return *authority && !std::strchr("/?#", *authority);
}

}  // namespace

CTHTTPConnection::CTHTTPConnection()
    : m_userAgent(kDefaultUserAgent)
    , m_factory(host::defaultHttpStreamFactory())
{
}

CTHTTPConnection::~CTHTTPConnection()
{
    // This comes before the clearing because close may still read a byte, and that read can fill
    // the header text and location again.
    close();
    m_host.clear();
    m_userAgent.clear();
    m_responseHeaders.clear();
    m_location.clear();
    m_responseBody.clear();
}

const std::shared_ptr<host::CookieJar>& CTHTTPConnection::sharedCookieJar()
{
    return PlayerURLAdapter::cookieJar();
}

bool CTHTTPConnection::setServer(const char* host, int port, bool secure)
{
    m_host = host ? host : "";
    m_port = port;
    m_secure = secure;
    m_bodyBuffer = std::string();
    // With no capacity, appendBody refuses any bytes until beginRequest announces a length.
    m_bodyCapacity = 0;
    m_status = 0;
    m_statusFromBody = false;
    m_statusProbe.clear();
    m_responseBody.clear();
    return true;
}

std::string CTHTTPConnection::serverUrl(const char* host, int port, bool secure, const char* path) const
{
    std::string url = secure ? "https://" : "http://";
    url += host ? host : "";
    url += ':';
    url += std::to_string(port);
    url += path ? path : "";
    return url;
}

bool CTHTTPConnection::beginRequest(const char* path, const char* headerText, int, int64_t bodyLength,
                                    const char* method)
{
    // The body grows as it is appended, up to the announced length: a large
    // announced body costs nothing until its bytes come (and nothing at all
    // when a body source gives them).
    m_bodyCapacity = std::max<int64_t>(bodyLength, 0);
    // The old body goes before the URL is checked, so a refused request loses it too.
    m_bodyBuffer.clear();
    const std::string url = serverUrl(m_host.c_str(), m_port, m_secure, path);
    return buildRequest(url.c_str(), headerText, bodyLength, method);
}

// The later call wins. A User-Agent line in the header text replaces the value set before it,
// while Content-Length, which buildRequest sets last, overrides one from the text.
void CTHTTPConnection::setHeader(const std::string& name, const std::string& value)
{
    // A field set again keeps its place and takes the new value.
    for (host::HttpHeaderField& field : m_request.headers) {
        if (host::headerNamesEqual(field.name, name)) {
            field.value = value;
            return;
        }
    }
    m_request.headers.push_back({name, value});
}

void CTHTTPConnection::addCookieHeaders(const std::string& url)
{
    if (!m_cookiesEnabled)
        return;
    const std::shared_ptr<host::CookieJar>& jar = m_cookieJar ? m_cookieJar : sharedCookieJar();
    if (!jar || jar->acceptPolicy() == host::CookieAcceptPolicy::kNever)
        return;
    for (const host::HttpHeaderField& field : jar->headerFieldsForURL(url))
        setHeader(field.name, field.value);
}

// Splits the text at runs of CR and LF. "text/plain\r\nA: 1\r\nB:2" sets Content-Type to
// "text/plain", A to "1" and B to "2". Text that begins with a line end has an empty first line,
// so it sets no content type and goes straight to the fields.
bool CTHTTPConnection::addHeaderText(const char* headerText)
{
    const char* at = headerText;
    bool first = true;
    while (true) {
        const char* end = at;
        while (*end && !isLineEnd(*end))
            ++end;
        const std::string line(at, static_cast<size_t>(end - at));
        if (first) {
            first = false;
            if (!line.empty())
                setHeader("Content-Type", line);
        } else {
            // A line without a colon is skipped and does not fail the request.
            const size_t colon = line.find(':');
            if (colon != std::string::npos) {
                size_t valueStart = colon + 1;
                // Just one space or tab is dropped; further ones stay in the value.
                if (valueStart < line.size() && (line[valueStart] == ' ' || line[valueStart] == '\t'))
                    ++valueStart;
                const std::string name = line.substr(0, colon);
                const std::string value = line.substr(valueStart);
                if (name.empty() || value.empty())
                    return false;
                setHeader(name, value);
            }
        }
        // A whole run of line ends counts as one break, so a blank line does not end the fields.
        while (isLineEnd(*end))
            ++end;
        if (!*end)
            return true;
        at = end;
    }
}

bool CTHTTPConnection::buildRequest(const char* url, const char* headerText, int64_t contentLength,
                                    const char* method)
{
    // 1-2: a URL with a network location and a method make the request.
    if (isEmptyHttpText(url) || !hasNetworkLocation(url) || isEmptyHttpText(method))
        return false;
    // Nothing has changed before this point, so a refused URL or method leaves the previous
    // request as it was.
    m_request = host::HttpRequest();
    m_request.method = method;
    m_request.url = url;
    // Room for the six fields every request has and a few of the text's.
    m_request.headers.reserve(10);
    m_hasRequest = true;
    // 3-7.
    setHeader("Connection", "Close");
    addCookieHeaders(m_request.url);
    if (m_userAgent.empty())
        return false;
    setHeader("User-Agent", m_userAgent);
    setHeader("x-zinth-version", kZinthVersion);
    setHeader("Accept-Types", "text/*");
    // 8: the content type, then the text's own fields.
    if (headerText && !addHeaderText(headerText))
        return false;
    // 9.
    setHeader("Content-Length", std::to_string(contentLength));
    return true;
}

bool CTHTTPConnection::appendBody(const void* bytes, int64_t length)
{
    if (length <= 0)
        return true;
    // The length is compared with the room left, not added to the size, so the test cannot
    // overflow. With a capacity of 10 and 7 bytes held, 3 more fit; 4 are refused and none of them
    // is kept.
    if (!bytes || length > m_bodyCapacity - static_cast<int64_t>(m_bodyBuffer.size()))
        return false;
    m_bodyBuffer.append(static_cast<const char*>(bytes), static_cast<size_t>(length));
    return true;
}

host::HttpStreamOptions CTHTTPConnection::optionsForStream() const
{
    host::HttpStreamOptions options = m_options;
    // Set-Cookie fields of the answers go to the jar; the request carries
    // its cookies already.
    options.sendCookies = false;
    // A redirect answer therefore reaches the caller as it is, with its target in location.
    options.followRedirects = false;
    options.cookieJar = m_cookiesEnabled ? (m_cookieJar ? m_cookieJar : sharedCookieJar()) : nullptr;
    return options;
}

int CTHTTPConnection::send()
{
    if (!m_hasRequest) {
        close();
        return 1;
    }
    // The body or its source goes into a copy, so m_request keeps just what buildRequest put
    // there.
    host::HttpRequest request = m_request;
    if (m_bodySource)
        request.bodySource = m_bodySource;
    else
        request.body = m_bodyBuffer;
    m_responseStream = m_factory(std::move(request), optionsForStream());
    if (!m_responseStream || m_responseStream->error() != host::StreamError::kNone) {
        close();
        return 1;
    }
    // The stream is ours and goes before we do: its events find us.
    m_responseStream->setClient(kStreamEvents, [this](host::HttpStream&, unsigned event) { onStreamEvent(event); });
    // The client is set before the stream opens so that it is there for the first event. The
    // answer arrives only while this thread's run loop runs.
    if (!m_responseStream->open(host::RunLoop::current())) {
        close();
        return 1;
    }
    return 0;
}

void CTHTTPConnection::onStreamEvent(unsigned event)
{
    if (!m_responseStream)
        return;
    switch (event) {
    case host::StreamEvent::kErrorOccurred:
        m_status = -1;
        break;
    case host::StreamEvent::kEndEncountered:
        // An answer without body bytes may bring no bytes event, so its head is picked up at the
        // end.
        if (m_status == 0)
            parseResponseHeader();
        break;
    case host::StreamEvent::kHasBytesAvailable:
        // The head goes first: readAvailableBytes looks for a second status line only if m_status
        // is already 100.
        parseResponseHeader();
        readAvailableBytes();
        break;
    default:
        break;
    }
}

// If the chunks are "HTTP/1." and "1 200 OK", the first leaves 7 bytes in m_statusProbe and the
// second adds the 5 still wanted. The digits at 9 to 11 then build 2, 20 and 200.
void CTHTTPConnection::probeStatusLine(const char* bytes, size_t count)
{
    // The status line after an interim 100 is read from the body's first
    // bytes once all 12 of "HTTP/1.1 200" are there.
    const size_t wanted = kStatusLineProbeBytes - m_statusProbe.size();
    m_statusProbe.append(bytes, std::min(wanted, count));
    if (m_statusProbe.size() < kStatusLineProbeBytes)
        return;
    const std::string probe = std::move(m_statusProbe);
    // Emptied before the checks, so if these 12 bytes are no status line the next chunk starts a
    // new probe.
    m_statusProbe.clear();
    if (probe.compare(0, 5, "HTTP/") != 0)
        return;
    int status = 0;
    for (size_t i = 9; i < 12; ++i) {
        if (probe[i] < '0' || probe[i] > '9')
            return;
        status = status * 10 + (probe[i] - '0');
    }
    m_status = status;
    m_statusFromBody = true;
}

void CTHTTPConnection::readAvailableBytes()
{
    char chunk[kReadChunkBytes];
    while (m_responseStream) {
        const int64_t count = m_responseStream->read(chunk, sizeof chunk);
        if (count == 0) {
            m_responseStream->status();
            return;
        }
        if (count < 0)
            return;
        const size_t size = static_cast<size_t>(count);
        // The probe only copies: the status line's bytes are also added to the body text below.
        if (m_status == 100)
            probeStatusLine(chunk, size);
        // The body is text: a chunk counts up to its first NUL.
        const void* nul = std::memchr(chunk, 0, size);
        m_responseBody.append(chunk, nul ? static_cast<size_t>(static_cast<const char*>(nul) - chunk) : size);
        // A short chunk ends the work for this event. With 2500 bytes waiting the reads give 1024,
        // 1024 and 452.
        if (size < sizeof chunk)
            return;
    }
}

void CTHTTPConnection::parseResponseHeader()
{
    if (!m_responseStream)
        return;
    const host::HttpResponseHead* head = m_responseStream->responseHead();
    if (!head)
        return;
    if (!(head->status == 100 && m_statusFromBody))
        m_status = head->status;
    m_responseHeaders = head->fieldsText();
    if (head->field("Location"))
        m_location = head->location();
}

bool CTHTTPConnection::postAndOpen(const char* host, const char* path, int port, const void* body, int32_t bodyLength,
                                   bool secure, const char* contentType)
{
    // read parses the head only while this text is empty, so text left from an earlier answer
    // would hide the new one.
    m_responseHeaders.clear();
    const std::string url = serverUrl(host, port, secure, path);
    if (isEmptyHttpText(host) || !hasNetworkLocation(url.c_str()) || bodyLength < 0 || (bodyLength > 0 && !body)) {
        close();
        return false;
    }
    m_request = host::HttpRequest();
    m_request.method = "POST";
    m_request.url = url;
    m_hasRequest = true;
    if (!isEmptyHttpText(contentType))
        m_request.headers.push_back({"Content-Type", contentType});
    if (bodyLength > 0)
        m_request.body.assign(static_cast<const char*>(body), static_cast<size_t>(bodyLength));
    m_responseStream = m_factory(m_request, optionsForStream());
    if (m_responseStream && m_responseStream->error() == host::StreamError::kNone && m_responseStream->openAndWait()) {
        // Marks a post whose answer has not been read yet; close looks at this.
        m_opened = true;
        return true;
    }
    close();
    return false;
}

int CTHTTPConnection::read(void* buffer, int size)
{
    // Once a read has been tried, close no longer has to make its own.
    m_opened = false;
    if (!buffer || size <= 0)
        return -1;
    while (m_responseStream) {
        if (m_responseHeaders.empty())
            parseResponseHeader();
        const int64_t count = m_responseStream->read(buffer, static_cast<size_t>(size));
        // A blocking read may be what brought the head.
        if (m_responseHeaders.empty())
            parseResponseHeader();
        if (count > 0)
            return static_cast<int>(count);
        if (count < 0) {
            m_responseStream->error();
            break;
        }
        // Zero bytes from a stream that is still running means try again; these four states end
        // the loop, which would otherwise spin.
        const host::StreamStatus status = m_responseStream->status();
        if (status == host::StreamStatus::kAtEnd || status == host::StreamStatus::kClosed ||
            status == host::StreamStatus::kError || status == host::StreamStatus::kNotOpen)
            break;
    }
    return -1;
}

int32_t CTHTTPConnection::bytesWritten() const
{
    if (!m_responseStream)
        return 0;
    const int64_t written = m_responseStream->bytesWritten();
    // A count of 3,000,000,000 is reported as 2,147,483,647.
    return static_cast<int32_t>(std::clamp<int64_t>(written, 0, std::numeric_limits<int32_t>::max()));
}

// The status, header text and location outlive this call, but the body text does not, so copy
// responseBody first. The body source is released as well and has to be set again for another
// request.
void CTHTTPConnection::close()
{
    if (m_opened && m_responseStream) {
        m_responseStream->status();
        char byte;
        // This blocks until a byte arrives or the stream ends.
        read(&byte, 1);
    }
    m_opened = false;
    m_request = host::HttpRequest();
    m_hasRequest = false;
    if (m_responseStream) {
        m_responseStream->close();
        m_responseStream.reset();
    }
    m_bodySource.reset();
    m_bodyBuffer = std::string();
    m_bodyCapacity = 0;
    m_responseBody.clear();
    m_statusProbe.clear();
}

// Both pointers must outlive the guard. A thread that already holds the flag must not make a
// second guard on it, as it would wait for itself forever.
BusyFlagGuard::BusyFlagGuard(CoreCriticalSectionBase* section, uint8_t* flag)
    : m_section(section)
    , m_flag(flag)
{
    while (true) {
        m_section->enter();
        // Test and set share one hold of the section, so two waiters cannot both find the flag
        // clear.
        if (*m_flag == 0) {
            *m_flag = 1;
            m_section->leave();
            return;
        }
        // The section is left before sleeping; the holder's destructor needs it to clear the flag.
        m_section->leave();
        sleepMilliseconds(20);
    }
}

BusyFlagGuard::~BusyFlagGuard()
{
    m_section->enter();
    *m_flag = 0;
    m_section->leave();
}
