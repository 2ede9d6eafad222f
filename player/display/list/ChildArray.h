// ChildArray: the children of a container node in list order, for the
// ActionScript container API that addresses children by index. It is
// rebuilt lazily (SObject::getChildArray) whenever the node's stale flag
// (0x800) says the child list changed; a child whose display object carries
// the hidden-from-index flag ends the array, with every child after it.
//
// The array and its storage live on the node's collector; the storage holds
// pointer-sized node references.
#pragma once

#include "vm/gc/GCObject.h"
#include "vm/gc/WriteBarrier.h"

#include <cstdint>

class SObject;

class ChildArray : public Krgc::GCObject {
public:
    // The first storage: room for two node references.
    static constexpr uint32_t kFirstCapacity = 2;
    // The display-object flag that hides a child (and those after it) from
    // the index.
    static constexpr uint32_t kHiddenFromIndex = 0x100;

    explicit ChildArray(Krgc::GC* gc);

    SObject* at(uint32_t i) const { return m_items.value()[i]; }
    // Appends, growing the storage (0 -> 128, doubled below 16, else by half).
    void append(SObject* node);
    // The used part cleared and the count 0.
    void reset();

    uint32_t count = 0;
    uint32_t capacity = 0;

private:
    void grow();
    WriteBarrier<SObject**> m_items;
    Krgc::GC* m_gc;
};
