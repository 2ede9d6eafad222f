// Domain memory: the byte area that the fast memory operations of compiled
// code address. A provider (a ByteArray) owns the bytes and tells each of its
// subscribers (the domain environments that selected it) where they are
// whenever they move or change size.
#pragma once

#include "vm/gc/GCFinalizedObject.h"

#include <cstdint>

namespace tolvane {

class GlobalMemorySubscriber : public Krgc::GCFinalizedObject {
public:
    // The provider's bytes are now at base, size bytes long.
    virtual void notifyGlobalMemoryChanged(uint8_t* base, uint32_t size) = 0;
};

class GlobalMemoryProvider {
public:
    virtual ~GlobalMemoryProvider() = default;
    // Adds a subscriber and reports the current bytes to it; false when the
    // provider refuses (its bytes are too short to serve as domain memory).
    virtual bool addGlobalMemorySubscriber(GlobalMemorySubscriber* subscriber) = 0;
    // Removes a subscriber; false when it was not one.
    virtual bool removeGlobalMemorySubscriber(GlobalMemorySubscriber* subscriber) = 0;
};

}  // namespace tolvane
