// The growable byte buffer of the virtual machine: the storage of every
// ActionScript ByteArray and of the player's own binary data, a typed stream
// (DataInput, DataOutput) over three raw operations, and a provider of domain
// memory that tells its subscribers the buffer's address and length whenever
// either changes.
//
// The buffer is system memory (mapped directly from 2 MB up), reported to the
// collector as external memory.
// It may be borrowed: bytes of another collector object used in place, kept
// alive by m_bufferOwner, and copied into a private buffer by the first
// growth that has to act (every store makes the buffer private first, so an
// owner's bytes never change).
//
// Invariants: m_length <= m_capacity; m_buffer is null only for capacity 0;
// a buffer this array allocates is zero-filled over its whole capacity, and
// bytes beyond m_length are not cleared again when the length drops.
//
// Subscribers are kept through weak references. The list's buffer is
// collector memory made on the first subscription; only arrays that live in
// the collector's heap (inside a ByteArray object) can be reached as domain
// memory, so that buffer is always scanned from its owner.
#pragma once

#include "vm/values/bytes/DataInput.h"
#include "vm/values/bytes/DataOutput.h"
#include "vm/values/bytes/GlobalMemory.h"
#include "vm/values/tables/ListImpl.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace Krgc {
class GC;
}

namespace tolvane {

class ByteArray final : public GlobalMemoryProvider, public DataInput, public DataOutput {
public:
    // Sizes at or above this are refused with MemoryError 1000.
    static constexpr uint64_t kMaxCapacity = 0xFFFFE000;
    // The smallest buffer the array allocates.
    static constexpr uint32_t kMinCapacity = 4096;
    // A shorter array does not serve as domain memory (the size of a domain
    // environment's own scratch area).
    static constexpr uint32_t kMinDomainMemory = 1024;

    // Framing of compress and uncompress.
    enum CompressionAlgorithm : uint32_t {
        kZlib = 0,
        kDeflate = 1,
    };

    // Brackets every operation that may replace the buffer or change the
    // length: begun with the array's buffer and length, optionally grown
    // with reserve, always ended with finish, which tells the subscribers of
    // a change and frees a replaced buffer.
    class BufferChange {
    public:
        explicit BufferChange(ByteArray& array);
        BufferChange(const BufferChange&) = delete;
        BufferChange& operator=(const BufferChange&) = delete;

        // Makes the buffer private with room for minimum bytes: MemoryError
        // 1000 for kMaxCapacity or more, or when no memory can be had.
        void reserve(uint64_t minimum);
        void finish();

    private:
        ByteArray& m_array;
        uint8_t* m_oldBuffer;
        uint32_t m_oldLength;
        // The remembered buffer is the array's own (freed by finish when it
        // was replaced), with this capacity.
        bool m_oldOwned;
        uint32_t m_oldCapacity;
    };

    explicit ByteArray(Toplevel* toplevel);
    ~ByteArray() override;
    ByteArray(const ByteArray&) = delete;
    ByteArray& operator=(const ByteArray&) = delete;

    // ---- GlobalMemoryProvider

    bool addGlobalMemorySubscriber(GlobalMemorySubscriber* subscriber) override;
    bool removeGlobalMemorySubscriber(GlobalMemorySubscriber* subscriber) override;

    // ---- Stream primitives

    uint32_t available() override;
    void read(void* destination, uint32_t count) override;
    void write(const void* source, uint32_t count) override;
    // The capacity, or 0 while the bytes are borrowed.
    virtual uint32_t bytesUsed() const;
    Toplevel* toplevel() const override { return m_toplevel; }

    // ---- Typed values
    //
    // DataInput's and DataOutput's fixed-size operations, inline over the
    // array's own bytes for callers that know the array: a value that fits
    // (within the length to read; within the array's own capacity to write)
    // is copied straight in or out in the stream's byte order, with no
    // virtual call. Anything else (the end of the data, borrowed bytes, a
    // growth) goes through read and write, which raise or grow exactly as
    // the generic operations do; both give the same bytes and errors.

    bool readBoolean() { return readFixed<uint8_t>() != 0; }
    uint8_t readU8() { return readFixed<uint8_t>(); }
    uint16_t readU16() { return readFixed<uint16_t>(); }
    uint32_t readU32() { return readFixed<uint32_t>(); }
    int32_t readI32() { return static_cast<int32_t>(readFixed<uint32_t>()); }
    uint64_t readU64() { return readFixed<uint64_t>(); }
    float readFloat() { return std::bit_cast<float>(readFixed<uint32_t>()); }
    double readDouble() { return std::bit_cast<double>(readFixed<uint64_t>()); }

