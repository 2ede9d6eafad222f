// SoundMixer on the headless player: the buffer time and global transform
// with their checks (a caller of another site may not change them), stopAll
// and areSoundsInaccessible beside a sound of another site, computeSpectrum's
// checks before any write, the saturating argument table, and the spectrum
// read while the device's own thread mixes and movies of another site come
// and go.
#include "tests/api/media/SoundFixture.h"

#include <chrono>

namespace sound_mixer_test {

using namespace sound_fixture;

class SoundMixerTest : public SoundFixture {
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        mixer = mixerClass();
        ASSERT_NE(mixer, nullptr);
    }
    // A Sound of the other site (its data is the tone, its context the
    // other site's).
    SoundObject* otherSound()
    {
        SoundObject* sound = newSound(/*other=*/true);
        sound->record()->originContext = otherContext;
        return sound;
    }
    SoundMixerClass* mixer = nullptr;
};

TEST_F(SoundMixerTest, BufferTimeAndTransformAreCheckedAndOnlyTheSitesCodeChangesThem)
{
    int32_t bufferTime = -1;
    ASSERT_EQ(run([&] { bufferTime = mixer->get_bufferTime(); }), 0);
    EXPECT_EQ(bufferTime, 5);
    struct Row {
        const char* what;
        std::function<void()> body;
        bool other;
        int32_t id;
    };
    const Row rows[] = {
        {"negative buffer time", [&] { mixer->set_bufferTime(-1); }, false, 2027},
        {"buffer time of another site", [&] { mixer->set_bufferTime(9); }, true, 2070},
        {"null transform", [&] { mixer->set_soundTransform(nullptr); }, false, 2007},
        {"transform of another site", [&] { mixer->set_soundTransform(newTransform(0.1, 0)); }, true, 2070},
        {"null spectrum array", [&] { mixer->computeSpectrum(nullptr, false, 0); }, false, 2007},
        {"negative stretch", [&] { mixer->computeSpectrum(newByteArray(), false, -1); }, false, 2027},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(run(row.body, row.other), row.id);
    }
    EXPECT_EQ(mixer->get_bufferTime(), 5);
    EXPECT_EQ(player->soundTransform().volume, 100);
    // Without running code the security queries raise 2000.
    EXPECT_EQ(raisedId([&] { mixer->stopAll(); }), 2000);

    EXPECT_EQ(run([&] { mixer->set_bufferTime(0); }), 0);
    EXPECT_EQ(mixer->get_bufferTime(), 0);
    EXPECT_EQ(run([&] { mixer->set_bufferTime(INT32_MAX); }), 0);
    EXPECT_EQ(mixer->get_bufferTime(), INT32_MAX);
    SoundTransformObject* read = nullptr;
    ASSERT_EQ(run([&] { mixer->set_soundTransform(newTransform(0.25, 0)); read = mixer->get_soundTransform(); }), 0);
    EXPECT_EQ(player->soundTransform().volume, 25);
    EXPECT_EQ(read->get_volume(), 0.25);
}

TEST_F(SoundMixerTest, TheGlobalTransformScalesTheSoundAndStopAllStopsOnlyTheCallersSounds)
{
    SoundChannelObject* own = play(newSound());
    ASSERT_NE(own, nullptr);
    device->playBuffers(4);
    size_t mark = recordedFrames();
    ASSERT_EQ(run([&] { mixer->set_soundTransform(newTransform(0.25, 0)); }), 0);
    device->playBuffers(5);
    std::vector<int16_t> recorded = recording();
    const double full = kToneAmplitude / std::sqrt(2.0);
    const size_t after = mark + 3 * kFramesPerBuffer;
    EXPECT_NEAR(sideLevel(recorded, after, after + 2 * kFramesPerBuffer, 0), 0.25 * full, 0.01 * 0.25 * full);

    // A tone of another site beside it.
    SoundChannelObject* foreign = play(otherSound(), 0, 0, nullptr, /*other=*/true);
    ASSERT_NE(foreign, nullptr);
    EXPECT_EQ(channelsOfMixer(), 2);
    bool inaccessible = false;
    ASSERT_EQ(run([&] { inaccessible = mixer->areSoundsInaccessible(); }), 0);
    EXPECT_TRUE(inaccessible);
    // The spectrum of a buffer that mixed the other site's sound is refused
    // before the array is touched.
    device->playBuffers(2);
    tolvane::ByteArrayObject* out = newByteArray();
    out->byteArray().writeFloat(7.0f);
    const int32_t refused = run([&] { mixer->computeSpectrum(out, false, 0); });
    EXPECT_EQ(refused > 2000 && refused != 2070, true) << refused;
    EXPECT_EQ(out->byteArray().length(), 4u);

    ASSERT_EQ(run([&] { mixer->stopAll(); }), 0);
    EXPECT_EQ(channelsOfMixer(), 1) << "the other site's tone plays on";
    ASSERT_NE(mix()->channels, nullptr);
    EXPECT_EQ(mix()->channels->scriptChannel, static_cast<SoundScriptChannel*>(foreign));
    // The stopped channel is silent but bound until script stops it.
    EXPECT_NE(own->coreChannel(), nullptr);
    ASSERT_EQ(run([&] { mixer->set_soundTransform(newTransform(1, 0)); }), 0);
    mark = recordedFrames();
    device->playBuffers(4);
    recorded = recording();
    EXPECT_NEAR(sideLevel(recorded, mark + 2 * kFramesPerBuffer, mark + 4 * kFramesPerBuffer, 0), full, 0.01 * full)
        << "only the other site's tone sounds";
    // The other site's code may stop it.
    ASSERT_EQ(run([&] { mixer->stopAll(); }, /*other=*/true), 0);
    EXPECT_EQ(channelsOfMixer(), 0);
    ASSERT_EQ(run([&] { inaccessible = mixer->areSoundsInaccessible(); }), 0);
    EXPECT_FALSE(inaccessible);
}

