// The native set of class 2101: finding the stream (receivers, argument
// counts, a stream object without its stream), the conversions of script
// times, the getters and setters, the info object, construction with its
// peer texts and getters, the createStream reply, attachAudio, send, close
// and the move to another connection.
#include "media/streams/NetStream.h"
#include "net/rtmp/ChunkStreamWriter.h"
#include "tests/media/streams/StreamNatives.h"
#include "tests/support/classic/ClassicNativeCall.h"

#include <cstring>

namespace streamtest {
namespace {

using StreamNativesTest = NativesFixture;

// Checks the stream's native methods one call at a time: what each answers, which fields of the
// stream it changes and what it refuses. Most tests construct a stream on the fixture's
// connection, call methods by number, then compare the returned script value with the stream's own
// fields, which they also set directly to stage a state. Refusals are seen as an undefined result,
// an unchanged field or an object whose kind is still 0. No socket is used: what would go to the
// server is taken straight from the chunk writer's control source.
TEST_F(StreamNativesTest, ConstructionMakesTheObjectAStreamOfItsConnection)
{
    ScriptObject* object = nullptr;
    NetStream* stream = construct(&object);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(object->kind(), NetStream::kKindNetStream);
    EXPECT_EQ(stream->classicObject, object);
    EXPECT_EQ(stream->connection, connection);
    // The connection's list links streams by their RtmpStreamServices part, and the first stream
    // made is its head.
    EXPECT_EQ(connection->streams, static_cast<RtmpStreamServices*>(stream));
    EXPECT_EQ(stream->streamId(), 0u);
    // The ten getters, once per prototype.
    EXPECT_TRUE(prototype->objFlags() & ScriptObject::kNativeAccessorsInstalled);
    for (const char* name : {"time", "currentFps", "bufferTime", "bufferLength", "liveDelay", "bytesLoaded",
                             "bytesTotal", "decodedFrames", "videocodec", "audiocodec"})
        EXPECT_NE(prototype->findVariableByCString(name), nullptr) << name;
    ScriptVariable* before = prototype->findVariableByCString("time");
    NetStream* second = construct();
    ASSERT_NE(second, nullptr);
    // The same record, not merely one of the same name: the second construction left the installed
    // getter in place.
    EXPECT_EQ(prototype->findVariableByCString("time"), before);
}

TEST_F(StreamNativesTest, ConstructionRefusesWhatIsNoConnection)
{
    ScriptObject* object = newStreamObject();
    ScriptObject* plain = classic->newScriptObject(0);
    classic->keep(plain);
    // In turn: no connection, undefined, an object without the connection kind, a string, no
    // arguments at all, and a first argument that is no object. All rows share one stream object,
    // so a row that changed it halfway would also show in the checks of the rows after it.
    const std::vector<std::vector<ScriptAtom>> rows = {
        {ScriptAtom::object(object)},
        {ScriptAtom::object(object), ScriptAtom::undefined()},
        {ScriptAtom::object(object), ScriptAtom::object(plain)},
        {ScriptAtom::object(object), str("rtmp://x")},
        {},
        {str("not an object"), ScriptAtom::object(connectionObject)},
    };
    for (const auto& args : rows) {
        EXPECT_TRUE(call(nullptr, NetStream::kConstructor, args).isUndefined());
        EXPECT_EQ(object->kind(), 0);
        EXPECT_EQ(streamOf(object), nullptr);
    }
    EXPECT_EQ(connection->streams, nullptr);
}

TEST_F(StreamNativesTest, ScriptConstructionNeedsABridgeObjectElseThePlayerQuits)
{
    ScriptObject* object = newStreamObject();
    ScriptObject* notBridge = classic->newScriptObject(0);
    classic->keep(notBridge);
    // The bridge comes first here, so the stream object and the connection each stand one place
    // later than in kConstructor.
    call(nullptr, NetStream::kScriptConstructor,
         {ScriptAtom::object(notBridge), ScriptAtom::object(object), ScriptAtom::object(connectionObject)});
    EXPECT_EQ(players->quitRequests, 1);
    EXPECT_EQ(streamOf(object), nullptr);
    // Too few arguments, or a first argument that is no object: nothing.
    call(nullptr, NetStream::kScriptConstructor, {ScriptAtom::object(notBridge)});
    call(nullptr, NetStream::kScriptConstructor, {str("x"), ScriptAtom::object(object)});
    // Still 1 from the first call: these two are ignored without another request to quit.
    EXPECT_EQ(players->quitRequests, 1);
    ScriptObject* bridge = classic->newScriptObject(0);
    classic->keep(bridge);
    // The kind is the only thing that sets this object apart from notBridge above. The stream
    // object is the one refused before, so the refusal left it usable.
    bridge->setKind(NetConnection::kKindBridge);
    call(nullptr, NetStream::kScriptConstructor,
         {ScriptAtom::object(bridge), ScriptAtom::object(object), ScriptAtom::object(connectionObject)});
    ASSERT_NE(streamOf(object), nullptr);
    EXPECT_EQ(object->kind(), NetStream::kKindNetStream);
}

TEST_F(StreamNativesTest, PeerTextsSelectTheKindOfStream)
{
    struct Row {
        const char* text;
        uint32_t streamId;
        bool publisher;
        bool peerId;
        const char* status;
    };
    // The order of the rows matters. The first two texts leave the id at 0, and each later one
    // takes the connection's next id, 1 to 4, including the two whose connect fails. A row added
    // in between shifts the ids expected after it. The group prefix counts in either case, "G:" or
    // "g:".
    const Row rows[] = {
        {"connectToQVS", 0, false, false, nullptr},
        {"LocalPublisher", 0, false, false, nullptr},
        {"directConnections", 1, true, false, nullptr},
        {"G:0101", 2, false, false, "NetStream.Connect.Failed"},
        {"a0b1c2", 3, false, true, nullptr},
        {"g:77", 4, false, false, "NetStream.Connect.Failed"},
    };
    for (const Row& row : rows) {
        codes.clear();
        NetStream* stream = construct(nullptr, {str(row.text)});
        ASSERT_NE(stream, nullptr) << row.text;
        EXPECT_EQ(stream->streamId(), row.streamId) << row.text;
        EXPECT_EQ(stream->peerPublisher != 0, row.publisher) << row.text;
        EXPECT_EQ(stream->peerMarks[2] != 0, row.peerId) << row.text;
        // Nothing is pumped between the construction and this check, so the failure is reported
        // from within the constructor call.
        if (row.status)
            EXPECT_EQ(codes, std::vector<std::string>{row.status}) << row.text;
        else
            EXPECT_TRUE(codes.empty()) << row.text;
    }
    // A peer text that is no string is ignored.
    NetStream* plain = construct(nullptr, {number(5)});
    // The id stays 0 although the rows above have already used up 1 to 4: an ignored text takes no
    // id.
    EXPECT_EQ(plain->streamId(), 0u);
}

TEST_F(StreamNativesTest, TheObjectsDeathDestroysTheStreamAndUnlinksIt)
{
    ScriptObject* object = nullptr;
    NetStream* stream = construct(&object);
    ASSERT_NE(stream, nullptr);
    ASSERT_NE(object->info()->nativeDestructor, nullptr);
    // The destructor is called directly instead of waiting for a collection. From here on stream
    // points to a destroyed object, so the checks look only at the connection and the script
    // object.
    object->info()->nativeDestructor(object, object->info()->nativeData);
    EXPECT_EQ(connection->streams, nullptr);
    EXPECT_EQ(object->kind(), 0);
    EXPECT_EQ(streamOf(object), nullptr);
}

TEST_F(StreamNativesTest, ACreateStreamReplyBindsTheIdAndTellsTheBufferLength)
{
    ScriptObject* object = nullptr;
    NetStream* stream = construct(&object);
    // The buffer time is set before the id is known, so the stream has to remember it and send it
    // once the reply arrives.
    call(object, NetStream::kSetBufferTime, {number(2.5)});
    // Nothing goes to the server before the stream has its id.
    uint32_t id = 0, ts = 0;
    EXPECT_EQ(ChunkStreamWriter::controlSource(&writer(), 0, &id, &ts), nullptr);
    // A reply without a number changes nothing.
    call(nullptr, NetStream::kCreateStreamReply, {ScriptAtom::object(object), str("1")});
    call(nullptr, NetStream::kCreateStreamReply, {ScriptAtom::object(object)});
    EXPECT_EQ(stream->streamId(), 0u);
    call(nullptr, NetStream::kCreateStreamReply, {ScriptAtom::object(object), number(1)});
    EXPECT_EQ(stream->streamId(), 1u);
    WKMessage* control = ChunkStreamWriter::controlSource(&writer(), 0, &id, &ts);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->type(), 4);
    // An RTMP user control message, big-endian: event 3 (set buffer length) in two bytes, stream
    // id 1 in four, then the length in milliseconds in four. 2.5 s is 2500, which is 0x09C4.
    const uint8_t expected[10] = {0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x09, 0xC4};
    ASSERT_EQ(control->dataSize(), 10u);
    EXPECT_EQ(std::memcmp(control->data(), expected, 10), 0);
    // A message taken from the control source belongs to the caller, which has to delete it.
    deleteMessage(control);
    // A hostile id saturates rather than wrapping.
    call(nullptr, NetStream::kCreateStreamReply, {ScriptAtom::object(object), number(1e20)});
    EXPECT_EQ(stream->streamId(), 0xFFFFFFFFu);
    call(nullptr, NetStream::kCreateStreamReply, {ScriptAtom::object(object), number(std::nan(""))});
    // NaN has no integer value and becomes 0, the same id as a stream that has had no reply.
    EXPECT_EQ(stream->streamId(), 0u);
    // Takes and frees whatever the two replies above queued.
    while (WKMessage* more = ChunkStreamWriter::controlSource(&writer(), 0, &id, &ts))
        deleteMessage(more);
}

TEST_F(StreamNativesTest, ScriptTimesBecomeSaturatedMilliseconds)
{
    ScriptObject* object = nullptr;
    NetStream* stream = construct(&object);
    struct Setter {
        uintptr_t set;
        uintptr_t get;
        // A pointer to member, so that one loop can check three different fields.
        uint32_t NetStream::*field;
    };
    const Setter setters[] = {
        {NetStream::kSetBufferTime, NetStream::kBufferTime, &NetStream::bufferTimeMs},
        {NetStream::kSetMaxPauseBufferTime, NetStream::kMaxPauseBufferTime, &NetStream::maxPauseBufferTimeMs},
        {NetStream::kSetBackBufferTime, NetStream::kBackBufferTime, &NetStream::backBufferTimeMs},
    };
    struct Value {
        double seconds;
        uint32_t milliseconds;
    };
    // Seconds are multiplied by 1000 and cut, not rounded: 0.0015 s is 1.5 ms and is stored as 1.
    // Negative values, minus infinity and NaN give 0, and 1e20 stops at the largest 32-bit value.
    const Value values[] = {
        {-1, 0}, {0, 0}, {std::nan(""), 0}, {0.0015, 1}, {2.5, 2500}, {1e20, 0xFFFFFFFFu},
        {-std::numeric_limits<double>::infinity(), 0},
    };
    for (const Setter& setter : setters) {
        for (const Value& value : values) {
            call(object, setter.set, {number(value.seconds)});
            EXPECT_EQ(stream->*setter.field, value.milliseconds) << setter.set << " " << value.seconds;
            // The getter answers from the stored milliseconds, not from what was set: after 0.0015
            // it gives 0.001.
            EXPECT_DOUBLE_EQ(asNumber(call(object, setter.get)), value.milliseconds / 1000.0) << setter.get;
        }
        // Without an argument nothing changes.
        stream->*setter.field = 77;
        // 77 is a value that no row above produces, so a reset to 0 or to a default would show.
        call(object, setter.set);
        EXPECT_EQ(stream->*setter.field, 77u);
    }
}

TEST_F(StreamNativesTest, TheMaximumBufferTimeNeedsABufferTime)
{
    ScriptObject* object = nullptr;
    NetStream* stream = construct(&object);
    call(object, NetStream::kSetBufferTimeMax, {number(4)});
    // The new stream has no buffer time yet, so the 4 s are dropped, not kept for later: the
    // setter is called again once there is one.
    EXPECT_EQ(stream->bufferTimeMaxMs, 0u);
    call(object, NetStream::kSetBufferTime, {number(1)});
    call(object, NetStream::kSetBufferTimeMax, {number(4)});
    EXPECT_EQ(stream->bufferTimeMaxMs, 4000u);
    EXPECT_DOUBLE_EQ(asNumber(call(object, NetStream::kBufferTimeMax)), 4.0);
    call(object, NetStream::kSetBufferTimeMax, {number(-3)});
    // A negative maximum becomes 0, as with the other times, which takes the limit away again.
    EXPECT_EQ(stream->bufferTimeMaxMs, 0u);
    // Recorded content from a server takes none.
    stream->playback.recordedContent = 1;
    // The buffer time of 1 s is still set, so only the recorded content flag can be what refuses
    // the 4 s.
    call(object, NetStream::kSetBufferTimeMax, {number(4)});
    EXPECT_EQ(stream->bufferTimeMaxMs, 0u);
}

TEST_F(StreamNativesTest, TheInfoObjectReadsThePlaybackQueuesLists)
{
    ScriptObject* object = nullptr;
    NetStream* stream = construct(&object);
    // Three video messages of 100 bytes at 0, 40 and 120 ms.
    for (uint32_t time : {0u, 40u, 120u}) {
        WKMessage* message = WKMessage::create(100);
        message->setType(WKMessage::kTypeVideo);
        message->setDataSize(100);
        message->setTimestamp(time);
        // List 1 is the video list. The messages are linked in by hand, so the byte and time
        // figures below can only come from walking the list or its ends.
        StreamMessageList& list = stream->playback.lists[1];
        if (list.tail)
            list.tail->next = message;
        else
            list.head = message;
        // The tail moves last, because the old tail is needed to link the new message.
        list.tail = message;
    }
    ScriptObject* info = call(object, NetStream::kInfo).toScriptObject();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(property(info, "videoBufferByteLength"), "300");
    // The length runs from the first timestamp to the last, 120 - 0 ms, in seconds. The last
    // message adds no duration of its own.
    EXPECT_EQ(property(info, "videoBufferLength"), "0.12");
    EXPECT_EQ(property(info, "audioBufferByteLength"), "0");
    EXPECT_EQ(property(info, "dataBufferLength"), "0");
}

TEST_F(StreamNativesTest, OnAConnectionToNullTheBufferTimeIsRaisedToTheLocalMinimum)
{
    ScriptObject* object = nullptr;
    NetStream* stream = construct(&object);
    // Set after the construction, so the setter has to look at the connection on each call.
    connection->isLocal = true;
    call(object, NetStream::kSetBufferTime, {number(0.5)});
    EXPECT_EQ(stream->bufferTimeMs, 2000u);
    EXPECT_DOUBLE_EQ(asNumber(call(object, NetStream::kBufferTime)), 2.0);
    call(object, NetStream::kSetBufferTime, {number(std::nan(""))});
    // NaN becomes 0 first and is then raised like any other short time. The 2000 is a lower bound
    // only: the 3 s below pass unchanged.
    EXPECT_EQ(stream->bufferTimeMs, 2000u);
    call(object, NetStream::kSetBufferTime, {number(3)});
    EXPECT_EQ(stream->bufferTimeMs, 3000u);
}

TEST_F(StreamNativesTest, GettersAnswerTheStreamsFields)
{
    ScriptObject* object = nullptr;
    NetStream* stream = construct(&object);
    stream->streamTime = 12.25;
    stream->currentFps = 29.5;
    stream->frameCount = 41;
    stream->videoCodecId = 4;
    stream->audioCodecId = 10;
    struct Row {
        uintptr_t method;
        double expected;
    };
    // The fields set above come back as they are. The 600 and the 3 are the defaults of a new
    // stream in seconds, kept in its fields as 600000 and 3000 ms.
    const Row rows[] = {
        {NetStream::kTime, 12.25}, {NetStream::kCurrentFps, 29.5}, {NetStream::kBufferLength, 0},
        {NetStream::kLiveDelay, 0}, {NetStream::kBytesLoaded, 0}, {NetStream::kBytesTotal, 0},
        {NetStream::kDecodedFrames, 41}, {NetStream::kVideoCodec, 4}, {NetStream::kAudioCodec, 10},
        {NetStream::kMaxPauseBufferTime, 600}, {NetStream::kBackBufferTime, 3}, {NetStream::kBackBufferLength, 0},
    };
    for (const Row& row : rows)
        EXPECT_DOUBLE_EQ(asNumber(call(object, row.method)), row.expected) << row.method;
    EXPECT_EQ(call(object, NetStream::kCheckPolicyFile), ScriptAtom::boolean(false));
    // A number is accepted as the flag: 1 is converted to true.
    call(object, NetStream::kSetCheckPolicyFile, {number(1)});
    EXPECT_EQ(call(object, NetStream::kCheckPolicyFile), ScriptAtom::boolean(true));
    EXPECT_EQ(call(object, NetStream::kInBufferSeek), ScriptAtom::boolean(false));
    // In-buffer seek needs the server's capability and a buffer time too.
    call(object, NetStream::kSetInBufferSeek, {ScriptAtom::boolean(true)});
    EXPECT_EQ(call(object, NetStream::kInBufferSeek), ScriptAtom::boolean(false));
    connection->serverCapabilities |= 0x40;
    call(object, NetStream::kSetBufferTime, {number(1)});
    // The flag is not set a second time: the stream kept the earlier request, and the getter began
    // to answer true once the capability bit and the buffer time were both there.
    EXPECT_EQ(call(object, NetStream::kInBufferSeek), ScriptAtom::boolean(true));
    // Peer-to-peer is not built: the three texts are empty.
    for (uintptr_t method : {NetStream::kFarId, NetStream::kNearNonce, NetStream::kFarNonce}) {
        const ScriptAtom text = call(object, method);
        // Checked apart from the text, so that an undefined result cannot pass for an empty
        // string.
        EXPECT_TRUE(text.isStringType()) << method;
        EXPECT_EQ(classic->text(text), "") << method;
    }
}

TEST_F(StreamNativesTest, TheInfoObjectHasItsTwentyNumbersWithOrWithoutAStream)
{
    ScriptObject* object = nullptr;
    NetStream* stream = construct(&object);
    stream->countMessage(120, WKMessage::kTypeAudio);
    stream->countMessage(80, WKMessage::kTypeVideo);
    stream->droppedFrames = 3;
    int count = 0;
    const char* const* names = NetStream::infoPropertyNames(&count);
    ASSERT_EQ(count, 20);
    ScriptObject* info = call(object, NetStream::kInfo).toScriptObject();
    ASSERT_NE(info, nullptr);
    // The total counts both kinds: 120 + 80.
    EXPECT_EQ(property(info, "byteCount"), "200");
    EXPECT_EQ(property(info, "audioByteCount"), "120");
    EXPECT_EQ(property(info, "videoByteCount"), "80");
    EXPECT_EQ(property(info, "droppedFrames"), "3");
    // Without its stream every one of the twenty is 0.
    object->setNativeData(0);
    ScriptObject* empty = call(object, NetStream::kInfo).toScriptObject();
    ASSERT_NE(empty, nullptr);
    for (int k = 0; k < count; ++k)
        EXPECT_EQ(property(empty, names[k]), "0") << names[k];
    // The stream is still alive, so the object gets its pointer back before the test ends.
    object->setNativeData(reinterpret_cast<uintptr_t>(stream));
}

TEST_F(StreamNativesTest, AStreamObjectWithoutItsStreamAnswersByTheTable)
{
    ScriptObject* object = newStreamObject();
    // Has the kind but was never constructed, so its native data is still empty.
    object->setKind(NetStream::kKindNetStream);
    struct Row {
        uintptr_t method;
        const char* answer;  // "0", "false", or nullptr for undefined
    };
    // Getters of numbers answer 0 and two of the flags answer false, while actions, setters and
    // the unknown 999 answer undefined. The methods are given by number, so renumbering one has to
    // be matched here.
    const Row rows[] = {
        {0, nullptr}, {1, nullptr}, {2, nullptr}, {3, nullptr}, {4, nullptr}, {5, "false"}, {6, nullptr},
        {300, "0"}, {301, "0"}, {302, nullptr}, {303, nullptr}, {304, nullptr}, {305, "0"}, {306, "0"},
        {307, "0"}, {308, nullptr}, {311, "0"}, {313, "0"}, {340, nullptr}, {341, nullptr}, {342, nullptr},
        {400, "0"}, {401, nullptr}, {410, "0"}, {411, nullptr}, {450, "0"}, {451, nullptr}, {452, "0"},
        {453, nullptr}, {454, "false"}, {455, nullptr}, {999, nullptr},
    };
    for (const Row& row : rows) {
        // Four arguments, as many as kStep asks for, so that it is the missing stream and not a
        // missing argument that decides the answer.
        const ScriptAtom result = call(object, row.method, {number(1), number(2), number(3), number(4)});
        if (!row.answer)
            EXPECT_TRUE(result.isUndefined()) << row.method;
        else
            EXPECT_EQ(classic->text(result), row.answer) << row.method;
    }
    // These three take the stream object as their first argument and get no receiver.
    for (uintptr_t method : {NetStream::kCreateStreamReply, NetStream::kCommand, NetStream::kMoveToConnection})
        EXPECT_TRUE(call(nullptr, method, {ScriptAtom::object(object), number(1)}).isUndefined()) << method;
}

TEST_F(StreamNativesTest, WrongReceiversAndTooFewArgumentsDoNothing)
{
    ScriptObject* object = nullptr;
    NetStream* stream = construct(&object);
    ScriptObject* other = classic->newScriptObject(0);
    classic->keep(other);
    other->setNativeData(reinterpret_cast<uintptr_t>(stream));  // a stream, yet not of kind 16
    // If the kind were not checked, kTime on other would answer this 4 instead of undefined.
    stream->streamTime = 4;
    for (uintptr_t method : {NetStream::kTime, NetStream::kInfo, NetStream::kCheckPolicyFile}) {
        EXPECT_TRUE(call(nullptr, method).isUndefined()) << method;
        EXPECT_TRUE(call(other, method).isUndefined()) << method;
        // This object's native data points to a NetConnection. The kind check is what keeps it
        // from being read as a NetStream.
        EXPECT_TRUE(call(connectionObject, method).isUndefined()) << method;
    }
    // this as a number.
    NativeCallInfo info{};
    info.player = classic.get();
    info.result = ScriptAtom::undefined();
    info.thisAtom = number(3);
    info.methodIndex = NetStream::kTime;
    NetStream::nativeDispatchOn(players.get(), &info);
    EXPECT_TRUE(info.result.isUndefined());
    // Methods whose stream is the first argument need one.
    call(nullptr, NetStream::kCreateStreamReply, {});
    // With a number as the first argument there is no stream to find, and the id in the second
    // place must reach none.
    call(nullptr, NetStream::kCreateStreamReply, {number(1), number(1)});
    EXPECT_EQ(stream->streamId(), 0u);
    // Setters without their argument, step without four.
    call(object, NetStream::kSetCheckPolicyFile);
    EXPECT_EQ(stream->checkPolicyFile, 0);
    stream->selectDecompressor(nullptr, nullptr);
    call(object, NetStream::kStep, {number(1), number(2), number(3)});
    EXPECT_EQ(stream->decompressor, nullptr);
}

}  // namespace
}  // namespace streamtest

