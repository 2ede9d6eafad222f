// The mixer: limits on simultaneous sounds, the saturating mixdown, idle
// buffers, the stop and query operations, pending starts, completion, and
// opening and closing the output as players pause and resume.
#include "tests/media/sound/mixer/MixerFixture.h"

#include <algorithm>
#include <random>

#include "media/sound/mixer/SoundTransforms.h"
#include "player/swf/SCharacter.h"

namespace soundtest {
namespace {

// Each test queues channels through play(), lets the fake output run with harness->play(n), and
// then reads the mixer's list, its counters or the recorded samples. One buffer is 2048 stereo
// frames, or 4096 samples, and what the mixer produces for its first buffer shows up in the
// recording two buffers later, which is why the checks read recorded(2) after playing at least
// three. Sounds of one constant value make the expected sum plain arithmetic. A test that looks at
// a channel after the mixer may have dropped it takes its own reference first.
class SoundMixerTest : public MixerTest {
protected:
    // A long 44.1 kHz stereo sound of one constant sample.
    OwnedRecord* constant(int16_t value, int32_t frames = 100000)
    {
        // The vector holds pointers, so a record keeps its address when later calls make the
        // vector grow; channels are given that address. A stereo frame takes two samples, hence 2
        // * frames values.
        records.push_back(std::make_unique<OwnedRecord>(
            pcmFlags(3, true, true), bytesOf(std::vector<int16_t>(static_cast<size_t>(2 * frames), value)), frames));
        return records.back().get();
    }
    // Walks the mixer's own linked list without looking at removeMark, so a channel that is marked
    // but not yet unlinked is still counted.
    int32_t listed()
    {
        int32_t count = 0;
        for (CSoundChannel* c = mixer().channels; c; c = c->next)
            ++count;
        return count;
    }

