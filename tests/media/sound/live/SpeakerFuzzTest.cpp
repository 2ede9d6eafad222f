// Hostile audio messages through CoreSpeaker::pushMessage, with and without
// transcoding: every format byte, data sizes 0 to 5, random up to 0xFFFFFF
// and beyond the payload, garbage bodies for every codec, a format change on
// every message, and microphone messages (stream id 0xFFFFFF) with payloads
// of 0 to 19 bytes; bodies of 1 MB besides. Under the sanitizer the bytes
// beyond min(data size, capacity) are poisoned where nothing may read them
// (the transcoder copies whole payloads, so not there). Each message is
// done within its time bound (thread CPU time); the device plays between
// messages. The iteration count is bounded with a fixed seed;
// ZINTH_SOUND_SPEAKER_FUZZ_ITERATIONS runs longer.

#include "tests/media/sound/live/SpeakerFixture.h"

#include <cstdlib>
#include <random>

#include "tests/support/sound/AudioFixtures.h"
#include "tests/support/sound/VoiceFixtures.h"
#include "tests/support/timing/ThreadCpuTime.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define SPEAKER_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define SPEAKER_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define SPEAKER_POISON(address, size) ((void)(address), (void)(size))
#define SPEAKER_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

namespace speakertest {
namespace {

const double kSecondsPerMessage = 1.0 * testsupport::kSanitizerSlowdown;

using Bytes = std::vector<uint8_t>;

uint64_t iterations()
{
    if (const char* text = std::getenv("ZINTH_SOUND_SPEAKER_FUZZ_ITERATIONS"))
        return std::strtoull(text, nullptr, 10);
    return 1500;
}

// Real packets of every codec, as the mutations' starting points.
std::vector<std::pair<uint8_t, Bytes>> seeds()
{
    std::vector<std::pair<uint8_t, Bytes>> out;
    const auto tone = soundtest::sineTone(22050, 1, 4096, 440.0, 8000.0);
    const auto* bytes = reinterpret_cast<const uint8_t*>(tone.data());
    out.push_back({0x3A, Bytes(bytes, bytes + 2048)});
    const auto voice = soundtest::voiceChirp(16000, 3200, 300.0, 900.0, 9000.0);
    const Bytes nelly = soundtest::encodeNellymoser(voice);
    out.push_back({0x42, Bytes(nelly.begin(), nelly.begin() + 256)});
    out.push_back({0x52, Bytes(nelly.begin(), nelly.begin() + 128)});
    out.push_back({0x62, Bytes(nelly.begin(), nelly.begin() + 192)});
    for (const auto& packet : soundtest::encodeSpeexWideband(voice, 8, 2))
        out.push_back({0xB2, packet});
    const soundtest::EncodedAudio adpcm = soundtest::encodeAdpcmSwf(tone, 22050, 1);
    if (!adpcm.packets.empty())
        out.push_back({0x1A, adpcm.packets[0]});
    soundtest::Mp3Options options;
    options.rate = 22050;
    options.channels = 1;
    const soundtest::EncodedAudio mp3 = soundtest::encodeMp3(tone, options);
    if (mp3.packets.size() > 2)
        out.push_back({0x2A, mp3.packets[1]});
    return out;
}

struct Built {
    WKMessage* message;
    bool poison;
};

// A message of the given payload; the header's data size may claim more or
// less than the payload holds.
WKMessage* build(uint8_t formatByte, const Bytes& body, uint32_t capacity, uint32_t dataSize, uint32_t stamp,
                 uint32_t streamId)
{
    WKMessage* message = WKMessage::create(capacity);
    if (capacity > 0)
        message->data()[0] = formatByte;
    if (capacity > 1 && !body.empty())
        std::memcpy(message->data() + 1, body.data(), std::min<size_t>(body.size(), capacity - 1));
    message->setType(WKMessage::kTypeAudio);
    message->setDataSize(dataSize);
    message->setTimestamp(stamp);
    message->setStreamId(streamId);
    return message;
}

class SpeakerFuzzTest : public SpeakerTest {};

TEST_F(SpeakerFuzzTest, HostileMessagesNeitherReadBeyondTheirDataNorTakeLong)
{
    const auto starts = seeds();
    ASSERT_GE(starts.size(), 6u);
    const uint64_t count = iterations();
    for (const bool convert : {false, true}) {
        SCOPED_TRACE(convert);
        player.convertVoice = convert;
        auto speaker = makeSpeaker();
        std::mt19937_64 random(convert ? 17 : 23);
        double worst = 0;
        for (uint64_t i = 0; i < count; ++i) {
            const auto& seed = starts[random() % starts.size()];
            Bytes body = seed.second;
            uint8_t formatByte = seed.first;
            // Every format byte comes once in the first 256 messages.
            if (i < 256)
                formatByte = static_cast<uint8_t>(i);
            else if (random() % 4 == 0)
                formatByte = static_cast<uint8_t>(random());
            switch (random() % 4) {
            case 0:
                for (uint8_t& b : body)
                    b = static_cast<uint8_t>(random());
                body.resize(random() % 4096);
                for (uint8_t& b : body)
                    b = static_cast<uint8_t>(random());
                break;
            case 1:
                for (int flips = 0; flips < 8 && !body.empty(); ++flips)
                    body[random() % body.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
                break;
            case 2:
                body.resize(random() % (body.size() + 1));
                break;
            default:
                break;
            }
            uint32_t capacity = static_cast<uint32_t>(body.size() + 1);
            uint32_t dataSize = capacity;
            switch (random() % 5) {
            case 0:
                dataSize = static_cast<uint32_t>(random() % 6);
                break;
            case 1:
                dataSize = static_cast<uint32_t>(random() % 0x1000000);
                break;
            case 2:
                dataSize = capacity + 1 + static_cast<uint32_t>(random() % 64);
                break;
            default:
                break;
            }
            uint32_t streamId = 1;
            if (random() % 8 == 0) {
                streamId = CoreSpeaker::kMicrophoneStreamId;
                capacity = static_cast<uint32_t>(random() % 20);
                dataSize = static_cast<uint32_t>(random() % 24);
            }
            WKMessage* message = build(formatByte, body, capacity, dataSize, static_cast<uint32_t>(i * 20), streamId);
            const uint32_t readable = std::min(message->dataSize(), message->capacity());
            if (!convert)
                SPEAKER_POISON(message->data() + readable, message->capacity() + WKMessage::kTrailingZeroBytes - readable);
            const double start = testsupport::threadCpuSeconds();
            speaker->pushMessage(message, nullptr, nullptr);
            const double spent = testsupport::threadCpuSeconds() - start;
            worst = std::max(worst, spent);
            EXPECT_LT(spent, kSecondsPerMessage) << "message " << i;
            if (random() % 3 == 0)
                playPieces(*speaker, static_cast<int>(random() % 8));
            EXPECT_GE(speaker->queuedMs(), 0);
            EXPECT_LE(speaker->queuedMs(), 3000 + 64000);
        }
        RecordProperty(convert ? "worstConverted" : "worst", std::to_string(worst));
        speaker.reset();
    }
    player.convertVoice = false;
}

TEST_F(SpeakerFuzzTest, MegabyteBodiesOfEveryCodecStayWithinTheirBound)
{
    std::mt19937_64 random(99);
    Bytes garbage(1 << 20);
    for (uint8_t& b : garbage)
        b = static_cast<uint8_t>(random());
    for (const bool convert : {false, true}) {
        player.convertVoice = convert;
        uint32_t stamp = 0;
        for (const uint8_t formatByte : {0x00, 0x0F, 0x1A, 0x2A, 0x3E, 0x42, 0x52, 0x66, 0xB2, 0xA2}) {
            SCOPED_TRACE(testing::Message() << convert << " " << int{formatByte});
            // A speaker of its own: one such message is more than the
            // maximum queue, after which the next would only be dropped.
            auto speaker = makeSpeaker();
            WKMessage* message = build(static_cast<uint8_t>(formatByte), garbage,
                                       static_cast<uint32_t>(garbage.size() + 1),
                                       static_cast<uint32_t>(garbage.size() + 1), stamp, 1);
            const double start = testsupport::threadCpuSeconds();
            speaker->pushMessage(message, nullptr, nullptr);
            EXPECT_LT(testsupport::threadCpuSeconds() - start, 10 * kSecondsPerMessage);
            stamp += 1000;
            playPieces(*speaker, 4);
        }
    }
    player.convertVoice = false;
}

}  // namespace
}  // namespace speakertest
