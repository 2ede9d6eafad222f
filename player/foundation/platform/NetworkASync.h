// A receiver of cross-thread messages: an object on the main thread that
// waits for results of work done on other threads (URL connections, sockets,
// file streams, background jobs ...). Worker threads never touch player
// state; they build a message and post it here, and the ASyncManager
// delivers it on the main thread.
//
// Receivers are plain allocations outside the collected heap. The manager
// lists every receiver from its construction and deletes it only once it is
// closed and has no work outstanding (ASyncManager::deleteFinishedClients);
// the destructor does not unlink it.
#pragma once

#include "vm/gc/GCHiddenPointer.h"

#include <atomic>
#include <cstddef>

class ASyncManager;
class CorePlayerServices;
class NetSocket;
class NetworkASyncMessageImpl;
class ScriptPlayer;
class URLStream;

class NetworkASync {
public:
    // Takes an id from the player's message manager and lists the receiver
    // there. The player must not be null.
    explicit NetworkASync(CorePlayerServices* player);
    virtual ~NetworkASync();
    NetworkASync(const NetworkASync&) = delete;
    NetworkASync& operator=(const NetworkASync&) = delete;

    static void* operator new(size_t size);
    static void operator delete(void* memory);

    // Closed and without outstanding work: the manager may delete it.
    virtual bool isDeletable() const;
    // Called right after the manager marks the receiver closed.
    virtual void shutdown() {}
    virtual URLStream* asURLStream() = 0;
    virtual NetSocket* asSocket() = 0;
    // Called once on each busy receiver of a player that shuts down.
    virtual void cancelPendingWork() {}
    // Called on each busy receiver in every pass of a player's shut-down
    // wait, with the milliseconds left and the limit.
    virtual void shutdownProgress(int /*remainingMs*/, int /*limitMs*/) {}
    // True for the URL streams that serve ActionScript loaders.
    virtual bool isScriptStream() const { return false; }

    // Any thread. Hands the message over (the caller must not touch it
    // afterwards): it is queued for delivery on the main thread, or deleted
    // at once when the receiver is closed.
    void postMessage(NetworkASyncMessageImpl* message);
    // Asks the receiver's player for one later pump on the main thread.
    void notifyMainThread();

    bool canDelete() const { return m_canDelete.load(std::memory_order_acquire); }
    // A subclass clears it while work of its own is in progress.
    void setCanDelete(bool canDelete) { m_canDelete.store(canDelete, std::memory_order_release); }
    bool isClosed() const { return m_closed.load(std::memory_order_acquire); }
    void setClosed(bool closed) { m_closed.store(closed, std::memory_order_release); }

    int clientId() const { return m_clientId; }
    NetworkASync* next() const { return m_next; }
    // Null once the receiver was detached at its player's shut-down.
    CorePlayerServices* player() const { return m_player.load(std::memory_order_acquire); }
    ScriptPlayer* movie() const { return m_movie.value(); }
    void setMovie(ScriptPlayer* movie) { m_movie = movie; }
    ASyncManager* manager() const { return m_manager; }

private:
    friend class ASyncManager;

    // The flags are read on worker threads (posts, connect work) while the
    // main thread changes them.
    std::atomic<bool> m_canDelete{true};
    std::atomic<bool> m_closed{false};
    int m_clientId;
    NetworkASync* m_next = nullptr;
    std::atomic<CorePlayerServices*> m_player;
    GCHiddenPointer<ScriptPlayer*> m_movie;
    // The manager that lists the receiver; kept so that a receiver detached
    // from its player can still be reached by posts and clean-up.
    ASyncManager* m_manager;
};
