// The mixer's platform part against its device: the formats and buffers it
// sets up, the marks of the two device buffers, the short first buffer, the
// refusals, and the clock that counts buffers off while the device refuses
// them.
#include "tests/media/sound/mixer/MixerFixture.h"

#include <pthread.h>

#include <thread>

#include "host/base/Clock.h"
#include "tests/host/HostClockScope.h"

namespace soundtest {
namespace {

constexpr int32_t kWhole = PlatformSoundMix::kOutputBufferBytes;
constexpr int32_t kFirst = PlatformSoundMix::kFirstBufferBytes;
constexpr int64_t kMillisecond = 1'000'000;

// A device that opens and starts but refuses every buffer while `refuse`
// is set (as a device whose queue has failed does).
class RefusingOutput : public NullAudioOutput {
public:
    int32_t enqueue(const void* bytes, int32_t length, int32_t tag) override
    {
        if (refuse)
            return -1;
        return NullAudioOutput::enqueue(bytes, length, tag);
    }
    bool refuse = true;
};

class SoundOutputDeviceTest : public MixerTest {};

TEST_F(SoundOutputDeviceTest, InitialisationSetsTheOutputFormatBitsAndTwoBuffers)
{
    struct Case {
        int32_t given;
        int32_t format;
    } cases[] = {{0, 0xF}, {0x25, 0x2F}, {0x1230, 0x123F}, {0xFFF3, 0xFFFF}, {0x7FFF0000, 0xF}};
    for (const Case& c : cases) {
        int32_t format = c.given;
        int32_t count = 4;
        int32_t bytes = 4096;
        mixer().initPlatform(&format, &count, &bytes);
        EXPECT_EQ(format, c.format) << std::hex << c.given;
        EXPECT_EQ(count, 2);
        EXPECT_EQ(bytes, 8192);
    }
    EXPECT_FALSE(mixer().isOpen());
    EXPECT_EQ(mixer().storedVolume(), -1.0f);
    EXPECT_EQ(mixer().lastStatus(), 0);
    EXPECT_EQ(mixer().pendingList(), nullptr);
    EXPECT_FALSE(mixer().alternateService());
}

TEST_F(SoundOutputDeviceTest, OpeningSendsAWholeSilentBufferAndTheFirst128BytesOfTheSecond)
{
    mixer().openOutput();
    ASSERT_TRUE(mixer().isOpen());
    const AudioFormat& format = mixer().streamDescription();
    EXPECT_EQ(format.sampleRate, 44100);
    EXPECT_EQ(format.channels, 2);
    EXPECT_EQ(format.bitsPerSample, 16);
    EXPECT_EQ(format.bytesPerFrame(), 4);
    EXPECT_EQ(device().format().bufferBytes, kWhole);

    struct Row {
        int32_t mark;
        int32_t bytes;
    } opened[] = {{0, kWhole}, {1, kFirst}};
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(mixer().deviceBufferMark(i), opened[i].mark) << i;
        EXPECT_EQ(mixer().deviceBufferBytes(i), opened[i].bytes) << i;
        EXPECT_EQ(mixer().bufferRecords[i].bytesTaken, kWhole) << "the whole record counts as taken";
        EXPECT_EQ(mixer().bufferRecords[i].state, 0) << "the mixer was told";
    }
    EXPECT_EQ(device().queuedBuffers(), 2);
    EXPECT_EQ(mixer().lastStatus(), 0);

