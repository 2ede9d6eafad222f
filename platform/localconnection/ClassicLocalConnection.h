// The classic LocalConnection: the natives of group 2200 (connect, send,
// close, domain, the per-user flag, construct), the message a send becomes,
// the access rules the receiving object applies before the call runs, and
// the status call that tells the sender whether its message got into the
// slot.
//
// A message is a run of AMF0 values: the target name, the sender's domain,
// then by the receiver's registration version the strict and https flags
// (2 and above), the sandbox type, content version and, for local-with-file
// senders, the path (3 and above, with a sender context), an extra number
// (4 and above), the method name and the arguments from the last to the
// first. Another player wrote it: the receiver reads it by shape with the
// bounded, non-recursive classic reader and refuses what does not read.
#pragma once

#include "platform/localconnection/LocalConnection.h"
#include "player/classic/model/NativeCallInfo.h"

#include <cstdint>
#include <string>
#include <vector>

class ClassicPlayer;
class LocalConnectionManager;
class LocalConnectionPlayerServices;
class ScriptObject;
class ScriptObjectHandle;
class SecurityContext;
class WKScriptVariableParser;

namespace classiclc {

inline constexpr uint32_t kClassId = 2200;
enum Method : uintptr_t {
    kConnect = 0,
    kSend = 1,
    kClose = 2,
    kDomain = 3,
    kGetPerUser = 4,
    kSetPerUser = 5,
    kConstruct = 6,
};
// Diagnostic message of a per-user change after a manager was used.
inline constexpr int32_t kPerUserChangeMessage = 102;
// getAllowNetworking's answer when networking is off.
inline constexpr int32_t kNetworkingNone = 2;

}  // namespace classiclc

// The native record of one classic LocalConnection object.
struct ClassicLocalConnectionRecord {
    LocalConnectionPlayerServices* player = nullptr;
    bool perUser = false;
    bool managerUsed = false;
    bool connected = false;
};

// What the header reader found.
struct LocalConnectionHeader {
    std::string senderDomain;
    std::string method;
    int32_t form = 0;
    bool strict = false;
    bool https = true;
    int32_t sandboxType = 1;
    int32_t contentVersion = 0;
    std::string path;
    int32_t extra = 0;
};

class LocalConnectionAvmMinus final : public LocalConnection {
public:
    LocalConnectionAvmMinus(LocalConnectionPlayerServices* player, ScriptObject* owner, std::string name);
    ~LocalConnectionAvmMinus() override = default;

    const void* owner() override;
    const char* connectionName() override { return m_name.c_str(); }
    char versionChar() override;
    void deliverMessage(const uint8_t* bytes, uint32_t length, LocalConnectionNotice* notice) override;
    SecurityContext* ownerSecurityContext() override;
    SecurityContext* effectiveSecurityContext() override;

    ScriptObject* ownerObject() const;
    LocalConnectionPlayerServices* player() const { return m_player; }

private:
    LocalConnectionPlayerServices* m_player;
    ScriptObjectHandle* m_handle;
    std::string m_name;
};

class MsgQueueItemAvmMinus final : public MsgQueueItem {
public:
    // Queued at the manager's tail (queued set) when the writer's bytes fit
    // the slot; a longer message is not queued and the caller deletes it.
    MsgQueueItemAvmMinus(LocalConnectionManager* manager, ScriptObject* sender, const WKScriptVariableParser& writer,
                         int32_t builtFor, bool* queued);
    ~MsgQueueItemAvmMinus() override = default;

    const void* owner() override;
    uint32_t messageLength() override { return m_length; }
    const uint8_t* messageBytes() override { return m_bytes.data(); }
    void onSendResult(bool accepted) override;

private:
    LocalConnectionPlayerServices* m_player;
    ScriptObjectHandle* m_handle;
    uint32_t m_length = 0;
    std::vector<uint8_t> m_bytes;
};

// The entry of native group 2200, for a player that is the local
// connection services' player (the core player).
void classicLocalConnectionNative(NativeCallInfo* call);
// The same with the player's services given (tests call it directly).
void classicLocalConnectionCall(LocalConnectionPlayerServices& player, NativeCallInfo* call);
// The naming text of the context's domain (the decision callout's, else
// "localhost" for a file URL, else its host reduced exactly or to its
// superdomain); empty with ok false when there is none.
bool localConnectionDomain(LocalConnectionPlayerServices& player, SecurityContext* context, bool exact,
                           std::string* out);
// The header length, 0 when the message is refused.
uint32_t parseLocalConnectionHeader(ClassicPlayer& player, const uint8_t* bytes, uint32_t length,
                                    LocalConnectionHeader* header);
// Whether the receiving connection lets the sender's call run; a sender and
// receiver across the local-with-file and remote sandboxes fill the notice.
bool checkLocalConnectionAccess(LocalConnectionAvmMinus* connection, LocalConnectionHeader& header,
                                LocalConnectionNotice* notice, SecurityContext* receiver);
// Reads the arguments (an argument that does not read refuses the call)
// and calls the method on the owner.
void invokeLocalConnectionMethod(ClassicPlayer& player, ScriptObject* owner, const std::string& method,
                                 const uint8_t* bytes, uint32_t length);
// The native record's destructor.
void releaseClassicLocalConnection(ScriptObject* object, uintptr_t nativeData);
// The player is going: the native records of its objects forget it, so that
// objects its collector frees later do not reach for its managers.
void forgetClassicLocalConnectionPlayer(LocalConnectionPlayerServices* player);
