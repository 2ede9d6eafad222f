/*
 * Keeps posted messages in a singly linked chain that owns what is linked in it; taking a message
 * or the chain out passes ownership to the caller.
 */
#include "player/foundation/platform/MessageQueue.h"

#include "player/foundation/platform/NetworkASyncMessage.h"

MessageQueue::~MessageQueue()
{
    NetworkASyncMessageImpl* message = first;
    // Emptied before the first delete, so a message destructor that looks at the queue finds
    // nothing.
    first = last = nullptr;
    processingQueue = false;
    while (message) {
        NetworkASyncMessageImpl* next = message->m_next;
        delete message;
        message = next;
    }
}

bool MessageQueue::append(NetworkASyncMessageImpl* message)
{
    message->m_next = nullptr;
    const bool wasEmpty = first == nullptr;
    if (wasEmpty)
        first = message;
    else
        last->m_next = message;
    // Also replaces a stale last left by takeFirst.
    last = message;
    return wasEmpty;
}

NetworkASyncMessageImpl* MessageQueue::takeFirst()
{
    NetworkASyncMessageImpl* message = first;
    if (message)
        first = message->m_next;
    return message;
}

NetworkASyncMessageImpl* MessageQueue::detachAll()
{
    NetworkASyncMessageImpl* chain = first;
    first = last = nullptr;
    return chain;
}

void MessageQueue::prepend(NetworkASyncMessageImpl* chainFirst, NetworkASyncMessageImpl* chainLast)
{
    if (!chainFirst)
        return;
    if (first) {
        chainLast->m_next = first;
    } else {
        chainLast->m_next = nullptr;
        // Only an empty queue takes a new last; otherwise the old tail stays the end.
        last = chainLast;
    }
    first = chainFirst;
}
