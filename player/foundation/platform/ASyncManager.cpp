#include "player/foundation/platform/ASyncManager.h"

#include "player/foundation/platform/CorePlayerServices.h"
#include "vm/core/ElapsedClock.h"
#include "player/foundation/platform/NetSocket.h"
#include "player/foundation/platform/NetworkASync.h"
#include "player/foundation/platform/NetworkASyncMessage.h"
#include "player/foundation/platform/ThreadUtilities.h"
#include "vm/core/AvmCoreAutoEnter.h"
#include "vm/gc/GCAutoEnter.h"
#include "vm/gc/GCHeap.h"
#include "vm/gc/HeapEntryFrame.h"

#include <cassert>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The lock for sections that only change links and counters: they cannot
// run out of memory or run foreign code, so no abort can unwind through them
// and the mutex is taken directly, without the abort-release bookkeeping of
// the critical section. Every other section uses CalloutLocker.
class ASyncManager::Locker {
public:
    explicit Locker(ASyncManager& manager) : m_lock(manager.m_lock)
    {
        if (m_lock.isValid())
            pthread_mutex_lock(m_lock.mutex());
    }
    ~Locker()
    {
        if (m_lock.isValid())
            pthread_mutex_unlock(m_lock.mutex());
    }
    Locker(const Locker&) = delete;
    Locker& operator=(const Locker&) = delete;

private:
    PlatformCriticalSection& m_lock;
};

// The lock for sections that call receivers or hooks (deleting, closing,
// failing loads): entered as a critical section, so that an out-of-memory
// abort in the callee releases it.
class ASyncManager::CalloutLocker {
public:
    explicit CalloutLocker(ASyncManager& manager) : m_lock(manager.m_lock) { m_lock.enter(); }
    ~CalloutLocker() { m_lock.leave(); }
    CalloutLocker(const CalloutLocker&) = delete;
    CalloutLocker& operator=(const CalloutLocker&) = delete;

private:
    PlatformCriticalSection& m_lock;
};

// Clears processingQueue on every way out of a pump that set it: a normal
// return, a refused entry, or an abort that unwinds through the pump.
class ASyncManager::ProcessingScope {
public:
    explicit ProcessingScope(ASyncManager& manager) : m_manager(manager) {}
    ~ProcessingScope()
    {
        if (!m_active)
            return;
        Locker locker(m_manager);
        m_manager.m_queue.processingQueue = false;
    }
    ProcessingScope(const ProcessingScope&) = delete;
    ProcessingScope& operator=(const ProcessingScope&) = delete;

    void activate() { m_active = true; }
    void deactivateLocked()
    {
        m_manager.m_queue.processingQueue = false;
        m_active = false;
    }

private:
    ASyncManager& m_manager;
    bool m_active = false;
};

namespace {

struct MessageDeleter {
    void operator()(NetworkASyncMessageImpl* message) const { delete message; }
};
using OwnedMessage = std::unique_ptr<NetworkASyncMessageImpl, MessageDeleter>;

}  // namespace

int ASyncManager::allocateClientId()
{
    Locker locker(*this);
    // Unsigned arithmetic: 2^32 ids before one comes back, and no undefined
    // overflow on the way.
    m_lastClientId = static_cast<int>(static_cast<unsigned>(m_lastClientId) + 1u);
    return m_lastClientId;
}

void ASyncManager::addClient(NetworkASync* client)
{
    Locker locker(*this);
    client->m_next = m_clients;
    m_clients = client;
}

bool ASyncManager::enqueue(NetworkASyncMessageImpl* message)
{
    Locker locker(*this);
    return m_queue.append(message);
}

NetworkASync* ASyncManager::findClient(int id)
{
    Locker locker(*this);
    return findClientLocked(id);
}

NetworkASync* ASyncManager::findClosedClient(int id)
{
    Locker locker(*this);
    for (NetworkASync* client = m_clients; client; client = client->m_next) {
        if (client->m_clientId == id && client->isClosed())
            return client;
    }
    return nullptr;
}

NetworkASync* ASyncManager::firstClient()
{
    Locker locker(*this);
    return m_clients;
}

bool ASyncManager::isProcessingQueue()
{
    Locker locker(*this);
    return m_queue.processingQueue;
}

bool ASyncManager::hasQueuedMessages()
{
    Locker locker(*this);
    return !m_queue.isEmpty();
}

