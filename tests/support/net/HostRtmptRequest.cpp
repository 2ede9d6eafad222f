/*
 * Sends one POST at a time and hands out its answer through blocking reads. post opens a stream
 * privately and stores it under m_lock only once it is open; read then polls it and saves the
 * header text on the way. close merely sets a flag, which post checks after opening and read
 * checks on each pass.
 */
#include "tests/support/net/HostRtmptRequest.h"

#include "host/net/HttpStream.h"

#include <chrono>
#include <thread>

namespace testsupport {

HostRtmptRequest::HostRtmptRequest(std::shared_ptr<RtmptRequestLog> log)
    : m_log(std::move(log))
{
}

HostRtmptRequest::~HostRtmptRequest()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_stream)
        m_stream->close();
}

bool HostRtmptRequest::post(const char* host, const char* path, int port, const void* body, int length, bool secure,
                            const char* contentType)
{
    host::HttpRequest request;
    request.method = "POST";
    request.url = std::string(secure ? "https://" : "http://") + (host ? host : "") + ":" + std::to_string(port) +
                  (path ? path : "");
    if (contentType)
        request.headers.push_back({"Content-Type", contentType});
    if (body && length > 0)
        request.body.assign(static_cast<const char*>(body), static_cast<size_t>(length));
    if (m_log)
        m_log->add(path ? path : "");
    std::unique_ptr<host::HttpStream> stream = host::HttpStream::create(std::move(request));
    {
        std::lock_guard<std::mutex> hold(m_lock);
        if (m_stream)
            m_stream->close();
        m_stream.reset();
        m_headerText.clear();
        // Cleared before the opening, not after it, so that a close arriving while openAndWait
        // runs is still seen below.
        m_closed.store(false);
    }
    if (!stream || !stream->openAndWait())
        return false;
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_closed.load())
        return false;
    m_stream = std::move(stream);
    return true;
}

int HostRtmptRequest::read(void* buffer, int size)
{
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            if (m_closed.load() || !m_stream)
                return -1;
            const bool ready = m_stream->hasBytesAvailable();
            // Saved on the first pass that has a head, even if no body bytes are ready yet.
            if (const host::HttpResponseHead* head = m_stream->responseHead(); head && m_headerText.empty())
                m_headerText = head->fieldsText();
            if (ready) {
                const int64_t n = m_stream->read(buffer, static_cast<size_t>(size));
                return n > 0 ? static_cast<int>(n) : -1;
            }
            // Checked only when no bytes are ready, so buffered data is handed out before the end
            // is reported.
            const host::StreamStatus status = m_stream->status();
            if (status == host::StreamStatus::kAtEnd || status == host::StreamStatus::kError ||
                status == host::StreamStatus::kClosed)
                return -1;
        }
        // Sleeps outside the lock, leaving other threads room to take it.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

const char* HostRtmptRequest::responseHeaderText()
{
    std::lock_guard<std::mutex> hold(m_lock);
    // The pointer goes stale when the next post clears the text.
    return m_headerText.c_str();
}

void HostRtmptRequest::close()
{
    // Takes no lock; the stream itself is closed by the next post or the destructor.
    m_closed.store(true);
}

}  // namespace testsupport
