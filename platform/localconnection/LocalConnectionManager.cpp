/*
 * Moves messages between the shared block and one player's two lists: its listening connections
 * and its queue of outgoing items. Each poll drops dead listeners and a stale message, copies out
 * a message addressed to a listed connection, delivers it, and then tries the head of the queue.
 * Deliveries and send results run after the poll has released its lock, since they call back into
 * code that may change both lists. Connections and items belong to the manager once handed over.
 */
#include "platform/localconnection/LocalConnectionManager.h"

#include "platform/localconnection/LocalConnectionBlock.h"
#include "platform/localconnection/LocalConnectionPlayerServices.h"
#include "platform/localconnection/OsXLocalConnectionManager.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityScopes.h"
#include "vm/core/ElapsedClock.h"
#include "vm/gc/GC.h"

#include <cstring>
#include <strings.h>
#include <vector>

namespace {

// Conservative stack scans would still find the pointers a delivery or a
// send left below the poll's frame: they are cleared.
[[gnu::noinline]] void clearStackBelow()
{
    volatile uint8_t area[4096];
    for (uint8_t& byte : const_cast<uint8_t(&)[4096]>(area))
        byte = 0;
}

// Without a context the version is 0, which postMessage counts among the senders not held to the
// receiver's version.
int32_t senderVersionOf(const SecurityContext* context)
{
    return context ? context->contentVersion() : 0;
}

int32_t senderTypeOf(const SecurityContext* context)
{
    return context ? context->sandboxType() : 0;
}

}  // namespace

// Items still queued are deleted without an onSendResult call.
LocalConnectionManager::~LocalConnectionManager()
{
    while (MsgQueueItem* item = m_queueHead) {
        m_queueHead = item->next();
        delete item;
    }
    m_queueTail = nullptr;
}

// The connection must already be out of the list. A listener may close itself from inside its own
// delivery; deleting it then would destroy the object whose deliverMessage is still running, so it
// is only marked and pollMessages deletes it afterwards.
void LocalConnectionManager::release(LocalConnection* connection)
{
    connection->setNext(nullptr);
    if (connection == m_delivering) {
        m_deliveringReleased = true;
        return;
    }
    delete connection;
}

void LocalConnectionManager::unlink(LocalConnection* previous, LocalConnection* connection)
{
    if (previous)
        previous->setNext(connection->next());
    else
        m_connections = connection->next();
}

// Takes ownership: the connection either joins the list or is deleted before the return, so the
// caller must not use the pointer unless it knows it was listed.
int32_t LocalConnectionManager::addConnection(LocalConnection* connection)
{
    const void* owner = connection->owner();
    const char* name = connection->connectionName();
    ActiveSecurityContextClearScope cleared(m_player->localConnectionSecurity());
    // An owner can listen on one connection at a time; a second one is refused before the registry
    // is touched.
    for (LocalConnection* listed = m_connections; listed; listed = listed->next()) {
        if (listed->owner() == owner) {
            delete connection;
            return 0;
        }
    }
    if (!lock()) {
        delete connection;
        return 1;
    }
    SecurityContext* effective = connection->effectiveSecurityContext();
    // The digit stored with the name comes from the effective context, while the search for a
    // duplicate uses the connection's own sandbox type.
    const int32_t registrantType = effective ? effective->sandboxType() : connection->sandboxType();
    auto attempt = [&] {
        return registerName(name, connection->sandboxType(), registrantType, connection->versionChar());
    };
    int32_t result = attempt();
    // Dead listeners may still hold the name: freeing them runs their
    // destroy callbacks, which remove their names.
    Krgc::GC* gc = m_player->localConnectionCollector();
    if (!result && gc) {
        gc->reapZCT(true);
        result = attempt();
    }
    // The full collection runs only when reaping has not freed the name.
    if (!result && gc) {
        gc->collect();
        result = attempt();
    }
    if (result) {
        connection->setNext(m_connections);
        m_connections = connection;
    }
    unlock();
    if (!result)
        delete connection;
    return result;
}

// The answer tells whether a registry entry was removed: without the lock the connection still
// leaves the list, but the result is 0.
int32_t LocalConnectionManager::removeConnection(const void* owner)
{
    LocalConnection* previous = nullptr;
    LocalConnection* connection = m_connections;
    while (connection && connection->owner() != owner) {
        previous = connection;
        connection = connection->next();
    }
    // A null owner would match the first connection whose object has been collected, so it is
    // refused here; those connections are left to purgeDeadConnections.
    if (!connection || !owner)
        return 0;
    unlink(previous, connection);
    int32_t result = 0;
    if (lock()) {
        result = unregisterName(connection->connectionName(), connection->sandboxType());
        unlock();
    }
    release(connection);
    return result;
}

