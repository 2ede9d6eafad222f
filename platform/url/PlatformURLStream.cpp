/*
 * Loads a URL from a movie built into the player, from a local file or over the network, and
 * reports through onStart(), onResponse(), onData() and finishLoad() or failLoad(). Small or
 * synchronous file reads run inside the starting call; a larger file gets a reader thread that
 * posts messages. A network load runs through PlatformURLConnection and a shared adapter, and its
 * results end in responseReceived(), dataReceived() and the handlers after them. The queueNotFull
 * monitor bounds the blocks waiting for delivery, and setCanDelete(false) holds the stream while
 * an asynchronous transfer is under way.
 */
#include "platform/url/PlatformURLStream.h"

#include "host/net/UrlParts.h"
#include "host/runloop/RunLoop.h"
#include "platform/url/PlatformURLConnection.h"
#include "platform/url/PlayerURLAdapter.h"
#include "platform/url/URLStreamPlayerServices.h"
#include "platform/url/URLStreamResults.h"
#include "platform/url/UrlStreamSecurity.h"
#include "player/foundation/platform/CorePlayerServices.h"
#include "player/foundation/platform/HttpHeaders.h"
#include "player/foundation/text/CStringCopy.h"
#include "player/foundation/text/CStringMatch.h"
#include "player/foundation/text/TextEncoding.h"
#include "player/foundation/text/Utf8.h"
#include "player/security/OSXFileManager.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityDecisionCallout.h"
#include "vm/gc/SystemAlloc.h"

#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// The largest file an "app:" or "app-storage:" URL reads: the application's
// own files are read whole by the player, and a bundle file above this is
// refused rather than held in memory.
constexpr int64_t kMaxApplicationFileBytes = int64_t{256} * 1024 * 1024;
// A canonical local path is at most this long.
constexpr size_t kMaxCanonicalPath = 1024;

bool isApplicationKind(int32_t kind)
{
    return kind == UrlResolution::kProtocolApp || kind == UrlResolution::kProtocolAppStorage;
}

bool isLocalKind(int32_t kind)
{
    return kind == UrlResolution::kProtocolFile || isApplicationKind(kind);
}

// Whether the bytes are valid UTF-8 (no overlong forms, no truncated
// sequences, nothing above U+10FFFF).
bool isValidUtf8(const char* text)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(text);
    const uint8_t* end = bytes + std::strlen(text);
    while (bytes < end) {
        if (*bytes < 0x80) {
            ++bytes;
            continue;
        }
        const Utf8Sequence sequence = decodeUtf8Sequence(bytes, end);
        // The value is checked besides the decoder's answer: surrogates, U+D800 to U+DFFF, have no
        // place in UTF-8, and a byte above 0x7F cannot stand for a one-byte sequence.
        if (sequence.kind != Utf8Sequence::Kind::Decoded || sequence.length < 2 || sequence.length > 4 ||
            sequence.value > 0x10FFFF || (sequence.value >= 0xD800 && sequence.value <= 0xDFFF))
            return false;
        bytes += sequence.length;
    }
    return true;
}

bool isSchemeChar(char c, bool first)
{
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first)
        return letter;
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

void appendEscaped(std::string& out, uint8_t byte)
{
    static const char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 15];
}

// An absolute URL of the text: a scheme, ":" and the rest, the bytes
// outside printable ASCII and the characters a URL cannot hold escaped.
// latin1 reads bytes above 0x7F as ISO Latin-1 characters (escaped as their
// UTF-8 form), else as the UTF-8 bytes they are. False when the text has no
// scheme or holds a control character.
bool absoluteUrlOf(const char* text, bool latin1, std::string& out)
{
    size_t scheme = 0;
    while (text[scheme] && isSchemeChar(text[scheme], scheme == 0))
        ++scheme;
    // A relative name such as "movie.swf" scans as scheme characters up to its end, but no colon
    // follows, so it is refused.
    if (scheme == 0 || text[scheme] != ':')
        return false;
    out.clear();
    for (const char* p = text; *p; ++p) {
        const auto byte = static_cast<uint8_t>(*p);
        if (byte < 0x20 || byte == 0x7F)
            return false;
        if (byte >= 0x80) {
            if (latin1) {
                // The two-byte UTF-8 form: 0xE9 gives 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9, so
                // %C3%A9 is written.
                appendEscaped(out, static_cast<uint8_t>(0xC0 | (byte >> 6)));
                appendEscaped(out, static_cast<uint8_t>(0x80 | (byte & 0x3F)));
            } else {
                appendEscaped(out, byte);
            }
        } else if (std::strchr(" \"<>\\^`{|}", *p)) {
            // The percent sign is not in the set, so an escape already in the text, such as %20,
            // is not escaped again to %2520.
            appendEscaped(out, byte);
        } else {
            out += *p;
        }
    }
    return true;
}

