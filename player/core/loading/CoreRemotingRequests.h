// The core player's side of remoting over HTTP: a packet's flush queues a
// classic URL request (flag word 0x282, a POST of the packet's body) whose
// target is the packet's request object; the stream that carries it has no
// receiving movie, and at its end the answer (or the failure) goes to the
// packet while its connection still lists it.
#pragma once

#include "net/rtmp/FAPPacket.h"

#include <cstdint>

class CorePlayer;
class ScriptObject;

namespace coreplayer {

class PlayerURLStream;

class CoreRemotingRequests final : public FAPRequestQueue {
public:
    // The longest URL a remoting request is sent to.
    static constexpr size_t kLongestUrl = 8191;

    explicit CoreRemotingRequests(CorePlayer* player) : m_player(player) {}
    bool queueRemotingRequest(FAPPacket& packet, const char* url, uint32_t flags, const uint8_t* body,
                              uint32_t length) override;

    // The request object a remoting stream is opened for (a classic object
    // of the packets' kind with the remoting flag), or null.
    static ScriptObject* requestObjectOf(uint32_t flags, ScriptAtom target);
    // The stream's end: its body parsed by the packet, or, for a failed
    // transfer or an HTTP status outside 200-299, "NetConnection.Call.Failed"
    // with "HTTP: Status N" ("HTTP: Failed" without a status).
    static void endStream(PlayerURLStream& stream);
    // A request the sandbox refused: when the object is a request object
    // whose packet is listed, the packet hears "NetConnection.Call.Prohibited"
    // (true: the object was one).
    static bool reportRefusal(ScriptObject* object);

private:
    CorePlayer* m_player;
};

}  // namespace coreplayer
