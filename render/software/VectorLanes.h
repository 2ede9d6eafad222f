// SSE2 helpers shared by the vector forms of the span operations. Included
// only by their .cpp files.
#pragma once

#include <emmintrin.h>

// min(lane, 255) for unsigned 16-bit lanes (SSE2 has no unsigned minimum).
inline __m128i saturateLanes(__m128i v) {
    return _mm_sub_epi16(v, _mm_subs_epu16(v, _mm_set1_epi16(255)));
}

// Each of two 8-byte pixels' alpha in all four of its lanes.
inline __m128i broadcastAlpha(__m128i pixels) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(pixels, 0xFF), 0xFF);
}
