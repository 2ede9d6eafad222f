// A core player's answers to the RTMP client's connections for tests: the
// three lists, the URL decision, the API version, "$version" and the page
// URL as fields, quit requests and shared-object notices counted, and the
// bare classic AMF0 writer. Transports handed to the closing list are
// deleted with the fake. Sockets are HostRtmpSockets with the fake's
// options: by default they record each connect in the fake's log and
// refuse it, so no test reaches a network it did not set up. No proxy
// applies unless a test gives its settings, and no RTMPT request is made
// unless a test allows them.
#pragma once

#include "net/rtmp/NetConnection.h"
#include "net/rtmp/NetConnectionIO.h"
#include "net/rtmp/RtmpPinList.h"
#include "net/rtmp/RtmpPlayerServices.h"
#include "player/classic/model/ClassicPlayer.h"
#include "player/foundation/text/ZinthString.h"
#include "tests/support/net/HostRtmpSocket.h"
#include "tests/support/net/HostRtmptRequest.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class FakeRtmpPlayer final : public RtmpPlayerServices {
public:
    FakeRtmpPlayer(ClassicPlayer& classic, Krgc::GC* gc)
        : classic(classic)
        , gc(gc)
    {
    }
    ~FakeRtmpPlayer()
    {
        while (NetConnection* connection = connections)
            delete connection;
        reapClosing();
    }
    FakeRtmpPlayer(const FakeRtmpPlayer&) = delete;
    FakeRtmpPlayer& operator=(const FakeRtmpPlayer&) = delete;

    ClassicPlayer& rtmpClassicPlayer() override { return classic; }
    Krgc::GC* rtmpCollector() override { return gc; }
    NetConnection*& netConnectionList() override { return connections; }
    RtmpPinList* rtmpPinList() override { return servicePins ? servicePins : pins.get(); }
    void setRtmpPinList(RtmpPinList* list) override
    {
        servicePins = list;
        if (list)
            ++passes;
    }
    void rtmpSharedObjectMessage(NetConnection*, WKMessage* message) override
    {
        sharedObjectMessages.push_back(message->type());
    }
    NetConnectionIO*& closingTransports() override { return closing; }
    SecurityContext* rtmpExecutingContext() override { return executing; }
    int rtmpCheckUrlRequest(const char* url, SecurityContext*) override
    {
        checkedUrls.push_back(url ? url : "");
        return urlDecision;
    }
    int32_t rtmpApiVersion() override { return apiVersion; }
    void rtmpPlayerVersion(ZinthString* out) override { *out = versionText.c_str(); }
    bool rtmpPageUrl(ZinthString* out) override
    {
        if (pageUrl.empty())
            return false;
        *out = pageUrl.c_str();
        return true;
    }
    void rtmpRequestQuit() override { ++quitRequests; }
    // Records the context and runs the body (the classic test player's
    // contexts are of another kind than the sandbox's).
    void rtmpRunInContentScope(SecurityContext* context, void (*body)(void*), void* arg) override
    {
        scopes.push_back(context);
        body(arg);
    }
    void forgetSharedObjectConnection(NetConnection*) override { ++sharedObjectNotices; }
    std::unique_ptr<WKScriptVariableParser> newRtmpCommandWriter(tolvane::ScriptObject*) override
    {
        return std::make_unique<WKScriptVariableParser>(&classic, false);
    }
    std::unique_ptr<WKScriptVariableParser> newRtmpCommandReader(tolvane::ScriptObject*, const uint8_t* data,
                                                                 uint32_t length) override
    {
        return std::make_unique<WKScriptVariableParser>(data, length, &classic, false);
    }

    ProxyServer* rtmpProxyServer() override { return proxyServer; }
    // The test's queue of remoting requests (none: packets send nothing).
    FAPRequestQueue* rtmpRemotingRequests() override { return remotingQueue; }
    // Discovery never reaches the machine's network: without the test's
    // function a broadcast fails as on a machine without a broadcast route.
    int rtmpDiscoveryBroadcast(PlatformPrimitiveSocketUDP& socket, const void* bytes, int length, int port) override
    {
        ++discoveryBroadcasts;
        return discoveryBroadcast ? discoveryBroadcast(socket, bytes, length, port) : -1;
    }
    std::unique_ptr<RtmptHttpRequest> createRtmptRequest() override
    {
        if (rtmptRequestMaker)
            return rtmptRequestMaker();
        if (!httpRequests)
            return nullptr;
        return std::make_unique<testsupport::HostRtmptRequest>(rtmptLog);
    }
    std::unique_ptr<RtmpSocket> createRtmpSocket() override
    {
        return std::make_unique<testsupport::HostRtmpSocket>(socketOptions);
    }
    // The detector's answer, whatever the key (none without an address).
    bool rtmpIsAddressValid(const void*) override
    {
        ++addressChecks;
        return addressesValid;
    }

    int closingCount() const
    {
        int n = 0;
        for (NetConnectionIO* io = closing; io; io = io->nextClosing)
            ++n;
        return n;
    }
    int connectionCount() const
    {
        int n = 0;
        for (NetConnection* c = connections; c; c = c->next)
            ++n;
        return n;
    }
    // Every closing transport goes, once its threads have ended (a test
    // that holds a connect at a gate opens it first).
    void reapClosing() { NetConnectionIO::reapClosed(&closing, true); }

    ClassicPlayer& classic;
    Krgc::GC* gc;
    NetConnection* connections = nullptr;
    NetConnectionIO* closing = nullptr;
    std::unique_ptr<RtmpPinList> pins;
    RtmpPinList* servicePins = nullptr;
    int passes = 0;
    std::vector<int8_t> sharedObjectMessages;
    SecurityContext* executing = nullptr;
    int urlDecision = kUrlRequestAllowed;
    FAPRequestQueue* remotingQueue = nullptr;
    std::vector<std::string> checkedUrls;
    int32_t apiVersion = 668;
    std::string versionText = "IOS 10,2,153,1";
    std::string pageUrl;
    int quitRequests = 0;
    std::vector<SecurityContext*> scopes;
    int sharedObjectNotices = 0;
    std::shared_ptr<testsupport::RtmpConnectLog> connectLog = std::make_shared<testsupport::RtmpConnectLog>();
    testsupport::HostRtmpSocket::Options socketOptions{connectLog, {}, true, nullptr};
    bool addressesValid = true;
    int addressChecks = 0;
    // The proxy settings transports ask (none by default: no test reaches a
    // proxy it did not set up).
    ProxyServer* proxyServer = nullptr;
    // RTMPT sessions post for real only when a test allows it (to its own
    // loopback server); every path asked goes to the log.
    bool httpRequests = false;
    std::shared_ptr<testsupport::RtmptRequestLog> rtmptLog = std::make_shared<testsupport::RtmptRequestLog>();
    std::function<int(PlatformPrimitiveSocketUDP&, const void*, int, int)> discoveryBroadcast;
    std::atomic<int> discoveryBroadcasts{0};
    // Or every exchange comes from the test's maker (a scripted server).
    std::function<std::unique_ptr<RtmptHttpRequest>()> rtmptRequestMaker;
};
