// The stream's sound channel: made once audio is queued and the buffer is
// full, fed from the due audio (silence blocks while none plays, the counts
// rebased when audio starts again, the decoder changing with the format,
// the latency following the time stamps), refused by a mixer that cannot
// play (all queued audio goes, video stays), retired once the data is
// played out; and the audio clock it keeps while the mixer plays.
#include "tests/media/streams/DecodingFixture.h"

#include "media/sound/decoders/SoundDecoderCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace streamtest;

namespace {

// Format bytes: codec in the high nibble, the rate code in bits 2-3, 16-bit
// in bit 1, stereo in bit 0.
constexpr uint8_t formatByte(int codec, int rateCode, bool wide, bool stereo)
{
    return static_cast<uint8_t>(codec << 4 | rateCode << 2 | (wide ? 2 : 0) | (stereo ? 1 : 0));
}

// 16-bit mono little-endian PCM at 44.1 kHz: samples of one value.
WKMessage* pcmAt(uint32_t timestamp, int32_t samples, int16_t value)
{
    std::vector<uint8_t> payload(1 + 2 * static_cast<size_t>(samples));
    payload[0] = formatByte(3, 3, true, false);
    for (int32_t k = 0; k < samples; ++k) {
        payload[1 + 2 * k] = static_cast<uint8_t>(value & 0xFF);
        payload[2 + 2 * k] = static_cast<uint8_t>((value >> 8) & 0xFF);
    }
    return mediaMessage(WKMessage::kTypeAudio, timestamp, payload);
}

WKMessage* emptyAudioAt(uint32_t timestamp, bool endOfAudio = false)
{
    WKMessage* message = mediaMessage(WKMessage::kTypeAudio, timestamp, {});
    if (endOfAudio)
        message->flags |= WKMessage::kFlagEndOfAudio;
    return message;
}

class StreamSoundChannelTest : public DecodingFixture {
protected:
    // A stream whose queue plays with the audio queued and its channel made.
    NetStream* streamWithChannel(const std::vector<WKMessage*>& audio)
    {
        NetStream* stream = decodingStream(1000);
        markPlaying(stream);
        stream->playback.startClock(0);
        for (WKMessage* message : audio)
            stream->playback.lists[WKMessage::kKindAudio].pushBack(message);
        stream->playback.maintainSoundChannel(stream);
        return stream;
    }
};

TEST_F(StreamSoundChannelTest, SilenceBlocksFollowTheRateOfTheLastFormat)
{
    // Blocks at 44.1 kHz handed per block: 2205 shifted right by the rate
    // code's shift and back. AAC has no decoder and still moves the counts.
    struct Row {
        const char* name;
        uint8_t format;
        uint32_t block44;
    };
    const Row rows[] = {
        {"MP3 at 22 kHz", formatByte(2, 2, true, false), 2204},
        {"MP3 at 11 kHz", formatByte(2, 1, true, false), 2204},
        {"MP3 at 5.5 kHz", formatByte(2, 0, true, true), 2200},
        {"MP3 at 44 kHz", formatByte(2, 3, true, true), 2205},
        {"AAC without a decoder", formatByte(10, 3, true, true), 2205},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A body that holds no MPEG frame header: the default block length.
        std::vector<uint8_t> body(40, 0x01);
        body[0] = row.format;
        NetStream* stream = streamWithChannel(
            {mediaMessage(WKMessage::kTypeAudio, 0, body), emptyAudioAt(50)});
        StreamPlaybackQueue& queue = stream->playback;
        CSoundChannel* channel = channelOf(stream);
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(queue.audioPlayedOut, 1) << "silence until audio is decoded";

        EXPECT_EQ(stream->fillSoundChannel(channel), 1);
        EXPECT_EQ(queue.audioPlayedOut, 0);
        EXPECT_EQ(queue.playedAudioMark, 0);
        EXPECT_EQ(queue.playedAudioSamples, row.block44);
        EXPECT_EQ(channel->queuedFrames << channel->rateShift(), static_cast<int32_t>(row.block44));
        // The empty message and then nothing: two silence blocks, the
        // channel's own block length cleared for each.
        for (int block = 2; block <= 3; ++block) {
            EXPECT_EQ(stream->fillSoundChannel(channel), 1);
            EXPECT_EQ(queue.audioPlayedOut, 1);
            EXPECT_EQ(channel->queuedFrames, 0);
            EXPECT_EQ(queue.playedAudioSamples, row.block44 * block);
        }
        EXPECT_NEAR(queue.playedAudioMsA, 3 * row.block44 * StreamPlaybackQueue::kMsPerSample, 1e-9);
        stream->retireSoundChannel();
    }
}

TEST_F(StreamSoundChannelTest, AudioAfterSilenceRebasesTheCountsAndTheLatencyFollowsTheStamps)
{
    // The audio after the silence is due once the clock and what the mixer
    // holds reach its stamp.
    NetStream* stream = streamWithChannel({pcmAt(0, 2205, 100), emptyAudioAt(50), pcmAt(100, 2205, 200)});
    StreamPlaybackQueue& queue = stream->playback;
    CSoundChannel* channel = channelOf(stream);
    ASSERT_NE(channel, nullptr);
    ASSERT_EQ(stream->fillSoundChannel(channel), 1);
    ASSERT_EQ(stream->fillSoundChannel(channel), 1);  // silence
    EXPECT_EQ(queue.playedAudioSamples, 2u * 2205);
    // The mixer consumed one block so far.
    channel->committedFrames.store(2205);
    ASSERT_EQ(stream->fillSoundChannel(channel), 1);
    // Leaving silence: the base time is the new message's, the samples the
    // mixer still holds are what stays handed.
    EXPECT_EQ(queue.playedAudioMark, 100);
    EXPECT_EQ(channel->committedFrames.load(), 0);
    EXPECT_EQ(queue.playedAudioSamples, 2u * 2205);
    EXPECT_EQ(stream->audioCodecId, 3);

    // A stamp that jumps ahead of the audio handed moves the latency once
    // it drifts by more than a millisecond; a drift within one does not.
    NetStream* drifting = streamWithChannel({pcmAt(0, 2205, 1), pcmAt(50, 2205, 2), pcmAt(130, 2205, 3)});
    CSoundChannel* second = channelOf(drifting);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(drifting->fillSoundChannel(second), 1);
    EXPECT_EQ(drifting->playback.latencyMs, 0);
    ASSERT_EQ(drifting->fillSoundChannel(second), 1);
    EXPECT_EQ(drifting->playback.latencyMs, 0) << "50 ms handed, stamp 50";
    ASSERT_EQ(drifting->fillSoundChannel(second), 1);
    EXPECT_EQ(drifting->playback.latencyMs, -30) << "100 ms handed, stamp 130";
}

TEST_F(StreamSoundChannelTest, TheDecoderFollowsTheFormatThroughTheStreamsDecoderSet)
{
    NetStream* stream = streamWithChannel({pcmAt(0, 441, 5), audioAt(10, 40, formatByte(2, 3, true, true)),
                                           pcmAt(20, 441, 6)});
    CSoundChannel* channel = channelOf(stream);
    ASSERT_NE(channel, nullptr);
    ASSERT_EQ(stream->fillSoundChannel(channel), 1);
    CSoundDecomp* pcm = channel->decoder;
    ASSERT_NE(pcm, nullptr);
    EXPECT_TRUE(stream->playback.decoders->contains(pcm));
    ASSERT_EQ(stream->fillSoundChannel(channel), 1);
    CSoundDecomp* mp3 = channel->decoder;
    ASSERT_NE(mp3, nullptr);
    EXPECT_NE(mp3, pcm);
    EXPECT_EQ(stream->audioCodecId, 2);
    ASSERT_EQ(stream->fillSoundChannel(channel), 1);
    EXPECT_EQ(channel->decoder, pcm) << "the set's PCM decoder serves again";
    EXPECT_EQ(channel->queuedFrames, 441);
}

TEST_F(StreamSoundChannelTest, NothingDueWhileRealAudioPlaysIsAnUnderrun)
{
    NetStream* stream = streamWithChannel({pcmAt(0, 2205, 7)});
    CSoundChannel* channel = channelOf(stream);
    ASSERT_NE(channel, nullptr);
    // Taking the last message is the first underrun (5 s of buffer).
    ASSERT_EQ(stream->fillSoundChannel(channel), 1);
    EXPECT_EQ(stream->playback.buffering, 1);
    EXPECT_EQ(stream->bufferTimeMs, StreamPlaybackQueue::kFirstUnderrunBufferMs);
    // Nothing due while audio plays is a later one (10 s).
    stream->playback.buffering = 0;
    EXPECT_EQ(stream->fillSoundChannel(channel), 0);
    EXPECT_EQ(channel->queuedFrames, 0);
    EXPECT_EQ(stream->playback.buffering, 1);
    EXPECT_EQ(stream->bufferTimeMs, StreamPlaybackQueue::kLaterUnderrunBufferMs);
    // A paused stream hands nothing.
    stream->paused = 1;
    stream->playback.lists[WKMessage::kKindAudio].pushBack(pcmAt(50, 2205, 8));
    EXPECT_EQ(stream->fillSoundChannel(channel), 0);
    EXPECT_NE(stream->playback.lists[WKMessage::kKindAudio].head, nullptr);
}

TEST_F(StreamSoundChannelTest, TheEndOfAudioMarkerStopsTheBlocks)
{
    NetStream* stream = streamWithChannel({pcmAt(0, 2205, 9), emptyAudioAt(50, true)});
    CSoundChannel* channel = channelOf(stream);
    ASSERT_NE(channel, nullptr);
    ASSERT_EQ(stream->fillSoundChannel(channel), 1);
    ASSERT_EQ(stream->fillSoundChannel(channel), 1);
    EXPECT_EQ(stream->playback.soundLink->record.sampleCount, 0);
    EXPECT_EQ(channel->queuedFrames, 0);
    EXPECT_EQ(stream->playback.playedAudioSamples, 2205u) << "the marker hands no block";
}

TEST_F(StreamSoundChannelTest, ARefusedChannelDropsTheAudioAndKeepsTheVideo)
{
    harness->device->setFailOpen(true);
    NetStream* stream = decodingStream(1000);
    markPlaying(stream);
    StreamPlaybackQueue& queue = stream->playback;
    for (uint32_t t = 0; t < 500; t += 50)
        queue.lists[WKMessage::kKindAudio].pushBack(pcmAt(t, 2205, 1));
    for (uint32_t t = 0; t < 500; t += 40)
        queue.lists[WKMessage::kKindVideo].pushBack(videoAt(t));
    queue.maintainSoundChannel(stream);
    EXPECT_EQ(queue.soundChannel, nullptr);
    EXPECT_EQ(queue.soundLink, nullptr);
    EXPECT_EQ(queue.audioClock, nullptr);
    EXPECT_EQ(queue.lists[WKMessage::kKindAudio].head, nullptr);
    EXPECT_EQ(queue.countOfKind(WKMessage::kKindVideo), 13u);
    EXPECT_EQ(harness->mixer.channels, nullptr);
}

TEST_F(StreamSoundChannelTest, TheChannelWaitsForAFullBufferAndGoesOnceTheDataIsPlayedOut)
{
    NetStream* stream = decodingStream(1000);
    StreamPlaybackQueue& queue = stream->playback;
    queue.lists[WKMessage::kKindAudio].pushBack(pcmAt(0, 2205, 3));
    // Still buffering: no channel, but the audio is seen.
    queue.maintainSoundChannel(stream);
    EXPECT_EQ(queue.soundChannel, nullptr);
    EXPECT_EQ(queue.audioSeen, 1);
    markPlaying(stream);
    queue.maintainSoundChannel(stream);
    ASSERT_NE(queue.soundChannel, nullptr);
    EXPECT_EQ(harness->mixer.channels, channelOf(stream));
    EXPECT_EQ(queue.audioSeen, 0);
    CSoundChannel* channel = channelOf(stream);
    EXPECT_EQ(channel->refCount, 2) << "the queue's and the mixer's";
    // The data is complete and played out while buffering: the channel goes.
    ASSERT_EQ(stream->fillSoundChannel(channel), 1);
    queue.markDataComplete();
    queue.buffering = 1;
    queue.maintainSoundChannel(stream);
    EXPECT_EQ(queue.soundChannel, nullptr);
    EXPECT_EQ(harness->mixer.channels, nullptr);
    // A later audio message makes a new one.
    queue.dataComplete = 0;
    queue.buffering = 0;
    queue.lists[WKMessage::kKindAudio].pushBack(pcmAt(100, 2205, 4));
    queue.maintainSoundChannel(stream);
    EXPECT_NE(queue.soundChannel, nullptr);
}

TEST_F(StreamSoundChannelTest, TheMixerPlaysTheStreamsAudioAndItsClockFollowsWhatWasPlayed)
{
    // Ten 50 ms blocks of PCM, each of its own value.
    std::vector<WKMessage*> audio;
    for (int k = 0; k < 10; ++k)
        audio.push_back(pcmAt(static_cast<uint32_t>(k * 50), 2205, static_cast<int16_t>(1000 * (k + 1))));
    NetStream* stream = streamWithChannel(audio);
    ASSERT_NE(channelOf(stream), nullptr);
    // About 370 ms of output.
    harness->play(8);
    std::vector<int16_t> played = harness->device->recording();
    // The recording is stereo: the values appear in order, each once as a
    // run (after the fade-in of the first block).
    std::vector<int16_t> runs;
    for (size_t k = 0; k < played.size(); k += 2) {
        const int16_t value = played[k];
        if (value != 0 && value % 1000 == 0 && (runs.empty() || runs.back() != value))
            runs.push_back(value);
    }
    ASSERT_GE(runs.size(), 5u);
    for (size_t k = 0; k < runs.size(); ++k)
        EXPECT_EQ(runs[k], static_cast<int16_t>(1000 * (k + 1)));
    // The clock stands at the audio the device played (not at what the
    // mixer has mixed ahead into the buffers it queued), within one buffer.
    size_t first = 0;
    while (first < played.size() && played[first] == 0)
        first += 2;
    const double heardMs = static_cast<double>(played.size() - first) / 2 * StreamPlaybackQueue::kMsPerSample;
    const double mixedMs = channelOf(stream)->committedFrames.load() * StreamPlaybackQueue::kMsPerSample;
    const int64_t clock = stream->playback.playbackClock();
    EXPECT_GT(heardMs, 200);
    EXPECT_GT(mixedMs, heardMs + 46) << "the mixer works ahead of the device";
    EXPECT_NEAR(static_cast<double>(clock), heardMs, 2048 * StreamPlaybackQueue::kMsPerSample + 1);
}

}  // namespace