// A field name the request can carry: an HTTP token.
bool isTokenName(const std::string& name)
{
    if (name.empty())
        return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
        // strchr also finds the string's terminating zero, so a NUL inside the name would pass
        // without the second test.
        if (!ok || c == '\0')
            return false;
    }
    return true;
}

// A CR or LF inside a value would end its header line early and start another, so callers leave
// out a value that holds one; a tab is allowed in a header value.
bool hasControlCharacter(const std::string& value)
{
    for (const char c : value) {
        if (static_cast<uint8_t>(c) < 0x20 && c != '\t')
            return true;
    }
    return false;
}

bool startsWithNoCase(const char* text, const char* prefix)
{
    return text && matchPrefixNoCase(text, prefix) != nullptr;
}

// The referrer rule: the requested URL and the context's both secure, or a
// context of the web or of the application.
bool referrerAllowed(const char* requestedUrl, const char* contextUrl)
{
    // An https context with an http request fails both tests, since "http:" does not match the
    // start of "https:", so a secure page's URL is not sent with a plain request.
    if (startsWithNoCase(requestedUrl, "https:") && startsWithNoCase(contextUrl, "https:"))
        return true;
    return startsWithNoCase(contextUrl, "http:") || startsWithNoCase(contextUrl, "app:") ||
           startsWithNoCase(contextUrl, "app-storage:");
}

// The conditional request headers that switch the cache off.
bool isConditionalHeader(const std::string& name)
{
    for (const char* conditional :
         {"If-None-Match", "If-Modified-Since", "If-Match", "If-Range", "If-Unmodified-Since", "Range"}) {
        if (equalsNoCase(name.c_str(), conditional))
            return true;
    }
    return false;
}

// The file URL text the second route reads a path from: a "file://" or
// "file://localhost" prefix is written as "file://" followed by the rest
// (with a "/" between them unless the rest begins with one); any other text
// as it stands.
std::string fileUrlTextOf(const char* text)
{
    const char* rest = matchPrefixNoCase(text, "file://localhost");
    if (!rest)
        rest = matchPrefixNoCase(text, "file://");
    if (!rest)
        return text;
    std::string out = "file://";
    if (*rest != '/')
        out += '/';
    out += rest;
    return out;
}

// A path made absolute against the current directory, as the platform's
// file-system URL reads it back; false above kMaxCanonicalPath bytes.
bool canonicalLocalPath(const std::string& path, std::string& out)
{
    if (path.empty())
        return false;
    out = path;
    if (path.front() != '/') {
        char directory[kMaxCanonicalPath + 1];
        if (!getcwd(directory, sizeof directory))
            return false;
        out = std::string(directory) + "/" + path;
    }
    return out.size() <= kMaxCanonicalPath;
}

}  // namespace

PlatformURLStream::OpenCounts& PlatformURLStream::openCounts()
{
    static OpenCounts counts;
    return counts;
}

PlatformURLStream::PlatformURLStream(URLStreamPlayerServices* player) : URLStream(player)
{
    // A function-local static runs the lambda once for the process, on the thread that builds the
    // first stream.
    static const bool mainThreadRecorded = [] {
        PlayerURLAdapter::_setupMainThread();
        return true;
    }();
    (void)mainThreadRecorded;
}

