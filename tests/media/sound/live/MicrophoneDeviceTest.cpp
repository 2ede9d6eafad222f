// Microphone devices: the settings scripts change, the capture format and
// its fall-back, closing capture, the device list's rescans, and the host
// inputs (the synthetic source on a virtual clock).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/audio/SyntheticAudioInput.h"
#include "media/sound/live/HostMicrophone.h"
#include "media/sound/live/MicrophoneDevice.h"
#include "media/sound/live/SectionLock.h"
#include "tests/support/sound/FakeSoundPlayer.h"

using soundtest::FakeSoundPlayer;

namespace {

// An input that records its opens and refuses the rates it is told.
class RecordingInput : public AudioInput {
public:
    // The log sits outside the input because closeCapture leaves platformMicrophone null, so a
    // test could not question the input itself afterwards.
    struct Log {
        std::vector<int32_t> openedRates;
        std::vector<int32_t> openedChunks;
        std::set<int32_t> refusedRates;
        // Atomic because CloseCaptureWaitsForTheSampleDataLock polls it from the test's thread
        // while closeCapture raises it on another.
        std::atomic<int> closes{0};
    };
    explicit RecordingInput(Log* log) : m_log(log) {}
    const char* name() const override { return "recording"; }
    bool open(int32_t sampleRate, int32_t chunkBytes) override
    {
        // A refused rate leaves before anything is logged, so openedRates.back() is the last rate
        // that really opened, not the last one tried.
        if (m_log->refusedRates.count(sampleRate))
            return false;
        m_log->openedRates.push_back(sampleRate);
        m_log->openedChunks.push_back(chunkBytes);
        m_open = true;
        return true;
    }
    bool readChunk(void*) override { return false; }
    void close() override
    {
        // Only the close of an open input counts, so a repeated close leaves the counter alone and
        // the tests can expect exactly 1.
        if (m_open)
            ++m_log->closes;
        m_open = false;
    }
    bool isOpen() const override { return m_open; }

private:
    Log* m_log;
    bool m_open = false;
};

// Two devices, "First" and "Second", over recording inputs. No test here starts the capture
// thread; each calls applyPendingFormat and closeCapture directly, so the format changes happen at
// known points.
class MicrophoneDeviceTest : public ::testing::Test {
protected:
    MicrophoneDeviceTest()
        : managerOwned(std::make_unique<HostMicrophoneManager>(
              std::vector<std::string>{"First", "Second"},
              [this](int32_t) { return std::make_unique<RecordingInput>(&log); })),
          manager(*managerOwned)
    {
    }
    // The further arguments are the gain, 50, and echo suppression, off. The manager keeps the
    // device, so the tests do not delete it.
    MicrophoneDevice* device(int32_t index = 0) { return manager.findOrCreateDevice(index, 50, false); }
    // Takes settingsLock for the read and returns a copy, so the lock is already released when an
    // expectation compares the value.
    int32_t pending(MicrophoneDevice* d)
    {
        SectionLock guard(d->settingsLock);
        return d->pendingFormat;
    }

