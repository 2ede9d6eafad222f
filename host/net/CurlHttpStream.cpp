#include "host/net/CurlHttpStream.h"

#include "host/net/CookieJar.h"
#include "host/net/CurlLoopDriver.h"
#include "host/net/UrlParts.h"
#include "host/runloop/RunLoop.h"
#include "host/runloop/Timer.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace host {

namespace {

std::atomic<uint64_t> g_nextHttpStreamId{0};

void initialiseCurlOnce()
{
    // A function's static is made once, and asking after it costs a load.
    [[maybe_unused]] static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
}

// Transfers that ended on this thread, reset to their first state and kept
// for the thread's next streams: making a transfer costs more than resetting
// one. A reset keeps only what the transport keeps across transfers of its
// own (its TLS session cache, which it consults only for the same peer under
// the same settings); the options, the header list and the callbacks go.
class IdleTransfers {
public:
    static constexpr size_t kKept = 4;

    IdleTransfers() = default;
    IdleTransfers(const IdleTransfers&) = delete;
    IdleTransfers& operator=(const IdleTransfers&) = delete;
    ~IdleTransfers()
    {
        for (CURL* easy : m_idle)
            curl_easy_cleanup(easy);
        m_idle.clear();
        t_gone = true;
    }

    // Null once the thread's keeper has gone (a stream closed by an object
    // that outlives the thread's own objects, as a static one does).
    static IdleTransfers* ofThisThread()
    {
        if (t_gone)
            return nullptr;
        thread_local IdleTransfers idle;
        return &idle;
    }

    static CURL* takeOne()
    {
        IdleTransfers* idle = ofThisThread();
        return idle ? idle->take() : curl_easy_init();
    }

    static void giveBackOne(CURL* easy)
    {
        if (IdleTransfers* idle = ofThisThread())
            idle->giveBack(easy);
        else
            curl_easy_cleanup(easy);
    }

private:
    CURL* take()
    {
        if (m_idle.empty())
            return curl_easy_init();
        CURL* easy = m_idle.back();
        m_idle.pop_back();
        return easy;
    }

    // The transfer is in no multi handle any more.
    void giveBack(CURL* easy)
    {
        if (m_idle.size() >= kKept) {
            curl_easy_cleanup(easy);
            return;
        }
        curl_easy_reset(easy);
        m_idle.push_back(easy);
    }

    static thread_local bool t_gone;
    std::vector<CURL*> m_idle;
};

thread_local bool IdleTransfers::t_gone = false;

bool methodSendsBody(const HttpRequest& request)
{
    return request.hasBody() || request.method == "POST" || request.method == "PUT" || request.method == "PATCH";
}

// How long a blocking wait may last before the host clock is read again: a
// virtual clock moves only when another thread advances it.
constexpr Nanoseconds kBlockingSlice = 20 * kNanosecondsPerMillisecond;

}  // namespace

// Requests are checked before the transport sees them, so whatever fails
// during a transfer (a server speaking something other than HTTP, a redirect
// to another scheme) is the peer's doing.
StreamError streamErrorForCurl(CURLcode code)
{
    switch (code) {
    case CURLE_OK:
        return StreamError::kNone;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return StreamError::kCannotResolve;
    case CURLE_COULDNT_CONNECT:
        return StreamError::kCannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
        return StreamError::kTimedOut;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
        return StreamError::kSecurity;
    case CURLE_TOO_MANY_REDIRECTS:
        return StreamError::kTooManyRedirects;
    case CURLE_READ_ERROR:
        return StreamError::kBodySource;
    default:
        return StreamError::kTransfer;
    }
}

std::unique_ptr<HttpStream> HttpStream::create(HttpRequest request, HttpStreamOptions options)
{
    return std::make_unique<CurlHttpStream>(std::move(request), std::move(options));
}

HttpStreamFactory defaultHttpStreamFactory()
{
    return [](HttpRequest request, HttpStreamOptions options) {
        return HttpStream::create(std::move(request), std::move(options));
    };
}

CurlHttpStream::CurlHttpStream(HttpRequest request, HttpStreamOptions options)
    : m_id(++g_nextHttpStreamId), m_request(std::move(request)), m_options(std::move(options)),
      m_alive(std::make_shared<bool>(true))
{
}

CurlHttpStream::~CurlHttpStream()
{
    close();
    *m_alive = false;
}

void CurlHttpStream::setClient(unsigned events, Client client)
{
    m_events = events;
    m_client = client ? std::make_shared<Client>(std::move(client)) : nullptr;
}

