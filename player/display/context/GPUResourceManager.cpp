/*
 * Keeps an intrusive singly linked list threaded through each resource's nextResource, so listing
 * one allocates nothing and a resource can sit in only one list at a time.
 */
#include "player/display/context/GPUResourceManager.h"

void GPUResourceManager::releaseResources()
{
    for (GPUResource* r = m_resources; r; r = r->nextResource)
        r->release();
}

bool GPUResourceManager::restoreResources()
{
    for (GPUResource* r = m_resources; r; r = r->nextResource) {
        if (!r->restore())
            return false;
    }
    return true;
}

int64_t GPUResourceManager::resourceBytes() const
{
    int64_t total = 0;
    for (const GPUResource* r = m_resources; r; r = r->nextResource)
        total += r->byteSize();
    return total;
}

void GPUResourceManager::addResource(GPUResource* resource)
{
    resource->nextResource = m_resources;
    m_resources = resource;
}

void GPUResourceManager::removeResource(GPUResource* resource)
{
    // link addresses the pointer that leads to the current node, so unlinking the head needs no
    // special case. A resource that is not listed changes nothing.
    for (GPUResource** link = &m_resources; *link; link = &(*link)->nextResource) {
        if (*link == resource) {
            *link = resource->nextResource;
            resource->nextResource = nullptr;
            return;
        }
    }
}
