// A peer publisher and its subscribers in one process: the subscriber
// streams of the publisher's connection talk to it through command messages
// handed to handleCommand, and what the publisher sends them is read back
// from their channels (the loopback "send flow"). A loopback peer layer
// keeps the unconnected subscribers and gives each video channel a send
// flow the test can stall. Also the publishing stream's own path: buffered
// media into the publish queue, unbuffered media into the channels with the
// video bound of a slow link.
#include "tests/media/streams/PeerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace streamtest {
namespace {

// Plays both ends of a peer connection in one process and checks what passes between them, then
// checks how a publishing stream queues or drops its own media. say() hands a subscriber's command
// to the code under test, taken() reads and empties the replies, and media() does the same for the
// timestamps waiting in a channel. A subscriber is either in a publisher's peerStreams or in the
// layer's unconnectedPeerStreams, and playing, stopping, closing or losing the publisher moves it
// between them. Several tables run on one stream, so their rows depend on the order they stand in.
class PublishPeersTest : public PeerFixture {};

TEST_F(PublishPeersTest, PlayChecksItsArgumentsAndStartsTheSubscriber)
{
    const ScriptAtom cam = str("cam");
    const ScriptAtom absent = ScriptAtom::undefined();
    struct Row {
        const char* what;
        std::vector<ScriptAtom> arguments;  // after name, id and null
        bool plays;
        bool badValue;
    };
    // A start of -1 or -2 and a length of -1 are accepted, other numbers are a bad value. The
    // count includes the name, id and null: the row with a reset flag has seven values and plays,
    // and two trailing undefined values bring the total to eight, which fails even though they
    // carry nothing.
    const Row rows[] = {
        {"name only", {cam}, true, false},
        {"start -1 and length -1", {cam, number(-1), number(-1)}, true, false},
        {"start -2 and a reset flag", {cam, number(-2), number(-1), ScriptAtom::boolean(true)}, true, false},
        {"a leading slash is kept once", {str("/cam")}, true, false},
        {"start 0", {cam, number(0)}, false, true},
        {"start -1.5", {cam, number(-1.5)}, false, true},
        {"length 10", {cam, number(-1), number(10)}, false, true},
        {"eight values", {cam, number(-1), number(-1), absent, absent}, false, true},
        {"no name", {}, false, true},
        {"a number as the name", {number(5)}, false, false},
        {"another name", {str("other")}, false, false},
    };
    PeerStream* source = publisher("/cam");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Subscribers of earlier rows stay with the publisher, so the checks ask whether this peer
        // is listed and not how long the lists are.
        PeerStream* peer = subscriber();
        source->raised.clear();
        say(peer, "play", row.arguments);
        const std::vector<std::string> sent = taken(peer);
        if (row.plays) {
            EXPECT_EQ(sent, (std::vector<std::string>{"access false false", "begin " + std::to_string(peer->serverStreamId),
                                                      "NetStream.Play.Reset|status|Playing and resetting cam",
                                                      "NetStream.Play.Start|status|Started playing cam"}));
            // The publisher's script hears the same two statuses as the subscriber, but not the
            // sample access and stream begin messages.
            EXPECT_EQ(source->raised, (std::vector<std::string>{"NetStream.Play.Reset|status|Playing and resetting cam",
                                                                "NetStream.Play.Start|status|Started playing cam"}));
            EXPECT_STREQ(peer->peerPlayName.buffer(), "/cam");
            EXPECT_TRUE(listed(source->peerStreams, peer));
            EXPECT_FALSE(listed(layer.unconnectedPeerStreams, peer));
        } else {
            // Malformed arguments are answered with an error, while a name that is not a string,
            // or that nobody publishes, gets no answer. In both cases the subscriber goes on
            // waiting.
            EXPECT_EQ(sent, row.badValue ? std::vector<std::string>{"NetConnection.Call.BadValue|error"}
                                         : std::vector<std::string>{});
            EXPECT_TRUE(source->raised.empty());
            EXPECT_FALSE(listed(source->peerStreams, peer));
            EXPECT_TRUE(listed(layer.unconnectedPeerStreams, peer));
        }
    }
}

TEST_F(PublishPeersTest, ARefusedSubscriberIsToldAndKeepsWaiting)
{
    // The publisher is given this variable's address, so it must outlive the play command below.
    const bool no = false;
    PeerStream* source = publisher("/cam", &no);
    PeerStream* peer = subscriber();
    say(peer, "play", {str("cam")});
    EXPECT_EQ(taken(peer), std::vector<std::string>{"NetStream.Play.Failed|error"});
    EXPECT_TRUE(source->peerStreams.empty());
    EXPECT_TRUE(listed(layer.unconnectedPeerStreams, peer));
    // The refusal is told to the subscriber alone; the publisher raises nothing.
    EXPECT_TRUE(source->raised.empty());
}

