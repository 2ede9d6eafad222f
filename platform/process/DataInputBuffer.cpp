/*
 * Bytes enter at the write index and leave at the read index, both wrapping at the capacity. Equal
 * indices can mean empty or full, so the separate count, updated in the same monitor entry, tells
 * which. A writer takes a region, fills it and commits what it stored; a reader copies out and
 * then advances. Appending swaps the ring for storage that is exactly full.
 */
#include "platform/process/DataInputBuffer.h"

#include "vm/gc/SystemAlloc.h"

#include <cstring>

DataInputBuffer::DataInputBuffer(tolvane::Toplevel* toplevel, uint32_t capacity)
    : m_buffer(static_cast<uint8_t*>(Krgc::systemAlloc(capacity == 0 ? 1 : capacity))),
      m_capacity(capacity),
      m_toplevel(toplevel)
{
    setObjectEncoding(3);
    setEndian(kBigEndian);
}

DataInputBuffer::~DataInputBuffer() noexcept
{
    Krgc::systemFree(m_buffer);
}

// Equal indices count as empty here, which holds because the caller has just consumed at least one
// byte. With capacity 8, read 6 and write 3, the result is 3 + 8 - 6 = 5.
uint32_t DataInputBuffer::availableFromIndices() const
{
    const State& s = m_monitor.state;
    if (s.writeIndex > s.readIndex)
        return s.writeIndex - s.readIndex;
    if (s.writeIndex == s.readIndex)
        return 0;
    return s.writeIndex + m_capacity - s.readIndex;
}

void DataInputBuffer::copyOut(uint8_t* out, uint32_t count)
{
    const uint32_t readIndex = m_monitor.state.readIndex;
    const uint32_t tail = m_capacity - readIndex;
    // With capacity 8, read 6 and write 3, five bytes come as 2 from the end and 3 from the start.
    // The read index stays put, so readUTF can peek.
    if (readIndex >= m_monitor.state.writeIndex && tail < count) {
        std::memcpy(out, m_buffer + readIndex, tail);
        std::memcpy(out + tail, m_buffer, count - tail);
    } else {
        std::memcpy(out, m_buffer + readIndex, count);
    }
}

void DataInputBuffer::readRaw(void* destination, uint32_t count)
{
    // A zero count must not reach the recount below: on a full buffer the equal indices would
    // yield 0.
    if (count == 0)
        return;
    {
        MonitorScope<State> scope(m_monitor);
        if (count <= bytesAvailable()) {
            copyOut(static_cast<uint8_t*>(destination), count);
            State& s = m_monitor.state;
            uint64_t next = uint64_t{s.readIndex} + count;
            if (next >= m_capacity)
                next -= m_capacity;
            s.readIndex = static_cast<uint32_t>(next);
            // Stored before the listener runs: the process loop sets its room flag and then checks
            // this count again, so room made in between is not missed.
            m_available.store(availableFromIndices(), std::memory_order_seq_cst);
            if (IBytesAvailableListener* listener = m_listener.load())
                listener->onSpaceAvailable(m_capacity - bytesAvailable());
            return;
        }
    }
    throwEOFError();
}

void DataInputBuffer::clear()
{
    MonitorScope<State> scope(m_monitor);
    m_monitor.state = State{};
    m_available.store(0, std::memory_order_seq_cst);
    if (IBytesAvailableListener* listener = m_listener.load())
        listener->onSpaceAvailable(m_capacity);
}

// The region stops at the end of the storage even when more room waits at the front: capacity 8,
// read 3, write 6 gives 2 bytes, and the next call gives 3.
void DataInputBuffer::getWriteRegion(uint8_t** region, uint32_t* length)
{
    MonitorScope<State> scope(m_monitor);
    const State& s = m_monitor.state;
    *length = s.writeIndex < s.readIndex ? s.readIndex - s.writeIndex : m_capacity - s.writeIndex;
    *region = m_buffer + s.writeIndex;
}

void DataInputBuffer::commitWrite(uint32_t count)
{
    if (count == 0)
        return;
    MonitorScope<State> scope(m_monitor);
    State& s = m_monitor.state;
    uint64_t next = uint64_t{s.writeIndex} + count;
    if (next >= m_capacity)
        next -= m_capacity;
    s.writeIndex = static_cast<uint32_t>(next);
    // Equal indices mean full here, since bytes were just added; a zero count on an empty buffer
    // would look full too, hence the early return.
    const uint32_t available = s.readIndex < s.writeIndex   ? s.writeIndex - s.readIndex
                               : s.readIndex == s.writeIndex ? m_capacity
                                                             : s.writeIndex + m_capacity - s.readIndex;
    m_available.store(available, std::memory_order_seq_cst);
}

bool DataInputBuffer::append(const void* bytes, uint32_t count)
{
    if (count == 0)
        return true;
    MonitorScope<State> scope(m_monitor);
    const uint32_t unread = bytesAvailable();
    const uint64_t total = uint64_t{unread} + count;
    if (total > UINT32_MAX)
        return false;
    auto* storage = static_cast<uint8_t*>(Krgc::systemAlloc(static_cast<size_t>(total)));
    copyOut(storage, unread);
    std::memcpy(storage + unread, bytes, count);
    Krgc::systemFree(m_buffer);
    m_buffer = storage;
    m_capacity = static_cast<uint32_t>(total);
    // Zero indices with the count at capacity describe a full ring.
    m_monitor.state = State{};
    m_available.store(m_capacity, std::memory_order_seq_cst);
    return true;
}

tolvane::String* DataInputBuffer::readUTF()
{
    bool whole = false;
    {
        MonitorScope<State> scope(m_monitor);
        const uint32_t unread = bytesAvailable();
        if (unread >= 2) {
            uint8_t prefix[2];
            copyOut(prefix, 2);
            const uint16_t length = endian() == kLittleEndian ? static_cast<uint16_t>(prefix[0] | prefix[1] << 8)
                                                             : static_cast<uint16_t>(prefix[0] << 8 | prefix[1]);
            // A length of 3 needs 5 unread bytes, prefix included.
            whole = unread >= 2u + length;
        }
    }
    // Only this thread consumes, so what was counted is still there.
    if (!whole)
        throwEOFError();
    return DataInput::readUTF();
}

DataInputBuffer::State DataInputBuffer::indices()
{
    MonitorScope<State> scope(m_monitor);
    return m_monitor.state;
}

DataInputBuffer* setBytesAvailableListener(DataInputBuffer* buffer, IBytesAvailableListener* listener)
{
    if (buffer)
        buffer->setListener(listener);
    return buffer;
}
