// The queue of posted messages, oldest first, linked through their m_next.
// When the queue runs empty `first` becomes null while `last` may keep
// pointing at the message that was removed: an append tests `first`, never
// `last`. The manager's lock guards the links.
#pragma once

class NetworkASyncMessageImpl;

class MessageQueue {
public:
    MessageQueue() = default;
    // Deletes every message still linked.
    ~MessageQueue();
    MessageQueue(const MessageQueue&) = delete;
    MessageQueue& operator=(const MessageQueue&) = delete;

    bool isEmpty() const { return first == nullptr; }
    // Links the message at the end; answers whether the queue was empty.
    bool append(NetworkASyncMessageImpl* message);
    // Unlinks and answers the oldest message, or null.
    NetworkASyncMessageImpl* takeFirst();
    // Unlinks and answers the whole chain (null when empty).
    NetworkASyncMessageImpl* detachAll();
    // Links a chain (first to last) in front of the queued messages.
    void prepend(NetworkASyncMessageImpl* chainFirst, NetworkASyncMessageImpl* chainLast);

    NetworkASyncMessageImpl* first = nullptr;
    NetworkASyncMessageImpl* last = nullptr;
    // A pump is delivering (further up the main thread's stack) or a player's
    // shut-down is filtering the queue.
    bool processingQueue = false;
};