TEST_F(PublishPeersTest, PlayFalseStopsOnlyWhatPlays)
{
    PeerStream* source = publisher("/cam");
    PeerStream* peer = subscriber();
    // Nothing plays yet: nothing happens.
    say(peer, "play", {ScriptAtom::boolean(false)});
    EXPECT_TRUE(taken(peer).empty());
    EXPECT_TRUE(peer->raised.empty());
    EXPECT_TRUE(source->raised.empty());

    say(peer, "play", {str("cam")});
    // Empties the replies to play; what play raised on the publisher is cleared separately on the
    // next line.
    taken(peer);
    source->raised.clear();
    say(peer, "play", {ScriptAtom::boolean(false)});
    EXPECT_EQ(peer->raised, std::vector<std::string>{"NetStream.Play.Stop|status|Stopped playing cam"});
    EXPECT_EQ(source->raised, std::vector<std::string>{"NetStream.Play.Stop|status|Stopped playing cam"});
    EXPECT_EQ(peer->peerPlayName.length(), 0);
    EXPECT_TRUE(source->peerStreams.empty());
    // Counting, not just looking, catches a subscriber put back into the waiting list twice.
    EXPECT_EQ(std::count(layer.unconnectedPeerStreams.begin(), layer.unconnectedPeerStreams.end(), peer), 1);
}

TEST_F(PublishPeersTest, MediaReachEachSubscriberByItsSwitches)
{
    PeerStream* source = publisher("/cam");
    PeerStream* both = subscriber();
    PeerStream* audioOnly = subscriber();
    PeerStream* paused = subscriber();
    for (PeerStream* peer : {both, audioOnly, paused}) {
        say(peer, "play", {str("cam")});
        taken(peer);
    }
    // Turning video off affects this subscriber's video alone: it still gets the audio at 110. The
    // pause below stops both kinds.
    say(audioOnly, "receiveVideo", {ScriptAtom::boolean(false)});
    say(paused, "pause", {ScriptAtom::boolean(true)});
    EXPECT_EQ(taken(paused), std::vector<std::string>{"NetStream.Pause.Notify|status|Pausing cam"});
    source->sendMedia(videoAt(100, 1), NetStream::kChannelVideo, true);
    source->sendMedia(audioAt(110), NetStream::kChannelAudio, true);
    source->sendMedia(videoAt(133, 2), NetStream::kChannelVideo, true);
    EXPECT_EQ(media(both, NetStream::kChannelVideo), (std::vector<uint32_t>{100, 133}));
    EXPECT_EQ(media(both, NetStream::kChannelAudio), std::vector<uint32_t>{110});
    EXPECT_TRUE(media(audioOnly, NetStream::kChannelVideo).empty());
    EXPECT_EQ(media(audioOnly, NetStream::kChannelAudio), std::vector<uint32_t>{110});
    EXPECT_TRUE(media(paused, NetStream::kChannelVideo).empty());
    EXPECT_TRUE(media(paused, NetStream::kChannelAudio).empty());
    // The publisher itself keeps none of it.
    EXPECT_TRUE(media(source, NetStream::kChannelVideo).empty());

    // A subscriber that goes leaves the list; the others still receive.
    delete both;
    source->sendMedia(audioAt(150), NetStream::kChannelAudio, true);
    EXPECT_EQ(media(audioOnly, NetStream::kChannelAudio), std::vector<uint32_t>{150});
}

TEST_F(PublishPeersTest, AStalledFlowWaitsForTheNextKeyFrame)
{
    PeerStream* source = publisher("/cam");
    PeerStream* peer = subscriber();
    say(peer, "play", {str("cam")});
    struct Step {
        bool writable;
        uint32_t time;
        int frameType;
        bool arrives;
    };
    // Once a frame is lost, the ones after it can't be decoded until a key frame arrives. The
    // stall at 66 starts the wait, the key frame at 100 is lost because the flow is still stalled,
    // and the frames at 133 and 166 are held back although the flow is writable again. The key
    // frame at 200 ends the wait, so 233 arrives too.
    const Step steps[] = {
        {true, 0, 1, true},    {true, 33, 2, true},   {false, 66, 2, false}, {false, 100, 1, false},
        {true, 133, 2, false}, {true, 166, 3, false}, {true, 200, 1, true},  {true, 233, 2, true},
    };
    for (const Step& step : steps) {
        peer->videoFlow.writable = step.writable;
        source->sendMedia(videoAt(step.time, step.frameType), NetStream::kChannelVideo, true);
        // Reading empties the channel, so each step sees at most its own frame.
        const std::vector<uint32_t> got = media(peer, NetStream::kChannelVideo);
        EXPECT_EQ(got.size(), step.arrives ? 1u : 0u) << step.time;
    }
    // Audio does not wait for the flow.
    peer->videoFlow.writable = false;
    source->sendMedia(audioAt(240), NetStream::kChannelAudio, true);
    EXPECT_EQ(media(peer, NetStream::kChannelAudio), std::vector<uint32_t>{240});
}