    // Declared before managerOwned and therefore destroyed after it: an input that is closed while
    // the manager goes down still has a log to write to.
    RecordingInput::Log log;
    std::unique_ptr<HostMicrophoneManager> managerOwned;
    HostMicrophoneManager& manager;
};

// Nothing has opened yet, but format already describes the pending 0x52. The fall-back starts out
// different, at 0x66, which is Nellymoser at 11 kHz, and the activity level is -1 until something
// is measured.
TEST_F(MicrophoneDeviceTest, ConstructionLeavesEightKilohertzNellymoserPending)
{
    auto* d = manager.findOrCreateDevice(1, 75, true);
    EXPECT_EQ(d->name, "Second");
    EXPECT_EQ(d->index, 1);
    EXPECT_EQ(d->codecName(), "nellymoser");
    EXPECT_EQ(d->pendingFormat, 0x52);
    EXPECT_EQ(d->lastGoodFormat, 0x66);
    EXPECT_EQ(d->rateKHz, 8);
    EXPECT_EQ(d->format.flags, 0x52);
    EXPECT_GT(d->format.sampleCount, 0);
    EXPECT_EQ(d->activityLevel(), -1);
    EXPECT_EQ(d->silenceLevel, 10);
    EXPECT_EQ(d->silenceTimeoutMs, 2000);
    EXPECT_EQ(d->gain, 75);
    EXPECT_TRUE(d->echoSuppression);
    EXPECT_TRUE(d->echoSuppressionIsDefault);
    EXPECT_EQ(d->framesPerPacket, 2);
    EXPECT_EQ(d->encodeQuality, 6);
    EXPECT_EQ(d->noiseSuppressionDb, -30);
    EXPECT_EQ(d->enableVAD, 1);
    // Comfort noise is low-level and not a constant.
    ASSERT_NE(d->comfortNoise, nullptr);
    // The set is sorted and drops duplicates: its size tells whether the noise varies, and its
    // first and last elements are the lowest and highest sample.
    std::set<int16_t> values(d->comfortNoise, d->comfortNoise + MicrophoneDevice::kComfortNoiseSamples);
    EXPECT_GT(values.size(), 1u);
    EXPECT_GE(*values.begin(), -2);
    EXPECT_LE(*values.rbegin(), 2);
}

// A rate is raised to the next supported one and held between 5 and 44: 6 gives 8, 12 gives 16, 23
// gives 44. Nellymoser tells 5, 8 and 16 kHz apart by the high four bits (6, 5, 4) with equal rate
// bits, so under Speex all three collapse into 0xB2, while 11 kHz goes from 0x66 to 0xB6.
TEST_F(MicrophoneDeviceTest, RatesMapToBucketsAndFormatBytes)
{
    struct Case {
        int32_t asked;
        int32_t nellyRate;
        int32_t nellyFormat;
        int32_t speexFormat;
    };
    const Case cases[] = {
        {-3, 5, 0x62, 0xB2}, {0, 5, 0x62, 0xB2},   {5, 5, 0x62, 0xB2},   {6, 8, 0x52, 0xB2},
        {8, 8, 0x52, 0xB2},  {11, 11, 0x66, 0xB6}, {12, 16, 0x42, 0xB2}, {16, 16, 0x42, 0xB2},
        {22, 22, 0x6A, 0xBA}, {23, 44, 0x6E, 0xBE}, {44, 44, 0x6E, 0xBE}, {1000, 44, 0x6E, 0xBE},
    };
    MicrophoneDevice* d = device();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        // The previous round ended under Speex, where the capture rate stays at 16, so the codec
        // has to go back before setRate can show Nellymoser's own rate.
        ASSERT_EQ(d->setCodec("nellymoser"), 0);
        d->setRate(c.asked);
        EXPECT_EQ(d->rateKHz, c.nellyRate);
        EXPECT_EQ(pending(d), c.nellyFormat);
        ASSERT_EQ(d->setCodec("speex"), 0);
        d->setRate(c.asked);
        // Speex always captures at 16 kHz and keeps only the rate bits.
        EXPECT_EQ(d->rateKHz, 16);
        EXPECT_EQ(pending(d), c.speexFormat);
    }
}

TEST_F(MicrophoneDeviceTest, CodecNamesAnyCaseAndOthersRefused)
{
    struct Case {
        const char* name;
        // 0 means the codec was taken, 1 that the name was refused. A refusal leaves both the
        // codec and the pending format as they were; the trailing space in "speex " is enough for
        // one.
        int32_t result;
        const char* codecAfter;
        // Returning from Speex gives 0x42 and not the 0x52 of the start: Speex moved the rate to
        // 16 kHz, and Nellymoser carries on from that rate instead of the earlier 8.
        int32_t pendingAfter;
    };
    // Each step starts where the one before left the device (8 kHz).
    const Case cases[] = {
        {"pcm", 1, "nellymoser", 0x52},        {"", 1, "nellymoser", 0x52},
        {nullptr, 1, "nellymoser", 0x52},      {"SPEEX", 0, "speex", 0xB2},
        {"speex ", 1, "speex", 0xB2},          {"Nellymoser", 0, "nellymoser", 0x42},
        {"NELLYMOSER", 0, "nellymoser", 0x42},
    };
    MicrophoneDevice* d = device();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(null)");
        EXPECT_EQ(d->setCodec(c.name), c.result);
        EXPECT_EQ(d->codecName(), c.codecAfter);
        EXPECT_EQ(pending(d), c.pendingAfter);
    }
}