void CurlHttpStream::failBeforeStart(StreamError error, std::string text)
{
    m_error = error;
    m_errorText = std::move(text);
    m_done = true;
    m_endReported = true;  // nothing to tell: open() answers false
}

bool CurlHttpStream::prepare()
{
    initialiseCurlOnce();
    const std::string problem = checkHttpRequest(m_request);
    if (!problem.empty()) {
        failBeforeStart(StreamError::kInvalidRequest, problem);
        return false;
    }
    if (!parseHttpUrl(m_request.url)) {
        failBeforeStart(StreamError::kInvalidRequest, "the URL cannot be read");
        return false;
    }
    m_easy = IdleTransfers::takeOne();
    if (!m_easy) {
        failBeforeStart(StreamError::kTransfer, "the transport could not make a transfer");
        return false;
    }
    CURL* e = m_easy;
    curl_easy_setopt(e, CURLOPT_PRIVATE, this);
    curl_easy_setopt(e, CURLOPT_URL, m_request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, m_options.followRedirects ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(m_options.maxRedirects));

    // The header list, as given; then what stops the transport adding its
    // own fields.
    const bool sendsBody = methodSendsBody(m_request);
    // The request's own list, or a copy of it with the jar's cookies.
    HttpHeaderList withCookies;
    const HttpHeaderList* listedFields = &m_request.headers;
    if (m_options.sendCookies && m_options.cookieJar && !findHeaderField(m_request.headers, "Cookie")) {
        withCookies = m_request.headers;
        for (HttpHeaderField& cookie : m_options.cookieJar->headerFieldsForURL(m_request.url))
            withCookies.push_back(std::move(cookie));
        listedFields = &withCookies;
    }
    const HttpHeaderList& fields = *listedFields;
    auto appendLine = [this](const char* line) {
        curl_slist* grown = curl_slist_append(m_headerList, line);
        if (grown)
            m_headerList = grown;
        return grown != nullptr;
    };
    bool listed = true;
    // One line buffer for all the fields (the transport copies each line).
    std::string line;
    for (const HttpHeaderField& field : fields) {
        line.assign(field.name);
        if (field.value.empty()) {
            line += ';';
        } else {
            line += ": ";
            line += field.value;
        }
        listed &= appendLine(line.c_str());
    }
    if (!findHeaderField(fields, "Accept"))
        listed &= appendLine("Accept:");
    if (!findHeaderField(fields, "Expect"))
        listed &= appendLine("Expect:");
    if (sendsBody && !findHeaderField(fields, "Content-Type"))
        listed &= appendLine("Content-Type:");
    if (!listed) {
        failBeforeStart(StreamError::kTransfer, "the header list could not be made");
        return false;
    }
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, m_headerList);

    if (sendsBody) {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(m_request.bodyLength()));
        if (m_request.bodySource) {
            curl_easy_setopt(e, CURLOPT_READFUNCTION, &CurlHttpStream::onUploadBytes);
            curl_easy_setopt(e, CURLOPT_READDATA, this);
            curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, &CurlHttpStream::onUploadSeek);
            curl_easy_setopt(e, CURLOPT_SEEKDATA, this);
        } else {
            // A body in memory is sent from where the request keeps it (the
            // request lives as long as the stream): the transport puts a
            // small one in the same write as the head, and sends it again
            // itself for a redirect or a login that needs it again.
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, m_request.body.data());
        }
        // "POST" itself lets the transport turn it into GET on 301-303 when
        // redirects are followed; any other method is named as it is.
        if (m_request.method != "POST")
            curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m_request.method.c_str());
    } else if (m_request.method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (m_request.method != "GET") {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, m_request.method.c_str());
    }

    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &CurlHttpStream::onHeaderLine);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &CurlHttpStream::onBodyBytes);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &CurlHttpStream::onProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &CurlHttpStream::onConnected);
    curl_easy_setopt(e, CURLOPT_PREREQDATA, this);

    if (m_options.hasLogin) {
        curl_easy_setopt(e, CURLOPT_USERNAME, m_options.user.c_str());
        curl_easy_setopt(e, CURLOPT_PASSWORD, m_options.password.c_str());
        // More than one scheme: the login goes out only once the server
        // asks for it.
        curl_easy_setopt(e, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
    }

    // TLS: 1.2 or later, the peer and its name always verified.
    curl_easy_setopt(e, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_options.trust.caFile.empty()) {
        curl_easy_setopt(e, CURLOPT_CAINFO, m_options.trust.caFile.c_str());
        curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    }
    return true;
}

