// The feeding of a streaming sound: the channel's block source delivers one
// frame's blocks at a time with their sample counts and decoder set-up,
// starts the event sounds it passes, stalls on missing data and resumes by
// frames loaded or by time, and the MP3 start skip; a reader thread against
// block replacement.
#include "tests/player/swf/SwfTest.h"
#include "tests/player/swf/TagRunner.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

#include "media/sound/decoders/SoundDataRecord.h"
#include "player/swf/SoundStreamState.h"
#include "tests/support/swf/SwfControlTags.h"
#include "tests/support/swf/SwfTagCodes.h"
#include "tests/support/swf/SwfSoundTags.h"
#include "vm/core/ElapsedClock.h"

namespace {

using swftest::SwfTag;

// The time that injectedNanoseconds() reports; a test moves the clock by writing to it.
uint64_t g_nanoseconds = 0;
uint64_t injectedNanoseconds() { return g_nanoseconds; }

// Drives fetchStreamBlocks() directly, as a channel's block source would be driven, over tags
// installed as the timeline's data. SetUp() puts the stream state in place without a stream head
// tag, and stream() then sets the format and position for a test. What was delivered is read from
// the test player's streamBlocks, decoderSetups and calls, which pile up until a test clears them.
class StreamSoundTest : public DefinitionTagsTest {
protected:
    void SetUp() override
    {
        DefinitionTagsTest::SetUp();
        player->channelToMake = channel;
        player->name(channel, "channel");
        state = m->getSoundStreamState();
        state->m_channel = channel;
        state->m_record = SoundDataRecord::initial();
        // Larger than the short timelines installed here, so the movie counts as still loading
        // unless a test sets the length itself.
        m->m_fileLength = 1 << 20;
        // Enough frames that the frames-loaded condition for resuming holds by default.
        m->m_framesLoaded = 1000;
    }

    // A stream of the format with samplesPerBlock samples per frame, over the
    // tags installed as the timeline's data.
    std::vector<int32_t> stream(int32_t format, int32_t samplesPerBlock, const std::vector<SwfTag>& tags)
    {
        // Adds rate code 3 and the 16-bit and stereo bits to a format constant that is already in
        // its place in the flags.
        state->m_record.flags = format | 3 << SoundDataRecord::kRateShift | 0x03;
        state->m_format = state->m_record.flags;
        state->m_samplesPerBlock = samplesPerBlock;
        // The result holds the byte offset of each tag, which tests compare with m_nextPos or use
        // to cut the data short.
        const std::vector<int32_t> starts = m_runner.install(m, tags);
        // Rewinds the position alone. m_ended, m_stalled and m_frameCount keep their values, so a
        // test that calls stream() repeatedly resets those it depends on.
        state->m_nextPos = 0;
        return starts;
    }