TEST_F(MicrophoneDeviceTest, SpeexSettingsApplyOnlyUnderSpeexAndAreClamped)
{
    MicrophoneDevice* d = device();
    // -1 means that no format change is waiting. Clearing the constructor's 0x52 makes it visible
    // whether a setter asks for capture to be reopened.
    d->pendingFormat = -1;
    d->setFramesPerPacket(5);
    d->setEncodeQuality(3);
    d->setNoiseSuppressionLevel(-10);
    d->setEnableVAD(0);
    EXPECT_EQ(d->framesPerPacket, 2);
    EXPECT_EQ(d->encodeQuality, 6);
    EXPECT_EQ(d->noiseSuppressionDb, -30);
    EXPECT_EQ(d->enableVAD, 1);
    // Under Nellymoser the Speex setters neither store their value nor request a new format.
    EXPECT_EQ(d->pendingFormat, -1);

    ASSERT_EQ(d->setCodec("speex"), 0);
    struct Case {
        int32_t frames, quality, noise;
        int32_t framesAfter, qualityAfter, noiseAfter;
    };
    // Frames are held to 1..8 and quality to 0..10, while noise suppression is a level in dB that
    // may not rise above 0, so 12 becomes 0 and -200 stays. The last row starts with the smallest
    // int32_t, written as a subtraction because its magnitude does not fit an int literal.
    const Case cases[] = {
        {5, 3, -10, 5, 3, -10},
        {0, -4, 12, 1, 0, 0},
        {99, 11, -200, 8, 10, -200},
        {-2147483647 - 1, 2147483647, 0, 1, 10, 0},
    };
    for (const Case& c : cases) {
        // Cleared in each round, so the 0xB2 expected below must come from this round's setters:
        // under Speex a changed setting requests the format again, even though the format byte
        // itself is the same.
        d->pendingFormat = -1;
        d->setFramesPerPacket(c.frames);
        d->setEncodeQuality(c.quality);
        d->setNoiseSuppressionLevel(c.noise);
        EXPECT_EQ(d->framesPerPacket, c.framesAfter);
        EXPECT_EQ(d->encodeQuality, c.qualityAfter);
        EXPECT_EQ(d->noiseSuppressionDb, c.noiseAfter);
        EXPECT_EQ(d->pendingFormat, 0xB2);
    }
    d->setEnableVAD(0);
    EXPECT_EQ(d->enableVAD, 0);
}

