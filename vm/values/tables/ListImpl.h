// The virtual machine's growable lists: one template over the item type and a
// helper that says where the buffer lives and how an item is stored (see
// ListHelpers.h), and the list kinds built from it:
//
//   GCList<T>                pointers to collector objects
//   RCList<T>                counted pointers; every item holds one count
//   AtomList                 Atoms; counted kinds hold one count each
//   WeakRefList<T>           objects held through their weak references
//   UnmanagedPointerList<T>  words in fixed memory the collector never scans
//   DataList<T>              the same code for plain data
//
// A list is one word in its owner: null until init, then the address of its
// buffer until destroy. Growth leaves room for a quarter more items than
// needed; a replaced buffer is freed at once. Indexes are not checked: callers
// check them.
//
// An item taken out by removeAt no longer holds the list's count, whichever
// position it had: the list releases its count and hands the item back, so
// counts stay exact without the caller's help.
#pragma once

#include "vm/core/Atom.h"
#include "vm/values/tables/ListBuffers.h"
#include "vm/values/tables/ListHelpers.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace tolvane {

template <class T, class Helper>
class ListImpl {
    using Buffer = typename Helper::Buffer;
    static constexpr bool kAtoms = std::is_same_v<Helper, AtomListHelper>;

public:
    ListImpl() = default;
    ListImpl(const ListImpl&) = delete;
    ListImpl& operator=(const ListImpl&) = delete;

    // Gives the list its first buffer, with room for count items (at least
    // kMinListItems), holding the initial items when they are given.
    void init(Krgc::GC* gc, uint32_t count = 0, const T* initial = nullptr)
    {
        m_data = nullptr;
        if (count >= kMaxListItems)
            abortListTooLarge();
        void* buffer = Buffer::allocate(gc, count < kMinListItems ? kMinListItems : count);
        Buffer::publish(gc, &m_data, buffer);
        if (!initial)
            return;
        ListWord* items = Buffer::items(buffer);
        for (uint32_t i = 0; i < count; ++i)
            Helper::storeInit(gc, buffer, &items[i], Helper::encode(gc, initial[i]));
        Buffer::length(buffer) = count;
    }

    // Replaces the buffer by one with room for a quarter more than needed.
    void grow(uint32_t needed)
    {
        if (needed >= kMaxListItems)
            abortListTooLarge();
        growTo(listGrowthItems(needed));
    }

    // Makes room for extra more items behind the present ones. When the
    // buffer has to grow, it grows to at least twice its capacity (never to
    // kMaxListItems or beyond), so a list appended to one item at a time
    // moves each item a bounded number of times and asks for few buffers.
    void reserveForAppend(uint32_t extra)
    {
        const uint64_t needed = uint64_t{length()} + extra;
        const uint32_t room = capacity();
        if (needed <= room) [[likely]]
            return;
        if (needed >= kMaxListItems)
            abortListTooLarge();
        const uint64_t doubled = uint64_t{room} * 2;
        const uint64_t limit = kMaxListItems - 1;
        growTo(std::max(listGrowthItems(static_cast<uint32_t>(needed)), std::min(doubled, limit)));
    }

    bool isInitialized() const { return m_data != nullptr; }
    void* buffer() const { return m_data; }
    uint32_t length() const { return Buffer::length(m_data); }
    bool isEmpty() const { return length() == 0; }
    uint32_t capacity() const { return Buffer::capacity(m_data); }
    Krgc::GC* collector() const { return Buffer::collector(m_data); }

    T get(uint32_t index) const
    {
        assert(index < length());
        return Helper::decode(items()[index]);
    }
    // Replaces an item by the kind's rule.
    void set(uint32_t index, T item)
    {
        assert(index < length());
        Krgc::GC* gc = collector();
        Helper::store(gc, m_data, &items()[index], Helper::encode(gc, item));
    }

    void add(T item)
    {
        const uint32_t len = length();
        ensureRoom(len, 1);
        Krgc::GC* gc = collector();
        // The length is written before the item.
        Buffer::length(m_data) = len + 1;
        Helper::store(gc, m_data, &items()[len], Helper::encode(gc, item));
    }

