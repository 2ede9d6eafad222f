// Decoding of ABC trait lists that the loader has already checked: where the
// list of a Traits begins, and one trait after the other.
#pragma once

#include <cstdint>

namespace tolvane {

// ABC trait kinds (the low four bits of a trait's tag byte).
enum AbcTraitKind : uint8_t {
    kTraitSlot = 0,
    kTraitMethod = 1,
    kTraitGetter = 2,
    kTraitSetter = 3,
    kTraitClass = 4,
    kTraitFunction = 5,
    kTraitConst = 6,
};

// Attribute bits of a trait's tag byte.
enum AbcTraitAttribute : uint8_t {
    kTraitAttrFinal = 0x10,
    kTraitAttrOverride = 0x20,
    kTraitAttrMetadata = 0x40,
};

// One decoded trait.
struct TraitEntry {
    uint32_t name = 0;  // multiname index
    uint8_t tag = 0;
    uint8_t kind = 0;
    uint32_t id = 0;          // slot id, or the method index of methods and accessors
    uint32_t info = 0;        // type name index of slots, class index of class traits
    uint32_t valueIndex = 0;  // slots and constants
    uint8_t valueKind = 0;
    // Where the trait's data ends: its metadata list when the tag has the
    // metadata bit.
    const uint8_t* metadataPos = nullptr;

    bool isSlot() const { return kind == kTraitSlot || kind == kTraitConst || kind == kTraitClass; }
    bool isMethodLike() const { return kind == kTraitMethod || kind == kTraitGetter || kind == kTraitSetter; }
    bool hasMetadata() const { return tag & kTraitAttrMetadata; }
};

class TraitReader {
public:
    // listPos is the trait count of a list; null reads as an empty list.
    explicit TraitReader(const uint8_t* listPos);

    uint32_t count() const { return m_count; }
    // The next trait; false after the last one.
    bool next(TraitEntry& entry);

private:
    const uint8_t* m_pos;
    uint32_t m_count = 0;
    uint32_t m_index = 0;
};

// Skips an instance record's name, super name, flags, protected namespace
// and interfaces; pos then points at the initialiser index.
const uint8_t* skipInstanceHeader(const uint8_t* pos);

}  // namespace tolvane
