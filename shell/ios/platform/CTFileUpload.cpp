/*
 * Sends one file as an HTTP request body and turns the connection's state into notices for the
 * reference's owner. upload() resets the flags and runs start(), which opens the file, builds the
 * form bytes and gives the connection a body source that streams them. poll() must then be called
 * repeatedly: it reports the open, the progress and, once a final status or a failure is set, the
 * result through report(), and then drops the connection. A failed start() travels the same way,
 * as flags the next poll() reads.
 */
#include "shell/ios/platform/CTFileUpload.h"

#include "host/net/HttpMessage.h"
#include "platform/filereference/MultipartUploadBody.h"
#include "platform/files/CTFileManager.h"
#include "player/foundation/text/ZinthFileString.h"
#include "shell/ios/platform/CTHTTPConnection.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// The request body as the connection sends it: the form head, the file
// through the builder's chunk, the trailer.
class UploadBodySource final : public host::HttpBodySource {
public:
    UploadBodySource(std::unique_ptr<CTFileManager> files, std::unique_ptr<MultipartUploadBody> body, int64_t fileSize)
        : m_files(std::move(files))
        , m_body(std::move(body))
        , m_fileSize(fileSize)
        , m_fileLeft(fileSize)
    {
    }
    ~UploadBodySource() override
    {
        // The builder's file goes before the manager that opened it.
        m_body.reset();
    }

    int64_t length() const override
    {
        // The same sum start() announces as the request's length, so the two must change together.
        return static_cast<int64_t>(m_body->header.size()) + m_fileSize + static_cast<int64_t>(m_body->trailer.size());
    }

    // Fills the buffer across part boundaries: one call may carry the end of the head and the
    // first file bytes. It returns 0 once all parts are out. When the file runs short, bytes
    // already copied are returned first, and -1 comes only from a call that copied nothing.
    int64_t read(void* buffer, size_t size) override
    {
        char* out = static_cast<char*>(buffer);
        size_t written = 0;
        while (written < size) {
            if (m_headAt < m_body->header.size()) {
                written += take(m_body->header, m_headAt, out + written, size - written);
                continue;
            }
            if (m_fileLeft > 0) {
                const uint32_t wanted = static_cast<uint32_t>(std::min<int64_t>(m_fileLeft, MultipartUploadBody::kMaxChunkSize));
                const uint32_t there = m_body->fill(wanted);
                // A file that ends before its size is a failed upload.
                if (there == 0)
                    return written > 0 ? static_cast<int64_t>(written) : -1;
                // The chunk may hold more than the buffer has room for: with 32768 bytes there and
                // room for 1000, 1000 are copied and the chunk advances by 1000. The bound by
                // m_fileLeft keeps the body at its announced length.
                const size_t count = std::min<size_t>({there, size - written, static_cast<size_t>(m_fileLeft)});
                std::memcpy(out + written, m_body->chunk() + m_body->chunkPosition(), count);
                m_body->advanceChunk(static_cast<uint32_t>(count));
                m_fileLeft -= static_cast<int64_t>(count);
                written += count;
                continue;
            }
            if (m_tailAt < m_body->trailer.size()) {
                written += take(m_body->trailer, m_tailAt, out + written, size - written);
                continue;
            }
            break;
        }
        return static_cast<int64_t>(written);
    }

private:
    // Needs at <= text.size(), or the subtraction wraps; read() calls it only while bytes are
    // left.
    static size_t take(const std::string& text, size_t& at, char* out, size_t room)
    {
        const size_t count = std::min(room, text.size() - at);
        std::memcpy(out, text.data() + at, count);
        at += count;
        return count;
    }

    std::unique_ptr<CTFileManager> m_files;
    std::unique_ptr<MultipartUploadBody> m_body;
    int64_t m_fileSize;
    int64_t m_fileLeft;
    size_t m_headAt = 0;
    size_t m_tailAt = 0;
};

host::HttpStreamFactory& uploadStreamFactory()
{
    static host::HttpStreamFactory factory;
    return factory;
}

std::unique_ptr<FileReferenceUploadTransfer> makeFileUpload()
{
    return std::make_unique<CTFileUpload>();
}

