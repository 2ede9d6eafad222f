/*
 * Keeps the pinned pointers in an array that the collector scans as a root.
 */
#include "net/rtmp/RtmpPinList.h"

#include <algorithm>

RtmpPinList::RtmpPinList(Krgc::GC* gc)
    : Krgc::GCRoot(gc, nullptr, 0)
{
}

void RtmpPinList::pin(const void* object)
{
    if (!object)
        return;
    m_objects.push_back(object);
    // Growth may move the array, so address and byte length are set again.
    setRange(m_objects.data(), m_objects.size() * sizeof(void*));
}

bool RtmpPinList::contains(const void* object) const
{
    return std::find(m_objects.begin(), m_objects.end(), object) != m_objects.end();
}

void RtmpPinList::clear()
{
    m_objects.clear();
    setRange(nullptr, 0);
}
