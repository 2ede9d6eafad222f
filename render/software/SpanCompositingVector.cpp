// The SSE2 form of compositeSpanOver: per 16-bit lane
// D = (S + ((D x (256 - Sa)) >> 8)) & 0xFF, which equals the packed scalar
// form for premultiplied pixels. Groups whose source is wholly opaque are
// copied and wholly transparent ones skipped, as the scalar form does pixel
// by pixel.
#include <emmintrin.h>

#include "render/software/SpanCompositing.h"

namespace {

// Each pixel's alpha in all four of its lanes.
inline __m128i broadcastAlpha(__m128i pixels) {
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(pixels, 0xFF), 0xFF);
}

inline __m128i over(__m128i source, __m128i destination, __m128i alpha) {
    const __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(256), alpha);
    const __m128i scaled = _mm_srli_epi16(_mm_mullo_epi16(destination, inverse), 8);
    return _mm_and_si128(_mm_add_epi16(source, scaled), _mm_set1_epi16(0xFF));
}

// Composites N registers of two pixels each.
template <int N>
inline void overGroup(const RPixel* source, RPixel* destination) {
    __m128i s[N];
    __m128i a[N];
    __m128i opaque = _mm_set1_epi16(-1);
    __m128i anyAlpha = _mm_setzero_si128();
    for (int k = 0; k < N; ++k) {
        s[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source) + k);
        a[k] = broadcastAlpha(s[k]);
        opaque = _mm_and_si128(opaque, _mm_cmpeq_epi16(a[k], _mm_set1_epi16(255)));
        anyAlpha = _mm_or_si128(anyAlpha, a[k]);
    }
    auto* out = reinterpret_cast<__m128i*>(destination);
    if (_mm_movemask_epi8(opaque) == 0xFFFF) {
        for (int k = 0; k < N; ++k)
            _mm_storeu_si128(out + k, s[k]);
        return;
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(anyAlpha, _mm_setzero_si128())) == 0xFFFF)
        return;
    for (int k = 0; k < N; ++k)
        _mm_storeu_si128(out + k, over(s[k], _mm_loadu_si128(out + k), a[k]));
}

}  // namespace

void compositeSpanOverVector(const RPixel* source, RPixel* destination, int32_t count)
{
    int32_t i = 0;
    for (; i + 8 <= count; i += 8)
        overGroup<4>(source + i, destination + i);
    if (i + 4 <= count) {
        overGroup<2>(source + i, destination + i);
        i += 4;
    }
    compositeSpanOverScalar(source + i, destination + i, count - i);
}