// The request path of a URL text: from the first "/" after the authority
// (the query with it); "/" when there is none.
std::string requestPath(const std::string& url)
{
    const size_t scheme = url.find("://");
    const size_t from = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t slash = url.find_first_of("/?#", from);
    if (slash == std::string::npos)
        return "/";
    // Stops before the fragment: "/up?x=1#top" gives "/up?x=1", "?x=1" gives "/?x=1", and a bare
    // "#top" gives an empty piece and so "/". Without a fragment the length is oversized and
    // substr clamps it.
    std::string path = url.substr(slash, url.find('#', slash) - slash);
    return path[0] == '/' ? path : "/" + path;
}

}  // namespace

void CTFileUpload::install()
{
    setUploadTransferMaker(&makeFileUpload);
}

void CTFileUpload::setStreamFactory(host::HttpStreamFactory factory)
{
    // Reaches only connections made afterwards, since start() reads the factory when it creates
    // one.
    uploadStreamFactory() = std::move(factory);
}

CTFileUpload::CTFileUpload() = default;

// Defined here, where CTHTTPConnection is a complete type, as the unique_ptr needs to delete it.
CTFileUpload::~CTFileUpload() = default;

bool CTFileUpload::upload(OSXFileReference& ref)
{
    m_failed = false;
    m_finished = false;
    m_openPending = false;
    ref.progressPending = 0;
    ref.responseText.clear();
    if (start(ref)) {
        m_failed = false;
        return true;
    }
    // Step 7: the next poll reports the failure.
    if (m_connection)
        m_connection->close();
    m_finished = true;
    m_failed = true;
    return true;
}

bool CTFileUpload::start(OSXFileReference& ref)
{
    // 1.
    const std::string url = ref.url.url();
    const int port = ref.url.m_port == 0 ? 80 : ref.url.m_port;
    const bool secure = strncasecmp(url.c_str(), "https", 5) == 0;
    const std::string method = ref.method.empty() ? "POST" : ref.method;
    const char* host = ref.url.effectiveHost();
    // 2-3.
    auto files = std::make_unique<CTFileManager>();
    // The builder gets the manager's raw pointer, so both later move together into the body
    // source.
    auto body = std::make_unique<MultipartUploadBody>(files.get());
    uint64_t size = 0;
    // Sizes above 2147483647 are refused because the reference's byte counters are 32-bit.
    if (!ref.path || !files->getSize(ZinthFileString(ref.path->c_str()), &size) ||
        size > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) || !body->open(*ref.path))
        return false;
    body->setChunkSize(static_cast<uint32_t>(std::min<uint64_t>(size, MultipartUploadBody::kMaxChunkSize)));
    // Nothing read yet: the chunk holds no bytes for the sender.
    body->setChunkPosition(body->chunkSize());
    // 4.
    if (ref.unencoded) {
        if (!ref.contentType.empty())
            body->setContentType(ref.contentType);
    } else {
        // The boundary comes first, since a multipart content type and the form bytes around the
        // file carry it.
        body->makeBoundary();
        body->setMultipartContentType();
        if (!ref.contentType.empty())
            body->appendContentType(ref.contentType);
        body->buildHeader(ref);
        body->buildTrailer();
    }
    // 5.
    destroyConnection();
    m_connection = std::make_unique<CTHTTPConnection>();
    if (uploadStreamFactory())
        m_connection->setStreamFactory(uploadStreamFactory());
    m_connection->setCookiesEnabled(ref.cookies);
    m_connection->setServer(host ? host : "", port, secure);
    if (!ref.userAgent.empty())
        m_connection->setUserAgent(ref.userAgent);
    m_openPending = true;
    // 6.
    ref.bytesTotal = static_cast<int32_t>(size);
    ref.bytesRemaining = static_cast<int32_t>(size);
    ref.bytesDone = 0;
    // Copied, like the length below, before body is moved into the source.
    const std::string contentType = body->contentType;
    const int64_t length = static_cast<int64_t>(size + body->header.size() + body->trailer.size());
    if (!m_connection->beginRequest(requestPath(url).c_str(), contentType.empty() ? nullptr : contentType.c_str(), 0,
                                    length, method.c_str()))
        return false;
    m_connection->setBodySource(std::make_shared<UploadBodySource>(std::move(files), std::move(body),
                                                                   static_cast<int64_t>(size)));
    return m_connection->send() == 0;
}

