// GPUResourceManager: the owner of a list of GPU resources, which it tells
// to release, to restore (after the GL context came back) and to report
// their sizes. The GL display contexts derive from it beside DisplayContext.
#pragma once

#include <cstdint>

// One GPU resource of a manager's list.
class GPUResource {
public:
    virtual ~GPUResource() = default;
    virtual void release() = 0;
    // False when the resource could not be made again.
    virtual bool restore() = 0;
    virtual int64_t byteSize() const = 0;

    GPUResource* nextResource = nullptr;
};

class GPUResourceManager {
public:
    GPUResourceManager() = default;
    virtual ~GPUResourceManager() = default;
    GPUResourceManager(const GPUResourceManager&) = delete;
    GPUResourceManager& operator=(const GPUResourceManager&) = delete;

    // Each resource in list order.
    virtual void releaseResources();
    // Each resource in list order; the first failure ends the walk and the
    // answer is false.
    virtual bool restoreResources();
    virtual int64_t resourceBytes() const;

    // The resource goes first in the list (the caller keeps it alive while
    // it is listed); removing unlinks it.
    void addResource(GPUResource* resource);
    void removeResource(GPUResource* resource);
    GPUResource* firstResource() const { return m_resources; }

private:
    GPUResource* m_resources = nullptr;
};
