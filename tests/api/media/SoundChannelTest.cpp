// Sound and SoundChannel on the headless player: a library sound plays at
// its transform's level, a channel's transform, position, peaks and stop
// act on the next buffers, a sound that ends completes exactly once, the
// start time is clamped into the sound, and the edge rows of the natives.
#include "tests/api/media/SoundFixture.h"

namespace sound_channel_test {

using namespace sound_fixture;

// The first recorded frame that sounds on either side.
size_t firstSoundingFrame(const std::vector<int16_t>& recording)
{
    size_t frame = 0;
    while (frame < recording.size() / 2 && recording[2 * frame] == 0 && recording[2 * frame + 1] == 0)
        ++frame;
    return frame;
}

const double kToneLevel = kToneAmplitude / std::sqrt(2.0);

class SoundChannelTest : public SoundFixture {
protected:
    void TearDown() override
    {
        tolvane::TestListener::behaviours().clear();
        SoundFixture::TearDown();
    }
};

TEST_F(SoundChannelTest, ALibrarySoundPlaysAtItsTransformsLevelAndTheSpectrumReadsTheCapture)
{
    SoundObject* beep = newSound();
    ASSERT_NE(beep, nullptr);
    EXPECT_EQ(beep->get_bytesTotal(), static_cast<int32_t>(tone.size() * 2));
    EXPECT_EQ(beep->get_bytesLoaded(), tone.size() * 2);
    EXPECT_EQ(beep->record()->originContext, siteContext);

    // Half volume, the left output from the left input only.
    SoundTransformObject* half = newTransform(0.5, 0);
    half->set_leftToLeft(1);
    half->set_rightToRight(0);
    half->set_leftToRight(0);
    half->set_rightToLeft(0);
    SoundChannelObject* channel = play(beep, 0, 0, half);
    ASSERT_NE(channel, nullptr);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(channelsOfMixer(), 1);
    device->playBuffers(8);
    const std::vector<int16_t> recorded = recording();
    const size_t start = firstSoundingFrame(recorded);
    ASSERT_LT(start, recorded.size() / 2);
    const size_t from = start + kFramesPerBuffer;
    const size_t to = start + 4 * kFramesPerBuffer;
    ASSERT_LE(to, recorded.size() / 2);
    EXPECT_NEAR(sideLevel(recorded, from, to, 0), 0.5 * kToneLevel, 0.01 * 0.5 * kToneLevel);
    EXPECT_LT(sideLevel(recorded, from, to, 1), 1.0);

    // Waveform: every second captured sample / 32768; spectrum: 0.25 ln of
    // the cosine sum over the capture.
    SoundMixerClass* mixer = mixerClass();
    ASSERT_NE(mixer, nullptr);
    tolvane::ByteArrayObject* out = newByteArray();
    ASSERT_EQ(run([&] { mixer->computeSpectrum(out, false, 0); }), 0);
    tolvane::ByteArray& bytes = out->byteArray();
    EXPECT_EQ(bytes.length(), 2048u);
    EXPECT_EQ(bytes.position(), 0u);
    const int16_t* left = mix()->spectrumLeft;
    bool sounding = false;
    for (int32_t i = 0; i < 256; ++i) {
        const float value = bytes.readFloat();
        ASSERT_FLOAT_EQ(value, left[2 * i] / 32768.0f) << i;
        sounding |= value != 0;
    }
    EXPECT_TRUE(sounding);
    for (int32_t i = 0; i < 256; ++i)
        ASSERT_EQ(bytes.readFloat(), 0.0f) << "the right side is silent";

    ASSERT_EQ(run([&] { mixer->computeSpectrum(out, true, 0); }), 0);
    bytes.setPosition(0);
    for (int32_t i = 0; i < 256; ++i) {
        double sum = 0;
        for (int32_t n = 0; n < 512; ++n)
            sum += (left[n] / 32768.0) * std::cos(2 * std::numbers::pi * (2.0 * i) * n / 2048.0);
        const double level = std::fabs(sum) > 0 ? 0.25 * std::log(std::fabs(sum)) : 0;
        EXPECT_NEAR(bytes.readFloat(), level > 0 ? level : 0.0, 1e-4 * std::max(1.0, level)) << i;
    }
}

TEST_F(SoundChannelTest, TransformPositionPeaksAndStopActOnTheNextBuffers)
{
    SoundChannelObject* channel = play(newSound());
    ASSERT_NE(channel, nullptr);
    device->playBuffers(4);
    const double bufferMs = kFramesPerBuffer / 44.1;
    const double first = channel->get_position();
    EXPECT_GT(first, 0.0);
    device->playBuffers(5);
    EXPECT_NEAR(channel->get_position() - first, 5 * bufferMs, bufferMs);

    // Peaks are measured from the first read on.
    EXPECT_EQ(channel->get_leftPeak(), 0.0);
    EXPECT_EQ(channel->get_rightPeak(), 0.0);
    device->playBuffers(3);
    EXPECT_NEAR(channel->get_leftPeak(), 2 * kToneAmplitude / 65536.0, 0.01);
    EXPECT_NEAR(channel->get_rightPeak(), 2 * kToneAmplitude / 65536.0, 0.01);

    // To the right: the buffers mixed from now on sound on the right only.
    SoundTransformObject* right = newTransform(1, 0);
    right->set_leftToLeft(0);
    right->set_rightToLeft(0);
    right->set_leftToRight(0);
    right->set_rightToRight(1);
    ASSERT_EQ(run([&] { channel->set_soundTransform(right); }), 0);
    size_t mark = recordedFrames();
    device->playBuffers(5);
    std::vector<int16_t> recorded = recording();
    const size_t tail = mark + 3 * kFramesPerBuffer;
    EXPECT_LT(sideLevel(recorded, tail, tail + 2 * kFramesPerBuffer, 0), 1.0);
    EXPECT_NEAR(sideLevel(recorded, tail, tail + 2 * kFramesPerBuffer, 1), kToneLevel, 0.01 * kToneLevel);
    SoundTransformObject* readBack = nullptr;
    ASSERT_EQ(run([&] { readBack = channel->get_soundTransform(); }), 0);
    ASSERT_NE(readBack, nullptr);
    EXPECT_EQ(readBack->get_leftToLeft(), 0.0);
    EXPECT_EQ(readBack->get_rightToRight(), 1.0);

    // Stop: silent from the buffers mixed after it, the position keeps its
    // last read, the channel leaves the mixer and a second stop does nothing.
    const double lastRead = channel->get_position();
    ASSERT_EQ(run([&] { channel->stop(); }), 0);
    EXPECT_EQ(channel->coreChannel(), nullptr);
    EXPECT_EQ(channelsOfMixer(), 0);
    mark = recordedFrames();
    device->playBuffers(4);
    recorded = recording();
    EXPECT_LT(sideLevel(recorded, mark + 2 * kFramesPerBuffer, mark + 4 * kFramesPerBuffer, 1), 1.0);
    EXPECT_EQ(channel->get_position(), lastRead);
    EXPECT_EQ(run([&] { channel->stop(); }), 0);
    EXPECT_EQ(channel->get_leftPeak(), 0.0);
}

TEST_F(SoundChannelTest, ASoundThatEndsCompletesExactlyOnceAndItsChannelStaysBound)
{
    SoundObject* shortSound = newSound();
    ASSERT_NE(shortSound, nullptr);
    shortSound->record()->sampleCount = kRate / 2;
    SoundChannelObject* channel = play(shortSound);
    ASSERT_NE(channel, nullptr);
    int completions = 0;
    std::string type;
    bool bubbles = true;
    tolvane::TestListener::Behaviour heard = [&](tolvane::EventObject* event) {
        ++completions;
        type = tolvane::StringUtf8Buffer(event->get_type()).c_str();
        bubbles = event->get_bubbles();
    };
    tolvane::TestListener* listener = tolvane::TestListener::make(toplevel, &heard);
    keep(listener);
    ASSERT_EQ(run([&] { channel->addEventListener(str("soundComplete"), listener, false, 0, false); }), 0);

    device->playBuffers(20);
    coreplayer_test::tickOneFrame(player.get(), clock);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(type, "soundComplete");
    EXPECT_FALSE(bubbles);
    for (int i = 0; i < 3; ++i) {
        device->playBuffers(2);
        coreplayer_test::tickOneFrame(player.get(), clock);
    }
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(channelsOfMixer(), 0);
    // Still bound to the finished channel: its final position reads, and
    // stop unbinds it.
    ASSERT_NE(channel->coreChannel(), nullptr);
    EXPECT_NEAR(channel->get_position(), 500.0, 1.0);
    EXPECT_EQ(run([&] { channel->stop(); }), 0);
    EXPECT_EQ(channel->coreChannel(), nullptr);
}

// What the classic completion handler and the channel's listener heard, in
// order.
std::vector<std::string> completionOrder;

void classicCompletionNative(NativeCallInfo* call)
{
    completionOrder.push_back("onSoundComplete " + std::to_string(call->argc));
}

// A classic Sound object bound to a channel (as the classic Sound binds its
// channels) hears "onSoundComplete" before the SoundChannel object hears
// "soundComplete"; a classic object that is gone is skipped and the
// SoundChannel still hears its event.
TEST_F(SoundChannelTest, AClassicSoundHearsOnSoundCompleteBeforeTheChannelsEvent)
{
    completionOrder.clear();
    tolvane::TestListener::Behaviour heard = [&](tolvane::EventObject* event) {
        completionOrder.push_back(tolvane::StringUtf8Buffer(event->get_type()).c_str());
    };
    tolvane::TestListener* listener = tolvane::TestListener::make(toplevel, &heard);
    keep(listener);
    SoundObject* shortSound = newSound();
    ASSERT_NE(shortSound, nullptr);
    shortSound->record()->sampleCount = kRate / 10;

    for (const bool live : {true, false}) {
        SCOPED_TRACE(live ? "a live classic object" : "a classic object gone");
        completionOrder.clear();
        ::ScriptObject* classic = newHeldObject();
        ::ScriptObject* handler = newHeldObject();
        handler->setNativeFunction(classicCompletionNative);
        classic->setVariableByCString("onSoundComplete", ScriptAtom::ofPointer(handler, ScriptAtom::kObject), 0);
        SoundChannelObject* channel = play(shortSound);
        ASSERT_NE(channel, nullptr);
        ASSERT_NE(channel->coreChannel(), nullptr);
        ScriptObjectHandle* handle = classic->getHandle();
        ASSERT_NE(handle, nullptr);
        channel->coreChannel()->classicSound = handle;
        if (!live)
            handle->detach();
        ASSERT_EQ(run([&] { channel->addEventListener(str("soundComplete"), listener, false, 0, false); }), 0);

        device->playBuffers(6);
        coreplayer_test::tickOneFrame(player.get(), clock);
        coreplayer_test::tickOneFrame(player.get(), clock);
        const std::vector<std::string> want =
            live ? std::vector<std::string>{"onSoundComplete 0", "soundComplete"} : std::vector<std::string>{"soundComplete"};
        EXPECT_EQ(completionOrder, want);
        EXPECT_EQ(run([&] { channel->stop(); }), 0);
    }
    EXPECT_EQ(channelsOfMixer(), 0);
}

TEST_F(SoundChannelTest, StartTimesAreClampedIntoTheSoundAndAStartAtOrPastTheEndIsRefused)
{
    const double lengthMs = kToneFrames / 44.1;
    struct Row {
        double startTime;
        bool plays;
        int32_t startSample;
    };
    const Row rows[] = {
        {-1000, true, 0},
        {-0.0, true, 0},
        {std::nan(""), true, 0},
        {-INFINITY, true, 0},
        {INFINITY, false, INT32_MAX},
        {1e20, false, INT32_MAX},
        {lengthMs, false, kToneFrames},
        {lengthMs - 1, true, static_cast<int32_t>((lengthMs - 1) * 44.1)},
        {1000, true, 44100},
    };
    SoundObject* beep = newSound();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.startTime);
        EXPECT_EQ(SoundChannelObject::startSampleOf(row.startTime), row.startSample);
        SoundChannelObject* channel = play(beep, row.startTime);
        EXPECT_EQ(channel != nullptr, row.plays);
        if (!channel)
            continue;
        // Before any sample plays the position is the start's.
        EXPECT_NEAR(channel->get_position(), row.startSample / 44.1, 1e-9);
        device->playBuffers(2);
        EXPECT_EQ(run([&] { channel->stop(); }), 0);
    }
    EXPECT_EQ(channelsOfMixer(), 0);
}

