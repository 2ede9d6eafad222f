// Method 202 to a server: the common tail (transaction ids and responders,
// the size limits), play and play2's transitions, publish, seek and pause
// with their state, and the failure table.
#include "media/streams/NetStream.h"
#include "net/rtmp/ResponseObject.h"
#include "tests/media/streams/StreamNatives.h"

namespace streamtest {
namespace {

using Lines = std::vector<std::vector<std::string>>;

// Each test gets a fresh stream with one script object. A test sends commands through that object
// and compares the stream's mode, flags and position, and the queue read by sentCommands, with
// what it expects. That queue keeps growing within a test, so tests look at its end or at a size
// taken beforehand.
class ServerCommandsTest : public NativesFixture {
protected:
    // The base fixture goes first because construct and call need its script player and
    // connection. The stream then gets the answer to createStream with stream id 1. The peer
    // streams of the failure table are built without this step.
    void SetUp() override
    {
        NativesFixture::SetUp();
        stream = construct(&object);
        call(nullptr, NetStream::kCreateStreamReply, {ScriptAtom::object(object), number(1)});
    }
    // Builds the options object that play2 takes. The slot from held refers to the object before
    // its properties are set, so it stays referenced while they are added and while the test uses
    // the returned atom.
    ScriptAtom options(std::vector<std::pair<const char*, ScriptAtom>> properties)
    {
        ScriptObject* made = classic->newScriptObject(0);
        RCScriptAtom& slot = held.next();
        slot.setObject(made);
        for (auto& [name, value] : properties)
            made->setVariableByCString(name, value, 0);
        return slot.atom();
    }
    // A sent command reads as name, transaction id, "null" for the command object, then the
    // arguments as text. With nothing sent the result is empty, so comparing it whole is fine but
    // indexing it needs a command to have gone out.
    std::vector<std::string> last() { auto all = sentCommands(stream); return all.empty() ? std::vector<std::string>{} : all.back(); }

