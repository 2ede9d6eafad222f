#include "vm/values/bytes/ByteArray.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/gc/SystemAlloc.h"
#include "vm/values/bytes/ByteErrors.h"

#include <sys/mman.h>

#include <cassert>
#include <cstdlib>
#include <cstring>

namespace tolvane {

using Krgc::GC;

namespace {

// Buffers of this size or more are mapped directly and advised to use huge
// pages: the kernel hands them out zeroed without a fill, and a first touch
// maps a huge page rather than 4 KB (a fresh 16 MB buffer otherwise takes
// 4096 page faults, which cost compress and uncompress about as much as a
// fifth of zlib's own work).
constexpr uint64_t kMappedBufferBytes = uint64_t{2} << 20;

size_t mappedLength(uint64_t capacity)
{
    return static_cast<size_t>((capacity + kMappedBufferBytes - 1) & ~(kMappedBufferBytes - 1));
}

// capacity zeroed bytes, or null.
uint8_t* allocateZeroed(uint64_t capacity)
{
    if (capacity < kMappedBufferBytes)
        return static_cast<uint8_t*>(std::calloc(static_cast<size_t>(capacity), 1));
    void* memory = mmap(nullptr, mappedLength(capacity), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;
    Krgc::adviseLargePages(memory, mappedLength(capacity));
    return static_cast<uint8_t*>(memory);
}

void releaseBuffer(uint8_t* buffer, uint64_t capacity)
{
    if (capacity < kMappedBufferBytes)
        std::free(buffer);
    else
        munmap(buffer, mappedLength(capacity));
}

}  // namespace

// ---- Buffer change

ByteArray::BufferChange::BufferChange(ByteArray& array)
    : m_array(array),
      m_oldBuffer(array.m_buffer),
      m_oldLength(array.m_length),
      m_oldOwned(array.m_bufferOwner == nullptr),
      m_oldCapacity(array.m_capacity)
{
}

uint64_t ByteArray::grownCapacity(uint64_t minimum) const
{
    uint64_t capacity = uint64_t{m_capacity} * 2;
    if (capacity > UINT32_MAX || capacity < minimum)
        capacity = minimum;
    return capacity < kMinCapacity ? kMinCapacity : capacity;
}

void ByteArray::BufferChange::reserve(uint64_t minimum)
{
    ByteArray& a = m_array;
    if (minimum >= kMaxCapacity)
        a.throwMemoryError();
    if (a.m_capacity >= minimum && !a.m_bufferOwner)
        return;
    const uint64_t capacity = a.grownCapacity(minimum);
    // The whole capacity starts zeroed.
    uint8_t* buffer = allocateZeroed(capacity);
    if (!buffer)
        a.throwMemoryError();
    a.m_gc->signalExternalAlloc(static_cast<size_t>(capacity));
    if (m_oldBuffer && m_oldLength)
        std::memcpy(buffer, m_oldBuffer, m_oldLength);
    // A buffer replaced twice within one change was this change's own.
    if (a.m_buffer != m_oldBuffer)
        a.freeBuffer(a.m_buffer, a.m_capacity);
    a.m_buffer = buffer;
    a.m_capacity = static_cast<uint32_t>(capacity);
    if (a.m_bufferOwner) {
        // The borrowed bytes stay with their owner.
        a.m_bufferOwner = nullptr;
        m_oldOwned = false;
    }
}

void ByteArray::BufferChange::finish()
{
    ByteArray& a = m_array;
    if (a.m_buffer != m_oldBuffer || a.m_length != m_oldLength)
        a.notifySubscribers();
    if (m_oldBuffer && m_oldOwned && m_oldBuffer != a.m_buffer)
        a.freeBuffer(m_oldBuffer, m_oldCapacity);
}

// ---- Construction

ByteArray::ByteArray(Toplevel* toplevel) : m_toplevel(toplevel), m_gc(toplevel->core()->gc)
{
    m_objectEncoding = 3;
    m_endian = kBigEndian;
}

ByteArray::~ByteArray()
{
    m_subscribers.destroy();
    freeOwnedBuffer();
    m_bufferOwner = nullptr;
    m_buffer = nullptr;
    m_capacity = 0;
    m_length = 0;
}

void ByteArray::freeBuffer(uint8_t* buffer, uint32_t capacity)
{
    if (!buffer)
        return;
    releaseBuffer(buffer, capacity);
    // The capacity, as reported when the buffer was made: the running
    // total stays exact.
    m_gc->signalExternalFree(capacity);
}

void ByteArray::freeOwnedBuffer()
{
    if (!m_bufferOwner)
        freeBuffer(m_buffer, m_capacity);
}

void ByteArray::setBufferOwner(void* owner)
{
    // The barrier applies when this array lies inside a collector object.
    GC::writeBarrierNoStore(m_gc, &m_bufferOwner);
    m_bufferOwner = owner;
}

void ByteArray::throwRangeRefused() const
{
    m_toplevel->throwRangeError(kByteInvalidRangeError);
}

// ---- Subscribers

void ByteArray::notifySubscribers()
{
    if (!m_subscribers.isInitialized())
        return;
    // A dead entry is removed and the entry that moved into its place is
    // visited next.
    for (uint32_t i = 0; i < m_subscribers.length();) {
        GlobalMemorySubscriber* subscriber = m_subscribers.get(i);
        if (!subscriber) {
            m_subscribers.removeAt(i);
            continue;
        }
        subscriber->notifyGlobalMemoryChanged(m_buffer, m_length);
        ++i;
    }
}

bool ByteArray::addGlobalMemorySubscriber(GlobalMemorySubscriber* subscriber)
{
    if (m_length < kMinDomainMemory)
        return false;
    if (!m_subscribers.isInitialized())
        m_subscribers.init(m_gc);
    removeGlobalMemorySubscriber(subscriber);
    m_subscribers.add(subscriber);
    subscriber->notifyGlobalMemoryChanged(m_buffer, m_length);
    return true;
}

bool ByteArray::removeGlobalMemorySubscriber(GlobalMemorySubscriber* subscriber)
{
    const uint32_t entries = subscriberEntries();
    for (uint32_t i = 0; i < entries; ++i) {
        if (m_subscribers.get(i) == subscriber) {
            m_subscribers.removeAt(i);
            return true;
        }
    }
    return false;
}

// ---- Stream primitives

uint32_t ByteArray::available()
{
    return m_position < m_length ? m_length - m_position : 0;
}

void ByteArray::read(void* destination, uint32_t count)
{
    if (available() < count)
        throwEOFError();
    if (count == 0)
        return;
    std::memmove(destination, m_buffer + m_position, count);
    m_position += count;
}

void ByteArray::write(const void* source, uint32_t count)
{
    // The common case, a write into room the array's own buffer already
    // has: the buffer stays, so only a longer length is news to subscribers.
    const uint64_t end = uint64_t{m_position} + count;
    if (!m_bufferOwner && end <= m_capacity) [[likely]] {
        if (count)
            std::memmove(m_buffer + m_position, source, count);
        m_position = static_cast<uint32_t>(end);
        lengthenTo(m_position);
        return;
    }
    BufferChange change(*this);
    change.reserve(uint64_t{m_position} + count);
    if (count)
        std::memmove(m_buffer + m_position, source, count);
    m_position += count;
    if (m_length < m_position)
        m_length = m_position;
    change.finish();
}

uint32_t ByteArray::bytesUsed() const
{
    return m_bufferOwner ? 0 : m_capacity;
}

// ---- Buffer operations

void ByteArray::setLength(uint32_t length)
{
    // The length before the change decides, not the one asked for.
    if (subscriberEntries() > 0 && m_length < kMinDomainMemory)
        throwRangeRefused();
    BufferChange change(*this);
    if (m_capacity < length)
        change.reserve(length);
    m_length = length;
    if (m_position > length)
        m_position = length;
    change.finish();
}

void ByteArray::setBuffer(void* owner, uint8_t* bytes, uint32_t length)
{
    if (subscriberEntries() > 0)
        throwRangeRefused();
    freeOwnedBuffer();
    m_buffer = bytes;
    m_capacity = length;
    m_length = length;
    setBufferOwner(owner ? owner : static_cast<void*>(m_gc->emptyWeakRef()));
}

void ByteArray::clear()
{
    if (subscriberEntries() > 0)
        throwRangeRefused();
    freeOwnedBuffer();
    setBufferOwner(nullptr);
    m_buffer = nullptr;
    m_capacity = 0;
    m_length = 0;
    m_position = 0;
}

void ByteArray::ensureCapacity(uint32_t count)
{
    BufferChange change(*this);
    change.reserve(count);
    change.finish();
}

uint8_t* ByteArray::writableBuffer()
{
    BufferChange change(*this);
    change.reserve(m_capacity);
    change.finish();
    return m_buffer;
}

// ---- Detached contents (compression)

ByteArray::Detached ByteArray::detach()
{
    const Detached saved{m_buffer, m_bufferOwner, m_capacity, m_length, m_position};
    setBufferOwner(nullptr);
    m_buffer = nullptr;
    m_capacity = 0;
    m_length = 0;
    m_position = 0;
    return saved;
}

void ByteArray::restore(const Detached& saved)
{
    BufferChange change(*this);
    m_buffer = saved.buffer;
    m_capacity = saved.capacity;
    m_length = saved.length;
    m_position = saved.position;
    setBufferOwner(saved.owner);
    change.finish();
}

void ByteArray::releaseDetached(const Detached& saved)
{
    if (!saved.owner && saved.buffer != m_buffer)
        freeBuffer(saved.buffer, saved.capacity);
}

}  // namespace tolvane
