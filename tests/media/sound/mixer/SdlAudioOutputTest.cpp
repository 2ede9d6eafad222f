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
    // Long enough to outlast three slow windows on a loaded machine: once
    // the sound ends, the queue runs dry and pulls rightly count as late.
    constexpr int kSeconds = 20;
    std::vector<int16_t> tone(2 * 44100 * kSeconds, 1000);
    OwnedRecord sound(pcmFlags(3, true, true), bytesOf(tone), 44100 * kSeconds);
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
    // Late pulls are counted from the first window's start to the last
    // window's end: the pulls before the first buffer is queued and after
    // shutdown stops the channels are not the mixer falling behind.
    int64_t lateAtStart = -1;
    int64_t lateAtEnd = 0;
    for (int window = 0; window < 3 && bestRate < 20.0; ++window) {
        const auto [start, before] = nextCompletion();
        if (lateAtStart < 0)
            lateAtStart = device->lateBuffers();
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        const auto [end, after] = nextCompletion();
        lateAtEnd = device->lateBuffers();
        const double seconds = std::chrono::duration<double>(end - start).count();
        bestRate = std::max(bestRate, static_cast<double>(after - before) / seconds);
    }
    mixer.shutdown();
    RecordProperty("buffers_per_second", std::to_string(bestRate));
    EXPECT_GE(bestRate, 20.0);
    EXPECT_EQ(lateAtEnd - lateAtStart, 0);
    player.drainCompletions();
}

}  // namespace
}  // namespace soundtest
