// A classic movie shows a stream on the canvas: its one frame places a
// 160 x 120 video character at the stage's top left, the movie attaches a
// NetStream of a connection made to null to it (the classic Video natives,
// row 667), and the headless core player ticks on its manual clock while
// its rasteriser draws the main display list into a memory canvas. ffmpeg
// writes a Sorenson and MP3 FLV of the test pattern (a counter and a moving
// bar: every frame looks different) at test time; played from a temporary
// folder its frames appear on the canvas one after another between
// "NetStream.Play.Start" and "NetStream.Play.Stop", and the same bytes
// appended in data generation mode (as a script stream appends them, in
// random pieces between ticks) draw the same pictures. Skipped with a message when ffmpeg is missing.
#include "tests/media/streams/ClassicStreamMovie.h"

#include "host/audio/NullAudioOutput.h"
#include "player/core/classic/ClassicClipNatives.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/display/node/SObject.h"
#include "player/swf/SCharacter.h"
#include "tests/media/streams/files/TempFolder.h"
#include "tests/support/coreplayer/MovieCanvas.h"
#include "tests/support/swf/SwfSoundTags.h"

#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <thread>

namespace {

constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 120;
constexpr int kFramesPerSecond = 15;
constexpr int kSeconds = 4;

class StreamCanvasMovieTest : public ClassicVideoMovieTest {
protected:
    StreamCanvasMovieTest() : ClassicVideoMovieTest(kWidth, kHeight, 0x1800, false) {}
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ClassicVideoMovieTest::SetUp());
        ASSERT_TRUE(folder.valid());
    }
    // A local movie, which may play the local clip beside it.
    std::string movieUrl() const override { return "file://" + folder.file("movie.swf"); }

    bool encode()
    {
        if (::access("/usr/bin/ffmpeg", X_OK) != 0)
            return false;
        const std::string line = "cd '" + folder.path() + "' && /usr/bin/ffmpeg -nostdin -v error -y -f lavfi -i "
                                 "testsrc=size=160x120:rate=" + std::to_string(kFramesPerSecond) +
                                 " -f lavfi -i sine=frequency=440 -t " + std::to_string(kSeconds) +
                                 " -c:v flv -g 15 -c:a libmp3lame -ar 44100 clip.flv";
        if (std::system(line.c_str()) != 0)
            return false;
        std::ifstream in(folder.file("clip.flv"), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        return bytes.size() > 1000;
    }
    // A stream of its own, attached to the movie's video.
    NetStream* attachedStream(ScriptObject** object)
    {
        NetStream* stream = newNullStream(object);
        if (!stream)
            return nullptr;
        recordHandler(*object, "onMetaData");
        native(667, 1, video, {ScriptAtom::object(*object)});
        return stream;
    }
    // One tick of the movie, and the picture it left on the canvas counted
    // when it differs from the last one.
    void tickAndLook()
    {
        coreplayer_test::tickOneFrame(player.get(), clock);
        // The device plays as much sound as the frame's time.
        heardMs += player->framePeriodMs();
        for (int played = 0; device && device->isOpen() && played < 64 &&
                             device->framesPlayed() * 1000.0 / device->format().sampleRate < heardMs;
             ++played)
            device->playBuffers(1);
        const uint64_t picture = canvas.canvas()->hashCrop(0, 0, kWidth, kHeight);
        if (picture != blank && (pictures.empty() || picture != pictures.back())) {
            pictures.push_back(picture);
        }
    }
    // Ticks (with the wall clock's time for the file worker) until done
    // holds; false after 30 s.
    bool tickUntil(const std::function<bool()>& done)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            tickAndLook();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    double heardMs = 0;
    streamfiles::TempFolder folder;
    std::vector<uint8_t> bytes;
    uint64_t blank = 0;
    std::vector<uint64_t> pictures;
};

// The Video's attach (method 1) of a NetStream object makes the stream
// feed the display object and names the stream in its source field; a
// second stream takes its place, and a value that is no object detaches.
TEST_F(StreamCanvasMovieTest, AttachingStreamsToTheVideoKeepsItsSourceField)
{
    ScriptThread* shown = node->thread.value();
    ScriptObject* firstObject = nullptr;
    NetStream* first = attachedStream(&firstObject);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(shown->m_videoSource, static_cast<VideoConsumerThreadList*>(first));
    EXPECT_EQ(first->videoConsumerCount(), 1);
    native(667, 1, video, {ScriptAtom::object(firstObject)});
    EXPECT_EQ(first->videoConsumerCount(), 1) << "the same source again changes nothing";

    ScriptObject* secondObject = nullptr;
    NetStream* second = attachedStream(&secondObject);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(shown->m_videoSource, static_cast<VideoConsumerThreadList*>(second));
    EXPECT_EQ(first->videoConsumerCount(), 0);
    EXPECT_EQ(second->videoConsumerCount(), 1);

    for (const ScriptAtom detach : {ScriptAtom::null(), i(3), str("stream")}) {
        native(667, 1, video, {ScriptAtom::object(secondObject)});
        ASSERT_EQ(shown->m_videoSource, static_cast<VideoConsumerThreadList*>(second));
        native(667, 1, video, {detach});
        EXPECT_EQ(shown->m_videoSource, nullptr) << text(detach);
        EXPECT_EQ(second->videoConsumerCount(), 0) << text(detach);
    }
    // No argument: nothing happens.
    native(667, 1, video, {ScriptAtom::object(firstObject)});
    native(667, 1, video, {});
    EXPECT_EQ(shown->m_videoSource, static_cast<VideoConsumerThreadList*>(first));
}