    CSoundChannel* channel = reinterpret_cast<CSoundChannel*>(0xC4A7);
    SoundStreamState* state = nullptr;
};

TEST_F(StreamSoundTest, OneFrameOfBlocksPerCallWithTheSoundsMetOnTheWay)
{
    const std::vector<uint8_t> first(40, 0x11), second(24, 0x22);
    swftest::DefineSound click;
    click.id = 7;
    click.data.assign(16, 0);
    struct Case {
        int32_t format;
        int32_t firstSamples, secondSamples;
    };
    // ADPCM blocks take the stream's 576 samples whatever their size. The Nelly formats count from
    // the bytes: 40 * 4 = 160 for the first block and 24 * 4 = 96 for the second.
    const Case cases[] = {
        {SoundDataRecord::kFormatAdpcm, 576, 576},   // the stream's count
        {SoundDataRecord::kFormatNelly, 160, 96},    // four samples per byte
        {SoundDataRecord::kFormatNelly8k, 160, 96},
    };
    for (const Case& c : cases) {
        player->streamBlocks.clear();
        player->decoderSetups.clear();
        player->calls.clear();
        // The previous case ran to its End and left this at 1, which would make the first fetch
        // return 0.
        state->m_ended = 0;
        state->m_frameCount = 3;
        stream(c.format, 576,
               {swftest::soundStreamBlock(first), swftest::defineSound(click), swftest::startSound(7),
                swftest::showFrame(), swftest::soundStreamBlock(second), swftest::showFrame(), swftest::end()});
        EXPECT_EQ(m->fetchStreamBlocks(), 1);
        // One call runs up to the ShowFrame, so the frame count goes from 3 to 4 and the second
        // block is still undelivered.
        EXPECT_EQ(state->m_frameCount, 4);
        ASSERT_EQ(player->streamBlocks.size(), 1u);
        EXPECT_EQ(player->streamBlocks[0].samples, c.firstSamples);
        EXPECT_FALSE(player->streamBlocks[0].mp3);
        ASSERT_EQ(player->decoderSetups.size(), 1u);
        EXPECT_EQ(player->decoderSetups[0].length, 40);
        EXPECT_EQ(player->decoderSetups[0].data[0], 0x11);
        // The sound defined and started inside the stream's frame plays
        // from the stream's reader.
        EXPECT_EQ(player->callsStartingWith("mix"), std::vector<std::string>{"mix 10"});

        EXPECT_EQ(m->fetchStreamBlocks(), 1);
        EXPECT_EQ(state->m_frameCount, 5);
        ASSERT_EQ(player->streamBlocks.size(), 2u);
        EXPECT_EQ(player->streamBlocks[1].samples, c.secondSamples);
        // The stream's record now describes the second block, not the first.
        EXPECT_EQ(state->m_record.data[0], 0x22);
        EXPECT_EQ(state->m_record.byteLength, 24);

        EXPECT_EQ(m->fetchStreamBlocks(), 1) << "the End is delivered";
        EXPECT_EQ(state->m_ended, 1);
        EXPECT_EQ(m->fetchStreamBlocks(), 0) << "nothing after the End";
        EXPECT_EQ(player->streamBlocks.size(), 2u);
    }
}

TEST_F(StreamSoundTest, ShortAndLongHeaderBlocksStreamTheSameBlocks)
{
    // Both sizes are below 63 bytes, so either header form can carry them.
    const std::vector<uint8_t> a(10, 1), b(30, 2);
    std::vector<std::vector<uint8_t>> seen[2];
    const swftest::TagHeader forms[2] = {swftest::TagHeader::Short, swftest::TagHeader::Long};
    for (int f = 0; f < 2; ++f) {
        player->decoderSetups.clear();
        state->m_ended = 0;
        // The leading ShowFrame puts the first block at a non-zero offset, so a start position of
        // 0 would be noticed.
        const std::vector<int32_t> starts =
            stream(SoundDataRecord::kFormatAdpcm, 100,
                   {swftest::showFrame(), swftest::soundStreamBlock(a).withHeader(forms[f]), swftest::showFrame(),
                    swftest::soundStreamBlock(b).withHeader(forms[f]), swftest::end()});
        // The timeline meets the first block: the stream starts at its tag.
        m->m_flags = ScriptThread::kFlagPlaying;
        // Cleared so that the check after startStream() proves that it made the channel.
        state->m_channel = nullptr;
        m->m_pos = starts[1];
        // Reading the tag moves m_pos past its header, whose size differs between the two forms.
        // The stream must still start at the header itself, starts[1], because the fetch reads the
        // header again.
        ASSERT_EQ(m->getTag(m->m_scriptLength), swftest::kSoundStreamBlock);
        m->startStream();
        ASSERT_EQ(state->m_channel, channel);
        EXPECT_EQ(state->m_nextPos, starts[1]);
        // The fetch that meets the End also returns 1, so m_ended is what stops the loop.
        while (m->fetchStreamBlocks() == 1 && !state->m_ended) {
        }
        // A setup holds a pointer and not a copy, so the bytes are copied out before the next
        // form's timeline is installed.
        for (const auto& setup : player->decoderSetups)
            seen[f].emplace_back(setup.data, setup.data + setup.length);
    }
    ASSERT_EQ(seen[0].size(), 2u);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0][0], a);
    EXPECT_EQ(seen[0][1], b);
}

