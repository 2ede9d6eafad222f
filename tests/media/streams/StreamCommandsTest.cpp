// Command messages that arrive on a stream's data channel: replies to calls
// made through the stream, status notifications with their suppression
// rules, calls of script handlers by name with their replies, and the
// malformed messages that are dropped.
#include "media/streams/NetStream.h"
#include "net/rtmp/ResponseObject.h"
#include "tests/media/streams/StreamNatives.h"

#include <cstring>

namespace streamtest {
namespace {

// A stream whose responders are recorded (the script API's stream hands
// them to script).
class RecordingStream final : public NetStream {
public:
    using NetStream::NetStream;
    // Keeps the flag and the call's target, drops the reply's value, and returns takesReplies, so
    // a test can choose whether a reply counts as taken.
    bool onCallResult(bool isResult, Krgc::RCObject* pendingCall, ScriptAtom) override
    {
        results.push_back({isResult, pendingCall});
        return takesReplies;
    }
    // The pending pointer is a plain one that holds no reference, so a test that compares it keeps
    // the responder alive itself.
    struct Result {
        bool isResult;
        Krgc::RCObject* pending;
    };
    std::vector<Result> results;
    bool takesReplies = true;
};

// Each test builds a command message, passes it to the stream and checks three outcomes: the
// results the stream recorded, the status codes raised on its script object (codes), and the
// replies left on its data channel.
class StreamCommandsTest : public NativesFixture {
protected:
    void SetUp() override
    {
        // The base setup comes first because the lines below use the players, connection and
        // script player it prepares.
        NativesFixture::SetUp();
        object = newStreamObject();
        stream = new RecordingStream(players.get(), connection, nullptr);
        // From here the connection destroys the stream at its own end, so the test never deletes
        // it.
        connection->addStream(stream);
        object->setKind(NetStream::kKindNetStream);
        // The cast to NetStream* comes before the integer cast because a base pointer may differ
        // from the derived one. Code that turns the integer back into a NetStream* then gets the
        // right address.
        object->setNativeData(reinterpret_cast<uintptr_t>(static_cast<NetStream*>(stream)));
        stream->classicObject = object;
    }
    // A type-20 message of the values.
    WKMessage* command(const std::vector<ScriptAtom>& values, int8_t type = 20, bool marker = false)
    {
        // The values are written back to back with no count in front. A reader finds the end only
        // from the message's data size.
        WKScriptVariableParser writer(classic.get(), false);
        for (ScriptAtom value : values) {
            RCScriptAtom v;
            v = value;
            writer.serializeAtomAndReset(&v, false);
        }
        // With marker set, one zero byte goes before the values and everything else moves up by
        // one.
        const uint32_t offset = marker ? 1 : 0;
        // The spare byte keeps the allocation above zero for an empty list. command({}) allocates
        // one byte, yet its data size is set to 0 below.
        WKMessage* message = WKMessage::create(writer.length() + offset + 1);
        if (marker)
            message->data()[0] = 0;
        // An empty writer may have no buffer, and memcpy must not be given a null pointer even for
        // zero bytes.
        if (writer.length() > 0)
            std::memcpy(message->data() + offset, writer.buffer(), writer.length());
        message->setDataSize(writer.length() + offset);
        message->setType(type);
        return message;
    }
    // The atom returned is read from a slot of held, not from a local, so the slot still refers to
    // the object after this returns and while the message is being written.
    ScriptAtom info(const char* code, const char* level = "status")
    {
        ScriptObject* made = classic->newScriptObject(0);
        RCScriptAtom& slot = held.next();
        slot.setObject(made);
        made->setVariableByCString("code", str(code), 0);
        made->setVariableByCString("level", str(level), 0);
        return slot.atom();
    }
    // Goes straight to handleCommand, past the channel queue. The id 0 asks for no reply.
    void status(const char* code) { stream->handleCommand(command({str("onStatus"), number(0), ScriptAtom::null(), info(code)})); }
    // The replies queued on the data channel: name, id and third value.
    struct Reply {
        std::string name;
        double id;
        std::string third;
        // Filled from either of two places: the "code" property when the third value is an object,
        // or the text of a fourth value.
        std::string code;
    };
    std::vector<Reply> replies()
    {
        std::vector<Reply> out;
        // Walks the queue without removing anything, so a later call returns the earlier replies
        // again and counts are totals since the test began.
        for (WKMessage* m = stream->channels[NetStream::kChannelData].outgoing.head; m; m = m->next) {
            WKScriptVariableParser reader(m->data(), m->dataSize(), classic.get(), false);
            RCScriptAtom values[4];
            int n = 0;
            // Stops at four values, at the end of the data or at the first read error, so n tells
            // how many slots were tried.
            while (n < 4 && reader.remaining() > 0 && !reader.error())
                reader.serializeAtomAndReset(&values[n++], false);
            Reply reply{classic->text(values[0].atom()), values[1].atom().numberValue(), "", ""};
            if (n > 2) {
                reply.third = values[2].atom().isNull() ? "null" : classic->text(values[2].atom());
                if (values[2].atom().isObject())
                    reply.code = property(values[2].atom().objectValue(), "code");
            }
            // A fourth value replaces the code taken from the third. The reply "_result", 5, null,
            // "answer" gives third "null" and code "answer".
            if (n > 3)
                reply.code = classic->text(values[3].atom());
            out.push_back(reply);
        }
        return out;
    }

