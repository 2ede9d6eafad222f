// LocalConnectionManager: a player's listening connections, whose names it
// registers in its block, and its queue of outgoing messages. The player
// polls each of its two managers once per frame (global first, then per
// user): the poll drops connections whose owners are gone, expires a stale
// message, delivers the message in the slot when its target is one of this
// player's connections and posts the next queued message.
//
// Every access to the block is bracketed by lock and unlock; listener calls
// (deliverMessage, onSendResult) run after the lock has been released, so
// script never runs while the semaphore is held. Main thread of the player.
#pragma once

#include "platform/localconnection/ILcdAccessor.h"
#include "platform/localconnection/LocalConnection.h"

class LocalConnectionPlayerServices;

class LocalConnectionManager : public ILcdAccessor {
public:
    explicit LocalConnectionManager(LocalConnectionPlayerServices* player) : m_player(player) {}
    // Deletes every queued item without calling onSendResult (the subclass
    // has closed the connections and detached the block before).
    ~LocalConnectionManager() override;
    LocalConnectionManager(const LocalConnectionManager&) = delete;
    LocalConnectionManager& operator=(const LocalConnectionManager&) = delete;

    // Deletes the manager.
    virtual void destroy() { delete this; }

    LocalConnectionPlayerServices* player() const { return m_player; }

    // 0 refused, nonzero accepted (1 without a block, nothing registered).
    // The manager owns the connection from here: one it does not list is
    // deleted at once.
    int32_t addConnection(LocalConnection* connection);
    // The unregister result of the owner's connection, or 0.
    int32_t removeConnection(const void* owner);
    // The registration version of the name for the sender's type; 0 when it
    // is not registered or the lock cannot be taken.
    int32_t findVersionLocked(const char* name, int32_t senderType);
    // Once per frame.
    void pollMessages();
    // Posts the head of the queue; 1 when the lock was held and a post made.
    int32_t sendNext();
    // With the lock held by the caller: unregisters and deletes every
    // connection whose owner is gone.
    void purgeDeadConnections();
    // Unregisters (when the lock is held) and deletes every connection.
    void closeAll();
    // Appends an item at the tail of the queue (the items' constructors).
    void enqueue(MsgQueueItem* item);

    LocalConnection* firstConnection() const { return m_connections; }
    MsgQueueItem* firstQueued() const { return m_queueHead; }

private:
    // Deletes a connection unless its delivery is running: that one goes
    // when its delivery returns.
    void release(LocalConnection* connection);
    void unlink(LocalConnection* previous, LocalConnection* connection);

    LocalConnectionPlayerServices* m_player;
    LocalConnection* m_connections = nullptr;
    MsgQueueItem* m_queueHead = nullptr;
    MsgQueueItem* m_queueTail = nullptr;
    LocalConnection* m_delivering = nullptr;
    bool m_deliveringReleased = false;
};

// The player's manager of the kind; made (and stored in the player) when
// there is none and create is set. A manager whose attach failed is kept
// and returned all the same.
LocalConnectionManager* getLocalConnectionManager(LocalConnectionPlayerServices* player, bool perUser, bool create);
