// What the RTMP client's connections ask of the core player, which is built
// in the same rank and derives from this class (tests implement it with a
// fake in tests/support/net/). The three lists the player keeps for its
// connections live here as references into the player.
#pragma once

#include "player/classic/serialize/WKScriptVariableParser.h"

#include <cstdint>
#include <memory>

class ClassicPlayer;
class FAPRequestQueue;
class NetConnection;
class NetConnectionIO;
class PlatformPrimitiveSocketUDP;
class ProxyServer;
class RtmpSocket;
class RtmptHttpRequest;
class WKMessage;
class RtmpPinList;
class ScriptObject;
class SecurityContext;
class ZinthString;
namespace Krgc {
class GC;
}
namespace tolvane {
class ScriptObject;
}

class RtmpPlayerServices {
public:
    // The codes of rtmpCheckUrlRequest.
    static constexpr int kUrlRequestAllowed = 1;

    virtual ClassicPlayer& rtmpClassicPlayer() = 0;
    virtual Krgc::GC* rtmpCollector() = 0;
    // The head of the player's connection list.
    virtual NetConnection*& netConnectionList() = 0;
    // The pins of the running service pass, or null outside one; the pass
    // publishes its list and withdraws it (null) at its end.
    virtual RtmpPinList* rtmpPinList() = 0;
    virtual void setRtmpPinList(RtmpPinList* pins) = 0;
    // The head of the list of transports that are closing (reaped by the
    // player once their threads have finished).
    virtual NetConnectionIO*& closingTransports() = 0;
    // The executing security context (null when none runs).
    virtual SecurityContext* rtmpExecutingContext() = 0;
    // The URL request check of the sandbox: kUrlRequestAllowed lets the
    // request go ahead.
    virtual int rtmpCheckUrlRequest(const char* url, SecurityContext* context) = 0;
    // The script API version of the player (660 ... 673).
    virtual int32_t rtmpApiVersion() = 0;
    // The text of the classic "$version" variable.
    virtual void rtmpPlayerVersion(ZinthString* out) = 0;
    // The URL of the page's security context; false when there is none.
    virtual bool rtmpPageUrl(ZinthString* out) = 0;
    virtual void rtmpRequestQuit() = 0;
    // Runs body inside a security-context scope of context, with a code
    // context of the root movie made current when the context has a
    // toplevel (the scope every script callback of a connection runs in).
    virtual void rtmpRunInContentScope(SecurityContext* context, void (*body)(void*), void* arg) = 0;
    template <class Body>
    void inContentScope(SecurityContext* context, Body&& body)
    {
        rtmpRunInContentScope(context, [](void* arg) { (*static_cast<Body*>(arg))(); }, &body);
    }
    // Tells the player's shared objects that the connection is gone.
    virtual void forgetSharedObjectConnection(NetConnection* connection) = 0;
    // The AMF writer of a command message: the coder of both encodings for a
    // script instance, a bare classic AMF0 coder without one.
    virtual std::unique_ptr<WKScriptVariableParser> newRtmpCommandWriter(tolvane::ScriptObject* owner) = 0;
    // The AMF writer of a remoting call's body or header: as the command
    // writer, with dense Arrays written as strict arrays. By default the
    // bare classic coder (the command writer for a script instance).
    virtual std::unique_ptr<WKScriptVariableParser> newRemotingWriter(tolvane::ScriptObject* owner);
    // The AMF reader of a command message's payload, of the same two kinds.
    virtual std::unique_ptr<WKScriptVariableParser> newRtmpCommandReader(tolvane::ScriptObject* owner,
                                                                         const uint8_t* data, uint32_t length) = 0;

    // ---- The transport's socket and network
    // A new socket for a transport: the installed maker's (the shell's TLS
    // socket), or null without one (every attempt then fails).
    virtual std::unique_ptr<RtmpSocket> createRtmpSocket();
    // One HTTP exchange of an RTMPT session: the library's own HTTP client
    // (RtmptHttpClient) unless a player answers another (null: no session
    // then opens).
    virtual std::unique_ptr<RtmptHttpRequest> createRtmptRequest();
    // Sends proxy discovery's request from the socket as an IPv4 broadcast
    // to the port: the bytes sent (the socket stays open for the replies),
    // or -1 when the machine cannot broadcast.
    virtual int rtmpDiscoveryBroadcast(PlatformPrimitiveSocketUDP& socket, const void* bytes, int length, int port);
    // The system's proxy settings, asked for a CONNECT tunnel's proxy (null:
    // none). By default the process's settings from the environment.
    virtual ProxyServer* rtmpProxyServer();
    // Where remoting packets send their requests: the core player's URL
    // request queue (null: no request is ever sent).
    virtual FAPRequestQueue* rtmpRemotingRequests() { return nullptr; }
    // Makes the player's network detector when there is none yet, so that
    // network changes reach the connections.
    virtual void rtmpStartNetworkDetector() {}
    // Whether the local address known by the key is still one of the
    // device's (no detector: true).
    virtual bool rtmpIsAddressValid(const void*) { return true; }

    // A shared-object message (type 19 or 16, not empty) the service pass
    // took from the connection's channel, for the player's remote shared
    // objects; the message stays the caller's. The base drops it.
    virtual void rtmpSharedObjectMessage(NetConnection*, WKMessage*) {}

    using SocketMaker = std::unique_ptr<RtmpSocket> (*)();
    static void setSocketMaker(SocketMaker maker);

protected:
    ~RtmpPlayerServices() = default;
};