namespace streamtest {
namespace {

TEST_F(StreamNativesTest, TheTableHandlerServesGettersWithoutStreamServicesAndMakesNoStream)
{
    ScriptObject* object = nullptr;
    NetStream* stream = construct(&object);
    stream->frameCount = 12;
    ClassicNativeCall get;
    get.thisValue = ScriptAtom::object(object);
    ScriptAtom result = ScriptAtom::undefined();
    // The test player answers no stream services: the handler still reads.
    callClassicNativeHandler(classic.get(), &NetStream::nativeDispatch, NetStream::kDecodedFrames, get, &result);
    EXPECT_EQ(classic->text(result), "12");
    // A construction needs the services: nothing is made.
    ScriptObject* fresh = newStreamObject();
    ClassicNativeCall make;
    // The same two arguments make a stream in construct(), so the services are the only thing
    // lacking.
    make.arguments = {ScriptAtom::object(fresh), ScriptAtom::object(connectionObject)};
    callClassicNativeHandler(classic.get(), &NetStream::nativeDispatch, NetStream::kConstructor, make, &result);
    EXPECT_EQ(streamOf(fresh), nullptr);
    // The refusal comes before the object is marked: its kind is still 0, so it is not left as a
    // stream object without a stream.
    EXPECT_EQ(fresh->kind(), 0);
}

}  // namespace
}  // namespace streamtest
