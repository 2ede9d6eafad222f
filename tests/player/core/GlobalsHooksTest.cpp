// The globals' sound members and the statistics hooks of the tick: the one
// mixer made on first request and its life with the globals' users, the
// speaker list learning the globals, a mixer playing through the null
// device on the globals' locks, the microphone device list made on request
// and asking the globals' mixer; the frame step counting the statistics
// frames, the statistics switch sampling once a frame and the line of a run
// written when playback stops.
#include "host/audio/NullAudioOutput.h"
#include "media/sound/live/CoreSpeakerManager.h"
#include "media/sound/live/HostMicrophone.h"
#include "media/sound/mixer/PlatformSoundMix.h"
#include "player/core/globals/CoreGlobals.h"
#include "tests/player/core/CoreTest.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfMovieBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace globals_hooks_test {

// A null device that reports, when deleted, whether it had been closed.
class WatchedNullOutput : public NullAudioOutput {
public:
    explicit WatchedNullOutput(bool* closedWhenDeleted) : m_closedWhenDeleted(closedWhenDeleted) {}
    ~WatchedNullOutput() override { *m_closedWhenDeleted = !isOpen(); }

private:
    bool* m_closedWhenDeleted;
};

class GlobalsSoundTest : public ::testing::Test {
protected:
    void useWatchedOutput(CoreGlobals& globals)
    {
        globals.setSoundOutputFactory([this] {
            auto made = std::make_unique<WatchedNullOutput>(&closedWhenDeleted);
            output = made.get();
            ++outputsMade;
            return made;
        });
    }
    WatchedNullOutput* output = nullptr;
    int outputsMade = 0;
    bool closedWhenDeleted = false;
};

TEST_F(GlobalsSoundTest, TheMixerIsMadeOnceOnRequestAndGoesWithTheLastUser)
{
    // Users before the request, and releases after it until the mixer goes.
    struct Case {
        int users;
        int releasesKeepingIt;
    };
    const Case cases[] = {{0, 0}, {1, 0}, {2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.users);
        outputsMade = 0;
        closedWhenDeleted = false;
        {
            CoreGlobals globals;
            useWatchedOutput(globals);
            for (int i = 0; i < c.users; ++i)
                globals.acquire();
            EXPECT_EQ(globals.existingSoundMix(), nullptr) << "no mixer before the first request";
            PlatformSoundMix* mix = globals.getSoundMix();
            ASSERT_NE(mix, nullptr);
            EXPECT_EQ(globals.getSoundMix(), mix) << "one mixer for the process";
            EXPECT_EQ(globals.existingSoundMix(), mix);
            EXPECT_EQ(outputsMade, 1);
            EXPECT_EQ(mix->output(), output) << "the mixer plays through the globals' output";
            EXPECT_EQ(mix->globals, static_cast<SoundGlobals*>(&globals)) << "started with the globals as owner";
            EXPECT_EQ(mix->bytesPerBuffer, PlatformSoundMix::kOutputBufferBytes);
            for (int i = 0; i < c.releasesKeepingIt; ++i) {
                globals.release();
                EXPECT_EQ(globals.existingSoundMix(), mix);
            }
            if (c.users > 0) {
                globals.release();
                EXPECT_EQ(globals.existingSoundMix(), nullptr) << "the last release deletes the mixer";
                EXPECT_TRUE(closedWhenDeleted);
                closedWhenDeleted = false;
                globals.acquire();
                EXPECT_NE(globals.getSoundMix(), nullptr) << "a second cycle makes a new one";
                EXPECT_EQ(outputsMade, 2);
                globals.release();
            }
        }
        // Globals that never had a user delete their mixer themselves.
        EXPECT_TRUE(closedWhenDeleted);
    }
}

TEST_F(GlobalsSoundTest, AnOpenMixerPlaysOnTheGlobalsLocksAndIsClosedBeforeItGoes)
{
    {
        CoreGlobals globals;
        useWatchedOutput(globals);
        globals.acquire();
        PlatformSoundMix* mix = globals.getSoundMix();
        mix->openOutput();
        ASSERT_TRUE(mix->isOutputOpen());
        ASSERT_TRUE(output->isOpen());
        // Each played buffer enters through the globals' entry lock and
        // refills under their sound lock; locks left held would hang the
        // next buffer.
        output->playBuffers(6);
        EXPECT_EQ(output->buffersPlayed(), 6);
        EXPECT_TRUE(globals.processEntryLock().tryLock()) << "the audio entry let go of the lock";
        globals.processEntryLock().unlock();
        globals.release();
        EXPECT_EQ(globals.existingSoundMix(), nullptr);
    }
    EXPECT_TRUE(closedWhenDeleted) << "the output was closed before the mixer deleted it";
}

