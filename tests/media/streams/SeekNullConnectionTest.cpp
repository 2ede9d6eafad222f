// A recorded FLV (ffmpeg, 20 s, a key frame every 2 s) on a connection made
// to null, with a back-buffer time of 30 s and in-buffer seek asked for: the
// stream reads through a file source, so it keeps no back buffer, a frame
// step finds nothing to step over, and every seek is the file source's: its
// worker restarts at a key frame of the file near the target. Skipped with a
// message when ffmpeg is missing.
#include "FileSourceFixture.h"
#include "player/classic/model/RCScriptAtom.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <unistd.h>

using namespace filesourcetest;

namespace {

class SeekNullConnectionTest : public FileSourceTest {
protected:
    // Method 202's arguments on a connection made to null: name, responder,
    // then the value.
    bool run(const char* name, ScriptAtom value)
    {
        RCScriptAtom held[2];
        held[0].setCString(classic.get(), name, 11);
        held[1] = value;
        ScriptAtom args[3] = {held[0].atom(), ScriptAtom::undefined(), held[1].atom()};
        return stream->playOnNullConnection(nullptr, args, 3);
    }
    // The player's tick: the file source's service, then every due message
    // played (into the back buffer when the stream keeps one).
    void tick()
    {
        stream->serviceFileSource();
        StreamPlaybackQueue& queue = stream->playback;
        while (WKMessage* head = queue.lists[WKMessage::kKindVideo].head) {
            videoSeen.push_back({head->timestamp(), head->dataSize() ? head->data()[0] : uint8_t(0)});
            WKMessage* taken = queue.takeMessage(WKMessage::kKindVideo);
            stream->addToBackBufferIfPossible(taken, false);
            deleteMessage(taken);
        }
        for (int kind : {WKMessage::kKindAudio, WKMessage::kKindData}) {
            while (queue.lists[kind].head)
                queue.popHead(kind);
        }
    }
    bool tickUntil(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end) {
            tick();
            if (done())
                return true;
            std::this_thread::yield();
        }
        return false;
    }
    bool heard(const char* code)
    {
        const std::vector<std::string> codes = stream->codes();
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    }
    RecordingStream* stream = nullptr;
    std::vector<std::pair<uint32_t, uint8_t>> videoSeen;
};

TEST_F(SeekNullConnectionTest, SeeksAndStepsOfAFileAreTheFileSourcesWork)
{
    constexpr const char* kFfmpeg = "/usr/bin/ffmpeg";
    if (::access(kFfmpeg, X_OK) != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    const std::string line = "cd '" + folder.path() + "' && " + kFfmpeg +
                             " -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i "
                             "sine=frequency=440 -t 20 -c:v flv -g 50 -c:a libmp3lame -ar 44100 clip.flv";
    ASSERT_EQ(std::system(line.c_str()), 0);
    classic->rootVersion = 11;
    files->version = 11;
    stream = newRecordingStream();
    stream->backBufferTimeMs = 30000;
    stream->setInBufferSeek(true);
    RCScriptAtom url;
    url.setCString(classic.get(), ("file://" + folder.file("clip.flv")).c_str(), 11);
    ASSERT_TRUE(run("play", url.atom()));
    ASSERT_TRUE(tickUntil([&] { return !videoSeen.empty() && videoSeen.back().first >= 15000; }));
    std::vector<uint32_t> keys;
    for (const auto& [time, first] : videoSeen) {
        if (first >> 4 == 1)
            keys.push_back(time);
    }
    ASSERT_GE(keys.size(), 7u);

    // A file source rules out the back buffer.
    EXPECT_FALSE(stream->inBufferSeekPossible());
    EXPECT_FALSE(stream->backBufferUsable());
    for (const StreamMessageList& list : stream->playback.backLists)
        EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(stream->playback.firstBackBufferMessage(), nullptr);

    // A step has nothing to step over.
    const uint32_t seekTime = stream->seekTimeMs;
    for (int64_t frames : {int64_t{-10}, int64_t{10}}) {
        stream->step(frames, nullptr, 0);
        EXPECT_EQ(stream->playback.stepNotifyPending, 0) << frames;
        EXPECT_EQ(stream->seekTimeMs, seekTime) << frames;
    }

    // seek(5): the worker reads the file again from the key frame at 4 s.
    EXPECT_FALSE(stream->seekInBuffer(5000, nullptr, 0, false, false));
    videoSeen.clear();
    RCScriptAtom target;
    target.setDouble(5000, classic.get());
    run("seek", target.atom());
    ASSERT_TRUE(tickUntil([&] { return heard("NetStream.Seek.Notify") && !videoSeen.empty(); }))
        << ::testing::PrintToString(stream->codes());
    EXPECT_EQ(videoSeen.front().second >> 4, 1) << "a key frame";
    // One of the file's key frames, within a group of pictures of the
    // target (where the file source's own seek rule puts it).
    EXPECT_NE(std::find(keys.begin(), keys.end(), videoSeen.front().first), keys.end()) << videoSeen.front().first;
    EXPECT_NEAR(double(videoSeen.front().first), 5000.0, 2000.0);
    EXPECT_EQ(stream->playback.seekNotifyPending, 0) << "no in-buffer seek was noted";
}

}  // namespace