// The version can change once the lock is released, which is why postMessage compares it again
// with the one the message was built for.
int32_t LocalConnectionManager::findVersionLocked(const char* name, int32_t senderType)
{
    if (!lock())
        return 0;
    const int32_t version = findVersion(name, senderType);
    unlock();
    return version;
}

// The caller holds the lock, as the names are removed from the registry directly.
void LocalConnectionManager::purgeDeadConnections()
{
    LocalConnection* previous = nullptr;
    LocalConnection* connection = m_connections;
    while (connection) {
        // Read ahead, because release clears the link and may delete the connection.
        LocalConnection* next = connection->next();
        if (connection->owner()) {
            previous = connection;
        } else {
            unregisterName(connection->connectionName(), connection->sandboxType());
            unlink(previous, connection);
            release(connection);
        }
        connection = next;
    }
}

void LocalConnectionManager::closeAll()
{
    // Without the lock the connections are still released, but their names stay in the registry.
    const bool held = lock() != 0;
    while (LocalConnection* connection = m_connections) {
        m_connections = connection->next();
        if (held)
            unregisterName(connection->connectionName(), connection->sandboxType());
        release(connection);
    }
    if (held)
        unlock();
}

void LocalConnectionManager::enqueue(MsgQueueItem* item)
{
    item->setNext(nullptr);
    if (m_queueTail)
        m_queueTail->setNext(item);
    else
        m_queueHead = item;
    m_queueTail = item;
}

int32_t LocalConnectionManager::sendNext()
{
    // The answer is 1 whenever the slot was tried, even if it was busy; the item then stays at the
    // head for a later poll.
    if (!m_queueHead || !lock())
        return 0;
    MsgQueueItem* item = m_queueHead;
    SecurityContext* sender = item->senderContext();
    const int32_t result = postMessage(item->messageBytes(), item->messageLength(), senderVersionOf(sender),
                                       item->builtFor(), senderTypeOf(sender));
    unlock();
    if (result == kSlotBusy)
        return 1;
    // The item leaves the queue before its sender hears the result, so that
    // what the sender's callback queues goes behind it.
    m_queueHead = item->next();
    if (!m_queueHead)
        m_queueTail = nullptr;
    item->setNext(nullptr);
    item->onSendResult(result == kPostAccepted);
    delete item;
    return 1;
}

void LocalConnectionManager::pollMessages()
{
    if (!m_connections && !m_queueHead)
        return;
    if (!lock())
        return;
    // Runs before the target is read, so that a message cannot be matched to a listener whose
    // object is gone.
    purgeDeadConnections();
    lock();
    // Expiry comes before the lookup: a message that waited too long is dropped and its target's
    // name unregistered, even if the listener is in this list.
    expireMessage();
    unlock();
    LocalConnection* receiver = nullptr;
    std::vector<uint8_t> copy;
    char target[lcd::kTargetNameBufferSize];
    if (readTargetName(target, sizeof target)) {
        for (LocalConnection* connection = m_connections; connection; connection = connection->next()) {
            if (strcasecmp(connection->connectionName(), target) == 0) {
                receiver = connection;
                break;
            }
        }
        // A message for a listener outside this list stays in the slot. One for a listed
        // connection is copied and the slot cleared before unlocking, so other players can post
        // while the delivery runs.
        if (receiver) {
            const uint8_t* bytes = nullptr;
            uint32_t length = 0;
            if (peekMessage(&bytes, &length))
                copy.assign(bytes, bytes + length);
            clearMessage();
        }
    }
    unlock();
    LocalConnectionNotice notice;
    const bool delivered = receiver && !copy.empty();
    if (delivered) {
        // Tells release which connection is in use; once the delivery is over, a release asked for
        // meanwhile is carried out.
        m_delivering = receiver;
        receiver->deliverMessage(copy.data(), static_cast<uint32_t>(copy.size()), &notice);
        m_delivering = nullptr;
        if (m_deliveringReleased) {
            m_deliveringReleased = false;
            delete receiver;
        }
    }
    // Sending follows the delivery, so a reply the listener has just queued can go out in the same
    // poll if nothing is queued ahead of it.
    const bool sent = sendNext() != 0;
    if (delivered || sent)
        clearStackBelow();
    if (notice.present) {
        m_player->reportLocalConnectionAccess(notice.localPath.c_str(), notice.remotePath.c_str(),
                                              notice.receiverType, notice.localVersion, notice.remoteVersion);
    }
    if (delivered || sent)
        m_player->setLastLocalConnectionTime(static_cast<double>(getElapsedMilliseconds()));
}

// The slot is a reference into the player, so a manager made here is stored there and found again
// by later calls. With create false the answer can be null.
LocalConnectionManager* getLocalConnectionManager(LocalConnectionPlayerServices* player, bool perUser, bool create)
{
    LocalConnectionManager*& slot = player->localConnectionManagerSlot(perUser);
    if (!slot && create)
        slot = new OsXLocalConnectionManager(player, perUser);
    return slot;
}
