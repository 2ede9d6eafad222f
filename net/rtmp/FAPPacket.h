// FAPPacket: one remoting packet of a connection (HTTP remoting). It
// gathers the headers and calls of one HTTP request, writes them as the
// request body, and collects the response bytes. The connection keeps its
// packets in a list, closes them when it closes and destroys them at
// teardown.
//
// The request body (big-endian): the version, the header count, each
// header (its name as a 2-byte length and bytes, the must-understand byte,
// a 4-byte value length, the value in AMF), the call count, each call (the
// target URI, the response URI, each a 2-byte length and bytes, a 4-byte
// body length and the body in AMF).
#pragma once

#include "player/classic/model/ScriptAtom.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ClassicNameCache;
class ClassicPlayer;
class FAPPacket;
class NetConnection;
class ResponseObject;
class RtmpPlayerServices;
class ScriptObject;
class WKScriptVariableParser;

// Where a packet's HTTP request goes: the core player queues it (its
// request's target object carries the packet, and the transfer's data and
// completion come back to the packet while it is registered), and the
// connection makes the packet that takes the calls after it.
class FAPRequestQueue {
public:
    virtual ~FAPRequestQueue() = default;
    // Queues a request of the URL with the flag word and body; false when it
    // is refused (no request is made then).
    virtual bool queueRemotingRequest(FAPPacket& packet, const char* url, uint32_t flags, const uint8_t* body,
                                      uint32_t length) = 0;
    // A new packet of the same URL and script object, or null: by default
    // the one the packet's connection makes (createRemotingPacket).
    virtual FAPPacket* createFollowingPacket(FAPPacket& packet);
};

// One header or call of a packet.
struct FAPPacketEntry {
    FAPPacketEntry() = default;
    ~FAPPacketEntry();
    FAPPacketEntry(const FAPPacketEntry&) = delete;
    FAPPacketEntry& operator=(const FAPPacketEntry&) = delete;

    // The header's name (copied), or null for a call.
    char* name = nullptr;
    // A header: the must-understand byte, the 4-byte length and the value;
    // a call: the whole message.
    uint8_t* bytes = nullptr;
    uint32_t length = 0;
    // What the entry takes in a body: length, and the name with its 2-byte
    // length for a header.
    uint32_t encodedSize = 0;
    FAPPacketEntry* next = nullptr;
};

// Writes the text's 2-byte length and its bytes: length + 2.
uint32_t writeShortString(uint8_t* destination, const char* string);

// How a delivered name ends: a reply's result, its status or error, or a
// plain call of a method of the target.
enum class FAPDeliveryKind { kResult, kStatus, kError, kCall };

// A response name split at its last '/': the path before it ("/" when the
// slash comes first) and the method after it; without a '/' there is no
// path and the method is the whole name. False for an empty name.
bool splitDeliveryName(const std::string& name, std::string* path, bool* hasPath, std::string* method);
// The call id a path ends with: the decimal digits after its last '/', or 0
// when there are none or they do not fit 31 bits.
int32_t callIdOfPath(const std::string& path);
// The kind of a method: "onResult" a result, "onError" an error, "onStatus"
// an error when the status value's level is "error", else a status.
FAPDeliveryKind deliveryKindOf(const std::string& method, bool levelIsError);

// Pushes the arguments of a plain call on the player's argument stack: the
// elements of the value when it is an object, the first on top. The count is
// the object's "length" bounded by the records it holds, so a decoded value
// whose length claims billions of elements pushes no more than it carries.
// The number pushed.
int32_t pushCallArguments(ClassicPlayer* player, ScriptAtom value);

// The player's part in remoting, on its own thread: each frame the newest
// packet of every listed connection is flushed; a transfer's data and its
// end reach a packet only while its connection still lists it. The end
// parses the response, and a packet it finishes is unregistered and
// deleted (true then).
void flushRemotingPackets(NetConnection* connections);
bool feedRemotingPacket(NetConnection* connection, FAPPacket* packet, const uint8_t* bytes, uint32_t length);
bool finishRemotingPacket(NetConnection* connection, FAPPacket* packet);
// A request that failed or was refused: the packet of a listed connection
// hears the error code with the description and details, and its request is
// no longer in flight (a closed packet with none left is unregistered and
// deleted: true then).
bool failRemotingPacket(NetConnection* connection, FAPPacket* packet, const char* code, const char* description,
                        const char* details);

class FAPPacket {
public:
    // The longest name or URI a packet carries: its length has two bytes.
    static constexpr uint32_t kLongestShortString = 0xFFFF;

    // The kind of the classic object that stands for a sent request: its
    // native data is the packet, until the packet goes or the object is
    // collected (releaseFromRequest).
    static constexpr uint8_t kRequestObjectKind = 24;

    FAPPacket() = default;
    // A packet of the connection for the URL: its version is the
    // connection's encodingForPackets, its requests go to the player's
    // remoting queue, and its deliveries reach the connection's classic
    // object and pending calls.
    FAPPacket(const char* url, RtmpPlayerServices* player, NetConnection* connection);
    virtual ~FAPPacket();
    FAPPacket(const FAPPacket&) = delete;
    FAPPacket& operator=(const FAPPacket&) = delete;

    // The request's flag word: a remoting body, sent with the content type
    // "application/x-amf".
    static constexpr uint32_t kRequestFlags = 0x282;

