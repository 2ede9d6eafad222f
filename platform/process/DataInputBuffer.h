// The byte queue between a native process's I/O thread and the main thread:
// a fixed-size ring the I/O thread reads a child's output into (without an
// intermediate copy: getWriteRegion, then commitWrite) and the main thread
// reads back through every typed read of the data-input family.
//
// Every guarded operation runs with the monitor entered from its first step
// to its last. bytesAvailable reads the count without the monitor: the I/O
// thread uses it only to decide whether to wait for room, the main thread
// only to decide whether anything is there. After the main thread consumes
// bytes the listener (the process core) hears how much room is left, with
// the monitor held: the lock order is this monitor first, the core's wake
// state second.
#pragma once

#include "vm/gc/Monitor.h"
#include "vm/values/bytes/DataInput.h"

#include <atomic>
#include <cstdint>

namespace tolvane {
class Toplevel;
}

class IBytesAvailableListener {
public:
    // freeBytes: the room left in the buffer after a read or a clear.
    virtual void onSpaceAvailable(uint32_t freeBytes) = 0;

protected:
    ~IBytesAvailableListener() = default;
};

class DataInputBuffer : public tolvane::DataInput {
public:
    // The buffer of each inbound pipe object.
    static constexpr uint32_t kPipeCapacity = 0x8000;

    struct State {
        uint32_t writeIndex = 0;
        uint32_t readIndex = 0;
    };

    DataInputBuffer(tolvane::Toplevel* toplevel, uint32_t capacity);
    ~DataInputBuffer() noexcept override;
    DataInputBuffer(const DataInputBuffer&) = delete;
    DataInputBuffer& operator=(const DataInputBuffer&) = delete;

    uint32_t bytesAvailable() const { return m_available.load(); }
    // Main thread: copies count bytes out and consumes them; EOFError 2030
    // (raised after the monitor is left, nothing consumed) when fewer are
    // there.
    void readRaw(void* destination, uint32_t count);
    tolvane::Toplevel* toplevel() const override { return m_toplevel; }

    // Not locked (the I/O thread sets it while the main thread reads); null
    // removes the listener.
    void setListener(IBytesAvailableListener* listener) { m_listener.store(listener); }
    IBytesAvailableListener* listener() const { return m_listener.load(); }
    // Main thread: discards every unread byte.
    void clear();
    // I/O thread, only while the buffer is not full: the largest contiguous
    // free region at the write index.
    void getWriteRegion(uint8_t** region, uint32_t* length);
    // I/O thread: count bytes were stored into the region.
    void commitWrite(uint32_t count);
    // I/O thread, after the child has ended: stores count more bytes
    // whatever the room, enlarging the storage to exactly the unread bytes.
    // The I/O thread cannot raise: a buffer that would pass 4 GiB - 1 bytes
    // takes nothing and answers false (its reader records a read error).
    bool append(const void* bytes, uint32_t count);

    uint32_t capacity() const { return m_capacity; }
    // The indices, read under the monitor (tests and diagnostics).
    State indices();

    // A 16-bit length and that many UTF-8 bytes, consumed only when all of
    // them are there: a short buffer raises EOFError 2030 with its length
    // bytes still unread (the shared read would have taken them).
    tolvane::String* readUTF();

    // tolvane::DataInput
    uint32_t available() override { return bytesAvailable(); }
    void read(void* destination, uint32_t count) override { readRaw(destination, count); }

private:
    // With the monitor held: the unread bytes in reading order into out.
    void copyOut(uint8_t* out, uint32_t count);
    uint32_t availableFromIndices() const;

    uint8_t* m_buffer;
    uint32_t m_capacity;
    std::atomic<uint32_t> m_available{0};
    std::atomic<IBytesAvailableListener*> m_listener{nullptr};
    tolvane::Toplevel* m_toplevel;
    Monitor<State> m_monitor;
};

// Stores the listener in the buffer (null detaches it) and answers the
// buffer. The process core calls it when its loop starts (itself for both
// output buffers) and when an inbound pipe is given another buffer (null
// for the old one).
DataInputBuffer* setBytesAvailableListener(DataInputBuffer* buffer, IBytesAvailableListener* listener);
