// Real use: audio messages of every codec a stream carries, made at test
// time with real encoders, arrive at the pace they were recorded with up to
// 200 ms of network jitter and a pause between two talk spurts. The device
// keeps real time on the injected clock. The recording must hold every
// message's audio, in order: the source is a rising chirp, so its pitch
// must rise through the recording, and its length must be the stream's,
// less at most what catch-up removes.

#include "tests/media/sound/live/SpeakerFixture.h"

#include <cmath>
#include <functional>
#include <random>

#include "tests/support/sound/AudioFixtures.h"
#include "tests/support/sound/VoiceFixtures.h"

namespace speakertest {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Mono samples whose frequency rises linearly from f0 to f1.
std::vector<int16_t> risingChirp(int32_t rate, int64_t frames, double f0, double f1, double amplitude)
{
    std::vector<int16_t> out(static_cast<size_t>(frames));
    double phase = 0;
    for (int64_t i = 0; i < frames; ++i) {
        const double f = f0 + (f1 - f0) * static_cast<double>(i) / static_cast<double>(frames);
        phase += 2 * kPi * f / rate;
        out[static_cast<size_t>(i)] = static_cast<int16_t>(amplitude * std::sin(phase));
    }
    return out;
}

struct Stream {
    const char* name;
    uint8_t formatByte;
    int32_t sourceRate;  // rate of the source samples
    int32_t deviceRate;
    std::vector<std::vector<uint8_t>> bodies;
    int32_t messageMs;
    int64_t sourceFrames;
    int channels = 1;  // of the device's output
};

std::vector<uint8_t> bytesOf(std::span<const int16_t> samples)
{
    const auto* begin = reinterpret_cast<const uint8_t*>(samples.data());
    return std::vector<uint8_t>(begin, begin + samples.size() * sizeof(int16_t));
}

constexpr double kSeconds = 3.0;

Stream pcmStream()
{
    Stream s{"pcm 22 kHz", 0x3A, 22050, 22050, {}, 1024 * 1000 / 22050, 0};
    const auto pcm = risingChirp(22050, static_cast<int64_t>(kSeconds * 22050), 300, 1500, 9000);
    for (size_t at = 0; at + 1024 <= pcm.size(); at += 1024)
        s.bodies.push_back(bytesOf(std::span<const int16_t>(pcm.data() + at, 1024)));
    s.sourceFrames = static_cast<int64_t>(s.bodies.size()) * 1024;
    return s;
}

Stream nellyStream(uint8_t formatByte, int32_t rate, int blocks)
{
    Stream s{formatByte == 0x52 ? "nellymoser 8 kHz" : "nellymoser 16 kHz", formatByte, rate, rate, {},
             blocks * 256 * 1000 / rate, 0};
    const auto pcm = risingChirp(rate, static_cast<int64_t>(kSeconds * rate), 300, 1500, 9000);
    const std::vector<uint8_t> encoded = soundtest::encodeNellymoser(pcm);
    const size_t bytes = static_cast<size_t>(blocks) * 64;
    for (size_t at = 0; at + bytes <= encoded.size() && s.bodies.size() * blocks * 256 < pcm.size(); at += bytes)
        s.bodies.emplace_back(encoded.begin() + static_cast<std::ptrdiff_t>(at),
                              encoded.begin() + static_cast<std::ptrdiff_t>(at + bytes));
    s.sourceFrames = static_cast<int64_t>(s.bodies.size()) * blocks * 256;
    return s;
}

Stream speexStream()
{
    Stream s{"speex wideband", 0xB2, 16000, 16000, {}, 40, 0};
    const auto pcm = risingChirp(16000, static_cast<int64_t>(kSeconds * 16000), 300, 1500, 9000);
    s.bodies = soundtest::encodeSpeexWideband(pcm, 8, 2);
    s.sourceFrames = static_cast<int64_t>(s.bodies.size()) * 640;
    return s;
}

Stream mp3Stream()
{
    Stream s{"mp3 22 kHz", 0x2A, 22050, 22050, {}, 0, 0};
    const auto pcm = risingChirp(22050, static_cast<int64_t>(kSeconds * 22050), 300, 1500, 9000);
    soundtest::Mp3Options options;
    options.rate = 22050;
    options.channels = 1;
    options.bitrateKbps = 64;
    // One frame a message, each decodable on its own: the decoder does not
    // carry the bit reservoir from one message to the next.
    options.bitReservoir = false;
    const soundtest::EncodedAudio encoded = soundtest::encodeMp3(pcm, options);
    s.bodies = encoded.packets;
    s.messageMs = encoded.frameSize > 0 ? encoded.frameSize * 1000 / 22050 : 26;
    s.sourceFrames = static_cast<int64_t>(s.bodies.size()) * std::max(encoded.frameSize, 1);
    return s;
}

// SWF ADPCM as a stream carries it: one encoder packet a message, each
// opening with its code size, 4096 frames per channel (the encoder pads the
// last one with silence).
Stream adpcmStream(uint8_t formatByte, int32_t rate, int channels)
{
    Stream s{channels == 2 ? "adpcm 44.1 kHz stereo" : "adpcm 44.1 kHz", formatByte, rate, rate, {},
             4096 * 1000 / rate, 0};
    const auto mono = risingChirp(rate, static_cast<int64_t>(kSeconds * rate), 300, 1500, 9000);
    std::vector<int16_t> pcm;
    for (int16_t sample : mono)
        pcm.insert(pcm.end(), static_cast<size_t>(channels), sample);
    const soundtest::EncodedAudio encoded = soundtest::encodeAdpcmSwf(pcm, rate, channels);
    s.bodies = encoded.packets;
    s.sourceFrames = static_cast<int64_t>(s.bodies.size()) * 4096;
    s.channels = channels;
    return s;
}

// MP3 as an encoder writes it for a stream: frames borrow bits from the
// frames before them, so the speaker's decoder must carry its bit reservoir
// from one message to the next.
Stream mp3ReservoirStream()
{
    Stream s{"mp3 44.1 kHz stereo with bit reservoir", 0x2F, 44100, 44100, {}, 0, 0};
    const auto mono = risingChirp(44100, static_cast<int64_t>(kSeconds * 44100), 300, 1500, 9000);
    std::vector<int16_t> pcm;
    for (int16_t sample : mono)
        pcm.insert(pcm.end(), 2, sample);
    soundtest::Mp3Options options;
    options.rate = 44100;
    options.channels = 2;
    options.bitrateKbps = 96;
    options.bitReservoir = true;
    const soundtest::EncodedAudio encoded = soundtest::encodeMp3(pcm, options);
    s.bodies = encoded.packets;
    s.messageMs = encoded.frameSize > 0 ? encoded.frameSize * 1000 / 44100 : 26;
    s.sourceFrames = static_cast<int64_t>(s.bodies.size()) * std::max(encoded.frameSize, 1);
    s.channels = 2;
    return s;
}

// One channel of interleaved frames.
std::vector<int16_t> channelOf(const std::vector<int16_t>& frames, int channels, int channel)
{
    std::vector<int16_t> out;
    for (size_t i = static_cast<size_t>(channel); i < frames.size(); i += static_cast<size_t>(channels))
        out.push_back(frames[i]);
    return out;
}

// The recording without the device's silent pieces (runs of exact zeros).
std::vector<int16_t> withoutSilence(const std::vector<int16_t>& recording)
{
    std::vector<int16_t> out;
    size_t i = 0;
    while (i < recording.size()) {
        size_t j = i;
        while (j < recording.size() && recording[j] == 0)
            ++j;
        if (j - i < 32)
            out.insert(out.end(), recording.begin() + static_cast<std::ptrdiff_t>(i),
                       recording.begin() + static_cast<std::ptrdiff_t>(j));
        i = j;
        while (i < recording.size() && recording[i] != 0)
            out.push_back(recording[i++]);
    }
    return out;
}

class SpeakerRealUseTest : public SpeakerTest {};

TEST_F(SpeakerRealUseTest, EveryCodecPlaysEveryMessageInOrderThroughJitterAndTalkSpurts)
{
    std::vector<std::function<Stream()>> makers = {pcmStream, [] { return nellyStream(0x52, 8000, 2); },
                                                   [] { return nellyStream(0x42, 16000, 4); }, speexStream,
                                                   mp3Stream, [] { return adpcmStream(0x1E, 44100, 1); },
                                                   [] { return adpcmStream(0x1F, 44100, 2); }, mp3ReservoirStream};
    for (const auto& make : makers) {
        const Stream stream = make();
        SCOPED_TRACE(stream.name);
        ASSERT_GT(stream.bodies.size(), 20u);
        ASSERT_GT(stream.messageMs, 0);
        auto speaker = makeSpeaker();
        std::mt19937 random(7);
        std::uniform_int_distribution<int> jitter(0, 200);
        // Arrival times: recorded pace plus jitter, in order (the stream's
        // transport keeps order); a 400 ms pause splits two spurts.
        const size_t half = stream.bodies.size() / 2;
        std::vector<int64_t> arrivals;
        int64_t last = 0;
        for (size_t i = 0; i < stream.bodies.size(); ++i) {
            const int64_t sent = static_cast<int64_t>(i) * stream.messageMs + (i >= half ? 400 : 0);
            last = std::max(last, sent + jitter(random));
            arrivals.push_back(last);
        }
        size_t next = 0;
        bool ended = false;
        int64_t now = 0;
        const int64_t end = arrivals.back() + 4000;
        for (; now < end; now += HostSpeaker::kPieceMs) {
            while (next < arrivals.size() && arrivals[next] <= now) {
                if (next == half)
                    speaker->pushMessage(emptyMessage(static_cast<uint32_t>(half * stream.messageMs)), nullptr, nullptr);
                const uint32_t stamp = static_cast<uint32_t>(next * stream.messageMs + (next >= half ? 400 : 0));
                speaker->pushMessage(audioMessage(stream.formatByte, stream.bodies[next], stamp), nullptr, nullptr);
                ++next;
            }
            if (next == arrivals.size() && !ended) {
                speaker->pushMessage(emptyMessage(static_cast<uint32_t>(now)), nullptr, nullptr);
                ended = true;
            }
            TestClock::advanceMs(HostSpeaker::kPieceMs);
            if (hostOf(*speaker)->isStarted())
                playPieces(*speaker, 1);
        }
        EXPECT_EQ(speaker->queuedMs(), 0);
        EXPECT_EQ(hostOf(*speaker)->outputFormat().sampleRate, stream.deviceRate);
        // The source is the same on both channels: the left one stands for the frames.
        const std::vector<int16_t> played =
            withoutSilence(channelOf(outputOf(*speaker)->recording(), stream.channels, 0));
        const double expected = static_cast<double>(stream.sourceFrames) * stream.deviceRate / stream.sourceRate;
        // Catch-up removes at most one frame in 16; decoders may hold back
        // or pad a frame's worth at the ends of a spurt.
        EXPECT_GE(static_cast<double>(played.size()), expected * (1 - 1.0 / 16) - 2 * 1152);
        EXPECT_LE(static_cast<double>(played.size()), expected + 2 * 1152);
        // Pitch rises through the recording: the messages played in order.
        const size_t third = played.size() / 3;
        double previous = 0;
        for (int part = 0; part < 3; ++part) {
            const std::span<const int16_t> piece(played.data() + part * third, third);
            const double frequency = soundtest::zeroCrossingFrequency(piece, 1, 0, stream.deviceRate);
            EXPECT_GT(frequency, previous) << "part " << part;
            previous = frequency;
        }
    }
}

}  // namespace
}  // namespace speakertest
