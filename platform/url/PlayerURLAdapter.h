// PlayerURLAdapter: the delegate of a platform URL stream's connection. It
// turns the connection's events into the stream's messages and hands them to
// the thread that owns the stream:
//
//   - an asynchronous request runs its connection on the main thread's run
//     loop; its messages go through the player's message manager, whose pump
//     delivers them later;
//   - a synchronous request made on the main thread runs its connection on a
//     thread of its own; each message is performed on the main thread, which
//     waits for the transfer in the private mode (a queue of this adapter, so
//     nothing else of the main thread runs meanwhile), and the connection's
//     thread waits until it has been delivered;
//   - a synchronous request made on another thread delivers its messages on
//     that thread through a message source of its run loop (an eventfd),
//     while that thread runs its loop until the transfer ends.
//
// The adapter lives from createRequest until its stream is destroyed, and a
// little longer where a connection thread still holds it: clearAdapter
// detaches it at the end of the transfer, after which its events are
// ignored. The stream's pointer is read and cleared under the adapter's
// lock, so a connection thread never touches a stream that has gone.
#pragma once

#include "platform/url/PlatformURLTypes.h"
#include "host/runloop/RunLoop.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class NetworkASyncMessageImpl;
class PlatformURLConnection;
class PlatformURLStream;

namespace host {
class CookieJar;
}

class PlayerURLAdapter : public std::enable_shared_from_this<PlayerURLAdapter> {
public:
    // The run-loop mode a request's messages are performed in.
    enum class RunLoopMode {
        kDefault,
        // The private mode of the URL streams: a synchronous request's wait
        // on the main thread, in which only its own messages run.
        kPrivate,
    };
    // The step of a waiting thread's loop.
    static constexpr int kWaitSliceMs = 100;

    // initWithPlatformURLStream:andSyncRequest:isInBGThread:
    PlayerURLAdapter(PlatformURLStream* stream, bool syncRequest, bool inBGThread);
    ~PlayerURLAdapter();
    PlayerURLAdapter(const PlayerURLAdapter&) = delete;
    PlayerURLAdapter& operator=(const PlayerURLAdapter&) = delete;

    // Records the process's main thread, once.
    static void _setupMainThread();
    // The cookies of every request that handles them.
    static const std::shared_ptr<host::CookieJar>& cookieJar();

    // Detaches the adapter from its stream (and ends a synchronous wait).
    void clearAdapter();
    bool isAttached();
    bool isRunning() const { return mIsRunning.load(std::memory_order_acquire); }
    void setIsRunning(bool running);
    bool isSyncRequest() const { return mIsSyncRequest; }
    RunLoopMode runLoopMode() const { return mRunLoopModes; }

    // ---- Hand-over of messages
    // Once per adapter, on the thread that will drain the notifications.
    void setUpThreadingSupport();
    // On the thread where the delegate runs: the message goes to the
    // stream's owning thread (or is destroyed when the adapter is detached).
    void sendAsyncMessage(NetworkASyncMessageImpl* message);
    // Drains the pending notifications on the thread that set them up.
    void handleMachMessage();
    // Delivers a message to the stream and destroys it (undelivered when the
    // adapter was detached meanwhile).
    void doDispatchAsyncMessage(NetworkASyncMessageImpl* message);

    // ---- A synchronous transfer
    // What the connection thread of a synchronous request is given.
    struct SynchronousTransfer {
        std::shared_ptr<PlayerURLAdapter> adapter;
        PlatformURLRequest request;
    };
    // The connection thread (a TSafeThread function taking a
    // SynchronousTransfer it deletes): runs the connection in blocking mode
    // while the transfer runs, then cancels it.
    static void bkgSynchronousThread(void* transfer);
    // The requesting thread's wait, until the transfer has ended.
    void waitForSynchronousTransfer();

    // ---- Authentication
    void setCredentialsWithUser(const char* user, const char* password);
    // The login the transport offers to the first challenge: the stored one,
    // while the adapter is attached and the stream answers challenges.
    bool loginToOffer(std::string& user, std::string& password);
    // The hook of a login dialog; this system offers none.
    std::optional<std::pair<std::string, std::string>> handleAuthenticationChallenge(const URLResponse& challenge);

    // ---- The connection's delegate, on the connection's thread
    void connectionDidReceiveResponse(PlatformURLConnection& connection, URLResponse response);
    void connectionDidReceiveData(PlatformURLConnection& connection, DataBlock data);
    void connectionDidFinishLoading(PlatformURLConnection& connection);
    void connectionDidFailWithError(PlatformURLConnection& connection, int32_t code);
    // A redirect: the request to send next, or none.
    std::unique_ptr<PlatformURLRequest> connectionWillSendRequest(PlatformURLConnection& connection,
                                                                  const PlatformURLRequest& request,
                                                                  const URLResponse& redirectResponse);
    // Whether the response may be kept in the platform's cache.
    bool connectionWillCacheResponse(PlatformURLConnection& connection);
    // A challenge the transport's stored login did not answer (the failure
    // count says whether it tried): it is cancelled, as nothing else answers.
    void connectionDidReceiveAuthenticationChallenge(PlatformURLConnection& connection, const URLResponse& challenge,
                                                     int previousFailureCount);

private:
    // A message handed to the owning thread; the connection's thread waits
    // until it is done (delivered or dropped).
    struct PendingMessage {
        NetworkASyncMessageImpl* message;
        bool done = false;
    };

    // Sets the stream's finished flag when still attached.
    void markStreamFinished();
    // Queues the message for the owning thread of a synchronous request and
    // waits until it has been handled.
    void handOverAndWait(NetworkASyncMessageImpl* message);
    // Delivers the queued messages on the owning thread.
    void drainNotifications();
    bool onCreatingThread() const;

    const bool mIsSyncRequest;
    const bool mIsInBGThread;
    std::atomic<bool> mIsRunning{false};
    const RunLoopMode mRunLoopModes;
    // Read and cleared under m_attachLock by other threads.
    PlatformURLStream* mCppLoader;
    std::optional<std::string> mAuthUser;
    std::optional<std::string> mAuthPassword;
    std::optional<URLResponse> mLastAuthenticationResponse;
    const pthread_t mCppLoaderThread;

    // The messages of a synchronous request on their way to the owning
    // thread: the main thread takes them in the private mode, another thread
    // from its run loop, woken through notificationPort.
    std::deque<PendingMessage*> notifications;
    std::mutex notificationLock;
    std::condition_variable notificationsChanged;
    bool m_handOverOpen = false;
    host::RunLoop* notifyToThread = nullptr;
    int notificationPort = -1;
    host::RunLoop::SourceId m_portSource = 0;

    std::recursive_mutex m_attachLock;
};