bool CurlHttpStream::open(RunLoop& loop)
{
    if (m_mode != Mode::kNone || m_closed)
        return false;
    m_mode = Mode::kRunLoop;
    if (!loop.isCurrent()) {
        failBeforeStart(StreamError::kInvalidRequest, "a stream opens on its own thread's run loop");
        return false;
    }
    if (!prepare())
        return false;
    m_driver = CurlLoopDriver::forLoop(loop);
    m_openedAt = m_lastActivity = Clock::now();
    if (!m_driver || !m_driver->add(*this)) {
        failBeforeStart(StreamError::kTransfer, "the transport refused the transfer");
        return false;
    }
    m_inMulti = true;
    armDeadlineTimer();
    return true;
}

bool CurlHttpStream::openAndWait()
{
    if (m_mode != Mode::kNone || m_closed)
        return false;
    m_mode = Mode::kBlocking;
    if (!prepare())
        return false;
    m_ownMulti = curl_multi_init();
    m_openedAt = m_lastActivity = Clock::now();
    if (!m_ownMulti || curl_multi_add_handle(m_ownMulti, m_easy) != CURLM_OK) {
        failBeforeStart(StreamError::kTransfer, "the transport refused the transfer");
        return false;
    }
    m_inMulti = true;
    while (!m_connected && !m_done)
        driveBlocking(kForever);
    return m_connected && (!m_done || m_error == StreamError::kNone || buffered() > 0);
}

StreamStatus CurlHttpStream::status()
{
    if (m_closed)
        return StreamStatus::kClosed;
    if (m_mode == Mode::kNone)
        return StreamStatus::kNotOpen;
    if (m_mode == Mode::kBlocking && !m_done)
        driveBlocking(0);
    if (m_done && buffered() == 0)
        return m_error == StreamError::kNone ? StreamStatus::kAtEnd : StreamStatus::kError;
    if (m_connected || buffered() > 0)
        return StreamStatus::kOpen;
    return StreamStatus::kOpening;
}

bool CurlHttpStream::hasBytesAvailable()
{
    if (m_closed)
        return false;
    if (m_mode == Mode::kBlocking && !m_done && buffered() == 0)
        driveBlocking(0);
    return buffered() > 0;
}

int64_t CurlHttpStream::read(void* out, size_t size)
{
    if (m_closed || m_mode == Mode::kNone)
        return -1;
    if (m_mode == Mode::kBlocking) {
        while (buffered() == 0 && !m_done)
            driveBlocking(kForever);
    }
    if (buffered() == 0 || size == 0) {
        if (!m_done)
            return 0;
        return m_error == StreamError::kNone ? 0 : -1;
    }
    const size_t count = std::min(size, buffered());
    std::memcpy(out, m_buffer.data() + m_readAt, count);
    m_readAt += count;
    if (m_readAt == m_buffer.size()) {
        m_buffer.clear();
        m_readAt = 0;
    } else if (m_readAt >= kBufferLowWater && m_readAt * 2 >= m_buffer.size()) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_readAt));
        m_readAt = 0;
    }
    if (m_paused && !m_done && buffered() < kBufferLowWater) {
        m_paused = false;
        // May hand over the held bytes at once (onBodyBytes).
        curl_easy_pause(m_easy, CURLPAUSE_CONT);
    }
    if (buffered() == 0 && m_done && m_mode == Mode::kRunLoop && m_driver)
        m_driver->markPending(*this);  // the end can now be told
    return static_cast<int64_t>(count);
}

void CurlHttpStream::close()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_deadlineTimer) {
        m_deadlineTimer->invalidate();
        m_deadlineTimer.reset();
    }
    detachFromMulti();
    if (m_driver) {
        m_driver->forget(*this);
        m_driver.reset();
    }
    if (m_ownMulti) {
        curl_multi_cleanup(m_ownMulti);
        m_ownMulti = nullptr;
    }
    if (m_easy) {
        IdleTransfers::giveBackOne(m_easy);
        m_easy = nullptr;
    }
    if (m_headerList) {
        curl_slist_free_all(m_headerList);
        m_headerList = nullptr;
    }
    m_buffer.clear();
    m_buffer.shrink_to_fit();
    m_readAt = 0;
    m_client.reset();
}

void CurlHttpStream::detachFromMulti()
{
    if (!m_inMulti)
        return;
    m_inMulti = false;
    if (m_mode == Mode::kRunLoop && m_driver)
        m_driver->detach(*this);
    else if (m_ownMulti)
        curl_multi_remove_handle(m_ownMulti, m_easy);
}

