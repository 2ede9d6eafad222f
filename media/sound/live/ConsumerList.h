// ConsumerList: the lists through which a media source (a microphone, a
// camera, a network stream) knows who takes its data. A singly linked list
// of entries {next, a reference to the consumer, an integer tag}; adding a
// consumer that is already listed changes nothing (it keeps its entry and
// its tag). The source's own lock guards a list; the list takes none.
//
// Three kinds share the one implementation:
// - StreamConsumerList lists streams (publishing NetStreams) by plain
//   pointer; the stream removes itself before it goes.
// - ThreadConsumerList lists timelines through their counted handle, so that
//   an entry may outlive its timeline: timelineOf then gives null, and
//   removeDead drops such entries.
// - HandleConsumerList lists any consumer through a ConsumerHandle that the
//   consumer keeps in a field of its own (a display node showing a camera),
//   with the same outliving rule.
//
// An entry may also name a back-reference slot: the consumer's pointer to
// the source. Whenever the entry goes (removed, dropped as dead, cleared)
// the slot is set to null, so a consumer never keeps a source that forgot
// it.
#pragma once

#include <cstdint>
#include <new>

#include "player/swf/ScriptThread.h"
#include "vm/gc/SystemAlloc.h"

// How a list holds its consumers: Ref is what an entry keeps, Key what the
// callers name a consumer by.
template <typename Key, typename Ref, typename Holding>
class ConsumerList {
public:
    struct Entry {
        Entry* next;
        Ref* ref;
        int32_t tag;
        // The consumer's pointer to the source, nulled when the entry goes.
        void* backRef;
        void (*clearBackRef)(void* slot);
    };

    ConsumerList() = default;
    ~ConsumerList() { clear(); }
    ConsumerList(const ConsumerList&) = delete;
    ConsumerList& operator=(const ConsumerList&) = delete;

    // Puts the consumer at the head with its tag; false (nothing changed)
    // when it is already listed, when it is null or when memory runs out.
    bool add(Key* consumer, int32_t tag) { return addEntry(consumer, tag, nullptr, nullptr); }

    // The same, naming the consumer's pointer to the source (a slot of any
    // pointer type), which the list sets to null when the entry goes.
    template <typename Source>
    bool add(Key* consumer, int32_t tag, Source** backRef)
    {
        return addEntry(consumer, tag, backRef, backRef ? &clearSlot<Source> : nullptr);
    }

    // The same, for a consumer that may be listed already without a slot
    // (added by another path): its entry then names this slot. True when the
    // consumer is listed with the slot afterwards.
    template <typename Source>
    bool addNamingSlot(Key* consumer, int32_t tag, Source** backRef)
    {
        if (Entry* entry = find(consumer)) {
            if (!entry->backRef && backRef) {
                entry->backRef = backRef;
                entry->clearBackRef = &clearSlot<Source>;
            }
            return entry->backRef == backRef;
        }
        return add(consumer, tag, backRef);
    }

private:
    template <typename Source>
    static void clearSlot(void* slot)
    {
        *static_cast<Source**>(slot) = nullptr;
    }

    bool addEntry(Key* consumer, int32_t tag, void* backRef, void (*clearBackRef)(void*))
    {
        if (!consumer || find(consumer))
            return false;
        void* memory = Krgc::systemAlloc(sizeof(Entry), Krgc::kSystemAllocCanFail);
        if (!memory)
            return false;
        Ref* ref = Holding::acquire(consumer);
        if (!ref) {
            Krgc::systemFree(memory);
            return false;
        }
        m_head = new (memory) Entry{m_head, ref, tag, backRef, clearBackRef};
        return true;
    }

public:
    // Unlinks and frees the consumer's entry; false when it is not listed.
    bool remove(Key* consumer)
    {
        for (Entry** link = &m_head; *link; link = &(*link)->next) {
            if (Holding::resolve((*link)->ref) == consumer && consumer) {
                unlinkAt(link);
                return true;
            }
        }
        return false;
    }

    // Drops the entries whose consumer no longer exists; the count dropped.
    int removeDead()
    {
        int dropped = 0;
        for (Entry** link = &m_head; *link;) {
            if (!Holding::resolve((*link)->ref)) {
                unlinkAt(link);
                ++dropped;
            } else {
                link = &(*link)->next;
            }
        }
        return dropped;
    }

    void clear()
    {
        while (m_head)
            unlinkAt(&m_head);
    }

