// An intrusive first-in first-out list of work items: the items that pass
// between a player's thread and a worker thread (the background work
// manager's jobs, the SQL worker's items) link themselves through their own
// `next` field, so queueing never allocates.
//
// The queue takes no lock: its users call it under the mutex that guards it.
// It owns the items it holds only in clear; otherwise whoever takes an item
// out owns it. An item is in at most one queue at a time.
#pragma once

#include <type_traits>

class WorkItem {
public:
    WorkItem() = default;
    // An item may also be a collector root, whose destructor passes an
    // out-of-memory abort on.
    virtual ~WorkItem() noexcept(false) = default;
    WorkItem(const WorkItem&) = delete;
    WorkItem& operator=(const WorkItem&) = delete;

    // The link to the next item of the queue holding this one (none at the
    // end, or when the item is not queued).
    WorkItem* next = nullptr;
};

// Item is WorkItem or a class derived from it; the queue hands items back
// as that type.
template <class Item>
class WorkItemQueue {
    static_assert(std::is_base_of_v<WorkItem, Item>, "a queued item derives from WorkItem");

public:
    WorkItemQueue() = default;
    WorkItemQueue(const WorkItemQueue&) = delete;
    WorkItemQueue& operator=(const WorkItemQueue&) = delete;
    // Items still held are the owner's to clear or take out first.
    ~WorkItemQueue() = default;

    // Appends the item; true when the queue was empty before.
    bool push(Item* item)
    {
        item->next = nullptr;
        bool wasEmpty = m_head == nullptr;
        if (wasEmpty)
            m_head = item;
        else
            m_tail->next = item;
        m_tail = item;
        return wasEmpty;
    }

    // The first item, unlinked; none when the queue is empty.
    Item* pop()
    {
        Item* item = m_head;
        if (!item)
            return nullptr;
        m_head = static_cast<Item*>(item->next);
        if (!m_head)
            m_tail = nullptr;
        item->next = nullptr;
        return item;
    }

    // The whole chain, still linked through the items' links; the queue is
    // empty afterwards and the caller owns every item of the chain.
    Item* takeAll()
    {
        Item* chain = m_head;
        m_head = nullptr;
        m_tail = nullptr;
        return chain;
    }

    // Empties the queue first, then destroys the items it held in order
    // (each link is read before its item goes).
    void clear()
    {
        WorkItem* item = takeAll();
        while (item) {
            WorkItem* following = item->next;
            delete item;
            item = following;
        }
    }

    bool isEmpty() const { return m_head == nullptr; }
    Item* head() const { return m_head; }
    Item* tail() const { return m_tail; }

    // The item after this one in its queue.
    static Item* following(const Item* item) { return static_cast<Item*>(item->next); }

private:
    Item* m_head = nullptr;
    Item* m_tail = nullptr;
};
