// The per-sample loops of the mix are plain C++ that the compiler
// vectorises. On x86-64 each such function is built twice, for the
// baseline instruction set and for AVX2, whose 32-bit multiplies and eight
// lanes the loops need to run well; the loader picks the build once, by
// the processor it finds. Elsewhere the function is built once, and so it
// is under the thread sanitizer, whose instrumented resolvers would run
// while the loader relocates the program, before the sanitizer's runtime
// is up.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define ZINTH_SOUND_LOOPS_ONCE 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZINTH_SOUND_LOOPS_ONCE 1
#endif
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(ZINTH_SOUND_LOOPS_ONCE)
#define ZINTH_SOUND_LOOP_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define ZINTH_SOUND_LOOP_CLONES
#endif