// Three tables for one device: what scripts may pass for gain and silence, and how a measured mean
// becomes the level they read back. The NAN rows matter because a NaN fails every ordered
// comparison, so a plain range check could let it through; here it has to end as 0.
TEST_F(MicrophoneDeviceTest, GainSilenceAndActivityTables)
{
    MicrophoneDevice* d = device();
    struct Gain {
        double asked, gain;
        float factor;
    };
    // The factor is 10^(gain / 50 - 1): 50 leaves samples unchanged, 100 multiplies them by 10,
    // and 25 gives 10^-0.5, about 0.316. The formula would still give 0.1 at gain 0, so gains
    // below 0.001 are made 0 with a factor of 0, which mutes the input.
    const Gain gains[] = {
        {0.0005, 0, 0}, {-20, 0, 0}, {0.001, 0.001, static_cast<float>(std::pow(10.0, 0.001 / 50 - 1))},
        {25, 25, static_cast<float>(std::pow(10.0, -0.5))}, {50, 50, 1.0f}, {100, 100, 10.0f}, {150, 100, 10.0f},
        {NAN, 0, 0},
    };
    for (const Gain& g : gains) {
        SCOPED_TRACE(g.asked);
        d->setGain(g.asked);
        EXPECT_DOUBLE_EQ(d->gain, g.gain);
        EXPECT_FLOAT_EQ(d->gainFactor, g.factor);
    }

    struct Silence {
        double level;
        int32_t timeout;
        double levelAfter;
        int32_t timeoutAfter;
    };
    // The level is held to 0..100. A time-out of -1 ends at 2000 ms, which is also a new device's
    // value, whereas another negative number such as -7 becomes 0.
    const Silence silences[] = {
        {-5, -1, 0, 2000}, {150, -7, 100, 0}, {30, 500, 30, 500}, {0, 0, 0, 0}, {NAN, 10, 0, 10},
    };
    for (const Silence& s : silences) {
        SCOPED_TRACE(s.level);
        d->setSilenceLevel(s.level, s.timeout);
        EXPECT_EQ(d->silenceLevel, s.levelAfter);
        EXPECT_EQ(d->silenceTimeoutMs, s.timeoutAfter);
    }

    struct Activity {
        float mean;
        int32_t level;
    };
    // The level is 100 * mean / 16384, cut to a whole number and capped at 100. 163 gives 0.99 and
    // so 0, 164 gives 1.001 and so 1, and 32768 would give 200. A mean of -1 stands for no
    // measurement and is passed on as -1.
    const Activity activities[] = {{-1.0f, -1}, {0, 0}, {163, 0}, {164, 1}, {8192, 50}, {16383, 99}, {16384, 100}, {32768, 100}};
    for (const Activity& a : activities) {
        SCOPED_TRACE(a.mean);
        d->activity = a.mean;
        EXPECT_EQ(d->activityLevel(), a.level);
    }
}

// The second argument tells a script's choice (true) from the persistent setting (false). The
// first script call clears echoSuppressionIsDefault; from then on a persistent value is ignored,
// but another script call still takes effect.
TEST_F(MicrophoneDeviceTest, ScriptEchoSuppressionOverridesThePersistentSetting)
{
    MicrophoneDevice* d = device();
    d->setUseEchoSuppression(true, false);
    EXPECT_TRUE(d->echoSuppression);
    d->setUseEchoSuppression(false, false);
    EXPECT_FALSE(d->echoSuppression);
    d->setUseEchoSuppression(true, true);
    EXPECT_TRUE(d->echoSuppression);
    EXPECT_FALSE(d->echoSuppressionIsDefault);
    d->setUseEchoSuppression(false, false);
    EXPECT_TRUE(d->echoSuppression);
    d->setUseEchoSuppression(false, true);
    EXPECT_FALSE(d->echoSuppression);
}

TEST_F(MicrophoneDeviceTest, PendingFormatOpensCaptureAtItsRate)
{
    struct Case {
        const char* codec;
        int32_t rate;
        int32_t captureRate;
        int32_t rateAfter;
        int32_t formatAfter;
    };
    // Speex at 44 shows that format byte and capture rate can differ: the flags keep the rate bits
    // of 44 kHz (0xBE) while the input opens at 16000.
    const Case cases[] = {
        {"nellymoser", 8, 8000, 8, 0x52},    {"nellymoser", 16, 16000, 16, 0x42},
        {"nellymoser", 11, 11025, 11, 0x66}, {"nellymoser", 22, 22050, 22, 0x6A},
        {"nellymoser", 44, 44100, 44, 0x6E}, {"nellymoser", 5, 5512, 5, 0x62},
        {"speex", 8, 16000, 16, 0xB2},       {"speex", 44, 16000, 16, 0xBE},
    };
    MicrophoneDevice* d = device();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codec) + " " + std::to_string(c.rate));
        // The codec goes first because setRate works out the pending format for the codec in
        // force.
        d->setCodec(c.codec);
        d->setRate(c.rate);
        ASSERT_TRUE(d->applyPendingFormat());
        // A successful open uses up the request and becomes the format to fall back on.
        EXPECT_EQ(d->pendingFormat, -1);
        EXPECT_EQ(d->lastGoodFormat, c.formatAfter);
        EXPECT_EQ(d->format.flags, c.formatAfter);
        EXPECT_EQ(d->captureSampleRate(), c.captureRate);
        EXPECT_EQ(d->rateKHz, c.rateAfter);
        ASSERT_FALSE(log.openedRates.empty());
        EXPECT_EQ(log.openedRates.back(), c.captureRate);
        // One packet of 16-bit mono samples.
        EXPECT_EQ(log.openedChunks.back(), d->format.sampleCount * 2);
        ASSERT_NE(d->captureBuffer, nullptr);
        d->closeCapture(false);
    }
}