void ASyncManager::processMessagesFromCore(int budgetMs)
{
    processMessages(budgetMs);
}

void ASyncManager::pump(int budgetMs)
{
    if (m_busyCount > 0)
        return;
    processMessages(budgetMs);
}

void ASyncManager::requestAnotherPump()
{
    NetworkASync* client = firstClient();
    // A receiver detached at its player's shut-down has no route to the main
    // thread: the first one that still has a player carries the request.
    while (client && !client->player())
        client = client->m_next;
    if (client)
        client->notifyMainThread();
}

NetworkASync* ASyncManager::findClientLocked(int id) const
{
    for (NetworkASync* client = m_clients; client; client = client->m_next) {
        if (client->m_clientId == id)
            return client->isClosed() ? nullptr : client;
    }
    return nullptr;
}

void ASyncManager::processMessages(int budgetMs)
{
    const int start = getElapsedMilliseconds();
    int elapsed = 0;
    bool firstPass = true;
    ProcessingScope processing(*this);
    // One entry into the runtime serves every delivery of the pump; it is
    // made for the first message that has a receiver. An abort that unwinds
    // a delivery to it ends the pump.
    std::optional<Krgc::HeapEntryFrame> frame;
    for (;;) {
        OwnedMessage message;
        NetworkASync* receiver = nullptr;
        bool budgetSpent = false;
        {
            Locker locker(*this);
            if (firstPass && m_queue.processingQueue)
                return;
            firstPass = false;
            m_queue.processingQueue = true;
            processing.activate();
            if (m_queue.isEmpty()) {
                processing.deactivateLocked();
                return;
            }
            if (elapsed > budgetMs) {
                processing.deactivateLocked();
                budgetSpent = m_clients != nullptr;
            } else {
                message.reset(m_queue.takeFirst());
                receiver = findClientLocked(message->m_clientId);
            }
        }
        if (!message) {
            // The messages left stay queued in order for the next pump.
            if (budgetSpent)
                requestAnotherPump();
            return;
        }

        // A message whose receiver is missing or closed is dropped unseen.
        if (receiver) {
            CorePlayerServices* player = receiver->player();
            if (player && player->mustDestroyAfterAbort()) {
                // Destroying the player may take the manager with it: the
                // queue is settled first, and nothing of it is touched after.
                {
                    Locker locker(*this);
                    processing.deactivateLocked();
                }
                message.reset();
                player->destroyAfterAbort();
                return;
            }
            if (!frame) {
                if (Krgc::GCHeap::mustNotEnter())
                    return;
                frame.emplace();
            } else if (Krgc::GCHeap::instance()->status() == Krgc::kMemoryAbort) {
                // Another thread's abort: this thread enters no further. The
                // next pump, outside any entry, settles the players.
                return;
            }
            Krgc::GC* collector = player ? player->deliveryCollector() : nullptr;
            tolvane::AvmCore* core = player ? player->deliveryCore() : nullptr;
            const bool delivered = frame->run([&] {
                // Guards of a null collector or core do nothing: they are
                // left out.
                std::optional<Krgc::GCAutoEnter> collectorEntry;
                if (collector)
                    collectorEntry.emplace(collector);
                std::optional<tolvane::AvmCoreAutoEnter> coreEntry;
                if (core)
                    coreEntry.emplace(core);
                message->deliver(receiver);
            });
            if (!delivered)
                return;
        }
        message.reset();
        elapsed = elapsedMillisecondsBetween(start, getElapsedMilliseconds());
    }
}

void ASyncManager::deleteFinishedClients(CorePlayerServices* player)
{
    CalloutLocker locker(*this);
    NetworkASync** link = &m_clients;
    while (NetworkASync* client = *link) {
        CorePlayerServices* owner = client->player();
        if (client->isDeletable() && (!player || !owner || owner == player)) {
            *link = client->m_next;
            delete client;
        } else {
            link = &client->m_next;
        }
    }
}

void ASyncManager::failLoad(NetworkASync* client)
{
    URLStream* stream = client->asURLStream();
    if (!stream)
        return;
    assert(m_urlStreamHooks.failLoad && "URL streams need their hooks installed");
    m_urlStreamHooks.failLoad(stream);
}

void ASyncManager::closeClient(NetworkASync* client)
{
    failLoad(client);
    client->setClosed(true);
    client->shutdown();
}

