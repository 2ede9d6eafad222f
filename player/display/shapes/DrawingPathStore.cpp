#include "player/display/shapes/DrawingPathStore.h"

#include "vm/gc/GCHeap.h"

#include <cstdlib>
#include <cstring>

namespace drawing {

void abortDrawingOutOfMemory()
{
    if (Krgc::GCHeap* heap = Krgc::GCHeap::instance())
        heap->abortOutOfMemory();
    std::abort();
}

template <typename T>
size_t PathStoreArray<T>::append(size_t count)
{
    const size_t first = m_length;
    if (count > kMaxPathStoreEntries || m_length > kMaxPathStoreEntries - count)
        abortDrawingOutOfMemory();
    const size_t length = m_length + count;
    if (length > m_capacity) {
        T* grown = new T[length];
        if (m_length)
            std::memcpy(grown, m_data, m_length * sizeof(T));
        delete[] m_data;
        m_data = grown;
        m_capacity = length;
    }
    if (count)
        std::memset(m_data + first, 0, count * sizeof(T));
    m_length = length;
    return first;
}

template <typename T>
void PathStoreArray<T>::reset()
{
    if (m_length)
        std::memset(m_data, 0, m_length * sizeof(T));
    m_length = 0;
}

template <typename T>
void PathStoreArray<T>::release()
{
    delete[] m_data;
    m_data = nullptr;
    m_length = 0;
    m_capacity = 0;
}

template <typename T>
void PathStoreArray<T>::copyFrom(const PathStoreArray& other)
{
    reset();
    const size_t first = append(other.m_length);
    if (other.m_length)
        std::memcpy(m_data + first, other.m_data, other.m_length * sizeof(T));
}

template class PathStoreArray<int32_t>;
template class PathStoreArray<float>;

void DrawingPathStore::reset()
{
    commands.reset();
    coordinates.reset();
    uvt.reset();
}

void DrawingPathStore::release()
{
    commands.release();
    coordinates.release();
    uvt.release();
}

DrawingPathStore* DrawingPathStore::clone() const
{
    auto* copy = new DrawingPathStore();
    copy->commands.copyFrom(commands);
    copy->coordinates.copyFrom(coordinates);
    copy->uvt.copyFrom(uvt);
    return copy;
}

}  // namespace drawing