    // Each played buffer is freed, refilled and handed back whole: the
    // short one takes the free device buffer left by the first.
    harness->play(1);
    EXPECT_EQ(mixer().deviceBufferMark(0), 0);
    EXPECT_EQ(mixer().deviceBufferBytes(0), kWhole);
    EXPECT_EQ(mixer().deviceBufferMark(1), 1);
    harness->play(1);
    EXPECT_EQ(mixer().deviceBufferMark(1), 1);
    EXPECT_EQ(mixer().deviceBufferBytes(1), kWhole);
    EXPECT_EQ(device().recording().size(), static_cast<size_t>(kWhole + kFirst) / 2);
    EXPECT_EQ(device().lateBuffers(), 0);
}

TEST_F(SoundOutputDeviceTest, WithBothDeviceBuffersBusyNothingIsEnqueuedAndTheMixerIsNotTold)
{
    mixer().openOutput();
    ASSERT_EQ(device().queuedBuffers(), 2);
    CoreSoundMix::BufferRecord& record = mixer().bufferRecords[0];
    record.state = 1;
    record.bytesTaken = 77;
    mixer().enqueueBuffer(&record);
    EXPECT_EQ(device().queuedBuffers(), 2);
    EXPECT_EQ(record.bytesTaken, 0);
    EXPECT_EQ(record.state, 1) << "bufferQueued was not called";
    EXPECT_EQ(mixer().deviceBufferMark(0), 0);
    EXPECT_EQ(mixer().deviceBufferMark(1), 1);
    EXPECT_EQ(mixer().pendingList(), nullptr);
}

TEST_F(SoundOutputDeviceTest, FailuresKeepTheirStatusAndTheNextOpeningSendsOneBuffer)
{
    struct Case {
        const char* name;
        bool failOpen;
        bool failStart;
        int32_t status;
    } cases[] = {{"cannot create", true, false, PlatformSoundMix::kStatusCannotCreate},
                 {"cannot start", false, true, PlatformSoundMix::kStatusCannotStart}};
    for (const Case& c : cases) {
        device().setFailOpen(c.failOpen);
        device().setFailStart(c.failStart);
        mixer().openOutput();
        EXPECT_FALSE(mixer().isOpen()) << c.name;
        EXPECT_FALSE(device().isOpen()) << c.name;
        EXPECT_EQ(mixer().lastStatus(), c.status) << c.name;

        device().setFailOpen(false);
        device().setFailStart(false);
        mixer().openOutput();
        ASSERT_TRUE(mixer().isOpen()) << c.name;
        EXPECT_EQ(device().queuedBuffers(), 1) << c.name;
        EXPECT_EQ(mixer().deviceBufferMark(0), 0) << c.name;
        EXPECT_EQ(mixer().deviceBufferMark(1), PlatformSoundMix::kNeverUsed) << c.name;
        // Closing clears the status: the opening after it sends both.
        mixer().closeOutput();
        EXPECT_EQ(mixer().lastStatus(), 0) << c.name;
        mixer().openOutput();
        EXPECT_EQ(device().queuedBuffers(), 2) << c.name;
        mixer().closeOutput();
    }
}

TEST_F(SoundOutputDeviceTest, AStoredVolumeIsAppliedAndOtherwiseTheDevicesIsRead)
{
    device().setVolume(0.25f);
    mixer().openOutput();
    EXPECT_EQ(mixer().storedVolume(), 0.25f);
    mixer().closeOutput();
    mixer().setStoredVolume(0.5f);
    mixer().openOutput();
    EXPECT_EQ(device().volume(), 0.5f);
}

// The clock-driven path: a device that refuses buffers, the host clock on
// virtual time, and a long sound playing.
class SoundClockTest : public tolvane::CollectorTest {
protected:
    void SetUp() override
    {
        CollectorTest::SetUp();
        player = std::make_unique<FakeSoundPlayer>(gc);
        device = new RefusingOutput();
        mixer = std::make_unique<PlatformSoundMix>(std::unique_ptr<AudioOutput>(device));
        mixer->init(globals.get());
    }
    void TearDown() override
    {
        mixer->shutdown();
        mixer.reset();
        player->drainCompletions();
        player.reset();
        CollectorTest::TearDown();
    }
    // Starts a sound of `frames` 44.1 kHz stereo frames; answers its channel
    // (the test keeps a reference).
    CSoundChannel* playSound()
    {
        CSoundChannel* channel = new CSoundChannel(player.get(), nullptr);
        channel->retain();
        channel->sound = &sound.record;
        channel->retain();
        EXPECT_TRUE(mixer->addChannel(channel, 10));
        channel->release();
        return channel;
    }
    int64_t serviceAfter(int64_t nanoseconds)
    {
        host::Clock::advance(nanoseconds);
        const int64_t before = mixer->samplesCounted();
        mixer->serviceClock();
        return mixer->samplesCounted() - before;
    }
    // Whether another thread could take the sound lock now.
    bool soundLockFree()
    {
        bool free = false;
        std::thread other([&] {
            pthread_mutex_t* mutex = globals->lock.mutex();
            if (pthread_mutex_trylock(mutex) == 0) {
                free = true;
                pthread_mutex_unlock(mutex);
            }
        });
        other.join();
        return free;
    }

