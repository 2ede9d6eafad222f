/*
 * Takes platform clipboards from the system allocator, throwing std::bad_alloc when it has no
 * memory, and ends them through release(), which deletes by the virtual destructor.
 */
#include "api/desktop/Clipboard.h"

#include "vm/gc/SystemAlloc.h"

#include <new>

namespace tolvane {

void* Clipboard::operator new(size_t size)
{
    void* memory = Krgc::systemAlloc(size, 0);
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

void Clipboard::operator delete(void* object)
{
    Krgc::systemFree(object);
}

void Clipboard::release()
{
    delete this;
}

Clipboard::~Clipboard()
{
    m_owner = nullptr;
    m_private = 0;
    m_alive = m_canRead = m_canWrite = 0;
}

}  // namespace tolvane
