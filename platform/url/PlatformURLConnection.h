// The platform's URL connection: one HTTP exchange over host HTTP streams,
// reported to its delegate (a PlayerURLAdapter) in the delegate's terms: the
// response, blocks of data, then the end or a failure with its code.
//
// The connection follows redirects itself, as its delegate decides them:
// the transport never follows one, and the head of a 3xx answer with a
// Location goes to the delegate's connectionWillSendRequest, which answers
// the request to send next, or none (the 3xx answer is then the response),
// or cancels the connection. A final 401 answer that asks for a login is an
// authentication challenge: the transport offers the delegate's stored login
// once, so a challenge that reaches the delegate is cancelled and the
// exchange fails with -1012.
//
// Run-loop mode runs on the turns of the calling thread's run loop; blocking
// mode (the thread of a synchronous request) is driven by runBlocking. The
// delegate is called on that thread, and may cancel the connection from any
// of its callbacks.
#pragma once

#include "platform/url/PlatformURLTypes.h"

#include <functional>
#include <memory>

namespace host {
class HttpStream;
struct HttpResponseHead;
}

class PlayerURLAdapter;

class PlatformURLConnection {
public:
    // Redirects followed before the exchange fails with -1007.
    static constexpr int kMaxRedirects = 20;
    // The idle time-out when the request asks for none (the platform's
    // default interval).
    static constexpr double kDefaultTimeoutSeconds = 60;

    PlatformURLConnection(std::shared_ptr<PlayerURLAdapter> delegate, PlatformURLRequest request);
    ~PlatformURLConnection();
    PlatformURLConnection(const PlatformURLConnection&) = delete;
    PlatformURLConnection& operator=(const PlatformURLConnection&) = delete;

    // Run-loop mode on the calling thread's loop; false when no connection
    // can be made (nothing is reported then).
    bool start();
    // Blocking mode: runs the exchange until it has ended or keepRunning
    // answers false.
    void runBlocking(const std::function<bool()>& keepRunning);
    // Stops the exchange; nothing more is reported.
    void cancel();
    bool isCancelled() const { return m_cancelled; }
    bool hasEnded() const { return m_ended || m_cancelled; }

    const PlatformURLRequest& currentRequest() const { return m_request; }

private:
    bool open();
    void onStreamEvent(unsigned event);
    // The head of the current answer arrived: false when the exchange goes
    // no further with this answer (a redirect followed, a challenge failed,
    // the connection cancelled).
    bool takeHead(const host::HttpResponseHead& head);
    void readBody();
    void fail(int32_t code);
    void finishLoading();
    URLResponse responseOf(const host::HttpResponseHead& head) const;

    std::shared_ptr<PlayerURLAdapter> m_delegate;
    PlatformURLRequest m_request;
    std::unique_ptr<host::HttpStream> m_stream;
    bool m_blocking = false;
    bool m_opened = false;
    bool m_headTaken = false;
    // The transport was given the delegate's login for this answer.
    bool m_loginOffered = false;
    bool m_cancelled = false;
    bool m_ended = false;
    int m_redirects = 0;
    // Reset when this object goes, so that a callback running on it can
    // tell that its delegate destroyed it.
    std::shared_ptr<bool> m_alive;
};
