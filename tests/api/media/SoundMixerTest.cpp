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

// Each refusal of the sound natives names its argument (and value) in its
// English text when a debugger is attached; without one the message is the
// number alone.
TEST_F(SoundMixerTest, EveryRefusalNamesItsArgumentWithADebuggerAndOnlyItsNumberWithout)
{
    SoundChannelObject* channel = play(newSound());
    ASSERT_NE(channel, nullptr);
    SoundObject* linked = newSound();
    struct Row {
        const char* what;
        std::function<void()> body;
        bool other;
        const char* message;
    };
    const Row rows[] = {
        {"null channel transform", [&] { channel->set_soundTransform(nullptr); }, false,
         "Error #2007: Parameter soundChannel must be non-null."},
        {"null mixer transform", [&] { mixer->set_soundTransform(nullptr); }, false,
         "Error #2007: Parameter sndTransform must be non-null."},
        {"null spectrum array", [&] { mixer->computeSpectrum(nullptr, true, 0); }, false,
         "Error #2007: Parameter sound must be non-null."},
        {"negative buffer time", [&] { mixer->set_bufferTime(-1); }, false,
         "Error #2027: Parameter bufferTime must be a non-negative number; got -1."},
        {"negative stretch", [&] { mixer->computeSpectrum(newByteArray(), false, -3); }, false,
         "Error #2027: Parameter stretchFactor must be a non-negative number; got -3."},
        {"buffer time of another site", [&] { mixer->set_bufferTime(9); }, true,
         "Error #2070: Security sandbox violation: caller http://b.example/other.swf cannot access Stage owned by "
         "http://a.example/movie.swf."},
        {"transform of another site", [&] { mixer->set_soundTransform(newTransform(0.5, 0)); }, true,
         "Error #2070: Security sandbox violation: caller http://b.example/other.swf cannot access Stage owned by "
         "http://a.example/movie.swf."},
        {"second load", [&] { linked->_load(nullptr, false, 1000); }, false,
         "Error #2037: Functions called in incorrect sequence, or earlier call was unsuccessful."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string full = messageOf(row.body, true, row.other);
        EXPECT_EQ(full, row.message);
        const std::string bare = messageOf(row.body, false, row.other);
        EXPECT_EQ(bare, full.substr(0, full.find(':')));
    }
    EXPECT_EQ(mixer->get_bufferTime(), 5) << "refused settings leave the values";
    EXPECT_EQ(player->soundTransform().volume, 100);

    // A Sound of a class linked to nothing has nothing to play.
    table()->unbindCharacter(character.get());
    SoundObject* empty = newSound();
    table()->bindClassAndCharacter(character.get(), soundClass);
    EXPECT_EQ(messageOf([&] { empty->play(0, 0, nullptr); }, true), "Error #2068: Invalid sound.");
    EXPECT_EQ(messageOf([&] { empty->play(0, 0, nullptr); }, false), "Error #2068");

    // 0.999 is kept in whole hundredths and reads back as 0.99.
    ASSERT_EQ(run([&] { channel->set_soundTransform(newTransform(0.999, 0)); }), 0);
    SoundTransformObject* readBack = nullptr;
    ASSERT_EQ(run([&] { readBack = channel->get_soundTransform(); }), 0);
    ASSERT_NE(readBack, nullptr);
    EXPECT_EQ(readBack->get_volume(), 0.99);
    EXPECT_EQ(run([&] { channel->stop(); }), 0);
}

TEST_F(SoundMixerTest, OutOfRangeArgumentsSaturate)
{
    const double huge[] = {std::nan(""), INFINITY, -INFINITY, 1e20, -1e20, 1e300, -1e300};
    SoundObject* beep = newSound();
    for (double value : huge) {
        SCOPED_TRACE(value);
        SoundChannelObject* channel = play(beep, value);
        if (channel) {
            EXPECT_EQ(run([&] { channel->stop(); }), 0);
        }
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

// The int conversion of script (ToInt32): the number truncated, taken
// modulo 2^32 and read as signed; NaN and the infinities give 0.
int32_t scriptInt32(double value)
{
    if (!std::isfinite(value))
        return 0;
    double wrapped = std::fmod(std::trunc(value), 4294967296.0);
    if (wrapped < 0)
        wrapped += 4294967296.0;
    return static_cast<int32_t>(static_cast<uint32_t>(wrapped));
}

// Numbers of any size reach the int arguments of bufferTime and
// computeSpectrum through script's conversion, and the Number arguments of
// play and the transform weights saturate: no conversion is undefined (the
// sanitizer build checks), a negative result is refused, and the rest is
// stored as converted.
TEST_F(SoundMixerTest, NumbersOfAnySizeThroughScriptConvertOrSaturate)
{
    const double values[] = {std::nan(""), INFINITY, -INFINITY, 1e20, -1e20, 1e300, -1e300,
                             2147483653.0, -0.5, 4294967301.0};
    SoundObject* beep = newSound();
    auto scriptCall = [&](tolvane::ScriptObject* object, const char* name, std::initializer_list<Atom> args) {
        const Atom function = toplevel->getPublicProperty(object, name);
        std::vector<Atom> argv{object->toAtom()};
        argv.insert(argv.end(), args.begin(), args.end());
        return tolvane::atomToObject(function)->call(static_cast<int32_t>(args.size()), argv.data());
    };
    for (double value : values) {
        SCOPED_TRACE(value);
        const Atom number = core->doubleToAtom(value);
        const int32_t converted = scriptInt32(value);
        const int32_t before = mixer->get_bufferTime();
        const int32_t id = run([&] { toplevel->setPublicProperty(mixer, "bufferTime", number); });
        EXPECT_EQ(id, converted < 0 ? 2027 : 0);
        EXPECT_EQ(mixer->get_bufferTime(), converted < 0 ? before : converted);

        tolvane::ByteArrayObject* out = newByteArray();
        EXPECT_EQ(run([&] { scriptCall(mixer, "computeSpectrum", {out->toAtom(), tolvane::kTrueAtom, number}); }),
                  converted < 0 ? 2027 : 0);
        EXPECT_EQ(out->byteArray().length(), converted < 0 ? 0u : 2048u);

        Atom played = tolvane::kUndefinedAtom;
        ASSERT_EQ(run([&] { played = scriptCall(beep, "play", {number, number}); }), 0);
        // A start past the sound's end is refused; any other start plays.
        const bool pastEnd = !std::isnan(value) && value * 44.1 >= kToneFrames;
        EXPECT_EQ(tolvane::atomIsNull(played), pastEnd);
        if (!tolvane::atomIsNull(played)) {
            device->playBuffers(1);
            auto* channel = static_cast<SoundChannelObject*>(tolvane::atomToObject(played));
            EXPECT_EQ(run([&] { channel->stop(); }), 0);
        }

        SoundTransformObject* transform = newTransform(1, 0);
        for (const char* weight : {"volume", "leftToLeft", "leftToRight", "rightToRight", "rightToLeft"})
            toplevel->setPublicProperty(transform, weight, number);
        EXPECT_EQ(run([&] { toplevel->setPublicProperty(mixer, "soundTransform", transform->toAtom()); }), 0);
        const SoundXform& stored = player->soundTransform();
        const int32_t saturated = std::isnan(value) ? 0
                                  : value * 100 >= 2147483647.0 ? INT32_MAX
                                  : value * 100 <= -2147483648.0 ? INT32_MIN
                                                                 : static_cast<int32_t>(value * 100);
        for (int32_t field : {stored.volume, stored.ll, stored.lr, stored.rl, stored.rr})
            EXPECT_EQ(field, saturated);
    }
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