TEST_F(PublishPeersTest, PauseSetsTogglesOrKeepsAndTellsTheState)
{
    publisher("/cam");
    PeerStream* peer = subscriber();
    say(peer, "play", {str("cam")});
    taken(peer);
    const std::string pausing = "NetStream.Pause.Notify|status|Pausing cam";
    const std::string unpausing = "NetStream.Unpause.Notify|status|Unpausing cam";
    const std::string started = "NetStream.Play.Start|status|Started playing cam";
    struct Row {
        const char* command;
        std::vector<ScriptAtom> arguments;
        bool pausedAfter;
        std::vector<std::string> sent;
    };
    // The paused state carries over from row to row, so their order matters. A missing argument
    // flips it, a boolean sets it, and a string or number keeps it: number(0) is not taken as
    // false. The state is told each time, even when unchanged, and being unpaused also repeats the
    // Play.Start status.
    const std::vector<Row> rows = {
        {"pause", {}, true, {pausing}},
        {"pause", {}, false, {unpausing, started}},
        {"pauseRaw", {ScriptAtom::boolean(true)}, true, {pausing}},
        {"pauseRaw", {str("x")}, true, {pausing}},
        {"pause", {number(0)}, true, {pausing}},
        {"pause", {ScriptAtom::undefined()}, false, {unpausing, started}},
        {"pauseRaw", {str("x")}, false, {unpausing, started}},
        {"pause", {ScriptAtom::boolean(false)}, false, {unpausing, started}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.command);
        say(peer, row.command, row.arguments);
        EXPECT_EQ(peer->peerPaused != 0, row.pausedAfter);
        EXPECT_EQ(taken(peer), row.sent);
    }
}

TEST_F(PublishPeersTest, AudioOffGoesOutOnlyWhenAudioTurnsOff)
{
    PeerStream* peer = subscriber();
    struct Row {
        ScriptAtom value;
        bool receives;
        size_t offMessages;
    };
    // The off message marks a change from on to off, so a second false sends none. A value that is
    // not a boolean is ignored: number(1) leaves audio off. After it, true turns audio on silently
    // and the last false sends a message again.
    const Row rows[] = {
        {ScriptAtom::boolean(true), true, 0},   {ScriptAtom::boolean(false), false, 1},
        {ScriptAtom::boolean(false), false, 0}, {number(1), false, 0},
        {ScriptAtom::boolean(true), true, 0},   {ScriptAtom::boolean(false), false, 1},
    };
    for (const Row& row : rows) {
        say(peer, "receiveAudio", {row.value});
        EXPECT_EQ(peer->peerReceiveAudio != 0, row.receives);
        RtmpStreamChannel& audio = peer->channels[NetStream::kChannelAudio];
        size_t empties = 0;
        // The off message is an audio message without data on the subscriber's stream id. A
        // message taken from the channel belongs to the caller, which has to delete it.
        while (WKMessage* m = RtmpStreamChannel::takeFirst(&audio.outgoing, false)) {
            EXPECT_EQ(m->dataSize(), 0u);
            EXPECT_EQ(m->streamId(), peer->serverStreamId);
            ++empties;
            deleteMessage(m);
        }
        EXPECT_EQ(empties, row.offMessages);
    }
    // A connection made to null sends none.
    connection->isLocal = true;
    // The table ends with audio off, so it is turned on first; the false after it is then a real
    // change, which sent one message in the table.
    say(peer, "receiveAudio", {ScriptAtom::boolean(true)});
    say(peer, "receiveAudio", {ScriptAtom::boolean(false)});
    EXPECT_EQ(peer->channels[NetStream::kChannelAudio].outgoing.head, nullptr);
    connection->isLocal = false;
}