namespace {

// 16-bit mono little-endian PCM at a rate code: samples of one value.
WKMessage* pcmAtRate(uint32_t timestamp, int rateCode, int32_t samples, int16_t value)
{
    WKMessage* message = pcmAt(timestamp, samples, value);
    message->data()[0] = formatByte(3, rateCode, true, false);
    return message;
}

TEST_F(StreamSoundChannelTest, AFormatChangeWithinABufferPlaysItAsSilenceAndTheNextInTheNewLayout)
{
    // 44.1 kHz, then 5.5 kHz (eight times fewer frames per buffer): the
    // channel's buffer was sized for the first when the second arrives.
    std::vector<WKMessage*> audio{pcmAtRate(0, 3, 100, 3000)};
    for (uint32_t t = 2; t < 2000; t += 50)
        audio.push_back(pcmAtRate(t, 0, 275, 7000));
    NetStream* stream = streamWithChannel(audio);
    ASSERT_NE(channelOf(stream), nullptr);
    harness->play(8);
    const std::vector<int16_t> played = harness->device->recording();
    bool heardSecond = false;
    for (int16_t sample : played)
        heardSecond = heardSecond || sample == 7000;
    EXPECT_TRUE(heardSecond) << "the 5.5 kHz blocks play after the change";
    EXPECT_EQ(channelOf(stream)->rateShift(), 3);
}

}  // namespace

