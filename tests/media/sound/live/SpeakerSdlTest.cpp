// A speaker as a new user meets it: through SDL2's audio on its dummy
// driver, in real time. Every buffer queued comes back through bufferDone,
// and none is left when the speaker goes.

#include "tests/media/sound/live/SpeakerFixture.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "host/audio/SdlAudioOutput.h"
#include "tests/support/sound/AudioFixtures.h"

namespace speakertest {
namespace {

class SpeakerSdlTest : public SpeakerTest {
protected:
    void SetUp() override
    {
        SpeakerTest::SetUp();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        player.speakerOutputs = [this] {
            auto output = std::make_unique<SdlAudioOutput>();
            sdl = output.get();
            return std::unique_ptr<AudioOutput>(std::move(output));
        };
    }
    SdlAudioOutput* sdl = nullptr;
};

TEST_F(SpeakerSdlTest, EveryBufferComesBackThroughTheDummyDriver)
{
    const std::vector<int16_t> tone = soundtest::sineTone(22050, 2, 1764, 440.0, 6000.0);  // 80 ms stereo
    auto speaker = makeSpeaker();
    constexpr int kMessages = 10;
    for (int i = 0; i < kMessages; ++i)
        speaker->pushMessage(pcmMessage(0x3B, tone, static_cast<uint32_t>(i * 80)), nullptr, nullptr);
    speaker->pushMessage(emptyMessage(kMessages * 80), nullptr, nullptr);
    ASSERT_NE(sdl, nullptr);
    ASSERT_TRUE(sdl->isOpen());
    EXPECT_STREQ(sdl->driverName(), "dummy");
    EXPECT_EQ(hostOf(*speaker)->outputFormat().channels, 2);
    // The dummy driver plays in real time; a loaded machine stretches it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (hostOf(*speaker)->queuedBuffers() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(hostOf(*speaker)->queuedBuffers(), 0);
    EXPECT_EQ(speaker->queuedMs(), 0);
    EXPECT_GE(sdl->buffersPlayed(), kMessages * 80 / HostSpeaker::kPieceMs);
    // A second spurt, left queued: destruction hands it back and frees it.
    for (int i = 0; i < 4; ++i)
        speaker->pushMessage(pcmMessage(0x3B, tone, static_cast<uint32_t>(1000 + i * 80)), nullptr, nullptr);
    EXPECT_GT(speaker->bufferCount(), 0);
    speaker->reset();
    EXPECT_EQ(speaker->bufferCount(), 0);
    EXPECT_EQ(hostOf(*speaker)->queuedBuffers(), 0);
    EXPECT_EQ(speaker->queuedMs(), 0);
}

}  // namespace
}  // namespace speakertest
