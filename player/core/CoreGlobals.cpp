#include "player/core/CoreGlobals.h"

#include "vm/gc/GCHeap.h"

#include <algorithm>

namespace {

uint32_t toPages32(uint64_t pages)
{
    return static_cast<uint32_t>(std::min<uint64_t>(pages, UINT32_MAX));
}

}  // namespace

uint32_t CoreGlobals::setHeapSoftLimit(uint32_t pages)
{
    Krgc::GCHeap* heap = Krgc::GCHeap::instance();
    if (m_heapSoftLimit == 0 && heap)
        m_heapSoftLimit = toPages32(heap->config().heapSoftLimit);
    if (pages != 0)
        m_heapSoftLimit = pages;
    if (heap)
        heap->setHeapSoftLimit(m_heapSoftLimit);
    return m_heapSoftLimit;
}

uint32_t CoreGlobals::setHeapHardLimit(uint32_t pages)
{
    Krgc::GCHeap* heap = Krgc::GCHeap::instance();
    if (m_heapHardLimit == 0 && heap)
        m_heapHardLimit = toPages32(heap->config().heapLimit);
    if (pages != 0)
        m_heapHardLimit = pages;
    if (heap)
        heap->setHeapLimit(m_heapHardLimit);
    return m_heapHardLimit;
}
