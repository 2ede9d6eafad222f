// Reference-counted objects of the collected heap. Only references stored in
// collected objects and in counted holders are counted; references on the
// stack and in registers are not. An object whose count falls to zero enters
// its collector's zero-count table and is freed by the next reap unless the
// stack (or a root segment) still refers to it. Mark and sweep still collect
// counted objects that keep each other alive.
//
// The composite word after the virtual table pointer:
//   bits 0-7   count + 1 (1: no counted references, 255: saturated)
//   bits 8-27  slot index in the zero-count table (while bit 31 is set)
//   bit 28     left alone by the collector
//   bit 29     pinned by the current reap's stack or root-segment scan
//   bit 30     sticky: the count saturated; never counted again
//   bit 31     in the zero-count table
// A word of 0 means not counted (after the destructor ran).
#pragma once

#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/ZeroCountTable.h"

#include <cstddef>
#include <cstdint>

namespace Krgc {

// An allocator a creator keeps (GC::smallAllocatorFor), as its own type so
// that no other placement argument converts to it.
struct KeptAllocator {
    GCAlloc* allocator;
};

class RCObject : public GCFinalizedObject {
public:
    enum Composite : uint32_t {
        kCountMask = 0xFF,
        kCountZero = 1,
        kCountSaturated = 255,
        kIndexShift = 8,
        kIndexMask = 0x0FFFFF00,
        // Left to the object's users; two mark with it, and never the same
        // object. An object reference table of the serializer marks each
        // key it counts while it runs (the key then has the table's count
        // and its holder's). The sample walk marks, while it looks, only the
        // samples it alone counts (a count of one, its own), which no table
        // can hold, and clears only the marks it made.
        kUserBit = 0x10000000,
        kPinned = 0x20000000,
        kSticky = 0x40000000,
        kInZeroCountTable = 0x80000000,
        // What entering the table keeps of the word: during a reap the pin
        // survives, otherwise it is cleared.
        kKeepWithPin = 0x700000FF,
        kKeepWithoutPin = 0x500000FF,
    };

    // A new object has no counted references and is in the table. Its word
    // holds no pin to keep: the entry writes it whole.
    RCObject() : RCObject(GC::GetGC(this)) {}
    // The same for a creator that knows the collector of the memory already:
    // it spares the look-up from the object's address.
    explicit RCObject(GC* gc) { enterZeroCountTable(gc); }
    ~RCObject() override
    {
        if (m_composite & kInZeroCountTable)
            GC::GetGC(this)->zct().clearSlot(zctIndex());
        // The word outlives the object: a dead referrer finalised later in
        // the same sweep may still count it down, and must find it uncounted.
        // A plain store here would be dropped as dead (the object's lifetime
        // ends with this destructor).
        *reinterpret_cast<volatile uint32_t*>(&m_composite) = 0;
    }

    static void* operator new(size_t size, GC* gc, int flags = 0)
    {
        return gc->alloc(size, flags | GC::kFinalize | GC::kRCObject | GC::kContainsPointers);
    }
    static void* operator new(size_t size, GC* gc, size_t extra, int flags)
    {
        return gc->allocWithExtra(size, extra, flags | GC::kFinalize | GC::kRCObject | GC::kContainsPointers);
    }
    // From an allocator kept from GC::smallAllocatorFor for this class's size
    // and these flags (the size is the allocator's).
    static void* operator new(size_t, GC* gc, KeptAllocator kept, int flags)
    {
        return gc->allocFrom(kept.allocator, flags | GC::kFinalize | GC::kRCObject | GC::kContainsPointers);
    }
    static void operator delete(void* memory, GC*, KeptAllocator, int) { GC::freeCountedObject(memory); }
    static void operator delete(void* memory, GC*, int) { GC::freeCountedObject(memory); }
    static void operator delete(void* memory, GC*, size_t, int) { GC::freeCountedObject(memory); }
    static void operator delete(void* memory) { GC::freeCountedObject(memory); }

    void incrementRef() { countUp(this); }
    void decrementRef() { countDown(this); }

    // The counting of an object that may have been destroyed already (a
    // dead referrer finalised after its referent in the same sweep counts
    // it down): its word is read raw, never through a member of an object
    // that no longer exists. The count byte alone decides whether a count
    // changes: the destructor leaves the whole word 0 (count byte 0), and
    // the sticky bit is set exactly when the count byte saturates at 255
    // (nothing changes the byte after that). So 1..254 can count up and
    // 2..254 can count down, each one unsigned range test of the byte.
    static void countUp(RCObject* object)
    {
        uint32_t* word = compositeOf(object);
        uint32_t composite = *word;
        if (static_cast<uint8_t>(composite - kCountZero) >= kCountSaturated - kCountZero) [[unlikely]]
            return;
        ++composite;
        if ((composite & kCountMask) == kCountSaturated) [[unlikely]] {
            composite |= kSticky;
        } else if (composite & kInZeroCountTable) {
            GC::GetGC(object)->zct().clearSlot(indexIn(composite));
            composite &= kKeepWithPin;
        }
        *word = composite;
    }
    static void countDown(RCObject* object)
    {
        uint32_t* word = compositeOf(object);
        const uint32_t composite = *word;
        if (static_cast<uint8_t>(composite - (kCountZero + 1)) >= kCountSaturated - (kCountZero + 1)) [[unlikely]]
            return;
        *word = composite - 1;
        // A count that was at least 1 is an object that lives.
        if ((composite & kCountMask) == kCountZero + 1)
            object->enterZCT();
    }

