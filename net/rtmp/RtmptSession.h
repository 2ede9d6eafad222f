// The HTTP-tunnelled session of a transport (tunnel modes 1 and 2).
//
// Stand-in until RTMP travels through HTTP: open answers false, so the
// connect strategy moves on to its next attempt, and nothing else is ever
// asked of a session that never opened.
#pragma once

#include "player/foundation/text/ZinthString.h"

#include <cstdint>

class NetConnectionIO;

class RtmptSession {
public:
    explicit RtmptSession(NetConnectionIO* transport)
        : m_transport(transport)
    {
    }

    bool open(const char*, int, bool) { return false; }
    int read(void*, int) { return -1; }
    int send(const void*, int) { return -1; }
    // Sends an idle poll: negative on failure.
    int idle() { return -1; }
    void interruptRead() {}
    void close() {}
    void setContentType(const char* type) { m_contentType = type ? type : ""; }
    const ZinthString& contentType() const { return m_contentType; }
    NetConnectionIO* transport() const { return m_transport; }

private:
    NetConnectionIO* m_transport;
    ZinthString m_contentType;
};

// The proxy found by auto-discovery.
struct ProxyInfo {
    ZinthString host;
    int port = 0;
};

// Proxy auto-discovery. Stand-in until discovery is built: it sends
// nothing and chooses no proxy.
class ZPADClient {
public:
    void sendRequest(uint16_t, const char*, int32_t, uint32_t) {}
    const ProxyInfo* selectProxy() { return nullptr; }
};
