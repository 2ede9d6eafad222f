// A GPU buffer of vertices (floats, `components` per vertex) or of 16-bit
// indices, made by IGPURenderInterface::createVertexData; tessellated shapes
// keep theirs across frames.
#pragma once

#include <cstdint>

class IGPUVertexData {
public:
    virtual ~IGPUVertexData() = default;

    // Uploads count vertices of components floats each.
    virtual void setVertices(int32_t components, int32_t count, const float* vertices) = 0;
    // Uploads count 16-bit indices.
    virtual void setIndices(int32_t count, const uint16_t* indices) = 0;
    virtual void bindBuffer() = 0;
    virtual void unbindBuffer() = 0;
    // Vertices or indices held, and floats per vertex (1 for indices).
    virtual int32_t count() const = 0;
    virtual int32_t components() const = 0;
};
