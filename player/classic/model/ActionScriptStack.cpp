/*
 * Holds atoms in one array that is replaced by a larger one when it fills up. push and reserve
 * both copy the live atoms, set the remaining slots to undefined and only then free the old
 * segment, so the atoms stay in a root segment throughout. Capacities are 128 times a power of
 * two.
 */
#include "player/classic/model/ActionScriptStack.h"

#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"

#include <limits>

ActionScriptStack::~ActionScriptStack() {
    releaseItems();
}

void ActionScriptStack::releaseItems() {
    ScriptAtom* atoms = m_atoms;
    m_atoms = nullptr;
    m_iCount = 0;
    m_iAllocSize = 0;
    if (atoms) {
        m_gc->freeRCRootSegment(atoms);
    }
}

void ActionScriptStack::push(ScriptAtom value) {
    // The sum is taken in 64 bits so that a full count cannot overflow.
    if (int64_t{m_iCount} + 1 > m_iAllocSize) {
        const int64_t capacity = m_iAllocSize == 0 ? kFirstCapacity : int64_t{m_iAllocSize} * 2;
        if (capacity > std::numeric_limits<int32_t>::max() ||
            uint64_t(capacity) * sizeof(ScriptAtom) > std::numeric_limits<uint32_t>::max()) {
            Krgc::GCHeap::instance()->abortObjectTooLarge();
        }
        auto* atoms = static_cast<ScriptAtom*>(m_gc->allocRCRootSegment(size_t(capacity) * sizeof(ScriptAtom)));
        for (int64_t i = 0; i < capacity; ++i) {
            atoms[i] = i < m_iCount ? m_atoms[i] : ScriptAtom::undefined();
        }
        if (m_atoms) {
            m_gc->freeRCRootSegment(m_atoms);
        }
        m_atoms = atoms;
        m_iAllocSize = static_cast<int32_t>(capacity);
    }
    m_atoms[m_iCount++] = value;
}

bool ActionScriptStack::reserve(int64_t more) {
    const int64_t needed = int64_t{m_iCount} + more;
    if (more < 0 || needed > kMaxItems) {
        return false;
    }
    if (needed <= m_iAllocSize) {
        return true;
    }
    // With 100 atoms and capacity 128, reserve(200) needs 300 and doubles to 256, then 512. The
    // limit is itself 128 times a power of two, so doubling does not pass it.
    int64_t capacity = m_iAllocSize == 0 ? kFirstCapacity : int64_t{m_iAllocSize};
    while (capacity < needed) {
        capacity *= 2;
    }
    auto* atoms =
        static_cast<ScriptAtom*>(m_gc->allocRCRootSegment(size_t(capacity) * sizeof(ScriptAtom), /*canFail=*/true));
    if (!atoms) {
        return false;
    }
    for (int64_t i = 0; i < capacity; ++i) {
        atoms[i] = i < m_iCount ? m_atoms[i] : ScriptAtom::undefined();
    }
    if (m_atoms) {
        m_gc->freeRCRootSegment(m_atoms);
    }
    m_atoms = atoms;
    m_iAllocSize = static_cast<int32_t>(capacity);
    return true;
}

ScriptAtom ActionScriptStack::pop() {
    if (m_iCount <= 0) {
        return ScriptAtom::undefined();
    }
    const ScriptAtom top = m_atoms[--m_iCount];
    // Clearing the slot keeps the collector from pinning an object the stack no longer holds.
    m_atoms[m_iCount] = ScriptAtom::undefined();
    return top;
}

ScriptAtom ActionScriptStack::peek(int32_t depth) const {
    if (depth < 0 || depth >= m_iCount) {
        return ScriptAtom::undefined();
    }
    // With three atoms, depth 0 reads index 2 and depth 2 reads index 0.
    return m_atoms[m_iCount - 1 - depth];
}
