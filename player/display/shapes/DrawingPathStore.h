// DrawingPathStore: the path commands, coordinates and uvt values that the
// drawing recorder's path and triangles records name by index.
//
// Records keep first and end indices, never pointers, so the arrays may move
// when they grow. Appending n entries zero-fills them and grows the array to
// exactly its new length; more than kMaxPathStoreEntries entries in one array
// is the heap's out-of-memory abort.
#pragma once

#include <cstddef>
#include <cstdint>

namespace drawing {

constexpr size_t kMaxPathStoreEntries = 0x3FFFFFFF;

// The heap's out-of-memory abort, for drawing arrays asked to grow past
// their limits.
[[noreturn]] void abortDrawingOutOfMemory();

// One growable array of plain values.
template <typename T>
class PathStoreArray {
public:
    PathStoreArray() = default;
    ~PathStoreArray() { release(); }
    PathStoreArray(const PathStoreArray&) = delete;
    PathStoreArray& operator=(const PathStoreArray&) = delete;

    // Appends count zeroed entries; returns the index of the first.
    size_t append(size_t count);
    // Empties the array, keeping its memory.
    void reset();
    // Empties the array and frees its memory.
    void release();
    void copyFrom(const PathStoreArray& other);

    T* data() { return m_data; }
    const T* data() const { return m_data; }
    size_t length() const { return m_length; }
    size_t capacity() const { return m_capacity; }

private:
    T* m_data = nullptr;
    size_t m_length = 0;
    size_t m_capacity = 0;
};

class DrawingPathStore {
public:
    PathStoreArray<int32_t> commands;
    PathStoreArray<float> coordinates;
    PathStoreArray<float> uvt;

    void reset();
    void release();
    DrawingPathStore* clone() const;
};

}  // namespace drawing
