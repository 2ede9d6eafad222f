// HttpStream over libcurl (see HttpStream.h for what callers see). One easy
// handle per stream; in run-loop mode it joins the thread's CurlLoopDriver,
// in blocking mode it runs in a multi handle of its own.
#pragma once

#include "host/net/HttpHeadReader.h"
#include "host/net/HttpStream.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {

class CurlLoopDriver;
class Timer;

class CurlHttpStream final : public HttpStream {
public:
    // Bytes held for the client before the transfer is paused, and the level
    // below which it resumes.
    static constexpr size_t kBufferHighWater = 256 * 1024;
    static constexpr size_t kBufferLowWater = 64 * 1024;

    CurlHttpStream(HttpRequest request, HttpStreamOptions options);
    ~CurlHttpStream() override;

    const HttpRequest& request() const override { return m_request; }
    void setClient(unsigned events, Client client) override;
    bool open(RunLoop& loop) override;
    bool openAndWait() override;
    StreamStatus status() override;
    bool hasBytesAvailable() override;
    int64_t read(void* buffer, size_t size) override;
    const HttpResponseHead* responseHead() const override { return m_headReader.finalHead(); }
    int64_t bytesWritten() const override { return m_bytesWritten.load(std::memory_order_relaxed); }
    StreamError error() const override { return m_error; }
    std::string errorText() const override { return m_errorText; }
    void close() override;

    // For the run-loop driver.
    uint64_t id() const { return m_id; }
    CURL* handle() const { return m_easy; }
    bool queuedForDelivery = false;
    // The transfer ended with `result` (the handle has left its multi).
    void transferEnded(CURLcode result);
    // Tells the client what happened since the last delivery.
    void deliverEvents();

private:
    enum class Mode { kNone, kRunLoop, kBlocking };

    bool prepare();
    void failBeforeStart(StreamError error, std::string text);
    void finish(StreamError error, std::string text);
    void abortTransfer(StreamError error, std::string text);
    void detachFromMulti();
    void noteChange();
    size_t buffered() const { return m_buffer.size() - m_readAt; }
    unsigned nextEvent();

    // Time-outs on the host clock.
    uint64_t nextDeadline() const;
    bool abortIfPastDeadline();
    void armDeadlineTimer();

    // Blocking mode: runs the transfer for at most `maxWait`.
    void driveBlocking(Nanoseconds maxWait);

    static size_t onHeaderLine(char* data, size_t size, size_t count, void* self);
    static size_t onBodyBytes(char* data, size_t size, size_t count, void* self);
    static size_t onUploadBytes(char* buffer, size_t size, size_t count, void* self);
    static int onUploadSeek(void* self, curl_off_t offset, int origin);
    static int onProgress(void* self, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
                          curl_off_t uploaded);
    static int onConnected(void* self, char* primaryAddress, char* localAddress, int primaryPort, int localPort);

    const uint64_t m_id;
    HttpRequest m_request;
    HttpStreamOptions m_options;
    CURL* m_easy = nullptr;
    curl_slist* m_headerList = nullptr;
    Mode m_mode = Mode::kNone;
    std::shared_ptr<CurlLoopDriver> m_driver;
    CURLM* m_ownMulti = nullptr;
    bool m_inMulti = false;
    std::shared_ptr<Timer> m_deadlineTimer;

    unsigned m_events = 0;
    std::shared_ptr<Client> m_client;

    bool m_connected = false;
    bool m_done = false;
    bool m_closed = false;
    bool m_openReported = false;
    bool m_bytesPending = false;
    bool m_endReported = false;
    StreamError m_error = StreamError::kNone;
    std::string m_errorText;
    // A failure found inside a transport callback, which can only make the
    // transport stop; it names the reason when the transfer ends.
    StreamError m_callbackError = StreamError::kNone;

    HttpHeadReader m_headReader;
    size_t m_headsSeen = 0;
    std::vector<char> m_buffer;
    size_t m_readAt = 0;
    bool m_paused = false;
    std::atomic<int64_t> m_bytesWritten{0};
    int64_t m_bytesReceived = 0;
    uint64_t m_openedAt = 0;
    uint64_t m_lastActivity = 0;
    std::shared_ptr<bool> m_alive;
};

// The StreamError for a transport result.
StreamError streamErrorForCurl(CURLcode code);

}  // namespace host
