// The HTTP-tunnelled session of a transport (tunnel modes 1 and 2): RTMP
// carried in HTTP POST requests.
//
// Opening asks "/open/1" for a session id (over plain HTTP after asking
// "/kcs/ident2" which host to use). Each write of the send loop becomes one
// "/send/<id>/<sequence>" request, an idle poll one "/idle/<id>/<sequence>";
// every response starts with a polling byte (odd; (byte >> 1) * 32 ms is
// how long the server wants the client to wait before polling again) and
// goes on with the server's RTMP bytes. The receive thread reads the
// responses strictly in the order their requests went out; when none is
// queued and the polling interval has passed it asks the send loop for an
// idle poll.
//
// Threads: the connection thread sends (request, send, idle), the receive
// thread reads, a close may come from the player thread or the connection
// thread. Requests are serialised by the busy flag under the request lock;
// the response queue has its own lock; the interrupt flag the read lock;
// the opening request and the request in progress the open lock. close
// destroys the current response, which only the reader uses: the transport
// calls it before its receive thread starts or after that thread ended.
#pragma once

#include "player/foundation/text/ZinthString.h"
#include "vm/gc/CriticalSection.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

class NetConnectionIO;
class RtmpPlayerServices;
class RtmptHttpRequest;

// One request sent, whose response body the reader reads.
struct RtmptResponse {
    RtmptHttpRequest* request = nullptr;
    RtmptResponse* next = nullptr;
    // 1 until the polling byte has been read.
    uint8_t headerPending = 1;
};

class RtmptSession {
public:
    static constexpr int kPauseMs = 20;
    // The session id's room, its terminating zero included.
    static constexpr int kSessionIdBytes = 32;
    // The most bytes of an ident answer.
    static constexpr int kIdentLimit = 40;
    static constexpr uint32_t kPollUnitMs = 32;

    RtmptSession(NetConnectionIO* owner, RtmpPlayerServices* player);
    ~RtmptSession();
    RtmptSession(const RtmptSession&) = delete;
    RtmptSession& operator=(const RtmptSession&) = delete;

    void setOwner(NetConnectionIO* owner) { m_owner = owner; }
    // The "Content-Type" of every request (null or empty: none).
    void setContentType(const char* type) { m_contentType = type ? type : ""; }
    const ZinthString& contentType() const { return m_contentType; }

    // Opens a session with the server; true when one stands.
    bool open(const char* host, int port, bool secure);
    // One request of the session: length on success, -1 on failure.
    int request(const char* command, const void* bytes, int length);
    int send(const void* bytes, int length);
    // An idle poll when no response is queued (else 0 without a request).
    int idle();
    // RTMP bytes of the responses: the count, -1 on an error or an
    // interrupt, 0 when there is no session.
    int read(void* buffer, int size);
    // Makes the pending (or next) read return -1 once.
    void interruptRead();
    void close();

    // ---- Queries
    NetConnectionIO* owner() const { return m_owner; }
    bool hasSession();
    // A copy of the session id (empty without a session).
    ZinthString sessionId();
    const ZinthString& host() const { return m_host; }
    int port() const { return m_port; }
    bool secure() const { return m_secure != 0; }
    int pipeliningLimit() const { return m_pipeliningLimit; }
    uint32_t pollingInterval() const { return m_pollingInterval; }
    int queuedResponses();

private:
    struct ResponseQueue {
        CriticalSection lock;
        RtmptResponse* head = nullptr;
        RtmptResponse* tail = nullptr;
        int count = 0;
        // Every change of the queue (a response queued or taken, the queue
        // emptied) counts up and wakes the 20 ms pauses that wait for one:
        // the reader waiting for a response and a request waiting below the
        // pipelining limit go on at once instead of at the pause's end.
        std::mutex changeLock;
        std::condition_variable changed;
        uint64_t changes = 0;
    };
    uint64_t queueChanges();
    void noteQueueChange();
    // Pauses for kPauseMs or until the queue changed since seen.
    void pauseUnlessQueueChanged(uint64_t seen);

    // The opening request's exchanges (steps of open).
    bool postOpening(const char* host, const char* path);
    bool readIdent(ZinthString* identHost);
    bool readSessionId(char* id);
    void readPipeliningLimit();
    void appendResponse(RtmptHttpRequest* request);
    RtmptResponse* takeResponse();
    void destroyQueued();
    static void destroyResponse(RtmptResponse* response);
    void clearSessionId();

    // Fields in the session's order.
    CriticalSection m_requestLock;
    uint8_t m_busy = 0;
    NetConnectionIO* m_owner;
    ZinthString m_host;
    int32_t m_port = 0;
    uint8_t m_secure = 0;
    int32_t m_sequence = 0;
    CriticalSection m_readLock;
    uint8_t m_interrupt = 0;
    ResponseQueue* m_queue;
    RtmptResponse* m_current = nullptr;
    // Written by open and request, read by the reader and by close:
    // guarded by the open lock.
    char m_sessionId[kSessionIdBytes] = {};
    uint32_t m_pollingInterval = 0;
    uint32_t m_lastResponseTime = 0;
    CriticalSection m_openLock;
    RtmptHttpRequest* m_opening = nullptr;
    RtmptHttpRequest* m_inProgress = nullptr;
    ZinthString m_contentType;
    RtmpPlayerServices* m_player;
    int32_t m_pipeliningLimit = 1;

    // Beside the session's own fields: a close that came while open was
    // between its exchanges ends the open.
    bool m_openAbandoned = false;
};
