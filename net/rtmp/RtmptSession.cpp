#include "net/rtmp/RtmptSession.h"

#include "net/rtmp/ChunkWire.h"
#include "net/rtmp/NetConnectionIO.h"
#include "net/rtmp/RTMFPInterface.h"
#include "net/rtmp/RtmpPlayerServices.h"
#include "net/rtmp/RtmptHttpRequest.h"
#include "player/foundation/platform/ThreadUtilities.h"
#include "vm/core/ElapsedClock.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using rtmpwire::SectionScope;

namespace {

const uint8_t kZeroByte[1] = {0};
const char kPipeliningHeader[] = "x-rtmpt-max-pipelined-requests";

uint32_t nowMs()
{
    return static_cast<uint32_t>(getElapsedMilliseconds());
}

// Holds the session's busy flag: waits in pauses until it is clear, then
// sets it; clears it when it goes.
class BusyHold {
public:
    BusyHold(CriticalSection& lock, uint8_t& flag)
        : m_lock(lock)
        , m_flag(flag)
    {
        for (;;) {
            {
                SectionScope hold(m_lock);
                if (!m_flag) {
                    m_flag = 1;
                    return;
                }
            }
            sleepMilliseconds(RtmptSession::kPauseMs);
        }
    }
    ~BusyHold()
    {
        SectionScope hold(m_lock);
        m_flag = 0;
    }
    BusyHold(const BusyHold&) = delete;
    BusyHold& operator=(const BusyHold&) = delete;

private:
    CriticalSection& m_lock;
    uint8_t& m_flag;
};

}  // namespace

RtmptSession::RtmptSession(NetConnectionIO* owner, RtmpPlayerServices* player)
    : m_owner(owner)
    , m_queue(new ResponseQueue)
    , m_player(player)
{
}

RtmptSession::~RtmptSession()
{
    destroyQueued();
    destroyResponse(m_current);
    m_current = nullptr;
    delete m_queue;
    {
        SectionScope hold(m_openLock);
        if (m_opening) {
            m_opening->close();
            delete m_opening;
            m_opening = nullptr;
        }
    }
}

// ---- Queries

bool RtmptSession::hasSession()
{
    SectionScope hold(m_openLock);
    return m_sessionId[0] != 0;
}

ZinthString RtmptSession::sessionId()
{
    SectionScope hold(m_openLock);
    return ZinthString(m_sessionId);
}

uint64_t RtmptSession::queueChanges()
{
    std::lock_guard<std::mutex> hold(m_queue->changeLock);
    return m_queue->changes;
}

void RtmptSession::noteQueueChange()
{
    {
        std::lock_guard<std::mutex> hold(m_queue->changeLock);
        ++m_queue->changes;
    }
    m_queue->changed.notify_all();
}

void RtmptSession::pauseUnlessQueueChanged(uint64_t seen)
{
    std::unique_lock<std::mutex> hold(m_queue->changeLock);
    m_queue->changed.wait_for(hold, std::chrono::milliseconds(kPauseMs),
                              [&] { return m_queue->changes != seen; });
}

int RtmptSession::queuedResponses()
{
    SectionScope hold(m_queue->lock);
    return m_queue->count;
}

void RtmptSession::clearSessionId()
{
    SectionScope hold(m_openLock);
    m_sessionId[0] = 0;
}

// ---- Opening

bool RtmptSession::postOpening(const char* host, const char* path)
{
    RtmptHttpRequest* request;
    {
        SectionScope hold(m_openLock);
        if (m_openAbandoned || !m_opening)
            return false;
        request = m_opening;
    }
    const char* type = m_contentType.length() ? m_contentType.buffer() : nullptr;
    return request->post(host, path, m_port, kZeroByte, 1, m_secure != 0, type);
}

bool RtmptSession::readIdent(ZinthString* identHost)
{
    char answer[kIdentLimit + 1] = {};
    int length = 0;
    bool ended = false;
    while (length < kIdentLimit) {
        char byte = 0;
        if (m_opening->read(&byte, 1) != 1) {
            ended = true;
            break;
        }
        if (byte == '\n') {
            ended = true;
            break;
        }
        answer[length++] = byte;
    }
    // An answer that filled the room without ending is no host; neither is
    // a short one (an address has at least 8 characters, "1.2.3.4" aside).
    if (!ended || length <= 7)
        return false;
    answer[length] = 0;
    *identHost = answer;
    return true;
}