// The order matters: the connection is cancelled first, then the adapter is cleared, because a
// synchronous transfer shares it and may outlast this reference; the threads are waited for after
// that.
PlatformURLStream::~PlatformURLStream() noexcept
{
    cancelConnection();
    m_request.reset();
    if (m_adapter) {
        m_adapter->clearAdapter();
        m_adapter.reset();
    }
    m_responseUrl.clear();
    // The threads wait (up to their time-out) for a function still running.
    m_connectionThreads.clear();
    if (m_file) {
        delete m_file;
        m_file = nullptr;
    }
}

// The reader's setCanDelete(true) comes shortly before its function returns, so the flag alone is
// not enough: the thread object must not be destroyed while the thread still runs.
bool PlatformURLStream::isDeletable() const
{
    return NetworkASync::isDeletable() && !(m_fileTransfer && m_readerThread.isRunning());
}

int32_t PlatformURLStream::messagesQueued()
{
    MonitorScope<QueueState> scope(queueNotFull);
    return queueNotFull.state.messagesQueued;
}

// ---- The start

bool PlatformURLStream::beginTransfer(bool start)
{
    // A built-in movie goes before the other sources, so its URL is not read from disk or fetched.
    // Only the network path uses start; the other two call onStart() themselves.
    uint32_t length = 0;
    if (const uint8_t* bytes = m_player ? m_player->findEmbeddedMovie(m_currentUrl.url(), &length) : nullptr)
        return beginEmbedded(bytes, length);
    if (isLocalKind(m_currentUrl.m_protocol))
        return beginLocalFile();
    return beginNetwork(start);
}

bool PlatformURLStream::beginEmbedded(const uint8_t* bytes, uint32_t length)
{
    openCounts().embeddedMovies.fetch_add(1, std::memory_order_relaxed);
    // One block holds the whole movie; a movie too large for one block is
    // refused.
    if (length > static_cast<uint32_t>(INT32_MAX) || !onStart()) {
        failLoad();
        return false;
    }
    onResponse(static_cast<int32_t>(length));
    onData(bytes, static_cast<int32_t>(length));
    finishLoad();
    return true;
}

// Tries the path part as a colon path first, then the whole URL as a file URL; the first that
// exists wins. False means the URL has no path text, while a file not found is true with found
// left false, which the caller turns into failLoad().
bool PlatformURLStream::localFilePath(const UrlResolution& url, std::string& path, bool& found)
{
    found = false;
    const char* pathText = url.m_path.buffer();
    if (!pathText)
        return false;
    std::string utf8 = pathText;
    const CorePlayerServices* messages = m_player->urlStreamMessagePlayer();
    // For versions up to 5 the path text is taken as system code page bytes and converted; a
    // failed conversion leaves an empty path. The result is copied before its buffer is freed.
    if (messages && messages->currentVersion() <= 5) {
        char* converted = textToNewUtf8(pathText, kEncodingSystemCodePage);
        utf8 = converted ? converted : "";
        Krgc::systemFreeIfSet(converted);
    }
    OSXFileManager* files = m_player->streamFileManager();
    if (!files)
        return true;
    // The path part as a colon path.
    ZinthFileString colonPath;
    colonPath.assignUtf8(utf8.c_str());
    ZinthFileString posix;
    if (OSXFileManager::colonPathToPosixPath(colonPath, posix) && files->exists(posix)) {
        path = posix.utf8() ? posix.utf8() : "";
        found = !path.empty();
        return true;
    }
    // The URL text as a file URL.
    const std::string fileUrl = fileUrlTextOf(url.url());
    ZinthString native;
    std::string canonical;
    if (!files->urlToPath(fileUrl.c_str(), native, false, false) || !native.buffer() ||
        !canonicalLocalPath(native.buffer(), canonical))
        return true;
    ZinthFileString candidate;
    candidate.assignUtf8(canonical.c_str());
    if (files->exists(candidate)) {
        path = canonical;
        found = true;
    }
    return true;
}