namespace {

TEST_F(StreamSoundChannelTest, VideoFollowsTheAudioTheMixerPlayed)
{
    // 3 s of PCM in 50 ms blocks and a frame every 40 ms: each tick after a
    // buffer was played shows the frame of the audio heard, within 50 ms.
    NetStream* stream = decodingStream(1000);
    markPlaying(stream);
    RecordingDecompressor* decompressor = giveDecompressor(stream);
    attachVideoNode(stream);
    StreamPlaybackQueue& queue = stream->playback;
    for (uint32_t t = 0; t < 3000; t += 10) {
        if (t % 50 == 0)
            queue.lists[WKMessage::kKindAudio].pushBack(pcmAt(t, 2205, static_cast<int16_t>(100 + t)));
        if (t % 40 == 0)
            queue.lists[WKMessage::kKindVideo].pushBack(videoAt(t, t % 1000 == 0 ? 1 : 2));
    }
    queue.startClock(0);
    stream->periodicWork(NetStream::kTickLimit);
    ASSERT_NE(channelOf(stream), nullptr);
    int checked = 0;
    for (int buffer = 0; buffer < 50; ++buffer) {
        harness->play(1);
        const size_t before = decompressor->frames.size();
        stream->periodicWork(NetStream::kTickLimit);
        if (decompressor->frames.size() == before)
            continue;
        // The audio heard: the stereo frames recorded since the first sound.
        const std::vector<int16_t> played = harness->device->recording();
        size_t first = 0;
        while (first < played.size() && played[first] == 0)
            first += 2;
        if (first >= played.size())
            continue;
        const double heardMs = static_cast<double>(played.size() - first) / 2 * StreamPlaybackQueue::kMsPerSample;
        EXPECT_NEAR(static_cast<double>(decompressor->frames.back()), heardMs, 50) << "buffer " << buffer;
        ++checked;
    }
    EXPECT_GT(checked, 30);
}

}  // namespace

