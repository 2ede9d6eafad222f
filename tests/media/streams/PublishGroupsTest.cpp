// Publishing on a peer publisher and on a group stream from script, the
// name rules, and group play, over the loopback peer layer.
#include "tests/media/streams/PeerFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace streamtest {
namespace {

// Drives publish and play from script on a peer publisher and on a group stream, then compares
// what the stream raised, what a subscriber was sent and what the loopback layer was asked.
// Commands enter through script() for a stream's own script and through say() for a subscriber.
// Reading with taken() also empties what was read, so a step whose replies don't matter still
// calls it, while raised and layer.calls are cleared by hand. Subscribers move between a
// publisher's peerStreams and the layer's unconnectedPeerStreams, so the tests look at both lists.
class PublishGroupsTest : public PeerFixture {
protected:
    // The identity is set either way and the pointer alone differs. With a null pointer the stream
    // still takes the group path: the table of commands below expects the layer to be called and
    // an error status to follow.
    PeerStream* groupStream(bool withGroup)
    {
        PeerStream* stream = newPeerStream();
        stream->peerIdentity.text = "G:0102";
        stream->groupStream = withGroup ? &groupHandle : nullptr;
        return stream;
    }
    // Streams keep the address of this int, so it is a member: a local of groupStream would be
    // gone as soon as that method returned.
    int groupHandle = 0;
};

TEST_F(PublishGroupsTest, PublishNamesAndRenamesOnAPeerPublisher)
{
    PeerStream* source = publisher("");
    // With the name emptied, the first row publishes from nothing and expects a Start alone; a
    // name left here would add an Unpublish before it.
    source->publishName.clear();
    struct Row {
        std::vector<ScriptAtom> arguments;
        const char* stored;
        std::vector<std::string> raised;
    };
    // The rows run in order on one stream, and the stored name carries over. "b" after "/a" first
    // unpublishes a, then starts b and stores "/b"; the three bad names after it raise an error
    // and leave "/b" in place. The stored name has a leading slash, the status text does not.
    const std::vector<Row> rows = {
        {{str("/a")}, "/a", {"NetStream.Publish.Start|status|a is now published."}},
        {{str("b")},
         "/b",
         {"NetStream.Unpublish.Success|status|a is now unpublished.",
          "NetStream.Publish.Start|status|b is now published."}},
        {{str("")}, "/b", {"NetStream.Publish.BadName|error"}},
        {{number(3)}, "/b", {"NetStream.Publish.BadName|error"}},
        {{}, "/b", {"NetStream.Publish.BadName|error"}},
    };
    for (const Row& row : rows) {
        source->raised.clear();
        script(source, "publish", row.arguments);
        EXPECT_STREQ(source->publishName.buffer(), row.stored);
        EXPECT_EQ(source->raised, row.raised);
    }
    // Unpublishing, then unpublishing what was never published.
    source->raised.clear();
    script(source, "publish", {ScriptAtom::boolean(false)});
    // Unpublishing without a name still raises a success status, with NULL where the name would
    // stand.
    script(source, "publish", {ScriptAtom::boolean(false)});
    EXPECT_EQ(source->raised, (std::vector<std::string>{"NetStream.Unpublish.Success|status|b is now unpublished.",
                                                         "NetStream.Unpublish.Success|status|NULL is now unpublished."}));
    EXPECT_EQ(source->publishName.length(), 0);
}

TEST_F(PublishGroupsTest, RenamingSendsTheOldNamesSubscribersBackToWait)
{
    PeerStream* source = publisher("");
    source->publishName.clear();
    script(source, "publish", {str("a")});
    PeerStream* first = subscriber();
    PeerStream* second = subscriber();
    say(first, "play", {str("a")});
    say(second, "play", {str("a")});
    taken(first);
    taken(second);
    // Both must be subscribed before the rename: a subscriber that never joined would sit in the
    // waiting list already, and the checks below could not tell it from one sent back.
    ASSERT_EQ(source->peerStreams.size(), 2u);
    script(source, "publish", {str("b")});
    for (PeerStream* peer : {first, second}) {
        // The subscribers hear that the old name ended and nothing of "b": a rename does not carry
        // them over to the new name.
        EXPECT_EQ(taken(peer), std::vector<std::string>{"NetStream.Play.UnpublishNotify|status|a is now unpublished."});
        EXPECT_TRUE(listed(layer.unconnectedPeerStreams, peer));
        EXPECT_FALSE(listed(source->peerStreams, peer));
    }
    // Video now reaches neither.
    source->sendMedia(videoAt(0, 1), NetStream::kChannelVideo, true);
    EXPECT_TRUE(media(first, NetStream::kChannelVideo).empty());
}

TEST_F(PublishGroupsTest, WaitingSubscribersOfTheNameAreOfferedToTheNewPublisher)
{
    // The publishers are given the addresses of these answers, so both stay in scope for the whole
    // test.
    const bool yes = true;
    const bool no = false;
    PeerStream* refusing = publisher("", &no);
    refusing->publishName.clear();
    PeerStream* waiting = subscriber();
    say(waiting, "play", {str("cam")});  // nobody publishes "cam" yet
    EXPECT_TRUE(taken(waiting).empty());
    script(refusing, "publish", {str("cam")});
    EXPECT_EQ(taken(waiting), std::vector<std::string>{"NetStream.Play.Failed|error"});
    // A refusal does not use up the subscriber: it stays in the waiting list, which is how the
    // second publisher can still be offered it.
    EXPECT_TRUE(listed(layer.unconnectedPeerStreams, waiting));

    // A second publisher of the name: the first gives it up and closes.
    PeerStream* accepting = publisher("", &yes);
    accepting->publishName.clear();
    // The clock is set in milliseconds and the two times below are in seconds, so 9000 here counts
    // as 9.0 in the sum checked further down.
    accepting->publishClock.set(9000);
    waiting->peerStartTime = 2.0;
    waiting->publishStartTime = 1.0;
    refusing->raised.clear();
    script(accepting, "publish", {str("cam")});
    EXPECT_EQ(refusing->raised, std::vector<std::string>{"NetStream.Unpublish.Success|status|cam is now unpublished."});
    EXPECT_EQ(refusing->mode, NetStream::kModeIdle);
    EXPECT_EQ(accepting->raised, std::vector<std::string>{"NetStream.Publish.Start|status|cam is now published."});
    // Started (sample access, stream begin), told, and told again by the
    // publisher's own fan-out.
    EXPECT_EQ(taken(waiting), (std::vector<std::string>{"access false false",
                                                        "begin " + std::to_string(waiting->serverStreamId),
                                                        "NetStream.Play.PublishNotify|status|cam is now published.",
                                                        "NetStream.Play.PublishNotify|status|cam is now published."}));
    EXPECT_TRUE(listed(accepting->peerStreams, waiting));
    EXPECT_FALSE(listed(layer.unconnectedPeerStreams, waiting));
    // The start time moves on by the time spent waiting: waiting since 2.0 with the publisher's
    // clock at 9.0 makes 7.0 seconds, and 1.0 + 7.0 gives 8.0.
    EXPECT_DOUBLE_EQ(waiting->publishStartTime, 1.0 + 9.0 - 2.0);

    // Unpublishing sends it back to wait and tells it.
    script(accepting, "publish", {ScriptAtom::boolean(false)});
    EXPECT_EQ(taken(waiting), std::vector<std::string>{"NetStream.Play.UnpublishNotify|status|cam is now unpublished."});
    EXPECT_TRUE(listed(layer.unconnectedPeerStreams, waiting));
    EXPECT_FALSE(listed(accepting->peerStreams, waiting));
}

TEST_F(PublishGroupsTest, GroupStreamsPublishAndPlayThroughThePeerLayer)
{
    struct Row {
        const char* what;
        bool withGroup;
        const char* command;
        std::vector<ScriptAtom> arguments;
        std::vector<std::string> raised;
        std::vector<std::string> calls;
    };
    // An empty name is refused before the layer is asked, so its calls are empty, while a missing
    // group stream shows only after the layer was called. Stopping raises no status, and a number
    // as the play argument does nothing at all.
    const std::vector<Row> rows = {
        {"publish without a group stream", false, "publish", {str("g")}, {"NetStream.Publish.BadName|error"}, {"publish g"}},
        {"publish", true, "publish", {str("g")}, {"NetStream.Publish.Start|status|g is now published."}, {"publish g"}},
        {"publish an empty name", true, "publish", {str("")}, {"NetStream.Publish.BadName|error"}, {}},
        {"play without a group stream", false, "play", {str("g")}, {"NetStream.Play.Failed|error"}, {"play g"}},
        {"play", true, "play", {str("g")}, {"NetStream.Play.Reset|status", "NetStream.Play.Start|status"}, {"play g"}},
        {"play false stops", true, "play", {ScriptAtom::boolean(false)}, {}, {"stop"}},
        {"play a number", true, "play", {number(2)}, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row gets its own stream, so no name or mode carries over; the layer is shared,
        // which is why its calls are cleared.
        PeerStream* stream = groupStream(row.withGroup);
        layer.calls.clear();
        script(stream, row.command, row.arguments);
        EXPECT_EQ(stream->raised, row.raised);
        EXPECT_EQ(layer.calls, row.calls);
        // No command goes to a server for a group stream.
        EXPECT_TRUE(taken(stream).empty());
    }
    // A published group stream keeps its name with the slash; unpublishing
    // tells the layer and clears it.
    PeerStream* stream = groupStream(true);
    script(stream, "publish", {str("/g")});
    // A group stream puts its slash before the name even when the name has one, so "/g" is stored
    // as "//g"; a peer publisher stores "/a" unchanged. The status text drops one slash, hence
    // "/g" below.
    EXPECT_STREQ(stream->publishName.buffer(), "//g");
    layer.calls.clear();
    stream->raised.clear();
    script(stream, "publish", {ScriptAtom::boolean(false)});
    EXPECT_EQ(layer.calls, std::vector<std::string>{"unpublish"});
    EXPECT_EQ(stream->raised, std::vector<std::string>{"NetStream.Unpublish.Success|status|/g is now unpublished."});
    EXPECT_EQ(stream->publishName.length(), 0);
}

TEST_F(PublishGroupsTest, GroupPlayKeepsWhatIsBufferedOnlyWhenPausedInTheBuffer)
{
    for (const bool pausedInBuffer : {false, true}) {
        SCOPED_TRACE(pausedInBuffer);
        PeerStream* stream = groupStream(true);
        stream->mode = NetStream::kModePlaying;
        stream->setBufferTime(2000, false);
        stream->playback.append(videoAt(0, 1), false);
        stream->playback.append(videoAt(40, 2), false);
        // Without queued video the unpaused pass would find an empty queue whatever playFromGroup
        // did.
        ASSERT_GT(stream->playback.countOfKind(1), 0u);
        stream->playback.pausedInBuffer = pausedInBuffer ? 1 : 0;
        stream->playback.pauseSent = 1;
        // The arguments are laid out as in a command message: the command, a null, then the name.
        // The temporary vector lives until the end of this statement, so its data stays valid
        // during the call.
        stream->playFromGroup(std::vector<ScriptAtom>{str("play"), ScriptAtom::null(), str("g")}.data(), 3);
        EXPECT_EQ(stream->playback.countOfKind(1) > 0, pausedInBuffer);
        if (pausedInBuffer) {
            EXPECT_EQ(stream->playback.pauseSent, 0);
        }
    }
}

}  // namespace
}  // namespace streamtest