TEST_F(SoundMixerTest, OutOfRangeArgumentsSaturate)
{
    const double huge[] = {std::nan(""), INFINITY, -INFINITY, 1e20, -1e20, 1e300, -1e300};
    SoundObject* beep = newSound();
    for (double value : huge) {
        SCOPED_TRACE(value);
        SoundChannelObject* channel = play(beep, value);
        if (channel)
            EXPECT_EQ(run([&] { channel->stop(); }), 0);
        SoundTransformObject* transform = newTransform(1, 0);
        transform->set_volume(value);
        transform->set_leftToRight(value);
        SoundXform record;
        SoundTransformObject::toSoundXform(transform, &record);
        if (std::isnan(value))
            EXPECT_EQ(record.volume, 0);
        else
            EXPECT_EQ(record.volume, value > 0 ? INT32_MAX : INT32_MIN);
        EXPECT_EQ(record.rl, record.volume);
        EXPECT_EQ(run([&] { mixer->set_soundTransform(transform); }), 0);
        EXPECT_EQ(player->soundTransform().volume, record.volume);
    }
    for (int32_t stretch : {0, 1, 2, 3, 1000, INT32_MAX})
        EXPECT_EQ(run([&] { mixer->computeSpectrum(newByteArray(), true, stretch); }), 0) << stretch;
    EXPECT_EQ(run([&] { mixer->set_bufferTime(INT32_MIN); }), 2027);
    EXPECT_EQ(channelsOfMixer(), 0);
}

TEST_F(SoundMixerTest, BeforeAnySoundTheSpectrumIsAllZeros)
{
    for (bool fft : {false, true}) {
        tolvane::ByteArrayObject* out = newByteArray();
        ASSERT_EQ(run([&] { mixer->computeSpectrum(out, fft, 0); }), 0);
        ASSERT_EQ(out->byteArray().length(), 2048u);
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(out->byteArray().readFloat(), 0.0f) << i;
    }
}

// The device's own thread mixes back to back while the main thread reads
// spectra and starts, stops and drops channels of two sites; the copy under
// the mixer lock keeps the reads whole (clean under the sanitizers).
TEST_F(SoundMixerTest, SpectraAndPeaksReadWhileTheDeviceThreadMixes)
{
    SoundObject* own = newSound();
    SoundObject* foreign = otherSound();
    // The first play opens the output; the device then mixes by itself.
    SoundChannelObject* first = play(own);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(device, nullptr);
    device->setRecording(false);
    device->startThread(std::chrono::microseconds(50));
    tolvane::ByteArrayObject* out = newByteArray();
    int32_t refusedSpectra = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    int rounds = 0;
    while (std::chrono::steady_clock::now() < deadline && rounds < 2000) {
        ++rounds;
        SoundChannelObject* a = nullptr;
        SoundChannelObject* b = nullptr;
        run([&] { a = own->play(0, 0, nullptr); });
        run([&] { b = foreign->play(0, 0, nullptr); }, true);
        for (int i = 0; i < 20; ++i) {
            const int32_t id = run([&] { mixer->computeSpectrum(out, (i & 1) != 0, i); });
            refusedSpectra += id != 0;
            if (a)
                a->get_leftPeak();
        }
        if (rounds % 7 == 0)
            run([&] { mixer->stopAll(); });
        if (a)
            run([&] { a->stop(); });
        if (b && rounds % 2 == 0)
            run([&] { b->stop(); }, true);
        // Unstopped channels of the other site are dropped by script; the
        // collector takes them once they stop.
        if (rounds % 50 == 0) {
            run([&] { mixer->stopAll(); }, true);
            gc->collect();
        }
    }
    device->stopThread();
    run([&] { mixer->stopAll(); }, true);
    run([&] { mixer->stopAll(); });
    run([&] { first->stop(); });
    EXPECT_GT(rounds, 10);
    EXPECT_GT(refusedSpectra, 0) << "some spectra mixed the other site's sound";
    EXPECT_EQ(channelsOfMixer(), 0);
}

}  // namespace sound_mixer_test
