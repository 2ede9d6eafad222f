// A player of the manager tests: the local connection services over a fake
// security player, with connections and message items that record what the
// manager does with them.
#pragma once

#include "platform/localconnection/ClassicLocalConnection.h"
#include "platform/localconnection/LocalConnectionManager.h"
#include "platform/localconnection/LocalConnectionPlayerServices.h"
#include "platform/localconnection/OsXLocalConnectionManager.h"
#include "player/foundation/text/ZinthString.h"
#include "tests/support/security/FakeSecurityPlayer.h"

#include <memory>
#include <string>
#include <vector>

namespace lctest {

// The host of a URL text, reduced to its last two labels for the
// superdomain form ("www.a.test" -> "a.test").
inline std::string hostOfUrl(const std::string& url, bool exact)
{
    std::string host = url;
    const size_t scheme = host.find("://");
    if (scheme != std::string::npos)
        host = host.substr(scheme + 3);
    host = host.substr(0, host.find_first_of("/:"));
    if (exact)
        return host;
    const size_t last = host.rfind('.');
    // A host without a dot, such as "localhost", has nothing to reduce. A dot at position 0 is
    // sorted out here because last - 1 would wrap around and the next search would find the same
    // dot again.
    if (last == std::string::npos || last == 0)
        return host;
    const size_t before = host.rfind('.', last - 1);
    return before == std::string::npos ? host : host.substr(before + 1);
}

// The sandbox fake with hosts reduced as the tests expect.
class LcSecurityPlayer final : public FakeSecurityPlayer {
public:
    using FakeSecurityPlayer::FakeSecurityPlayer;
    void urlToDomain(ZinthString& text, bool keepFullHost) override
    {
        // A null buffer is read as empty text, because a std::string must not be built from a null
        // pointer.
        text = hostOfUrl(text.buffer() ? text.buffer() : "", keepFullHost).c_str();
    }
};

// The player owns the managers in its two slots: manager() has them made on first use and the
// destructor destroys them. The collector and the classic player are borrowed and must outlive it.
class FakeLcPlayer final : public LocalConnectionPlayerServices {
public:
    explicit FakeLcPlayer(Krgc::GC* gc, ClassicPlayer* classic = nullptr)
        : gc(gc)
        , security(gc)
        , classic(classic)
    {
    }
    ~FakeLcPlayer()
    {
        forgetClassicLocalConnectionPlayer(this);
        // Runs before the members are destroyed, so the security fake still exists while a manager
        // shuts down. Iterating by reference clears the slot itself. A test that destroys a
        // manager early must null its slot, or destroy() would run twice here.
        for (LocalConnectionManager*& manager : managers) {
            if (manager)
                manager->destroy();
            manager = nullptr;
        }
    }

    // Handed out by reference so that the manager made for this player can be stored in the slot.
    // Index 0 is the global kind, index 1 the per-user kind.
    LocalConnectionManager*& localConnectionManagerSlot(bool perUser) override { return managers[perUser ? 1 : 0]; }
    Krgc::GC* localConnectionCollector() override { return gc; }
    SecurityPlayerServices& localConnectionSecurity() override { return security; }
    void setLastLocalConnectionTime(double milliseconds) override { lastActivity = milliseconds; }
    void reportLocalConnectionAccess(const char* localPath, const char* remotePath, int32_t receiverType,
                                     int32_t localVersion, int32_t remoteVersion) override
    {
        // One notice becomes one text: paths "a" and "b", type 2, versions 3 and 4 give
        // "a|b|2|3|4". Both paths must be non-null.
        notices.push_back(std::string(localPath) + "|" + remotePath + "|" + std::to_string(receiverType) + "|"
                          + std::to_string(localVersion) + "|" + std::to_string(remoteVersion));
    }
    // Valid only for a player constructed with a ClassicPlayer, since the default pointer is null.
    ClassicPlayer& localConnectionClassicPlayer() override { return *classic; }
    int32_t localConnectionNetworking() override { return networking; }
    void logLocalConnectionDiagnostic(int32_t messageId) override { diagnostics.push_back(messageId); }

    // The first call for a kind creates the manager and with it the attachment to the block; later
    // calls return the manager already in the slot.
    LocalConnectionManager* manager(bool perUser = false) { return getLocalConnectionManager(this, perUser, true); }

    Krgc::GC* gc;
    LcSecurityPlayer security;
    ClassicPlayer* classic;
    LocalConnectionManager* managers[2] = {nullptr, nullptr};
    // Negative until the setter runs, so a test can tell that a time was reported by checking for
    // a value of at least 0.
    double lastActivity = -1;
    std::vector<std::string> notices;
    std::vector<int32_t> diagnostics;
    int32_t networking = 0;
};

// What a listener received, in order.
struct Inbox {
    std::vector<std::vector<uint8_t>> messages;
};

// A listener that copies what it is given into an inbox. The inbox and the owner are plain
// pointers held by the test, and the inbox must outlive the last delivery.
class RecordingConnection final : public LocalConnection {
public:
    RecordingConnection(Krgc::GC* gc, const void* owner, std::string name, int32_t type, Inbox* inbox)
        : LocalConnection(gc)
        , m_owner(owner)
        , m_name(std::move(name))
        , m_inbox(inbox)
    {
        setSandboxType(type);
    }
    const void* owner() override { return m_owner; }
    const char* connectionName() override { return m_name.c_str(); }
    // The digit that findVersionLocked reports as the number 3 for a registered name.
    char versionChar() override { return '3'; }
    void deliverMessage(const uint8_t* bytes, uint32_t length, LocalConnectionNotice*) override
    {
        // Copied, because the test compares the bytes after the delivery call has returned.
        m_inbox->messages.emplace_back(bytes, bytes + length);
    }
    SecurityContext* ownerSecurityContext() override { return nullptr; }
    SecurityContext* effectiveSecurityContext() override { return nullptr; }
    // Makes owner() answer null, which is how a test plays a listener whose script object has
    // died.
    void forgetOwner() { m_owner = nullptr; }

private:
    const void* m_owner;
    std::string m_name;
    Inbox* m_inbox;
};

// A message that puts itself in the manager's queue, so tests create it and drop the pointer. The
// results vector is borrowed and must live until the item has been answered.
class RecordingItem final : public MsgQueueItem {
public:
    RecordingItem(Krgc::GC* gc, LocalConnectionManager* manager, std::vector<uint8_t> bytes,
                  std::vector<int>* results)
        : MsgQueueItem(gc, 3, nullptr)
        , m_bytes(std::move(bytes))
        , m_results(results)
    {
        // Comes last in construction, when the bytes and the results pointer are already set for
        // whoever walks the queue.
        manager->enqueue(this);
    }
    // The item stands for its own owner, which gives it a non-null identity no other live item
    // shares.
    const void* owner() override { return this; }
    uint32_t messageLength() override { return static_cast<uint32_t>(m_bytes.size()); }
    const uint8_t* messageBytes() override { return m_bytes.data(); }
    void onSendResult(bool accepted) override { m_results->push_back(accepted ? 1 : 0); }

private:
    std::vector<uint8_t> m_bytes;
    std::vector<int>* m_results;
};

}  // namespace lctest
