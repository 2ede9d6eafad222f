// attachAudio, attachVideo, send, close and the move to another connection
// through the native set; the consumer lists; and a stream whose object goes
// while a microphone's thread feeds it.
#include "media/streams/NetStream.h"
#include "tests/media/streams/FakeMicrophone.h"
#include "tests/media/streams/StreamNatives.h"

namespace streamtest {
namespace {

using StreamSourcesTest = NativesFixture;

// The checks build on one another: attach, attach again, try an unknown object, switch, then
// detach. Nothing empties the outgoing audio queue in between, so its contents at each step are
// the sum of all steps before.
TEST_F(StreamSourcesTest, AttachAudioAddsTheStreamToAKnownMicrophoneOnce)
{
    FakeMicrophone first;
    FakeMicrophone second;
    ScriptObject* firstObject = classic->newScriptObject(0);
    ScriptObject* secondObject = classic->newScriptObject(0);
    ScriptObject* unknown = classic->newScriptObject(0);
    for (ScriptObject* o : {firstObject, secondObject, unknown})
        classic->keep(o);
    // The list pairs script objects with microphones, and attachAudio finds its source through it.
    // The third object is left out, which is all that makes it unknown.
    players->microphones = {{ScriptAtom::object(firstObject), &first}, {ScriptAtom::object(secondObject), &second}};
    ScriptObject* object = nullptr;
    NetStream* stream = construct(&object);
    // The reply gives the stream its id, 3, which the closing audio message must carry further
    // down.
    call(nullptr, NetStream::kCreateStreamReply, {ScriptAtom::object(object), number(3)});
    call(object, NetStream::kAttachAudio, {ScriptAtom::object(firstObject)});
    EXPECT_EQ(stream->microphone, &first);
    EXPECT_EQ(first.listed(), 1);
    // The same microphone again: nothing changes, nothing is sent.
    call(object, NetStream::kAttachAudio, {ScriptAtom::object(firstObject)});
    // The number of add calls is checked here, not the list length, because a list that drops
    // duplicates would hide a second add.
    EXPECT_EQ(first.adds, 1);
    // The queue must still be empty here, so that the message found at its head after the switch
    // can only be the one that ended the first microphone's audio.
    EXPECT_EQ(stream->channels[NetStream::kChannelAudio].outgoing.head, nullptr);
    // An object that is no microphone keeps the source.
    call(object, NetStream::kAttachAudio, {ScriptAtom::object(unknown)});
    EXPECT_EQ(stream->microphone, &first);
    // Another microphone: moved, and the old audio ends with an empty message.
    call(object, NetStream::kAttachAudio, {ScriptAtom::object(secondObject)});
    EXPECT_EQ(first.listed(), 0);
    EXPECT_EQ(second.listed(), 1);
    EXPECT_EQ(stream->microphone, &second);
    ASSERT_NE(stream->channels[NetStream::kChannelAudio].outgoing.head, nullptr);
    WKMessage* end = stream->channels[NetStream::kChannelAudio].outgoing.head;
    EXPECT_EQ(end->type(), WKMessage::kTypeAudio);
    EXPECT_EQ(end->dataSize(), 0u);
    EXPECT_EQ(end->streamId(), 3u);
    // Anything else detaches.
    call(object, NetStream::kAttachAudio, {ScriptAtom::null()});
    EXPECT_EQ(stream->microphone, nullptr);
    EXPECT_EQ(second.listed(), 0);
    int ends = 0;
    // The switch queued one empty message and the detach another, so walking the whole queue finds
    // 2.
    for (WKMessage* m = stream->channels[NetStream::kChannelAudio].outgoing.head; m; m = m->next)
        ends += m->dataSize() == 0;
    EXPECT_EQ(ends, 2);
}

TEST_F(StreamSourcesTest, AttachVideoWithoutACameraListChangesNothing)
{
    ScriptObject* object = nullptr;
    NetStream* stream = construct(&object);
    ScriptObject* anything = classic->newScriptObject(0);
    classic->keep(anything);
    call(object, NetStream::kAttachVideo, {ScriptAtom::object(anything), number(-1)});
    EXPECT_EQ(stream->camera, nullptr);
    // A source that is not accepted must leave no half-applied state, so the snapshot field stays
    // 0 along with the null camera, although the call carried a second argument.
    EXPECT_EQ(stream->snapshotRequested, 0u);
    call(object, NetStream::kAttachVideo, {ScriptAtom::null()});
    EXPECT_EQ(stream->camera, nullptr);
}

TEST_F(StreamSourcesTest, SendWritesADataMessageOnlyWhilePublishing)
{
    ScriptObject* object = nullptr;
    NetStream* stream = construct(&object);
    call(nullptr, NetStream::kCreateStreamReply, {ScriptAtom::object(object), number(1)});
    // The stream already has an id at this point, so it is the mode alone that keeps this message
    // from being written.
    call(object, NetStream::kSend, {str("onCue"), number(5)});
    EXPECT_EQ(stream->channels[NetStream::kChannelData].outgoing.head, nullptr);
    // The mode is set by hand, which avoids a whole publish exchange with a server.
    stream->mode = NetStream::kModePublishingStream;
    call(object, NetStream::kSend, {str("onCue"), number(5), str("x")});
    ASSERT_NE(stream->channels[NetStream::kChannelData].outgoing.head, nullptr);
    EXPECT_EQ(stream->channels[NetStream::kChannelData].outgoing.head->type(), 18);
    EXPECT_EQ(stream->channels[NetStream::kChannelData].outgoing.head->streamId(), 1u);
    EXPECT_EQ(outgoingNames(stream), std::vector<std::string>{"onCue"});
    // Refused like a call without arguments: a name over 64 KB, more than
    // 64 values, no values at all.
    call(object, NetStream::kSend, {str(std::string(65537, 'n'))});
    // The limit of 64 counts the name as well: these 65 arguments are one name and 64 numbers, and
    // they are refused, while the accepted call below has one name and 63 numbers.
    std::vector<ScriptAtom> many(65, number(1));
    many[0] = str("many");
    call(object, NetStream::kSend, many);
    call(object, NetStream::kSend, {});
    EXPECT_EQ(outgoingNames(stream).size(), 1u);
    // 64 values and a 64 KB name still go.
    std::vector<ScriptAtom> most(64, number(1));
    most[0] = str(std::string(65536, 'n'));
    // Both limits are met exactly in one call, 64 arguments and a name of 65536 bytes, so an
    // off-by-one in either check would lose this message.
    call(object, NetStream::kSend, most);
    EXPECT_EQ(outgoingNames(stream).size(), 2u);
}

TEST_F(StreamSourcesTest, CloseResetsTheStreamUnlessItsStatusIsBeingDispatched)
{
    ScriptObject* object = nullptr;
    NetStream* stream = construct(&object);
    stream->mode = NetStream::kModePlaying;
    stream->streamTime = 9;
    stream->frameCount = 5;
    stream->audioSampleAccess = 1;
    // With this field set, close only records that it is pending. The mode must stay as it was,
    // since the stream is still in use by the status dispatch.
    stream->statusDispatching = 1;
    call(object, NetStream::kClose);
    EXPECT_EQ(stream->closePending, 1);
    EXPECT_EQ(stream->mode, NetStream::kModePlaying);
    stream->statusDispatching = 0;
    // Clearing the field by hand does not run the pending close, so a second call is needed to
    // reach the reset.
    call(object, NetStream::kClose);
    EXPECT_EQ(stream->mode, NetStream::kModeIdle);
    EXPECT_EQ(stream->streamTime, 0);
    EXPECT_EQ(stream->frameCount, 0u);
    EXPECT_EQ(stream->audioSampleAccess, 0);
    EXPECT_EQ(stream->maxPauseBufferTimeMs, 600000u);
    EXPECT_TRUE(codes.empty());
}

TEST_F(StreamSourcesTest, ClosingAPeerPublisherUnpublishesItsName)
{
    ScriptObject* object = nullptr;
    NetStream* stream = construct(&object, {str("directConnections")});
    stream->publishName = "/cam";
    // One subscriber plays from it.
    NetStream* peer = construct(nullptr, {str("a0b1")});
    peer->serverStreamId = 3;
    // The subscriber is linked by hand, and this list is how the closing publisher reaches the
    // streams it has to tell.
    stream->peerStreams.push_back(peer);
    call(object, NetStream::kClose);
    EXPECT_EQ(codes, std::vector<std::string>{"NetStream.Unpublish.Success"});
    EXPECT_EQ(stream->publishName.length(), 0);
    // The peers were told with an "onStatus" command on their own channel.
    EXPECT_EQ(outgoingNames(peer), std::vector<std::string>{"onStatus"});
    EXPECT_TRUE(outgoingNames(stream).empty());
    codes.clear();
    codes.clear();
    // The variable now refers to the subscriber's object, so the next close acts on that stream
    // and not on the publisher closed above.
    NetStream* subscriber = construct(&object, {str("a0b1")});
    call(object, NetStream::kClose);
    EXPECT_EQ(codes, std::vector<std::string>{"NetStream.Play.Stop"});
    EXPECT_EQ(subscriber->mode, NetStream::kModeIdle);
}

TEST_F(StreamSourcesTest, AStreamMovesOnlyBetweenServersThatKeepStreams)
{
    auto* other = new NetConnection(rtmp.get());
    ScriptObject* otherObject = newConnectionObject(other);
    ScriptObject* object = nullptr;
    NetStream* stream = construct(&object);
    call(nullptr, NetStream::kCreateStreamReply, {ScriptAtom::object(object), number(7)});
    // Neither keeps streams yet.
    call(nullptr, NetStream::kMoveToConnection, {ScriptAtom::object(object), ScriptAtom::object(otherObject)});
    EXPECT_EQ(stream->connection, connection);
    connection->serverCapabilities = 0x20;
    other->serverCapabilities = 0x20;
    // The sum is taken before the move, so the difference below is only what the arriving stream
    // adds to the new connection's writer.
    const uint32_t otherWeights = other->io->writer().weightSum();
    call(nullptr, NetStream::kMoveToConnection, {ScriptAtom::object(object), ScriptAtom::object(otherObject)});
    EXPECT_EQ(stream->connection, other);
    EXPECT_EQ(connection->streams, nullptr);
    EXPECT_EQ(other->streams, static_cast<RtmpStreamServices*>(stream));
    // The id 7 came from the old connection's reply and means nothing on the new one, so the
    // stream is back at 0 until it gets another.
    EXPECT_EQ(stream->streamId(), 0u);
    EXPECT_EQ(other->io->writer().weightSum() - otherWeights, 222u);
    // Each channel holds its own connection pointer. One left behind would still refer to the old
    // connection after the move.
    for (RtmpStreamChannel& channel : stream->channels)
        EXPECT_EQ(channel.connection, other);
    // The new connection now owns the stream: its end destroys it and
    // clears the object's native data.
    delete other;
    EXPECT_EQ(streamOf(object), nullptr);
    EXPECT_EQ(connection->streams, nullptr);
}

TEST_F(StreamSourcesTest, ConsumerListsKeepOneEntryEachAndReplaceEmptiesThem)
{
    NetStream* stream = newStream();
    ScriptThread* a = newTimeline();
    ScriptThread* b = newTimeline();
    ScriptThread* c = newTimeline();
    // The stream is both a video and an audio list, and the base pointer selects which of the two
    // a call goes to.
    VideoConsumerThreadList* video = stream;
    video->addConsumer(a, 1, false);
    video->addConsumer(a, 2, false);
    EXPECT_EQ(stream->videoConsumerCount(), 1);
    // The tag is still 1, so a repeated add keeps the first entry and does not update it with the
    // new tag 2.
    EXPECT_EQ(stream->videoConsumers.head()->tag, 1);
    EXPECT_EQ(stream->videoConsumersChanged, 1);
    video->removeConsumer(a);
    EXPECT_EQ(stream->videoConsumerCount(), 0);
    video->removeConsumer(b);  // never added
    EXPECT_EQ(stream->videoConsumerCount(), 0);
    AudioConsumerThreadList* audio = stream;
    audio->addConsumer(a, 0);
    audio->addConsumer(b, 0);
    audio->addConsumer(c, 0);
    EXPECT_EQ(stream->audioConsumerCount(), 3);
    // The last argument empties the list before the add. The order matters: b is already listed
    // with tag 0, and a duplicate check made first would keep that entry, so tag 9 shows it was
    // entered anew.
    stream->addAudioConsumer(b, 9, true);
    EXPECT_EQ(stream->audioConsumerCount(), 1);
    EXPECT_EQ(ThreadConsumerList::timelineOf(stream->audioConsumers.head()), b);
    EXPECT_EQ(stream->audioConsumers.head()->tag, 9);
    audio->removeConsumer(b);
    EXPECT_EQ(stream->audioConsumerCount(), 0);
    // A stream destroyed with consumers drops their entries without
    // calling them (their timelines outlive it).
    video->addConsumer(a, 0, false);
    audio->addConsumer(c, 0);
    connection->destroyStreams();
    // Reading the timeline after the stream is gone shows that dropping the entry did not take the
    // timeline with it.
    EXPECT_NE(a->getThreadHandle(), nullptr);
}

TEST_F(StreamSourcesTest, AStreamDroppedWhileTheMicrophoneFeedsItIsNeverTouchedAgain)
{
    FakeMicrophone microphone;
    ScriptObject* micObject = classic->newScriptObject(0);
    classic->keep(micObject);
    players->microphones = {{ScriptAtom::object(micObject), &microphone}};
    microphone.start(std::chrono::milliseconds(10));
    // Whether the destructor meets a delivery in progress is a matter of timing, so the sequence
    // is repeated many times.
    for (int round = 0; round < 1000; ++round) {
        ScriptObject* object = nullptr;
        NetStream* stream = construct(&object);
        ASSERT_NE(stream, nullptr);
        call(nullptr, NetStream::kCreateStreamReply, {ScriptAtom::object(object), number(round + 1)});
        stream->mode = NetStream::kModePublishingStream;
        call(object, NetStream::kAttachAudio, {ScriptAtom::object(micObject)});
        // The wait makes sure the feeding thread has really reached this stream, so the destructor
        // runs against a stream in active use and not one the thread has yet to see.
        ASSERT_TRUE(microphone.waitForDelivery(stream)) << round;
        // The object goes without close: its destructor runs at once.
        object->info()->nativeDestructor(object, object->info()->nativeData);
        // A later round may allocate its stream at the same address, so the old pointer is dropped
        // before the next wait could mistake it for the new stream.
        microphone.forget(stream);
        EXPECT_EQ(microphone.listed(), 0) << round;
    }
    // The thread is stopped before the counter is read and before the microphone leaves scope.
    // Each round detached once, through the destructor, which gives 1000 removals.
    microphone.stop();
    EXPECT_EQ(microphone.removes, 1000);
}

}  // namespace
}  // namespace streamtest