void ASyncManager::shutdownPlayer(CorePlayerServices* player)
{
    // Waits for a post that holds the lock at this moment to finish.
    { Locker locker(*this); }

    bool foundBusy = false;
    for (NetworkASync* client = firstClient(); client; client = client->m_next) {
        if (client->player() == player && !client->canDelete()) {
            client->cancelPendingWork();
            foundBusy = true;
        }
    }

    // Filter the queue: only messages of live receivers of other players
    // stay. They go back in front of anything posted meanwhile, so their
    // order is kept.
    NetworkASyncMessageImpl* pending;
    {
        Locker locker(*this);
        m_queue.processingQueue = true;
        pending = m_queue.detachAll();
    }
    NetworkASyncMessageImpl* keptFirst = nullptr;
    NetworkASyncMessageImpl* keptLast = nullptr;
    while (pending) {
        NetworkASyncMessageImpl* message = pending;
        pending = message->m_next;
        message->m_next = nullptr;
        NetworkASync* receiver = findClient(message->m_clientId);
        CorePlayerServices* owner = receiver ? receiver->player() : nullptr;
        if (owner && owner != player && !receiver->isDeletable()) {
            if (keptLast)
                keptLast->m_next = message;
            else
                keptFirst = message;
            keptLast = message;
        } else {
            delete message;
        }
    }
    {
        Locker locker(*this);
        m_queue.prepend(keptFirst, keptLast);
        m_queue.processingQueue = false;
    }

    if (!foundBusy) {
        for (NetworkASync* client = firstClient(); client; client = client->m_next) {
            if (client->player() == player && !client->isClosed())
                closeClient(client);
        }
        deleteFinishedClients(player);
        return;
    }

    const int deadline = elapsedDeadlineAfter(getElapsedMilliseconds(), kShutdownWaitMs);
    for (;;) {
        const int now = getElapsedMilliseconds();
        if (elapsedDeadlineReached(now, deadline))
            break;
        const int remaining = elapsedMillisecondsBetween(now, deadline);
        bool sawBusy = false;
        for (NetworkASync* client = firstClient(); client; client = client->m_next) {
            if (client->player() == player && !client->isClosed()) {
                closeClient(client);
                client->m_player.store(nullptr, std::memory_order_release);
            }
            if ((client->player() == player || !client->player()) && !client->canDelete()) {
                client->shutdownProgress(remaining, kShutdownWaitMs);
                sawBusy = true;
            }
        }
        if (!sawBusy)
            break;
        sleepMilliseconds(kShutdownPollMs);
    }
    deleteFinishedClients(player);
}

void ASyncManager::cancelMovieTransfers(ScriptPlayer* movie, bool includeSockets)
{
    struct Transfer {
        URLStream* stream;
        NetSocket* socket;
    };
    std::vector<Transfer> transfers;
    {
        CalloutLocker locker(*this);
        for (NetworkASync* client = m_clients; client; client = client->m_next) {
            URLStream* stream = client->asURLStream();
            const bool streamOfMovie = stream && m_urlStreamHooks.getMovie && m_urlStreamHooks.getMovie(stream) == movie;
            if (streamOfMovie || (includeSockets && client->movie() == movie))
                transfers.push_back({stream, client->asSocket()});
        }
    }
    for (const Transfer& transfer : transfers) {
        if (transfer.stream) {
            if (m_urlStreamHooks.failLoad)
                m_urlStreamHooks.failLoad(transfer.stream);
        } else if (includeSockets && transfer.socket) {
            transfer.socket->setState(NetSocket::kStateClosed, false);
        }
    }
}

void ASyncManager::failPlayerLoads(CorePlayerServices* player)
{
    CalloutLocker locker(*this);
    for (NetworkASync* client = m_clients; client; client = client->m_next) {
        if (client->player() != player)
            continue;
        URLStream* stream = client->asURLStream();
        if (!stream)
            continue;
        if (m_urlStreamHooks.keepOnReset && m_urlStreamHooks.keepOnReset(stream))
            continue;
        failLoad(client);
    }
}

void ASyncManager::closeAllClients()
{
    CalloutLocker locker(*this);
    for (NetworkASync* client = m_clients; client; client = client->m_next) {
        client->setClosed(true);
        client->shutdown();
    }
}
