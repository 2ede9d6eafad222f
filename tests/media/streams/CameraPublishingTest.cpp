// A publishing stream as its camera sees it: whether it can take a frame
// (publish state, id, connection, send flow, group receivers), the frame's
// way out through the stream's own encoder (stamped on the publish clock,
// never going back, a single frame closed by its marker), attachVideo's
// bookkeeping with a camera list (same, unknown and other sources, the
// snapshot interval, detaching, the stream going first), and the Video
// display's source field that a stream keeps and clears.
#include "media/streams/CameraPublishing.h"
#include "media/streams/StreamPeerLayer.h"
#include "media/streams/video/SorensonVideoCompressor.h"
#include "media/streams/video/VideoCompressor.h"
#include "tests/media/streams/StreamNatives.h"

#include <algorithm>
#include <vector>

namespace streamtest {
namespace {

// The fixture's player answers, with cameras: a classic object stands for
// the camera list paired with it.
class CameraStreamPlayer final : public StreamPlayerServices {
public:
    explicit CameraStreamPlayer(FakeStreamPlayer* base) : base(base) {}
    SoundPlayerServices* streamSoundServices() override { return base->streamSoundServices(); }
    VideoPlayerServices* streamVideoServices() override { return base->streamVideoServices(); }
    AudioConsumerStreamList* streamMicrophoneFor(ScriptAtom object) override
    {
        return base->streamMicrophoneFor(object);
    }
    void streamRequestQuit() override { base->streamRequestQuit(); }
    // The lookup compares atoms, so a camera is known only by the very object paired with it. Any
    // other object gives nullptr, which is how the attachVideo test presents a source that is no
    // camera.
    VideoConsumerStreamList* streamCameraFor(ScriptAtom object) override
    {
        for (auto& [atom, list] : cameras) {
            if (atom == object)
                return list;
        }
        return nullptr;
    }
    // Borrowed from the fixture's players, which must outlive this wrapper. Every answer but the
    // camera lookup is passed on to it.
    FakeStreamPlayer* base;
    // The lists are borrowed too: the attachVideo test puts its own local cameras here before it
    // attaches any.
    std::vector<std::pair<ScriptAtom, VideoConsumerStreamList*>> cameras;
};

// A camera's stream list that records what it is told.
class RecordingCamera final : public VideoConsumerStreamList {
public:
    // A stream already listed is left alone, so adds counts real additions only. Otherwise the
    // address of the stream's own camera pointer is kept and the pointer set to this list, so that
    // each side can find the other.
    void addConsumerStream(CameraPublishingStream* stream, VideoConsumerStreamList** backRef) override
    {
        if (std::find(streams.begin(), streams.end(), stream) != streams.end())
            return;
        streams.push_back(stream);
        slots.push_back(backRef);
        *backRef = this;
        ++adds;
    }
    // Clears the stream's camera pointer through the address kept for it, then drops both entries.
    // The slot has to go before the stream, because its index is worked out from the iterator,
    // which erasing from streams would invalidate. An unlisted stream changes nothing and is not
    // counted.
    void removeConsumerStream(CameraPublishingStream* stream) override
    {
        auto it = std::find(streams.begin(), streams.end(), stream);
        if (it == streams.end())
            return;
        *slots[static_cast<size_t>(it - streams.begin())] = nullptr;
        slots.erase(slots.begin() + (it - streams.begin()));
        streams.erase(it);
        ++removes;
    }
    std::vector<CameraPublishingStream*> streams;
    // Runs parallel to streams: slots[i] is the address of the camera pointer that belongs to
    // streams[i]. Both vectors must be changed together.
    std::vector<VideoConsumerStreamList**> slots;
    int adds = 0;
    int removes = 0;
};

// A send flow that is writable or backed up as the test says.
class Flow final : public PeerSendFlow {
public:
    bool isWritable() const override { return writable; }
    bool writable = true;
};

// A peer layer whose group answers are set by the test. It ignores the stream it is asked about,
// so one instance can serve every case in turn.
class GroupLayer final : public StreamPeerLayer {
public:
    bool publishGroupStream(NetStream*, const char*) override { return true; }
    void unpublishGroupStream(NetStream*) override {}
    bool playGroupStream(NetStream*, const char*) override { return true; }
    void stopGroupPlay(NetStream*) override {}
    bool groupPublisherReady(NetStream*) override { return ready; }
    int activeGroupReceivers(NetStream*) override { return receivers; }
    bool ready = false;
    int receivers = 0;
};

class CameraPublishingTest : public NativesFixture {
protected:
    void SetUp() override
    {
        NativesFixture::SetUp();
        cameraPlayer = std::make_unique<CameraStreamPlayer>(players.get());
        pixels.assign(64 * 48 * 4, 0);
        // A varied picture rather than a flat one. The cast keeps the low eight bits: for k = 300
        // the sum is 2100 + 1 = 2101, which is stored as 53.
        for (size_t k = 0; k < pixels.size(); ++k)
            pixels[k] = static_cast<uint8_t>(k * 7 + k / 256);
        frame.width = 64;
        frame.height = 48;
        frame.frameRate = 15.0f;
        frame.settings.bandwidth = 0;
        frame.settings.quality = 80;
        // The frame only points into pixels, so the vector must not be resized once this is set.
        frame.pixels = pixels.data();
    }
    // A stream on the fixture's connection (transport open, script sees it
    // connected) that publishes under id 4.
    NetStream* publishing(ScriptObject** object = nullptr)
    {
        NetStream* stream = construct(object);
        // Replaces the stream's player so that attachVideo finds its cameras through cameraPlayer.
        stream->player = cameraPlayer.get();
        stream->mode = NetStream::kModePublishingStream;
        stream->createStreamReply(4);
        return stream;
    }
    // Lists the messages waiting on the video channel without taking them off. The pointers belong
    // to the channel and are good only while the messages stay queued, so read them before a
    // buffer time is set.
    std::vector<WKMessage*> video(NetStream* stream)
    {
        std::vector<WKMessage*> out;
        for (WKMessage* m = stream->channels[NetStream::kChannelVideo].outgoing.head; m; m = m->next)
            out.push_back(m);
        return out;
    }
    ScriptAtom attach(ScriptObject* object, std::vector<ScriptAtom> args)
    {
        return call(object, NetStream::kAttachVideo, args);
    }
    ScriptObject* cameraObject()
    {
        ScriptObject* made = classic->newScriptObject(0);
        classic->keep(made);
        return made;
    }