#include "media/sound/decoders/Mp3FrameHeader.h"
#include "tests/media/streams/files/TempFolder.h"

#include <unistd.h>

#include <fstream>
#include <iterator>

namespace {

// MP3 as a stream carries it: one frame a message. ffmpeg encodes 3 s of
// silence with a 5 ms burst every half second; played through the
// stream's channel, the recording holds one burst every half second (not a
// burst in every frame, which a decoder that closes its input at each
// message's end gives: the bit reservoir of the next frames is lost).
TEST_F(StreamSoundChannelTest, Mp3FramesInMessagesPlayAsTheOneSoundTheyEncode)
{
    if (::access("/usr/bin/ffmpeg", X_OK) != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    streamfiles::TempFolder folder;
    ASSERT_TRUE(folder.valid());
    const std::string line = "/usr/bin/ffmpeg -nostdin -v error -y -f lavfi -i "
                             "\"aevalsrc='if(lt(mod(t,0.5),0.005),0.8*sin(2*PI*3000*t),0)':s=44100:c=mono\" -t 3 "
                             "-c:a libmp3lame -b:a 64k -write_xing 0 -id3v2_version 0 '" +
                             folder.file("b.mp3") + "'";
    ASSERT_EQ(std::system(line.c_str()), 0);
    std::ifstream in(folder.file("b.mp3"), std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    std::vector<WKMessage*> audio;
    double stampMs = 0;
    for (size_t at = 0; at + 4 <= bytes.size();) {
        Mp3FrameInfo info{};
        if (!parseMp3FrameHeader(bytes.data() + at, &info) || info.frameBits < 32) {
            ++at;
            continue;
        }
        const size_t size = std::min<size_t>(info.frameBits / 8, bytes.size() - at);
        std::vector<uint8_t> payload{formatByte(2, 3, true, false)};
        payload.insert(payload.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
        audio.push_back(mediaMessage(WKMessage::kTypeAudio, static_cast<uint32_t>(stampMs), payload));
        stampMs += info.frameSamples * 1000.0 / info.sampleRate;
        at += size;
    }
    ASSERT_GT(audio.size(), 100u);
    NetStream* stream = streamWithChannel(audio);
    ASSERT_NE(channelOf(stream), nullptr);
    harness->play(70);
    const std::vector<int16_t> played = harness->device->recording();
    std::vector<double> bursts;
    int64_t lastLoud = -100000;
    for (size_t k = 0; k < played.size(); k += 2) {
        const auto frame = static_cast<int64_t>(k / 2);
        if (std::abs(played[k]) < 8000)
            continue;
        if (frame - lastLoud > 4410)
            bursts.push_back(static_cast<double>(frame) / 44.1);
        lastLoud = frame;
    }
    ASSERT_GE(bursts.size(), 5u) << ::testing::PrintToString(bursts);
    for (size_t k = 1; k < bursts.size(); ++k)
        EXPECT_NEAR(bursts[k] - bursts[k - 1], 500, 2) << ::testing::PrintToString(bursts);
}

}  // namespace

#include "player/security/SecurityContext.h"
#include "vm/gc/GCRoot.h"

namespace {

class StreamSoundContextTest : public StreamSoundChannelTest {
protected:
    void SetUp() override
    {
        StreamSoundChannelTest::SetUp();
        root = std::make_unique<Krgc::GCRoot>(gc, &held, sizeof held);
        held.server = context("rtmp://server.test/vod");
        held.own = context("http://content.test/movie.swf");
        players->soundContext = held.server;
    }
    void TearDown() override
    {
        players->soundContext = nullptr;
        // The root goes while the collector lives; the channels that play in
        // the contexts are retired by the fixture.
        root.reset();
        StreamSoundChannelTest::TearDown();
    }
    SecurityContext* context(const char* url)
    {
        UrlResolution resolved;
        resolved.set(url, nullptr, false);
        return new (gc) SecurityContext(nullptr, nullptr, resolved, 10, true, false, nullptr, nullptr);
    }
    // A stream of the connection at url, with its own context and the
    // sample access given, whose first audio makes its channel.
    NetStream* playing(const char* url, uint8_t sampleAccess)
    {
        connection->url = url;
        NetStream* stream = decodingStream(1000);
        markPlaying(stream);
        stream->securityContext = held.own;
        stream->audioSampleAccess = sampleAccess;
        stream->playback.startClock(0);
        stream->playback.lists[WKMessage::kKindAudio].pushBack(pcmAt(0, 2205, 100));
        stream->playback.maintainSoundChannel(stream);
        return stream;
    }
    void sampleAccess(NetStream* stream, bool audio)
    {
        const std::string name = "|RtmpSampleAccess";
        std::vector<uint8_t> amf{0x02, 0, static_cast<uint8_t>(name.size())};
        amf.insert(amf.end(), name.begin(), name.end());
        amf.insert(amf.end(), {0x01, static_cast<uint8_t>(audio), 0x01, 1});
        stream->dispatchDataMessage(amf.data(), static_cast<uint32_t>(amf.size()), NetStream::blockedDataHandlerNames());
    }

    struct Held {
        SecurityContext* server;
        SecurityContext* own;
    } held = {};
    std::unique_ptr<Krgc::GCRoot> root;
};

// A server's sound plays in the context the player's table gives the
// connection's URL, whose sound-access mode is the stream's sample access
// (1 allowed, 4 denied); a stream that plays from no streaming server keeps
// its own context, and no mode is set on any context but the server's.
TEST_F(StreamSoundContextTest, AServersSoundPlaysInTheContextOfTheConnectionsUrl)
{
    const struct {
        const char* url;
        uint8_t sampleAccess;
        bool server;
        int32_t mode;
    } rows[] = {
        {"rtmp://server.test/vod", 0, true, SecurityContext::kSoundSampleAccessDenied},
        {"RTMPT://server.test/vod", 1, true, SecurityContext::kSoundSampleAccessAllowed},
        {"rtmfp://server.test/", 0, true, SecurityContext::kSoundSampleAccessDenied},
        {"", 1, false, SecurityContext::kForceNone},
        {"http://server.test/gateway", 1, false, SecurityContext::kForceNone},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        held.server->setForcedDecision(SecurityContext::kForceNone);
        players->soundContextUrls.clear();
        NetStream* stream = playing(row.url, row.sampleAccess);
        ASSERT_NE(channelOf(stream), nullptr);
        EXPECT_EQ(channelOf(stream)->securityContext, row.server ? held.server : held.own);
        EXPECT_EQ(held.server->soundAccessMode(), row.mode);
        EXPECT_EQ(held.own->forcedDecision(), SecurityContext::kForceNone);
        EXPECT_EQ(players->soundContextUrls,
                  row.server ? std::vector<std::string>{row.url} : std::vector<std::string>{});
        stream->retireSoundChannel();
    }
}

// The server's sample-access switch sets the mode of the playing channel's
// context as it changes; on a stream without a streaming server it leaves
// the stream's own context alone.
TEST_F(StreamSoundContextTest, TheSampleAccessSwitchSetsThePlayingChannelsMode)
{
    NetStream* stream = playing("rtmp://server.test/vod", 0);
    ASSERT_EQ(channelOf(stream)->securityContext, held.server);
    EXPECT_EQ(held.server->soundAccessMode(), SecurityContext::kSoundSampleAccessDenied);
    for (const bool audio : {true, false, true}) {
        sampleAccess(stream, audio);
        EXPECT_EQ(held.server->soundAccessMode(),
                  audio ? SecurityContext::kSoundSampleAccessAllowed : SecurityContext::kSoundSampleAccessDenied);
    }
    stream->retireSoundChannel();

    NetStream* local = playing("", 0);
    ASSERT_EQ(channelOf(local)->securityContext, held.own);
    sampleAccess(local, true);
    EXPECT_EQ(local->audioSampleAccess, 1);
    EXPECT_EQ(held.own->forcedDecision(), SecurityContext::kForceNone);
}

}  // namespace