    // Sends what the packet holds (making no packet after it), then
    // notifies "status" and takes no more calls or headers; the packet stays
    // in its list for its responses.
    virtual void close();
    // With calls gathered: the request body goes to the request queue and,
    // when the request was accepted, a new packet with copies of this one's
    // headers is registered at the head of the connection's list, so that
    // later calls go into it. Without calls nothing happens.
    void flush();
    // The URL the requests go to (copied; null clears it).
    void setUrl(const char* url);
    const char* url() const { return m_url; }
    // Hands one header or body value of a response to the script: true when
    // something handled it. Here a classic delivery: the name's path (from
    // the connection's classic object) or, when that names nothing, the
    // pending call its digits name, is the target whose method (the name's
    // last part) runs; an error nobody handles goes to "onStatus" of the
    // connection's object, then of "_global.System".
    virtual bool deliver(const char* name, ScriptAtom value, bool isBody, bool mustUnderstand);
    // A status object of the four strings, delivered as an "onStatus" body
    // (with a classic player to build it; without one nothing is made).
    virtual void notifyStatus(const char* level, const char* code, const char* description, const char* details);

    // Reads a response: the version (above this packet's, the response is
    // refused with "NetConnection.Call.BadVersion"), the headers, then the
    // bodies; every pending call a body answered leaves the pending list.
    // Fewer than 7 bytes do nothing. True when the packet is closed and no
    // request is left in flight: its owner unregisters and deletes it.
    bool parseResponse(const uint8_t* bytes, uint32_t length);
    // Parses the response gathered so far, then frees it.
    bool processResponse();
    // One header or body read from its own parser over the bytes left: the
    // bytes it took, or -1 when the response must stop there.
    int64_t readHeader(const uint8_t* at, uint32_t remaining);
    int64_t readBody(const uint8_t* at, uint32_t remaining);

    // A call of the target with the response URI (null: empty) and the AMF
    // body. Ignored without a target, on a closed packet, or when a URI or
    // the call count would not fit its field.
    void addCall(const char* target, const char* response, const uint8_t* body, uint32_t length);
    // A header with its AMF value: replaces one of the same name (ASCII
    // case ignored), or, without a value, removes it. Ignored without a
    // name, on a closed packet, or for a name too long for its field.
    void addHeader(const char* name, bool mustUnderstand, const uint8_t* value, uint32_t length);
    // The native-data destructor of a request object: when its connection
    // still lists the packet, the packet is unregistered and deleted.
    static void releaseFromRequest(ScriptObject* requestObject, uintptr_t packet);
    // The classic object of the request in flight (null before the first
    // flush and after a refused one).
    ScriptObject* requestObject() const { return m_requestObject; }
    // The classic object of the connection whose methods hear the
    // deliveries (the connection's own: null once script let it go).
    ScriptObject* scriptObject() const;

    // Gives this packet a copy of every header of the other, in order.
    void copyHeadersFrom(const FAPPacket& other);
    // The request body of the headers and calls gathered so far (new[]; its
    // length to *lengthOut): the calls are used up, the headers stay.
    uint8_t* takeRequestBody(uint32_t* lengthOut);
    // Appends response bytes (the buffer grows by doubling).
    void appendResponse(const uint8_t* bytes, uint32_t length);
    // Frees the response bytes.
    void clearResponse();

    uint16_t callCount() const { return m_callCount; }
    int headerCount() const;
    const FAPPacketEntry* headers() const { return m_headers; }
    const uint8_t* response() const { return m_response; }
    uint32_t responseLength() const { return m_responseLength; }

    // The AMF version of the connection (0, or 3).
    uint16_t version = 0;
    FAPPacket* nextPacket = nullptr;
    // Set by close: no call or header is added afterwards.
    bool closed = false;
    // The player whose classic values the response is read into.
    ClassicPlayer* classicPlayer = nullptr;
    // The connection's pending calls: answered ones are removed.
    ResponseObject** pendingCalls = nullptr;
    // The request queue and the connection whose list takes the following
    // packet.
    FAPRequestQueue* requestQueue = nullptr;
    NetConnection* connection = nullptr;
    // The player of a connection's packet (null for a bare packet, which
    // makes no request object and delivers nothing).
    RtmpPlayerServices* services = nullptr;
    // Requests sent whose response has not been parsed yet.
    int32_t requestsInFlight = 0;
    // The call ids named by the bodies of the response being parsed.
    const std::vector<int32_t>& answeredCallIds() const { return m_callIds; }

private:
    void freeCalls();
    // The request object of a flush: a new classic object of kind 24 whose
    // native data is this packet; forgetRequestObject lets it go.
    void makeRequestObject();
    void forgetRequestObject();
    // The classic delivery once the name is split.
    bool deliverClassic(ClassicPlayer& classic, const char* name, ScriptAtom value, bool isBody);
    // Runs body in the security scope of the connection's classic object
    // (directly for a bare packet).
    template <class Body>
    void inOwnerScope(Body&& body);
    // The reader of one response entry: the connection's (both encodings
    // for a script instance), else a classic AMF0 reader.
    std::unique_ptr<WKScriptVariableParser> newReader(const uint8_t* at, uint32_t remaining);
    // The headers and bodies after the version.
    void readEntries(const uint8_t* bytes, uint32_t length, uint32_t headerCount);

    uint16_t m_callCount = 0;
    FAPPacketEntry* m_headers = nullptr;
    FAPPacketEntry* m_calls = nullptr;
    FAPPacketEntry* m_callsTail = nullptr;
    uint32_t m_callBytes = 0;
    uint8_t* m_response = nullptr;
    uint32_t m_responseLength = 0;
    uint32_t m_responseCapacity = 0;
    std::vector<int32_t> m_callIds;
    // The names of the response being read, shared by its entries' readers.
    ClassicNameCache* m_names = nullptr;
    char* m_url = nullptr;
    ScriptObject* m_requestObject = nullptr;
    bool m_closing = false;
};
