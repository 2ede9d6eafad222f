// The AVX2 form of the one-pass compositing onto 32-bit targets: groups of
// eight pixels in two registers of four, otherwise exactly the SSE2 form
// (see SpanCompositingVector.cpp), which takes the rest of the span. It runs
// only where the processor reports AVX2.
#include <immintrin.h>

#include "render/software/SpanCompositing.h"

namespace {

#define ZINTH_AVX2 __attribute__((target("avx2")))

// Bytes 6, 7, 14 and 15 of each 128-bit half of a compare mask: the alpha
// lanes of four pixels.
constexpr uint32_t kAlphaLaneBytesAvx2 = 0xC0C0C0C0u;

ZINTH_AVX2 inline __m256i saturateLanesAvx2(__m256i v) {
    return _mm256_sub_epi16(v, _mm256_subs_epu16(v, _mm256_set1_epi16(255)));
}

ZINTH_AVX2 inline __m256i overAvx2(__m256i source, __m256i destination) {
    const __m256i alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(source, 0xFF), 0xFF);
    const __m256i inverse = _mm256_sub_epi16(_mm256_set1_epi16(256), alpha);
    const __m256i scaled = _mm256_srli_epi16(_mm256_mullo_epi16(destination, inverse), 8);
    return _mm256_and_si256(_mm256_add_epi16(source, scaled), _mm256_set1_epi16(0xFF));
}

ZINTH_AVX2 inline uint32_t compareMaskAvx2(__m256i a, __m256i b) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi16(a, b)));
}

// Pixels 0..3 and 4..7 packed to bytes, in pixel order.
ZINTH_AVX2 inline __m256i packPixelsAvx2(__m256i first, __m256i second) {
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8);
}

ZINTH_AVX2 void overGroupOnto32Avx2(const RPixel* source, uint32_t* target) {
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 4));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i opaqueAlpha = _mm256_set1_epi16(255);
    const __m256i any = _mm256_or_si256(first, second);
    const bool bytes = compareMaskAvx2(_mm256_and_si256(any, _mm256_set1_epi16(static_cast<int16_t>(0xFF00))), zero) ==
                       0xFFFFFFFFu;
    // With every lane within a byte, the alphas are all 255 exactly when
    // their AND is; otherwise each alpha is compared.
    const uint32_t opaque = bytes ? compareMaskAvx2(_mm256_and_si256(first, second), opaqueAlpha)
                                  : compareMaskAvx2(first, opaqueAlpha) & compareMaskAvx2(second, opaqueAlpha);
    auto* out = reinterpret_cast<__m256i*>(target);
    if ((opaque & kAlphaLaneBytesAvx2) == kAlphaLaneBytesAvx2) {
        if (bytes)
            _mm256_storeu_si256(out, packPixelsAvx2(first, second));
        else
            _mm256_storeu_si256(out, packPixelsAvx2(saturateLanesAvx2(first), saturateLanesAvx2(second)));
        return;
    }
    if ((compareMaskAvx2(any, zero) & kAlphaLaneBytesAvx2) == kAlphaLaneBytesAvx2)
        return;
    // Target words 0..7 reordered as 0 1 4 5 2 3 6 7, so that unpacking each
    // 128-bit half gives pixels 0..3 and 4..7.
    const __m256i words = _mm256_permute4x64_epi64(_mm256_loadu_si256(out), 0xD8);
    _mm256_storeu_si256(out, packPixelsAvx2(overAvx2(first, _mm256_unpacklo_epi8(words, zero)),
                                            overAvx2(second, _mm256_unpackhi_epi8(words, zero))));
}

}  // namespace

ZINTH_AVX2 void compositeSpanOntoTarget32Avx2(uint32_t* target, const RPixel* source, int32_t count)
{
    int32_t i = 0;
    for (; i + 8 <= count; i += 8)
        overGroupOnto32Avx2(source + i, target + i);
    compositeSpanOntoTarget32Rest(target + i, source + i, count - i);
}