bool PlatformURLStream::beginLocalFile()
{
    if (!checkFinalURL(m_currentUrl.url()))
        return false;
    // An "app:" or "app-storage:" URL reads the file of its native path; one
    // the player does not map (a path leaving its root) reads nothing.
    UrlResolution mapped;
    const bool application = isApplicationKind(m_currentUrl.m_protocol);
    const bool isMapped = m_player->resolveNativePathUrl(m_currentUrl, mapped);
    if (application && !isMapped) {
        failLoad();
        return false;
    }
    std::string path;
    bool found = false;
    if (!localFilePath(isMapped ? mapped : m_currentUrl, path, found))
        return false;
    OSXFileManager* files = m_player->streamFileManager();
    // Owned here until readLocalFile() answers kOnThread, after which the reader thread deletes
    // it; the other ways out delete it themselves.
    IZinthFileReadOnly* file = nullptr;
    if (found && files) {
        ZinthFileString filePath;
        filePath.assignUtf8(path.c_str());
        file = files->openForReading(filePath);
    }
    if (!file) {
        failLoad();
        return false;
    }
    openCounts().localFiles.fetch_add(1, std::memory_order_relaxed);
    if (!onStart()) {
        delete file;
        failLoad();
        return false;
    }
    int64_t size = 0;
    if (!file->getSize(&size) || size < 0 || (application && size > kMaxApplicationFileBytes)) {
        delete file;
        failLoad();
        return false;
    }
    if (size != 0)
        onResponse(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(size))));
    switch (readLocalFile(file, size)) {
    case LocalRead::kOnThread:
        return true;
    case LocalRead::kDone:
        delete file;
        finishLoad();
        return true;
    case LocalRead::kFailed:
        break;
    }
    delete file;
    failLoad();
    return false;
}

// A file larger than kBlockBytes goes to the reader thread when the stream is asynchronous;
// otherwise it is read to its end before this returns.
PlatformURLStream::LocalRead PlatformURLStream::readLocalFile(IZinthFileReadOnly* file, int64_t size)
{
    if (size > kBlockBytes && !m_synchronous) {
        // Set before the start, since the thread may run at once and reads m_file. If the start
        // fails they are undone, so that the caller's delete is the sole one and the destructor
        // finds no file.
        m_file = file;
        m_fileTransfer = true;
        setCanDelete(false);
        openCounts().readerThreads.fetch_add(1, std::memory_order_relaxed);
        if (m_readerThread.start(&PlatformURLStream::readerMain, this, 0))
            return LocalRead::kOnThread;
        m_file = nullptr;
        m_fileTransfer = false;
        setCanDelete(true);
        return LocalRead::kFailed;
    }
    auto* buffer = static_cast<uint8_t*>(Krgc::systemAlloc(kBlockBytes));
    LocalRead result = LocalRead::kDone;
    for (;;) {
        int32_t count = 0;
        if (!file->read(buffer, kBlockBytes, &count) || count < 0) {
            result = LocalRead::kFailed;
            break;
        }
        onData(buffer, count);
        // A stream closed meanwhile takes nothing more.
        if (count == 0 || isClosed())
            break;
    }
    Krgc::systemFree(buffer);
    return result;
}

// ---- The reader thread

void PlatformURLStream::readerMain(void* stream)
{
    static_cast<PlatformURLStream*>(stream)->readFileRounds();
}

// Runs on the reader thread. Each block gets its own buffer, because the DataBlock carries it to
// the owning thread. An error or finish message is posted after the last block, so messages go out
// in the order of the file.
void PlatformURLStream::readFileRounds()
{
    IZinthFileReadOnly* file = m_file;
    for (;;) {
        // A closed stream takes nothing more: the reader ends at once
        // instead of reading on to the end of the file.
        if (isClosed())
            break;
        auto* buffer = static_cast<uint8_t*>(Krgc::systemAlloc(kBlockBytes));
        int32_t count = 0;
        if (!file->read(buffer, kBlockBytes, &count) || count < 0) {
            Krgc::systemFree(buffer);
            postMessage(new NotifyErrorMessage(URLStreamResult::kFileReadFailed));
            break;
        }
        if (count == 0) {
            Krgc::systemFree(buffer);
            postMessage(new NotifyFinishedLoadingMessage);
            break;
        }
        postDataBlock(DataBlock(buffer, count));
    }
    // m_file is cleared before the stream becomes deletable, or the destructor would delete the
    // same file again.
    delete file;
    m_file = nullptr;
    // The last touch of the stream: once finished, it may be deleted.
    setCanDelete(true);
}

