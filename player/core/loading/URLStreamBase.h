// A URL transfer the core player runs for an object of the API: the request
// (URL text, header text, body and its content type, its kind and the
// security context it was made under), the HTTP status, the closed flag and
// the client id under which security decisions find the stream again.
//
// The transfer itself belongs to a URLTransport (the platform's HTTP stream;
// a loopback or recording transport in tests): it starts and cancels
// transfers and reports back through the notification operations, on the
// main thread. A closed stream ignores every notification, so it makes at
// most one final report.
//
// A stream is a collector root over itself: the counted references its
// subclasses hold keep their referents alive while the transfer runs.
//
// Client ids are unique in the process, and the table of live streams is
// shared by every player: players on other threads make and end streams at
// the same time, so the id comes from an atomic counter and the table is
// kept under its own lock. A stream is used only on its player's thread;
// the lock guards the table, not the streams.
#pragma once

#include "vm/gc/GCRoot.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

class ScriptPlayer;
class SecurityCallbackData;
class SecurityContext;
class SecurityPlayerServices;

namespace tolvane {

class LoaderObject;
class URLStreamBase;

class URLTransport {
public:
    virtual ~URLTransport() = default;
    // Takes a new stream: the transport's queue owns it from now on and
    // deletes it once its transfer has ended and no notification is under
    // way.
    virtual void adopt(std::unique_ptr<URLStreamBase> stream) = 0;
    // Begins the transfer of the stream's request; its notifications follow
    // later.
    virtual void start(URLStreamBase* stream) = 0;
    // Ends a started transfer: no notification follows.
    virtual void cancel(URLStreamBase* stream) = 0;
    // Takes a pending security decision (the core player's
    // checkURLSecurity); its completion comes later.
    virtual void requestDecision(SecurityCallbackData* decision) = 0;
    // The player the decisions report to.
    virtual SecurityPlayerServices* securityServices() = 0;
    // Whether the player is shutting down or has a quit request pending.
    virtual bool shuttingDown() = 0;
};

class URLStreamBase : public Krgc::GCRoot {
public:
    // Request kinds.
    static constexpr int32_t kKindLoad = 2;
    static constexpr int32_t kKindLoadIntoCallerDomain = 4;

    URLStreamBase(Krgc::GC* gc, URLTransport* transport) : Krgc::GCRoot(gc), m_transport(transport)
    {
        m_clientId = nextClientId();
        LiveStreams& live = liveStreams();
        std::lock_guard<std::mutex> hold(live.lock);
        live.byId[m_clientId] = this;
    }
    ~URLStreamBase() noexcept(false) override
    {
        LiveStreams& live = liveStreams();
        std::lock_guard<std::mutex> hold(live.lock);
        live.byId.erase(m_clientId);
    }

    // ---- The operations the transport and the security decisions call
    virtual int32_t startTransfer() = 0;
    virtual void reportPolicyRefusal(const char* name) = 0;
    virtual int32_t onOpen() = 0;
    virtual void onData(const uint8_t* data, int32_t length) = 0;
    virtual void finishLoad(intptr_t x, intptr_t y) = 0;
    virtual void failLoad(intptr_t x, intptr_t y) = 0;
    virtual void onResponse(int32_t length, intptr_t x) = 0;
    virtual void onSecurityDecision(SecurityCallbackData* decision, bool granted) = 0;

    // The live stream of a client id (null once it is gone).
    static URLStreamBase* findByClientId(int32_t id)
    {
        LiveStreams& live = liveStreams();
        std::lock_guard<std::mutex> hold(live.lock);
        auto found = live.byId.find(id);
        return found == live.byId.end() ? nullptr : found->second;
    }

    // The Loader that owns the stream, null for other owners: the core
    // player asks it for the parent hint of the movie the stream loads.
    virtual LoaderObject* ownerLoader() const { return nullptr; }

    // ---- Request and state
    int32_t clientId() const { return m_clientId; }
    bool closed() const { return m_closed; }
    URLTransport* transport() const { return m_transport; }
    ScriptPlayer* movie() const { return m_movie; }
    void setMovie(ScriptPlayer* movie) { m_movie = movie; }
    const std::string& urlText() const { return m_url; }
    const std::string& headerText() const { return m_headers; }
    const std::string& body() const { return m_body; }
    const std::string& contentType() const { return m_contentType; }
    int32_t requestKind() const { return m_kind; }
    SecurityContext* requestContext() const { return m_requestContext; }
    int32_t httpStatus() const { return m_httpStatus; }
    void setHttpStatus(int32_t status) { m_httpStatus = status; }
    uint32_t flagWord() const { return m_flagWord; }
    void setFlagWord(uint32_t flags) { m_flagWord = flags; }
    // Whether the core player's content-type rule flags the request body.
    bool contentTypeFlagged() const { return m_contentTypeFlagged; }

    void setRequest(const std::string& url, const std::string& headers, const std::string& body,
                    const std::string& contentType, bool contentTypeFlagged, int32_t kind, SecurityContext* context)
    {
        m_url = url;
        m_headers = headers;
        m_body = body;
        m_contentType = contentType;
        m_contentTypeFlagged = contentTypeFlagged;
        m_kind = kind;
        m_requestContext = context;
    }

protected:
    // The platform transfer starts.
    void startPlatformTransfer()
    {
        if (m_closed || !m_transport)
            return;
        m_started = true;
        m_transport->start(this);
    }
    // Sets the closed flag and cancels a started transfer.
    void shutDown()
    {
        m_closed = true;
        if (m_started && m_transport) {
            m_started = false;
            m_transport->cancel(this);
        }
    }

private:
    struct LiveStreams {
        std::mutex lock;
        std::unordered_map<int32_t, URLStreamBase*> byId;
    };
    static LiveStreams& liveStreams()
    {
        static LiveStreams streams;
        return streams;
    }
    // The next client id; 0 means "no stream" and is never handed out, also
    // after the counter wraps.
    static int32_t nextClientId()
    {
        for (;;) {
            const uint32_t id = s_lastClientId.fetch_add(1, std::memory_order_relaxed) + 1;
            if (id != 0)
                return static_cast<int32_t>(id);
        }
    }
    static inline std::atomic<uint32_t> s_lastClientId{0};

    URLTransport* m_transport;
    int32_t m_clientId = 0;
    bool m_closed = false;
    bool m_started = false;
    ScriptPlayer* m_movie = nullptr;
    std::string m_url;
    std::string m_headers;
    std::string m_body;
    std::string m_contentType;
    bool m_contentTypeFlagged = false;
    int32_t m_kind = kKindLoad;
    SecurityContext* m_requestContext = nullptr;
    int32_t m_httpStatus = 0;
    uint32_t m_flagWord = 0;
};

}  // namespace tolvane
