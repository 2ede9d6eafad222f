// A peer publisher and its subscribers in one process: the subscriber
// streams of the publisher's connection talk to it through command messages
// handed to handleCommand, and what the publisher sends them is read back
// from their channels (the loopback "send flow"). A loopback peer layer
// keeps the unconnected subscribers and gives each video channel a send
// flow the test can stall. Also the publishing stream's own path: buffered
// media into the publish queue, unbuffered media into the channels with the
// video bound of a slow link.
#include "tests/media/streams/PlaybackFixture.h"

#include "media/streams/StreamPeerLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace streamtest {
namespace {

class LoopbackFlow final : public PeerSendFlow {
public:
    bool isWritable() const override { return writable; }
    bool writable = true;
};

class LoopbackPeerLayer final : public StreamPeerLayer {
public:
    bool publishGroupStream(NetStream* stream, const char* name) override
    {
        calls.push_back(std::string("publish ") + name);
        return stream->groupStream != nullptr && accept;
    }
    void unpublishGroupStream(NetStream*) override { calls.emplace_back("unpublish"); }
    bool playGroupStream(NetStream* stream, const char* name) override
    {
        calls.push_back(std::string("play ") + name);
        return stream->groupStream != nullptr && accept;
    }
    void stopGroupPlay(NetStream*) override { calls.emplace_back("stop"); }
    bool accept = true;
    std::vector<std::string> calls;
};

// A stream whose raised status events are kept as "code|description".
class PeerStream final : public NetStream {
public:
    using NetStream::NetStream;
    void postStatusEvent(const char* code, const char* level, const char* description, const char*) override
    {
        std::string text = std::string(code) + "|" + level;
        if (description)
            text += std::string("|") + description;
        raised.push_back(text);
    }
    std::vector<std::string> raised;
    LoopbackFlow videoFlow;
};

class PublishPeersTest : public PlaybackFixture {
protected:
    void TearDown() override
    {
        PlaybackFixture::TearDown();  // the connection's streams go first
    }
    PeerStream* newPeerStream()
    {
        auto* stream = new PeerStream(players.get(), connection, nullptr);
        connection->addStream(stream);
        stream->peerLayer = &layer;
        ScriptObject* object = classic->newScriptObject(0);
        classic->keep(object);
        stream->classicObject = object;
        stream->channels[NetStream::kChannelVideo].peerFlow = static_cast<PeerSendFlow*>(&stream->videoFlow);
        return stream;
    }
    // A peer publisher of name whose client answers onPeerConnect with
    // accept (undefined when it has no answer).
    PeerStream* publisher(const char* name, const bool* accept = nullptr)
    {
        PeerStream* stream = newPeerStream();
        stream->peerPublisher = 1;
        stream->mode = NetStream::kModePublishingStream;
        stream->publishName = name;
        stream->serverStreamId = 1;
        if (accept) {
            const bool answer = *accept;
            ScriptObject* handler = classic->newFunction([answer](NativeCallInfo& info) {
                info.result = ScriptAtom::boolean(answer);
            });
            stream->classicObject->setVariableByCString("onPeerConnect", ScriptAtom::object(handler), 0);
        }
        return stream;
    }
    PeerStream* subscriber()
    {
        PeerStream* stream = newPeerStream();
        stream->serverStreamId = ++nextId;
        layer.unconnectedPeerStreams.push_back(stream);
        return stream;
    }
    WKMessage* commandMessage(const std::vector<ScriptAtom>& values)
    {
        WKScriptVariableParser writer(classic.get(), false);
        for (ScriptAtom value : values) {
            RCScriptAtom v;
            v = value;
            writer.serializeAtomAndReset(&v, false);
        }
        WKMessage* message = WKMessage::create(writer.length() + 1);
        if (writer.length() > 0)
            std::memcpy(message->data(), writer.buffer(), writer.length());
        message->setDataSize(writer.length());
        message->setType(20);
        return message;
    }
    // A subscriber's command: name, id 0, null, then the arguments.
    void say(NetStream* stream, const char* name, std::vector<ScriptAtom> arguments = {})
    {
        std::vector<ScriptAtom> values{str(name), number(0), ScriptAtom::null()};
        values.insert(values.end(), arguments.begin(), arguments.end());
        stream->handleCommand(commandMessage(values));
    }
    // What the stream's data channel carries, taken off it: status as
    // "code|level|description", sample access as "access a v", stream
    // begin as "begin id".
    std::vector<std::string> taken(NetStream* stream)
    {
        std::vector<std::string> out;
        RtmpStreamChannel& channel = stream->channels[NetStream::kChannelData];
        while (WKMessage* m = RtmpStreamChannel::takeFirst(&channel.outgoing, false)) {
            if (m->type() == 4) {
                out.push_back("begin " + std::to_string(streammedia::readBigEndian(m->data() + 2, 4)));
                deleteMessage(m);
                continue;
            }
            const uint32_t skip = (m->type() == 17 || m->type() == 15) ? 1 : 0;
            WKScriptVariableParser reader(m->data() + skip, m->dataSize() - skip, classic.get(), false);
            std::vector<RCScriptAtom> values(8);
            int n = 0;
            while (n < 8 && reader.remaining() > 0 && !reader.error())
                reader.serializeAtomAndReset(&values[n++], false);
            const std::string name = n ? classic->text(values[0].atom()) : "";
            if (name == "onStatus" && n >= 4) {
                ScriptObject* info = values[3].atom().toScriptObject();
                std::string text = property(info, "code") + "|" + property(info, "level");
                if (property(info, "description") != "<absent>")
                    text += "|" + property(info, "description");
                out.push_back(text);
            } else if (name == "|RtmpSampleAccess" && n >= 3) {
                out.push_back("access " + classic->text(values[1].atom()) + " " + classic->text(values[2].atom()));
            } else {
                out.push_back("other " + name);
            }
            deleteMessage(m);
        }
        return out;
    }
    // The time stamps of the media queued on a channel, taken off it.
    std::vector<uint32_t> media(NetStream* stream, int kind)
    {
        std::vector<uint32_t> times;
        RtmpStreamChannel& channel = stream->channels[kind];
        while (WKMessage* m = RtmpStreamChannel::takeFirst(&channel.outgoing, false)) {
            times.push_back(m->timestamp());
            deleteMessage(m);
        }
        return times;
    }
    bool listed(const std::vector<NetStream*>& list, NetStream* stream)
    {
        return std::find(list.begin(), list.end(), stream) != list.end();
    }
    std::string property(ScriptObject* object, const char* name)
    {
        if (!object)
            return "<none>";
        ScriptVariable* record = object->findVariableByCString(name);
        return record ? classic->text(record->m_value.atom()) : "<absent>";
    }