bool RtmptSession::readSessionId(char* id)
{
    int length = 0;
    for (;;) {
        char byte = 0;
        if (m_opening->read(&byte, 1) != 1)
            return false;
        if (byte == '\n') {
            id[length] = 0;
            return length > 0;
        }
        if (length == kSessionIdBytes - 1)
            return false;
        id[length++] = byte;
        sleepMilliseconds(kPauseMs);
    }
}

void RtmptSession::readPipeliningLimit()
{
    const char* text = m_opening->responseHeaderText();
    if (!text)
        return;
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    const size_t at = lower.find(kPipeliningHeader);
    if (at == std::string::npos)
        return;
    size_t p = at + sizeof kPipeliningHeader - 1;
    if (p >= lower.size() || lower[p] != ':')
        return;
    ++p;
    while (p < lower.size() && lower[p] == ' ')
        ++p;
    const size_t end = lower.find_first_of("\r\n", p);
    if (end == std::string::npos)
        return;
    const std::string value = lower.substr(p, end - p);
    const long limit = strtol(value.c_str(), nullptr, 10);
    if (limit > 0 && limit <= INT32_MAX)
        m_pipeliningLimit = static_cast<int32_t>(limit);
}

bool RtmptSession::open(const char* host, int port, bool secure)
{
    close();
    {
        SectionScope hold(m_openLock);
        m_openAbandoned = false;
        m_opening = m_player ? m_player->createRtmptRequest().release() : nullptr;
        if (!m_opening)
            return false;
    }
    m_port = port;
    m_secure = secure ? 1 : 0;
    ZinthString first(host ? host : "");
    ZinthString second;
    if (!secure && postOpening(first.buffer(), "/kcs/ident2")) {
        ZinthString ident;
        if (readIdent(&ident)) {
            second = first;
            first = ident;
        }
    }
    m_opening->close();

    char id[kSessionIdBytes] = {};
    bool opened = false;
    const ZinthString* tried = &first;
    for (int pass = 0; pass < 2 && !opened; ++pass) {
        if (pass == 1) {
            if (!second.length())
                break;
            tried = &second;
        }
        if (postOpening(tried->buffer(), "/open/1") && readSessionId(id)) {
            opened = true;
            readPipeliningLimit();
        }
        m_opening->close();
    }
    {
        SectionScope hold(m_openLock);
        delete m_opening;
        m_opening = nullptr;
        if (opened && m_openAbandoned)
            opened = false;
        if (opened) {
            memcpy(m_sessionId, id, sizeof m_sessionId);
            m_host = *tried;
        } else {
            m_sessionId[0] = 0;
        }
    }
    if (!opened) {
        m_port = 0;
        m_secure = 0;
        m_pipeliningLimit = 1;
    }
    m_sequence = 0;
    return opened;
}

// ---- Requests

void RtmptSession::appendResponse(RtmptHttpRequest* request)
{
    auto* response = new RtmptResponse;
    response->request = request;
    SectionScope hold(m_queue->lock);
    if (m_queue->tail)
        m_queue->tail->next = response;
    else
        m_queue->head = response;
    m_queue->tail = response;
    ++m_queue->count;
    noteQueueChange();
}

RtmptResponse* RtmptSession::takeResponse()
{
    SectionScope hold(m_queue->lock);
    RtmptResponse* response = m_queue->head;
    if (!response)
        return nullptr;
    m_queue->head = response->next;
    if (!m_queue->head)
        m_queue->tail = nullptr;
    --m_queue->count;
    noteQueueChange();
    response->next = nullptr;
    return response;
}

void RtmptSession::destroyResponse(RtmptResponse* response)
{
    if (!response)
        return;
    if (response->request) {
        response->request->close();
        delete response->request;
    }
    delete response;
}

void RtmptSession::destroyQueued()
{
    RtmptResponse* list;
    {
        SectionScope hold(m_queue->lock);
        list = m_queue->head;
        m_queue->head = m_queue->tail = nullptr;
        m_queue->count = 0;
        noteQueueChange();
    }
    while (RtmptResponse* response = list) {
        list = response->next;
        destroyResponse(response);
    }
}