TEST_F(StreamSoundTest, Mp3BlocksSetUpTheDecoderWithoutTheLatencySeek)
{
    const std::vector<uint8_t> frames(50, 0xAB);
    m->m_flags = ScriptThread::kFlagStarted;
    stream(SoundDataRecord::kFormatMp3, 1152, {swftest::mp3StreamBlock(1152, -40, frames), swftest::showFrame()});
    // A value other than 0, so that both the clearing for the set-up and the restoring afterwards
    // can be seen.
    state->m_record.startSkip = -3;
    state->m_record.computeLength = 1;
    ASSERT_EQ(m->fetchStreamBlocks(), 1);
    ASSERT_EQ(player->streamBlocks.size(), 1u);
    EXPECT_EQ(player->streamBlocks[0].samples, 1152);
    EXPECT_EQ(player->streamBlocks[0].seek, -40);
    EXPECT_TRUE(player->streamBlocks[0].mp3);
    ASSERT_EQ(player->decoderSetups.size(), 1u);
    const TestSwfPlayer::DecoderSetup& setup = player->decoderSetups[0];
    EXPECT_EQ(setup.startSkip, 0) << "cleared during the set-up";
    EXPECT_EQ(state->m_record.startSkip, -3) << "and restored after it";
    EXPECT_TRUE(setup.started);
    EXPECT_TRUE(setup.internal);
    // The sample count and seek at the front of an MP3 block are not part of the decoder's data:
    // the length is that of the frames alone.
    EXPECT_EQ(setup.length, 50);
    EXPECT_EQ(setup.data[0], 0xAB);
    // The MP3 start adjustment ran: the started bit is consumed.
    EXPECT_EQ(m->m_flags & ScriptThread::kFlagStarted, 0);
}

TEST_F(StreamSoundTest, WithoutDecoderTheDecodePositionResetsAndTheMoviesTransformIsLent)
{
    SoundXform lent;
    player->name(&lent, "lent");
    player->lentTransform = &lent;
    player->channelDecoder = false;
    // An invented handle that makes the movie look as if it had a sound object to lend a transform
    // from.
    m->m_soundObject = reinterpret_cast<ScriptObjectHandle*>(0x50B);
    stream(SoundDataRecord::kFormatPcmNative, 64, {swftest::soundStreamBlock(std::vector<uint8_t>(8, 0))});
    m->fetchStreamBlocks();
    EXPECT_EQ(player->callsStartingWith("decode position 0"), std::vector<std::string>{"decode position 0 channel"});
    EXPECT_EQ(player->callsStartingWith("channel transform"),
              std::vector<std::string>{"channel transform channel lent"});
    // A channel with a transform of its own keeps it.
    player->calls.clear();
    player->channelTransform = true;
    // Rewinds to deliver the same block again, now with a channel that has its own transform.
    state->m_nextPos = 0;
    m->fetchStreamBlocks();
    EXPECT_TRUE(player->callsStartingWith("channel transform").empty());
    // Taken back out so that the invented handle does not outlive the test in the movie.
    m->m_soundObject = nullptr;
}

