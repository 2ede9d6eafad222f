// The sound natives under load: the device's own thread mixes (at about
// ninety times the speed of sound) while the main thread, once a
// millisecond, starts 32 channels (a quarter of them of another site), tries
// a 33rd, gives four of them up for a sound that ends by itself, reads their
// peaks, the spectrum and the accessibility test, stops half of them with
// stop and leaves the other half to stopAll with no reference left, and
// every few rounds collects them and runs a frame (which delivers the
// completions). Each round the mixer takes exactly 32 channels and refuses
// a 33rd; at the end none is left. Meant for the sanitizers: the short form
// runs by default, ZINTH_SOUND_STRESS_MS=10000 gives the full ten seconds.
#include "tests/api/media/SoundFixture.h"

#include "tests/support/swf/SwfSoundTags.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace sound_stress_test {

using namespace sound_fixture;

std::chrono::milliseconds stressDuration()
{
    if (const char* text = std::getenv("ZINTH_SOUND_STRESS_MS")) {
        const long ms = std::strtol(text, nullptr, 10);
        if (ms > 0)
            return std::chrono::milliseconds(ms);
    }
    return std::chrono::milliseconds(300);
}

// A movie without script whose first frame starts a 3 s 16-bit mono tone.
std::vector<uint8_t> toneMovie()
{
    const std::vector<int16_t> samples = sineTone(kToneFrames, 700.0, 6000.0);
    std::vector<uint8_t> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    swftest::SwfMovieBuilder b;
    b.version(9).frameRate(0x0A00);
    b.add(swftest::defineSound({.id = 1,
                                .format = swftest::kSoundPcmLittleEndian,
                                .rate = swftest::kRate44k,
                                .is16Bit = true,
                                .stereo = false,
                                .sampleCount = static_cast<uint32_t>(kToneFrames),
                                .data = std::move(bytes)}));
    b.add(swftest::startSound(1));
    b.add(swftest::showFrame()).add(swftest::showFrame());
    b.add(swftest::end());
    return b.bytes();
}

class SoundStressTest : public SoundFixture {
protected:
    // Counted references to the round's channels, held as script holds them
    // (the collector finds them through the fixture's root).
    void hold(SoundChannelObject* channel, size_t at)
    {
        channel->incrementRef();
        rooted.kept[at] = channel;
    }
    void drop(size_t at)
    {
        if (tolvane::ScriptObject* held = rooted.kept[at]) {
            rooted.kept[at] = nullptr;
            held->decrementRef();
        }
    }
};

TEST_F(SoundStressTest, ThirtyTwoChannelsStartAndStopEveryMillisecondWhileTheDeviceMixes)
{
    SoundMixerClass* mixer = mixerClass();
    ASSERT_NE(mixer, nullptr);
    SoundObject* own = newSound();
    SoundObject* shortOne = newSound();
    SoundObject* foreign = newSound(/*other=*/true);
    ASSERT_TRUE(own && shortOne && foreign);
    // A sound of 300 samples ends within one buffer; the other site's sound
    // carries that site's context.
    shortOne->record()->sampleCount = 300;
    foreign->record()->originContext = otherContext;
    // Slots 0 to 2 of the fixture's kept objects hold the sounds; the
    // round's channels use slots 8 to 39.
    constexpr size_t kFirst = 8;
    constexpr int kChannels = 32;
    constexpr int32_t kLoops = 1000;

    // The first play opens the output; from then on the device mixes on its
    // own thread.
    SoundChannelObject* opener = play(own);
    ASSERT_NE(opener, nullptr);
    ASSERT_EQ(run([&] { opener->stop(); }), 0);
    device->setRecording(false);
    device->startThread(std::chrono::microseconds(500));

    tolvane::ByteArrayObject* out = newByteArray();
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + stressDuration();
    int rounds = 0;
    int roundsNotTakingAll = 0;
    int thirtyThirdAccepted = 0;
    int refusedSpectra = 0;
    int inaccessibleAnswers = 0;
    // A few rounds whatever the time (a sanitizer build is slow), then rounds
    // until the time is up.
    while (rounds < 8 || std::chrono::steady_clock::now() < end) {
        ++rounds;
        // 32 channels of the long sounds (looped, so that none ends during
        // the round however slowly it runs), then a 33rd, refused.
        int taken = 0;
        for (int i = 0; i < kChannels; ++i) {
            SoundChannelObject* channel = nullptr;
            const bool other = i % 4 == 3;
            run([&] { channel = (other ? foreign : own)->play(0, kLoops, nullptr); }, other);
            if (channel) {
                hold(channel, kFirst + i);
                ++taken;
            }
        }
        roundsNotTakingAll += taken != kChannels;
        SoundChannelObject* extra = nullptr;
        run([&] { extra = own->play(0, 0, nullptr); });
        if (extra) {
            ++thirtyThirdAccepted;
            run([&] { extra->stop(); });
        }
        // Four of them give way to the sound that ends by itself.
        for (int i = 1; i < 16; i += 4) {
            if (auto* channel = static_cast<SoundChannelObject*>(rooted.kept[kFirst + i]))
                run([&] { channel->stop(); });
            drop(kFirst + i);
            SoundChannelObject* channel = nullptr;
            run([&] { channel = shortOne->play(0, 0, nullptr); });
            if (channel)
                hold(channel, kFirst + i);
        }

        for (int i = 0; i < kChannels; i += 5) {
            if (auto* channel = static_cast<SoundChannelObject*>(rooted.kept[kFirst + i]))
                (void)(channel->get_leftPeak() + channel->get_rightPeak() + channel->get_position());
        }
        refusedSpectra += run([&] { mixer->computeSpectrum(out, (rounds & 1) != 0, rounds % 4); }) != 0;
        bool inaccessible = false;
        run([&] { inaccessible = mixer->areSoundsInaccessible(); });
        inaccessibleAnswers += inaccessible;

        // Half stopped by script; the other half dropped still playing and
        // stopped by stopAll of each site.
        for (int i = 0; i < kChannels; ++i) {
            auto* channel = static_cast<SoundChannelObject*>(rooted.kept[kFirst + i]);
            if (channel && i % 2 == 0)
                run([&] { channel->stop(); }, i % 4 == 3);
            drop(kFirst + i);
        }
        run([&] { mixer->stopAll(); });
        run([&] { mixer->stopAll(); }, /*other=*/true);
        if (rounds % 16 == 0) {
            gc->collect();
            coreplayer_test::tickOneFrame(player.get(), clock);
        }
        std::this_thread::sleep_until(start + rounds * std::chrono::milliseconds(1));
    }
    device->stopThread();
    gc->collect();
    coreplayer_test::tickOneFrame(player.get(), clock);

    RecordProperty("rounds", rounds);
    EXPECT_GT(rounds, 0);
    EXPECT_EQ(roundsNotTakingAll, 0) << "each round's 32 channels all play";
    EXPECT_EQ(thirtyThirdAccepted, 0) << "a 33rd channel is always refused";
    EXPECT_EQ(inaccessibleAnswers, rounds) << "the other site's channels were playing at every test";
    EXPECT_GT(refusedSpectra, 0) << "some spectra mixed the other site's sound";
    EXPECT_EQ(channelsOfMixer(), 0);
}

