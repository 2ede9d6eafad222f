// Proxy auto-discovery: before a connection attempt the connection thread
// can ask the local network whether a proxy should be used. The client
// broadcasts a DHCP INFORM whose vendor-specific option carries a request
// text, collects for a fixed wait the DHCPACKs whose vendor-specific option
// describes a proxy ("tag=zpadresp;proxyinfo=host:port;affinity=…;…"), and
// picks the one with the lowest affinity (ties broken by a random bit).
//
// Threads: two reader threads (one per broadcast socket) hand each reply
// to the client under its lock; the connection thread sends, waits and
// chooses. Closing a socket ends its reader; the destructor waits for both
// before it frees anything.
#pragma once

#include "player/foundation/platform/PlatformAutoResetEvent.h"
#include "player/foundation/platform/PlatformPrimitiveSocketUDP.h"
#include "player/foundation/platform/TSafeThread.h"
#include "player/foundation/text/ZinthString.h"
#include "vm/gc/CriticalSection.h"

#include <cstdint>

class DhcpMsg;
class NetConnectionIO;

// One key and value a discovery server sent beyond the known ones.
struct ProxyUserData {
    ProxyUserData() = default;
    ProxyUserData(const char* key, const char* value)
        : key(key)
        , value(value)
    {
    }
    virtual ~ProxyUserData() = default;
    ProxyUserData(const ProxyUserData&) = delete;
    ProxyUserData& operator=(const ProxyUserData&) = delete;

    ZinthString key;
    ZinthString value;
    ProxyUserData* next = nullptr;
};

// A proxy a discovery server described.
struct ProxyInfo {
    ProxyInfo() = default;
    // Copies everything but next; the user data deeply.
    ProxyInfo(const ProxyInfo& other);
    ProxyInfo& operator=(const ProxyInfo&) = delete;
    // Deletes the user data.
    virtual ~ProxyInfo();

    // Appends an entry at the end of the user data.
    void appendUserData(const char* key, const char* value);
    int userDataCount() const;

    ZinthString host;
    int32_t port = 0;
    int32_t timestamp = 0;
    int32_t wait = 0;
    int32_t affinity = 0;
    ProxyUserData* userData = nullptr;
    ProxyInfo* next = nullptr;
};

class ZPADClient {
public:
    static constexpr int kFirstReaderLabel = 103;
    static constexpr int kSecondReaderLabel = 104;
    static constexpr int kDatagramBytes = 1024;
    static constexpr int kStopStepMs = 10;
    static constexpr int kRequestTextLimit = 255;
    static constexpr char kAltVendorClass[] = "Quillanova Zinth Proxy Auto-Discovery";

    explicit ZPADClient(NetConnectionIO* transport);
    // Stops the readers (waiting for them) and deletes the proxies.
    virtual ~ZPADClient();
    ZPADClient(const ZPADClient&) = delete;
    ZPADClient& operator=(const ZPADClient&) = delete;

    // Broadcasts the request to the port and collects replies for wait
    // milliseconds; the zone travels as an unsigned 16-bit number.
    void sendRequest(uint16_t port, const char* uri, int32_t zone, uint32_t wait);
    // The proxy with the lowest affinity (owned by the client), or null.
    // No reply is taken afterwards.
    ProxyInfo* selectProxy();

    // ---- The steps, open to the transport's tests
    // The request: op 1 with options 43 (the request text made of the time,
    // the zone and the uri, cut to 255 bytes), 53 (DHCPINFORM) and 55.
    static DhcpMsg* buildRequest(uint32_t timeMs, const char* uri, int32_t zone);
    // Reads the socket's datagrams until a receive fails, answering each
    // sender with one zero byte; then closes the socket.
    void readReplies(PlatformPrimitiveSocketUDP* socket);
    // Takes a reply that describes a proxy into the list; ignores others.
    void handleReply(const uint8_t* bytes, int length);
    // The proxy the pairs after the tag describe, or null when they name no
    // host with a port other than 0.
    static ProxyInfo* parseProxyInfo(const char* text);
    // Stores one pair: true when it was stored ("proxyinfo" needs a ':').
    static bool setProxyField(const char* key, const char* value, ProxyInfo* info);
    void addProxy(ProxyInfo* info);
    void clearProxies();
    ProxyInfo* proxies() const { return m_head; }
    int proxyCount();

private:
    struct ReaderStart {
        ZPADClient* client;
        PlatformPrimitiveSocketUDP* socket;
    };
    static void readerThreadMain(void* start);
    void closeSockets();

    // Fields in the client's order.
    PlatformPrimitiveSocketUDP m_firstSocket;
    PlatformPrimitiveSocketUDP m_secondSocket;
    TSafeThread m_firstReader{kFirstReaderLabel};
    TSafeThread m_secondReader{kSecondReaderLabel};
    CriticalSection m_lock;
    PlatformAutoResetEvent m_wake;
    ProxyInfo* m_head = nullptr;
    ProxyInfo* m_tail = nullptr;
    NetConnectionIO* m_owner;
};
