// A counted block of SWF bytes that any number of readers share. The block
// may own its buffer (freed with the last reference, and reported to the
// collector that was told of its size).
#pragma once

#include <cstdint>

namespace Krgc {
class GC;
}

struct SharedDataRef {
    // A length that means "not known": reads are not limited by it.
    static constexpr int32_t kUnboundedLength = 0x7FFFFFFF;

    uint8_t* data;
    // Byte count; kUnboundedLength and -1 are unbounded.
    int32_t length;
    uint8_t owned;
    // The collector told of the buffer's size as external memory, or null.
    Krgc::GC* owner;
    int32_t refCount;

    // A new block over data (not owned) with one reference; a negative
    // length becomes kUnboundedLength.
    static SharedDataRef* create(uint8_t* data, int32_t length, Krgc::GC* owner);
    // An empty block (all zero) with one reference.
    static SharedDataRef* createEmpty();

    void addRef() { ++refCount; }
    // Drops one reference. The last one frees an owned buffer, reports its
    // bytes to the recorded collector, and frees the block.
    void release();

    // The bytes reported to a collector for an owned buffer (an unbounded
    // length counts as 0).
    int32_t externalBytes() const { return length == kUnboundedLength || length < 0 ? 0 : length; }
    bool isUnbounded() const { return length == kUnboundedLength || length == -1; }
};
