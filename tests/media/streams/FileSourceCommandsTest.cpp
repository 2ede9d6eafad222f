// Method 202 on a stream whose connection was made to null: play of a URL
// (refused "asfunction:" names and requests, the download's request flags,
// local files), play2 and loadMetadata, play(null) and data generation,
// seek and pause.
#include "FileSourceFixture.h"
#include "player/classic/model/RCScriptAtom.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace filesourcetest;
using filesource::FileStream;

namespace {

// Each test builds an argument list, runs it through playOnNullConnection, and reads the effects
// from the queued requests, the recorded statuses and the flags of the stream's file source.
class FileSourceCommandsTest : public FileSourceTest {
protected:
    // The base set-up must come first, since it creates the script engine, the connection and the
    // file player that the next lines use.
    void SetUp() override
    {
        FileSourceTest::SetUp();
        // Version 10 is the lowest these tests use at which play(null) is taken up; the test of
        // that rule lowers it itself.
        classic->rootVersion = 10;
        stream = newRecordingStream();
    }
    // The command's arguments as script passes them: the name, a responder
    // slot, then the command's own.
    struct Args {
        // Holds each value for as long as the Args lives, because the plain atoms beside it are
        // what the command reads. The helpers don't check count, so a command has at most six
        // values, the name and responder slot included.
        RCScriptAtom held[6];
        ScriptAtom atoms[6];
        uint32_t count = 0;
    };
    void text(Args& a, const char* value)
    {
        a.held[a.count].setCString(classic.get(), value, 10);
        a.atoms[a.count] = a.held[a.count].atom();
        ++a.count;
    }
    void value(Args& a, ScriptAtom atom)
    {
        a.held[a.count] = atom;
        a.atoms[a.count] = atom;
        ++a.count;
    }
    void number(Args& a, double n)
    {
        a.held[a.count].setDouble(n, classic.get());
        a.atoms[a.count] = a.held[a.count].atom();
        ++a.count;
    }
    // The list is left as it was, so one Args can be sent several times while the stream or an
    // object in it changes.
    bool command(Args& a) { return stream->playOnNullConnection(nullptr, a.atoms, a.count); }
    bool play(const char* name)
    {
        Args a;
        text(a, "play");
        // The responder slot has to be filled even when unused; otherwise the name would be taken
        // from the wrong position.
        value(a, ScriptAtom::undefined());
        text(a, name);
        return command(a);
    }
    RecordingStream* stream = nullptr;
};

TEST_F(FileSourceCommandsTest, PlayOfAUrlStartsADownloadWithTheResetFlagsRequestFlags)
{
    // Leaving out the reset argument acts like reset 1. Only an explicit 0 adds the bit 0x8000,
    // turning 0x4000 into 0xC000.
    const struct {
        const char* name;
        bool hasFlag;
        double flag;
        uint32_t requestFlags;
    } rows[] = {
        {"no reset argument", false, 0, 0x4000},
        {"reset 1", true, 1, 0x4000},
        {"reset 0", true, 0, 0xC000},
    };
    for (const auto& row : rows) {
        // The same stream plays again in each row, so the queue is emptied to let the count of one
        // hold for this row alone.
        files->requests.clear();
        Args a;
        text(a, "PLAY");  // names compare without letter case
        value(a, ScriptAtom::undefined());
        text(a, "http://127.0.0.1:8080/clip.mp4");
        if (row.hasFlag)
            number(a, row.flag);
        // Set beforehand to show that a new play ends a pause.
        stream->paused = 1;
        EXPECT_TRUE(command(a)) << row.name;
        ASSERT_EQ(files->requests.size(), 1u) << row.name;
        EXPECT_EQ(files->requests[0].url, "http://127.0.0.1:8080/clip.mp4");
        EXPECT_EQ(files->requests[0].flags, row.requestFlags) << row.name;
        ASSERT_NE(stream->fileSource, nullptr);
        EXPECT_TRUE(stream->fileSource->currentFlags() & FileStream::openRequested);
        EXPECT_EQ(stream->paused, 0);
        EXPECT_EQ(stream->mode, NetStream::kModePlaying);
    }
}

TEST_F(FileSourceCommandsTest, RefusedNamesAndRequestsLoadNothing)
{
    // The prefix is refused in any letter case. The file source is already made by then, but it is
    // never asked to open anything, and script hears no status.
    EXPECT_FALSE(play("AsFunction:doSomething"));
    EXPECT_TRUE(files->requests.empty());
    ASSERT_NE(stream->fileSource, nullptr);
    EXPECT_FALSE(stream->fileSource->currentFlags() & FileStream::openRequested);
    EXPECT_TRUE(stream->statuses.empty());

    files->allowRequests = false;
    // Reset so that the 1 below can only come from the refused play: the mark is set even though
    // the request check fails and nothing is queued.
    stream->playRequested = 0;
    EXPECT_FALSE(play("http://127.0.0.1/refused.flv"));
    EXPECT_TRUE(files->requests.empty());
    EXPECT_EQ(stream->playRequested, 1);
    EXPECT_TRUE(stream->statuses.empty());
}

TEST_F(FileSourceCommandsTest, PlayOfALocalFileRaisesTheBufferTimeAndPlaysWithoutARequest)
{
    Bytes file = flvHeader();
    addTag(file, 9, 0, sorensonKey(1));
    const std::string path = saved("local.flv", file);
    // Starts below the minimum for local files. The play must raise both the stream's value and
    // the playback queue's copy, which would otherwise disagree.
    stream->bufferTimeMs = 100;
    EXPECT_TRUE(play(("file://" + path).c_str()));
    EXPECT_EQ(stream->bufferTimeMs, stream->localMinBufferTimeMs);
    EXPECT_EQ(stream->playback.bufferTimeMs, stream->localMinBufferTimeMs);
    EXPECT_TRUE(files->requests.empty());
    FileStream* source = stream->fileSource;
    ASSERT_NE(source, nullptr);
    // The wait makes no call that advances the file, so the flag is set by the source's own
    // worker. The deadline turns a stuck worker into a failed check instead of a hang.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(source->currentFlags() & FileStream::playStarted) && std::chrono::steady_clock::now() < end)
        std::this_thread::yield();
    // Runs on this thread and has to come before the check, which expects the start status exactly
    // once.
    source->service();
    EXPECT_EQ(stream->codes(), std::vector<std::string>{"NetStream.Play.Start"});
    // A new play ends the previous file first.
    EXPECT_TRUE(play("http://127.0.0.1/next.flv"));
    EXPECT_NE(stream->fileSource, nullptr);
    stream->stopFileSource();
    EXPECT_EQ(stream->fileSource, nullptr);
}

TEST_F(FileSourceCommandsTest, Play2AndLoadMetadataPlayOnlyANamedStream)
{
    for (const char* name : {"play2", "loadMetadata"}) {
        files->requests.clear();
        // Drops the source left by the previous name, so the null checks below speak only about
        // this command.
        stream->stopFileSource();
        ScriptObject* options = classic->keep(classic->newScriptObject(0));
        Args a;
        text(a, name);
        value(a, ScriptAtom::undefined());
        value(a, ScriptAtom::object(options));
        EXPECT_FALSE(command(a)) << name;
        EXPECT_EQ(stream->fileSource, nullptr) << name;
        // A null name is treated like a missing one: the command fails and no file source is made.
        options->setVariableByCString("streamName", ScriptAtom::null(), 0);
        EXPECT_FALSE(command(a)) << name;
        EXPECT_EQ(stream->fileSource, nullptr) << name;
        RCScriptAtom streamName;
        streamName.setCString(classic.get(), "http://127.0.0.1/named.flv", 10);
        options->setVariableByCString("streamName", streamName.atom(), 0);
        // The same argument list is sent a third time. Only the property on the options object has
        // changed, so the name is read when the command runs.
        EXPECT_TRUE(command(a)) << name;
        ASSERT_EQ(files->requests.size(), 1u) << name;
        EXPECT_EQ(files->requests[0].url, "http://127.0.0.1/named.flv");
    }
}

TEST_F(FileSourceCommandsTest, PlayOfNullNeedsVersionTenAndAScriptObject)
{
    Args a;
    text(a, "play");
    value(a, ScriptAtom::undefined());
    value(a, ScriptAtom::null());
    classic->rootVersion = 9;
    // Below version 10 the command is turned down before it touches the stream, so the mode stays
    // idle. At version 10 it also returns false, but the mode has moved to playing.
    EXPECT_FALSE(command(a));
    EXPECT_EQ(stream->mode, NetStream::kModeIdle);
    classic->rootVersion = 10;
    EXPECT_FALSE(command(a));
    // A plain stream has no script object: no data generation starts.
    EXPECT_EQ(stream->dataGenerationMode, 0);
    EXPECT_EQ(stream->fileSource, nullptr);
    EXPECT_EQ(stream->mode, NetStream::kModePlaying);
}

TEST_F(FileSourceCommandsTest, SeekRules)
{
    EXPECT_TRUE(play("http://127.0.0.1/seek.flv"));
    FileStream* source = stream->fileSource;
    ASSERT_NE(source, nullptr);
    // Takes back the flag that play set, so the seeks below meet a source with no open request
    // outstanding.
    source->clearFlags(FileStream::openRequested);
    Args negative;
    text(negative, "seek");
    value(negative, ScriptAtom::undefined());
    number(negative, -1);
    // Zeroed first, so the check shows that a negative target is ignored entirely: no pending seek
    // and no allowed jump in time.
    stream->timeMayJump = 0;
    command(negative);
    EXPECT_FALSE(source->currentFlags() & FileStream::seekPending);
    EXPECT_EQ(stream->timeMayJump, 0);
    Args target;
    text(target, "seek");
    value(target, ScriptAtom::undefined());
    number(target, 2500.6);
    command(target);
    EXPECT_TRUE(source->currentFlags() & FileStream::seekPending);
    // The target is rounded to whole milliseconds, not cut: 2500.6 becomes 2501.
    EXPECT_EQ(source->seekTime, 2501);
    EXPECT_EQ(source->seekClockPending.load(), 1);
    EXPECT_EQ(stream->timeMayJump, 1);

    // In data generation mode even seek(-1) is announced, in seconds.
    stream->stopFileSource();
    // Set after the file source is stopped, so the seek is handled by data generation and not by a
    // file.
    stream->dataGenerationMode = 1;
    command(negative);
    ASSERT_FALSE(stream->statuses.empty());
    EXPECT_EQ(stream->statuses.back().code, "NetStream.Seek.Notify");
    // The target of -1 ms is divided by 1000, and the recording stream formats the first named
    // value as name=value, giving seekPoint=-0.001.
    EXPECT_EQ(stream->statuses.back().details, "seekPoint=-0.001");
    EXPECT_TRUE(stream->byteInput.failed);
    EXPECT_EQ(stream->byteInput.seekFramePending, 1);
}

TEST_F(FileSourceCommandsTest, PauseTogglesUnlessTheFlagMatches)
{
    EXPECT_TRUE(play("http://127.0.0.1/pause.flv"));
    stream->dataGenerationMode = 1;
    // A negative flag leaves the argument out, which is the toggling form; 0 and 1 pass a boolean.
    // Each call must allow a time jump, even when the paused state doesn't change.
    auto pause = [&](int flag) {
        Args a;
        text(a, "pause");
        value(a, ScriptAtom::undefined());
        if (flag >= 0)
            value(a, ScriptAtom::boolean(flag != 0));
        stream->timeMayJump = 0;
        command(a);
        EXPECT_EQ(stream->timeMayJump, 1);
    };
    pause(1);
    EXPECT_EQ(stream->paused, 1);
    pause(1);  // already paused: no change
    EXPECT_EQ(stream->paused, 1);
    pause(-1);  // no flag: toggles
    EXPECT_EQ(stream->paused, 0);
    pause(0);
    EXPECT_EQ(stream->paused, 0);
    // There is one notice per command, not per change: the second pause(1) and the final pause(0)
    // change nothing but are still announced.
    const std::vector<std::string> expected = {"NetStream.Pause.Notify", "NetStream.Pause.Notify",
                                               "NetStream.Unpause.Notify", "NetStream.Unpause.Notify"};
    EXPECT_EQ(stream->codes(), expected);
    EXPECT_EQ(stream->descriptions,
              (std::vector<std::string>{"Pausing", "Pausing", "Unpausing", "Unpausing"}));
}

}  // namespace