// First 11 kHz is really opened, so that it is the last good format. Then the input refuses 44100,
// and after that both rates.
TEST_F(MicrophoneDeviceTest, RefusedFormatFallsBackToTheLastGoodOne)
{
    MicrophoneDevice* d = device();
    d->setRate(11);
    ASSERT_TRUE(d->applyPendingFormat());
    d->closeCapture(false);
    ASSERT_EQ(d->lastGoodFormat, 0x66);

    log.refusedRates = {44100};
    d->setRate(44);
    // True although 44100 was refused: the fall-back to 0x66 opened at 11025. The return value
    // therefore says that capture is open, not that it has the requested format; format.flags
    // tells which one it got.
    EXPECT_TRUE(d->applyPendingFormat());
    EXPECT_EQ(d->format.flags, 0x66);
    EXPECT_EQ(d->lastGoodFormat, 0x66);
    EXPECT_EQ(d->pendingFormat, -1);
    EXPECT_EQ(log.openedRates.back(), 11025);
    d->closeCapture(false);

    // Nothing opens: false, no input kept, nothing pending.
    log.refusedRates = {44100, 11025};
    // The earlier call used up its request, so the rate is set again to make 44 kHz pending once
    // more.
    d->setRate(44);
    // With the fall-back refused as well, the request is still cleared, so a later attempt needs a
    // new setRate or setCodec.
    EXPECT_FALSE(d->applyPendingFormat());
    EXPECT_EQ(d->platformMicrophone, nullptr);
    EXPECT_EQ(d->captureBuffer, nullptr);
    EXPECT_EQ(d->pendingFormat, -1);
}

TEST_F(MicrophoneDeviceTest, CloseCaptureReleasesTheInputAndTheSampleData)
{
    MicrophoneDevice* d = device();
    ASSERT_TRUE(d->applyPendingFormat());
    {
        SectionLock guard(d->sampleDataLock);
        d->sampleDataCapacity = 4096;
        // The device takes over this buffer: closeCapture releases it and nulls the pointer, so
        // the test must not free it.
        d->sampleData = static_cast<uint8_t*>(std::malloc(4096));
        d->sampleDataLength = 100;
        d->sampleDataPosition = 7;
    }
    // Any non-zero values would do; they make it visible that closing also resets the clock and
    // sample count of the current run.
    d->runStartClock = 1234;
    d->runSamples = 99;
    d->closeCapture(true);
    EXPECT_EQ(log.closes.load(), 1);
    EXPECT_EQ(d->platformMicrophone, nullptr);
    EXPECT_EQ(d->captureBuffer, nullptr);
    EXPECT_EQ(d->sampleData, nullptr);
    EXPECT_EQ(d->sampleDataCapacity, 0u);
    EXPECT_EQ(d->sampleDataLength, 0u);
    EXPECT_EQ(d->sampleDataPosition, 0);
    EXPECT_EQ(d->runStartClock, 0u);
    EXPECT_EQ(d->runSamples, 0);
    // Closing again is harmless.
    d->closeCapture(false);
    EXPECT_EQ(log.closes.load(), 1);
}

