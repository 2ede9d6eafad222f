// Speaker devices and the speaker manager: the packet sizes and rates of
// live sound records, the process's speaker list, and the device over the
// null output (queue order, start on the second buffer, pause as silence,
// close handing every buffer back, 8-bit output).

#include "tests/media/sound/live/SpeakerFixture.h"

#include "media/sound/decoders/SoundDataRecord.h"
#include "media/sound/live/CoreSpeakerManager.h"
#include "media/sound/live/SpeakerBuffer.h"

namespace speakertest {
namespace {

TEST(LiveSoundRecordTest, PacketSampleCountsByCodec)
{
    struct Case {
        int32_t word, dataLength;
        bool reset;
        int32_t frames, rateKHz, before, expected;
    };
    const Case cases[] = {
        {0x52, 130, true, 2, 16, 0, 512},   // two whole Nellymoser blocks
        {0x52, 63, true, 2, 16, 0, 0},      // less than one block
        {0x42, 0, true, 2, 16, 0, 768},     // Nellymoser 16 kHz without data
        {0x52, 0, true, 2, 16, 0, 256},     // Nellymoser 8 kHz without data
        {0x62, 0, true, 2, 16, 0, 256},     // 5512 Hz
        {0x66, 0, true, 2, 16, 0, 512},     // 11025 Hz: above 11000, up to 20000
        {0x6A, 0, true, 2, 16, 0, 1024},    // 22050 Hz: neither up to 20000 nor above 40000
        {0x6E, 0, true, 2, 16, 0, 2048},    // 44100 Hz
        {0x22, 417, false, 2, 16, 1152, 1152},  // MP3 keeps its count without reset
        {0x22, 417, true, 2, 16, 1152, 0},      // and loses it with reset
        {0xA2, 10, false, 2, 16, 77, 77},       // AAC likewise
        {0x0F, 400, true, 2, 16, 0, 100},       // 16-bit stereo PCM: 4 bytes a frame
        {0x3E, 400, true, 2, 16, 0, 200},       // 16-bit mono
        {0x00, 400, true, 2, 16, 0, 400},       // 8-bit mono
        {0x0C, 0, true, 2, 16, 0, 1024},        // PCM 44.1 kHz without data
        {0x00, 0, true, 2, 16, 0, 128},         // PCM 5512 Hz without data
        {0x12, 0, true, 2, 16, 0, 256},         // ADPCM 5512 Hz
        {0x1E, 99, true, 2, 16, 0, 2048},       // ADPCM 44.1 kHz
        {0xB2, 50, true, 2, 16, 0, 640},        // Speex wideband, 2 frames
        {0xB2, 50, true, 3, 8, 0, 480},         // Speex narrowband, 3 frames
        {0x72, 10, true, 2, 16, 0, 1024},       // any other codec
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word << std::dec << " " << c.dataLength);
        SoundDataRecord record = SoundDataRecord::initial();
        record.sampleCount = c.before;
        record.startSkip = 5;
        record.setFormat(c.word, c.dataLength, c.reset, c.frames, c.rateKHz);
        EXPECT_EQ(record.flags, c.word);
        EXPECT_EQ(record.sampleCount, c.expected);
        EXPECT_EQ(record.startSkip, c.reset ? 0 : 5);
    }
}

TEST(LiveSoundRecordTest, PlaybackRates)
{
    const struct {
        int32_t word, rate;
    } cases[] = {{0x50, 8000}, {0x5E, 8000}, {0x40, 16000}, {0x4C, 16000}, {0xB0, 16000}, {0xBE, 16000},
                 {0x60, 5512}, {0x66, 11025}, {0x0A, 22050}, {0x2F, 44100}, {0x1B, 22050}};
    for (const auto& c : cases) {
        SoundDataRecord record = SoundDataRecord::initial();
        record.flags = c.word;
        EXPECT_EQ(record.sampleRate(), c.rate) << std::hex << c.word;
    }
}

class SpeakerManagerTest : public SpeakerTest {};

TEST_F(SpeakerManagerTest, ListsSpeakersAndAsksEveryOneWhetherIdle)
{
    CoreSpeakerManager& manager = CoreSpeakerManager::process();
    ASSERT_EQ(manager.speakerCount(), 0);
    EXPECT_TRUE(manager.allSpeakersIdle());
    {
        auto first = makeSpeaker();
        auto second = makeSpeaker();
        EXPECT_EQ(manager.speakerCount(), 2);
        EXPECT_TRUE(manager.allSpeakersIdle());
        const std::vector<int16_t> samples(2205, 1000);
        // The first message changes the format, and the reset that follows
        // leaves the speaker idle; the next one makes it busy.
        first->pushMessage(pcmMessage(0x0A, samples, 0), nullptr, nullptr);
        EXPECT_TRUE(first->isIdle());
        first->pushMessage(pcmMessage(0x0A, samples, 100), nullptr, nullptr);
        EXPECT_FALSE(first->isIdle());
        EXPECT_FALSE(manager.allSpeakersIdle());
        first->pushMessage(emptyMessage(100), nullptr, nullptr);
        EXPECT_TRUE(manager.allSpeakersIdle());

        // A speaker that is not listed: the list stays as it was.
        CoreSpeakerManager other;
        manager.removeSpeaker(nullptr);
        other.removeSpeaker(first.get());
        EXPECT_EQ(manager.speakerCount(), 2);
        EXPECT_EQ(other.speakerCount(), 0);
    }
    EXPECT_EQ(manager.speakerCount(), 0);
    EXPECT_TRUE(manager.allSpeakersIdle());
}

TEST_F(SpeakerManagerTest, DeviceStartsOnTheSecondBufferAndPlaysInOrder)
{
    auto speaker = makeSpeaker();
    // 22050 Hz mono 16-bit, 100 ms per message: below the 120 ms target the
    // first message only queues.
    std::vector<int16_t> first(2205, 1111), second(2205, 2222);
    speaker->pushMessage(pcmMessage(0x0A, first, 0), nullptr, nullptr);
    HostSpeaker* host = hostOf(*speaker);
    EXPECT_EQ(host->queuedBuffers(), 1);
    EXPECT_FALSE(host->isStarted());
    EXPECT_TRUE(host->isPaused());
    EXPECT_TRUE(speaker->isBuffering());
    speaker->pushMessage(pcmMessage(0x0A, second, 100), nullptr, nullptr);
    EXPECT_TRUE(host->isStarted());
    EXPECT_FALSE(host->isPaused());
    EXPECT_FALSE(speaker->isBuffering());
    EXPECT_EQ(host->outputFormat().sampleRate, 22050);
    EXPECT_EQ(host->outputFormat().channels, 1);
    EXPECT_EQ(host->outputFormat().bitsPerSample, 16);
    drain(*speaker);
    const std::vector<int16_t> recording = outputOf(*speaker)->recording();
    ASSERT_EQ(recording.size(), first.size() + second.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), recording.begin()));
    EXPECT_TRUE(std::equal(second.begin(), second.end(), recording.begin() + first.size()));
    EXPECT_EQ(speaker->queuedMs(), 0);
    // Everything played: the speaker buffers again.
    EXPECT_TRUE(speaker->isBuffering());
}