// Blocks of a synchronous stream, and those posted from the main thread, neither wait nor count.
// The flag travels with the message, so that deliverData() takes off just what was added here.
void PlatformURLStream::postDataBlock(DataBlock data)
{
    const bool counted = !m_synchronous && !host::RunLoop::isMainThread();
    if (counted) {
        // A reader waits with its next block already read: once woken it
        // posts at once and reads the following block while the owning
        // thread delivers.
        MonitorScope<QueueState> scope(queueNotFull);
        // Tested again after each wake, as shutdown() also wakes waiters. The test and the
        // increment share one hold of the monitor, so two posters cannot both take the last place.
        while (queueNotFull.state.messagesQueued >= kMaxQueuedBlocks && !isClosed())
            queueNotFull.wait();
        // A stream closed meanwhile takes nothing more.
        if (isClosed())
            return;
        ++queueNotFull.state.messagesQueued;
    }
    auto* message = new NotifyDataMessage(std::move(data), counted);
    if (m_adapter)
        m_adapter->sendAsyncMessage(message);
    else
        postMessage(message);
}

// Wakes a reader held in postDataBlock(), which then tests isClosed() again; without the wake it
// could wait for deliveries that no longer come.
void PlatformURLStream::shutdown()
{
    abortTransfer();
    MonitorScope<QueueState> scope(queueNotFull);
    queueNotFull.notifyAll();
}

// ---- The network

double PlatformURLStream::timeoutForApiVersion() const
{
    // Zero means that no time-out is asked for, and the connection then uses its 60-second
    // default. The idle time-out is divided by 1000, so 30000 gives 30 seconds.
    const int32_t version = m_player ? m_player->streamApiVersion() : 0;
    if (version >= kApiVersionHourTimeoutFirst && version <= kApiVersionHourTimeoutLast)
        return kHourTimeoutSeconds;
    if (version >= kApiVersionIdleTimeout && m_idleTimeoutSet)
        return m_idleTimeout / 1000;
    return 0;
}

bool PlatformURLStream::beginNetwork(bool start)
{
    if (start)
        onStart();
    // A stream the start closed (the player refused its target) sends
    // nothing.
    if (isClosed())
        return false;
    const std::string text = m_currentUrl.requestText();
    if (createRequest(text.c_str()) != URLStreamResult::kSuccess)
        return false;
    // These act on the request createRequest() has just built, and startConnection() copies it, so
    // they must run between the two.
    setMethod(m_method);
    configureHeaders(*m_request);
    setBody(m_postData, m_postDataLength);
    return startConnection() == URLStreamResult::kSuccess;
}

int32_t PlatformURLStream::createRequest(const char* urlText)
{
    if (!urlText || !isValidUtf8(urlText))
        return URLStreamResult::kCannotMakeRequest;
    std::string absolute;
    if (!absoluteUrlOf(urlText, false, absolute) && !absoluteUrlOf(urlText, true, absolute))
        return URLStreamResult::kNoAbsoluteUrl;
    // An earlier exchange may still hold the old adapter, so it is cleared before a new one takes
    // its place.
    if (m_adapter)
        m_adapter->clearAdapter();
    m_adapter = std::make_shared<PlayerURLAdapter>(this, m_synchronous, m_backgroundThread);
    m_request = std::make_unique<PlatformURLRequest>();
    m_request->http.url = absolute;
    // The host transport keeps no cache of its own: nothing to switch off.
    m_request->handlesCookies = m_manageCookies;
    const double timeout = timeoutForApiVersion();
    if (timeout > 0)
        setTimeout(timeout);
    if (m_userName.length() > 0)
        m_adapter->setCredentialsWithUser(m_userName.buffer(), m_password.buffer() ? m_password.buffer() : "");
    return URLStreamResult::kSuccess;
}

int32_t PlatformURLStream::setTimeout(double seconds)
{
    if (m_request)
        m_request->timeoutSeconds = seconds;
    return 0;
}

void PlatformURLStream::addRequestHeader(PlatformURLRequest& request, const char* name, const char* value)
{
    if (!name || !value)
        return;
    request.http.headers.push_back({name, value});
}

