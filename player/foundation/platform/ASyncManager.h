// The process's message manager: it lists every receiver (NetworkASync),
// hands out their ids, queues the messages that worker threads post, and
// delivers them one at a time on the main thread when it is pumped.
//
// Pumping: the core player's tick pumps through processMessagesFromCore
// (with about a third of a frame period as the budget); the shell's timers
// and main-thread notifications pump through pump, which does nothing while
// a tick runs (busy count above zero). A pump delivers at least one message,
// goes on while its budget in milliseconds is not exceeded, and asks for a
// further pump when it stops with messages left. The lock is never held
// while a message is delivered; a pump started from inside a delivery
// returns at once, so messages are never delivered out of order.
//
// Each delivery runs inside the runtime's entry protocol with the receiver
// player's collector and core entered. An out-of-memory abort during a
// delivery unwinds to the entry frame; the message in hand is deleted and the
// queue is open for the next pump.
#pragma once

#include "player/foundation/platform/MessageQueue.h"
#include "player/foundation/platform/URLStreamHooks.h"
#include "vm/gc/PlatformCriticalSection.h"

#include <atomic>

class CorePlayerServices;
class NetworkASync;
class NetworkASyncMessageImpl;
class ScriptPlayer;

class ASyncManager {
public:
    // The limit of a player's shut-down wait, and the step of its passes.
    static constexpr int kShutdownWaitMs = 60000;
    static constexpr int kShutdownPollMs = 20;
    // The budget of the main-thread service object's pumps.
    static constexpr int kServicePumpBudgetMs = 3600000;

    ASyncManager() = default;
    // Deletes the messages still queued; receivers are not deleted.
    ~ASyncManager() noexcept = default;
    ASyncManager(const ASyncManager&) = delete;
    ASyncManager& operator=(const ASyncManager&) = delete;

    // Any thread.
    int allocateClientId();
    void addClient(NetworkASync* client);
    // Queues a stamped message; answers whether the queue was empty before.
    bool enqueue(NetworkASyncMessageImpl* message);

    // The first receiver in list order with the id; null when there is none
    // or when that receiver is closed (the search stops there).
    NetworkASync* findClient(int id);
    // The first closed receiver with the id, or null.
    NetworkASync* findClosedClient(int id);
    // The head of the receiver list (newest first), read under the lock.
    NetworkASync* firstClient();

    // Pumps whatever the busy count says.
    void processMessagesFromCore(int budgetMs);
    // Pumps unless a tick runs.
    void pump(int budgetMs);

    // The core player raises the count for the whole of each tick. Players
    // normally tick on the main thread; the count is atomic so that players
    // ticking on threads of their own (tests, tools) do not race on it.
    void incrementBusyCount() { m_busyCount.fetch_add(1, std::memory_order_relaxed); }
    void decrementBusyCount() { m_busyCount.fetch_sub(1, std::memory_order_relaxed); }
    int busyCount() const { return m_busyCount.load(std::memory_order_relaxed); }

    // Deletes closed receivers without outstanding work whose player is the
    // given one or none (any player when the given one is null).
    void deleteFinishedClients(CorePlayerServices* player);
    // The shut-down sequence of a player: cancels its busy receivers' work,
    // drops its queued messages, closes its receivers and waits (at most
    // kShutdownWaitMs) for their work to end.
    void shutdownPlayer(CorePlayerServices* player);
    // Fails the URL loads of a movie that is unloaded, and with
    // includeSockets closes its sockets.
    void cancelMovieTransfers(ScriptPlayer* movie, bool includeSockets);
    // Fails the URL loads of a player that is reset (unless a stream keeps
    // its load across resets).
    void failPlayerLoads(CorePlayerServices* player);
    // Marks every receiver closed and shuts it down; called before the
    // manager is destroyed.
    void closeAllClients();

    // Installed by the layer that builds URL streams.
    void setURLStreamHooks(const URLStreamHooks& hooks) { m_urlStreamHooks = hooks; }

    // For tests: whether a pump or a shut-down filter is under way.
    bool isProcessingQueue();
    bool hasQueuedMessages();

private:
    class Locker;
    class CalloutLocker;
    class ProcessingScope;

    void processMessages(int budgetMs);
    NetworkASync* findClientLocked(int id) const;
    // Asks the first listed receiver that still has a player for a pump.
    void requestAnotherPump();
    void failLoad(NetworkASync* client);
    // Marks the receiver closed (URL loads failed first) and shuts it down.
    void closeClient(NetworkASync* client);

    NetworkASync* m_clients = nullptr;
    PlatformCriticalSection m_lock;
    MessageQueue m_queue;
    std::atomic<int> m_busyCount{0};
    int m_lastClientId = 0;
    URLStreamHooks m_urlStreamHooks;
};