    ScriptObject* object = nullptr;
    RecordingStream* stream = nullptr;
};

TEST_F(StreamCommandsTest, RepliesReachThePendingCallOnceAndUnknownIdsAreDropped)
{
    ScriptObject* responder = classic->newScriptObject(0);
    classic->keep(responder);
    // The pending call has id 5, so the reply with id 9 below finds no match and leaves it
    // waiting.
    addPendingCall(&connection->pendingCalls, new ResponseObject(gc, responder, 5));
    stream->handleCommand(command({str("_result"), number(9), ScriptAtom::null(), number(1)}));
    EXPECT_TRUE(stream->results.empty());
    stream->handleCommand(command({str("_result"), number(5), ScriptAtom::null(), number(1)}));
    ASSERT_EQ(stream->results.size(), 1u);
    EXPECT_TRUE(stream->results[0].isResult);
    EXPECT_EQ(stream->results[0].pending, responder);
    EXPECT_EQ(connection->pendingCalls, nullptr);
    // The same id again: the call is gone.
    stream->handleCommand(command({str("_result"), number(5), ScriptAtom::null(), number(1)}));
    EXPECT_EQ(stream->results.size(), 1u);
    // Hostile ids never convert out of range.
    for (double id : {1e20, -1.0, std::nan(""), 4294967296.0})
        stream->handleCommand(command({str("_result"), number(id), ScriptAtom::null(), number(1)}));
    // 1e20 and NaN have no defined conversion to an integer in C++, and 4294967296 is 2^32, which
    // would become 0 if cut to 32 bits.
    EXPECT_EQ(stream->results.size(), 1u);
    EXPECT_TRUE(codes.empty());
}

TEST_F(StreamCommandsTest, AnErrorNoResponderTakesBecomesTheStreamsStatus)
{
    ScriptObject* responder = classic->newScriptObject(0);
    classic->keep(responder);
    addPendingCall(&connection->pendingCalls, new ResponseObject(gc, responder, 3));
    addPendingCall(&connection->pendingCalls, new ResponseObject(gc, responder, 4));
    stream->handleCommand(command({str("_error"), number(3), ScriptAtom::null(), info("X.Y.Failed", "error")}));
    EXPECT_TRUE(codes.empty());  // the responder took it
    // From now on onCallResult returns false, so the error's info object goes on to the stream's
    // own status handler.
    stream->takesReplies = false;
    stream->handleCommand(command({str("_error"), number(4), ScriptAtom::null(), info("X.Y.Failed", "error")}));
    EXPECT_EQ(codes, std::vector<std::string>{"X.Y.Failed"});
    // Both errors were offered to the responder first. The refused one has also left the pending
    // list, as the null check below shows.
    EXPECT_EQ(stream->results.size(), 2u);
    EXPECT_FALSE(stream->results[1].isResult);
    EXPECT_EQ(connection->pendingCalls, nullptr);
}

TEST_F(StreamCommandsTest, PauseNotifyAnsweringTheStreamsOwnPauseIsNotRaised)
{
    stream->playback.bufferTimeMs = 1000;
    stream->playback.recordedContent = 1;
    // One request is outstanding, so the first notification uses it up (1 to 0) and is swallowed.
    // The second finds 0 and is raised.
    stream->playback.pauseRequestsInFlight = 1;
    status("NetStream.Pause.Notify");
    EXPECT_TRUE(codes.empty());
    EXPECT_EQ(stream->playback.pauseRequestsInFlight, 0);
    status("NetStream.Pause.Notify");
    EXPECT_EQ(codes, std::vector<std::string>{"NetStream.Pause.Notify"});
    // Unpause is held back for recorded content with a buffer, whatever the count.
    status("NetStream.Unpause.Notify");
    EXPECT_EQ(codes.size(), 1u);
    // With recordedContent cleared, the same notification passes although the buffer time is still
    // 1000.
    stream->playback.recordedContent = 0;
    status("NetStream.Unpause.Notify");
    EXPECT_EQ(codes.back(), "NetStream.Unpause.Notify");
}

TEST_F(StreamCommandsTest, PlayStartStopAndTransitionMoveThePlaybackFlags)
{
    // The two numbers are the flags expected after the code has been handled. Flags carry over
    // from row to row, so the order of the rows matters.
    struct Row {
        const char* code;
        uint8_t playStopPending;
        uint8_t switchPending;
    };
    stream->playback.bufferTimeMs = 1000;
    stream->playback.recordedContent = 1;
    // Starts at 1 so that the table can show Stop and Start leaving it alone and Transition
    // clearing it.
    stream->playback.switchPending = 1;
    const Row rows[] = {
        {"NetStream.Play.Stop", 1, 1},
        {"NetStream.Play.Start", 0, 1},
        {"NetStream.Play.Transition", 0, 0},
    };
    for (const Row& row : rows) {
        status(row.code);
        EXPECT_EQ(stream->playback.playStopPending, row.playStopPending) << row.code;
        EXPECT_EQ(stream->playback.switchPending, row.switchPending) << row.code;
        EXPECT_EQ(codes.back(), row.code);
    }
    // Without a buffer time nothing moves, the event still goes.
    stream->playback.bufferTimeMs = 0;
    status("NetStream.Play.Stop");
    EXPECT_EQ(stream->playback.playStopPending, 0);
    // Three events from the table and this one make four.
    EXPECT_EQ(codes.size(), 4u);
}

TEST_F(StreamCommandsTest, BadNameIsRaisedThenTheStreamCloses)
{
    // Starting from a publishing mode makes the change to idle visible as proof of the close.
    stream->mode = NetStream::kModePublishingStream;
    status("NetStream.Publish.BadName");
    EXPECT_EQ(codes, std::vector<std::string>{"NetStream.Publish.BadName"});
    EXPECT_EQ(stream->mode, NetStream::kModeIdle);
}

TEST_F(StreamCommandsTest, HandlersCalledByNameAreAnsweredWhenAnIdAsksForIt)
{
    std::vector<std::string> heard;
    // The lambda refers to the local heard, so it may run only while this test's body does.
    ScriptObject* handler = classic->newFunction([&](NativeCallInfo& call) {
        heard.push_back(call.argc ? classic->text(call.argv[0]) : "<none>");
        call.result = str("answer");
    });
    object->setVariableByCString("onCue", ScriptAtom::object(handler), 0);
    // Id 0 means the caller wants no answer: the handler runs, but its result is not sent.
    stream->handleCommand(command({str("onCue"), number(0), ScriptAtom::null(), str("a")}));
    EXPECT_EQ(heard, std::vector<std::string>{"a"});
    EXPECT_TRUE(replies().empty());
    stream->handleCommand(command({str("onCue"), number(5), ScriptAtom::null(), str("b")}));
    stream->handleCommand(command({str("missing"), number(6), ScriptAtom::null()}));
    const std::vector<Reply> sent = replies();
    // Ids 5 and 6 each get one reply, in the order the commands came. The name with no handler is
    // answered with an error, not ignored.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].name, "_result");
    EXPECT_EQ(sent[0].id, 5);
    EXPECT_EQ(sent[0].third, "null");
    EXPECT_EQ(sent[0].code, "answer");
    EXPECT_EQ(sent[1].name, "_error");
    EXPECT_EQ(sent[1].id, 6);
    EXPECT_EQ(sent[1].code, "NetConnection.Call.Failed");
    // The peer subscriber's commands reach no handler on a stream.
    object->setVariableByCString("play", ScriptAtom::object(handler), 0);
    stream->handleCommand(command({str("play"), number(7), ScriptAtom::null(), str("c")}));
    // Still "a" and "b": the handler stored under "play" did not run, and id 7 got no reply
    // although it is not zero.
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_EQ(replies().size(), 2u);
}

TEST_F(StreamCommandsTest, MalformedMessagesAreDropped)
{
    // Returns undefined, which still produces a "_result" when the id asks for one.
    ScriptObject* handler = classic->newFunction([&](NativeCallInfo& call) { call.result = ScriptAtom::undefined(); });
    object->setVariableByCString("onCue", ScriptAtom::object(handler), 0);
    std::vector<WKMessage*> rows = {
        command({str("onCue"), number(5)}),                                // two values
        command({number(1), number(5), ScriptAtom::null()}),               // a name that is no string
        command({str("onCue"), number(5), ScriptAtom::null()}, 17, false),  // AMF3 without a script object
        command({str("onCue"), number(5), ScriptAtom::null()}, 17, true),
        command({}),
    };
    WKMessage* truncated = command({str("onCue"), number(5), ScriptAtom::null(), str("abcdef")});
    // Cuts the last three bytes, so the final string announces six characters and only "abc" is
    // left.
    truncated->setDataSize(truncated->dataSize() - 3);
    rows.push_back(truncated);
    for (WKMessage* message : rows)
        stream->handleCommand(message);
    // The truncated one keeps the values read before the cut: a call of
    // "onCue" with id 5, answered once.
    const std::vector<Reply> sent = replies();
    // The other rows that name "onCue" also carry id 5, so any of them getting through would raise
    // this count above one.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "_result");
    EXPECT_EQ(sent[0].id, 5);
    // A null message must be accepted and do nothing.
    stream->handleCommand(nullptr);
    EXPECT_TRUE(codes.empty());
}

TEST_F(StreamCommandsTest, TheConnectionsCommandPassHandsTheStreamItsMessages)
{
    status("NetStream.Play.Reset");
    EXPECT_EQ(codes, std::vector<std::string>{"NetStream.Play.Reset"});
    // Emptied so that the last check sees only the status that came by way of the channel.
    codes.clear();
    // Through the data channel and the connection's pass (which needs the
    // connection's own object).
    stream->channels[NetStream::kChannelData].queueIncoming(
        command({str("onStatus"), number(0), ScriptAtom::null(), info("NetStream.Play.Start")}));
    NetConnection::processCommands(connection);
    EXPECT_EQ(codes, std::vector<std::string>{"NetStream.Play.Start"});
}

}  // namespace
}  // namespace streamtest
