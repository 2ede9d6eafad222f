// Where the metadata of each slot and method of a Traits lies in the ABC
// bytes, so that a member's metadata is found by slot index or method id
// without walking trait lists. A null position defers to the base level.
// Built on demand and held by its Traits only weakly.
#pragma once

#include "vm/gc/GCObject.h"
#include "vm/gc/WriteBarrier.h"
#include "vm/objects/QCachedItem.h"

#include <cstdint>

namespace tolvane {

class PoolObject;

class TraitsMetadata final : public QCachedItem, public Krgc::GCObject {
public:
    using Position = const uint8_t*;

    // The metadata list of slot index (or method id) and the pool whose
    // bytes it lies in; null when no level declares one.
    Position getSlotMetadataPos(uint32_t index, PoolObject*& pool) const;
    Position getMethodMetadataPos(uint32_t id, PoolObject*& pool) const;

    TraitsMetadata* base() const { return m_base; }
    PoolObject* residingPool() const { return m_residingPool; }
    uint32_t slotCount() const { return m_slotCount; }
    uint32_t methodCount() const { return m_methodCount; }
    Position classMetadataPos() const { return m_classMetadataPos; }

private:
    friend class Traits;

    TraitsMetadata() = default;

    Krgc::WriteBarrier<TraitsMetadata*> m_base;
    Krgc::WriteBarrier<PoolObject*> m_residingPool;
    uint32_t m_slotCount = 0;
    uint32_t m_methodCount = 0;
    Position m_classMetadataPos = nullptr;
    Position* m_slotPositions = nullptr;
    Position* m_methodPositions = nullptr;
};

}  // namespace tolvane
