// One entry of a mark stack: a range of memory to scan. The low two bits of
// the size word are flags; sentinel entries carry a tagged pointer instead of
// a range.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Krgc {

struct GCWorkItem {
    enum : uint32_t {
        // The range is exactly one collected object, marked when scanned.
        kGCObject = 1,
        // Conservative: a word pointing anywhere inside an object keeps it.
        // Otherwise a word keeps an object only when it points at its start
        // (give or take the three tag bits).
        kConservative = 2,
        kFlagBits = kGCObject | kConservative,
        // The size word of a sentinel.
        kSentinelSize = 0xFFFFFFFC,
    };
    // Tags of a sentinel's pointer.
    enum : uintptr_t {
        // A large object whose scan is split: clears its split flag.
        kLargeObjectSentinel = 1,
        // A root whose range is split: clears the root's sentinel field.
        kRootSentinel = 2,
        // A cancelled entry: does nothing.
        kCancelled = 3,
        kSentinelTagMask = 3,
    };

    uintptr_t pointer;
    uint32_t sizeWord;

    static GCWorkItem object(const void* start, uint32_t size)
    {
        return {reinterpret_cast<uintptr_t>(start), size | kGCObject};
    }
    static GCWorkItem range(const void* start, uint32_t size, bool conservative)
    {
        return {reinterpret_cast<uintptr_t>(start), size | (conservative ? uint32_t{kConservative} : 0)};
    }
    static GCWorkItem sentinel(const void* target, uintptr_t tag)
    {
        return {reinterpret_cast<uintptr_t>(target) + tag, kSentinelSize};
    }
    static GCWorkItem cancelled() { return {kCancelled, kSentinelSize}; }

    uint32_t size() const { return sizeWord & ~uint32_t{kFlagBits}; }
    bool isGCObject() const { return sizeWord & kGCObject; }
    bool isConservative() const { return sizeWord & kConservative; }
    bool isSentinel() const { return sizeWord == kSentinelSize; }
    char* start() const { return reinterpret_cast<char*>(pointer); }
    char* end() const { return start() + size(); }
};

}  // namespace Krgc