    HostVirtualClockScope clock{3'000'000'000};
    // Held by pointer, as the mixer harness holds its own.
    std::unique_ptr<FakeSoundGlobals> globals = std::make_unique<FakeSoundGlobals>();
    std::unique_ptr<FakeSoundPlayer> player;
    RefusingOutput* device = nullptr;
    std::unique_ptr<PlatformSoundMix> mixer;
    OwnedRecord sound{pcmFlags(3, true, true), bytesOf(std::vector<int16_t>(2 * 400000, 11)), 400000};
};

TEST_F(SoundClockTest, ADeviceThatWorksLeavesTheClockAlone)
{
    device->refuse = false;
    CSoundChannel* channel = playSound();
    EXPECT_EQ(mixer->lastStatus(), 0);
    EXPECT_EQ(serviceAfter(100 * kMillisecond), 0);
    EXPECT_EQ(mixer->clockStart(), 0u);
    channel->release();
}

TEST_F(SoundClockTest, RefusedBuffersWaitAndTheClockCountsThemOff)
{
    CSoundChannel* channel = playSound();
    ASSERT_TRUE(mixer->isOpen());
    EXPECT_EQ(mixer->lastStatus(), PlatformSoundMix::kStatusBufferRefused);
    ASSERT_NE(mixer->pendingList(), nullptr);
    EXPECT_EQ(mixer->pendingList()->index, 0);
    ASSERT_NE(mixer->pendingList()->next, nullptr) << "both buffers wait, in order";
    EXPECT_EQ(mixer->pendingList()->next->index, 1);
    EXPECT_EQ(device->queuedBuffers(), 0);

    // The first service starts the clock and counts one buffer at once;
    // later ones count what the clock owes beyond it.
    EXPECT_EQ(serviceAfter(0), 2048);
    EXPECT_EQ(mixer->clockStart(), 3'000'000'000u);
    EXPECT_EQ(serviceAfter(20 * kMillisecond), 0) << "882 frames owed, 2048 counted";
    EXPECT_EQ(serviceAfter(80 * kMillisecond), 4410 - 2048);
    // Both records were used up in turn, mixed again and put back at the
    // end of the list; the first is counted off again from its start.
    ASSERT_NE(mixer->pendingList(), nullptr);
    EXPECT_EQ(mixer->pendingList()->index, 0);
    EXPECT_EQ(mixer->pendingList()->bytesConsumed, (4410 - 2 * 2048) * 4);
    ASSERT_NE(mixer->pendingList()->next, nullptr);
    EXPECT_EQ(mixer->pendingList()->next->index, 1);
    EXPECT_EQ(mixer->pendingList()->next->bytesConsumed, 0);
    EXPECT_EQ(mixer->pendingList()->next->next, nullptr);
    EXPECT_EQ(device->queuedBuffers(), 0);
    EXPECT_TRUE(soundLockFree());
    channel->release();
}

TEST_F(SoundClockTest, FourteenHoursOnEachTenMillisecondStepStillCounts441Frames)
{
    CSoundChannel* channel = playSound();
    ASSERT_EQ(serviceAfter(0), 2048);
    // Fourteen hours of clock-driven play: beyond what a signed 32-bit frame
    // count holds (13.5 h), and far beyond the precision of a float of
    // nanoseconds. The backlog is let go; the pace afterwards is exact.
    serviceAfter(14LL * 3600 * 1000 * kMillisecond);
    EXPECT_GT(mixer->samplesCounted(), int64_t{INT32_MAX});
    const int32_t positionBefore = channel->position;
    int64_t total = 0;
    for (int step = 0; step < 100; ++step) {
        const int64_t frames = serviceAfter(10 * kMillisecond);
        EXPECT_GE(frames, 440) << "step " << step;
        EXPECT_LE(frames, 442) << "step " << step;
        total += frames;
    }
    EXPECT_EQ(total, 44100);
    // Every buffer counted off was mixed again: the sound went on by about
    // the second it was given (a buffer more or less).
    EXPECT_NEAR(channel->position - positionBefore, 44100, 2048);
    channel->release();
}

TEST_F(SoundClockTest, AnExhaustedPendingListStopsTheCountAndLeavesTheSoundLock)
{
    CSoundChannel* channel = playSound();
    ASSERT_EQ(serviceAfter(0), 2048);
    // The device takes buffers again: the records used up go to it and the
    // list runs dry.
    device->refuse = false;
    const int64_t counted = serviceAfter(100 * kMillisecond);
    EXPECT_EQ(counted, 2048) << "the second record, and no more";
    EXPECT_EQ(mixer->pendingList(), nullptr);
    EXPECT_EQ(device->queuedBuffers(), 2);
    EXPECT_EQ(mixer->deviceBufferBytes(1), kFirst);
    const int32_t position = channel->position;
    EXPECT_EQ(serviceAfter(100 * kMillisecond), 0);
    EXPECT_EQ(channel->position, position) << "nothing mixed";
    EXPECT_EQ(device->queuedBuffers(), 2);
    EXPECT_TRUE(soundLockFree());
    channel->release();
}

TEST_F(SoundClockTest, NothingIsCountedWithoutASoundOrAfterTheOutputCloses)
{
    CSoundChannel* channel = playSound();
    serviceAfter(0);
    mixer->stopAll();
    mixer->purge();
    EXPECT_EQ(serviceAfter(200 * kMillisecond), 0) << "no active channel";
    mixer->closeOutput();
    EXPECT_EQ(mixer->lastStatus(), 0);
    EXPECT_EQ(mixer->pendingList(), nullptr);
    EXPECT_EQ(serviceAfter(200 * kMillisecond), 0) << "closed";
    channel->release();
}

}  // namespace
}  // namespace soundtest
