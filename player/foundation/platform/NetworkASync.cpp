/*
 * Registers each receiver with its player's manager and carries messages from any thread into that
 * manager's queue. A post stamps the receiver's id, enqueues the message and, if needed, requests
 * a pump through the player.
 */
#include "player/foundation/platform/NetworkASync.h"

#include "player/foundation/platform/ASyncManager.h"
#include "player/foundation/platform/CorePlayerServices.h"
#include "player/foundation/platform/NetworkASyncMessage.h"
#include "vm/gc/SystemAlloc.h"

#include <cassert>

NetworkASync::NetworkASync(CorePlayerServices* player)
    : m_player(player)
    , m_movie(nullptr)
    , m_manager(player->asyncManager())
{
    assert(m_manager && "a receiver needs its player's message manager");
    m_clientId = m_manager->allocateClientId();
    // Runs before the derived class is constructed, so listing must not rely on its overrides.
    m_manager->addClient(this);
}

NetworkASync::~NetworkASync() = default;

void* NetworkASync::operator new(size_t size)
{
    return Krgc::systemAlloc(size);
}

void NetworkASync::operator delete(void* memory)
{
    Krgc::systemFree(memory);
}

bool NetworkASync::isDeletable() const
{
    return canDelete() && isClosed();
}

void NetworkASync::postMessage(NetworkASyncMessageImpl* message)
{
    if (isClosed()) {
        delete message;
        return;
    }
    if (!message)
        return;
    // Stamped before enqueue, because afterwards the main thread may deliver and delete the
    // message at any moment.
    message->m_clientId = m_clientId;
    message->m_next = nullptr;
    // Only the post that makes the queue non-empty asks for a pump: the
    // request it makes covers every later post until the pump runs.
    if (m_manager->enqueue(message))
        notifyMainThread();
}

void NetworkASync::notifyMainThread()
{
    // Loaded once, so the pointer tested is the one called even if the receiver is detached
    // meanwhile.
    if (CorePlayerServices* owner = player())
        owner->notifyMainThread(this);
}

void* NetworkASyncMessageImpl::operator new(size_t size)
{
    return Krgc::systemAlloc(size);
}

void NetworkASyncMessageImpl::operator delete(void* memory)
{
    Krgc::systemFree(memory);
}