TEST_F(SpeakerManagerTest, PausedDevicePlaysSilenceAndKeepsItsBuffers)
{
    auto speaker = makeSpeaker();
    // 60 ms each: the two reach the target without catching up.
    std::vector<int16_t> samples(1323, 3000);
    speaker->pushMessage(pcmMessage(0x0A, samples, 0), nullptr, nullptr);
    speaker->pushMessage(pcmMessage(0x0A, samples, 60), nullptr, nullptr);
    HostSpeaker* host = hostOf(*speaker);
    playPieces(*speaker, 2);
    host->pause();
    NullAudioOutput* output = outputOf(*speaker);
    // The two pieces already handed over still play; then only silence.
    playPieces(*speaker, 10);
    const int queued = host->queuedBuffers();
    const std::vector<int16_t> recording = output->recording();
    // 60 ms is three pieces: the first buffer finished with the fourth.
    EXPECT_EQ(queued, 1);
    EXPECT_GE(output->lateBuffers(), 8);
    const std::vector<int16_t> tail(recording.end() - 8 * 441, recording.end());
    EXPECT_EQ(loudSamples(tail), 0);
    EXPECT_EQ(loudSamples(recording), 4 * 441);
    host->resume();
    drain(*speaker);
    EXPECT_EQ(loudSamples(output->recording()), 2 * 1323);
}

TEST_F(SpeakerManagerTest, CloseHandsEveryQueuedBufferBack)
{
    auto speaker = makeSpeaker();
    std::vector<int16_t> samples(4410, 500);
    for (int i = 0; i < 5; ++i)
        speaker->pushMessage(pcmMessage(0x0A, samples, static_cast<uint32_t>(i * 200)), nullptr, nullptr);
    playPieces(*speaker, 3);
    EXPECT_EQ(hostOf(*speaker)->queuedBuffers(), 5);
    // Catch-up shortened the later messages a little.
    EXPECT_GT(speaker->queuedMs(), 900);
    EXPECT_LE(speaker->queuedMs(), 1000);
    hostOf(*speaker)->close();
    EXPECT_EQ(hostOf(*speaker)->queuedBuffers(), 0);
    EXPECT_EQ(speaker->queuedMs(), 0);
    EXPECT_FALSE(outputOf(*speaker)->isOpen());
    // A later enqueue opens it again.
    speaker->pushMessage(pcmMessage(0x0A, samples, 1000), nullptr, nullptr);
    speaker->pushMessage(pcmMessage(0x0A, samples, 1200), nullptr, nullptr);
    EXPECT_TRUE(outputOf(*speaker)->isOpen());
    EXPECT_EQ(drain(*speaker) > 0, true);
    EXPECT_EQ(speaker->queuedMs(), 0);
}

TEST_F(SpeakerManagerTest, EightBitStereoPlaysInItsOwnLayout)
{
    auto speaker = makeSpeaker();
    // 8-bit stereo 11025 Hz: unsigned samples around 0x80.
    std::vector<uint8_t> frames(2 * 2205);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = (i % 2) ? 0xC0 : 0x40;
    speaker->pushMessage(audioMessage(0x05, frames, 0), nullptr, nullptr);
    speaker->pushMessage(emptyMessage(200), nullptr, nullptr);
    HostSpeaker* host = hostOf(*speaker);
    EXPECT_EQ(host->outputFormat().bitsPerSample, 8);
    EXPECT_EQ(host->outputFormat().channels, 2);
    EXPECT_EQ(host->outputFormat().sampleRate, 11025);
    drain(*speaker);
    const std::vector<int16_t> recording = outputOf(*speaker)->recording();
    ASSERT_EQ(recording.size(), frames.size());
    EXPECT_EQ(recording[0], -0x40 * 256);
    EXPECT_EQ(recording[1], 0x40 * 256);
}

}  // namespace
}  // namespace speakertest