TEST_F(SoundChannelTest, EdgeRowsOfTheSoundAndChannelNatives)
{
    // A channel made by script: unbound, harmless.
    SoundChannelObject* unbound = nullptr;
    ASSERT_EQ(run([&] {
        ClassClosure* cls = toplevel->resolveClassById(SoundObject::kSoundChannelClassId);
        unbound = static_cast<SoundChannelObject*>(toplevel->constructWithSignature(cls, ""));
    }), 0);
    ASSERT_NE(unbound, nullptr);
    keep(unbound);
    EXPECT_EQ(unbound->get_position(), 0.0);
    EXPECT_EQ(unbound->get_leftPeak(), 0.0);
    SoundTransformObject* identity = nullptr;
    ASSERT_EQ(run([&] { identity = unbound->get_soundTransform(); }), 0);
    EXPECT_EQ(identity->get_volume(), 1.0);
    EXPECT_EQ(identity->get_leftToLeft(), 1.0);
    EXPECT_EQ(identity->get_rightToRight(), 1.0);
    EXPECT_EQ(identity->get_leftToRight(), 0.0);
    EXPECT_EQ(identity->get_rightToLeft(), 0.0);
    EXPECT_EQ(run([&] { unbound->stop(); }), 0);
    // 0.999 is kept as 99 hundredths.
    ASSERT_EQ(run([&] { unbound->set_soundTransform(newTransform(0.999, 0)); }), 0);
    EXPECT_EQ(unbound->xform().volume, 99);

    SoundObject* linked = newSound();
    struct Row {
        const char* what;
        std::function<void()> body;
        int32_t id;
    };
    const Row rows[] = {
        {"null channel transform", [&] { unbound->set_soundTransform(nullptr); }, 2007},
        {"second load", [&] { linked->_load(nullptr, false, 1000); }, 2037},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(run(row.body), row.id);
    }
    EXPECT_EQ(unbound->xform().volume, 99) << "a refused transform leaves the stored one";

    // A Sound of a class linked to nothing: nothing to play.
    table()->unbindCharacter(character.get());
    SoundObject* empty = newSound();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->get_bytesTotal(), 0);
    EXPECT_EQ(run([&] { empty->play(0, 0, nullptr); }), 2068);
    // A second load of an empty Sound finds nothing again and raises nothing;
    // a load over a URL is not served yet.
    EXPECT_EQ(run([&] { empty->_load(nullptr, false, 1000); }), 0);
    table()->bindClassAndCharacter(character.get(), soundClass);
}

TEST_F(SoundChannelTest, AThirtyThirdSimultaneousPlayIsRefusedAndTheOthersPlayOn)
{
    SoundObject* beep = newSound();
    std::vector<SoundChannelObject*> channels;
    for (int i = 0; i < 32; ++i) {
        channels.push_back(play(beep));
        ASSERT_NE(channels.back(), nullptr) << i;
    }
    EXPECT_EQ(play(beep), nullptr);
    EXPECT_EQ(channelsOfMixer(), 32);
    device->playBuffers(2);
    for (SoundChannelObject* channel : channels)
        EXPECT_EQ(run([&] { channel->stop(); }), 0);
    EXPECT_EQ(channelsOfMixer(), 0);
}

}  // namespace sound_channel_test