    void writeU8(uint32_t value) { writeFixed(static_cast<uint8_t>(value)); }
    void writeBoolean(bool value) { writeFixed(static_cast<uint8_t>(value ? 1 : 0)); }
    void writeU16(uint32_t value) { writeFixed(static_cast<uint16_t>(value)); }
    void writeU32(uint32_t value) { writeFixed(value); }
    void writeI32(int32_t value) { writeFixed(static_cast<uint32_t>(value)); }
    void writeU64(uint64_t value) { writeFixed(value); }
    // The conversion to single rounds to nearest even (the host's mode).
    void writeFloat(double value) { writeFixed(std::bit_cast<uint32_t>(static_cast<float>(value))); }
    void writeDouble(double value) { writeFixed(std::bit_cast<uint64_t>(value)); }
    // Bytes as they are (no byte order), inline the same way, for writers of
    // many small pieces. The source must not lie in this array's buffer.
    [[gnu::always_inline]] void writeRaw(const void* source, uint32_t count)
    {
        const uint32_t position = m_position;
        const uint64_t end = uint64_t{position} + count;
        // A capacity of at least end means a buffer is there (or nothing is
        // copied).
        if (end <= m_capacity && !m_bufferOwner) [[likely]] {
            if (count)
                std::memcpy(m_buffer + position, source, count);
            m_position = static_cast<uint32_t>(end);
            lengthenTo(m_position);
            return;
        }
        ByteArray::write(source, count);
    }

    // ---- Buffer operations

    // RangeError 1506 while subscribed with a current length below 1024.
    void setLength(uint32_t length);
    // Uses the bytes in place (borrowed; owner null counts as the
    // collector's empty weak reference). RangeError 1506 while any
    // subscriber entry exists.
    void setBuffer(void* owner, uint8_t* bytes, uint32_t length);
    // RangeError 1506 while any subscriber entry exists.
    void clear();
    void ensureCapacity(uint32_t count);
    // The buffer, made private first.
    uint8_t* writableBuffer();
    void setBufferOwner(void* owner);

    // In-place compression (ByteCompression.cpp, the one file that calls
    // zlib). compress leaves the position at the end, uncompress at 0; an
    // empty array is left as it is.
    static void compress(ByteArray* array, CompressionAlgorithm algorithm);
    static void uncompress(ByteArray* array, CompressionAlgorithm algorithm);

    // ---- State

    uint8_t* buffer() const { return m_buffer; }
    uint32_t length() const { return m_length; }
    uint32_t capacity() const { return m_capacity; }
    uint32_t position() const { return m_position; }
    void setPosition(uint32_t position) { m_position = position; }
    bool isBorrowed() const { return m_bufferOwner != nullptr; }
    void* bufferOwner() const { return m_bufferOwner; }
    Krgc::GC* gc() const { return m_gc; }
    // Entries of the subscriber list, live or not.
    uint32_t subscriberEntries() const
    {
        return m_subscribers.isInitialized() ? m_subscribers.length() : 0;
    }

    // The capacity a growth to minimum bytes takes: the doubled capacity or
    // the minimum when that is larger (a doubling beyond 32 bits counts as
    // smaller), at least kMinCapacity.
    uint64_t grownCapacity(uint64_t minimum) const;

private:
    // The contents a compression detaches and may have to put back.
    struct Detached {
        uint8_t* buffer;
        void* owner;
        uint32_t capacity;
        uint32_t length;
        uint32_t position;
    };
    friend class ByteCompression;

    Detached detach();
    // Puts detached contents back as a buffer change: the subscribers are
    // told, and the buffer that replaced them is freed.
    void restore(const Detached& saved);
    // Frees detached contents after a successful replacement (borrowed bytes
    // stay with their owner).
    void releaseDetached(const Detached& saved);
    // Frees an owned buffer of the given capacity and reports it.
    void freeBuffer(uint8_t* buffer, uint32_t capacity);
    // Frees the array's own buffer, if any.
    void freeOwnedBuffer();
    void notifySubscribers();
    // After a store that ended at end within the array's own buffer: a
    // longer length is the only news for the subscribers.
    void lengthenTo(uint32_t end)
    {
        if (m_length < end) {
            m_length = end;
            if (m_subscribers.isInitialized())
                notifySubscribers();
        }
    }

    template <class T>
    T ordered(T value) const
    {
        if constexpr (sizeof(T) == 1)
            return value;
        else
            return swapped(value);
    }
    template <class T>
    T readFixed()
    {
        // Too few bytes left: EOFError 2030, as read raises it. The raise
        // does not return, so a caller's loop keeps its values in registers.
        const uint32_t position = m_position;
        if (uint64_t{position} + sizeof(T) > m_length) [[unlikely]]
            throwEOFError();
        T value;
        std::memcpy(&value, m_buffer + position, sizeof(T));
        m_position = position + static_cast<uint32_t>(sizeof(T));
        return ordered(value);
    }
    template <class T>
    void writeFixed(T value)
    {
        value = ordered(value);
        writeRaw(&value, sizeof(T));
    }
    [[noreturn]] void throwRangeRefused() const;

    Toplevel* const m_toplevel;
    Krgc::GC* const m_gc;
    WeakRefList<GlobalMemorySubscriber> m_subscribers;
    void* m_bufferOwner = nullptr;
    uint8_t* m_buffer = nullptr;
    uint32_t m_capacity = 0;
    uint32_t m_length = 0;
    uint32_t m_position = 0;
};

}  // namespace tolvane
