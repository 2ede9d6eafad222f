// A stream's data messages: the handler a message names is called on the
// classic object unless it is one of the stream's own methods, the
// sample-access switch, the "onMetaData" test, errors nobody on the stream
// hears going to the connection, and messages of deep and huge values.
#include "media/sound/decoders/SoundXform.h"
#include "tests/media/streams/PlaybackFixture.h"
#include "tests/support/timing/ThreadCpuTime.h"

namespace streamtest {
namespace {

// AMF0 values written by hand.
struct Amf {
    // Values are appended back to back with no count or end marker, so a test can push raw bytes
    // between the helpers to build cut-off or unclosed messages.
    std::vector<uint8_t> bytes;
    // The marker is followed by a two-byte length, high byte first: "onCuePoint" starts 02 00 0A.
    // Lengths above 65535 would lose their upper bits, so the 4 MB string further down is written
    // by hand with the long form.
    Amf& string(const std::string& text)
    {
        bytes.push_back(0x02);
        bytes.push_back(static_cast<uint8_t>(text.size() >> 8));
        bytes.push_back(static_cast<uint8_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    // Returning the builder lets a whole message be chained inside one row of a table.
    Amf& boolean(bool value)
    {
        bytes.insert(bytes.end(), {0x01, static_cast<uint8_t>(value)});
        return *this;
    }
    // AMF0 wants the double with its high byte first. The copy is in host order, so on a
    // little-endian machine the loop runs from byte 7 down to 0: 3.0 becomes 00 40 08 and six zero
    // bytes.
    Amf& number(double value)
    {
        uint8_t raw[8];
        std::memcpy(raw, &value, 8);
        bytes.push_back(0x00);
        for (int k = 7; k >= 0; --k)
            bytes.push_back(raw[k]);
        return *this;
    }
};

// Tests install handlers with handler(), feed raw AMF bytes through dispatch(), and compare what
// the handlers left in calls.
class DataMessagesTest : public PlaybackFixture {
protected:
    // A handler on the stream's classic object that records its calls.
    void handler(NetStream* stream, const char* name)
    {
        // The function outlives this call, so the lambda keeps its own copy of the name instead of
        // the caller's pointer.
        const std::string recorded = name;
        ScriptObject* function = classic->newFunction([this, recorded](NativeCallInfo& info) {
            std::string call = recorded;
            // Arguments are joined by single spaces, so a cue point with 3 and "x" is recorded as
            // "onCuePoint 3 x" and one comparison checks the name, the order and the count.
            for (uint32_t k = 0; k < info.argc; ++k)
                call += " " + classic->text(info.argv[k]);
            calls.push_back(call);
            info.result = ScriptAtom::undefined();
        });
        stream->classicObject->setVariableByCString(name, ScriptAtom::object(function), 0);
    }
    // The blocked names are passed in by the caller, so these tests run against the list NetStream
    // itself supplies.
    void dispatch(NetStream* stream, const Amf& amf)
    {
        stream->dispatchDataMessage(amf.bytes.data(), static_cast<uint32_t>(amf.bytes.size()),
                                    NetStream::blockedDataHandlerNames());
    }
    // Shared by every handler of the test and never emptied by the fixture; a test that sends
    // several messages clears it before each one.
    std::vector<std::string> calls;
};

TEST_F(DataMessagesTest, TheNamedHandlerRunsUnlessItIsTheStreamsOwn)
{
    struct Row {
        const char* name;
        Amf message;
        std::vector<std::string> calls;
    };
    // An empty list means that no handler may run. A number in first place names no handler, even
    // when a handler's name follows it.
    const Row rows[] = {
        {"a cue point", Amf().string("onCuePoint").number(3).string("x"), {"onCuePoint 3 x"}},
        {"play", Amf().string("play").string("clip"), {}},
        {"onStatus in capitals", Amf().string("ONSTATUS").number(1), {}},
        {"appendBytesAction", Amf().string("appendbytesaction"), {}},
        {"a number first", Amf().number(5).string("onCuePoint"), {}},
        {"an unknown handler", Amf().string("onNothing"), {}},
        {"a broken second value", Amf().string("onCuePoint").number(1), {"onCuePoint 1"}},
    };
    for (const Row& row : rows) {
        NetStream* stream = playingStream(1000);
        // Handlers are installed under the blocked names too, spelled as the messages spell them.
        // Without them an empty calls list would only show that nothing was there to call.
        for (const char* name : {"onCuePoint", "play", "ONSTATUS", "appendbytesaction"})
            handler(stream, name);
        calls.clear();
        Amf message = row.message;
        // The two extra bytes are a string marker and half of its length. The values read before
        // the break must still arrive, so the handler gets 1 and nothing else.
        if (std::string(row.name) == "a broken second value")
            message.bytes.insert(message.bytes.end(), {0x02, 0xFF});  // a string cut short
        dispatch(stream, message);
        EXPECT_EQ(calls, row.calls) << row.name;
        // A refused or unknown name must not raise a status event on the stream either.
        EXPECT_TRUE(events.empty()) << row.name;
    }
}

TEST_F(DataMessagesTest, SampleAccessIsGrantedByTheServersBooleans)
{
    struct Row {
        Amf message;
        uint8_t audio;
        uint8_t video;
    };
    // The first value after the name decides audio and the second video, and a missing or
    // non-boolean value counts as false. With number(1) then true, audio ends at 0 while the later
    // boolean still grants video.
    const Row rows[] = {
        {Amf().string("|RtmpSampleAccess").boolean(true), 1, 0},
        {Amf().string("|RtmpSampleAccess"), 0, 0},
        {Amf().string("|rtmpsampleaccess").boolean(true).boolean(true), 1, 1},
        {Amf().string("|RtmpSampleAccess").number(1).boolean(true), 0, 1},
        {Amf().string("|RtmpSampleAccess").boolean(false).boolean(false), 0, 0},
    };
    for (const Row& row : rows) {
        NetStream* stream = playingStream(1000);
        // Both switches start granted, so a 0 afterwards shows that the message withdrew access
        // and not that it was ignored.
        stream->audioSampleAccess = 1;
        stream->videoSampleAccess = 1;
        dispatch(stream, row.message);
        EXPECT_EQ(stream->audioSampleAccess, row.audio);
        EXPECT_EQ(stream->videoSampleAccess, row.video);
    }
}

TEST_F(DataMessagesTest, OnMetaDataIsRecognisedInAnyCase)
{
    struct Row {
        Amf message;
        bool metadata;
    };
    // Only the first value counts and it must be the whole name as a string: one letter short, a
    // number in front, or an empty body all fail. A value after the name isn't needed.
    const Row rows[] = {
        {Amf().string("onMetaData").number(1), true},
        {Amf().string("ONMETADATA"), true},
        {Amf().string("onmetadata"), true},
        {Amf().string("onMetaDat"), false},
        {Amf().number(1).string("onMetaData"), false},
        {Amf(), false},
    };
    NetStream* stream = playingStream(1000);
    for (const Row& row : rows) {
        WKMessage* message = mediaMessage(18, 0, row.message.bytes);
        EXPECT_EQ(stream->playback.isOnMetaData(message), row.metadata) << ::testing::PrintToString(row.message.bytes);
        // The check only looks at the message, so the test still owns it and frees it.
        deleteMessage(message);
    }
}

TEST_F(DataMessagesTest, AnErrorNobodyOnTheStreamHearsGoesToTheConnection)
{
    std::vector<std::string> heard;
    ScriptObject* onStatus = classic->newFunction([&](NativeCallInfo& info) {
        // A call without arguments passes null to property() instead of reading past the argument
        // list.
        heard.push_back(property(info.argc ? info.argv[0].toScriptObject() : nullptr, "code"));
        info.result = ScriptAtom::undefined();
    });
    connectionObject->setVariableByCString("onStatus", ScriptAtom::object(onStatus), 0);
    // Built by hand instead of with playingStream(), whose streams have a listener feeding events.
    // This one gets a bare classic object, so nothing on it hears a status.
    NetStream* stream = new NetStream(players.get(), connection, nullptr);
    connection->addStream(stream);
    stream->classicObject = classic->newScriptObject(0);
    classic->keep(stream->classicObject);
    stream->postStatusEvent("NetStream.Play.StreamNotFound", "error", nullptr, nullptr);
    // Only the "error" level is passed on to the connection. This "status" event is dropped, which
    // is why heard holds a single code.
    stream->postStatusEvent("NetStream.Buffer.Full", "status", nullptr, nullptr);
    EXPECT_EQ(heard, std::vector<std::string>{"NetStream.Play.StreamNotFound"});
    // A stream that listens keeps its errors.
    heard.clear();
    NetStream* listening = playingStream(1000);
    listening->postStatusEvent("NetStream.Play.Failed", "error", nullptr, nullptr);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(events, std::vector<std::string>{"NetStream.Play.Failed"});
}

TEST_F(DataMessagesTest, DeepAndHugeValuesEndWithinTheirTime)
{
    NetStream* stream = playingStream(1000);
    handler(stream, "onCuePoint");
    std::vector<Amf> messages;
    {
        // Objects nested a hundred thousand deep.
        Amf deep;
        // Each level is an object marker, a one-letter property name and then the next object as
        // its value. The innermost value is null and no object is ever closed, so a reader that
        // recurses per level would need 100000 nested calls.
        deep.string("onCuePoint");
        for (int k = 0; k < 100000; ++k)
            deep.bytes.insert(deep.bytes.end(), {0x03, 0x00, 0x01, 'a'});
        deep.bytes.push_back(0x05);
        messages.push_back(deep);
        // Strict arrays nested deep and never closed.
        Amf open;
        // Each array announces one element, which is the next array. The data ends where the
        // innermost element should start, so the depth limit and the end of input are both
        // exercised.
        open.string("onCuePoint");
        for (int k = 0; k < 200000; ++k)
            open.bytes.insert(open.bytes.end(), {0x0A, 0x00, 0x00, 0x00, 0x01});
        messages.push_back(open);
        // A string of 4 MB as a long string, and many values.
        Amf huge;
        huge.string("onCuePoint");
        const uint32_t length = 4u << 20;
        // The long string form has a four-byte length, here 4194304, written as 00 40 00 00.
        huge.bytes.insert(huge.bytes.end(), {0x0C, static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
                                             static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)});
        huge.bytes.resize(huge.bytes.size() + length, 'z');
        for (int k = 0; k < 100000; ++k)
            huge.number(k);
        messages.push_back(huge);
    }
    // CPU time of this thread is measured, so other load on the machine doesn't count against the
    // limit.
    const double start = testsupport::threadCpuSeconds();
    for (const Amf& message : messages) {
        calls.clear();
        dispatch(stream, message);
        // Whether such a message reaches the handler is left open; it may not reach it more than
        // once.
        EXPECT_LE(calls.size(), 1u);
        WKMessage* data = mediaMessage(18, 0, message.bytes);
        EXPECT_FALSE(stream->playback.isOnMetaData(data));
        deleteMessage(data);
    }
    EXPECT_LT(testsupport::threadCpuSeconds() - start, 5.0 * testsupport::kSanitizerSlowdown);
}

TEST_F(DataMessagesTest, OnPeerConnectAcceptsUnlessTheHandlerSaysFalse)
{
    struct Row {
        const char* name;
        bool handler;
        ScriptAtom answer;
        bool accepted;
    };
    // Only the boolean false refuses a subscriber. A missing handler, undefined and even the
    // string "no" all accept.
    const Row rows[] = {
        {"no handler", false, ScriptAtom::undefined(), true},
        {"false", true, ScriptAtom::boolean(false), false},
        {"true", true, ScriptAtom::boolean(true), true},
        {"a string", true, str("no"), true},
        {"nothing", true, ScriptAtom::undefined(), true},
    };
    for (const Row& row : rows) {
        // A new publisher for each row keeps the handler of an earlier row from answering for a
        // later one.
        NetStream* publisher = playingStream(0);
        NetStream* subscriber = playingStream(0);
        ScriptAtom seen = ScriptAtom::undefined();
        if (row.handler) {
            const ScriptAtom answer = row.answer;
            ScriptObject* function = classic->newFunction([&seen, answer](NativeCallInfo& info) {
                seen = info.argc ? info.argv[0] : ScriptAtom::undefined();
                info.result = answer;
            });
            publisher->classicObject->setVariableByCString("onPeerConnect", ScriptAtom::object(function), 0);
        }
        EXPECT_EQ(publisher->onPeerConnect(subscriber), row.accepted) << row.name;
        if (row.handler) {
            // The handler's first argument must be the subscriber's own classic object, not a copy
            // or wrapper.
            EXPECT_TRUE(seen == ScriptAtom::object(subscriber->classicObject)) << row.name;
        }
    }
}

TEST_F(DataMessagesTest, SeekRawCarriesTheResponderOrTransactionZero)
{
    ScriptObject* object = nullptr;
    NetStream* stream = construct(&object);
    const ScriptAtom plain[] = {str("seek"), ScriptAtom::null(), number(5000)};
    stream->sendSeekCommand(plain, 3, true);
    stream->sendSeekCommand(plain, 3, false);
    // Read after the two plain seeks and before the one with a responder, so it is the number that
    // seek must take.
    const int32_t assigned = connection->nextTransactionId;
    ScriptObject* responder = classic->keep(classic->newScriptObject(0));
    const ScriptAtom answered[] = {str("seek"), ScriptAtom::object(responder), number(7000)};
    stream->sendSeekCommand(answered, 3, true);
    const std::vector<std::vector<std::string>> sent = sentCommands(stream);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0], (std::vector<std::string>{"seekRaw", "0", "null", "5000"}));
    EXPECT_EQ(sent[1], (std::vector<std::string>{"seek", "0", "null", "5000"}));
    // The responder itself is never sent. Its transaction number takes the place of the 0, and the
    // slot after it is null as in the plain commands.
    EXPECT_EQ(sent[2], (std::vector<std::string>{"seekRaw", std::to_string(assigned), "null", "7000"}));
    EXPECT_EQ(connection->nextTransactionId, assigned + 1);
    EXPECT_NE(connection->pendingCalls, nullptr);
    // The server's answer reaches that responder's "onResult".
    std::vector<std::string> answers;
    ScriptObject* onResult = classic->newFunction([&](NativeCallInfo& info) {
        answers.push_back(info.argc ? classic->text(info.argv[0]) : "<none>");
        info.result = ScriptAtom::undefined();
    });
    responder->setVariableByCString("onResult", ScriptAtom::object(onResult), 0);
    Amf reply;
    // The answer is matched by its number: "_result", the assigned transaction, a null, then the
    // value that onResult receives.
    reply.string("_result").number(assigned);
    reply.bytes.push_back(0x05);
    reply.number(7000);
    stream->handleCommand(mediaMessage(20, 0, reply.bytes));
    EXPECT_EQ(answers, std::vector<std::string>{"7000"});
    // An answered call must leave the pending list, or a second reply with that number could reach
    // the responder again.
    EXPECT_EQ(connection->pendingCalls, nullptr);
}

TEST_F(DataMessagesTest, TheSoundTransformIsMadeOnceAndTakesTheFiveValues)
{
    NetStream* stream = playingStream(0);
    // No transform exists until one is set, so code reading this pointer has to allow for null.
    EXPECT_EQ(stream->soundTransform, nullptr);
    const int32_t half[] = {50, 100, 0, 0, 100};
    stream->setSoundTransform(half);
    ASSERT_NE(stream->soundTransform, nullptr);
    const int32_t swapped[] = {80, 0, 100, 100, 0};
    SoundXform* first = stream->soundTransform;
    stream->setSoundTransform(swapped);
    // The second call must write into the existing object, so a pointer taken earlier stays valid
    // and shows the new values.
    EXPECT_EQ(stream->soundTransform, first);
    const SoundXform& x = *stream->soundTransform;
    // The five numbers are in the order volume, ll, lr, rl, rr, so 80, 0, 100, 100, 0 sends each
    // side wholly across.
    EXPECT_EQ((std::vector<int32_t>{x.volume, x.ll, x.lr, x.rl, x.rr}), (std::vector<int32_t>{80, 0, 100, 100, 0}));
}

}  // namespace
}  // namespace streamtest