TEST_F(PublishPeersTest, CloseStreamAndAdoptionSendTheSubscriberBack)
{
    PeerStream* source = publisher("/cam");
    // The clock is set in milliseconds and peerStartTime is in seconds: 5000 becomes 5.0 when the
    // play starts.
    source->publishClock.set(5000);
    PeerStream* peer = subscriber();
    say(peer, "play", {str("cam")});
    EXPECT_DOUBLE_EQ(peer->peerStartTime, 5.0);
    advance(1500);
    say(peer, "closeStream");
    EXPECT_TRUE(source->peerStreams.empty());
    EXPECT_TRUE(listed(layer.unconnectedPeerStreams, peer));
    EXPECT_EQ(peer->peerPlayName.length(), 0);
    // Going back to wait takes a new start time from the publisher's clock: 5000 + 1500 ms gives
    // 6.5. The adoption below does the same 500 ms later and gives 7.0.
    EXPECT_DOUBLE_EQ(peer->peerStartTime, 6.5);

    say(peer, "play", {str("cam")});
    EXPECT_TRUE(listed(source->peerStreams, peer));
    advance(500);
    // Adopting a subscriber that is still playing first takes it away from its publisher, so it is
    // never in both lists.
    peer->adoptPeerSubscriber();
    EXPECT_TRUE(source->peerStreams.empty());
    EXPECT_TRUE(listed(layer.unconnectedPeerStreams, peer));
    EXPECT_DOUBLE_EQ(peer->peerStartTime, 7.0);

    // Playing again while playing keeps one entry and the name.
    say(peer, "play", {str("cam")});
    say(peer, "play", {str("cam")});
    EXPECT_EQ(std::count(source->peerStreams.begin(), source->peerStreams.end(), peer), 1);
    EXPECT_STREQ(peer->peerPlayName.buffer(), "/cam");
    EXPECT_FALSE(listed(layer.unconnectedPeerStreams, peer));
    say(peer, "closeStream");

    // A publisher that goes sends its subscribers back to wait.
    say(peer, "play", {str("cam")});
    // The subscriber must be playing here, since a waiting one is in the unconnected list already
    // and the last check would prove nothing.
    ASSERT_TRUE(listed(source->peerStreams, peer));
    // The subscriber outlives its publisher, so the publisher has to let go of it while being
    // destroyed. The source pointer must not be used after this.
    delete source;
    EXPECT_TRUE(listed(layer.unconnectedPeerStreams, peer));
}

TEST_F(PublishPeersTest, HostilePlayNamesFindNoPublisherQuickly)
{
    PeerStream* source = publisher("/cam");
    // Built in pieces because a string made from a literal would end at the NUL. The four bytes
    // turn into the published "cam" if the NUL is dropped, so a match would show that the name was
    // altered on the way.
    std::string withNul("ca");
    withNul.push_back('\0');
    withNul += "m";
    const std::vector<std::string> names = {std::string(1 << 20, 'n'), "", withNul, std::string(1 << 20, '/'),
                                            std::string(70000, '\0')};
    const auto started = std::chrono::steady_clock::now();
    for (const std::string& name : names) {
        PeerStream* peer = subscriber();
        // "play", 0, null and the name as raw AMF0 bytes (a long string
        // beyond 65535 bytes), so NUL bytes travel as they are.
        std::vector<uint8_t> bytes = {0x02, 0x00, 0x04, 'p', 'l', 'a', 'y', 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0x05};
        const auto size = static_cast<uint32_t>(name.size());
        // A short AMF0 string has a two-byte length, which ends at 65535; longer ones need another
        // marker and four length bytes, high byte first. The 70000-byte name gets 00 01 11 70 as
        // its length.
        if (size > 0xFFFF)
            bytes.insert(bytes.end(), {0x0C, static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                                       static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)});
        else
            bytes.insert(bytes.end(), {0x02, static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)});
        bytes.insert(bytes.end(), name.begin(), name.end());
        peer->handleCommand(mediaMessage(20, 0, bytes));
        EXPECT_TRUE(taken(peer).empty());
        EXPECT_FALSE(listed(source->peerStreams, peer));
    }
    // The limit covers all the names together. It is wide enough for a slow machine, but work that
    // grows with the square of a name's length would pass it at a million bytes.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_TRUE(source->raised.empty());
}

// ---- The publisher's own path

