/*
 * Runs curl's multi interface in its event-driven form. Curl asks for descriptor watches and a
 * time-out through onSocketRequest and onTimerRequest; when one fires, onSocketReady or onTimeout
 * lets curl work, collects the ended transfers and then dispatches to the streams. Marked streams
 * wait in m_pending as ids that are looked up in m_streams at delivery, and the m_inTransport,
 * m_dispatching and m_dispatchPosted flags tell markPending when not to post a dispatch of its
 * own. The source, timer and curl callbacks hold a plain driver pointer, so the destructor has to
 * undo them.
 */
#include "host/net/CurlLoopDriver.h"

#include "host/net/CurlHttpStream.h"
#include "host/runloop/Timer.h"

#include <cassert>

namespace host {

std::shared_ptr<CurlLoopDriver> CurlLoopDriver::forLoop(RunLoop& loop)
{
    assert(loop.isCurrent());
    // Kept for the thread's life, so that its transfers share the
    // transport's connection and name caches. It is made after the thread's
    // loop, so it goes before the loop when the thread ends.
    thread_local std::shared_ptr<CurlLoopDriver> current;
    if (current && &current->loop() == &loop)
        return current;
    std::shared_ptr<CurlLoopDriver> driver = std::make_shared<CurlLoopDriver>(loop);
    // A driver without a multi handle is dropped before it reaches `current`, so the next call
    // tries again.
    if (!driver->m_multi)
        return nullptr;
    current = driver;
    return driver;
}

CurlLoopDriver::CurlLoopDriver(RunLoop& loop) : m_loop(loop)
{
    m_multi = curl_multi_init();
    if (!m_multi)
        return;
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CurlLoopDriver::onSocketRequest);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CurlLoopDriver::onTimerRequest);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
}

CurlLoopDriver::~CurlLoopDriver()
{
    // The timer and source callbacks capture a plain pointer to this driver, so both must go
    // before its members do.
    if (m_timer)
        m_timer->invalidate();
    for (const auto& [socket, source] : m_sources)
        m_loop.removeSource(source);
    m_sources.clear();
    if (m_multi) {
        // No callback may reach a driver that is going away.
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, nullptr);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, nullptr);
        curl_multi_cleanup(m_multi);
    }
}

bool CurlLoopDriver::add(CurlHttpStream& stream)
{
    m_streams[stream.id()] = &stream;
    // The old value is put back rather than false, so that a call nested in a socket action leaves
    // the flag set until that action ends.
    const bool wasInTransport = m_inTransport;
    m_inTransport = true;
    const CURLMcode added = curl_multi_add_handle(m_multi, stream.handle());
    m_inTransport = wasInTransport;
    if (added != CURLM_OK) {
        m_streams.erase(stream.id());
        return false;
    }
    return true;
}

// Leaves the stream in m_streams, so that events it still has to deliver can find it; forget() is
// what ends deliveries.
void CurlLoopDriver::detach(CurlHttpStream& stream)
{
    const bool wasInTransport = m_inTransport;
    m_inTransport = true;
    curl_multi_remove_handle(m_multi, stream.handle());
    m_inTransport = wasInTransport;
}

void CurlLoopDriver::forget(CurlHttpStream& stream)
{
    m_streams.erase(stream.id());
}

void CurlLoopDriver::markPending(CurlHttpStream& stream)
{
    // The flag keeps a stream in the queue at most once, however many events it gathers before its
    // delivery.
    if (!stream.queuedForDelivery) {
        stream.queuedForDelivery = true;
        m_pending.push_back(stream.id());
    }
    if (m_inTransport || m_dispatching || m_dispatchPosted)
        return;
    // Outside the transport and outside a delivery (a read that emptied the
    // buffer, a time-out): deliver on a later turn.
    m_dispatchPosted = true;
    std::weak_ptr<CurlLoopDriver> weak = weak_from_this();
    m_loop.performLater([weak] {
        if (std::shared_ptr<CurlLoopDriver> driver = weak.lock()) {
            driver->m_dispatchPosted = false;
            driver->dispatch();
        }
    });
}