TEST_F(StreamSoundTest, AStalledStreamResumesByFramesLoaded)
{
    const std::vector<int32_t> starts =
        stream(SoundDataRecord::kFormatAdpcm, 100,
               {swftest::soundStreamBlock(std::vector<uint8_t>(8, 1)), swftest::showFrame(),
                swftest::soundStreamBlock(std::vector<uint8_t>(8, 2)), swftest::showFrame()});
    const int32_t whole = m->m_scriptLength;
    // Only the first frame has arrived: the stream stalls at the next tag.
    m->m_scriptLength = starts[2] + 3;
    m->m_fileLength = whole;
    ASSERT_EQ(m->fetchStreamBlocks(), 1);
    EXPECT_EQ(m->fetchStreamBlocks(), 0) << "bytes are still missing";
    EXPECT_EQ(state->m_stalled, 1);
    // The position stays at the start of the incomplete tag, so it is read afresh on resuming and
    // no block is lost.
    EXPECT_EQ(state->m_nextPos, starts[2]);

    // One second of buffer at 10 frames a second: 10 frames ahead.
    m->m_scriptLength = whole;
    // Keeps the movie short of its full length; one with all its bytes would resume without regard
    // to the buffer.
    m->m_fileLength = whole + 100;
    player->bufferSeconds = 1;
    m->m_frameInterval = 100;
    // One frame short of the ten needed.
    m->m_framesLoaded = state->m_frameCount + 9;
    EXPECT_EQ(m->fetchStreamBlocks(), 0);
    EXPECT_EQ(state->m_stalled, 1);
    m->m_frameInterval = 0;  // no rate: 100 frames ahead
    m->m_framesLoaded = state->m_frameCount + 99;
    EXPECT_EQ(m->fetchStreamBlocks(), 0);
    m->m_framesLoaded = state->m_frameCount + 100;
    EXPECT_EQ(m->fetchStreamBlocks(), 1);
    EXPECT_EQ(state->m_stalled, 0);
    EXPECT_EQ(player->decoderSetups.back().data[0], 2);

    // A movie that holds all its bytes resumes whatever frames remain.
    state->m_stalled = 1;
    state->m_nextPos = starts[2];
    m->m_fileLength = whole;
    // Far fewer than the buffer rule asks for, to show that it does not apply once the bytes are
    // complete.
    m->m_framesLoaded = 2;
    EXPECT_EQ(m->fetchStreamBlocks(), 1);
    // The missing tag of a movie with all its bytes delivers the end.
    EXPECT_EQ(m->fetchStreamBlocks(), 1);
    // Running out of tags sets the stall mark even though the call returned 1.
    EXPECT_EQ(state->m_stalled, 1);
}

TEST_F(StreamSoundTest, AStreamingSoundLoadResumesByTime)
{
    ElapsedClock& clock = ElapsedClock::process();
    clock.setSource(&injectedNanoseconds);
    // Starts at one second rather than zero, so a recorded stall time differs from an unset 0.
    g_nanoseconds = 1'000'000'000ull;
    m->m_loadFlags = ScriptPlayer::kLoadAsStreamingSound;
    stream(SoundDataRecord::kFormatMp3, 0, {swftest::mp3StreamBlock(576, 0, std::vector<uint8_t>(4, 0))});
    const int32_t whole = m->m_scriptLength;
    // With no bytes available the first fetch stalls and records the time.
    m->m_scriptLength = 0;
    m->m_fileLength = whole;
    EXPECT_EQ(m->fetchStreamBlocks(), 0);
    ASSERT_EQ(state->m_stalled, 1);
    const int stalledAt = m->m_streamStallTime;
    EXPECT_EQ(stalledAt, getElapsedMilliseconds());
    // All bytes are here from now on, yet the next fetch still returns 0: for a streaming sound
    // load the elapsed time decides, not the completeness of the data.
    m->m_scriptLength = whole;
    g_nanoseconds += 4'999'000'000ull;  // 5 s of buffer, less a millisecond
    EXPECT_EQ(m->fetchStreamBlocks(), 0);
    // Brings the wait to exactly 5000 ms, which is enough; at 4999 ms it was not.
    g_nanoseconds += 1'000'000ull;
    EXPECT_NE(m->fetchStreamBlocks(), 0);
    EXPECT_EQ(player->streamBlocks.size(), 1u);
    // Past the last block the stream waits again, from a new stall time.
    EXPECT_EQ(state->m_stalled, 1);
    EXPECT_EQ(m->m_streamStallTime, getElapsedMilliseconds());
    // A completed load (stall time -1) resumes at once.
    state->m_stalled = 1;
    state->m_nextPos = 0;
    m->m_streamStallTime = -1;
    EXPECT_NE(m->fetchStreamBlocks(), 0);
    EXPECT_EQ(player->streamBlocks.size(), 2u);
    // The clock belongs to the whole process, so the injected source must not stay for other
    // tests.
    clock.setSource(nullptr);
}