void PlatformURLStream::setRequestHeader(PlatformURLRequest& request, const char* name, const char* value)
{
    if (!name || !value)
        return;
    host::HttpHeaderList& fields = request.http.headers;
    bool replaced = false;
    // The first match takes the value and later ones are erased: with A: 1, B: 2, a: 3, setting A
    // to 9 leaves A: 9, B: 2. erase() answers the next field, so that branch does not advance.
    for (auto field = fields.begin(); field != fields.end();) {
        if (!host::headerNamesEqual(field->name, name)) {
            ++field;
            continue;
        }
        if (replaced) {
            field = fields.erase(field);
            continue;
        }
        field->value = value;
        replaced = true;
        ++field;
    }
    if (!replaced)
        fields.push_back({name, value});
}

int32_t PlatformURLStream::setMethod(const char* method)
{
    if (m_request && method)
        m_request->http.method = method;
    return 0;
}

int32_t PlatformURLStream::setBody(const void* bytes, uint32_t length)
{
    if (!m_request)
        return 0;
    if (bytes && length > 0)
        m_request->http.body.assign(static_cast<const char*>(bytes), length);
    else
        m_request->http.body.clear();
    return 0;
}

void PlatformURLStream::setRequest(std::unique_ptr<PlatformURLRequest> request)
{
    m_request = std::move(request);
}

// Asynchronous success means the exchange has started. Synchronous success means the transfer was
// handed to a thread and waited for, whatever its outcome.
int32_t PlatformURLStream::startConnection()
{
    if (!m_request || !m_adapter)
        return URLStreamResult::kCannotMakeRequest;
    openCounts().connections.fetch_add(1, std::memory_order_relaxed);
    if (!m_synchronous) {
        // The hold comes before start() and is given back when nothing was started, since start()
        // then reports nothing that could end it.
        setCanDelete(false);
        auto connection = std::make_unique<PlatformURLConnection>(m_adapter, *m_request);
        if (!connection->start()) {
            setCanDelete(true);
            return URLStreamResult::kCannotMakeRequest;
        }
        m_connection = std::move(connection);
        return URLStreamResult::kSuccess;
    }
    if (m_backgroundThread)
        m_adapter->setUpThreadingSupport();
    m_adapter->setIsRunning(true);
    auto* transfer = new PlayerURLAdapter::SynchronousTransfer{m_adapter, *m_request};
    m_connectionThreads.push_back(std::make_unique<TSafeThread>());
    // The started thread takes over the transfer; when it cannot start, the transfer is still
    // owned here.
    if (!m_connectionThreads.back()->start(&PlayerURLAdapter::bkgSynchronousThread, transfer, 0)) {
        delete transfer;
        m_adapter->setIsRunning(false);
        return URLStreamResult::kCannotMakeRequest;
    }
    m_adapter->waitForSynchronousTransfer();
    return URLStreamResult::kSuccess;
}

// Gives back the hold just when there was an asynchronous connection: a stream reading a file
// keeps its hold until its reader thread lets go.
void PlatformURLStream::cancelConnection()
{
    if (!m_synchronous && m_connection) {
        m_connection->cancel();
        m_connection.reset();
        setCanDelete(true);
    }
    m_connection.reset();
}

void PlatformURLStream::restartHTTP()
{
    const std::string text = m_currentUrl.requestText();
    if (createRequest(text.c_str()) != URLStreamResult::kSuccess)
        return;
    setMethod(m_method);
    configureHeaders(*m_request);
    setBody(m_postData, m_postDataLength);
    startConnection();
}

// Goes on after a redirect has been decided. A refusal, or a false answer from
// adjustMethodForRedirect(), gives back the hold and sends nothing. That call needs the redirect's
// status, so m_httpStatus is cleared after it, and it runs before setMethod(), so a method it
// changes is the one sent.
bool PlatformURLStream::resumeTransfer(bool allowed)
{
    if (!allowed) {
        setCanDelete(true);
        return true;
    }
    const bool follow = adjustMethodForRedirect(static_cast<int32_t>(m_httpStatus));
    m_httpStatus = 0;
    if (!follow) {
        setCanDelete(true);
        return true;
    }
    const std::string text = m_currentUrl.requestText();
    if (createRequest(text.c_str()) != URLStreamResult::kSuccess)
        return true;
    setMethod(m_method);
    configureHeaders(*m_request);
    setBody(m_postData, m_postDataLength);
    return startConnection() == URLStreamResult::kSuccess;
}

