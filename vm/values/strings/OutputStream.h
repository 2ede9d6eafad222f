// The sink of 8-bit text output. Streams are usually automatic variables
// (filled and destroyed inside one operation); they may also be collector
// objects, or fields of a root, but never lie in memory the collector does
// not scan, since a stream may hold collector memory.
#pragma once

#include "vm/gc/GCFinalizedObject.h"

#include <cstdint>

namespace tolvane {

class OutputStream : public Krgc::GCFinalizedObject {
public:
    ~OutputStream() override = default;

    // Writes a NUL-terminated 8-bit text; answers as write does.
    virtual int32_t writeText(const char* text) = 0;
    // Writes count bytes; answers the stream's new length where the stream
    // has one.
    virtual int32_t write(const void* bytes, int32_t count) = 0;

protected:
    OutputStream() = default;

    // Stores a pointer into a field of the stream self: through the marking
    // barrier of gc when self lies in gc's heap (on its own or inside another
    // object), plainly when it lies on the stack or elsewhere.
    static void storeField(Krgc::GC* gc, const void* self, void* field, const void* value);
};

}  // namespace tolvane