TEST_F(StreamSoundTest, ABadHeaderAsksToQuit)
{
    stream(SoundDataRecord::kFormatAdpcm, 10, {swftest::showFrame()});
    // No tag header can be read at a negative position; the fetch returns 0 and asks to quit
    // instead of stalling.
    state->m_nextPos = -5;
    EXPECT_EQ(m->fetchStreamBlocks(), 0);
    EXPECT_EQ(player->callsStartingWith("request quit").size(), 1u);
}

TEST_F(StreamSoundTest, Mp3StartSkip)
{
    constexpr uint16_t kStarted = ScriptThread::kFlagStarted;
    constexpr uint16_t kPending = ScriptThread::kFlagMp3SkipPending;
    struct Case {
        uint16_t flags;
        int32_t skip, block;
        uint16_t flagsAfter;
        int32_t skipAfter;
        std::vector<int32_t> outputSkips;
    };
    // The new skip is the old one less the block's samples: 100 - 30 = 70, and with a negative
    // block 50 - (-20) = 70. The started bit is cleared whenever it was set, and a negative block
    // count turns it into the pending bit. With neither bit set, the skip of 40 is left alone.
    const Case cases[] = {
        {kStarted, 0, 10, 0, 0, {}},                // nothing to skip
        {kStarted, 100, 30, 0, 70, {70}},           // skipped at once
        {kStarted, 0, -5, kPending, 0, {}},         // pending until the block is known
        {kPending, 50, -20, kPending, 70, {70}},    // still pending after the skip
        {kPending, 0, 10, kPending, 0, {}},         // nothing left to skip
        {0, 40, 10, 0, 40, {}},                     // not started, nothing pending
    };
    for (const Case& c : cases) {
        m->m_flags = c.flags;
        player->skipSamples = c.skip;
        player->blockSamples = c.block;
        player->outputSkips.clear();
        m->adjustMp3StreamStart();
        // Compares the whole flag word, so a stray bit fails the case as well.
        EXPECT_EQ(m->m_flags, c.flagsAfter) << c.flags << " " << c.skip << " " << c.block;
        EXPECT_EQ(player->skipSamples, c.skipAfter);
        EXPECT_EQ(player->outputSkips, c.outputSkips);
    }
}

TEST_F(StreamSoundTest, MutatedStreamTagsStayInsideTheirData)
{
    swftest::DefineSound click;
    click.id = 3;
    click.data.assign(12, 0x5A);
    const std::vector<SwfTag> seed = {swftest::mp3StreamBlock(576, -8, std::vector<uint8_t>(20, 0x33)),
                                      swftest::defineSound(click),
                                      swftest::startSound(3),
                                      swftest::showFrame(),
                                      swftest::soundStreamBlock(std::vector<uint8_t>(9, 0x44)),
                                      swftest::startSound2("Boom"),
                                      swftest::showFrame(),
                                      swftest::end()};
    // Needed for the StartSound2 tag to get as far as the class lookup; "Boom" is not registered
    // here, so the lookup finds no sound.
    m->m_isAS3 = 1;
    std::mt19937 random(1117);
    const uint64_t iterations = definitionFuzzIterations();
    const int32_t formats[] = {SoundDataRecord::kFormatMp3, SoundDataRecord::kFormatNelly,
                               SoundDataRecord::kFormatAdpcm};
    for (uint64_t i = 0; i < iterations; ++i) {
        std::vector<SwfTag> tags = seed;
        mutateTags(&tags, &random, 2);
        m->freeCharacters();
        // A mutated header can make the player ask to quit, and that must not affect the next
        // iteration.
        player->setQuitRequested(false);
        m->m_flags = ScriptThread::kFlagStarted;
        // With the started flag set above, a skip from 0 to 199 gives the MP3 start adjustment
        // something to work on.
        player->skipSamples = static_cast<int32_t>(random() % 200);
        state->m_ended = 0;
        state->m_stalled = 0;
        state->m_channel = channel;
        stream(formats[i % 3], 576, tags);
        // The seed needs three calls to reach its End. The cap of 16 bounds a mutated stream that
        // does not get there.
        for (int call = 0; call < 16 && m->fetchStreamBlocks() == 1 && !state->m_ended; ++call) {
        }
        for (const TestSwfPlayer::DecoderSetup& setup : player->decoderSetups) {
            ASSERT_GE(setup.length, 0);
            // A length above the script length would mean that a block claims more bytes than the
            // timeline holds.
            ASSERT_LE(setup.length, m->m_scriptLength);
        }
        player->decoderSetups.clear();
        player->streamBlocks.clear();
        player->soundInfos.clear();
        player->calls.clear();
    }
    SUCCEED();
}