    // Inserts before index; an index at or past the end appends.
    void insert(uint32_t index, T item)
    {
        const uint32_t len = length();
        ensureRoom(len, 1);
        if (index < len) {
            Buffer::move(m_data, index + 1, index, len - index);
            // The moved item's count went with it.
            items()[index] = 0;
        } else {
            index = len;
        }
        Krgc::GC* gc = collector();
        Helper::store(gc, m_data, &items()[index], Helper::encode(gc, item));
        Buffer::length(m_data) = len + 1;
    }

    // Removes the item at index (below the length) and answers it; a weak
    // list answers the object, null once it has been collected.
    T removeAt(uint32_t index)
    {
        const uint32_t len = length();
        assert(index < len);
        ListWord* slots = items();
        const T item = Helper::decode(slots[index]);
        Helper::release(&slots[index]);
        if (index + 1 < len) {
            Buffer::move(m_data, index, index + 1, len - index - 1);
            // A fixed buffer leaves its old last word as it is.
            if constexpr (Buffer::kInCollector)
                slots[len - 1] = 0;
        }
        Buffer::length(m_data) = len - 1;
        return item;
    }

    // Releases every item and gives the list a fresh minimal buffer.
    void clear()
    {
        releaseItems();
        Krgc::GC* gc = collector();
        void* old = m_data;
        Buffer::publish(gc, &m_data, Buffer::allocate(gc, kMinListItems));
        Buffer::release(old);
    }

    // Releases every item, frees the buffer and leaves the list word null.
    void destroy()
    {
        if (!m_data)
            return;
        releaseItems();
        Buffer::release(m_data);
        m_data = nullptr;
    }

    // ---- Atom lists

    // Inserts count values before index (appends from an index at or past
    // the end) and answers the new length.
    uint32_t insertValues(uint32_t index, const Atom* values, uint32_t count)
        requires kAtoms
    {
        const uint32_t len = length();
        ensureRoom(len, count);
        if (index < len && count > 0) {
            Buffer::move(m_data, index + count, index, len - index);
            std::memset(items() + index, 0, size_t{count} * sizeof(ListWord));
        } else if (index > len) {
            index = len;
        }
        storeValues(index, values, count);
        Buffer::length(m_data) = len + count;
        return len + count;
    }

    // Appends count values, growing the buffer by reserveForAppend, and
    // answers the new length.
    uint32_t appendValues(const Atom* values, uint32_t count)
        requires kAtoms
    {
        reserveForAppend(count);
        const uint32_t len = length();
        // Slots behind the length hold 0 in a collector buffer (fresh
        // buffers are zeroed and every removal clears what it leaves): the
        // stores release nothing, and never read a page they are about to
        // write for the first time.
        static_assert(Buffer::kInCollector);
        Krgc::GC* gc = collector();
        ListWord* slots = items() + len;
        for (uint32_t i = 0; i < count; ++i) {
            assert(slots[i] == 0);
            Helper::storeInit(gc, m_data, &slots[i], values[i]);
        }
        Buffer::length(m_data) = len + count;
        return len + count;
    }

    // Replaces the deleteCount items from index by insertCount values of
    // another list, from sourceOffset on.
    void spliceFromList(uint32_t index, uint32_t insertCount, uint32_t deleteCount, const ListImpl& source,
                        uint32_t sourceOffset)
        requires kAtoms
    {
        assert(sourceOffset + insertCount <= source.length());
        if (&source != this) {
            splice(index, insertCount, deleteCount, source, sourceOffset);
            return;
        }
        // The moves would shift the values under their own feet: take a copy
        // first (the items keep their counts meanwhile).
        const std::vector<Atom> values(items() + sourceOffset, items() + sourceOffset + insertCount);
        spliceFromArray(index, insertCount, deleteCount, values.data());
    }

