// The classic XMLSocket natives (group 400: connect, send, close), the
// policy decision a connect waits for, the connect attempts' time-outs that
// the player's frame checks, and the reports to the script object.
//
// An XMLSocket object's kind byte says what its native data is: 0 nothing,
// 1 its XMLScriptSocket, 40 the security request its connect waits for.
#pragma once

#include "player/classic/model/NativeCallInfo.h"
#include "player/foundation/platform/PlatformSocketAddress.h"
#include "player/foundation/text/ZinthString.h"
#include "player/security/SecurityCallbackData.h"

#include <cstdint>

class ScriptObject;
class ScriptObjectHandle;
class XmlSocketPlayerServices;

namespace classicxmlsocket {

inline constexpr uint32_t kClassId = 400;
enum Method : uintptr_t {
    kConnect = 0,
    kSend = 1,
    kClose = 2,
};
// The object kinds.
inline constexpr uint8_t kKindSocket = 1;
inline constexpr uint8_t kKindPending = 40;
// The "timeout" property's bounds and its default, in milliseconds.
inline constexpr uint32_t kMinTimeoutMs = 250;
inline constexpr uint32_t kMaxTimeoutMs = 600000;
inline constexpr uint32_t kDefaultTimeoutMs = 20000;
// Policy kinds of the request.
inline constexpr int32_t kPolicyStrict = 1;
inline constexpr int32_t kPolicyRelaxed = 2;
// Ports below this ask for the strict policy kind.
inline constexpr int32_t kFirstUnprivilegedPort = 1024;

}  // namespace classicxmlsocket

// The security request of one connect: the player's request record with
// what the XML socket keeps in it.
class XmlSocketSecurityRequest final : public SecurityCallbackData {
public:
    XmlSocketSecurityRequest(XmlSocketPlayerServices* player, SecurityContext* context, const char* socketUrl,
                             const char* rootUrl, const char* hostAndPort, int32_t policyKind);
    ~XmlSocketSecurityRequest() override;

    XmlSocketPlayerServices* xmlPlayer() const { return m_xmlPlayer; }
    // The object's weak handle; null once the request was detached.
    ScriptObjectHandle* handle() const { return m_handle; }
    void setHandle(ScriptObjectHandle* handle) { m_handle = handle; }
    int mode = 0;
    ZinthString host;
    int32_t port = 0;
    bool pending = false;
    bool cancelled = false;
    // An address the request may carry beside the resolved one; a resolved
    // address equal to it refuses the connect.
    PlatformSocketAddress secondAddress;

private:
    XmlSocketPlayerServices* m_xmlPlayer;
    ScriptObjectHandle* m_handle = nullptr;
};

// Whether "EnableSocketsTo" lists the host (compared ignoring case).
bool socketHostAllowed(XmlSocketPlayerServices& player, const char* host);

// The entry of native group 400; does nothing unless `this` is an object and
// the player serves XML sockets.
void classicXmlSocketNative(NativeCallInfo* call);
// The same for a given player.
void classicXmlSocketCall(XmlSocketPlayerServices& player, NativeCallInfo* call);

// Asks for the policy decision of a connect (mode: XMLScriptSocket::Mode).
void startXmlSocketConnect(XmlSocketPlayerServices& player, ScriptObject* object, const char* host, int32_t port,
                           int mode);
// The completion given to the request.
void xmlSocketSecurityDone(SecurityCallbackData* request, int32_t decision);
// Creates the socket and starts its connect (by address when the address
// is valid).
void makeXmlSocket(XmlSocketPlayerServices& player, ScriptObject* object, const char* host, int mode,
                   const PlatformSocketAddress& address, int32_t port);
// Tells the object's "onConnect" how the attempt ended (see the .cpp).
void reportXmlSocketConnect(XmlSocketPlayerServices& player, ScriptObject* object, bool success);
// The time-out check of the connect attempts, once per frame.
void processSocketRecords(XmlSocketPlayerServices& player);
// Closes and releases the object's socket when it has one.
void releaseXmlSocket(ScriptObject* object);
// The native-data destructor of an XMLSocket object.
void xmlSocketDataDestructor(ScriptObject* object, uintptr_t nativeData);
// The connect timeout of an object: its "timeout" property within the
// bounds, else the default.
uint32_t xmlSocketTimeout(XmlSocketPlayerServices& player, ScriptObject* object);
