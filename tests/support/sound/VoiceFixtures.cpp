/*
 * Makes speech-like test signals, runs them through the Nellymoser and Speex codecs and measures
 * how well two signals match. A chirp goes into an encoder, the resulting blocks or packets go to
 * a decoder, and bestCorrelation compares the output with the input while allowing for codec
 * delay. No state is kept between calls: each codec call creates its own encoder or decoder and
 * releases it. When a codec cannot be created, the result is empty.
 */
#include "tests/support/sound/VoiceFixtures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <speex/speex.h>

#include "media/sound/decoders/NellyCodecKit.h"

namespace soundtest {

std::vector<int16_t> voiceChirp(int32_t rate, int64_t frames, double from, double to, double amplitude)
{
    std::vector<int16_t> out(static_cast<size_t>(frames));
    // The phase is summed step by step, not computed as frequency times time, so the tone stays
    // continuous while its frequency changes.
    double phase = 0.0;
    for (int64_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        // One glide up and down a second; four syllables a second.
        const double glide = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * t);
        // From 200 to 1000 Hz, the glide is 0 at t = 0 (200 Hz), 0.5 at a quarter second (600 Hz)
        // and 1 at half a second (1000 Hz).
        const double frequency = from + (to - from) * glide;
        phase += 2.0 * std::numbers::pi * frequency / rate;
        // Swings between 0.1 and 1.0, so the signal never fades out fully between syllables.
        const double syllable = 0.55 - 0.45 * std::cos(2.0 * std::numbers::pi * 4.0 * t);
        const double value = amplitude * syllable * (std::sin(phase) + 0.3 * std::sin(2.0 * phase));
        // The added harmonic can lift the sum above the amplitude. The clamp keeps the value in
        // the 16-bit range, outside which the cast would be undefined.
        out[static_cast<size_t>(i)] = static_cast<int16_t>(std::clamp(value, -32767.0, 32767.0));
    }
    return out;
}

std::vector<uint8_t> encodeNellymoser(std::span<const int16_t> pcm)
{
    std::vector<uint8_t> out;
    nelly::EncoderContext* encoder = nullptr;
    if (nelly::initEncoder(&encoder) != nelly::kOk)
        return out;
    int16_t block[nelly::kBlockSamples];
    uint8_t code[nelly::kBlockBytes];
    for (size_t start = 0; start < pcm.size(); start += nelly::kBlockSamples) {
        const size_t count = std::min<size_t>(nelly::kBlockSamples, pcm.size() - start);
        // Clearing the block first gives the padding: 300 samples make two blocks, the second with
        // 44 samples and 212 zeros.
        std::fill(std::begin(block), std::end(block), int16_t{0});
        std::copy_n(pcm.begin() + static_cast<std::ptrdiff_t>(start), count, block);
        // Code bytes are kept only when the encoder reports a finished block with 1.
        if (nelly::encodeBlock(encoder, block, code) == 1)
            out.insert(out.end(), std::begin(code), std::end(code));
    }
    // The encoder holds back a block, which comes out on release; without this the end of the
    // sound would be lost.
    if (nelly::releaseEncoder(&encoder, code))
        out.insert(out.end(), std::begin(code), std::end(code));
    return out;
}

