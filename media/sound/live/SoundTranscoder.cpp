#include "media/sound/live/SoundTranscoder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "media/sound/decoders/CSoundDecomp.h"
#include "media/sound/decoders/SoundDecoderFactory.h"
#include "player/foundation/platform/WKMessage.h"

namespace {

// Output formats: uncompressed native 16-bit mono at 22050 and 11025 Hz.
constexpr uint8_t kPcm22k = 0x0A;
constexpr uint8_t kPcm11k = 0x06;
// Speex: at most 3528 decoded samples of 16 kHz, 7056 bytes, stretched to
// 22050 Hz.
constexpr int32_t kSpeexMaxSamples = 3528;
constexpr int32_t kSpeexMaxBytes = kSpeexMaxSamples * 2;
constexpr int32_t kNellyBlockBytes = 64;
constexpr int32_t kNellyBlockSamples = 256;
// 256 samples of 8 kHz are 352 of 11025 Hz, and of 16 kHz 352 of 22050 Hz.
constexpr int32_t kNellyBlockOutput = 352;

bool transcodes(uint8_t formatByte)
{
    const int32_t code = formatByte & 0xF0;
    return code == SoundDataRecord::kFormatNelly16k || code == SoundDataRecord::kFormatNelly8k ||
           code == SoundDataRecord::kFormatSpeex;
}

}  // namespace

void resampleLinear(int16_t* samples, int32_t n, int32_t m)
{
    if (!samples || n < 1 || m <= n)
        return;
    const int16_t last = samples[n - 1];
    const double ratio = static_cast<double>(m) / static_cast<double>(n);
    for (int32_t k = m - 2; k >= 2; --k) {
        const double x = k / ratio;
        const int32_t i = static_cast<int32_t>(x);
        // A single input sample has no right neighbour: it is repeated.
        const int32_t right = i + 1 < n ? samples[i + 1] : samples[i];
        samples[k] = static_cast<int16_t>(samples[i] + static_cast<int32_t>((x - i) * (right - samples[i])));
    }
    samples[m - 1] = last;
}

SoundTranscoder::SoundTranscoder(SoundDecoderServices* player) : player(player) {}

SoundTranscoder::~SoundTranscoder()
{
    delete decoder;
}

WKMessage* SoundTranscoder::transcode(WKMessage* message)
{
    if (!message)
        return message;
    const uint32_t length = std::min(message->dataSize(), message->capacity());
    if (length < 1 || !transcodes(message->data()[0]))
        return message;
    const uint8_t formatByte = message->data()[0];
    const int32_t messageCodec = formatByte & 0xF0;
    if (decoder && codec != messageCodec) {
        delete decoder;
        decoder = nullptr;
    }
    if (!decoder) {
        record = SoundDataRecord::initial();
        record.flags = formatByte;
        decoder = createSoundDecompressor(player, messageCodec);
        codec = messageCodec;
        if (decoder)
            decoder->setup(&record, true, true);
    }
    if (!decoder)
        return message;
    WKMessage* output = message->copyTo(nullptr);
    if (!output)
        return message;
    const uint8_t* encoded = message->data() + 1;
    const int32_t encodedBytes = static_cast<int32_t>(length - 1);
    record.flags = formatByte;
    std::vector<int16_t> samples;
    int32_t produced = 0;
    uint8_t outputFormat = kPcm22k;
    if (messageCodec == SoundDataRecord::kFormatSpeex) {
        if (!output->resize(1 + kSpeexMaxBytes)) {
            deleteMessage(output);
            return message;
        }
        record.data = const_cast<uint8_t*>(encoded);
        record.byteLength = encodedBytes;
        decoder->setup(&record, false, false);
        samples.assign(static_cast<size_t>(kSpeexMaxSamples) * 22050 / 16000 + 1, 0);
        const int32_t n = std::max(decoder->decompress(samples.data(), kSpeexMaxSamples), 0);
        produced = static_cast<int32_t>(int64_t{n} * 22050 / 16000);
        resampleLinear(samples.data(), n, produced);
    } else {
        const int32_t blocks = encodedBytes / kNellyBlockBytes;
        produced = kNellyBlockOutput * blocks;
        outputFormat = messageCodec == SoundDataRecord::kFormatNelly16k ? kPcm22k : kPcm11k;
        record.sampleCount = kNellyBlockSamples * blocks;
        record.byteLength = kNellyBlockBytes * blocks;
        record.data = const_cast<uint8_t*>(encoded);
        decoder->setup(&record, false, true);
        samples.assign(static_cast<size_t>(produced) + 1, 0);
        const int32_t n = std::max(decoder->decompress(samples.data(), kNellyBlockSamples * blocks), 0);
        resampleLinear(samples.data(), n, produced);
    }
    // The body holds the format byte and the samples; a body that cannot
    // grow to that passes the input on as it came.
    if (!output->resize(1 + 2 * static_cast<uint32_t>(produced))) {
        deleteMessage(output);
        return message;
    }
    output->data()[0] = outputFormat;
    std::memcpy(output->data() + 1, samples.data(), static_cast<size_t>(produced) * sizeof(int16_t));
    record.data = nullptr;
    record.byteLength = 0;
    deleteMessage(message);
    return output;
}
