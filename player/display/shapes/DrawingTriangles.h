// The triangles of a drawTriangles record, shared by the software walk and
// the GPU conversion: corners from the indices (or consecutive vertices),
// and the culling test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace drawing {

// Triangles a record yields: a third of its indices, or without indices a
// third of its vertices.
constexpr size_t triangleCount(size_t indexCount, size_t vertexCount)
{
    return indexCount ? indexCount / 3 : vertexCount / 3;
}

// The three vertex numbers of triangle t; false when one lies outside the
// vertices, which ends the walk.
inline bool triangleCorners(const int32_t* indices, size_t indexCount, size_t vertexCount, size_t t,
                            size_t corner[3])
{
    bool inRange = true;
    for (size_t k = 0; k < 3; ++k) {
        const int64_t v = indexCount ? indices[3 * t + k] : static_cast<int64_t>(3 * t + k);
        inRange = inRange && v >= 0 && static_cast<uint64_t>(v) < vertexCount;
        corner[k] = static_cast<size_t>(v);
    }
    return inRange;
}

// Culling k keeps a triangle when k times the cross product
// (x2 - x1)(y3 - y2) - (y2 - y1)(x3 - x2) is negative; 0 keeps all.
inline bool cullingKeeps(int32_t culling, double x1, double y1, double x2, double y2, double x3, double y3)
{
    if (culling == 0)
        return true;
    const double cross = (x2 - x1) * (y3 - y2) - (y2 - y1) * (x3 - x2);
    return culling * cross < 0;
}

}  // namespace drawing
