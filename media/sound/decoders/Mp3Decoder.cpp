#include "media/sound/decoders/Mp3Decoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

class LockScope {
public:
    explicit LockScope(PlatformCriticalSection& lock) : m_lock(lock) { m_lock.enter(); }
    ~LockScope() { m_lock.leave(); }
    LockScope(const LockScope&) = delete;
    LockScope& operator=(const LockScope&) = delete;

private:
    PlatformCriticalSection& m_lock;
};

bool startsWithSyncWord(const uint8_t* at, const uint8_t* end)
{
    return end - at >= 4 && at[0] == 0xFF && (at[1] & 0xE0) == 0xE0;
}

// Moves a pointer that lies in [oldBlock, oldBlock + length] by its offset,
// computed on integers: pointers of different blocks are never compared.
const uint8_t* moved(const uint8_t* pointer, uintptr_t oldBlock, uintptr_t length, const uint8_t* newBlock)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(pointer);
    if (!pointer || at < oldBlock || at - oldBlock > length)
        return pointer;
    return newBlock + (at - oldBlock);
}

#if defined(__SSE2__)
// convertSample on four samples at once; the pack that follows saturates.
inline __m128i roundedShift(__m128i samples)
{
    return _mm_add_epi32(_mm_srai_epi32(samples, 13), _mm_and_si128(_mm_srli_epi32(samples, 12), _mm_set1_epi32(1)));
}

inline __m128i loadFour(const mad_fixed_t* samples)
{
    return roundedShift(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples)));
}
#endif

}  // namespace

Mp3Decoder::Mp3Decoder()
{
    // The library states start zero-filled: a decode before the first reset
    // finds no buffer and asks for data.
    std::memset(static_cast<void*>(&madFrame), 0, sizeof madFrame);
    std::memset(static_cast<void*>(&madStream), 0, sizeof madStream);
    std::memset(static_cast<void*>(&madSynth), 0, sizeof madSynth);
}

Mp3Decoder::~Mp3Decoder()
{
    finish();
}

void Mp3Decoder::finish()
{
    // The library allocates its overlap and reservoir buffers on first use,
    // also on zero-filled states that were never prepared; both finishes
    // are safe on either.
    if (prepared || madFrame.overlap || madStream.main_data) {
        mad_frame_finish(&madFrame);
        mad_stream_finish(&madStream);
    }
    prepared = false;
    std::free(joinBuffer);
    std::free(tailBuffer);
    joinBuffer = nullptr;
    tailBuffer = nullptr;
}

void Mp3Decoder::reset()
{
    finish();
    {
        LockScope scope(lock);
        mad_stream_init(&madStream);
    }
    mad_frame_init(&madFrame);
    mad_synth_init(&madSynth);
    prepared = true;
    std::free(joinBuffer);
    std::free(tailBuffer);
    joinBuffer = nullptr;
    tailBuffer = nullptr;
    state = 0;
    deliveredFrames = 0;
    availableFrames = 0;
    tailLength = 0;
    tailAtFrame = false;
    closingBuffer = false;
}

void Mp3Decoder::handOver(const uint8_t* buffer, int32_t length, bool synchronised)
{
    LockScope scope(lock);
    mad_stream_buffer(&madStream, buffer, static_cast<unsigned long>(length));
    // The next header is searched for from the start of the buffer and
    // accepted only when another header follows its frame.
    if (!synchronised)
        madStream.sync = 0;
    closingBuffer = synchronised;
}

int32_t Mp3Decoder::feed(int32_t length, const uint8_t* bytes)
{
    if (length <= 0) {
        tailLength = 0;
        return 0;
    }
    if (tailLength > 0) {
        const size_t joined = static_cast<size_t>(int64_t{tailLength} + length);
        auto* buffer = static_cast<uint8_t*>(std::malloc(joined));
        if (!buffer)
            return 0;
        std::memcpy(buffer, tailBuffer, static_cast<size_t>(tailLength));
        std::memcpy(buffer + tailLength, bytes, static_cast<size_t>(length));
        // The library may still point into the previous join: free it only
        // once the new one is handed over.
        uint8_t* previous = joinBuffer;
        joinBuffer = buffer;
        handOver(buffer, static_cast<int32_t>(std::min<size_t>(joined, INT32_MAX)), false);
        std::free(previous);
    } else {
        handOver(bytes, length, false);
    }
    tailLength = 0;
    return length;
}

