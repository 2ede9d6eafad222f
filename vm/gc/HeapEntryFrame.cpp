#include "vm/gc/HeapEntryFrame.h"

#include "vm/gc/GCHeap.h"

#include <cassert>

namespace Krgc {

namespace {
thread_local HeapEntryFrame* t_currentFrame = nullptr;
}  // namespace

HeapEntryFrame* HeapEntryFrame::current()
{
    return t_currentFrame;
}

void HeapEntryFrame::setCurrent(HeapEntryFrame* frame)
{
    t_currentFrame = frame;
}

HeapEntryFrame::HeapEntryFrame()
    : m_previous(current())
{
    // A nested entry registers nothing unless the active frame let it.
    if (m_previous && !m_previous->m_suspended)
        return;
    if (m_previous)
        m_gc = m_previous->m_gc;
    GCHeap::registerEntryFrame(this);
}

HeapEntryFrame::~HeapEntryFrame()
{
    if (!m_heap)
        return;
    GCHeap* heap = m_heap;
    m_heap = nullptr;
    heap->leaveEntryFrame();
}

void HeapEntryFrame::addAbortUnwindObject(AbortUnwindObject* object)
{
    assert(!object->next && !object->previous && object != m_abortUnwindList);
    object->previous = nullptr;
    object->next = m_abortUnwindList;
    if (m_abortUnwindList)
        m_abortUnwindList->previous = object;
    m_abortUnwindList = object;
}

void HeapEntryFrame::removeAbortUnwindObject(AbortUnwindObject* object)
{
    if (object->previous)
        object->previous->next = object->next;
    else if (m_abortUnwindList == object)
        m_abortUnwindList = object->next;
    if (object->next)
        object->next->previous = object->previous;
    object->next = object->previous = nullptr;
}

}  // namespace Krgc