// The capture thread closes capture while the main thread holds the sample
// data: the release waits for the main thread to let go.
TEST_F(MicrophoneDeviceTest, CloseCaptureWaitsForTheSampleDataLock)
{
    MicrophoneDevice* d = device();
    ASSERT_TRUE(d->applyPendingFormat());
    uint8_t* held = nullptr;
    // Declared outside the locked scope so that it can be joined after the guard is gone. A join
    // under the lock would deadlock, since closeCapture waits for that same lock before it
    // releases the sample data.
    std::thread capture;
    {
        SectionLock guard(d->sampleDataLock);
        d->sampleData = static_cast<uint8_t*>(std::calloc(64, 1));
        d->sampleDataCapacity = 64;
        d->sampleDataLength = 8;
        held = d->sampleData;
        capture = std::thread([d] { d->closeCapture(false); });
        // The input is stopped before the sample data is touched; wait for
        // that step, then read the data still in place under the lock.
        while (log.closes.load() == 0)
            std::this_thread::yield();
        // Writes through the pointer taken earlier: had closeCapture released the buffer without
        // the lock, this would touch freed memory.
        for (uint32_t i = 0; i < d->sampleDataLength; ++i)
            held[i] = static_cast<uint8_t>(i);
        EXPECT_EQ(d->sampleData, held);
        EXPECT_EQ(d->sampleDataLength, 8u);
    }
    capture.join();
    EXPECT_EQ(d->sampleData, nullptr);
    EXPECT_EQ(d->sampleDataCapacity, 0u);
    EXPECT_EQ(d->sampleDataLength, 0u);
}

// Devices are matched by name across rescans, so a device keeps its identity when its index moves.
// Those no longer listed come back through the vector, and the caller must either hand them to
// keepDetachedDevice or delete them.
TEST(PlatformMicrophoneManagerTest, RescanKeepsMatchingDevicesAndHandsBackTheVanished)
{
    FakeSoundPlayer player(nullptr);
    // A rescan with a player takes the gain and echo suppression of newly made devices from these
    // settings.
    player.numberSettings["gain"] = 80;
    player.boolSettings["echosuppression"] = true;
    HostMicrophoneManager manager({"A", "B"}, [](int32_t) { return nullptr; });
    std::vector<MicrophoneDevice*> vanished;
    manager.rescan(&player, &vanished);
    EXPECT_TRUE(manager.wasScanned());
    EXPECT_TRUE(vanished.empty());
    MicrophoneDevice* a = manager.findDevice(0);
    MicrophoneDevice* b = manager.findDevice(1);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->name, "A");
    EXPECT_EQ(b->gain, 80);
    EXPECT_TRUE(b->echoSuppression);
    // A setting that a new device would not have: finding it again after the rescan shows that B
    // was kept and not rebuilt.
    b->setCodec("speex");

    // A goes, C comes: B keeps its object (and settings) under its new index.
    manager.setDeviceNames({"B", "C"});
    manager.rescan(&player, &vanished);
    EXPECT_EQ(manager.findDevice(0), b);
    EXPECT_EQ(b->codecName(), "speex");
    ASSERT_NE(manager.findDevice(1), nullptr);
    EXPECT_EQ(manager.findDevice(1)->name, "C");
    ASSERT_EQ(vanished, std::vector<MicrophoneDevice*>{a});

    // A is still used: kept at the end, detached.
    manager.keepDetachedDevice(a);
    // Emptied because the manager holds A again; the count of 2 further down must come from the
    // next rescan alone.
    vanished.clear();
    // A detached device has index -1 and can still be found under it.
    EXPECT_EQ(a->index, -1);
    EXPECT_EQ(manager.findDevice(-1), a);

    // A reappears: a detached device matches nothing, a new one is made.
    manager.setDeviceNames({"A", "B"});
    manager.rescan(nullptr, &vanished);
    EXPECT_NE(manager.findDevice(0), a);
    EXPECT_EQ(manager.findDevice(0)->name, "A");
    EXPECT_EQ(manager.findDevice(0)->gain, 50);  // no player: the defaults
    EXPECT_EQ(manager.findDevice(1), b);
    EXPECT_EQ(vanished.size(), 2u);  // C and the detached A
    EXPECT_NE(std::find(vanished.begin(), vanished.end(), a), vanished.end());
    // Neither device is in the manager's list any more, so this is where they have to be deleted.
    for (MicrophoneDevice* gone : vanished)
        delete gone;

    EXPECT_EQ(manager.findOrCreateDevice(1, 10, false), b);
    // Index 7 has no listed name, yet a device is made for it. It becomes the first in the list,
    // unlike a detached device, which goes to the end.
    MicrophoneDevice* made = manager.findOrCreateDevice(7, 10, false);
    EXPECT_EQ(made->gain, 10);
    EXPECT_EQ(manager.firstDevice(), made);
    manager.destroyDevices();
    EXPECT_EQ(manager.firstDevice(), nullptr);
    EXPECT_EQ(manager.findDevice(0), nullptr);
}