    std::unique_ptr<CameraStreamPlayer> cameraPlayer;
    std::vector<uint8_t> pixels;
    VideoCaptureFrame frame;
};

TEST_F(CameraPublishingTest, AStreamTakesFramesOnlyWhileItCanSendThem)
{
    Flow flow;
    GroupLayer group;
    // The first group of fields is the state to set up; ready and withoutReceivers are the answers
    // expected from readyForFrames and multicastWithoutReceivers.
    struct Case {
        const char* name;
        int32_t mode;
        uint32_t id;
        bool transportOpen;
        bool flowWritable;
        bool multicast;
        bool groupReady;
        int receivers;
        bool ready;
        bool withoutReceivers;
    };
    // The multicast rows show that the group decides alongside the connection. A ready group with
    // no receivers refuses frames even though the connection is open, while a ready group with one
    // receiver takes them even though it is closed. With neither ready, the refusal is not put
    // down to missing receivers.
    const Case cases[] = {
        {"publishing with an id on an open connection", 1, 4, true, true, false, false, 0, true, false},
        {"not publishing", 0, 4, true, true, false, false, 0, false, false},
        {"playing", 2, 4, true, true, false, false, 0, false, false},
        {"no id yet", 1, 0, true, true, false, false, 0, false, false},
        {"a send flow that is backed up", 1, 4, true, false, false, false, 0, false, false},
        {"the connection closed", 1, 4, false, true, false, false, 0, false, false},
        {"multicast without receivers", 1, 4, true, true, true, true, 0, false, true},
        {"multicast with a receiver", 1, 4, true, true, true, true, 2, true, false},
        {"multicast, group ready, connection closed", 1, 4, false, true, true, true, 1, true, false},
        {"multicast, neither ready", 1, 4, false, true, true, false, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NetStream* stream = publishing();
        ASSERT_NE(stream, nullptr);
        NetStreamCameraPublishing side(*stream);
        stream->mode = c.mode;
        stream->serverStreamId = c.id;
        flow.writable = c.flowWritable;
        // The channel now points at a local object, so the pointer is cleared again at the end of
        // the case, before flow goes out of scope.
        stream->channels[NetStream::kChannelVideo].peerFlow = &flow;
        connection->scriptObject->setVariableByCString("isConnected", ScriptAtom::boolean(c.transportOpen),
                                                      7 | ScriptVariable::kOverrideReadOnly);
        // The connection is shared by all cases. Its io is set aside here, taken away for a closed
        // transport and put back after the checks.
        NetConnectionIO* io = connection->io;
        if (!c.transportOpen)
            connection->io = nullptr;
        int groupMark = 0;
        if (c.multicast) {
            // A group stream that is not null makes this stream a multicast one. Only the address
            // counts here, as GroupLayer never looks at it.
            stream->groupStream = &groupMark;
            stream->peerLayer = &group;
            group.ready = c.groupReady;
            group.receivers = c.receivers;
        }
        // Mode 1 alone reports a publish state of 1; the idle and playing modes both report 0,
        // whatever the connection does.
        EXPECT_EQ(side.publishState(), c.mode == 1 ? 1 : 0);
        EXPECT_EQ(side.readyForFrames(), c.ready);
        EXPECT_EQ(side.multicastWithoutReceivers(), c.withoutReceivers);
        // Everything borrowed or shared is put back, so that the next case starts from an open
        // connection and no stream keeps a pointer to this case's locals.
        connection->io = io;
        stream->groupStream = nullptr;
        stream->peerLayer = nullptr;
        stream->channels[NetStream::kChannelVideo].peerFlow = nullptr;
        connection->scriptObject->setVariableByCString("isConnected", ScriptAtom::boolean(true),
                                                      7 | ScriptVariable::kOverrideReadOnly);
    }
}

TEST_F(CameraPublishingTest, FramesGoOutStampedOnThePublishClockAndNeverBack)
{
    NetStream* stream = publishing();
    ASSERT_NE(stream, nullptr);
    NetStreamCameraPublishing side(*stream);
    stream->publishClock.set(100000);
    for (int n = 0; n < 3; ++n)
        ASSERT_TRUE(side.publishFrame(frame, 2));
    // Set behind the frames sent: the next frame keeps the last time stamp.
    stream->publishClock.set(0);
    ASSERT_TRUE(side.publishFrame(frame, 2));
    const std::vector<WKMessage*> sent = video(stream);
    ASSERT_EQ(sent.size(), 4u);
    // The high four bits hold the frame type, 1 for a key frame, and the low four bits the codec,
    // the 2 given to publishFrame.
    EXPECT_EQ(sent[0]->data()[0], 0x12) << "a key frame first";
    uint32_t previous = 0;
    for (WKMessage* m : sent) {
        EXPECT_EQ(m->type(), WKMessage::kTypeVideo);
        EXPECT_EQ(m->streamId(), 4u);
        EXPECT_GE(m->timestamp(), 100000u);
        EXPECT_GE(m->timestamp(), previous);
        previous = m->timestamp();
    }
    EXPECT_EQ(sent[3]->timestamp(), sent[2]->timestamp()) << "clamped to the last video time";
    EXPECT_EQ(side.lastVideoTimestamp(), sent[3]->timestamp());
    EXPECT_EQ(stream->frameCount, 4u) << "each frame counted in the frame-rate meter";
    ASSERT_NE(side.encoder(), nullptr);

    // Each dropped frame adds one to the count without sending anything, so the encoder's frame
    // numbering below is not moved by these two.
    side.dropFrame();
    side.dropFrame();
    EXPECT_EQ(stream->droppedFrameCount(), 2);

    // With a buffer time the frames wait in the publish queue instead (the
    // buffer time takes what waited on the channel).
    stream->setBufferTimeMs(1000);
    ASSERT_TRUE(stream->publishQueue.hasBufferTime());
    // The emptied queue waits for the encoder's next key frame (every 15th).
    int frames = 0;
    // The bound of 16 ends the loop even if no key frame ever reaches the queue. publishFrame
    // reports success for the inter frames too, though the queue holds no video bytes until the
    // key frame comes.
    while (frames < 16 && stream->publishQueue.bytesOfKind(StreamPublishQueue::kVideo) == 0) {
        ASSERT_TRUE(side.publishFrame(frame, 2));
        ++frames;
    }
    EXPECT_TRUE(video(stream).empty());
    EXPECT_GT(stream->publishQueue.bytesOfKind(StreamPublishQueue::kVideo), 0u);
    // Four frames went out before, the first of them a key frame. Calls 1 to 11 encode frames 5 to
    // 15, all inter frames, and call 12 encodes frame 16, the next key frame, which fills the
    // queue and ends the loop.
    EXPECT_EQ(frames, 12) << "frames 5 to 15 are inter frames";
}

TEST_F(CameraPublishingTest, WithABandwidthAndAQualityFramesOverTheBandwidthStayBehind)
{
    NetStream* stream = publishing();
    ASSERT_NE(stream, nullptr);
    NetStreamCameraPublishing side(*stream);
    frame.settings.quality = 80;
    // At 15 frames a second this leaves about 133 bytes for each frame.
    frame.settings.bandwidth = 2000;  // bytes a second: far below one frame a tick
    int sent = 0;
    for (int n = 0; n < 30; ++n)
        sent += side.publishFrame(frame, 2) ? 1 : 0;
    const std::vector<WKMessage*> out = video(stream);
    // A return of true has to mean exactly one message on the channel, and a frame held back must
    // leave none.
    EXPECT_EQ(out.size(), static_cast<size_t>(sent));
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, 30) << "every frame went out over the bandwidth";
    // Two seconds of frames at 15 a second: what went out stays near the
    // bandwidth (one frame may pass it before the meter sees it).
    uint64_t bytes = 0;
    uint32_t largest = 0;
    for (WKMessage* m : out) {
        bytes += m->dataSize();
        largest = std::max(largest, m->dataSize());
    }
    // Thirty frames at 15 a second cover two seconds, so 4000 bytes are allowed, with two of the
    // largest messages as slack. With a largest message of 900 bytes the limit would be 5800.
    EXPECT_LE(bytes, 2 * 2000u + 2 * largest);

    // Without a quality the bandwidth sets the quality: every frame goes.
    NetStream* other = publishing();
    // A second stream with its own publishing side, so that nothing metered for the first one
    // counts against it.
    NetStreamCameraPublishing unmetered(*other);
    frame.settings.quality = 0;
    int all = 0;
    for (int n = 0; n < 30; ++n)
        all += unmetered.publishFrame(frame, 2) ? 1 : 0;
    EXPECT_EQ(all, 30);
}

TEST_F(CameraPublishingTest, ASingleFrameIsClosedByItsMarker)
{
    struct Case {
        uint32_t duration;
        size_t messages;
    };
    // With a duration of 1000 the frame is followed by a marker message; with 0 the frame goes out
    // alone.
    for (const Case c : {Case {1000, 2}, Case {0, 1}}) {
        SCOPED_TRACE(c.duration);
        NetStream* stream = publishing();
        ASSERT_NE(stream, nullptr);
        NetStreamCameraPublishing side(*stream);
        // State 1 asks for one single frame. Publishing it moves the state on to 2, whether or not
        // a marker follows.
        side.singleFrameState = 1;
        side.singleFrameDurationMs = c.duration;
        ASSERT_TRUE(side.publishFrame(frame, 2));
        EXPECT_EQ(side.singleFrameState, 2);
        const std::vector<WKMessage*> sent = video(stream);
        ASSERT_EQ(sent.size(), c.messages);
        if (c.messages == 2) {
            EXPECT_EQ(sent[1]->dataSize(), 1u);
            // The marker's one byte carries the codec with no frame type in the high four bits,
            // where a key frame would have 0x12.
            EXPECT_EQ(sent[1]->data()[0], 2) << "the camera's codec";
            EXPECT_EQ(sent[1]->type(), WKMessage::kTypeVideo);
            EXPECT_EQ(sent[1]->streamId(), 4u);
            EXPECT_EQ(sent[1]->timestamp(), sent[0]->timestamp() + 1000);
        }
    }
}

TEST_F(CameraPublishingTest, AttachVideoListsTheStreamWithItsCamera)
{
    RecordingCamera first;
    RecordingCamera second;
    ScriptObject* firstObject = cameraObject();
    ScriptObject* secondObject = cameraObject();
    cameraPlayer->cameras = {{ScriptAtom::object(firstObject), &first}, {ScriptAtom::object(secondObject), &second}};
    ScriptObject* object = nullptr;
    NetStream* stream = publishing(&object);
    ASSERT_NE(stream, nullptr);

    attach(object, {ScriptAtom::object(firstObject)});
    ASSERT_EQ(first.streams.size(), 1u);
    EXPECT_EQ(stream->camera, &first);
    // The camera lists the stream's publishing side, not the stream itself.
    EXPECT_EQ(first.streams[0], stream->cameraPublishing.get());
    EXPECT_EQ(first.streams[0]->singleFrameState, 0);
    attach(object, {ScriptAtom::object(firstObject)});
    EXPECT_EQ(first.adds, 1) << "the camera attached: nothing changes";
    attach(object, {ScriptAtom::object(cameraObject())});
    EXPECT_EQ(stream->camera, &first) << "no known camera: the previous one stays";

    // Another camera with a snapshot interval: one frame, its marker 500 ms on.
    attach(object, {ScriptAtom::object(secondObject), number(500)});
    // Moving to another camera takes the stream out of the old list as well, so it is never fed by
    // two cameras.
    EXPECT_TRUE(first.streams.empty());
    EXPECT_EQ(stream->camera, &second);
    EXPECT_EQ(stream->snapshotRequested, 1u);
    EXPECT_EQ(stream->snapshotIntervalMs, 500u);
    EXPECT_EQ(stream->cameraPublishing->singleFrameState, 1);
    EXPECT_EQ(stream->cameraPublishing->singleFrameDurationMs, 500u);

    // Hostile intervals saturate; a classic stream keeps -1 as asked but
    // publishes every frame.
    for (double interval : {-1.0, 1e20, std::nan("")}) {
        SCOPED_TRACE(interval);
        // Detached before each pass, because attaching the camera already attached changes nothing
        // and the later passes use the same camera again.
        attach(object, {ScriptAtom::null()});
        attach(object, {ScriptAtom::object(firstObject), number(interval)});
        EXPECT_EQ(stream->snapshotRequested, 1u);
        // NaN reads as 0: one frame without a marker.
        EXPECT_EQ(stream->cameraPublishing->singleFrameState, interval == -1.0 ? 0 : 1);
        if (interval == 1e20) {
            // 1e20 does not fit a signed 32-bit integer, so the interval stops at the largest one,
            // 2147483647 ms.
            EXPECT_EQ(stream->snapshotIntervalMs, 0x7FFFFFFFu);
        }
    }

    // Detaching: out of the list, the snapshot cleared.
    attach(object, {ScriptAtom::undefined()});
    EXPECT_TRUE(first.streams.empty());
    EXPECT_EQ(stream->camera, nullptr);
    EXPECT_EQ(stream->snapshotRequested, 0u);
    EXPECT_EQ(stream->snapshotIntervalMs, 0u);

    // A stream that goes leaves its camera's list.
    attach(object, {ScriptAtom::object(secondObject)});
    ASSERT_EQ(second.streams.size(), 1u);
    // The camera outlives the stream here, so the stream's end has to take it out of the list, or
    // the camera would keep a dangling pointer.
    delete stream;
    EXPECT_TRUE(second.streams.empty());
    // One removal came from the first null attach in the interval loop, the other from the
    // stream's end.
    EXPECT_EQ(second.removes, 2);
}

TEST_F(CameraPublishingTest, AVideoDisplayForgetsTheStreamThatGoes)
{
    NetStream* stream = newStream();
    ScriptThread* shown = newTimeline();
    ScriptThread* other = newTimeline();
    stream->addConsumer(shown, 1, false);
    stream->addConsumer(other, 1, false);
    EXPECT_EQ(shown->m_videoSource, stream);
    stream->removeConsumer(shown);
    EXPECT_EQ(shown->m_videoSource, nullptr) << "removed: the field is cleared";
    EXPECT_EQ(other->m_videoSource, stream);
    // Listed again, so that both displays are consumers when the first of them goes.
    stream->addConsumer(shown, 1, false);

    // A display that went first is never written.
    timelines.erase(std::find(timelines.begin(), timelines.end(), other));
    // Still a consumer of the stream at this point. The fixture's timelines gave up the pointer
    // just before, which leaves the test to delete it.
    delete other;
    delete stream;
    EXPECT_EQ(shown->m_videoSource, nullptr) << "the stream went: the display shows nothing";
}

}  // namespace
}  // namespace streamtest
