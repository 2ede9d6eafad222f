// NetConnectionEvent: one queued status event of a connection, its streams
// or its peer groups, posted by any thread under the connection's
// eventsLock and delivered on the player thread.
#pragma once

#include "player/foundation/text/ZinthString.h"

#include <cstdint>

class NetConnection;
class RtmpStreamServices;

struct NetConnectionEvent {
    int32_t kind = 0;
    RtmpStreamServices* stream = nullptr;
    void* group = nullptr;
    NetConnection* connection = nullptr;
    ZinthString code;
    ZinthString level;
    ZinthString name;
    ZinthString peer;
    uint8_t fromLocal = 0;
    int32_t requestId = 0;
    uint64_t index = 0;
    ZinthString neighbor;
    uint8_t* payload = nullptr;
    int32_t payloadLength = 0;
    const char* attributeNames[2] = {};
    uintptr_t attributeValues[2] = {};
    NetConnectionEvent* next = nullptr;

    ~NetConnectionEvent() { delete[] payload; }
};