// The clock decides how many samples exist: at 8 kHz, 31 ms are 248 samples, too few for a chunk
// of 256, and 32 ms are exactly one. Reading takes that chunk, so a second read without moving the
// clock fails.
TEST(SyntheticAudioInputTest, VirtualClockDecidesWhatIsCaptured)
{
    VirtualAudioClock clock;
    using Kind = SyntheticAudioInput::Kind;
    SyntheticAudioInput input({{Kind::Tone, 1000, 440.0, 0.5}, {Kind::Silence, 500, 0, 0}, {Kind::Noise, 100, 0, 0.1}},
                              false, [&clock] { return clock.milliseconds(); });
    ASSERT_TRUE(input.open(8000, 512));  // 256 samples = 32 ms
    std::vector<int16_t> chunk(256);
    EXPECT_FALSE(input.readChunk(chunk.data()));
    clock.advance(31);
    EXPECT_FALSE(input.readChunk(chunk.data()));
    clock.advance(1);
    ASSERT_TRUE(input.readChunk(chunk.data()));
    EXPECT_FALSE(input.readChunk(chunk.data()));

    // Run the whole script: 1600 ms is 12800 samples.
    std::vector<int16_t> all(chunk);
    // The clock now stands at 2032 ms, or 16256 samples: 63 whole chunks, 16128 samples, which
    // reaches well past the script's 12800.
    clock.advance(2000);
    while (input.readChunk(chunk.data()))
        all.insert(all.end(), chunk.begin(), chunk.end());
    ASSERT_GE(all.size(), 12800u);
    int crossings = 0;
    int16_t peak = 0;
    // The tone fills the first 8000 samples. A sine changes sign twice per period, so 440 periods
    // give about 880 crossings, and an amplitude of 0.5 peaks near 16384.
    for (size_t i = 1; i < 8000; ++i) {
        crossings += (all[i - 1] < 0) != (all[i] < 0);
        peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(all[i])));
    }
    EXPECT_NEAR(crossings, 880, 4);  // 440 Hz for 1 s
    EXPECT_NEAR(peak, 16384, 20);
    EXPECT_TRUE(std::all_of(all.begin() + 8000, all.begin() + 12000, [](int16_t s) { return s == 0; }));
    int noisy = 0;
    // The 100 ms of noise are 800 samples within 0.1 of full scale, about 3277. A noise sample may
    // happen to be 0, hence 700 and not 800.
    for (size_t i = 12000; i < 12800; ++i) {
        noisy += all[i] != 0;
        EXPECT_LE(std::abs(all[i]), 3277);
    }
    EXPECT_GT(noisy, 700);
    // A script that does not repeat goes on as silence after its end; reads keep succeeding.
    EXPECT_TRUE(std::all_of(all.begin() + 12800, all.end(), [](int16_t s) { return s == 0; }));
    // sampleAt computes a sample from its position alone and must agree with what was read in
    // chunks. The step of 97 lands at varying places within the 256-sample chunks.
    for (size_t i = 0; i < all.size(); i += 97)
        EXPECT_EQ(all[i], input.sampleAt(static_cast<int64_t>(i), 8000));

    input.close();
    EXPECT_FALSE(input.readChunk(chunk.data()));
    input.setFailOpen(true);
    EXPECT_FALSE(input.open(8000, 512));
    input.setFailOpen(false);
    // 511 bytes are not a whole number of 16-bit samples. The refusal does no lasting harm: the
    // same input then opens at another rate.
    EXPECT_FALSE(input.open(8000, 511));
    EXPECT_TRUE(input.open(16000, 640));
}