    // Replaces the deleteCount items from index by insertCount values.
    void spliceFromArray(uint32_t index, uint32_t insertCount, uint32_t deleteCount, const Atom* values)
        requires kAtoms
    {
        splice(index, insertCount, deleteCount, values, 0);
    }

    // Reverses the items in place; counts are untouched.
    void reverse()
        requires kAtoms
    {
        const uint32_t len = length();
        if (len < 2)
            return;
        Krgc::GC* gc = collector();
        assert(gc->findObjectStart(m_data) == m_data && "an Atom list's buffer is a collector object");
        Krgc::GC::reversePointers(gc, m_data, Buffer::kHeaderBytes, len);
    }

private:
    ListWord* items() const { return Buffer::items(m_data); }

    // Replaces the buffer by one with room for at least items items.
    void growTo(uint64_t itemCount)
    {
        Krgc::GC* gc = collector();
        void* old = m_data;
        void* buffer = Buffer::allocate(gc, itemCount);
        // The items move as they are: their counts go with them.
        std::memcpy(buffer, old, Buffer::kHeaderBytes + size_t{Buffer::length(old)} * sizeof(ListWord));
        Buffer::publish(gc, &m_data, buffer);
        Buffer::release(old);
    }

    // Grows when the buffer has no room for extra more items behind len.
    void ensureRoom(uint32_t len, uint32_t extra)
    {
        const uint64_t sum = uint64_t{len} + extra;
        const uint32_t needed = sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum);
        if (capacity() < needed)
            grow(needed);
    }

    void releaseItems()
    {
        const uint32_t len = length();
        ListWord* slots = items();
        for (uint32_t i = 0; i < len; ++i)
            Helper::release(&slots[i]);
        Buffer::length(m_data) = 0;
    }

    // The values to splice in: an array, or another list read after this one
    // has grown.
    static const Atom* valuesOf(const Atom* values, uint32_t) { return values; }
    static const Atom* valuesOf(const ListImpl& list, uint32_t offset) { return list.items() + offset; }

    void storeValues(uint32_t index, const Atom* values, uint32_t count)
    {
        Krgc::GC* gc = collector();
        ListWord* slots = items();
        for (uint32_t i = 0; i < count; ++i)
            Helper::store(gc, m_data, &slots[index + i], values[i]);
    }

    template <class Source>
    void splice(uint32_t index, uint32_t insertCount, uint32_t deleteCount, const Source& source, uint32_t offset)
    {
        const uint32_t len = length();
        assert(index <= len && deleteCount <= len - index);
        if (deleteCount < insertCount)
            ensureRoom(len, insertCount - deleteCount);
        ListWord* slots = items();
        if (insertCount < deleteCount) {
            const uint32_t surplus = deleteCount - insertCount;
            for (uint32_t i = index + insertCount; i < index + deleteCount; ++i)
                Helper::release(&slots[i]);
            Buffer::move(m_data, index + insertCount, index + deleteCount, len - index - deleteCount);
            std::memset(slots + len - surplus, 0, size_t{surplus} * sizeof(ListWord));
        } else if (insertCount > deleteCount) {
            const uint32_t shift = insertCount - deleteCount;
            Buffer::move(m_data, index + shift, index, len - index);
            std::memset(slots + index, 0, size_t{shift} * sizeof(ListWord));
        }
        // Storing releases the deleted items still in the slots.
        storeValues(index, valuesOf(source, offset), insertCount);
        Buffer::length(m_data) = len + insertCount - deleteCount;
    }

    void* m_data = nullptr;
};

template <class T>
using GCList = ListImpl<T*, GCListHelper<T>>;
template <class T>
using RCList = ListImpl<T*, RCListHelper<T>>;
using AtomList = ListImpl<Atom, AtomListHelper>;
template <class T>
using WeakRefList = ListImpl<T*, WeakRefListHelper<T>>;
template <class T>
using UnmanagedPointerList = ListImpl<T, UnmanagedListHelper<T>>;
template <class T>
using DataList = ListImpl<T, UnmanagedListHelper<T>>;

}  // namespace tolvane
