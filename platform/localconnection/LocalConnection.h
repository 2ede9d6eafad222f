// The listening connection and the outgoing message a local connection
// manager keeps (abstract here; the classic object model supplies the
// concrete ones). Both are roots of their player's collector, so what they
// refer to (handles of script objects, security contexts) stays alive while
// they are listed; the manager deletes them.
#pragma once

#include "vm/gc/GCRoot.h"

#include <cstdint>
#include <string>

class SecurityContext;

// Filled by a delivery when the access check found a local-with-file
// sender and a remote receiver (or the other way round), read by the poll.
struct LocalConnectionNotice {
    uint8_t present = 0;
    std::string localPath;
    std::string remotePath;
    uint8_t receiverType = 0;
    int32_t localVersion = 0;
    int32_t remoteVersion = 0;
};

class LocalConnection : public Krgc::GCRoot {
public:
    explicit LocalConnection(Krgc::GC* gc) : Krgc::GCRoot(gc) {}
    ~LocalConnection() override = default;

    // The listening object, or null once it has been collected.
    virtual const void* owner() = 0;
    // The full connection name.
    virtual const char* connectionName() = 0;
    // The version character of the registration.
    virtual char versionChar() = 0;
    // Unpacks a message and calls the listener.
    virtual void deliverMessage(const uint8_t* bytes, uint32_t length, LocalConnectionNotice* notice) = 0;
    virtual SecurityContext* ownerSecurityContext() = 0;
    virtual SecurityContext* effectiveSecurityContext() = 0;

    // The sandbox type of the owner's context when the connection was made.
    int32_t sandboxType() const { return m_sandboxType; }
    void setSandboxType(int32_t type) { m_sandboxType = type; }
    LocalConnection* next() const { return m_next; }
    void setNext(LocalConnection* next) { m_next = next; }

private:
    int32_t m_sandboxType = 0;
    LocalConnection* m_next = nullptr;
};

class MsgQueueItem : public Krgc::GCRoot {
public:
    MsgQueueItem(Krgc::GC* gc, int32_t builtFor, SecurityContext* sender)
        : Krgc::GCRoot(gc)
        , m_builtFor(builtFor)
        , m_sender(sender)
    {
    }
    ~MsgQueueItem() override = default;

    // The sending object, or null once it has been collected.
    virtual const void* owner() = 0;
    virtual uint32_t messageLength() = 0;
    virtual const uint8_t* messageBytes() = 0;
    // True when the slot took the message, false when it was refused.
    virtual void onSendResult(bool accepted) = 0;

    // The receiver's registration version found when the message was made.
    int32_t builtFor() const { return m_builtFor; }
    SecurityContext* senderContext() const { return m_sender; }
    MsgQueueItem* next() const { return m_next; }
    void setNext(MsgQueueItem* next) { m_next = next; }

private:
    int32_t m_builtFor;
    SecurityContext* m_sender;
    MsgQueueItem* m_next = nullptr;
};