void CurlHttpStream::finish(StreamError error, std::string text)
{
    if (m_done)
        return;
    m_done = true;
    m_error = error;
    m_errorText = std::move(text);
    if (m_deadlineTimer) {
        m_deadlineTimer->invalidate();
        m_deadlineTimer.reset();
    }
    noteChange();
}

void CurlHttpStream::transferEnded(CURLcode result)
{
    detachFromMulti();
    StreamError error = m_callbackError != StreamError::kNone ? m_callbackError : streamErrorForCurl(result);
    std::string text = result == CURLE_OK ? std::string() : curl_easy_strerror(result);
    // The transport hands over whole header lines only, and refuses a line
    // above its own limit (CURL_MAX_HTTP_HEADER, 100 KB) as out of memory
    // before the head reader sees it: that line, too, is a head above the
    // bound.
    if (m_callbackError == StreamError::kNone && result == CURLE_OUT_OF_MEMORY && !m_headReader.finalHead())
        m_callbackError = error = StreamError::kHeadTooLarge;
    if (error == StreamError::kNone && !m_headReader.finalHead()) {
        error = StreamError::kTransfer;
        text = "no response head arrived";
    }
    if (m_callbackError == StreamError::kHeadTooLarge)
        text = "the response head exceeds " + std::to_string(HttpHeadReader::kMaxHeadBytes) + " bytes";
    finish(error, std::move(text));
}

void CurlHttpStream::abortTransfer(StreamError error, std::string text)
{
    if (m_done)
        return;
    detachFromMulti();
    finish(error, std::move(text));
}

void CurlHttpStream::noteChange()
{
    if (m_mode == Mode::kRunLoop && m_driver && !m_closed)
        m_driver->markPending(*this);
}

unsigned CurlHttpStream::nextEvent()
{
    if (m_closed)
        return StreamEvent::kNone;
    if (m_connected && !m_openReported) {
        m_openReported = true;
        return StreamEvent::kOpenCompleted;
    }
    if (m_bytesPending) {
        m_bytesPending = false;
        if (buffered() > 0)
            return StreamEvent::kHasBytesAvailable;
    }
    if (m_done && !m_endReported && buffered() == 0) {
        m_endReported = true;
        return m_error == StreamError::kNone ? StreamEvent::kEndEncountered : StreamEvent::kErrorOccurred;
    }
    return StreamEvent::kNone;
}

void CurlHttpStream::deliverEvents()
{
    const std::shared_ptr<bool> alive = m_alive;
    for (;;) {
        const unsigned event = nextEvent();
        if (event == StreamEvent::kNone)
            return;
        if (!(m_events & event) || !m_client)
            continue;
        const std::shared_ptr<Client> client = m_client;
        (*client)(*this, event);
        if (!*alive)
            return;
    }
}

uint64_t CurlHttpStream::nextDeadline() const
{
    uint64_t deadline = UINT64_MAX;
    if (!m_connected && m_options.connectTimeout > 0)
        deadline = std::min(deadline, addSaturating(m_openedAt, m_options.connectTimeout));
    if (m_options.transferTimeout > 0)
        deadline = std::min(deadline, addSaturating(m_openedAt, m_options.transferTimeout));
    if (m_options.idleTimeout > 0)
        deadline = std::min(deadline, addSaturating(m_lastActivity, m_options.idleTimeout));
    return deadline;
}

bool CurlHttpStream::abortIfPastDeadline()
{
    if (m_done)
        return false;
    const uint64_t now = Clock::now();
    if (now < nextDeadline())
        return false;
    const char* which = !m_connected && m_options.connectTimeout > 0
                                && now >= addSaturating(m_openedAt, m_options.connectTimeout)
                            ? "the connection was not made in time"
                            : "the transfer timed out";
    abortTransfer(StreamError::kTimedOut, which);
    return true;
}

void CurlHttpStream::armDeadlineTimer()
{
    if (m_deadlineTimer) {
        m_deadlineTimer->invalidate();
        m_deadlineTimer.reset();
    }
    if (m_done || m_mode != Mode::kRunLoop)
        return;
    const uint64_t deadline = nextDeadline();
    if (deadline == UINT64_MAX)
        return;
    const uint64_t now = Clock::now();
    const Nanoseconds wait = deadline > now ? static_cast<Nanoseconds>(deadline - now) : 0;
    m_deadlineTimer = Timer::schedule(m_driver->loop(), wait, false, [this](Timer&) {
        m_deadlineTimer.reset();
        if (!abortIfPastDeadline())
            armDeadlineTimer();  // activity moved the deadline on
    });
}

