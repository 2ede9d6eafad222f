#pragma once
// The client's memory record. Its first three members are the operations the
// library allocates through; a client places its own data after them (by
// embedding the record first in a larger one). Every object keeps a pointer
// to the record it was created with and frees itself through it.

#include <cstddef>

namespace tyk {

struct tykMemory {
    void* (*alloc)(tykMemory* self, std::size_t size);
    void* (*realloc)(tykMemory* self, void* block, std::size_t size);
    void (*free)(tykMemory* self, void* block);
};

inline void* tykAlloc(tykMemory* memory, std::size_t size) { return memory->alloc(memory, size); }
inline void* tykRealloc(tykMemory* memory, void* block, std::size_t size)
{
    return memory->realloc(memory, block, size);
}
inline void tykFree(tykMemory* memory, void* block)
{
    if (block)
        memory->free(memory, block);
}

} // namespace tyk