// ---- The request's headers

void PlatformURLStream::configureHeaders(PlatformURLRequest& request)
{
    // The stored text holds a bare content type on its first line and "Name: value" lines after
    // it. From "text/xml", "X-A: 1", "Referer: b" come a Content-Type (with post data or
    // m_forceContentType), an added X-A and a referrer kept aside for configureReferrer().
    bool cache = m_useCache;
    bool referrerRequested = false;
    std::string requestedReferrer;
    if (m_requestHeaders) {
        const char* text = m_requestHeaders;
        const size_t firstEnd = std::strcspn(text, "\r\n");
        if (m_postData || m_forceContentType) {
            const std::string type(text, firstEnd);
            setRequestHeader(request, "Content-Type", type.c_str());
        }
        const char* p = text + firstEnd;
        while (*p) {
            while (*p == '\r' || *p == '\n')
                ++p;
            const size_t lineLength = std::strcspn(p, "\r\n");
            const std::string line(p, lineLength);
            p += lineLength;
            const size_t colon = line.find(':');
            if (line.empty() || colon == std::string::npos)
                continue;
            const std::string name = line.substr(0, colon);
            size_t valueStart = colon + 1;
            while (valueStart < line.size() && (line[valueStart] == ' ' || line[valueStart] == '\t'))
                ++valueStart;
            const std::string value = line.substr(valueStart);
            if (equalsNoCase(name.c_str(), "Referer")) {
                referrerRequested = true;
                requestedReferrer = value;
                continue;
            }
            // The header is still added below if it passes the next test; what changes is the
            // cache policy, which becomes kReloadIgnoringCache.
            if (cache && isConditionalHeader(name))
                cache = false;
            // A line the request cannot carry as it is (a name that is no
            // token, a control character in the value) is left out.
            if (!isTokenName(name) || hasControlCharacter(value))
                continue;
            addRequestHeader(request, name.c_str(), value.c_str());
        }
    } else if (m_postData) {
        setRequestHeader(request, "Content-Type",
                         (m_requestFlags & kFlagRemoting) ? "application/x-amf" : "application/x-www-form-urlencoded");
    }
    // Set after the caller's lines and by replacement, so a User-Agent among them gives way to
    // this one. The runtime version header works the same way.
    setRequestHeader(request, "User-Agent", m_userAgent ? m_userAgent : kDefaultUserAgent);
    // Without a security context no referrer is sent, not even a requested one, since the loop
    // held it back.
    if (m_security && m_security->m_context)
        configureReferrer(request, referrerRequested ? &requestedReferrer : nullptr);
    setRequestHeader(request, kRuntimeVersionHeader, kRuntimeVersion);
    request.cachePolicy =
        cache ? PlatformURLRequest::CachePolicy::kProtocol : PlatformURLRequest::CachePolicy::kReloadIgnoringCache;
}

void PlatformURLStream::configureReferrer(PlatformURLRequest& request, const std::string* requested)
{
    SecurityContext* context = m_security->m_context;
    // A requested referrer needs a callout that allows request headers; failing that, the
    // context's own URL is tried under the referrer rule.
    if (requested && !hasControlCharacter(*requested)) {
        SecurityDecisionCallout* callout = context->decisionCallout();
        if (callout && callout->allowsRequestHeaders()) {
            setRequestHeader(request, "Referer", requested->c_str());
            return;
        }
    }
    const char* contextUrl = context->urlText();
    if (contextUrl && *contextUrl && referrerAllowed(m_currentUrl.url(), contextUrl) &&
        !hasControlCharacter(contextUrl))
        setRequestHeader(request, "Referer", contextUrl);
}

// ---- Results, on the owning thread