std::vector<std::vector<uint8_t>> encodeSpeexWideband(std::span<const int16_t> pcm, int quality, int framesPerPacket)
{
    std::vector<std::vector<uint8_t>> packets;
    void* state = speex_encoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
    if (!state)
        return packets;
    speex_encoder_ctl(state, SPEEX_SET_QUALITY, &quality);
    int frameSize = 0;
    speex_encoder_ctl(state, SPEEX_GET_FRAME_SIZE, &frameSize);
    SpeexBits bits;
    speex_bits_init(&bits);
    std::vector<int16_t> frame(static_cast<size_t>(frameSize));
    char buffer[2000];
    // Two 320-sample frames make a packet of 640 samples. A framesPerPacket below 1 counts as 1,
    // which also keeps the loop advancing.
    const size_t packetSamples = static_cast<size_t>(frameSize) * static_cast<size_t>(std::max(framesPerPacket, 1));
    for (size_t start = 0; start < pcm.size(); start += packetSamples) {
        // Only the bit buffer starts afresh for each packet; the encoder state runs on, as the
        // codec predicts from earlier frames.
        speex_bits_reset(&bits);
        for (size_t at = start; at < start + packetSamples; at += static_cast<size_t>(frameSize)) {
            const size_t count = at < pcm.size() ? std::min<size_t>(static_cast<size_t>(frameSize), pcm.size() - at) : 0;
            std::fill(frame.begin(), frame.end(), int16_t{0});
            // With 700 samples and two frames a packet, the last frame starts at 960, past the
            // end. Its count is 0, and the min keeps the iterator within the input, so the frame
            // is pure silence.
            std::copy_n(pcm.begin() + static_cast<std::ptrdiff_t>(std::min(at, pcm.size())), count, frame.begin());
            speex_encode_int(state, frame.data(), &bits);
        }
        const int bytes = speex_bits_write(&bits, buffer, sizeof buffer);
        packets.emplace_back(buffer, buffer + bytes);
    }
    speex_bits_destroy(&bits);
    speex_encoder_destroy(state);
    return packets;
}

std::vector<int16_t> decodeSpeexWideband(const std::vector<std::vector<uint8_t>>& packets, int framesPerPacket)
{
    std::vector<int16_t> out;
    void* state = speex_decoder_init(speex_lib_get_mode(SPEEX_MODEID_WB));
    if (!state)
        return out;
    int enhance = 1;
    speex_decoder_ctl(state, SPEEX_SET_ENH, &enhance);
    SpeexBits bits;
    speex_bits_init(&bits);
    int16_t frame[320];
    for (const auto& packet : packets) {
        speex_bits_read_from(&bits, reinterpret_cast<const char*>(packet.data()), static_cast<int>(packet.size()));
        for (int f = 0; f < framesPerPacket; ++f) {
            // A frame that libspeex cannot decode adds no samples, so the output gets shorter and
            // is not filled with silence.
            if (speex_decode_int(state, &bits, frame) == 0)
                out.insert(out.end(), std::begin(frame), std::end(frame));
        }
    }
    speex_bits_destroy(&bits);
    speex_decoder_destroy(state);
    return out;
}

Correlation bestCorrelation(std::span<const int16_t> a, std::span<const int16_t> b, int32_t maxLag)
{
    Correlation best;
    // Lower than any correlation can be, so the first lag tried always replaces it. It stays at -2
    // with lag 0 when b is empty or maxLag is negative.
    best.value = -2.0;
    for (int32_t lag = 0; lag <= maxLag; ++lag) {
        if (static_cast<size_t>(lag) >= b.size())
            break;
        // Only the overlap is compared: two signals of 1000 samples at lag 100 use 900 of them.
        const size_t length = std::min(a.size(), b.size() - static_cast<size_t>(lag));
        double ab = 0.0;
        double aa = 0.0;
        double bb = 0.0;
        for (size_t i = 0; i < length; ++i) {
            const double x = a[i];
            const double y = b[i + static_cast<size_t>(lag)];
            ab += x * y;
            aa += x * x;
            bb += y * y;
        }
        // Silence on either side counts as 0, which avoids a division by zero.
        const double value = (aa > 0.0 && bb > 0.0) ? ab / std::sqrt(aa * bb) : 0.0;
        // The strict comparison keeps the smallest lag among equal values. If b is a delayed by 5
        // samples, the best value is about 1 at lag 5.
        if (value > best.value) {
            best.value = value;
            best.lag = lag;
        }
    }
    return best;
}

}  // namespace soundtest