// A call with no connection and no finished transfer does nothing.
void CTFileUpload::poll(OSXFileReference& ref)
{
    // 1-2.
    int32_t status = 0;
    if (m_connection) {
        status = m_connection->statusCode();
        if (m_openPending) {
            m_openPending = false;
            ref.notify(FileReference::kUploadOpened, 0);
        }
        const int32_t written = m_connection->bytesWritten();
        if (written > 0) {
            // The request carries form bytes besides the file, so the count can pass the total:
            // 1250 written for a 1000-byte file is reported as 1000.
            const int32_t progress = std::min(written, ref.bytesTotal);
            if (progress != ref.bytesDone) {
                ref.bytesDone = progress;
                ref.bytesRemaining = ref.bytesTotal - progress;
                ref.notifyProgress();
            } else if (ref.progressPending) {
                ref.flushProgress();
            }
        }
        // 0 means no status yet and 100 is an interim answer, so both keep the transfer going. 204
        // ends it as a success, 302 or 404 as a failure.
        if (status != 0 && status != 100) {
            m_failed = status < 200 || status > 299;
            m_finished = true;
        }
    }
    // 3.
    if (!m_finished)
        return;
    // Taken before report(), which reads it from the reference.
    ref.responseText = m_connection ? m_connection->responseBody() : std::string();
    m_finished = false;
    report(ref, status);
    // 6.
    ref.endOperation();
    if (FileReferenceManager* manager = ref.manager())
        manager->deactivate(&ref);
    m_failed = false;
    // Comes last because report() still reads the location and headers from the connection.
    destroyConnection();
}

// A classic owner takes precedence; the script owner is told only when there is none.
void CTFileUpload::report(OSXFileReference& ref, int32_t status)
{
    const std::string& data = ref.responseText;
    const char* url = ref.url.url();
    // 4: the classic owner.
    if (FileReferenceClassicOwner* classic = ref.classicOwner()) {
        if (!m_failed) {
            classic->callback("onComplete", nullptr);
            if (!data.empty())
                classic->callback("onUploadCompleteData", data.c_str());
        } else if (!ref.quiet) {
            // No HTTP status means the exchange itself failed; 404, say, goes out as a number
            // instead.
            if (status <= 0)
                classic->callback("onIOError", nullptr);
            else
                classic->callbackNumber("onHTTPError", status);
        }
        return;
    }
    // 5: the ActionScript owner.
    FileReferenceScriptOwner* owner = ref.scriptOwner();
    if (!owner)
        return;
    const std::string location = m_connection ? m_connection->location() : std::string();
    const std::string headers = m_connection ? m_connection->responseHeaders() : std::string();
    if (!m_failed) {
        owner->dispatchHttpStatus("httpResponseStatus", status, location.c_str(), headers.c_str());
        // Cleared after the status event but before "complete" is dispatched.
        ref.requestId = 0;
        owner->dispatchEvent("complete");
        if (!data.empty())
            owner->dispatchData("uploadCompleteData", data.c_str());
        return;
    }
    // Quiet suppresses failure events only; a success has already been reported above.
    if (ref.quiet)
        return;
    // A 404 sends both status events, then the response text if "httpResponseStatus" has a
    // listener, and finally the I/O error. Without a status only the I/O error is sent.
    if (status > 0) {
        owner->dispatchHttpStatus("httpResponseStatus", status, location.c_str(), headers.c_str());
        owner->dispatchHttpStatus("httpStatus", status, location.c_str(), headers.c_str());
        if (owner->hasEventListener("httpResponseStatus"))
            owner->dispatchData("uploadCompleteData", data.c_str());
    }
    ref.requestId = 0;
    owner->dispatchIOError(FileReference::kFileIOError, url);
}

void CTFileUpload::cancel(OSXFileReference&)
{
    if (!m_connection)
        return;
    // The owner hears of it at the next poll(), which finds no connection, keeps status 0 and so
    // reports an I/O error unless the reference is quiet.
    m_finished = true;
    m_failed = true;
    destroyConnection();
}

void CTFileUpload::destroyConnection()
{
    if (!m_connection)
        return;
    m_connection->close();
    m_connection.reset();
}
