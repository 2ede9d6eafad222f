// The one rule by which slots are placed in an instance on this host. The
// bindings of a Traits place each level's new slots with it, and the test
// that compares the compiled-code tables with the machine's layout calls the
// same function.
//
// Slots are grouped by storage class in three regions: 4-byte machine words
// (int, uint, Boolean) from the start, then pointer-sized words (Atoms,
// Strings, Namespaces, objects) aligned to a pointer, then doubles aligned to
// 8 bytes. Within a region the slots keep their order.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tolvane {

// How a slot stores its value; chosen by the declared type's builtin code.
enum SlotStorageKind : uint8_t {
    kSlotAtom = 0,       // untyped, Object, void: an Atom
    kSlotString = 1,     // a String pointer
    kSlotNamespace = 2,  // a Namespace pointer
    kSlotObject = 3,     // any other object pointer
    kSlotInt = 4,
    kSlotUint = 5,
    kSlotBoolean = 6,    // stored as 0 or 1
    kSlotNumber = 7,     // a double
};

enum class SlotRegion : uint8_t { kMachine, kPointer, kDouble };

// Kinds 0 to 3 hold counted references.
constexpr bool isCountedSlot(SlotStorageKind kind)
{
    return kind <= kSlotObject;
}

SlotStorageKind slotStorageKindFor(int32_t builtinCode);
SlotRegion slotRegionOf(SlotStorageKind kind);
uint32_t slotRegionWidth(SlotRegion region);

// Where the three regions of one level begin and where the level ends.
struct SlotRegions {
    uint32_t machineStart = 0;
    uint32_t pointerStart = 0;
    uint32_t doubleStart = 0;
    uint32_t end = 0;

    uint32_t startOf(SlotRegion region) const;
};

// The regions of machineCount, pointerCount and doubleCount slots placed
// from start (a multiple of 4). Padding appears only before a region that
// holds slots.
SlotRegions planSlotRegions(uint32_t start, uint32_t machineCount, uint32_t pointerCount, uint32_t doubleCount);

struct SlotLayout {
    // One offset per kind given, in the same order.
    std::vector<uint32_t> offsets;
    SlotRegions regions;
};

// The layout of slots of the given kinds, in order, placed from start.
SlotLayout layoutSlots(uint32_t start, std::span<const SlotStorageKind> kinds);

// Rounds a slot area up to whole machine words; the regions of the next
// level and the dynamic table align themselves.
constexpr uint32_t roundSlotArea(uint32_t size)
{
    constexpr uint32_t align = 4;
    return (size + align - 1) & ~(align - 1);
}

}  // namespace tolvane