void PlatformURLStream::responseReceived(const URLResponse& response)
{
    // The header text has a bound: a larger block is a request that could
    // not be made.
    size_t headerBytes = 0;
    // The 4 counts the colon, the space and the line end, so Age with value 10 counts 3 + 2 + 4 =
    // 9 bytes, the same as in the text built below.
    for (const host::HttpHeaderField& field : response.fields)
        headerBytes += field.name.size() + field.value.size() + 4;
    if (headerBytes > kMaxResponseHeaderText) {
        connectionError(URLStreamResult::kCannotMakeRequest);
        return;
    }
    m_responseUrl = response.url;
    m_expectedLength = response.expectedLength;
    // The status is known before the player hears of the response: a
    // receiver fed as the bytes arrive opens only on a good answer.
    m_httpStatus = static_cast<uint32_t>(response.status);
    // For a status of 400 or above, onResponse() is withheld from requesters of version 9 or lower
    // unless any status is accepted. The casts keep an unknown length of -1 as -1.
    if (response.status < 400 || m_acceptAnyStatus || m_requesterVersion > 9)
        onResponse(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(response.expectedLength))));
    std::string text;
    text.reserve(256);
    for (const host::HttpHeaderField& field : response.fields) {
        text += field.name;
        text += ": ";
        text += field.value;
        text += "\r\n";
    }
    Krgc::systemFreeIfSet(m_responseHeaderText);
    m_responseHeaderText = copyCString(text.c_str());
    if (!response.fields.empty())
        setResponseHeaders(HttpHeaders(m_responseHeaderText, HttpHeaders::kPlain));
    checkFinalURL(m_responseUrl.c_str());
    if (m_extendedRequest)
        onResponseStatus();
}

// Bytes of a bad answer are dropped for versions up to 9. Later versions receive them, even though
// connectionFinished() still fails the load unless any status is accepted.
void PlatformURLStream::dataReceived(const DataBlock& data)
{
    if (!isStatusOK() && !m_acceptAnyStatus && m_requesterVersion <= 9)
        return;
    onData(data.bytes(), data.length());
}

// A finish that arrives after the connection was cancelled or had failed finds nothing live and
// reports nothing more. A synchronous stream has no m_connection, so the adapter's running mark
// stands for it.
void PlatformURLStream::connectionFinished()
{
    const bool live = m_synchronous ? (m_adapter && m_adapter->isRunning()) : (m_fileTransfer || m_connection);
    if (live) {
        if (isStatusOK() || m_acceptAnyStatus)
            finishLoad();
        else
            failLoad();
    }
    m_connection.reset();
}

void PlatformURLStream::connectionError(int32_t code)
{
    m_connection.reset();
    m_errorCode = code;
    failLoad();
}

void PlatformURLStream::handleResponse(const URLResponse& response)
{
    if (response.isHttp)
        responseReceived(response);
}

// The block keeps its place in the count until it has been delivered. A waiting reader is woken
// once the count is down to kResumeQueuedBlocks, not by deliveries that leave more than that.
void PlatformURLStream::deliverData(NotifyDataMessage& message)
{
    dataReceived(message.data);
    if (!message.counted)
        return;
    MonitorScope<QueueState> scope(queueNotFull);
    const int32_t left = --queueNotFull.state.messagesQueued;
    if (left <= kResumeQueuedBlocks)
        queueNotFull.notifyAll();
}

void PlatformURLStream::handleFinished()
{
    // connectionFinished() asks the adapter whether it is running, so the adapter is cleared
    // afterwards.
    connectionFinished();
    if (m_adapter)
        m_adapter->clearAdapter();
}

void PlatformURLStream::handleError(int32_t code)
{
    // A failed login is treated as an answer with the authentication status: connectionFinished()
    // decides the load by that status and m_acceptAnyStatus, and m_errorCode is left alone. Other
    // codes are stored and fail the load.
    if (code == URLStreamResult::kAuthenticationRequired || code == URLStreamResult::kAuthenticationCancelled) {
        m_httpStatus = URLStreamResult::kAuthenticationStatus;
        if (m_extendedRequest)
            onResponseStatus();
        connectionFinished();
    } else {
        connectionError(code);
    }
    if (m_adapter)
        m_adapter->clearAdapter();
}