// The audio thread reads the blocks under the mixer's lock while the main
// thread replaces the timeline's block under the same lock; the reader's
// counted reference keeps the block it reads alive (run under a sanitizer).
TEST_F(StreamSoundTest, AReaderThreadAgainstBlockReplacement)
{
    std::vector<SwfTag> tags;
    for (int i = 0; i < 8; ++i) {
        tags.push_back(swftest::soundStreamBlock(std::vector<uint8_t>(32, static_cast<uint8_t>(i))));
        tags.push_back(swftest::showFrame());
    }
    tags.push_back(swftest::end());
    stream(SoundDataRecord::kFormatAdpcm, 16, tags);
    swftest::SwfTagWriter w;
    for (const SwfTag& tag : tags)
        w.write(tag);
    // The same tags as the installed timeline, so m_nextPos stays a valid tag offset across every
    // replacement.
    const std::vector<uint8_t> bytes = w.take();
    std::mutex mixerLock;
    std::atomic<bool> done{false};
    std::atomic<int> delivered{0};
    // No ASSERT may stand between here and the join: an early return would destroy a joinable
    // thread, which ends the process.
    std::thread audio([&] {
        while (!done.load()) {
            // Held for one fetch and released on each turn, so the main thread can get in between
            // two blocks.
            std::lock_guard<std::mutex> hold(mixerLock);
            if (m->fetchStreamBlocks() == 1)
                delivered.fetch_add(1);
            // Rewinds at the End, under the lock, so the reader has blocks to fetch for as long as
            // the test runs.
            if (state->m_ended) {
                state->m_ended = 0;
                state->m_nextPos = 0;
            }
        }
    });
    // Keeps all the buffers until after the join, so none is freed while the reader may be inside
    // it.
    std::vector<std::unique_ptr<uint8_t[]>> copies;
    for (int i = 0; i < 200; ++i) {
        copies.push_back(std::make_unique<uint8_t[]>(bytes.size()));
        std::memcpy(copies.back().get(), bytes.data(), bytes.size());
        std::lock_guard<std::mutex> hold(mixerLock);
        // Data and length change under one lock, so the reader does not see a new block with an
        // old length.
        m->attachData(copies.back().get(), 0, static_cast<int32_t>(bytes.size()));
        m->m_scriptLength = static_cast<int32_t>(bytes.size());
    }
    // The replacements may finish before the reader has had much time, so the test waits for 50
    // deliveries before stopping it.
    while (delivered.load() < 50)
        std::this_thread::yield();
    done = true;
    audio.join();
    EXPECT_GE(delivered.load(), 50);
    // Read without the lock, which is allowed because the reader thread has been joined.
    EXPECT_EQ(m->m_outOfRange, false);
    EXPECT_TRUE(player->callsStartingWith("request quit").empty());
}

}  // namespace