int CurlLoopDriver::onSocketRequest(CURL*, curl_socket_t socket, int what, void* self, void*)
{
    auto* driver = static_cast<CurlLoopDriver*>(self);
    const auto found = driver->m_sources.find(socket);
    if (what == CURL_POLL_REMOVE) {
        if (found != driver->m_sources.end()) {
            driver->m_loop.removeSource(found->second);
            driver->m_sources.erase(found);
        }
        return 0;
    }
    short events = 0;
    if (what == CURL_POLL_IN || what == CURL_POLL_INOUT)
        events |= POLLIN;
    if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT)
        events |= POLLOUT;
    // A known socket keeps its source and only changes its events: going from CURL_POLL_IN to
    // CURL_POLL_INOUT turns POLLIN into POLLIN | POLLOUT.
    if (found != driver->m_sources.end()) {
        driver->m_loop.setSourceEvents(found->second, events);
        return 0;
    }
    driver->m_sources[socket] = driver->m_loop.addSource(
        socket, events, [driver](int fd, short revents) { driver->onSocketReady(fd, revents); });
    return 0;
}

// Curl has one time-out per multi handle, so each request replaces the one before, and -1 just
// cancels it. A delay of 0 still goes through a timer, because curl must not be re-entered from
// this callback.
int CurlLoopDriver::onTimerRequest(CURLM*, long milliseconds, void* self)
{
    auto* driver = static_cast<CurlLoopDriver*>(self);
    if (driver->m_timer) {
        driver->m_timer->invalidate();
        driver->m_timer.reset();
    }
    if (milliseconds < 0)
        return 0;
    driver->m_timer = Timer::schedule(driver->m_loop, static_cast<Nanoseconds>(milliseconds) * kNanosecondsPerMillisecond,
                                      false, [driver](Timer&) { driver->onTimeout(); });
    return 0;
}

void CurlLoopDriver::onSocketReady(int fd, short revents)
{
    // A client callback run by dispatch() may release the last other reference; this one keeps the
    // members valid until the return.
    std::shared_ptr<CurlLoopDriver> keep = shared_from_this();
    int mask = 0;
    // A hang-up counts as readable, so that curl reads what is left and then finds the end of the
    // connection.
    if (revents & (POLLIN | POLLHUP))
        mask |= CURL_CSELECT_IN;
    if (revents & POLLOUT)
        mask |= CURL_CSELECT_OUT;
    if (revents & (POLLERR | POLLNVAL))
        mask |= CURL_CSELECT_ERR;
    int running = 0;
    m_inTransport = true;
    curl_multi_socket_action(m_multi, fd, mask, &running);
    collectEnded();
    m_inTransport = false;
    dispatch();
}

void CurlLoopDriver::onTimeout()
{
    std::shared_ptr<CurlLoopDriver> keep = shared_from_this();
    // Dropped before curl runs: curl may ask for a new time-out during the action, and a later
    // reset would discard that timer.
    m_timer.reset();
    int running = 0;
    m_inTransport = true;
    curl_multi_socket_action(m_multi, CURL_SOCKET_TIMEOUT, 0, &running);
    collectEnded();
    m_inTransport = false;
    dispatch();
}

void CurlLoopDriver::collectEnded()
{
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CurlHttpStream* stream = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &stream);
        // Copied out first, since the message is no longer valid once its easy handle leaves the
        // multi handle.
        const CURLcode result = message->data.result;
        if (stream)
            stream->transferEnded(result);
    }
}

void CurlLoopDriver::dispatch()
{
    // A client callback that turns the run loop can lead here again; the outer loop then delivers
    // whatever was added.
    if (m_dispatching)
        return;
    std::shared_ptr<CurlLoopDriver> keep = shared_from_this();
    m_dispatching = true;
    // Streams marked during a delivery join the end of the list.
    for (size_t i = 0; i < m_pending.size(); ++i) {
        // Entries are ids, not pointers, because a callback may destroy a stream that is still
        // queued. With 3 and 5 pending, if 3's callback makes the driver forget 5, the lookup
        // fails and 5 is skipped.
        const auto found = m_streams.find(m_pending[i]);
        if (found == m_streams.end())
            continue;
        // Cleared before the delivery, so that a mark made during it queues the stream again.
        found->second->queuedForDelivery = false;
        found->second->deliverEvents();
    }
    m_pending.clear();
    m_dispatching = false;
}

}  // namespace host
