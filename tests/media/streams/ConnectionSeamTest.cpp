// What the connection does to its streams, on the real stream: the events
// of its queue (a multicast reset, a stream error, a stream status with its
// "stream" attribute), a lost peer connection closing them, its command pass
// taking sixteen commands a stream and pass, its end destroying them, and
// events queued for a stream whose object goes before the pass.
#include "media/streams/NetStream.h"
#include "net/rtmp/NetConnectionEvent.h"
#include "tests/media/streams/StreamNatives.h"

#include <cstring>

namespace streamtest {
namespace {

using ConnectionSeamTest = NativesFixture;

// Builds an event aimed at one stream. The callers hand it straight to queueEvent and do not
// delete it themselves. The level is "status" for every kind, the error event included.
NetConnectionEvent* streamEvent(NetStream* stream, int kind, const char* code)
{
    auto* event = new NetConnectionEvent;
    event->kind = kind;
    event->stream = stream;
    event->code = code;
    event->level = "status";
    return event;
}

TEST_F(ConnectionSeamTest, QueuedEventsReachTheRealStream)
{
    ScriptObject* object = nullptr;
    NetStream* stream = construct(&object);
    // The three fields start away from the values a reset gives them (0, 0 and -1), so the checks
    // below can tell that the multicast reset arrived.
    stream->audioSampleAccess = 1;
    stream->videoSampleAccess = 1;
    stream->playback.lastReceivedTime = 900;
    std::string attribute;
    onStatus = [&] {};
    connection->queueEvent(streamEvent(stream, NetConnection::kEventMulticastReset, "NetStream.MulticastStream.Reset"));
    // A plain stream has no script instance: its error events are not raised.
    connection->queueEvent(streamEvent(stream, NetConnection::kEventStreamError, "NetStream.Failed"));
    ScriptObject* value = classic->keep(classic->newScriptObject(0));
    NetConnection::postStatus(connection, "NetStream.Play.Start", "status",
                              static_cast<uintptr_t>(ScriptAtom::object(value).m_data), true);
    // postStatus puts its event at the end of the queue. Giving that event a stream and the stream
    // status kind sends it to the stream's object instead, so this has to follow postStatus before
    // anything else is queued.
    connection->eventsTail->stream = stream;
    connection->eventsTail->kind = NetConnection::kEventStreamStatus;
    // Takes the place of the object's onStatus to look at the "stream" attribute too. It compares
    // the atom with the value that was posted, so a copy of the object would not pass.
    ScriptObject* handler = classic->newFunction([&](NativeCallInfo& info) {
        ScriptObject* infoObject = info.argc ? info.argv[0].toScriptObject() : nullptr;
        codes.push_back(property(infoObject, "code"));
        ScriptVariable* record = infoObject ? infoObject->findVariableByCString("stream") : nullptr;
        attribute = record && record->m_value.atom() == ScriptAtom::object(value) ? "the value" : "none";
        info.result = ScriptAtom::undefined();
    });
    object->setVariableByCString("onStatus", ScriptAtom::object(handler), 0);
    NetConnection::processCommands(connection);
    EXPECT_EQ(stream->audioSampleAccess, 0);
    EXPECT_EQ(stream->videoSampleAccess, 0);
    EXPECT_EQ(stream->playback.lastReceivedTime, -1);
    // One code for three events: the reset calls no handler, and the error event is not raised on
    // a plain stream.
    EXPECT_EQ(codes, std::vector<std::string>{"NetStream.Play.Start"});
    EXPECT_EQ(attribute, "the value");
    EXPECT_EQ(connection->eventsHead, nullptr);
}

TEST_F(ConnectionSeamTest, EventsForAStreamThatWentAreDropped)
{
    ScriptObject* keptObject = nullptr;
    NetStream* kept = construct(&keptObject);
    ScriptObject* object = nullptr;
    NetStream* gone = construct(&object);
    // The doomed stream's events stand on both sides of the kept one, so dropping them has to mend
    // both the head and the tail of the queue.
    connection->queueEvent(streamEvent(gone, NetConnection::kEventStreamStatus, "NetStream.Play.Start"));
    connection->queueEvent(streamEvent(kept, NetConnection::kEventStreamStatus, "NetStream.Play.Reset"));
    connection->queueEvent(streamEvent(gone, NetConnection::kEventMulticastReset, "x"));
    // Runs the object's native destructor by hand, which ends the stream while its events are
    // still waiting.
    object->info()->nativeDestructor(object, object->info()->nativeData);
    ASSERT_NE(connection->eventsHead, nullptr);
    // Head and tail meeting on one event shows that only the kept stream's event is left.
    EXPECT_EQ(connection->eventsHead, connection->eventsTail);
    NetConnection::processCommands(connection);
    EXPECT_EQ(codes, std::vector<std::string>{"NetStream.Play.Reset"});
    // The queue takes new events after the cut.
    connection->queueEvent(streamEvent(kept, NetConnection::kEventStreamStatus, "NetStream.Play.Start"));
    // A tail still pointing at a dropped event would lose this new one, as new events are linked
    // in at the end.
    NetConnection::processCommands(connection);
    EXPECT_EQ(codes.back(), "NetStream.Play.Start");
}

TEST_F(ConnectionSeamTest, ALostPeerConnectionClosesTheStreams)
{
    ScriptObject* object = nullptr;
    NetStream* stream = construct(&object);
    command(object, "play", ScriptAtom::null(), {str("clip")});
    ASSERT_EQ(stream->mode, NetStream::kModePlaying);
    // The flag is set by hand; the streams are closed only when the connection's next pass sees
    // it.
    connection->peerConnectLost = 1;
    NetConnection::processCommands(connection);
    EXPECT_EQ(stream->mode, NetStream::kModeIdle);
    // Closing is more than a local change of mode: the last command the stream sent is
    // closeStream.
    EXPECT_EQ(sentCommands(stream).back()[0], "closeStream");
}

TEST_F(ConnectionSeamTest, TheCommandPassTakesSixteenCommandsAStream)
{
    ScriptObject* object = nullptr;
    NetStream* stream = construct(&object);
    for (int k = 0; k < 20; ++k) {
        WKScriptVariableParser writer(classic.get(), false);
        // The four values of a command message in order: its name, the transaction number, a null
        // command object and the info object whose code the handler records.
        RCScriptAtom values[4];
        values[0] = str("onStatus");
        values[1].setDouble(0, classic.get());
        values[2] = ScriptAtom::null();
        ScriptObject* info = classic->newScriptObject(0);
        values[3].setObject(info);
        info->setVariableByCString("code", str("NetStream.Buffer.Empty"), 0);
        for (RCScriptAtom& v : values)
            writer.serializeAtomAndReset(&v, false);
        stream->dataChannel()->queueIncoming(
            buildRtmpMessage(nullptr, 20, writer.buffer(), writer.length(), 0));
    }
    NetConnection::processCommands(connection);
    // Of the 20 commands queued, the first pass takes 16 and leaves 4 on the channel, and the
    // second takes those 4. The limit keeps one busy stream from holding up a pass, and nothing
    // over it is lost.
    EXPECT_EQ(codes.size(), 16u);
    EXPECT_EQ(RtmpStreamChannel::countMessages(stream->dataChannel()->incoming, -1), 4);
    NetConnection::processCommands(connection);
    EXPECT_EQ(codes.size(), 20u);
}

TEST_F(ConnectionSeamTest, TheConnectionsEndDestroysItsStreamsAndFreesTheirObjects)
{
    ScriptObject* first = nullptr;
    ScriptObject* second = nullptr;
    construct(&first);
    construct(&second);
    // The objects outlive the connection here, while their streams end with it.
    delete connection;
    connection = nullptr;
    for (ScriptObject* object : {first, second}) {
        EXPECT_EQ(streamOf(object), nullptr);
        // With the destructor pointer cleared, the object's own end later cannot destroy the
        // stream a second time.
        EXPECT_EQ(object->info()->nativeDestructor, nullptr);
    }
    // The fixture's end finds no connection to delete.
    connection = new NetConnection(rtmp.get());
}

}  // namespace
}  // namespace streamtest
