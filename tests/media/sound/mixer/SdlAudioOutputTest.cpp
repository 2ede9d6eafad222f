// The mixer through SDL2's audio on its dummy driver, with SDL's real audio
// thread: buffers are asked for at the pace of the sound and none is late.
#include "tests/media/sound/mixer/MixerFixture.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "host/audio/SdlAudioOutput.h"

namespace soundtest {
namespace {

class SdlAudioOutputTest : public tolvane::CollectorTest {};

TEST_F(SdlAudioOutputTest, DummyDriverAsksForEveryBufferInTime)
{
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    FakeSoundGlobals globals;
    FakeSoundPlayer player(gc);
    std::unique_ptr<AudioOutput> made = createAudioOutput("sdl");
    ASSERT_TRUE(made);
    SdlAudioOutput* device = static_cast<SdlAudioOutput*>(made.get());
    PlatformSoundMix mixer(std::move(made));
    mixer.init(&globals);
    std::vector<int16_t> tone(2 * 44100 * 4, 1000);
    OwnedRecord sound(pcmFlags(3, true, true), bytesOf(tone), 44100 * 4);
    CSoundChannel* channel = new CSoundChannel(&player, nullptr);
    channel->retain();
    channel->sound = &sound.record;
    ASSERT_TRUE(mixer.addChannel(channel, 10));
    channel->release();
    ASSERT_TRUE(mixer.isOutputOpen());
    ASSERT_STREQ(device->driverName(), "dummy");
    // The rate between two buffer completions about a second apart. The
    // dummy driver paces itself with sleeps, which a busy machine lengthens:
    // the best of three windows is taken as the pace.
    auto nextCompletion = [device] {
        const int64_t seen = device->buffersPlayed();
        while (device->buffersPlayed() == seen)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        return std::make_pair(std::chrono::steady_clock::now(), device->buffersPlayed());
    };
    double bestRate = 0;
    for (int window = 0; window < 3 && bestRate < 20.0; ++window) {
        const auto [start, before] = nextCompletion();
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        const auto [end, after] = nextCompletion();
        const double seconds = std::chrono::duration<double>(end - start).count();
        bestRate = std::max(bestRate, static_cast<double>(after - before) / seconds);
    }
    mixer.shutdown();
    RecordProperty("buffers_per_second", std::to_string(bestRate));
    EXPECT_GE(bestRate, 20.0);
    EXPECT_EQ(device->lateBuffers(), 0);
    player.drainCompletions();
}

}  // namespace
}  // namespace soundtest
