/*
 * Holds what the sound decoders share: binding to a record, neutral answers for operations a
 * decoder does not override, and conversion of 16-bit samples to floats. setup stores the record
 * and its data pointer before it calls the virtual initFormat, so a format's own start-up can use
 * both. decompressFloats pulls samples through the virtual decompress and passes them to
 * writeSampleFloats.
 */
#include "media/sound/decoders/CSoundDecomp.h"

#include "media/sound/decoders/SoundDataRecord.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void* CSoundDecomp::operator new(size_t size)
{
    return Krgc::systemAlloc(size, Krgc::kSystemAllocZero);
}

void CSoundDecomp::operator delete(void* pointer)
{
    Krgc::systemFree(pointer);
}

CSoundDecomp::CSoundDecomp() = default;

CSoundDecomp::~CSoundDecomp()
{
    Krgc::systemFreeIfSet(ownedBuffer);
    ownedBuffer = nullptr;
}

void CSoundDecomp::setup(SoundDataRecord* newRecord, bool reset, bool computeLength)
{
    record = newRecord;
    // Only the pointer is copied, so the record's bytes must stay in place while the decoder reads
    // them.
    data = newRecord->data;
    initFormat(newRecord, reset, computeLength);
}

void CSoundDecomp::restart(SoundDataRecord*) {}

int32_t CSoundDecomp::decompress(void*, int32_t)
{
    return 0;
}

int32_t CSoundDecomp::status()
{
    return 0;
}

int32_t CSoundDecomp::concealFrame(void*, int32_t)
{
    return 0;
}

int32_t CSoundDecomp::samplesRemaining()
{
    return kUnboundedFrames;
}

void CSoundDecomp::prepareRecord(SoundDataRecord*) {}

int32_t CSoundDecomp::activityLevel()
{
    return 100;
}

bool CSoundDecomp::containsInput(const uint8_t*, int32_t)
{
    return false;
}

void CSoundDecomp::initFormat(SoundDataRecord*, bool, bool) {}

int32_t CSoundDecomp::decompressFloats(uint8_t* out, int32_t frames, bool bigEndian)
{
    constexpr int32_t kBlockFrames = 1024;
    // Holds 1024 frames of at most two channels.
    int16_t block[2 * kBlockFrames];
    const int32_t channels = record ? record->channels() : 1;
    int32_t done = 0;
    while (done < frames) {
        const int32_t step = std::min(frames - done, kBlockFrames);
        // A negative answer counts as nothing delivered. A short answer does not end the loop,
        // only 0 does; 3000 frames normally go in steps of 1024, 1024 and 952.
        const int32_t got = std::clamp(decompress(block, step), 0, step);
        if (got == 0)
            break;
        writeSampleFloats(block, got * channels, out + int64_t{done} * channels * 4, bigEndian);
        done += got;
    }
    return done;
}

namespace {

constexpr float kSampleScale = 1.0f / 32768.0f;

template <bool kSwap>
uint32_t floatWord(int16_t sample)
{
    // The scale is a power of two, so no precision is lost: 16384 becomes 0.5, the word
    // 0x3F000000, or 0x0000003F when swapped.
    const uint32_t bits = std::bit_cast<uint32_t>(static_cast<float>(sample) * kSampleScale);
    return kSwap ? __builtin_bswap32(bits) : bits;
}

#if defined(__SSE2__)
// Four samples (sign-extended in 32-bit lanes) as float words.
template <bool kSwap>
__m128i floatWords(__m128i samples)
{
    __m128i words = _mm_castps_si128(_mm_mul_ps(_mm_cvtepi32_ps(samples), _mm_set1_ps(kSampleScale)));
    if constexpr (kSwap) {
        // The two halves of each word change places, then the two bytes of
        // each half.
        words = _mm_shufflehi_epi16(_mm_shufflelo_epi16(words, 0xB1), 0xB1);
        words = _mm_or_si128(_mm_slli_epi16(words, 8), _mm_srli_epi16(words, 8));
    }
    return words;
}
#endif

template <bool kSwap>
void writeFloatWords(const int16_t* samples, int32_t count, uint8_t* out)
{
    int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= count; i += 8) {
        const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i));
        // Pairing each sample with itself puts it in the upper half of a 32-bit lane, and the
        // arithmetic shift brings it down with its sign: 0xFFFE becomes 0xFFFEFFFE, then
        // 0xFFFFFFFE.
        const __m128i low = _mm_srai_epi32(_mm_unpacklo_epi16(eight, eight), 16);
        const __m128i high = _mm_srai_epi32(_mm_unpackhi_epi16(eight, eight), 16);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), floatWords<kSwap>(low));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i + 16), floatWords<kSwap>(high));
    }
#endif
    for (; i < count; ++i) {
        const uint32_t bits = floatWord<kSwap>(samples[i]);
        std::memcpy(out + 4 * i, &bits, 4);
    }
}

}  // namespace

void CSoundDecomp::writeSampleFloats(const int16_t* samples, int32_t count, uint8_t* out, bool bigEndian)
{
    if (bigEndian != (std::endian::native == std::endian::big))
        writeFloatWords<true>(samples, count, out);
    else
        writeFloatWords<false>(samples, count, out);
}

void CSoundDecomp::resamplerSetup(double, double, int32_t) {}

void CSoundDecomp::historyEntry(const float*, float* left, float* right) const
{
    // 32 divides 2^32, so the slots keep their sequence when ringIndex wraps.
    const float* pair = ring[ringIndex % kRingEntries];
    *left = pair[0];
    *right = pair[1];
}