    LoopbackPeerLayer layer;
    uint32_t nextId = 10;
};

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
        PeerStream* peer = subscriber();
        source->raised.clear();
        say(peer, "play", row.arguments);
        const std::vector<std::string> sent = taken(peer);
        if (row.plays) {
            EXPECT_EQ(sent, (std::vector<std::string>{"access false false", "begin " + std::to_string(peer->serverStreamId),
                                                      "NetStream.Play.Reset|status|Playing and resetting cam",
                                                      "NetStream.Play.Start|status|Started playing cam"}));
            EXPECT_EQ(source->raised, (std::vector<std::string>{"NetStream.Play.Reset|status|Playing and resetting cam",
                                                                "NetStream.Play.Start|status|Started playing cam"}));
            EXPECT_STREQ(peer->peerPlayName.buffer(), "/cam");
            EXPECT_TRUE(listed(source->peerStreams, peer));
            EXPECT_FALSE(listed(layer.unconnectedPeerStreams, peer));
        } else {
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
    const bool no = false;
    PeerStream* source = publisher("/cam", &no);
    PeerStream* peer = subscriber();
    say(peer, "play", {str("cam")});
    EXPECT_EQ(taken(peer), std::vector<std::string>{"NetStream.Play.Failed|error"});
    EXPECT_TRUE(source->peerStreams.empty());
    EXPECT_TRUE(listed(layer.unconnectedPeerStreams, peer));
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
    taken(peer);
    source->raised.clear();
    say(peer, "play", {ScriptAtom::boolean(false)});
    EXPECT_EQ(peer->raised, std::vector<std::string>{"NetStream.Play.Stop|status|Stopped playing cam"});
    EXPECT_EQ(source->raised, std::vector<std::string>{"NetStream.Play.Stop|status|Stopped playing cam"});
    EXPECT_EQ(peer->peerPlayName.length(), 0);
    EXPECT_TRUE(source->peerStreams.empty());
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
    const Step steps[] = {
        {true, 0, 1, true},    {true, 33, 2, true},   {false, 66, 2, false}, {false, 100, 1, false},
        {true, 133, 2, false}, {true, 166, 3, false}, {true, 200, 1, true},  {true, 233, 2, true},
    };
    for (const Step& step : steps) {
        peer->videoFlow.writable = step.writable;
        source->sendMedia(videoAt(step.time, step.frameType), NetStream::kChannelVideo, true);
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
    say(peer, "receiveAudio", {ScriptAtom::boolean(true)});
    say(peer, "receiveAudio", {ScriptAtom::boolean(false)});
    EXPECT_EQ(peer->channels[NetStream::kChannelAudio].outgoing.head, nullptr);
    connection->isLocal = false;
}

TEST_F(PublishPeersTest, CloseStreamAndAdoptionSendTheSubscriberBack)
{
    PeerStream* source = publisher("/cam");
    source->publishClock.set(5000);
    PeerStream* peer = subscriber();
    say(peer, "play", {str("cam")});
    EXPECT_DOUBLE_EQ(peer->peerStartTime, 5.0);
    advance(1500);
    say(peer, "closeStream");
    EXPECT_TRUE(source->peerStreams.empty());
    EXPECT_TRUE(listed(layer.unconnectedPeerStreams, peer));
    EXPECT_EQ(peer->peerPlayName.length(), 0);
    EXPECT_DOUBLE_EQ(peer->peerStartTime, 6.5);

    say(peer, "play", {str("cam")});
    EXPECT_TRUE(listed(source->peerStreams, peer));
    advance(500);
    peer->adoptPeerSubscriber();
    EXPECT_TRUE(source->peerStreams.empty());
    EXPECT_TRUE(listed(layer.unconnectedPeerStreams, peer));
    EXPECT_DOUBLE_EQ(peer->peerStartTime, 7.0);

    // A publisher that goes sends its subscribers back to wait.
    say(peer, "play", {str("cam")});
    ASSERT_TRUE(listed(source->peerStreams, peer));
    delete source;
    EXPECT_TRUE(listed(layer.unconnectedPeerStreams, peer));
}

TEST_F(PublishPeersTest, HostilePlayNamesFindNoPublisherQuickly)
{
    PeerStream* source = publisher("/cam");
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
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_TRUE(source->raised.empty());
}

// ---- The publisher's own path

TEST_F(PublishPeersTest, BufferedMediaWaitForTheWriterAndUnbufferedGoToTheChannels)
{
    PeerStream* stream = newPeerStream();
    stream->mode = NetStream::kModePublishingStream;
    stream->createStreamReply(4);
    stream->setBufferTime(1000, false);
    stream->sendMessage(audioAt(0));
    stream->sendMessage(videoAt(0, 1));
    EXPECT_EQ(stream->publishQueue.duration(), 1u);
    EXPECT_EQ(stream->channels[NetStream::kChannelAudio].outgoing.head, nullptr);
    EXPECT_EQ(stream->bufferLengthMs(), 1u);
    // Commands never wait in the queue.
    stream->sendMedia(audioAt(5), NetStream::kChannelAudio, false);
    EXPECT_EQ(media(stream, NetStream::kChannelAudio), std::vector<uint32_t>{5});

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
        const uint32_t t = static_cast<uint32_t>(frame) * 1000 / 30;
        const bool wasWaiting = stream->outgoingAwaitKeyFrame != 0;
        const int32_t before = video.outgoing.count;
        stream->sendMessage(videoAt(t, frame % 75 == 0 ? 1 : 2, 2, 1, 2000));
        if (wasWaiting && video.outgoing.count > before) {
            // What follows a drop starts with a key frame.
            EXPECT_EQ(video.outgoing.tail->data()[0] >> 4, 1) << t;
            ++recoveries;
        }
        mostQueued = std::max(mostQueued, video.outgoing.count);
        EXPECT_LE(stream->outgoingVideoMs(), NetStream::kUnbufferedVideoLimitMs + 34) << t;
        if (frame % 10 == 9) {
            if (WKMessage* m = RtmpStreamChannel::takeFirst(&video.outgoing, true)) {
                ++sent;
                deleteMessage(m);
            }
        }
    }
    // About two seconds of frames at most, where all 1,800 would wait
    // without the bound; the link is kept busy between key frames.
    EXPECT_LE(mostQueued, 2 * 30 + 2);
    EXPECT_GE(recoveries, 10);
    EXPECT_GT(sent, 120u);

    // A drained channel takes every frame again.
    stream->discardOutgoing();
    const uint32_t base = 60000;
    stream->sendMessage(videoAt(base, 1));
    stream->sendMessage(videoAt(base + 33, 2));
    stream->sendMessage(videoAt(base + 66, 3));
    EXPECT_EQ(media(stream, NetStream::kChannelVideo), (std::vector<uint32_t>{base, base + 33, base + 66}));
}

}  // namespace
}  // namespace streamtest
