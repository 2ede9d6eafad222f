// One record of a generated native-class table: how large the native class
// object and the native instances of an ActionScript class are, where the
// slots the class declares begin inside them, whether the class object
// constructs its instances itself, and which function creates the class
// object. A table lists its records in ascending class index and ends with
// the record whose class index is kEndClassIndex.
//
// Sizes and offsets come from sizeof and offsetof of the generated slot
// structures of this host; a size of 0 means the class has no native class
// object (or no native instance).
#pragma once

#include <cstdint>

namespace tolvane {

class ClassClosure;
class VTable;

// Creates the class object of a class for its class VTable.
using NativeClassCreator = ClassClosure* (*)(VTable* cvtable);

struct NativeClassEntry {
    static constexpr int32_t kEndClassIndex = -1;
    // Bit 0 of ownConstruct: the class object constructs its instances.
    static constexpr uint8_t kOwnConstruct = 1;

    NativeClassCreator creator;
    int32_t classIndex;
    uint32_t classSize;
    uint32_t classSlotsOffset;
    uint32_t instanceSize;
    uint32_t instanceSlotsOffset;
    uint8_t ownConstruct;

    bool isEnd() const { return classIndex == kEndClassIndex; }
    bool constructsOwnInstances() const { return ownConstruct & kOwnConstruct; }
};

}  // namespace tolvane
