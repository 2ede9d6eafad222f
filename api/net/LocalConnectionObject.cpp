/*
 * Manages what a LocalConnection instance holds: a list of allowed domains it owns outright, a
 * buffer it shares by count, and a client stored only when it is another object. The destructor
 * gives all of these up before the base class is destroyed.
 */
#include "api/net/LocalConnectionObject.h"

namespace tolvane {

LocalConnectionObject::LocalConnectionObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate)
{
}

LocalConnectionObject::~LocalConnectionObject()
{
    releaseSharedBuffer();
    // The head moves on before its node is deleted, since the next link lives inside that node.
    while (LocalConnectionAllowedDomain* domain = m_allowedHead) {
        m_allowedHead = domain->next;
        delete domain;
    }
    m_allowedTail = nullptr;
    m_stateAtom = 0;
    m_client = nullptr;
}

void LocalConnectionObject::setClient(ScriptObject* client)
{
    // The instance itself is never stored counted: a count the object holds
    // on itself would keep it from being collected.
    m_client = client == this ? nullptr : client;
}

void LocalConnectionObject::appendAllowedDomain(const UrlResolution& url)
{
    auto* domain = new LocalConnectionAllowedDomain{url, nullptr};
    if (m_allowedTail)
        m_allowedTail->next = domain;
    else
        m_allowedHead = domain;
    m_allowedTail = domain;
}

void LocalConnectionObject::shareBuffer(LocalConnectionSharedBuffer* buffer)
{
    releaseSharedBuffer();
    if (buffer)
        ++buffer->words[LocalConnectionSharedBuffer::kCountWord];
    m_sharedBuffer = buffer;
}

// Word 0 is zeroed at each release, even while other holders remain; the release that brings the
// count to 0 deletes the buffer. From a count of 2, it drops to 1 and the buffer lives on.
void LocalConnectionObject::releaseSharedBuffer()
{
    LocalConnectionSharedBuffer* buffer = m_sharedBuffer;
    m_sharedBuffer = nullptr;
    if (!buffer)
        return;
    buffer->words[0] = 0;
    if (--buffer->words[LocalConnectionSharedBuffer::kCountWord] == 0)
        delete buffer;
}

ScriptObject* LocalConnectionClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    return ClassClosure::createSized<LocalConnectionObject>(ivtable, prototype);
}

}  // namespace tolvane