    std::vector<std::unique_ptr<OwnedRecord>> records;
};

TEST_F(SoundMixerTest, EightSoundsOfVersion7ContentAtMost)
{
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(play(harness->channel(&constant(1)->record), 7)) << i;
    // Every sound listed so far was started as version 7, and the version passed with the new
    // request decides the outcome: 7 and 5 are refused while 8 gets in, which makes nine.
    EXPECT_FALSE(play(harness->channel(&constant(1)->record), 7));
    EXPECT_FALSE(play(harness->channel(&constant(1)->record), 5));
    EXPECT_TRUE(play(harness->channel(&constant(1)->record), 8));
    EXPECT_EQ(listed(), 9);
    EXPECT_EQ(player().activity.load(), 9) << "one per channel (the output opened before the first was listed)";
}

TEST_F(SoundMixerTest, ThirtyTwoChannelsAtMostAndARefusedStopStillStops)
{
    // The first three channels share this record so that the stop further down has several
    // instances to find; the other 29 have a record each.
    OwnedRecord* shared = constant(1);
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE(play(harness->channel(i < 3 ? &shared->record : &constant(1)->record), 9)) << i;
    EXPECT_FALSE(play(harness->channel(&constant(1)->record), 9));
    EXPECT_EQ(listed(), 32);
    CSoundChannel* stopper = harness->channel(&shared->record);
    stopper->syncFlags = CSoundChannel::kSyncStop;
    // A stop request reports false because nothing starts, and it must be handled before the limit
    // turns it away: with 32 listed, it still removes the three sharing the record, leaving 32 - 3
    // = 29.
    EXPECT_FALSE(play(stopper, 9));
    EXPECT_EQ(listed(), 29) << "the three instances of the record stopped";
    EXPECT_FALSE(mixer().isPlaying(&shared->record));
    // A marked channel no longer counts.
    mixer().channels->removeMark = 1;
    EXPECT_TRUE(play(harness->channel(&constant(1)->record), 9));
}

// Both flags make play() return false, so the return value cannot tell them apart. The list does:
// kSyncNoMultiple leaves the instance already playing alone, while kSyncStop removes it.
TEST_F(SoundMixerTest, SyncFlagsAtTheStart)
{
    OwnedRecord* sound = constant(5);
    ASSERT_TRUE(play(harness->channel(&sound->record)));
    CSoundChannel* once = harness->channel(&sound->record);
    once->syncFlags = CSoundChannel::kSyncNoMultiple;
    EXPECT_FALSE(play(once));
    EXPECT_TRUE(mixer().isPlaying(&sound->record));
    CSoundChannel* stop = harness->channel(&sound->record);
    stop->syncFlags = CSoundChannel::kSyncStop;
    EXPECT_FALSE(play(stop));
    EXPECT_FALSE(mixer().isPlaying(&sound->record));
    EXPECT_EQ(mixer().channels, nullptr);
}

TEST_F(SoundMixerTest, MixdownSaturates)
{
    struct Case {
        std::vector<int16_t> values;
        int16_t expected;
    };
    // The order of the values matters. For 20000, 20000, -30000, clamping after each addition
    // would give 32767 - 30000 = 2767, whereas clamping the finished sum gives 10000.
    const std::vector<Case> cases = {
        {{}, 0},
        {{1234}, 1234},
        {{32767, 32767}, 32767},
        {{-32768, -32768}, -32768},
        {{20000, -5000}, 15000},
        {{20000, 20000, -30000}, 10000},  // the accumulator holds what 16 bits cannot
        {{30000, 30000, 30000, 30000}, 32767},
        {{-30000, -30000, -30000}, -32768},
    };
    for (const Case& c : cases) {
        // Closing the output and clearing the recording restarts the buffer numbering, so
        // recorded(2) means the same buffer in each case.
        mixer().stopAll();
        mixer().closeOutput();
        device().clearRecording();
        for (int16_t v : c.values)
            ASSERT_TRUE(play(harness->channel(&constant(v)->record)));
        if (c.values.empty()) {
            // An open output with nothing playing mixes silence.
            ASSERT_TRUE(play(harness->channel(&constant(99)->record)));
            // The 99 is there to get the output opened. It is stopped before the device asks for a
            // buffer, so none of it may reach the recording.
            mixer().stopAll();
        }
        harness->play(3);
        const std::vector<int16_t> out = recorded(2);
        // Three buffers were played and the first two are skipped, leaving one of 4096 samples.
        // Its first and last samples are checked so that a mix covering part of the buffer shows.
        ASSERT_EQ(out.size(), 4096u);
        EXPECT_EQ(out[0], c.expected) << c.values.size();
        EXPECT_EQ(out[4095], c.expected) << c.values.size();
    }
}

// Whole channels against the conversion done step by step: random 5.5, 11
// and 22 kHz mono 16-bit sounds (odd sums whose halves truncate toward
// zero, samples at both ends of the range), random envelopes with levels up
// to 65535 and random transforms within and beyond 32-bit products, each
// doubled to 44.1 kHz by the definition, copied to both sides, enveloped
// and transformed by the separate passes and summed with one saturation;
// one to 32 channels over three buffers, so that the previous frame carries
// across buffers and the mix takes each of its sums.
TEST_F(SoundMixerTest, ChannelsMatchTheStepByStepConversionAndSum)
{
    constexpr int32_t kBuffers = 3;
    constexpr int32_t kOutputFrames = 2048;
    // The fixed seed gives the same sounds on each run, so a failure reported by channel count and
    // sample index can be repeated.
    std::mt19937 random(91);
    auto between = [&random](int64_t low, int64_t high) {
        return std::uniform_int_distribution<int64_t>(low, high)(random);
    };
    for (const int channels : {1, 2, 3, 9, 32}) {
        mixer().stopAll();
        mixer().closeOutput();
        device().clearRecording();
        player().transform = between(0, 1) == 0 ? SoundXform() : SoundXform{90, 100, 10, 0, 80};
        // The sums are 64-bit and stay unclamped until the comparison at the end; clamping per
        // channel would hide cases where later channels pull the total back into range.
        std::vector<int64_t> sums(static_cast<size_t>(kBuffers * kOutputFrames * 2), 0);
        for (int c = 0; c < channels; ++c) {
            const int rateCode = static_cast<int>(between(0, 2));
            const int32_t shift = SoundDataRecord::kRateShifts[rateCode];
            // The shift is the number of doublings needed to reach 44.1 kHz. At 22 kHz it is 1 and
            // a buffer uses 1024 source frames; at 5.5 kHz it is 3 and a buffer uses 256.
            const int32_t perBuffer = kOutputFrames >> shift;
            const int64_t amplitude = between(0, 2) == 0 ? 32768 : between(100, 20000);
            // The eight frames beyond the three buffers keep the sound from ending inside the
            // range that is compared.
            std::vector<int16_t> source(static_cast<size_t>(kBuffers * perBuffer + 8));
            // The clamp is needed for the full amplitude: +32768 can be drawn but does not fit in
            // 16 bits and would otherwise turn into -32768.
            for (int16_t& sample : source)
                sample = static_cast<int16_t>(std::clamp<int64_t>(between(-amplitude, amplitude), -32768, 32767));
            SoundEnvelope e;
            e.count = static_cast<int32_t>(between(0, SoundEnvelope::kMaxPoints));
            const int64_t top = between(0, 2) == 0 ? 65535 : 32768;
            // The points are not sorted and may fall up to 500 frames past the compared range of
            // 6144, so the mixer and applyEnvelope have to agree on such envelopes too.
            for (int32_t i = 0; i < e.count; ++i) {
                e.points[i] = {static_cast<uint32_t>(between(0, kBuffers * kOutputFrames + 500)),
                               static_cast<uint16_t>(between(0, top)), static_cast<uint16_t>(between(0, top))};
            }
            // With 150, a product with a full-scale sample is about 4.9 million and fits in 32
            // bits. With 1 << 22 it reaches 2^37 and needs 64-bit arithmetic.
            const int64_t reach = between(0, 3) == 0 ? 1 << 22 : 150;
            const SoundXform t{static_cast<int32_t>(between(0, reach)), static_cast<int32_t>(between(-reach, reach)),
                               static_cast<int32_t>(between(-reach, reach)), static_cast<int32_t>(between(-reach, reach)),
                               static_cast<int32_t>(between(-reach, reach))};
            records.push_back(std::make_unique<OwnedRecord>(pcmFlags(rateCode, true, false), bytesOf(source),
                                                            static_cast<int32_t>(source.size())));
            CSoundChannel* channel = harness->channel(&records.back()->record);
            channel->envelope = e;
            channel->setTransform(t);
            ASSERT_TRUE(play(channel));

            SoundXform chosen;
            // The player's transform and the channel's are merged into one before they touch any
            // samples, so the samples are scaled in a single pass.
            combineSoundXform(&chosen, player().transform, t);
            // Nothing comes before the first frame, so it serves as its own predecessor: the first
            // interpolated sample is (s + s) / 2 = s, with no ramp up from zero.
            int16_t previous = source[0];
            for (int32_t b = 0; b < kBuffers; ++b) {
                std::vector<int16_t> frames(source.begin() + b * perBuffer, source.begin() + (b + 1) * perBuffer);
                for (int32_t step = 0; step < shift; ++step) {
                    std::vector<int16_t> doubled(frames.size() * 2);
                    for (size_t i = 0; i < frames.size(); ++i) {
                        // The same previous value works at each doubling, because a doubled buffer
                        // ends with the very sample its input ended with. The last source sample
                        // is therefore also the last sample of the preceding buffer at every
                        // intermediate rate.
                        const int32_t before = i > 0 ? frames[i - 1] : previous;
                        // The sum is formed in 32 bits, so two samples of 32767 do not wrap.
                        // Division truncates toward zero: 3 and -4 give -1 / 2 = 0, where an
                        // arithmetic shift would give -1.
                        doubled[2 * i] = static_cast<int16_t>((before + frames[i]) / 2);
                        doubled[2 * i + 1] = frames[i];
                    }
                    frames = doubled;
                }
                // This is read from the source at its own rate, after the doubling is done, and
                // becomes the left neighbour of the next buffer's first frame.
                previous = source[static_cast<size_t>((b + 1) * perBuffer - 1)];
                std::vector<int16_t> stereo(kOutputFrames * 2);
                for (int32_t f = 0; f < kOutputFrames; ++f)
                    stereo[2 * f] = stereo[2 * f + 1] = frames[static_cast<size_t>(f)];
                // Envelope positions count 44.1 kHz frames from the start of the sound, so buffer
                // 2 starts at 4096. The pass writes 16-bit samples back before the transform reads
                // them, so the order of the two passes is part of the expected result.
                if (e.count > 0)
                    applyEnvelope(0xF, stereo.data(), kOutputFrames, int64_t{b} * kOutputFrames, e);
                applySoundXform(stereo.data(), kOutputFrames, 0xF, chosen);
                for (size_t i = 0; i < stereo.size(); ++i)
                    sums[static_cast<size_t>(b) * kOutputFrames * 2 + i] += stereo[i];
            }
        }
        // Two more buffers than are compared, for those that come out ahead of the first mixed
        // one.
        harness->play(2 + kBuffers);
        const std::vector<int16_t> out = recorded(2);
        ASSERT_EQ(out.size(), sums.size());
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(out[i], std::clamp<int64_t>(sums[i], -32768, 32767)) << channels << " channels, sample " << i;
    }
}

TEST_F(SoundMixerTest, IdleBuffersCountAndResetWhenAChannelIsAdded)
{
    CSoundChannel* channel = harness->channel(&constant(1)->record);
    ASSERT_TRUE(play(channel));
    harness->play(3);
    EXPECT_EQ(mixer().idleBuffers.load(), 0);
    mixer().stopAll();
    harness->play(5);
    // Each buffer mixed with an empty list adds one to the count, so the five played since stopAll
    // give 5.
    EXPECT_EQ(mixer().idleBuffers.load(), 5);
    EXPECT_TRUE(mixer().isOutputOpen()) << "this platform never closes for idleness";
    mixer().closeIfIdle();
    EXPECT_TRUE(mixer().isOutputOpen());
    ASSERT_TRUE(play(harness->channel(&constant(1)->record)));
    // The reset comes from adding the channel; no buffer has been mixed since.
    EXPECT_EQ(mixer().idleBuffers.load(), 0);
    // A pending channel keeps the mix from being idle.
    mixer().stopAll();
    CSoundChannel* pending = harness->channel(&constant(1)->record);
    pending->pendingStart = 1;
    ASSERT_TRUE(play(pending));
    harness->play(2);
    EXPECT_EQ(mixer().idleBuffers.load(), 0);
}

TEST_F(SoundMixerTest, StopByOwnerAndExportNameIgnoresCase)
{
    SCharacter boom(nullptr, 1, SCharacter::kSound, 14);
    boom.m_exportName = "Boom";
    SCharacter hiss(nullptr, 2, SCharacter::kSound, 14);
    hiss.m_exportName = "hiss";
    // Both owners hold the value 0 on purpose: the key is the address, and comparing the values
    // would stop b1 together with the channels of ownerA.
    const int ownerA = 0;
    const int ownerB = 0;
    auto add = [&](SCharacter* character, const void* owner) {
        CSoundChannel* channel = harness->channel(&constant(1)->record);
        channel->character = character;
        channel->ownerKey = owner;
        channel->retain();
        EXPECT_TRUE(play(channel));
        return channel;
    };
    CSoundChannel* a1 = add(&boom, &ownerA);
    CSoundChannel* a2 = add(&hiss, &ownerA);
    CSoundChannel* a3 = add(nullptr, &ownerA);
    CSoundChannel* b1 = add(&boom, &ownerB);
    // The owner and the name must both match. a2 has another name, a3 has no character to take a
    // name from, and b1 has the right name under another owner.
    mixer().stopSounds(&ownerA, "bOOM");
    EXPECT_EQ(a1->mixer, nullptr);
    EXPECT_NE(a2->mixer, nullptr);
    EXPECT_NE(a3->mixer, nullptr);
    EXPECT_NE(b1->mixer, nullptr);
    // A null name stops whatever the owner still has, including a3, which no name could match.
    mixer().stopSounds(&ownerA, nullptr);
    EXPECT_EQ(a2->mixer, nullptr);
    EXPECT_EQ(a3->mixer, nullptr);
    EXPECT_NE(b1->mixer, nullptr);
    for (CSoundChannel* c : {a1, a2, a3, b1})
        c->release();
    EXPECT_EQ(listed(), 1) << "the mixer keeps its own reference to the one still playing";
}

TEST_F(SoundMixerTest, PausingOneOfTwoPlayersKeepsTheOutputOpen)
{
    FakeSoundPlayer other(gc);
    ASSERT_TRUE(play(harness->channel(&constant(1)->record)));
    CSoundChannel* theirs = harness->channel(&constant(2)->record, &other);
    theirs->retain();
    ASSERT_TRUE(play(theirs));
    // The other player still has a channel in the list, so the output has to stay open for it. The
    // same call closes the output further down, once that channel is gone.
    mixer().pausePlayer(&player());
    EXPECT_TRUE(mixer().isOutputOpen());
    EXPECT_TRUE(mixer().hasChannelsOf(&other));
    mixer().stopAllOf(&other);
    EXPECT_FALSE(mixer().hasChannelsOf(&other));
    theirs->release();
    mixer().pausePlayer(&player());
    EXPECT_FALSE(mixer().isOutputOpen());
    EXPECT_EQ(mixer().channels->lastBufferTime.load(), 0);
    // Resuming reopens the output and fades the first channel in.
    mixer().channels->fadeIn = 0;
    mixer().resumePlayer(&other);
    EXPECT_FALSE(mixer().isOutputOpen()) << "no channel of that player";
    mixer().resumePlayer(&player());
    EXPECT_TRUE(mixer().isOutputOpen());
    EXPECT_EQ(mixer().channels->fadeIn, 1);
    // One channel is left in the list, and it is the one passed in, so the output closes. The
    // channel itself stays listed, which lets resumeChannel reopen the output for it.
    mixer().closeIfOnlyChannel(mixer().channels);
    EXPECT_FALSE(mixer().isOutputOpen());
    mixer().resumeChannel(mixer().channels);
    EXPECT_TRUE(mixer().isOutputOpen());
}

TEST_F(SoundMixerTest, APausedPlayersSoundsKeepTheirPosition)
{
    CSoundChannel* channel = harness->channel(&constant(1)->record);
    channel->retain();
    ASSERT_TRUE(play(channel));
    harness->play(3);
    const int32_t position = channel->position;
    player().paused = true;
    harness->play(4);
    EXPECT_EQ(channel->position, position);
    ASSERT_EQ(recorded(6).size(), 4096u);
    // Seven buffers have been played by now. With the delay of two, the last one was mixed after
    // the pause began, so it must be silent.
    EXPECT_EQ(recorded(6)[0], 0);
    player().paused = false;
    harness->play(1);
    // The position moves by exactly one buffer, so the four that passed during the pause were
    // neither played nor skipped.
    EXPECT_EQ(channel->position, position + 2048);
    channel->release();
}

TEST_F(SoundMixerTest, PendingChannelsStartOnceAndOneWithoutADecoderLeaves)
{
    OwnedRecord aac(SoundDataRecord::kFormatAac | 0xE, {1, 2, 3, 4}, 1000);
    std::vector<CSoundChannel*> pending;
    for (OwnedRecord* record : {constant(7), &aac, constant(8)}) {
        CSoundChannel* channel = harness->channel(&record->record);
        channel->pendingStart = 1;
        // The AAC channel is dropped by startPendingChannels, and its mixer field is read
        // afterwards, so the test needs a reference of its own.
        channel->retain();
        ASSERT_TRUE(play(channel));
        pending.push_back(channel);
    }
    harness->play(3);
    ASSERT_EQ(recorded(2).size(), 4096u);
    EXPECT_EQ(recorded(2)[0], 0) << "pending channels are passed over";
    mixer().startPendingChannels(&player());
    EXPECT_EQ(pending[0]->pendingStart.load(), 0);
    EXPECT_EQ(pending[2]->pendingStart.load(), 0);
    EXPECT_EQ(pending[1]->mixer, nullptr) << "no decoder for AAC: it leaves the mixer";
    EXPECT_EQ(listed(), 2);
    // Two buffers mixed before the start are still queued.
    harness->play(3);
    ASSERT_EQ(recorded(5).size(), 4096u);
    EXPECT_EQ(recorded(4)[0], 0);
    // This is the first buffer mixed after the start; both remaining sounds begin in it together,
    // giving 7 + 8 = 15.
    EXPECT_EQ(recorded(5)[0], 15);
    for (CSoundChannel* c : pending)
        c->release();
}

TEST_F(SoundMixerTest, NoOutputDeviceStopsEverythingAndRefuses)
{
    ASSERT_TRUE(play(harness->channel(&constant(1)->record)));
    mixer().closeOutput();
    device().setFailOpen(true);
    // The output is closed, so this play has to open it and fails. The failure also clears out the
    // channel that was already listed, not just the new one.
    EXPECT_FALSE(play(harness->channel(&constant(1)->record)));
    EXPECT_EQ(mixer().channels, nullptr);
    device().setFailOpen(false);
    EXPECT_TRUE(play(harness->channel(&constant(1)->record)));
}

TEST_F(SoundMixerTest, CompletionReachesThePlayerOncePerChannel)
{
    FakeScriptChannel script;
    std::vector<CSoundChannel*> made;
    for (int i = 0; i < 3; ++i) {
        // The sounds last 3000, 4000 and 5000 frames. At 2048 per buffer the first two end in the
        // second buffer and the last in the third, so the longest must complete last.
        CSoundChannel* channel = harness->channel(&constant(static_cast<int16_t>(i), 3000 + 1000 * i)->record);
        channel->scriptChannel = &script;
        // One reference is taken for each channel. The count has to be back at 0 after
        // drainCompletions, which shows that each completion gave up its reference exactly once.
        script.retainScriptChannel();
        made.push_back(channel);
        ASSERT_TRUE(play(channel));
    }
    EXPECT_EQ(mixer().trackSources, 1);
    for (int i = 0; i < 10; ++i) {
        harness->play(1);
        // Purging after each buffer hands over finished channels as they end, and the later empty
        // rounds would expose a channel reported twice.
        mixer().purge();
    }
    ASSERT_EQ(player().completions.size(), 3u);
    EXPECT_EQ(player().completions[0], made[0]);
    EXPECT_EQ(player().completions[2], made[2]);
    EXPECT_EQ(player().drainCompletions(), 3);
    EXPECT_EQ(script.references, 0);
    EXPECT_EQ(player().activity.load(), 0);
}

TEST_F(SoundMixerTest, SpectrumAndSlotSourcesFollowTheMix)
{
    FakeScriptChannel script;
    CSoundChannel* channel = harness->channel(&constant(321)->record);
    channel->scriptChannel = &script;
    script.retainScriptChannel();
    // This is not a real context, just an address to recognise in slotSources, so nothing on the
    // path exercised here may dereference it.
    channel->securityContext = reinterpret_cast<SecurityContext*>(&script);
    ASSERT_TRUE(play(channel));
    harness->play(1);
    // One buffer is enough here, because the spectrum data is taken when the mixer fills a buffer,
    // not when the device plays it two buffers later.
    EXPECT_EQ(mixer().spectrumLeft[0], 321);
    EXPECT_EQ(mixer().spectrumRight[511], 321);
    EXPECT_EQ(mixer().slotSources[0], reinterpret_cast<SecurityContext*>(&script));
    EXPECT_EQ(mixer().slotSources[1], nullptr);
    mixer().stopAll();
    harness->play(1);
    // Mixing with no channels has to overwrite the earlier samples, or the spectrum would go on
    // showing a sound that was stopped.
    EXPECT_EQ(mixer().spectrumLeft[0], 0);
}

TEST_F(SoundMixerTest, StopOwnedByAndTimelineDestroyed)
{
    FakeScriptChannel script;
    const int toplevel = 0;
    // Invented addresses that serve for comparison. Dereferencing either would crash, so the
    // channels that carry them are left pending and this test plays no buffers.
    ScriptThread* root = reinterpret_cast<ScriptThread*>(0x1000);
    ScriptThread* clip = reinterpret_cast<ScriptThread*>(0x2000);
    player().root = root;
    CSoundChannel* byScript = harness->channel(&constant(1)->record);
    byScript->scriptChannel = &script;
    script.retainScriptChannel();
    byScript->pendingStart = 1;  // never rendered: its timeline is a stand-in
    CSoundChannel* byContext = harness->channel(&constant(1)->record);
    byContext->securityContext = reinterpret_cast<SecurityContext*>(0x3000);
    // This channel has no script channel, so its owner can be found just through the player's
    // table, which leads from its context to the toplevel.
    player().toplevels[byContext->securityContext] = &toplevel;
    CSoundChannel* onClip = harness->channel(&constant(1)->record);
    onClip->transformTimeline = clip;
    onClip->pendingStart = 1;
    CSoundChannel* onRoot = harness->channel(&constant(1)->record);
    onRoot->transformTimeline = root;
    onRoot->pendingStart = 1;
    for (CSoundChannel* c : {byScript, byContext, onClip, onRoot}) {
        c->retain();
        ASSERT_TRUE(play(c));
    }
    // A channel that loses its timeline falls back to the player's root. When the root itself goes
    // there is nothing to fall back to, so both channels end with null, including the one moved
    // there a moment ago.
    mixer().timelineDestroyed(clip);
    EXPECT_EQ(onClip->transformTimeline, root);
    mixer().timelineDestroyed(root);
    EXPECT_EQ(onClip->transformTimeline, nullptr);
    EXPECT_EQ(onRoot->transformTimeline, nullptr);
    // The owner may be the script channel or the toplevel found through the context. Each call
    // must take its own channel and leave the other, so the two timeline channels are what remains
    // listed.
    mixer().stopOwnedBy(&script);
    EXPECT_EQ(byScript->mixer, nullptr);
    EXPECT_NE(byContext->mixer, nullptr);
    mixer().stopOwnedBy(&toplevel);
    EXPECT_EQ(byContext->mixer, nullptr);
    EXPECT_EQ(listed(), 2);
    for (CSoundChannel* c : {byScript, byContext, onClip, onRoot})
        c->release();
}

}  // namespace
}  // namespace soundtest
