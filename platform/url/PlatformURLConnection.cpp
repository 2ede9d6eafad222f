/*
 * Drives one HTTP exchange from either stream events or blocking reads and turns both into the
 * same delegate calls. open() builds the stream for the current request; takeHead() then judges an
 * answer's head, and may call open() again for a redirect, before body blocks go out and fail() or
 * finishLoading() ends the exchange once. A delegate call may destroy the connection, so m_alive
 * is copied before such calls to tell whether members may still be touched.
 */
#include "platform/url/PlatformURLConnection.h"

#include "host/net/HttpStream.h"
#include "host/net/UrlParts.h"
#include "host/runloop/RunLoop.h"
#include "platform/url/PlayerURLAdapter.h"
#include "platform/url/URLStreamResults.h"

#include <cstdlib>
#include <string>

namespace {

constexpr unsigned kStreamEvents = host::StreamEvent::kOpenCompleted | host::StreamEvent::kHasBytesAvailable |
                                   host::StreamEvent::kErrorOccurred | host::StreamEvent::kEndEncountered;
// Bytes read from the transport at a time.
constexpr size_t kReadBytes = 65536;

bool isRedirectStatus(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A Content-Length of decimal digits; -1 for none or anything else.
int64_t contentLengthOf(const host::HttpResponseHead& head)
{
    const host::HttpHeaderField* field = head.field("Content-Length");
    // Eighteen digits at most keep the sum below 10 to the 18th, inside int64_t, so the loop needs
    // no overflow test.
    if (!field || field->value.empty() || field->value.size() > 18)
        return -1;
    int64_t length = 0;
    for (const char c : field->value) {
        if (c < '0' || c > '9')
            return -1;
        length = length * 10 + (c - '0');
    }
    return length;
}

host::Nanoseconds secondsToNanoseconds(double seconds)
{
    // A day is the longest wait a request may ask for here.
    constexpr double kLongest = 86400;
    const double bounded = seconds > kLongest ? kLongest : seconds;
    return static_cast<host::Nanoseconds>(bounded * static_cast<double>(host::kNanosecondsPerSecond));
}

}  // namespace

PlatformURLConnection::PlatformURLConnection(std::shared_ptr<PlayerURLAdapter> delegate, PlatformURLRequest request)
    : m_delegate(std::move(delegate)), m_request(std::move(request)), m_alive(std::make_shared<bool>(true))
{
}

// m_alive is cleared before the close, so an event raised while the stream closes finds the flag
// false and does not enter an object being destroyed.
PlatformURLConnection::~PlatformURLConnection()
{
    *m_alive = false;
    if (m_stream)
        m_stream->close();
}

// Also serves redirects: an earlier stream is closed and the per-answer flags start afresh, while
// m_redirects keeps counting. In blocking mode the stream is merely created here and runBlocking()
// opens it, which is why m_opened stays false.
bool PlatformURLConnection::open()
{
    host::HttpStreamOptions options;
    options.followRedirects = false;
    options.idleTimeout = secondsToNanoseconds(m_request.timeoutSeconds > 0 ? m_request.timeoutSeconds
                                                                            : kDefaultTimeoutSeconds);
    if (m_request.handlesCookies) {
        options.cookieJar = PlayerURLAdapter::cookieJar();
        options.sendCookies = true;
    }
    options.hasLogin = m_delegate->loginToOffer(options.user, options.password);
    m_loginOffered = options.hasLogin;
    if (m_stream)
        m_stream->close();
    m_stream = host::HttpStream::create(m_request.http, std::move(options));
    m_headTaken = false;
    m_opened = false;
    if (m_blocking)
        return true;
    const std::shared_ptr<bool> alive = m_alive;
    // The client holds its own reference to the flag, so the test stays valid after the connection
    // has gone.
    m_stream->setClient(kStreamEvents, [this, alive](host::HttpStream&, unsigned event) {
        if (*alive)
            onStreamEvent(event);
    });
    m_opened = true;
    return m_stream->open(host::RunLoop::current());
}

bool PlatformURLConnection::start()
{
    m_blocking = false;
    return open();
}

void PlatformURLConnection::cancel()
{
    m_cancelled = true;
    if (m_stream)
        m_stream->close();
}

URLResponse PlatformURLConnection::responseOf(const host::HttpResponseHead& head) const
{
    URLResponse response;
    response.url = m_request.http.url;
    response.status = head.status;
    // A HEAD answer carries no body, so its Content-Length is not a count of bytes to come.
    response.expectedLength = m_request.http.method == "HEAD" ? -1 : contentLengthOf(head);
    response.fields = head.fields;
    return response;
}

bool PlatformURLConnection::takeHead(const host::HttpResponseHead& head)
{
    m_headTaken = true;
    const std::shared_ptr<bool> alive = m_alive;
    URLResponse response = responseOf(head);
    if (isRedirectStatus(head.status) && !head.location().empty()) {
        // Counts over the whole exchange: the 20th redirect is still followed, the 21st makes the
        // counter 21 and fails.
        if (++m_redirects > kMaxRedirects) {
            fail(URLStreamResult::kTooManyRedirects);
            return false;
        }
        if (std::optional<std::string> target = host::resolveUrlReference(m_request.http.url, head.location())) {
            // The delegate is shown a copy, so m_request stays as it was when the delegate answers
            // none.
            PlatformURLRequest next = m_request;
            next.http.url = *target;
            std::unique_ptr<PlatformURLRequest> answer = m_delegate->connectionWillSendRequest(*this, next, response);
            if (!*alive || m_cancelled)
                return false;
            if (answer) {
                m_request = std::move(*answer);
                if (!open())
                    fail(URLStreamResult::kUnsupportedUrl);
                return false;
            }
            // Not followed: the redirect's answer is the response.
        }
    }
    if (head.status == 401 && head.field("WWW-Authenticate")) {
        // The transport offered the stored login to the first challenge;
        // nothing answers this one.
        m_delegate->connectionDidReceiveAuthenticationChallenge(*this, response, m_loginOffered ? 1 : 0);
        if (!*alive || m_cancelled)
            return false;
        fail(URLStreamResult::kAuthenticationCancelled);
        return false;
    }
    m_delegate->connectionDidReceiveResponse(*this, std::move(response));
    return *alive && !m_cancelled;
}

// Reads until the transport has nothing more to give at present. The block takes over the buffer
// it is made from, so the buffer is freed here just when no block is made.
void PlatformURLConnection::readBody()
{
    const std::shared_ptr<bool> alive = m_alive;
    while (!m_cancelled && m_stream) {
        auto* buffer = static_cast<uint8_t*>(Krgc::systemAlloc(kReadBytes));
        const int64_t count = m_stream->read(buffer, kReadBytes);
        if (count <= 0) {
            Krgc::systemFree(buffer);
            return;
        }
        m_delegate->connectionDidReceiveData(*this, DataBlock(buffer, static_cast<int32_t>(count)));
        if (!*alive)
            return;
    }
}

// One event may carry several bits, so the order is head, bytes, then end or error: the response
// reaches the delegate before its data, and bytes that came with the end are delivered before the
// finish.
void PlatformURLConnection::onStreamEvent(unsigned event)
{
    if (hasEnded() || !m_stream)
        return;
    const std::shared_ptr<bool> alive = m_alive;
    if (!m_headTaken) {
        if (const host::HttpResponseHead* head = m_stream->responseHead()) {
            if (!takeHead(*head))
                return;
        }
    }
    if (event & host::StreamEvent::kHasBytesAvailable) {
        readBody();
        if (!*alive || hasEnded())
            return;
    }
    if (event & host::StreamEvent::kEndEncountered) {
        if (m_headTaken)
            finishLoading();
        else
            fail(URLStreamResult::kConnectionLost);
    } else if (event & host::StreamEvent::kErrorOccurred) {
        fail(URLStreamResult::forStreamError(m_stream->error()));
    }
}

void PlatformURLConnection::runBlocking(const std::function<bool()>& keepRunning)
{
    m_blocking = true;
    const std::shared_ptr<bool> alive = m_alive;
    if (!m_stream && !open()) {
        fail(URLStreamResult::kCannotMakeRequest);
        return;
    }
    while (!hasEnded() && keepRunning()) {
        if (!m_opened) {
            m_opened = true;
            // A failed open may still have brought a head, which is judged first: a followed
            // redirect goes round the loop with a new stream, while other cases end in fail()
            // unless the exchange has already ended.
            if (!m_stream->openAndWait()) {
                const host::HttpResponseHead* head = m_stream->responseHead();
                if (head && !m_headTaken && !takeHead(*head))
                    continue;
                if (!hasEnded())
                    fail(URLStreamResult::forStreamError(m_stream->error()));
                return;
            }
        }
        auto* buffer = static_cast<uint8_t*>(Krgc::systemAlloc(kReadBytes));
        const int64_t count = m_stream->read(buffer, kReadBytes);
        if (!m_headTaken) {
            if (const host::HttpResponseHead* head = m_stream->responseHead()) {
                // Bytes read along with this head belong to the answer being left and are dropped
                // with the buffer.
                if (!takeHead(*head)) {
                    Krgc::systemFree(buffer);
                    // A followed redirect opened the next answer.
                    continue;
                }
            }
        }
        if (count > 0) {
            m_delegate->connectionDidReceiveData(*this, DataBlock(buffer, static_cast<int32_t>(count)));
            if (!*alive)
                return;
            continue;
        }
        Krgc::systemFree(buffer);
        // Zero is the end of the stream and a negative count an error; an end before a head
        // arrived is a lost connection.
        if (count == 0 && m_headTaken)
            finishLoading();
        else
            fail(count == 0 ? URLStreamResult::kConnectionLost : URLStreamResult::forStreamError(m_stream->error()));
    }
}

// m_ended is set before the delegate is called, so a call back into this object cannot report a
// second ending. The delegate call comes last, as the delegate may destroy the connection in it.
void PlatformURLConnection::fail(int32_t code)
{
    if (hasEnded())
        return;
    m_ended = true;
    m_delegate->connectionDidFailWithError(*this, code);
}

void PlatformURLConnection::finishLoading()
{
    if (hasEnded())
        return;
    m_ended = true;
    m_delegate->connectionDidFinishLoading(*this);
}
