/*
 * Turns a list of slot kinds into byte offsets inside an instance. Builtin codes map to storage
 * kinds and kinds map to one of three regions; layoutSlots counts the slots per region, has
 * planSlotRegions fix where the regions begin, then walks the kinds again to hand out offsets.
 * Nothing is kept between calls, so equal input gives equal offsets on one host.
 */
#include "vm/objects/SlotLayout.h"

#include "vm/core/BuiltinType.h"

#include <cassert>

namespace tolvane {

namespace {

constexpr uint32_t kMachineWidth = 4;
constexpr uint32_t kPointerWidth = sizeof(void*);
constexpr uint32_t kDoubleWidth = sizeof(double);

// align must be a power of two, or the mask is wrong. With align 8, 12 becomes 16 and 16 stays 16.
constexpr uint32_t alignUp(uint32_t value, uint32_t align)
{
    return (value + align - 1) & ~(align - 1);
}

}  // namespace

SlotStorageKind slotStorageKindFor(int32_t builtinCode)
{
    switch (builtinCode) {
    case kBuiltinAny:
    case kBuiltinObject:
    case kBuiltinVoid:
        return kSlotAtom;
    case kBuiltinString:
        return kSlotString;
    case kBuiltinNamespace:
        return kSlotNamespace;
    case kBuiltinInt:
        return kSlotInt;
    case kBuiltinUint:
        return kSlotUint;
    case kBuiltinBoolean:
        return kSlotBoolean;
    case kBuiltinNumber:
        return kSlotNumber;
    default:
        return kSlotObject;
    }
}

SlotRegion slotRegionOf(SlotStorageKind kind)
{
    // Doubles must be tested first: kSlotNumber also lies above kSlotInt and would otherwise land
    // among the 4-byte words. The second test depends on the order of the enum.
    if (kind == kSlotNumber)
        return SlotRegion::kDouble;
    return kind >= kSlotInt ? SlotRegion::kMachine : SlotRegion::kPointer;
}

uint32_t slotRegionWidth(SlotRegion region)
{
    switch (region) {
    case SlotRegion::kMachine:
        return kMachineWidth;
    case SlotRegion::kPointer:
        return kPointerWidth;
    case SlotRegion::kDouble:
        return kDoubleWidth;
    }
    return kPointerWidth;
}

uint32_t SlotRegions::startOf(SlotRegion region) const
{
    switch (region) {
    case SlotRegion::kMachine:
        return machineStart;
    case SlotRegion::kPointer:
        return pointerStart;
    case SlotRegion::kDouble:
        return doubleStart;
    }
    return end;
}

SlotRegions planSlotRegions(uint32_t start, uint32_t machineCount, uint32_t pointerCount, uint32_t doubleCount)
{
    // A native part of a primitive value (a bool is one byte) that gets no
    // slots needs no alignment.
    assert(start % kMachineWidth == 0 || machineCount + pointerCount + doubleCount == 0);
    SlotRegions regions;
    regions.machineStart = start;
    // With 8-byte pointers, start 8 and counts 3, 2 and 1, the machine words end at 20, pointers
    // start at 24, the double at 40, and end is 48.
    uint32_t cursor = start + kMachineWidth * machineCount;
    regions.pointerStart = pointerCount ? alignUp(cursor, alignof(void*)) : cursor;
    cursor = regions.pointerStart + kPointerWidth * pointerCount;
    regions.doubleStart = doubleCount ? alignUp(cursor, alignof(double)) : cursor;
    regions.end = regions.doubleStart + kDoubleWidth * doubleCount;
    return regions;
}

SlotLayout layoutSlots(uint32_t start, std::span<const SlotStorageKind> kinds)
{
    uint32_t counts[3] = {};
    // The region's enum value is the array index, so counts and next must follow the order of
    // SlotRegion.
    for (SlotStorageKind kind : kinds)
        ++counts[static_cast<int>(slotRegionOf(kind))];
    SlotLayout layout;
    layout.regions = planSlotRegions(start, counts[0], counts[1], counts[2]);
    uint32_t next[3] = {layout.regions.machineStart, layout.regions.pointerStart, layout.regions.doubleStart};
    layout.offsets.reserve(kinds.size());
    for (SlotStorageKind kind : kinds) {
        const SlotRegion region = slotRegionOf(kind);
        // A reference, so the increment below advances that region's next free offset.
        uint32_t& cursor = next[static_cast<int>(region)];
        layout.offsets.push_back(cursor);
        cursor += slotRegionWidth(region);
    }
    return layout;
}

}  // namespace tolvane