TEST_F(PublishPeersTest, BufferedMediaWaitForTheWriterAndUnbufferedGoToTheChannels)
{
    // Two things must be in place before media can go out: a publishing mode and a stream id,
    // which the reply supplies.
    PeerStream* stream = newPeerStream();
    stream->mode = NetStream::kModePublishingStream;
    stream->createStreamReply(4);
    stream->setBufferTime(1000, false);
    stream->sendMessage(audioAt(0));
    stream->sendMessage(videoAt(0, 1));
    // Messages that all carry time 0 still count as 1 ms, so a queue holding something differs
    // from an empty one, which reports 0.
    EXPECT_EQ(stream->publishQueue.duration(), 1u);
    EXPECT_EQ(stream->channels[NetStream::kChannelAudio].outgoing.head, nullptr);
    EXPECT_EQ(stream->bufferLengthMs(), 1u);
    // Commands never wait in the queue.
    stream->sendMedia(audioAt(5), NetStream::kChannelAudio, false);
    EXPECT_EQ(media(stream, NetStream::kChannelAudio), std::vector<uint32_t>{5});

    // Setting the buffer time to zero empties the queue, and later media skips it. The two
    // messages at time 0 do not turn up in the channels: the reads below find 40 alone.
    stream->setBufferTime(0, false);
    EXPECT_EQ(stream->publishQueue.duration(), 0u);
    stream->sendMessage(audioAt(40));
    stream->sendMessage(videoAt(40, 1));
    EXPECT_EQ(media(stream, NetStream::kChannelAudio), std::vector<uint32_t>{40});
    EXPECT_EQ(media(stream, NetStream::kChannelVideo), std::vector<uint32_t>{40});
    // Not publishing: nothing goes.
    stream->mode = NetStream::kModeIdle;
    stream->sendMessage(audioAt(80));
    EXPECT_EQ(stream->channels[NetStream::kChannelAudio].outgoing.head, nullptr);
}

TEST_F(PublishPeersTest, UnbufferedVideoOverASlowLinkStaysBoundedAndResumesAtAKeyFrame)
{
    PeerStream* stream = newPeerStream();
    stream->mode = NetStream::kModePublishingStream;
    stream->createStreamReply(4);
    // 60 s of 30 fps video, a key frame every 2.5 s; the network takes
    // one frame in ten.
    RtmpStreamChannel& video = stream->channels[NetStream::kChannelVideo];
    uint32_t sent = 0;
    int32_t mostQueued = 0;
    int recoveries = 0;
    for (int frame = 0; frame < 60 * 30; ++frame) {
        // Multiplying before dividing keeps the rounding from adding up: frame 1 is at 33 and
        // frame 75 at exactly 2500, where 75 steps of 33 would give 2475.
        const uint32_t t = static_cast<uint32_t>(frame) * 1000 / 30;
        // The wait flag and the count are read before sending, because the frame that ends a wait
        // shows as a flag that was set and a queue that then grew.
        const bool wasWaiting = stream->outgoingAwaitKeyFrame != 0;
        const int32_t before = video.outgoing.count;
        stream->sendMessage(videoAt(t, frame % 75 == 0 ? 1 : 2, 2, 1, 2000));
        if (wasWaiting && video.outgoing.count > before) {
            // What follows a drop starts with a key frame.
            EXPECT_EQ(video.outgoing.tail->data()[0] >> 4, 1) << t;
            ++recoveries;
        }
        // Measured after the send and before the network takes a frame, which is when the queue is
        // longest.
        mostQueued = std::max(mostQueued, video.outgoing.count);
        // The check allows one frame interval over the limit: the rounded timestamps are 33 or 34
        // ms apart.
        EXPECT_LE(stream->outgoingVideoMs(), NetStream::kUnbufferedVideoLimitMs + 34) << t;
        if (frame % 10 == 9) {
            // The channel may be empty while the stream waits for a key frame, so a turn of the
            // network can take nothing.
            if (WKMessage* m = RtmpStreamChannel::takeFirst(&video.outgoing, true)) {
                ++sent;
                deleteMessage(m);
            }
        }
    }
    // About two seconds of frames at most, where all 1,800 would wait
    // without the bound; the link is kept busy between key frames.
    EXPECT_LE(mostQueued, 2 * 30 + 2);
    // A key frame comes every 75 frames, so 1,800 frames hold 24 of them; ten or more must have
    // ended a wait.
    EXPECT_GE(recoveries, 10);
    // The network gets 180 turns, one in ten frames, and more than two thirds of them must find a
    // frame to take.
    EXPECT_GT(sent, 120u);

    // A drained channel takes every frame again.
    stream->discardOutgoing();
    // The last frame of the loop was at 59966, so these times continue forward. They start with a
    // key frame, which is accepted whether or not the stream was still waiting for one.
    const uint32_t base = 60000;
    stream->sendMessage(videoAt(base, 1));
    stream->sendMessage(videoAt(base + 33, 2));
    stream->sendMessage(videoAt(base + 66, 3));
    EXPECT_EQ(media(stream, NetStream::kChannelVideo), (std::vector<uint32_t>{base, base + 33, base + 66}));
}

}  // namespace
}  // namespace streamtest
