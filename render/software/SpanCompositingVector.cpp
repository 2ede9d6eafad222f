// The SSE2 forms of normal compositing: per 16-bit lane
// D = (S + ((D x (256 - Sa)) >> 8)) & 0xFF, which equals the packed scalar
// form for premultiplied pixels. Groups whose source is wholly opaque are
// copied and wholly transparent ones skipped, as the scalar form does pixel
// by pixel. Onto a 32-bit target the read, the compositing and the write of
// compositeSpanOntoTarget are done in one pass, in the same groups.
#include <emmintrin.h>

#include <cassert>

#include "render/software/SpanCompositing.h"
#include "render/software/TargetFormats.h"
#include "render/software/VectorLanes.h"

namespace {

inline __m128i over(__m128i source, __m128i destination, __m128i alpha) {
    const __m128i inverse = _mm_sub_epi16(_mm_set1_epi16(256), alpha);
    const __m128i scaled = _mm_srli_epi16(_mm_mullo_epi16(destination, inverse), 8);
    return _mm_and_si128(_mm_add_epi16(source, scaled), _mm_set1_epi16(0xFF));
}

enum class GroupAlpha { kOpaque, kTransparent, kMixed };

// Bytes 6, 7, 14 and 15 of a compare mask: the two alpha lanes of a register.
constexpr int kAlphaLaneBytes = 0xC0C0;

// A group of N registers of two source pixels each, and what its alphas say.
template <int N>
struct SourceGroup {
    __m128i pixels[N];
    GroupAlpha kind;
    // Every lane of the group lies within 0..255.
    bool bytes;

    explicit SourceGroup(const RPixel* source)
    {
        __m128i all = _mm_set1_epi16(-1);
        __m128i any = _mm_setzero_si128();
#pragma GCC unroll 4
        for (int k = 0; k < N; ++k) {
            pixels[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source) + k);
            all = _mm_and_si128(all, pixels[k]);
            any = _mm_or_si128(any, pixels[k]);
        }
        const __m128i zero = _mm_setzero_si128();
        const __m128i high = _mm_and_si128(any, _mm_set1_epi16(static_cast<int16_t>(0xFF00)));
        bytes = _mm_movemask_epi8(_mm_cmpeq_epi16(high, zero)) == 0xFFFF;
        // With every lane within a byte, the alphas are all 255 exactly when
        // their AND is; otherwise each alpha is compared.
        __m128i opaque;
        if (bytes) [[likely]] {
            opaque = _mm_cmpeq_epi16(all, _mm_set1_epi16(255));
        } else {
            opaque = _mm_set1_epi16(-1);
            for (int k = 0; k < N; ++k)
                opaque = _mm_and_si128(opaque, _mm_cmpeq_epi16(pixels[k], _mm_set1_epi16(255)));
        }
        if ((_mm_movemask_epi8(opaque) & kAlphaLaneBytes) == kAlphaLaneBytes)
            kind = GroupAlpha::kOpaque;
        else if ((_mm_movemask_epi8(_mm_cmpeq_epi16(any, zero)) & kAlphaLaneBytes) == kAlphaLaneBytes)
            kind = GroupAlpha::kTransparent;
        else
            kind = GroupAlpha::kMixed;
    }
};

// Composites N registers of two pixels each onto 8-byte pixels.
template <int N>
inline void overGroup(const RPixel* source, RPixel* destination) {
    const SourceGroup<N> group(source);
    auto* out = reinterpret_cast<__m128i*>(destination);
    if (group.kind == GroupAlpha::kTransparent)
        return;
#pragma GCC unroll 4
    for (int k = 0; k < N; ++k) {
        const __m128i result =
            group.kind == GroupAlpha::kOpaque
                ? group.pixels[k]
                : over(group.pixels[k], _mm_loadu_si128(out + k), broadcastAlpha(group.pixels[k]));
        _mm_storeu_si128(out + k, result);
    }
}

// Composites N registers of two pixels each onto 32-bit target pixels: the
// target read into lanes, composited, and written back as the 32-bit writer
// writes pairs.
template <int N>
inline void overGroupOnto32(const RPixel* source, uint32_t* target) {
    static_assert(N % 2 == 0);
    const SourceGroup<N> group(source);
    auto* out = reinterpret_cast<__m128i*>(target);
    if (group.kind == GroupAlpha::kTransparent)
        return;
    const __m128i zero = _mm_setzero_si128();
#pragma GCC unroll 2
    for (int k = 0; k < N; k += 2) {
        __m128i first = group.pixels[k];
        __m128i second = group.pixels[k + 1];
        if (group.kind == GroupAlpha::kOpaque) {
            if (!group.bytes) {
                first = saturateLanes(first);
                second = saturateLanes(second);
            }
        } else {
            const __m128i words = _mm_loadu_si128(out + k / 2);
            first = over(first, _mm_unpacklo_epi8(words, zero), broadcastAlpha(first));
            second = over(second, _mm_unpackhi_epi8(words, zero), broadcastAlpha(second));
        }
        _mm_storeu_si128(out + k / 2, _mm_packus_epi16(first, second));
    }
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

void compositeSpanOntoTarget32Rest(uint32_t* target, const RPixel* source, int32_t count)
{
    assert(count >= 0 && count < 8);
    int32_t i = 0;
    if (count >= 4) {
        overGroupOnto32<2>(source, target);
        i = 4;
    }
    // The last pixels as compositeSpanOverScalar and the writer take them.
    RPixel rest[3];
    const int32_t left = count - i;
    pixelsUnpack32(rest, target + i, left);
    compositeSpanOverScalar(source + i, rest, left);
    spanWrite32Pairs(target + i, rest, left, 0);
}

void compositeSpanOntoTarget32Vector(uint32_t* target, const RPixel* source, int32_t count)
{
    int32_t i = 0;
    for (; i + 8 <= count; i += 8)
        overGroupOnto32<4>(source + i, target + i);
    compositeSpanOntoTarget32Rest(target + i, source + i, count - i);
}
