// A read-only view of the bytes of one ABC block, on the collected heap so
// that a pool can keep it alive. The bytes themselves are constant data of
// the executable or of a movie's tag: the buffer does not copy them, and
// whoever supplies them keeps them for as long as the pool lives.
#pragma once

#include "vm/gc/GCFinalizedObject.h"

#include <cstdint>

namespace tolvane {

class ScriptBuffer : public Krgc::GCFinalizedObject {
public:
    static ScriptBuffer* create(Krgc::GC* gc, const uint8_t* data, uint32_t length)
    {
        return new (gc, 0) ScriptBuffer(data, length);
    }

    const uint8_t* data() const { return m_data; }
    uint32_t length() const { return m_length; }

private:
    ScriptBuffer(const uint8_t* data, uint32_t length) : m_data(data), m_length(length) {}

    const uint8_t* m_data;
    uint32_t m_length;
};

}  // namespace tolvane