    Entry* find(Key* consumer) const
    {
        for (Entry* entry = m_head; entry; entry = entry->next) {
            if (consumer && Holding::resolve(entry->ref) == consumer)
                return entry;
        }
        return nullptr;
    }

    Entry* head() const { return m_head; }
    bool empty() const { return m_head == nullptr; }
    int count() const
    {
        int n = 0;
        for (Entry* entry = m_head; entry; entry = entry->next)
            ++n;
        return n;
    }

    // The consumer an entry names, or null once it no longer exists.
    static Key* consumerOf(const Entry* entry) { return entry ? Holding::resolve(entry->ref) : nullptr; }

private:
    void unlinkAt(Entry** link)
    {
        Entry* entry = *link;
        *link = entry->next;
        // The slot lives in the consumer: a consumer that is gone took it along.
        if (entry->clearBackRef && Holding::resolve(entry->ref))
            entry->clearBackRef(entry->backRef);
        Holding::drop(entry->ref);
        entry->~Entry();
        Krgc::systemFree(entry);
    }

    Entry* m_head = nullptr;
};

// Streams are held by plain pointer.
template <typename Stream>
struct PlainConsumerHolding {
    static Stream* acquire(Stream* stream) { return stream; }
    static Stream* resolve(Stream* stream) { return stream; }
    static void drop(Stream*) {}
};

// Timelines are held through their counted handle.
struct TimelineConsumerHolding {
    static ScriptThreadHandle* acquire(ScriptThread* timeline)
    {
        ScriptThreadHandle* handle = timeline->getThreadHandle();
        if (handle)
            handle->addRef();
        return handle;
    }
    static ScriptThread* resolve(ScriptThreadHandle* handle) { return handle ? handle->timeline : nullptr; }
    static void drop(ScriptThreadHandle* handle) { ScriptThreadHandle::release(handle); }
};

// The record through which lists name a consumer that may go away first.
// The consumer owns it (one count) and keeps it in a field of its own; each
// list entry holds one more count. A consumer going away calls
// ConsumerHandle::detach on its field: the target is cleared, so the lists
// see it gone, and the record is freed once no entry holds it.
struct ConsumerHandle {
    void* target;
    int32_t useCount;

    // The consumer's handle, made (target the consumer, count 1) when its
    // field holds none; null when memory runs out.
    static ConsumerHandle* ofConsumer(void* consumer, ConsumerHandle** field)
    {
        if (!*field) {
            void* memory = Krgc::systemAlloc(sizeof(ConsumerHandle), Krgc::kSystemAllocCanFail);
            if (!memory)
                return nullptr;
            *field = new (memory) ConsumerHandle{consumer, 1};
        }
        return *field;
    }
    static void release(ConsumerHandle* handle)
    {
        if (handle && --handle->useCount <= 0) {
            handle->~ConsumerHandle();
            Krgc::systemFree(handle);
        }
    }
    // The consumer goes away: clears the target and gives up its count.
    static void detach(ConsumerHandle** field)
    {
        if (!*field)
            return;
        (*field)->target = nullptr;
        release(*field);
        *field = nullptr;
    }
};

// Consumers held through their ConsumerHandle; Consumer::consumerHandleField()
// gives the consumer's field.
template <typename Consumer>
struct HandleConsumerHolding {
    static ConsumerHandle* acquire(Consumer* consumer)
    {
        ConsumerHandle* handle = ConsumerHandle::ofConsumer(consumer, &consumer->consumerHandleField());
        if (handle)
            ++handle->useCount;
        return handle;
    }
    static Consumer* resolve(ConsumerHandle* handle)
    {
        return handle ? static_cast<Consumer*>(handle->target) : nullptr;
    }
    static void drop(ConsumerHandle* handle) { ConsumerHandle::release(handle); }
};

template <typename Consumer>
class HandleConsumerList : public ConsumerList<Consumer, ConsumerHandle, HandleConsumerHolding<Consumer>> {};

template <typename Stream>
class StreamConsumerList : public ConsumerList<Stream, Stream, PlainConsumerHolding<Stream>> {};

class ThreadConsumerList : public ConsumerList<ScriptThread, ScriptThreadHandle, TimelineConsumerHolding> {
public:
    // The timeline an entry names, or null once it was destroyed.
    static ScriptThread* timelineOf(const Entry* entry) { return consumerOf(entry); }
};
