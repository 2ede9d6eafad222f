// SharedDataRef: the counted header of a block of SWF bytes that several
// readers share (a movie and the timelines of its sprites, the bitmaps that
// decode their tags from it later).
//
// length is the byte count the movie announced; -1 and 0x7FFFFFFF mean it is
// still open (a movie that is streaming in). held is the number of bytes the
// block really holds at data: no reader ever touches a byte at or beyond it,
// whatever length says, so an open or lying length cannot send a read past
// the buffer. The owner of a streaming block raises held as bytes arrive.
#pragma once

#include <atomic>
#include <cstdint>

namespace Krgc {
class GC;
}

struct SharedDataRef {
    static constexpr int32_t kOpenLength = -1;
    static constexpr int32_t kUnboundedLength = 0x7FFFFFFF;

    uint8_t* data;
    int32_t length;
    // The block owns data and frees it with the last reference.
    bool owned;
    // The collector the block's size was reported to as external memory.
    Krgc::GC* owner;
    // Atomic: the audio thread's stream reader holds the block too.
    std::atomic<int32_t> refCount;
    int32_t held;

    bool hasOpenLength() const { return length == kOpenLength || length == kUnboundedLength; }
    // The bytes an owned block reports to its collector, when it is taken
    // over and when it is freed: the announced length, 0 while it is open.
    int32_t externalBytes() const { return hasOpenLength() || length < 0 ? 0 : length; }

    // A header with every field zero and one reference (what a reader makes
    // when it finds none).
    static SharedDataRef* createEmpty();
    // A header over bytes the caller keeps alive: n bytes held, the given
    // announced length, one reference, not owned.
    static SharedDataRef* createOver(uint8_t* bytes, int32_t n, int32_t length);

    void addRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Drops one reference (null is ignored); the last one frees an owned
    // block, telling its collector of externalBytes, and the header.
    static void release(SharedDataRef* ref);
};