int RtmptSession::request(const char* command, const void* bytes, int length)
{
    // The pipelining limit bounds the responses still to be read. A closed
    // session, or a transport whose reader has ended (nobody takes the
    // queued responses any more), waits no longer.
    for (;;) {
        const uint64_t seen = queueChanges();
        if (!(queuedResponses() > m_pipeliningLimit && hasSession() && !(m_owner && m_owner->closed())))
            break;
        pauseUnlessQueueChanged(seen);
    }
    BusyHold busy(m_requestLock, m_busy);
    const bool closing = strcmp(command, "/close") == 0;
    std::string path;
    {
        SectionScope hold(m_openLock);
        if (!m_sessionId[0])
            return -1;
        path = std::string(command) + "/" + m_sessionId + "/" + std::to_string(m_sequence);
        ++m_sequence;
    }
    RtmptHttpRequest* request = m_player ? m_player->createRtmptRequest().release() : nullptr;
    int result = -1;
    if (request) {
        {
            SectionScope hold(m_openLock);
            m_inProgress = request;
        }
        const char* type = m_contentType.length() ? m_contentType.buffer() : nullptr;
        const bool sent = request->post(m_host.buffer(), path.c_str(), m_port, bytes, length, m_secure != 0, type);
        {
            SectionScope hold(m_openLock);
            m_inProgress = nullptr;
        }
        if (sent) {
            appendResponse(request);
            result = length;
        } else {
            request->close();
            delete request;
        }
    }
    if (closing)
        clearSessionId();
    return result;
}

int RtmptSession::send(const void* bytes, int length)
{
    return request("/send", bytes, length);
}

int RtmptSession::idle()
{
    if (queuedResponses() != 0)
        return 0;
    return request("/idle", kZeroByte, 1);
}

// ---- Reading

int RtmptSession::read(void* buffer, int size)
{
    int result = 0;
    while (result == 0 && hasSession()) {
        // Whether this pass moved on (a polling byte read, a response
        // ended): then the next pass follows at once. Pausing there as well
        // would cost every response two pauses and cap the session at a few
        // hundred kilobytes a second.
        bool movedOn = false;
        const uint64_t seen = queueChanges();
        {
            SectionScope hold(m_readLock);
            if (m_interrupt) {
                m_interrupt = 0;
                return -1;
            }
        }
        if (!m_current) {
            RtmptResponse* next = takeResponse();
            SectionScope hold(m_readLock);
            m_current = next;
        }
        if (!m_current) {
            // A transport that closed (a failed send ends its send loop)
            // answers no idle poll any more: nothing will be queued.
            if (m_owner && m_owner->closed()) {
                result = -1;
                break;
            }
            if (nowMs() - m_lastResponseTime >= m_pollingInterval && m_owner)
                m_owner->requestIdlePoll();
            pauseUnlessQueueChanged(seen);
            continue;
        }
        if (m_current->headerPending) {
            m_current->headerPending = 0;
            uint8_t polling = 0;
            if (m_current->request->read(&polling, 1) != 1 || (polling & 1) == 0) {
                result = -1;
            } else {
                m_pollingInterval = static_cast<uint32_t>(polling >> 1) * kPollUnitMs;
                m_lastResponseTime = nowMs();
                movedOn = true;
            }
        } else {
            const int n = m_current->request->read(buffer, size);
            if (n < 0) {
                RtmptResponse* done;
                {
                    SectionScope hold(m_readLock);
                    done = m_current;
                    m_current = nullptr;
                }
                destroyResponse(done);
                movedOn = true;
            } else {
                result = n;
            }
        }
        if (result == 0 && !movedOn)
            sleepMilliseconds(kPauseMs);
    }
    if (result < 0) {
        // A read that an interrupt broke inside a response uses it up.
        SectionScope hold(m_readLock);
        m_interrupt = 0;
    }
    if (result != 0)
        yieldThread();
    return result;
}

void RtmptSession::interruptRead()
{
    SectionScope hold(m_readLock);
    m_interrupt = 1;
    // A read waiting inside a response whose server is slow (or gone
    // silent) ends too; otherwise a close, which waits for the reader,
    // would wait as long as the server does.
    if (m_current && m_current->request)
        m_current->request->close();
}

// ---- Closing

void RtmptSession::close()
{
    if (!hasSession()) {
        // A blocked open ends.
        SectionScope hold(m_openLock);
        if (m_opening) {
            m_openAbandoned = true;
            m_opening->close();
        }
    } else {
        {
            SectionScope hold(m_openLock);
            if (m_inProgress)
                m_inProgress->close();
        }
        destroyQueued();
        if (m_owner) {
            m_owner->signalSend();
            if (RTMFPInterface* peer = m_owner->peerSession())
                peer->wakeNetworkThread();
        }
        request("/close", kZeroByte, 1);
    }
    m_host = "";
    m_port = 0;
    m_secure = 0;
    m_sequence = 0;
    destroyQueued();
    RtmptResponse* current;
    {
        SectionScope hold(m_readLock);
        current = m_current;
        m_current = nullptr;
    }
    destroyResponse(current);
    clearSessionId();
    m_pipeliningLimit = 1;
}
