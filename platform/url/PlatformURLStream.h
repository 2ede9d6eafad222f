// PlatformURLStream: the transfer of a URL stream on this platform. Every
// load of the player runs through it. It serves three kinds of source:
//
//   - the application's own movie: an "app:" URL that names the initial
//     window's content is answered with the bytes the executable carries, in
//     one block, inside startTransfer;
//   - local files (file, "app:" and "app-storage:" URLs): read in blocks of
//     65,536 bytes, inline for files of at most that size and for
//     synchronous requests, otherwise on a reader thread of the stream's own
//     with at most four undelivered blocks in flight;
//   - network URLs: an HTTP request through a platform URL connection (host
//     HTTP streams over libcurl) whose delegate is a PlayerURLAdapter.
//
// Results reach the stream on its owning thread as messages of the player's
// message manager (NotifyReceiveResponseMessage, NotifyDataMessage,
// NotifyFinishedLoadingMessage, NotifyErrorMessage); their handlers call the
// URL stream's load operations. The request's headers are put on it by
// configureHeaders.
#pragma once

#include "platform/url/PlatformURLTypes.h"
#include "platform/url/URLStream.h"
#include "player/foundation/platform/NetworkASyncMessage.h"
#include "player/foundation/platform/TSafeThread.h"
#include "vm/gc/Monitor.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IZinthFileReadOnly;
class PlatformURLConnection;
class PlayerURLAdapter;

class PlatformURLStream : public URLStream {
public:
    // Files are read in blocks of this size; a file of at most one block is
    // read inline.
    static constexpr int32_t kBlockBytes = 65536;
    // Blocks a reader thread may have undelivered before it waits.
    static constexpr int32_t kMaxQueuedBlocks = 4;
    // A reader waiting on a full queue is woken once the owning thread has
    // delivered it down to this many blocks: it then reads several blocks
    // for each wake-up instead of one, and the owning thread still has a
    // block to take meanwhile.
    static constexpr int32_t kResumeQueuedBlocks = 1;
    // The bound on a response's header text; a larger head ends the load as
    // -108. It stays below the transport's own limit of 100 KB for one header
    // line (the host HTTP stream applies the same bound to the head it reads).
    static constexpr size_t kMaxResponseHeaderText = 64 * 1024;
    // Time-outs by API version: 666 and 667 wait an hour; from 668 on the
    // request's idle time-out applies.
    static constexpr int32_t kApiVersionHourTimeoutFirst = 666;
    static constexpr int32_t kApiVersionHourTimeoutLast = 667;
    static constexpr int32_t kApiVersionIdleTimeout = 668;
    static constexpr double kHourTimeoutSeconds = 3600;
    // The user agent of a request that names none.
    static constexpr const char* kDefaultUserAgent =
        "Mozilla/5.0 (Macintosh; U; ARM Mac OS X; en) AppleWebKit/531.9 (KHTML, like Gecko) TelvoOXU/2.6";
    // The runtime's version header on every request.
    static constexpr const char* kRuntimeVersionHeader = "x-zinth-version";
    static constexpr const char* kRuntimeVersion = "10,2,153,1";

    // The queue of a reader thread's undelivered blocks.
    struct QueueState {
        int32_t messagesQueued = 0;
    };

    class NotifyReceiveResponseMessage final
        : public NetworkASyncMessage<NotifyReceiveResponseMessage, PlatformURLStream> {
    public:
        explicit NotifyReceiveResponseMessage(URLResponse response) : response(std::move(response)) {}
        URLResponse response;
    };
    class NotifyDataMessage final : public NetworkASyncMessage<NotifyDataMessage, PlatformURLStream> {
    public:
        NotifyDataMessage(DataBlock data, bool counted) : data(std::move(data)), counted(counted) {}
        DataBlock data;
        // Counted in messagesQueued (a reader thread's block).
        bool counted;
    };
    class NotifyFinishedLoadingMessage final
        : public NetworkASyncMessage<NotifyFinishedLoadingMessage, PlatformURLStream> {};
    class NotifyErrorMessage final : public NetworkASyncMessage<NotifyErrorMessage, PlatformURLStream> {
    public:
        explicit NotifyErrorMessage(int32_t code) : code(code) {}
        int32_t code;
    };

    // What the streams of the process have opened, for tests and the shell:
    // embedded movies served, local files opened (and of those, read on a
    // reader thread), and platform connections started.
    struct OpenCounts {
        std::atomic<int64_t> embeddedMovies{0};
        std::atomic<int64_t> localFiles{0};
        std::atomic<int64_t> readerThreads{0};
        std::atomic<int64_t> connections{0};
    };
    static OpenCounts& openCounts();

    explicit PlatformURLStream(URLStreamPlayerServices* player);
    ~PlatformURLStream() noexcept override;

    // ---- URLStream
    bool startTransfer() override { return beginTransfer(true); }
    bool resumeTransfer(bool allowed) override;

