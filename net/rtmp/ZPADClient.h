// Proxy auto-discovery.
#pragma once

#include "player/foundation/text/ZinthString.h"

#include <cstdint>

// The proxy found by auto-discovery.
struct ProxyInfo {
    ZinthString host;
    int port = 0;
};

// Stand-in until discovery is built: it sends nothing and chooses no
// proxy.
class ZPADClient {
public:
    void sendRequest(uint16_t, const char*, int32_t, uint32_t) {}
    const ProxyInfo* selectProxy() { return nullptr; }
};