    // Counted references (the saturation value for a sticky object).
    uint32_t refCount() const { return (m_composite & kCountMask) - 1; }
    uint32_t composite() const { return m_composite; }
    bool isCounted() const { return m_composite != 0; }
    bool isSticky() const { return m_composite & kSticky; }
    bool isPinned() const { return m_composite & kPinned; }
    bool inZeroCountTable() const { return m_composite & kInZeroCountTable; }
    // The former name, while callers move.
    bool inZCT() const { return inZeroCountTable(); }
    uint32_t zctIndex() const { return indexIn(m_composite); }
    static uint32_t indexIn(uint32_t composite) { return (composite & kIndexMask) >> kIndexShift; }
    // The composite word of the counted object at object, which follows the
    // virtual table pointer.
    static uint32_t* compositeOf(void* object)
    {
        return reinterpret_cast<uint32_t*>(static_cast<char*>(object) + kCompositeOffset);
    }
    static constexpr size_t kCompositeOffset = sizeof(void*);

    // Bit 28 is the owner's to use.
    bool userBit() const { return m_composite & kUserBit; }
    void setUserBit(bool on) { m_composite = on ? (m_composite | kUserBit) : (m_composite & ~uint32_t{kUserBit}); }

protected:
    // For a class whose own constructor enters the object first thing: the
    // entry then follows the most derived virtual table pointer, and the
    // bases' pointers, stored before it and overwritten with nothing read in
    // between, are dropped as dead stores.
    struct EnteredByDerived {};
    explicit RCObject(EnteredByDerived) {}
    void enterZeroCountTable(GC* gc)
    {
        ZeroCountTable& zct = gc->zct();
        uint32_t scaledIndex;
        if (zct.tryPush(this, &scaledIndex)) [[likely]] {
            m_composite = kCountZero | (scaledIndex << kScaledIndexShift) | kInZeroCountTable;
        } else {
            m_composite = kCountZero;
            zct.add(this);
        }
    }

private:
    friend class ZeroCountTable;
    friend class GC;

    void enterZCT()
    {
        ZeroCountTable& zct = GC::GetGC(this)->zct();
        uint32_t scaledIndex;
        if (zct.tryPush(this, &scaledIndex)) [[likely]]
            setScaledZCTIndex(scaledIndex, zct.isReaping());
        else
            zct.add(this);
    }
    void setZCTIndex(uint32_t index, bool reaping) { setScaledZCTIndex(index << ZeroCountTable::kSlotShift, reaping); }
    void setScaledZCTIndex(uint32_t scaledIndex, bool reaping)
    {
        const uint32_t kept = m_composite & (reaping ? kKeepWithPin : kKeepWithoutPin);
        m_composite = kept | (scaledIndex << kScaledIndexShift) | kInZeroCountTable;
    }
    // The shift of an index times the slot size (as the table answers it)
    // to its place in the word: the slot size's low zero bits come off.
    static constexpr uint32_t kScaledIndexShift = kIndexShift - ZeroCountTable::kSlotShift;

    uint32_t m_composite;
};

// The object a counted value refers to: values below 8 are no pointers, the
// low three bits of the others are tags.
inline RCObject* countedTarget(uintptr_t value)
{
    return value < kObjectAlignment ? nullptr : reinterpret_cast<RCObject*>(value & ~kTagMask);
}

// A counted value may name an object whose destructor has run: its word is 0,
// which the range test of the count byte passes by (RCObject::countUp).
inline void incrementCounted(uintptr_t value)
{
    if (RCObject* object = countedTarget(value))
        RCObject::countUp(object);
}

inline void decrementCounted(uintptr_t value)
{
    if (RCObject* object = countedTarget(value))
        RCObject::countDown(object);
}

// The counted store: releases the old value, stores, counts the new one. On
// its own it serves fields outside collected objects (roots, malloc memory),
// which need no marking barrier; the counted barriers run it after theirs.
inline void storeCountedNoBarrier(void* address, uintptr_t value)
{
    auto* field = static_cast<uintptr_t*>(address);
    decrementCounted(*field);
    *field = value;
    incrementCounted(value);
}

}  // namespace Krgc
