/*
 * Over-allocates with malloc, rounds up to the alignment and stores malloc's pointer in the word
 * before the result, where alignedFree finds it. Blocks must therefore be released through
 * alignedFree, not std::free.
 */
#include "render/surfaces/shaders/AlignedAlloc.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace shaders {

void* alignedAlloc(size_t size, size_t alignment)
{
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    if ((alignment & (alignment - 1)) != 0)
        return nullptr;
    // Room for the alignment slack and the word that keeps the raw pointer.
    const size_t extra = alignment - 1 + sizeof(void*);
    if (size > SIZE_MAX - extra)
        return nullptr;
    void* raw = std::malloc(size + extra);
    if (!raw)
        return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw) + sizeof(void*);
    // With alignment 16 and raw at 0x1000, start is 0x1008, the result 0x1010, and raw is kept at
    // 0x1008.
    const uintptr_t aligned = (start + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
    void* result = static_cast<char*>(raw) + (aligned - reinterpret_cast<uintptr_t>(raw));
    std::memcpy(static_cast<char*>(result) - sizeof(void*), &raw, sizeof(void*));
    return result;
}

void alignedFree(void* pointer)
{
    if (!pointer)
        return;
    void* raw;
    std::memcpy(&raw, static_cast<char*>(pointer) - sizeof(void*), sizeof(void*));
    std::free(raw);
}

}  // namespace shaders
