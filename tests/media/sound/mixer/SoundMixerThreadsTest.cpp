// The main thread changes the channel list while the null device's own
// thread mixes, as fast as it can: every change is made under the mixer
// lock or through a channel's remove mark, and no decoder is called once its
// channel has been purged.
#include "tests/media/sound/mixer/MixerFixture.h"

#include <chrono>
#include <deque>
#include <random>
#include <thread>

namespace soundtest {
namespace {

class SoundMixerThreadsTest : public MixerTest {
protected:
    bool waitForAnotherBuffer()
    {
        const int64_t before = device().buffersPlayed();
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (device().buffersPlayed() == before) {
            if (std::chrono::steady_clock::now() > giveUp)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
};

TEST_F(SoundMixerThreadsTest, TenThousandChannelsAddedAndStoppedWhileTheAudioThreadMixes)
{
    OwnedRecord sound(pcmFlags(2, true, false), bytesOf(std::vector<int16_t>(3000, 100)), 3000);
    player().decoders = [](int32_t) { return new ConstantDecoder(100, 1); };
    // A channel to keep the output open and mixing throughout.
    ASSERT_TRUE(play(harness->channel(&sound.record)));
    mixer().channels->loopsLeft = 1 << 30;
    device().startThread();
    std::mt19937 random(91);
    std::deque<CSoundChannel*> playing;
    std::deque<CSoundChannel*> purged;
    ConstantDecoder::callsAfterPurge = 0;
    int added = 0;
    for (int i = 0; i < 10000; ++i) {
        CSoundChannel* channel = harness->channel(&sound.record);
        channel->loopsLeft = static_cast<int32_t>(random() % 3);
        if (mixer().addChannel(channel, 10)) {
            ++added;
            playing.push_back(channel);
        } else {
            channel->release();
        }
        // Stop some at random, or the oldest when the list is full.
        while (!playing.empty() && (playing.size() >= 24 || random() % 3 == 0)) {
            const size_t at = random() % playing.size();
            CSoundChannel* stopped = playing[at];
            playing.erase(playing.begin() + static_cast<std::ptrdiff_t>(at));
            stopped->removeFromMixer();
            if (stopped->decoder)
                static_cast<ConstantDecoder*>(stopped->decoder)->channelPurged = true;
            purged.push_back(stopped);
        }
        // Channels that completed on their own leave at the next purge.
        if (i % 64 == 0)
            mixer().purge();
        // Every thousand changes the loop waits for the audio thread to mix
        // one more buffer, so that changes and mixing interleave however
        // busy the machine is.
        if (i % 1000 == 999) {
            ASSERT_TRUE(waitForAnotherBuffer());
        }
        // Purged channels are kept a while before their last release, so
        // that a late call to their decoder would be seen.
        while (purged.size() > 16) {
            purged.front()->release();
            purged.pop_front();
        }
    }
    device().stopThread();
    EXPECT_GT(added, 5000);
    EXPECT_GE(device().buffersPlayed(), 10);
    EXPECT_EQ(ConstantDecoder::callsAfterPurge.load(), 0);
    for (CSoundChannel* channel : playing)
        channel->release();
    for (CSoundChannel* channel : purged)
        channel->release();
    mixer().stopAll();
    EXPECT_EQ(mixer().channels, nullptr);
    EXPECT_EQ(player().activity.load(), 0);
}

}  // namespace
}  // namespace soundtest
