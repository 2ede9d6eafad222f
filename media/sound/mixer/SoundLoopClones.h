// The per-sample loops of the mix are plain C++ that the compiler
// vectorises. On x86-64 each such function is built twice, for the
// baseline instruction set and for AVX2, whose 32-bit multiplies and eight
// lanes the loops need to run well; the loader picks the build once, by
// the processor it finds. Elsewhere the function is built once.
#pragma once

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZINTH_SOUND_LOOP_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZINTH_SOUND_LOOP_CLONES
#endif