TEST_F(GlobalsSoundTest, TheSpeakerListTakesTheFirstGlobalsWhileTheyAreBuilt)
{
    CoreSpeakerManager& speakers = CoreSpeakerManager::process();
    ASSERT_EQ(speakers.soundGlobals(), nullptr);
    CoreGlobals first;
    CoreGlobals second;
    first.acquire();
    EXPECT_EQ(speakers.soundGlobals(), static_cast<SoundGlobals*>(&first));
    second.acquire();
    EXPECT_EQ(speakers.soundGlobals(), static_cast<SoundGlobals*>(&first)) << "a second globals leaves it";
    second.release();
    EXPECT_EQ(speakers.soundGlobals(), static_cast<SoundGlobals*>(&first)) << "nor takes it away";
    first.acquire();
    first.release();
    EXPECT_EQ(speakers.soundGlobals(), static_cast<SoundGlobals*>(&first)) << "still one user";
    first.release();
    EXPECT_EQ(speakers.soundGlobals(), nullptr);
}

// A device list of named devices that reports when it is deleted.
class WatchedDevices : public HostMicrophoneManager {
public:
    explicit WatchedDevices(bool* deleted)
        : HostMicrophoneManager({"Built-in", "USB"}, [](int32_t) { return std::unique_ptr<AudioInput>(); })
        , m_deleted(deleted)
    {
    }
    ~WatchedDevices() override { *m_deleted = true; }

private:
    bool* m_deleted;
};

TEST_F(GlobalsSoundTest, TheMicrophoneListIsMadeOnRequestAndAsksTheGlobalsMixer)
{
    CoreGlobals globals;
    useWatchedOutput(globals);
    bool deleted = false;
    int made = 0;
    globals.setMicrophoneDevicesFactory([&] {
        ++made;
        return std::make_unique<WatchedDevices>(&deleted);
    });
    globals.acquire();
    EXPECT_EQ(globals.existingMicrophoneDevices(), nullptr) << "nothing is enumerated at the first acquire";
    PlatformMicrophoneManager* devices = globals.getMicrophoneDevices();
    ASSERT_NE(devices, nullptr);
    EXPECT_EQ(globals.getMicrophoneDevices(), devices);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(devices->platformDeviceCount(), 2);
    // Closed without a mixer, with a closed one; open once the mixer plays.
    EXPECT_FALSE(devices->isMixerOutputOpen());
    PlatformSoundMix* mix = globals.getSoundMix();
    EXPECT_FALSE(devices->isMixerOutputOpen());
    mix->openOutput();
    EXPECT_TRUE(devices->isMixerOutputOpen());
    mix->closeOutput();
    EXPECT_FALSE(devices->isMixerOutputOpen());
    globals.release();
    EXPECT_TRUE(deleted) << "the last release deletes the list";
    EXPECT_EQ(globals.existingMicrophoneDevices(), nullptr);
}

std::vector<uint8_t> framesMovie(int frames)
{
    swftest::SwfMovieBuilder b;
    b.version(9).frameRate(0x1E00);
    for (int frame = 0; frame < frames; ++frame)
        b.add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

class StatisticsHooksTest : public CoreTest {};

TEST_F(StatisticsHooksTest, TheFrameStepCountsFramesAndTheSwitchSamplesAndWritesTheLine)
{
    struct Case {
        int32_t statisticsSwitch;
        bool sampled;
    };
    const Case cases[] = {{0, false}, {1, true}, {2, false}, {3, true}};
    std::vector<uint8_t> bytes = framesMovie(4);
    ScriptPlayer* root = coreplayer_test::loadRootMovie(player.get(), bytes);
    ASSERT_NE(root, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statisticsSwitch);
        globals.setStatisticsSwitch(c.statisticsSwitch);
        player->resetStatistics();
        const int32_t runBefore = player->m_framesRun;
        for (int tick = 0; tick < 10; ++tick)
            coreplayer_test::tickOneFrame(player.get(), clock);
        const int32_t run = player->m_framesRun - runBefore;
        EXPECT_GT(run, 0);
        EXPECT_EQ(player->m_statsFrames, run) << "every frame the step runs is counted";
        EXPECT_EQ(player->m_statsStart != 0, c.sampled) << "the screen step samples only under bit 0";

        // Stopping writes the run's line under bit 0, then starts the
        // counters again.
        const int32_t requests = player->m_statsRequests;
        player->m_playing = true;
        player->stopPlaying();
        EXPECT_EQ(player->m_statsRequests - requests, c.sampled ? 1 : 0);
        EXPECT_EQ(player->m_statsFrames, 0);
        EXPECT_EQ(player->m_statsStart, 0);
        EXPECT_EQ(player->m_statsRenderTime, 0);
    }
}

}  // namespace globals_hooks_test
