/*
 * Holds two registries of timelines that can change while they are walked. The first is a linked
 * list, newest first, whose removal steps registered iterators off the element being deleted. The
 * second is an array walked from its end: a removal leaves an empty slot, and each listed timeline
 * records its slot number in m_listSlot. Iterators register with their list when built and
 * unregister when destroyed, and the array is compacted only when none is registered.
 */
#include "player/display/actions/ScriptThreadList.h"

#include "player/display/list/PointerArray.h"
#include "player/swf/ScriptThread.h"
#include "vm/gc/SystemAlloc.h"

#include <cstring>

// ---- ScriptThreadList

ScriptThreadList::~ScriptThreadList() {
    for (ScriptThreadListIterator* it = m_iters; it; it = it->nextIterator)
        it->current = nullptr;
    while (STElement* element = m_head) {
        m_head = element->next;
        delete element;
    }
}

void ScriptThreadList::add(ScriptThread* timeline) {
    m_head = new STElement{timeline, m_head};
}

void ScriptThreadList::remove(ScriptThread* timeline) {
    for (STElement** link = &m_head; *link; link = &(*link)->next) {
        STElement* element = *link;
        if (element->thread != timeline)
            continue;
        *link = element->next;
        // current is the element that next() would return, so moving it on makes the walk skip the
        // removed timeline instead of reading a deleted element.
        for (ScriptThreadListIterator* it = m_iters; it; it = it->nextIterator) {
            if (it->current == element)
                it->current = element->next;
        }
        delete element;
        return;
    }
}

bool ScriptThreadList::contains(const ScriptThread* timeline) const {
    for (const STElement* element = m_head; element; element = element->next)
        if (element->thread == timeline)
            return true;
    return false;
}

ScriptThreadListIterator::ScriptThreadListIterator(ScriptThreadList* owner)
    : list(owner), current(owner->m_head), nextIterator(owner->m_iters) {
    owner->m_iters = this;
}

ScriptThreadListIterator::~ScriptThreadListIterator() {
    for (ScriptThreadListIterator** link = &list->m_iters; *link; link = &(*link)->nextIterator) {
        if (*link == this) {
            *link = nextIterator;
            return;
        }
    }
}

ScriptThread* ScriptThreadListIterator::next() {
    ScriptThreadList::STElement* element = current;
    if (!element)
        return nullptr;
    current = element->next;
    return element->thread;
}

// ---- NewScriptThreadList

NewScriptThreadList::~NewScriptThreadList() {
    clear();
    Krgc::systemFreeIfSet(threads.data);
    threads = Threads{};
}

void NewScriptThreadList::grow() {
    const uint64_t capacity = PointerArray::nextCapacity(threads.capacity);
    auto* data = static_cast<ScriptThread**>(Krgc::systemAlloc(capacity * sizeof(ScriptThread*), 0));
    std::memset(data, 0, capacity * sizeof(ScriptThread*));
    if (threads.data) {
        // Elements keep their indices, so slots recorded in timelines and the positions of running
        // iterators still hold.
        std::memcpy(data, threads.data, threads.length * sizeof(ScriptThread*));
        Krgc::systemFree(threads.data);
    }
    threads.data = data;
    threads.capacity = static_cast<uint32_t>(capacity);
}

void NewScriptThreadList::add(ScriptThread* timeline) {
    // A timeline is listed once: a second slot would outlive the timeline
    // (its removal empties only the slot it records).
    const int32_t slot = timeline->m_listSlot;
    if (slot >= 0 && static_cast<uint32_t>(slot) < threads.length && threads.data[slot] == timeline)
        return;
    if (threads.length == threads.capacity)
        grow();
    // length counts slots, empty ones included, while m_count counts timelines. With length 3 and
    // one empty slot, the new timeline gets slot 3, length becomes 4 and m_count goes from 2 to 3.
    timeline->m_listSlot = static_cast<int32_t>(threads.length);
    threads.data[threads.length++] = timeline;
    ++m_count;
}

void NewScriptThreadList::remove(ScriptThread* timeline) {
    const int32_t slot = timeline ? timeline->m_listSlot : kNotListed;
    // A recorded slot counts only when this array holds the timeline there, so an unlisted
    // timeline or one listed elsewhere changes nothing.
    if (slot < 0 || static_cast<uint32_t>(slot) >= threads.length || threads.data[slot] != timeline)
        return;
    threads.data[slot] = nullptr;
    timeline->m_listSlot = kNotListed;
    --m_count;
}

void NewScriptThreadList::compact() {
    if (m_iters || threads.length == 0)
        return;
    // The share of empty slots in whole tenths, rounded down: 8 slots with 5 timelines give 3 * 10
    // / 8 = 3. The zero length test above also protects this division.
    if ((threads.length - m_count) * 10 / threads.length < kCompactTenths)
        return;
    uint32_t to = 0;
    for (uint32_t from = 0; from < threads.length; ++from) {
        ScriptThread* timeline = threads.data[from];
        if (!timeline)
            continue;
        // Emptying the old slot before filling the new one matters when from equals to; the other
        // order would erase the timeline.
        threads.data[from] = nullptr;
        threads.data[to] = timeline;
        timeline->m_listSlot = static_cast<int32_t>(to);
        ++to;
    }
    threads.length = m_count;
}

void NewScriptThreadList::clear() {
    for (uint32_t i = 0; i < threads.length; ++i) {
        if (ScriptThread* timeline = threads.data[i])
            timeline->m_listSlot = kNotListed;
        threads.data[i] = nullptr;
    }
    threads.length = 0;
    m_count = 0;
}

NewScriptThreadListIterator::NewScriptThreadListIterator(NewScriptThreadList* owner)
    : list(owner), index(static_cast<int64_t>(owner->threads.length) - 1), nextIterator(owner->m_iters) {
    owner->m_iters = this;
}

NewScriptThreadListIterator::~NewScriptThreadListIterator() {
    for (NewScriptThreadListIterator** link = &list->m_iters; *link; link = &(*link)->nextIterator) {
        if (*link == this) {
            *link = nextIterator;
            break;
        }
    }
    // Compaction comes after unregistering, because it does nothing while any iterator is
    // registered; the last iterator to leave triggers it.
    list->compact();
}

ScriptThread* NewScriptThreadListIterator::next() {
    // A clear during the walk shortens the array under the iterator.
    if (index >= static_cast<int64_t>(list->threads.length))
        index = static_cast<int64_t>(list->threads.length) - 1;
    // Walking down means that a timeline added during the walk lands above the index and is not
    // visited, unless a clear has shortened the array.
    while (index >= 0) {
        ScriptThread* timeline = list->threads.data[index--];
        if (timeline)
            return timeline;
    }
    return nullptr;
}
