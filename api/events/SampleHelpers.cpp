#include "api/events/SampleHelpers.h"

#include "vm/core/TolvaneScriptableObject.h"

namespace tolvane {

double sampleValueSize(Atom value)
{
    // The figures content reads: one 4-byte word per atom, 8 for a double.
    constexpr double kAtomWord = 4;
    constexpr double kDoubleBox = 8;
    switch (value & kAtomTagMask) {
    case kObjectType:
    case kStringType:
    case kNamespaceType: {
        void* pointer = atomPointer(value);
        if (!pointer)
            return kAtomWord;
        return static_cast<double>(static_cast<const TolvaneScriptableObject*>(pointer)->bytesUsed());
    }
    case kDoubleType:
        return kDoubleBox;
    default:
        return kAtomWord;
    }
}

}  // namespace tolvane