    // ---- NetworkASync
    // Runs once the stream is closed: stops the connection and wakes a
    // reader thread that waits for room in the queue.
    void shutdown() override;
    // The player shuts down while the transfer runs.
    void cancelPendingWork() override { abortTransfer(); }
    // Finished and closed, and a reader thread that marked the stream
    // finished has also ended: its thread object's destructor then has
    // nothing to wait for (it polls every 20 ms), so deleting the stream
    // never puts the owning thread to sleep. The reader's last steps after
    // the mark take microseconds: the stream goes on a later sweep.
    bool isDeletable() const override;

    // ---- The platform transfer's operations
    // Makes the adapter and the request: 0, -108 or -2131.
    virtual int32_t createRequest(const char* urlText);
    virtual int32_t setTimeout(double seconds);
    // Adds a value to a header field (a field named twice carries both).
    virtual void addRequestHeader(PlatformURLRequest& request, const char* name, const char* value);
    // Sets (replaces) a header field.
    virtual void setRequestHeader(PlatformURLRequest& request, const char* name, const char* value);
    // Starts the HTTP transfer: 0, or -108 when no connection can be made.
    virtual int32_t startConnection();
    virtual int32_t errorCode() const { return m_errorCode; }
    virtual int64_t expectedLength() const { return m_expectedLength; }
    virtual void abortTransfer() { cancelConnection(); }
    virtual void cancelConnection();
    virtual void setRequest(std::unique_ptr<PlatformURLRequest> request);
    virtual int32_t setMethod(const char* method);
    virtual int32_t setBody(const void* bytes, uint32_t length);
    virtual void connectionError(int32_t code);
    virtual void responseReceived(const URLResponse& response);
    virtual void dataReceived(const DataBlock& data);
    virtual void connectionFinished();
    virtual bool followsRedirects(const char* /*urlText*/) { return m_followRedirects; }
    // The request headers: content type, the request's own lines,
    // "User-Agent", "Referer" when allowed, "x-zinth-version", and the cache
    // policy.
    virtual void configureHeaders(PlatformURLRequest& request);
    virtual void restartHTTP();

    // The start: the embedded movie, a local file or the network. True when
    // the transfer was started or completed.
    bool beginTransfer(bool start);
    // Sends a block of body bytes to the owning thread (any thread). A
    // reader thread first waits while kMaxQueuedBlocks of its blocks are
    // undelivered (nothing is sent once the stream is closed).
    void postDataBlock(DataBlock data);

    // ---- Message handlers, on the owning thread
    void handleMessage(NotifyReceiveResponseMessage* message) { handleResponse(message->response); }
    void handleMessage(NotifyDataMessage* message) { deliverData(*message); }
    void handleMessage(NotifyFinishedLoadingMessage*) { handleFinished(); }
    void handleMessage(NotifyErrorMessage* message) { handleError(message->code); }
    void handleResponse(const URLResponse& response);
    void deliverData(NotifyDataMessage& message);
    void handleFinished();
    void handleError(int32_t code);

    // ---- For the adapter
    PlatformURLRequest* request() const { return m_request.get(); }
    PlayerURLAdapter* adapter() const { return m_adapter.get(); }
    // Blocks posted by a reader thread and not delivered yet.
    int32_t messagesQueued();

    // ---- Fields
    // The reader's queue: its count, and the condition a full reader waits
    // on until a block is delivered or the stream closes.
    Monitor<QueueState> queueNotFull;
    TSafeThread m_readerThread;
    std::shared_ptr<PlayerURLAdapter> m_adapter;
    std::unique_ptr<PlatformURLRequest> m_request;
    std::unique_ptr<PlatformURLConnection> m_connection;
    std::string m_responseUrl;
    int32_t m_errorCode = 0;
    int64_t m_expectedLength = 0;
    // The file a reader thread reads; the reader closes it and clears the
    // field, while m_fileTransfer keeps the mark that a file transfer ran.
    IZinthFileReadOnly* m_file = nullptr;
    bool m_fileTransfer = false;
    // The connection threads of synchronous requests (one per request the
    // stream made); each waits, when destroyed, for its function to return.
    std::vector<std::unique_ptr<TSafeThread>> m_connectionThreads;

private:
    enum class LocalRead { kDone, kFailed, kOnThread };

    bool beginEmbedded(const uint8_t* bytes, uint32_t length);
    bool beginLocalFile();
    // The path of a local file URL, or false (no load operation has run).
    bool localFilePath(const UrlResolution& url, std::string& path, bool& found);
    // Reads an opened file inline or hands it to the reader thread.
    LocalRead readLocalFile(IZinthFileReadOnly* file, int64_t size);
    bool beginNetwork(bool start);
    // "Referer": the requested one where the context's callout lets its
    // content set it, else the context's URL where the referrer rule allows.
    void configureReferrer(PlatformURLRequest& request, const std::string* requested);
    // The time-out of a request, from the API version.
    double timeoutForApiVersion() const;
    static void readerMain(void* stream);
    void readFileRounds();
};
