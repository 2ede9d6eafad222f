// The view of the verifier that code writers get: the protected code range
// and the block entry states it has found.
#pragma once

#include <cstdint>

namespace tolvane {

class FrameState;

class CodegenDriver {
public:
    virtual ~CodegenDriver() = default;
    virtual const uint8_t* handlerRangeStart() const = 0;
    virtual const uint8_t* handlerRangeEnd() const = 0;
    // Whether a block entry state exists at pc (false while there is none).
    virtual bool hasBlockState(const uint8_t* pc) const = 0;
    virtual uint32_t blockCount() const = 0;
    virtual bool handlersReachable() const = 0;
    // The entry state of the block starting at pc, or null.
    virtual FrameState* blockStateAt(const uint8_t* pc) const = 0;
};

}  // namespace tolvane