void CurlHttpStream::driveBlocking(Nanoseconds maxWait)
{
    if (m_done || !m_ownMulti)
        return;
    if (abortIfPastDeadline())
        return;
    auto perform = [this] {
        int running = 0;
        curl_multi_perform(m_ownMulti, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(m_ownMulti, &left)) {
            if (message->msg == CURLMSG_DONE)
                transferEnded(message->data.result);
        }
    };
    const size_t before = buffered();
    const bool wasConnected = m_connected;
    perform();
    if (m_done || maxWait <= 0 || buffered() != before || m_connected != wasConnected)
        return;
    Nanoseconds wait = std::min(maxWait, kBlockingSlice);
    const uint64_t deadline = nextDeadline();
    const uint64_t now = Clock::now();
    if (deadline != UINT64_MAX)
        wait = std::min(wait, deadline > now ? static_cast<Nanoseconds>(deadline - now) : Nanoseconds(0));
    curl_multi_poll(m_ownMulti, nullptr, 0, static_cast<int>(wait / kNanosecondsPerMillisecond), nullptr);
    perform();
}

size_t CurlHttpStream::onHeaderLine(char* data, size_t size, size_t count, void* self)
{
    auto* stream = static_cast<CurlHttpStream*>(self);
    const size_t length = size * count;
    stream->m_lastActivity = Clock::now();
    if (!stream->m_headReader.feed(std::string_view(data, length))) {
        stream->m_callbackError = stream->m_headReader.failure() == HttpHeadReader::Failure::kTooLarge
                                      ? StreamError::kHeadTooLarge
                                      : StreamError::kTransfer;
        return 0;  // the transport stops
    }
    if (stream->m_headReader.completeHeads() != stream->m_headsSeen) {
        stream->m_headsSeen = stream->m_headReader.completeHeads();
        const HttpResponseHead* head = stream->m_headReader.finalHead();
        if (head && stream->m_options.cookieJar) {
            char* url = nullptr;
            curl_easy_getinfo(stream->m_easy, CURLINFO_EFFECTIVE_URL, &url);
            stream->m_options.cookieJar->setCookiesFromResponse(url ? url : stream->m_request.url, head->fields,
                                                                stream->m_options.mainDocumentUrl);
        }
    }
    return length;
}

size_t CurlHttpStream::onBodyBytes(char* data, size_t size, size_t count, void* self)
{
    auto* stream = static_cast<CurlHttpStream*>(self);
    const size_t length = size * count;
    if (stream->buffered() >= kBufferHighWater) {
        stream->m_paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    stream->m_buffer.insert(stream->m_buffer.end(), data, data + length);
    stream->m_bytesReceived += static_cast<int64_t>(length);
    stream->m_lastActivity = Clock::now();
    stream->m_bytesPending = true;
    stream->noteChange();
    return length;
}

size_t CurlHttpStream::onUploadBytes(char* buffer, size_t size, size_t count, void* self)
{
    auto* stream = static_cast<CurlHttpStream*>(self);
    const size_t room = size * count;
    stream->m_lastActivity = Clock::now();
    // Only a body source is read through here.
    const int64_t got = stream->m_request.bodySource->read(buffer, room);
    if (got < 0 || static_cast<uint64_t>(got) > room) {
        stream->m_callbackError = StreamError::kBodySource;
        return CURL_READFUNC_ABORT;
    }
    return static_cast<size_t>(got);
}

int CurlHttpStream::onUploadSeek(void* self, curl_off_t offset, int origin)
{
    auto* stream = static_cast<CurlHttpStream*>(self);
    if (offset != 0 || origin != SEEK_SET)
        return CURL_SEEKFUNC_CANTSEEK;
    return stream->m_request.bodySource->rewind() ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_CANTSEEK;
}

int CurlHttpStream::onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
{
    auto* stream = static_cast<CurlHttpStream*>(self);
    if (uploaded != stream->m_bytesWritten.load(std::memory_order_relaxed)) {
        stream->m_bytesWritten.store(uploaded, std::memory_order_relaxed);
        stream->m_lastActivity = Clock::now();
    }
    return 0;
}

int CurlHttpStream::onConnected(void* self, char*, char*, int, int)
{
    auto* stream = static_cast<CurlHttpStream*>(self);
    if (!stream->m_connected) {
        stream->m_connected = true;
        stream->m_lastActivity = Clock::now();
        stream->noteChange();
    }
    return CURL_PREREQFUNC_OK;
}

}  // namespace host
