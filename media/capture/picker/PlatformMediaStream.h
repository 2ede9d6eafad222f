// The source of a picked medium's bytes, which the system produces on
// demand: nothing exists until loadDataBuffer (called on the input media
// stream's worker thread, without its lock) makes the bytes; the other
// operations are called with that stream's lock held.
#pragma once

#include <cstdint>

class PlatformMediaStream {
public:
    virtual ~PlatformMediaStream() = default;
    // Copies size bytes from offset into the destination; false when the
    // source cannot supply them all.
    virtual bool readBuffer(void* destination, uint32_t offset, uint32_t size) = 0;
    // True once the bytes exist.
    virtual bool isBufferLoaded() = 0;
    // The number of bytes; 0 before they exist.
    virtual uint32_t availableSize() = 0;
    // Produces the bytes (it may take long); false on failure.
    virtual bool loadDataBuffer() = 0;
};