TEST_F(StreamCanvasMovieTest, AnFlvFromAFolderDrawsItsFramesAndStopsAndAppendedBytesDrawTheSame)
{
    if (!encode())
        GTEST_SKIP() << "ffmpeg is not installed or wrote no clip";
    blank = canvas.canvas()->hashCrop(0, 0, kWidth, kHeight);
    const uint64_t blankRight = canvas.canvas()->hashCrop(kWidth / 2 + 1, 0, kWidth / 2 - 1, kHeight);
    const uint64_t blankBottom = canvas.canvas()->hashCrop(0, kHeight / 2 + 1, kWidth, kHeight / 2 - 1);
    const uint64_t blankQuarter = canvas.canvas()->hashCrop(0, 0, kWidth / 2, kHeight / 2);
    constexpr size_t kFrames = kFramesPerSecond * kSeconds;

    ScriptObject* object = nullptr;
    NetStream* stream = attachedStream(&object);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(node->thread.value()->m_videoSource, static_cast<VideoConsumerThreadList*>(stream));
    command(object, "play", {str(("file://" + folder.file("clip.flv")).c_str())});
    ASSERT_TRUE(tickUntil([&] { return heard("NetStream.Play.Stop"); })) << ::testing::PrintToString(codes);
    // The frames still queued at the end are shown.
    for (int k = 0; k < 10; ++k)
        tickAndLook();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), "onStatus NetStream.Play.Start");
    // The metadata comes once, before the stop (before or after the full
    // buffer, as the worker's reading and the ticks meet).
    EXPECT_EQ(std::count(events.begin(), events.end(), "onMetaData"), 1);
    const auto stop = std::find(events.begin(), events.end(), "onStatus NetStream.Play.Stop");
    ASSERT_NE(stop, events.end());
    EXPECT_LT(std::find(events.begin(), events.end(), "onMetaData"), stop);
    // The stop comes last; the buffer that runs dry with it may say so.
    // The MP3 decoder gives a frame once the next frame's header is in, so
    // the audio runs out a frame before the last video: the file's stream
    // then buffers again with its data complete, which it may tell as a
    // full buffer before the empty one.
    const std::vector<std::string> tail(stop + 1, events.end());
    const std::vector<std::vector<std::string>> tails = {
        {}, {"onStatus NetStream.Buffer.Empty"}, {"onStatus NetStream.Buffer.Full", "onStatus NetStream.Buffer.Empty"}};
    EXPECT_NE(std::find(tails.begin(), tails.end(), tail), tails.end()) << ::testing::PrintToString(events);
    EXPECT_LT(std::find(events.begin(), events.end(), "onStatus NetStream.Buffer.Full"),
              std::find(events.begin(), events.end(), "onStatus NetStream.Buffer.Flush"));
    // The data's end is announced once, and once more with the stop (the
    // movie is older than version 11).
    EXPECT_EQ(std::count(events.begin(), events.end(), "onStatus NetStream.Buffer.Flush"), 2);
    // Every frame of the clip was a picture of its own (of two frames due
    // in one tick only the later is drawn).
    const std::set<uint64_t> played(pictures.begin(), pictures.end());
    EXPECT_EQ(played.size(), pictures.size()) << "no picture came back";
    EXPECT_GE(pictures.size(), kFrames * 9 / 10);
    EXPECT_LE(pictures.size(), kFrames);

    // The same bytes appended in random pieces on a new stream in data
    // generation mode draw the same pictures.
    native(2101, NetStream::kClose, object, {});
    ScriptObject* appendedObject = nullptr;
    NetStream* appended = attachedStream(&appendedObject);
    ASSERT_NE(appended, nullptr);
    codes.clear();
    events.clear();
    const std::vector<uint64_t> fromFile = pictures;
    pictures.clear();
    // play(null) puts a script stream in data generation mode, and script
    // appends through the stream's appendBytes; a classic stream has no
    // script object, so the test sets the mode as the script side would.
    command(appendedObject, "play", {ScriptAtom::null()});
    appended->dataGenerationMode = 1;
    std::mt19937 random(195);
    for (size_t at = 0; at < bytes.size();) {
        const size_t n = std::min<size_t>(bytes.size() - at, 1 + random() % 8192);
        appended->appendBytes(bytes.data() + at, static_cast<uint32_t>(n));
        at += n;
        tickAndLook();
    }
    appended->appendBytesAction("endSequence");
    ASSERT_TRUE(tickUntil([&] { return heard("NetStream.Buffer.Flush") && heard("NetStream.Buffer.Empty"); }))
        << ::testing::PrintToString(codes);
    EXPECT_EQ(std::count(events.begin(), events.end(), "onMetaData"), 1);
    const std::set<uint64_t> shown(pictures.begin(), pictures.end());
    EXPECT_GE(pictures.size(), kFrames * 9 / 10);
    size_t same = 0;
    for (const uint64_t picture : pictures)
        same += played.count(picture);
    // The last frame shown at half size: the frame is stretched over the
    // node's bounds, and the canvas beyond them is the stage again.
    const uint64_t full = canvas.canvas()->hashCrop(0, 0, kWidth / 2, kHeight / 2);
    MATRIX half;
    matrixSetScale(0x8000, 0x8000, &half);
    // As a move does: the old place and the new one are redrawn.
    node->setDirty(SObject::Changed);
    node->setMatrix(half);
    node->setDirty(SObject::Changed);
    tickAndLook();
    EXPECT_EQ(canvas.canvas()->hashCrop(kWidth / 2 + 1, 0, kWidth / 2 - 1, kHeight), blankRight);
    EXPECT_EQ(canvas.canvas()->hashCrop(0, kHeight / 2 + 1, kWidth, kHeight / 2 - 1), blankBottom);
    const uint64_t shrunk = canvas.canvas()->hashCrop(0, 0, kWidth / 2, kHeight / 2);
    EXPECT_NE(shrunk, blankQuarter) << "the frame is drawn";
    EXPECT_NE(shrunk, full) << "the whole frame, not its top left quarter";

    // The pictures are the file's: a due inter frame dropped undecoded
    // would leave the frames after it drawn over the wrong picture.
    EXPECT_GE(same, pictures.size() * 9 / 10) << "pictures of the file's frames";

}

}  // namespace