bool Mp3Decoder::finishInput()
{
    if (closingBuffer || tailLength <= 0 || !tailAtFrame)
        return false;
    const size_t length = static_cast<size_t>(tailLength) + MAD_BUFFER_GUARD;
    auto* buffer = static_cast<uint8_t*>(std::calloc(length, 1));
    if (!buffer)
        return false;
    std::memcpy(buffer, tailBuffer, static_cast<size_t>(tailLength));
    uint8_t* previous = joinBuffer;
    joinBuffer = buffer;
    // Left synchronised: the frame at the start is taken without a header
    // after it, the zero bytes standing for the library's guard.
    handOver(buffer, static_cast<int32_t>(length), true);
    std::free(previous);
    return true;
}

bool Mp3Decoder::keepTail(const uint8_t* start, bool atFrame)
{
    const uint8_t* end = madStream.bufend;
    int64_t n = end - start;
    if (!atFrame && n > kMaxFramelessTail) {
        start = end - kMaxFramelessTail;
        n = kMaxFramelessTail;
    }
    if (n <= 0) {
        tailLength = 0;
        return true;
    }
    std::free(tailBuffer);
    tailBuffer = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(n)));
    if (!tailBuffer) {
        tailLength = 0;
        return false;
    }
    std::memcpy(tailBuffer, start, static_cast<size_t>(n));
    tailLength = static_cast<int32_t>(n);
    tailAtFrame = atFrame;
    return true;
}

int16_t Mp3Decoder::convertSample(mad_fixed_t sample)
{
    // (sample + 4096) >> 13 without the sum, which could overflow: the
    // quotient plus the bit below it.
    const int32_t rounded = (sample >> 13) + ((sample >> 12) & 1);
    return static_cast<int16_t>(std::clamp(rounded, -32768, 32767));
}

int32_t Mp3Decoder::deliver(int16_t* out, int32_t outBytes)
{
    const int channels = madSynth.pcm.channels == 2 ? 2 : 1;
    const int32_t n = std::max(std::min(outBytes / (2 * channels), availableFrames - deliveredFrames), 0);
    const mad_fixed_t* left = madSynth.pcm.samples[0] + deliveredFrames;
    const mad_fixed_t* right = madSynth.pcm.samples[1] + deliveredFrames;
    int32_t i = 0;
    if (channels == 2) {
#if defined(__SSE2__)
        for (; i + 4 <= n; i += 4) {
            const __m128i l = loadFour(left + i);
            const __m128i r = loadFour(right + i);
            const __m128i pairs = _mm_packs_epi32(_mm_unpacklo_epi32(l, r), _mm_unpackhi_epi32(l, r));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), pairs);
        }
#endif
        for (; i < n; ++i) {
            out[2 * i] = convertSample(left[i]);
            out[2 * i + 1] = convertSample(right[i]);
        }
    } else {
#if defined(__SSE2__)
        for (; i + 8 <= n; i += 8) {
            const __m128i samples = _mm_packs_epi32(loadFour(left + i), loadFour(left + i + 4));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), samples);
        }
#endif
        for (; i < n; ++i)
            out[i] = convertSample(left[i]);
    }
    deliveredFrames += n;
    return n * 2 * channels;
}