TEST(HostMicrophoneTest, ReadsChunksAndStopsWhenTheCaptureThreadIsAskedTo)
{
    VirtualAudioClock clock;
    // Only observes the input; the factory's return value hands over the ownership, so the pointer
    // is good only while the microphone keeps its input.
    SyntheticAudioInput* made = nullptr;
    HostMicrophoneManager manager({kSyntheticMicrophoneName}, [&](int32_t) {
        auto input = std::make_unique<SyntheticAudioInput>(SyntheticAudioInput::defaultScript(), true,
                                                           [&clock] { return clock.milliseconds(); });
        made = input.get();
        return input;
    });
    MicrophoneDevice* d = manager.findOrCreateDevice(0, 50, false);
    EXPECT_EQ(d->name, kSyntheticMicrophoneName);
    ASSERT_TRUE(d->applyPendingFormat());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->sampleRate(), 8000);
    const int32_t chunkBytes = d->format.sampleCount * 2;
    std::vector<uint8_t> buffer(static_cast<size_t>(chunkBytes));
    // Both start as true, so the false values expected below prove that read writes them even when
    // it has no chunk to deliver.
    bool got = true;
    bool spare = true;
    // The return value says whether to go on reading and got whether a chunk was delivered: true
    // with got false means that nothing has been captured yet.
    EXPECT_TRUE(d->platformMicrophone->read(buffer.data(), &got, &spare));
    EXPECT_FALSE(got);
    EXPECT_FALSE(spare);
    clock.advance(1000);
    EXPECT_TRUE(d->platformMicrophone->read(buffer.data(), &got, &spare));
    EXPECT_TRUE(got);
    // A stop asked of the (idle) capture thread ends the reads.
    d->captureThread.stopAndWait(0);
    // The clock released 1000 ms and only one packet was taken, so audio is still waiting; the
    // read fails because of the stop request and not for lack of samples.
    EXPECT_FALSE(d->platformMicrophone->read(buffer.data(), &got, &spare));
    EXPECT_FALSE(got);
}

TEST(HostMicrophoneTest, NullBackendListsOneSyntheticDevice)
{
    HostMicrophoneManager manager("null");
    EXPECT_EQ(manager.platformDeviceCount(), 1);
    EXPECT_EQ(manager.platformDeviceName(0), kSyntheticMicrophoneName);
    // An index past the list gives an empty name and no failure.
    EXPECT_EQ(manager.platformDeviceName(1), "");
    // Both arguments may be null: without a player new devices get the default settings, and
    // without a vector vanished devices are not reported.
    manager.rescan(nullptr, nullptr);
    MicrophoneDevice* d = manager.findDevice(0);
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(d->applyPendingFormat());
    // The device knows its microphone only by the platform's general type; the cast reaches the
    // host input behind it and holds because this manager makes HostMicrophone objects.
    auto* host = static_cast<HostMicrophone*>(d->platformMicrophone);
    EXPECT_STREQ(host->input()->name(), kSyntheticMicrophoneName);
    EXPECT_TRUE(host->input()->isOpen());
    d->closeCapture(false);
}

}  // namespace
