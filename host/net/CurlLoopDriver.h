// Runs the run-loop-mode HTTP streams of one thread: one curl multi handle
// whose sockets are descriptor sources of the thread's run loop and whose
// time-outs are run-loop timers. Streams share it (and so the transport's
// connection and name caches); it lives as long as its thread, and goes
// before the thread's run loop.
//
// Transport callbacks only record what happened. Clients hear about it after
// the transport returns, in deliveries that the driver runs outside it, so a
// client may read, close or destroy any stream from its callback.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "host/runloop/RunLoop.h"

namespace host {

class CurlHttpStream;
class Timer;

class CurlLoopDriver : public std::enable_shared_from_this<CurlLoopDriver> {
public:
    // The driver of the calling thread's loop (`loop` must be it).
    static std::shared_ptr<CurlLoopDriver> forLoop(RunLoop& loop);

    explicit CurlLoopDriver(RunLoop& loop);
    ~CurlLoopDriver();
    CurlLoopDriver(const CurlLoopDriver&) = delete;
    CurlLoopDriver& operator=(const CurlLoopDriver&) = delete;

    RunLoop& loop() const { return m_loop; }

    // Starts the stream's transfer. False when the transport refuses it.
    bool add(CurlHttpStream& stream);
    // Takes the stream's handle out of the transfer (it ended or is stopped).
    void detach(CurlHttpStream& stream);
    // Forgets the stream (closed or destroyed).
    void forget(CurlHttpStream& stream);
    // The stream has something to tell its client.
    void markPending(CurlHttpStream& stream);

private:
    static int onSocketRequest(CURL* easy, curl_socket_t socket, int what, void* self, void* socketData);
    static int onTimerRequest(CURLM* multi, long milliseconds, void* self);
    void onSocketReady(int fd, short revents);
    void onTimeout();
    void collectEnded();
    void dispatch();

    RunLoop& m_loop;
    CURLM* m_multi = nullptr;
    std::map<curl_socket_t, RunLoop::SourceId> m_sources;
    std::shared_ptr<Timer> m_timer;
    std::unordered_map<uint64_t, CurlHttpStream*> m_streams;
    std::vector<uint64_t> m_pending;
    bool m_inTransport = false;
    bool m_dispatching = false;
    bool m_dispatchPosted = false;
};

}  // namespace host
