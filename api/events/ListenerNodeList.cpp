// Listener nodes, their lists and the lists' hash index.
#include "api/events/ListenerNodeList.h"

#include "api/events/ListenerTables.h"

#include "api/events/WeakListenerClosures.h"
#include "vm/core/AvmCore.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"
#include "vm/objects/MethodClosure.h"
#include "vm/objects/ScriptObject.h"

#include <cstring>
#include <new>
#include <vector>

namespace tolvane {

// ---- ListenerNode

ListenerNode* ListenerNode::create(Krgc::GC* gc, ScriptObject* listener, bool weak, SecurityContext* context,
                                   ScriptPlayer* movie)
{
    auto* node = new (gc) ListenerNode();
    const uintptr_t word = reinterpret_cast<uintptr_t>(listener) | (weak ? kWeakTag : kStrongTag);
    Krgc::GC::writeBarrierCountedInit(&node->m_listener, word);
    node->m_context = context;
    node->m_movie = movie;
    return node;
}

ListenerNode::~ListenerNode()
{
    Krgc::GC::clearCountedField(&m_listener);
}

WeakClosureBase* ListenerNode::wrapper() const
{
    return isWeak() ? static_cast<WeakClosureBase*>(storedListener()) : nullptr;
}

ScriptObject* ListenerNode::liveWeakListener() const
{
    WeakClosureBase* w = wrapper();
    return w && w->isAlive() ? w : nullptr;
}

bool ListenerNode::matches(const ListenerNode* node, ScriptObject* function, AvmCore* core)
{
    if (!node || node->m_listener <= kTagMask)
        return false;
    if (node->isWeak())
        return node->wrapper()->equalsFunction(function);
    if (!function)
        return false;
    return core->strictEquals(node->storedListener()->toAtom(), function->toAtom()) == kTrueAtom;
}

// ---- ListenerHashTable

ListenerHashTable::~ListenerHashTable()
{
    removeAll();
}

uint32_t ListenerHashTable::hashNode(const ListenerNode* node)
{
    if (node->isWeak())
        return node->wrapper()->hashCode();
    ScriptObject* function = node->storedListener();
    if (function && function->isMethodClosure()) {
        auto* bound = static_cast<MethodClosure*>(function);
        if (isNonNullObject(bound->receiver()))
            return WeakClosureBase::methodHash(bound->callMethodEnv(), bound->receiver());
    }
    return static_cast<uint32_t>(node->listenerWord() >> 3);
}

bool ListenerHashTable::keysEqualNodes(const ListenerNode* a, const ListenerNode* b) const
{
    if (a == b)
        return true;
    if (a->isWeak() && b->isWeak())
        return b->wrapper()->equalsWeak(a->wrapper());
    if (a->isWeak())
        return a->wrapper()->equalsFunction(b->storedListener());
    if (b->isWeak())
        return b->wrapper()->equalsFunction(a->storedListener());
    return a->storedListener() == b->storedListener();
}

uint32_t ListenerHashTable::hashKey(uintptr_t key) const
{
    return hashNode(reinterpret_cast<const ListenerNode*>(key));
}

bool ListenerHashTable::keysEqual(uintptr_t storedKey, uintptr_t key) const
{
    return keysEqualNodes(reinterpret_cast<const ListenerNode*>(storedKey), reinterpret_cast<const ListenerNode*>(key));
}

// ---- ListenerNodeList

ListenerNodeList* ListenerNodeList::create(Krgc::GC* gc, AvmCore* core)
{
    auto* list = new (gc) ListenerNodeList(gc, core);
    list->reallocate(1);
    return list;
}

ListenerNodeList::~ListenerNodeList()
{
    delete m_index;
    m_index = nullptr;
    if (m_items)
        Krgc::GC::freeObject(m_items);
    m_items = nullptr;
    m_count = 0;
    m_capacity = 0;
    m_collector = nullptr;
    m_purgeEpoch = 0;
}

void ListenerNodeList::reallocate(uint64_t capacity)
{
    const uint64_t bytes = capacity * sizeof(ListenerNode*);
    if (bytes > UINT32_MAX)
        Krgc::GCHeap::instance()->abortObjectTooLarge();
    auto** items = static_cast<ListenerNode**>(
        m_collector->alloc(static_cast<size_t>(bytes), Krgc::GC::kZero | Krgc::GC::kContainsPointers));
    if (m_count)
        std::memcpy(items, m_items, m_count * sizeof(ListenerNode*));
    ListenerNode** old = m_items;
    Krgc::GC::writeBarrier(&m_items, items);
    m_capacity = static_cast<uint32_t>(capacity);
    if (old)
        Krgc::GC::freeObject(old);
}

void ListenerNodeList::ensureCapacity(uint32_t needed)
{
    if (needed <= m_capacity)
        return;
    // From empty straight to 128; below 16 double; above grow by half.
    uint64_t grown = m_capacity == 0  ? 128
                     : m_capacity < 16 ? uint64_t{m_capacity} * 2
                                       : uint64_t{m_capacity} * 3 / 2;
    if (grown < needed)
        grown = needed;
    reallocate(grown);
}

void ListenerNodeList::storeItem(uint32_t index, ListenerNode* node)
{
    Krgc::GC::writeBarrierInObject(m_collector, m_items, &m_items[index], node);
}

void ListenerNodeList::append(ListenerNode* node)
{
    ListenerTables::noteChange();
    ensureCapacity(m_count + 1);
    storeItem(m_count, node);
    ++m_count;
    indexNode(node);
}

void ListenerNodeList::removeAt(uint32_t index)
{
    if (index >= m_count)
        return;
    ListenerTables::noteChange();
    unindexNode(m_items[index]);
    Krgc::GC::movePointers(m_collector, m_items, index, m_items, index + 1, m_count - index - 1);
    --m_count;
    storeItem(m_count, nullptr);
}

int32_t ListenerNodeList::find(ScriptObject* function) const
{
    for (uint32_t i = 0; i < m_count; ++i)
        if (ListenerNode::matches(m_items[i], function, m_core))
            return static_cast<int32_t>(i);
    return -1;
}

ListenerNodeList* ListenerNodeList::copy() const
{
    auto* list = new (m_collector) ListenerNodeList(m_collector, m_core);
    list->reallocate(m_count ? m_count : 1);
    for (uint32_t i = 0; i < m_count; ++i)
        list->storeItem(i, m_items[i]);
    list->m_count = m_count;
    return list;
}

void ListenerNodeList::indexNode(ListenerNode* node)
{
    if (m_index)
        m_index->insert(reinterpret_cast<uintptr_t>(node), 0);
}

void ListenerNodeList::unindexNode(ListenerNode* node)
{
    if (m_index)
        m_index->remove(reinterpret_cast<uintptr_t>(node));
}

void ListenerNodeList::buildIndex()
{
    m_index = new ListenerHashTable(kIndexBuckets, m_core);
    for (uint32_t i = 0; i < m_count; ++i)
        if (m_items[i]->liveListener())
            m_index->insert(reinterpret_cast<uintptr_t>(m_items[i]), 0);
}

bool ListenerNodeList::containsListener(ListenerNode* candidate, ScriptObject* function)
{
    if (m_count < kIndexThreshold && !m_index)
        return find(function) >= 0;
    if (!m_index)
        buildIndex();
    uintptr_t unused = 0;
    return m_index->lookup(reinterpret_cast<uintptr_t>(candidate), &unused);
}

void ListenerNodeList::purgeDeadListeners(uint32_t collectionCount)
{
    if (m_purgeEpoch == collectionCount)
        return;
    m_purgeEpoch = collectionCount;
    bool removed = false;
    for (uint32_t i = 0; i < m_count;) {
        if (m_items[i]->liveListener()) {
            ++i;
            continue;
        }
        // Not through unindexNode: a dead wrapper no longer hashes as it
        // did when it was indexed.
        Krgc::GC::movePointers(m_collector, m_items, i, m_items, i + 1, m_count - i - 1);
        --m_count;
        storeItem(m_count, nullptr);
        removed = true;
    }
    if (removed)
        ListenerTables::noteChange();
    // The index drops its dead entries: rebuilt from the live nodes, since
    // the dead ones cannot be found again by their hash.
    if (removed && m_index) {
        m_index->removeAll();
        for (uint32_t i = 0; i < m_count; ++i)
            m_index->insert(reinterpret_cast<uintptr_t>(m_items[i]), 0);
    }
}

void ListenerNodeList::removeListenersOfPlayer(ScriptPlayer* movie, uint32_t collectionCount)
{
    purgeDeadListeners(collectionCount);
    for (uint32_t i = m_count; i-- > 0;)
        if (m_items[i]->movie() == movie)
            removeAt(i);
}

}  // namespace tolvane