    ScriptObject* object = nullptr;
    NetStream* stream = nullptr;
};

TEST_F(ServerCommandsTest, ResponderObjectsTakeConsecutiveTransactionIds)
{
    ScriptObject* responder = classic->newScriptObject(0);
    classic->keep(responder);
    // Read before the first command, because the connection may already have used ids. The test
    // relies on differences, not on a fixed start.
    const int32_t first = connection->nextTransactionId;
    command(object, "getLength", ScriptAtom::object(responder), {str("clip")});
    command(object, "getLength", ScriptAtom::object(responder), {str("clip")});
    // Without a responder the command carries id 0 and uses up no id, so the counter ends at first
    // + 2 after three commands.
    command(object, "note", ScriptAtom::null(), {number(4)});
    const Lines expected = {{"getLength", std::to_string(first), "null", "clip"},
                            {"getLength", std::to_string(first + 1), "null", "clip"},
                            {"note", "0", "null", "4"}};
    EXPECT_EQ(sentCommands(stream), expected);
    EXPECT_EQ(connection->nextTransactionId, first + 2);
    int pending = 0;
    // Walks the connection's whole list, so the count of 2 also shows that the call without a
    // responder left no entry.
    for (ResponseObject* r = connection->pendingCalls; r; r = r->next)
        ++pending;
    EXPECT_EQ(pending, 2);
}

TEST_F(ServerCommandsTest, OversizedCommandsAreRefusedLikeAShortCall)
{
    // One argument more than the 64 that the last command of this test gets through.
    std::vector<ScriptAtom> many(65, number(1));
    command(object, "many", ScriptAtom::null(), many);
    // The name is one character longer than 65536; the temporary string lives until the call
    // returns.
    command(object, std::string(65537, 'n').c_str(), ScriptAtom::null());
    call(nullptr, NetStream::kCommand, {ScriptAtom::object(object)});
    EXPECT_TRUE(sentCommands(stream).empty());
    std::vector<ScriptAtom> most(64, number(1));
    command(object, "most", ScriptAtom::null(), most);
    ASSERT_EQ(sentCommands(stream).size(), 1u);
    // 64 arguments plus name, transaction id and null make 67.
    EXPECT_EQ(last().size(), 67u);
}

TEST_F(ServerCommandsTest, PlaySetsThePlayingStateAndSendsTheCommand)
{
    command(object, "play", ScriptAtom::null(), {str("clip"), number(1500)});
    EXPECT_EQ(stream->mode, NetStream::kModePlaying);
    EXPECT_EQ(stream->playRequested, 1);
    // play takes its start as it is: 1500 becomes the last received time and goes out unchanged,
    // whereas play2 multiplies its start by 1000.
    EXPECT_EQ(stream->playback.lastReceivedTime, 1500);
    EXPECT_EQ(last(), (std::vector<std::string>{"play", "0", "null", "clip", "1500"}));
    // play(false) stops: playRequested cleared, still a play command.
    command(object, "play", ScriptAtom::null(), {ScriptAtom::boolean(false)});
    EXPECT_EQ(stream->playRequested, 0);
    EXPECT_EQ(last(), (std::vector<std::string>{"play", "0", "null", "false"}));
    // Publishing first closes the stream (closeStream goes out).
    stream->mode = NetStream::kModePublishingStream;
    command(object, "play", ScriptAtom::null(), {str("again")});
    const Lines all = sentCommands(stream);
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[all.size() - 2][0], "closeStream");
    EXPECT_EQ(all.back()[3], "again");
}

// play2 options are turned into plain play arguments. Seconds become milliseconds, so start 5 is
// sent as 5000 and len 2 as 2000. A len without a start needs -2 in the start's place to keep its
// position. A missing or null transition acts as a reset, and a name that is no string becomes
// false, which stops.
TEST_F(ServerCommandsTest, Play2TransitionsTheStreamPerformsItself)
{
    // The sent field is the complete expected command, so a surplus trailing argument fails the
    // row too.
    struct Row {
        const char* what;
        std::vector<std::pair<const char*, ScriptAtom>> properties;
        std::vector<std::string> sent;
    };
    const std::vector<Row> rows = {
        {"stop", {{"transition", str("stop")}, {"streamName", str("b")}}, {"play", "0", "null", "false"}},
        {"append", {{"transition", str("append")}, {"streamName", str("b")}},
         {"play", "0", "null", "b", "-2", "-1", "false"}},
        {"reset with start", {{"transition", str("reset")}, {"streamName", str("b")}, {"start", number(5)}},
         {"play", "0", "null", "b", "5000"}},
        {"reset with len", {{"streamName", str("b")}, {"len", number(2)}}, {"play", "0", "null", "b", "-2", "2000"}},
        {"reset bare", {{"transition", ScriptAtom::null()}, {"streamName", str("b")}}, {"play", "0", "null", "b"}},
        {"a number as name", {{"transition", str("reset")}, {"streamName", number(3)}},
         {"play", "0", "null", "false"}},
    };
    for (const Row& row : rows) {
        command(object, "play2", ScriptAtom::null(), {options(row.properties)});
        EXPECT_EQ(last(), row.sent) << row.what;
    }
    // Nothing named play2 reached the server.
    for (const auto& line : sentCommands(stream))
        EXPECT_NE(line[0], "play2");
}

TEST_F(ServerCommandsTest, Play2SwitchOffsetsAndOtherTransitionsGoToTheServer)
{
    stream->streamTime = 10;
    // A negative offset becomes the stream time plus what is buffered (at
    // most 3 s; nothing is buffered before the playback queue plays).
    ScriptAtom negative = options({{"transition", str("switch")}, {"streamName", str("b")}, {"offset", number(-1)}});
    command(object, "play2", ScriptAtom::null(), {negative});
    // The computed offset is written back into the caller's own object: 10 s of stream time plus
    // an empty buffer gives 10.
    EXPECT_EQ(property(negative.objectValue(), "offset"), "10");
    EXPECT_EQ(last()[0], "play2");
    EXPECT_EQ(stream->playback.switchPending, 1);
    // Taken after the first switch. Offset 4 lies behind stream time 10 and sends nothing; offset
    // 12 and the unknown "swap" each send one command, hence before + 2.
    const size_t before = sentCommands(stream).size();
    command(object, "play2", ScriptAtom::null(),
            {options({{"transition", str("switch")}, {"streamName", str("b")}, {"offset", number(4)}})});
    // The list was not cleared since the start, so this also shows that the negative offset
    // reported no failure.
    EXPECT_EQ(codes, std::vector<std::string>{"NetStream.Play.Failed"});
    EXPECT_EQ(sentCommands(stream).size(), before);
    command(object, "play2", ScriptAtom::null(),
            {options({{"transition", str("switch")}, {"streamName", str("b")}, {"offset", number(12)}})});
    command(object, "play2", ScriptAtom::null(), {options({{"transition", str("swap")}, {"streamName", str("b")}})});
    EXPECT_EQ(sentCommands(stream).size(), before + 2);
    EXPECT_EQ(last()[0], "play2");
    // "resume" with nothing played is a reset.
    stream->streamTime = 0;
    command(object, "play2", ScriptAtom::null(), {options({{"transition", str("resume")}, {"streamName", str("c")}})});
    EXPECT_EQ(last(), (std::vector<std::string>{"play", "0", "null", "c"}));
}

// Each row must report exactly one code and leave its target's queue as it was. The constructor
// argument picks the peer role: "directConnections" makes a publisher, which may not play, and
// "a0b1" a subscriber, which may not publish. The last row switches to offset 0 at stream time 10.
TEST_F(ServerCommandsTest, TheFailureTable)
{
    ScriptObject* publisherObject = nullptr;
    NetStream* publisher = construct(&publisherObject, {str("directConnections")});
    ScriptObject* subscriberObject = nullptr;
    NetStream* subscriber = construct(&subscriberObject, {str("a0b1")});
    struct Row {
        ScriptObject* target;
        const char* name;
        std::vector<ScriptAtom> args;
        const char* code;
    };
    stream->streamTime = 10;
    const Row rows[] = {
        {publisherObject, "play", {str("x")}, "NetStream.Play.Failed"},
        {subscriberObject, "publish", {str("x")}, "NetStream.Publish.Failed"},
        {object, "play2", {options({{"transition", str("switch")}, {"offset", number(0)}})}, "NetStream.Play.Failed"},
    };
    for (const Row& row : rows) {
        // The codes of all three streams land in one list, so it is emptied for each row, while
        // the queue size is taken from the row's own target.
        codes.clear();
        NetStream* target = streamOf(row.target);
        const size_t before = sentCommands(target).size();
        command(row.target, row.name, ScriptAtom::null(), row.args);
        EXPECT_EQ(codes, std::vector<std::string>{row.code}) << row.name;
        EXPECT_EQ(sentCommands(target).size(), before) << row.name;
    }
    // A peer publisher builds but never sends generic commands.
    command(publisherObject, "anything", ScriptAtom::null(), {number(1)});
    EXPECT_TRUE(sentCommands(publisher).empty());
    // The refused publish in the table left the subscriber's mode alone.
    EXPECT_EQ(subscriber->mode, NetStream::kModeIdle);
}

TEST_F(ServerCommandsTest, PublishAndUnpublish)
{
    command(object, "publish", ScriptAtom::null(), {str("cam"), str("live")});
    EXPECT_EQ(stream->mode, NetStream::kModePublishingStream);
    EXPECT_EQ(last(), (std::vector<std::string>{"publish", "0", "null", "cam", "live"}));
    command(object, "publish", ScriptAtom::null(), {ScriptAtom::boolean(false)});
    EXPECT_EQ(stream->mode, NetStream::kModeIdle);
    // Playing first closes.
    command(object, "play", ScriptAtom::null(), {str("clip")});
    command(object, "publish", ScriptAtom::null(), {str("cam")});
    const Lines all = sentCommands(stream);
    // The closing command must come directly before the new publish, so the server ends the play
    // first.
    EXPECT_EQ(all[all.size() - 2][0], "closeStream");
    EXPECT_EQ(stream->mode, NetStream::kModePublishingStream);
}

TEST_F(ServerCommandsTest, SeekGoesToTheServerAndResetsRecordedContent)
{
    command(object, "seek", ScriptAtom::null(), {number(5000)});
    EXPECT_EQ(stream->seekTimeMs, 0u);  // not playing: just sent
    EXPECT_EQ(last(), (std::vector<std::string>{"seek", "0", "null", "5000"}));
    call(object, NetStream::kSetBufferTime, {number(2)});
    command(object, "play", ScriptAtom::null(), {str("clip")});
    stream->playback.recordedContent = 1;
    // Cleared so that the 1 expected below can only come from the seek.
    stream->timeMayJump = 0;
    command(object, "seek", ScriptAtom::null(), {number(5000)});
    EXPECT_EQ(stream->seekTimeMs, 5000u);
    EXPECT_EQ(stream->playback.lastReceivedTime, 5000);
    EXPECT_EQ(stream->timeMayJump, 1);
    // The seek sets this flag although the last command sent is the seek itself, not a pause.
    EXPECT_EQ(stream->playback.pauseSent, 1);
    EXPECT_EQ(last(), (std::vector<std::string>{"seek", "0", "null", "5000"}));
    // A hostile target saturates.
    command(object, "seek", ScriptAtom::null(), {number(1e20)});
    // 1e20 does not fit in 32 bits, and converting such a double directly is undefined in C++, so
    // the value is clamped to the largest one.
    EXPECT_EQ(stream->seekTimeMs, 0xFFFFFFFFu);
}

TEST_F(ServerCommandsTest, PauseInSimpleAndSmartMode)
{
    call(object, NetStream::kSetBufferTime, {number(2)});
    command(object, "play", ScriptAtom::null(), {str("live")});
    // Live content with a buffer: simple mode toggles and sends "pause".
    command(object, "pause", ScriptAtom::null(), {});
    EXPECT_EQ(stream->paused, 1);
    EXPECT_EQ(last()[0], "pause");
    command(object, "pause", ScriptAtom::null(), {ScriptAtom::boolean(true)});
    EXPECT_EQ(stream->paused, 1);
    command(object, "pause", ScriptAtom::null(), {ScriptAtom::boolean(false)});
    EXPECT_EQ(stream->paused, 0);
    // Recorded content: smart mode keeps the server sending and says so
    // with "pauseRaw" while the buffer stays under the cap.
    stream->playback.recordedContent = 1;
    // The position goes out in milliseconds: 4.5 s becomes 4500, both in seekTimeMs and as the
    // last argument of "pauseRaw".
    stream->streamTime = 4.5;
    command(object, "pause", ScriptAtom::null(), {ScriptAtom::boolean(true)});
    EXPECT_EQ(stream->paused, 1);
    EXPECT_EQ(stream->seekTimeMs, 4500u);
    EXPECT_EQ(stream->playback.pauseNotifyPending, 1);
    EXPECT_EQ(stream->playback.bufferInUse, 1);
    EXPECT_EQ(last(), (std::vector<std::string>{"pauseRaw", "0", "null", "true", "4500"}));
    // Resuming inside the buffer: "pauseRaw" false, nothing else.
    command(object, "pause", ScriptAtom::null(), {});
    EXPECT_EQ(stream->paused, 0);
    EXPECT_EQ(stream->playback.unpauseNotifyPending, 1);
    EXPECT_EQ(last(), (std::vector<std::string>{"pauseRaw", "0", "null", "false", "4500"}));
    // A pause while idle with false starts playing.
    command(object, "close", ScriptAtom::null());
    // The stream has to be idle here: on a playing stream the same pause(false) only resumes, as
    // above.
    call(object, NetStream::kClose);
    command(object, "pause", ScriptAtom::null(), {ScriptAtom::boolean(false)});
    EXPECT_EQ(stream->mode, NetStream::kModePlaying);
}

}  // namespace
}  // namespace streamtest
