// Aligned blocks for the shader interpreter's own copies (its program and
// condition stack): the raw allocation is kept in the word in front of the
// aligned result.
#pragma once

#include <cstddef>

namespace shaders {

// size bytes aligned to alignment (a power of two, at least a word); null
// when the memory cannot be had or the request overflows.
void* alignedAlloc(size_t size, size_t alignment);
// Frees a block of alignedAlloc; a null pointer does nothing.
void alignedFree(void* pointer);

}  // namespace shaders