// The spectrum is read again and again while the device's thread mixes and
// a second player's movie of another site comes, plays its tone and goes
// with its player (its security contexts collected): a slot of the mixer
// that still names such a context is never followed. 100,000 spectra in the
// full form.
TEST_F(SoundStressTest, SpectraReadWhileMoviesOfAnotherSiteComeAndGo)
{
    SoundMixerClass* mixer = mixerClass();
    ASSERT_NE(mixer, nullptr);
    SoundChannelObject* own = play(newSound(), 0, 1000);
    ASSERT_NE(own, nullptr);
    device->setRecording(false);
    device->startThread(std::chrono::microseconds(200));
    tolvane::ByteArrayObject* out = newByteArray();
    const std::vector<uint8_t> movieBytes = toneMovie();
    const auto end = std::chrono::steady_clock::now() + stressDuration();
    int64_t spectra = 0;
    int64_t refused = 0;
    int visits = 0;
    while (visits < 4 || (spectra < 100000 && std::chrono::steady_clock::now() < end)) {
        ++visits;
        auto other = std::make_unique<coreplayer_test::HeadlessCorePlayer>(&globals, gc);
        ASSERT_NE(coreplayer_test::loadRootMovie(other.get(), movieBytes, "http://c.example/visitor.swf"), nullptr);
        coreplayer_test::tickOneFrame(other.get(), clock);
        for (int i = 0; i < 200; ++i, ++spectra)
            refused += run([&] { mixer->computeSpectrum(out, (i & 1) != 0, i % 3); }) != 0;
        other.reset();
        gc->collect();
        for (int i = 0; i < 200; ++i, ++spectra)
            refused += run([&] { mixer->computeSpectrum(out, (i & 1) != 0, 0); }) != 0;
    }
    device->stopThread();
    RecordProperty("spectra", static_cast<int>(spectra));
    EXPECT_GT(visits, 1);
    EXPECT_GT(refused, 0) << "some spectra mixed the visitor's tone";
    EXPECT_EQ(run([&] { mixer->computeSpectrum(out, true, 0); }), 0) << "with the visitor gone its tone is forgotten";
    EXPECT_EQ(run([&] { own->stop(); }), 0);
    EXPECT_EQ(channelsOfMixer(), 0);
}

// The same, one step at a time on this thread: the last buffer mixed the
// visitor's tone, then the visitor's player goes and its contexts are
// collected. The spectrum of that buffer is no longer the visitor's to
// refuse, and its slot is never followed.
TEST_F(SoundStressTest, ASlotOfAMovieGoneSinceTheLastBufferIsNotFollowed)
{
    SoundMixerClass* mixer = mixerClass();
    ASSERT_NE(mixer, nullptr);
    SoundChannelObject* own = play(newSound(), 0, 1000);
    ASSERT_NE(own, nullptr);
    auto other = std::make_unique<coreplayer_test::HeadlessCorePlayer>(&globals, gc);
    ASSERT_NE(coreplayer_test::loadRootMovie(other.get(), toneMovie(), "http://c.example/visitor.swf"), nullptr);
    coreplayer_test::tickOneFrame(other.get(), clock);
    device->playBuffers(1);
    tolvane::ByteArrayObject* out = newByteArray();
    EXPECT_NE(run([&] { mixer->computeSpectrum(out, false, 0); }), 0) << "the visitor's tone is in the capture";
    other.reset();
    gc->collect();
    gc->collect();
    EXPECT_EQ(run([&] { mixer->computeSpectrum(out, false, 0); }), 0);
    EXPECT_EQ(out->byteArray().length(), 2048u);
    EXPECT_EQ(run([&] { own->stop(); }), 0);
}

}  // namespace sound_stress_test