namespace {

// The Video's clear (method 2) leaves the canvas blank while the stream is
// paused and shows no new frame, and the next frame the stream produces
// after it ends the request; the width and height (32, 34) are the decoded
// frame's, 0 before the first.
TEST_F(StreamCanvasMovieTest, ClearingThePictureBlanksTheVideoUntilTheStreamsNextFrame)
{
    if (!encode())
        GTEST_SKIP() << "ffmpeg is not installed or wrote no clip";
    blank = canvas.canvas()->hashCrop(0, 0, kWidth, kHeight);
    EXPECT_EQ(native(667, 32, video, {}).numberValue(), 0) << "no frame decoded yet";
    ScriptObject* object = nullptr;
    ASSERT_NE(attachedStream(&object), nullptr);
    command(object, "play", {str(("file://" + folder.file("clip.flv")).c_str())});
    ASSERT_TRUE(tickUntil([&] { return pictures.size() >= 5; })) << ::testing::PrintToString(codes);
    EXPECT_EQ(number(native(667, 32, video, {})), kWidth);
    EXPECT_EQ(number(native(667, 34, video, {})), kHeight);

    command(object, "pause", {ScriptAtom::boolean(true), num(0)});
    for (int k = 0; k < 5; ++k)
        tickAndLook();
    const uint64_t held = canvas.canvas()->hashCrop(0, 0, kWidth, kHeight);
    ASSERT_NE(held, blank);
    native(667, 2, video, {});
    EXPECT_EQ(node->ext().videoClearRequest, 1);
    for (int k = 0; k < 5; ++k) {
        tickAndLook();
        EXPECT_EQ(canvas.canvas()->hashCrop(0, 0, kWidth, kHeight), blank) << "tick " << k;
    }
    EXPECT_EQ(number(native(667, 32, video, {})), kWidth) << "the decoded size stays";

    command(object, "pause", {ScriptAtom::boolean(false), num(0)});
    ASSERT_TRUE(tickUntil([&] { return canvas.canvas()->hashCrop(0, 0, kWidth, kHeight) != blank; }));
    EXPECT_EQ(node->ext().videoClearRequest, 0);
    EXPECT_NE(canvas.canvas()->hashCrop(0, 0, kWidth, kHeight), held) << "a new frame, not the one cleared";
}

}  // namespace