int32_t Mp3Decoder::decode(int16_t* out, int32_t outBytes, int32_t* written, int32_t* sampleRate,
                           int32_t* channels)
{
    *written = 0;
    if (state == 0) {
        state = 1;
        return kNeedsData;
    }
    if (deliveredFrames < availableFrames) {
        *written = deliver(out, outBytes);
    } else {
        if (closingBuffer && madStream.next_frame && madStream.bufend - madStream.next_frame <= MAD_BUFFER_GUARD)
            return kNeedsData;  // the closing frame is out: the stream has ended
        mad_header header;
        const bool wasSynchronised = madStream.sync != 0;
        for (;;) {
            if (mad_header_decode(&header, &madStream) == 0)
                break;
            const mad_error error = madStream.error;
            if (closingBuffer)
                return kNeedsData;  // no frame at the end after all; the tail stays kept
            if (error == MAD_ERROR_BUFLEN) {
                // Keep what is left from the frame being decoded: the place
                // where the next header is expected in a synchronised stream,
                // a header the search found whose frame does not fit yet, or
                // else the buffer's start (no frame found since the hand-over).
                const uint8_t* start = madStream.buffer;
                bool atFrame = false;
                if (wasSynchronised) {
                    start = madStream.next_frame;
                    atFrame = startsWithSyncWord(start, madStream.bufend);
                } else if (madStream.next_frame == madStream.this_frame &&
                           startsWithSyncWord(madStream.this_frame, madStream.bufend)) {
                    start = madStream.this_frame;
                    atFrame = true;
                }
                if (!start)
                    return kNeedsData;
                return keepTail(start, atFrame) ? kNeedsData : kNoOutput;
            }
            if (error == MAD_ERROR_BUFPTR)
                return kNeedsData;
            // While searching, an invalid candidate is passed over: the
            // library has moved one byte past it already.
            if (!wasSynchronised && MAD_RECOVERABLE(error))
                continue;
            return kFailed;
        }
        if (closingBuffer)
            tailLength = 0;
        *sampleRate = static_cast<int32_t>(header.samplerate);
        *channels = header.mode == MAD_MODE_SINGLE_CHANNEL ? 1 : 2;
        madFrame.header = header;
        if (mad_frame_decode(&madFrame, &madStream) == -1 && !MAD_RECOVERABLE(madStream.error)) {
            // The library retries the same frame at the next call.
            if (outBytes > 0)
                std::memset(out, 0, static_cast<size_t>(outBytes));
            return kOk;
        }
        // A damaged frame is synthesised from what the frame state holds.
        mad_synth_frame(&madSynth, &madFrame);
        availableFrames = madSynth.pcm.length;
        deliveredFrames = 0;
        if (availableFrames == 0)
            return kNoOutput;
        *written = deliver(out, outBytes);
    }
    if (deliveredFrames >= availableFrames) {
        deliveredFrames = 0;
        availableFrames = 0;
    }
    return kOk;
}

bool Mp3Decoder::containsInput(const uint8_t* block, int32_t length)
{
    uintptr_t start;
    uintptr_t end;
    {
        LockScope scope(lock);
        start = reinterpret_cast<uintptr_t>(madStream.buffer);
        end = reinterpret_cast<uintptr_t>(madStream.bufend);
    }
    const uintptr_t base = reinterpret_cast<uintptr_t>(block);
    return madStream.buffer && start >= base && end <= base + static_cast<uintptr_t>(std::max(length, 0));
}

void Mp3Decoder::rebaseInput(const uint8_t* oldBlock, int32_t oldLength, const uint8_t* newBlock)
{
    const uintptr_t base = reinterpret_cast<uintptr_t>(oldBlock);
    const uintptr_t length = static_cast<uintptr_t>(std::max(oldLength, 0));
    {
        LockScope scope(lock);
        const uintptr_t start = reinterpret_cast<uintptr_t>(madStream.buffer);
        const uintptr_t end = reinterpret_cast<uintptr_t>(madStream.bufend);
        if (!madStream.buffer || start < base || end > base + length)
            return;
        madStream.buffer = newBlock + (start - base);
        madStream.bufend = newBlock + (end - base);
    }
    madStream.this_frame = moved(madStream.this_frame, base, length, newBlock);
    madStream.next_frame = moved(madStream.next_frame, base, length, newBlock);
    madStream.ptr.byte = moved(madStream.ptr.byte, base, length, newBlock);
}
