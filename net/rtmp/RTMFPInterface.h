// RTMFPInterface: the peer-to-peer session a transport may run beside its
// RTMP link, as the connection, its channels, its event queue and the
// transport call it. The session itself is the peer-to-peer layer's, which
// hands it to the transport (NetConnectionIO::adoptPeerSession); that layer
// is not built yet, so outside tests no transport has one and every caller
// here finds none and goes on without.
#pragma once

#include "player/foundation/text/ZinthString.h"

class RtmpStreamChannel;
class RtmpStreamServices;
class WKMessage;

class RTMFPInterface {
public:
    virtual ~RTMFPInterface() = default;

    // Whether the session is connected, and established with its peer.
    virtual bool isConnected() const = 0;
    virtual bool isEstablished() const = 0;
    // Wakes the session's network loop when it waits.
    virtual void wakeNetworkThread() = 0;
    // Sends one message on the peer flow of the stream (null: of the
    // connection). The message stays the caller's.
    virtual void sendMessage(WKMessage* message, RtmpStreamServices* stream) = 0;
    // When connected: wakes the session's loop and waits until it ended
    // (the transport's destruction, before it deletes the session).
    virtual void shutdownAndWait() = 0;
    // Opens the send flow of a stream that has data waiting.
    virtual void openStreamFlow(RtmpStreamServices* stream) = 0;
    virtual const char* nearIdText() = 0;
    virtual const char* farIdText() = 0;
    virtual void nearNonceText(ZinthString* out) = 0;
    virtual void farNonceText(ZinthString* out) = 0;
    // Drops the connection's channel (teardown).
    virtual void forgetChannel(RtmpStreamChannel* channel) = 0;
    // The server reported "NetConnection.AddressChange.Notify".
    virtual void noteAddressChange() = 0;
    // The RTMP connection is up; the session posts its pending action.
    virtual void notifyConnectionUp() = 0;
    // The session's pending action ("setPeerInfo" to the server).
    virtual void sendPeerInfo() = 0;
};
