// A classic movie publishes its camera and microphone to a real server and
// watches what the server sends back on a second connection: nginx with
// its RTMP module on loopback (skipped with a message when it is missing),
// an application "live". The movie, in a headless core player with the
// synthetic camera and the null audio backend's synthetic microphone, makes
// its NetConnections through the classic globals and its streams through
// row 2101, publishes "cam" and attaches the Camera of row 2102; a stream
// of the second connection plays "cam" into the movie's classic Video
// object, where the counter the camera draws into each frame arrives in
// order and within a second. The frames are paced in real time (the
// network's pace) with the player's clock following; then the Microphone
// of row 2104 joins and its sound reaches the second connection too. The
// waits for the server are bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "media/capture/camera/CoreCamera.h"
#include "media/streams/NetStream.h"
#include "net/rtmp/ChunkWire.h"
#include "net/rtmp/NetConnection.h"
#include "net/rtmp/RtmpPlayerServices.h"
#include "player/display/node/SObjectExtension.h"
#include "media/streams/video/YUVImage.h"
#include "render/software/BitmapKinds.h"
#include "render/software/SBitmapCore.h"
#include "render/software/VideoDecompressor.h"
#include "tests/media/capture/camera/PlayerCamerasFixture.h"
#include "tests/net/rtmp/NginxTestServer.h"
#include "tests/player/core/classic/ClassicClipMovie.h"
#include "tests/support/net/HostRtmpSocket.h"

namespace camera_publish_movie_test {

using camera_fixture::SyntheticCameraSource;

std::unique_ptr<RtmpSocket> hostSocket()
{
    return std::make_unique<testsupport::HostRtmpSocket>(testsupport::HostRtmpSocket::Options {});
}

class CameraPublishMovieTest : public ClassicClipMovieTest {
protected:
    void SetUp() override
    {
        RtmpPlayerServices::setSocketMaker(&hostSocket);
        ASSERT_NO_FATAL_FAILURE(ClassicClipMovieTest::SetUp());
        if (!rtmptest::serverAvailable())
            GTEST_SKIP() << "nginx with libnginx-mod-rtmp is not installed";
        ASSERT_TRUE(server.start() && rtmptest::awaitListening(server.port)) << "nginx not listening";
    }
    void TearDown() override
    {
        ClassicClipMovieTest::TearDown();
        cameras.reset();
        RtmpPlayerServices::setSocketMaker(nullptr);
    }
    bool usesMemoryStage() const override { return false; }

    // An onStatus handler recording the codes.
    ScriptObject* recorder(std::vector<std::string>* into)
    {
        return function([this, into](NativeCallInfo& c) {
            into->push_back(c.argc ? text(get(c.argv[0].toScriptObject(), "code")) : "<none>");
            return ScriptAtom::undefined();
        });
    }
    // The player plays frames on the manual clock (a camera frame passes
    // first when asked) until the condition holds or the real-time bound
    // is up; the network threads get a moment each round.
    template <class Condition>
    bool playUntil(Condition condition, uint64_t cameraMs = 0, int milliseconds = 15000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            if (cameraMs)
                cameras->step(player.get(), 0, cameraMs);
            coreplayer_test::tickOneFrame(player.get(), clock);
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        return true;
    }
    static bool heard(const std::vector<std::string>& codes, const char* code)
    {
        return std::find(codes.begin(), codes.end(), code) != codes.end();
    }
    // new NetConnection() connected to the server's "live", in the side in use.
    ScriptObject* connectLive(std::vector<std::string>* codes)
    {
        ScriptObject* nc = construct(get(global, "NetConnection"), {}).toScriptObject();
        if (!nc)
            return nullptr;
        nc->setSecurityContext(own);
        set(nc, "onStatus", ScriptAtom::object(recorder(codes)));
        const std::string uri = "rtmp://127.0.0.1:" + std::to_string(server.port) + "/live";
        invoke(nc, "connect", {str(uri.c_str())});
        return nc;
    }
    // The classic class's "new NetStream(nc)" and its createStream: the
    // object; its stream once the server's id arrived.
    ScriptObject* newStream(ScriptObject* nc, std::vector<std::string>* codes)
    {
        ScriptObject* object = newObject();
        object->setSecurityContext(own);
        set(object, "onStatus", ScriptAtom::object(recorder(codes)));
        native(2101, NetStream::kConstructor, nullptr, {ScriptAtom::object(object), ScriptAtom::object(nc)});
        ScriptObject* responder = newObject();
        const ScriptAtom reply = asNative(2101, NetStream::kCreateStreamReply);
        set(responder, "onResult", ScriptAtom::object(function([this, object, reply](NativeCallInfo& c) {
                call(reply, nullptr, {ScriptAtom::object(object), c.argc ? c.argv[0] : ScriptAtom::undefined()});
                return ScriptAtom::undefined();
            })));
        invoke(nc, "call", {str("createStream"), ScriptAtom::object(responder)});
        return object;
    }
    static NetStream* streamOf(ScriptObject* object)
    {
        return object && object->info() ? reinterpret_cast<NetStream*>(object->info()->nativeData) : nullptr;
    }
    void command(ScriptObject* object, const char* name, std::vector<ScriptAtom> values)
    {
        std::vector<ScriptAtom> args {ScriptAtom::object(object), str(name), ScriptAtom::null()};
        args.insert(args.end(), values.begin(), values.end());
        native(2101, NetStream::kCommand, nullptr, args);
    }
    // The counter the stream's last decoded picture shows, or -1: read
    // from the node's 32-bit bitmap when the decoder wrote into it, else
    // from the brightness of the decoder's own picture (the node then
    // shows it as a video surface).
    static int32_t counterShown(SObject* node, NetStream* stream)
    {
        SBitmapCore* bitmap = node ? node->ext().ownedBitmap : nullptr;
        if (bitmap && bitmap->kind == kArgb32 && bitmap->pixels) {
            bitmap->lockBits(false);
            const int32_t counter = host::SyntheticVideoInput::readCounter(bitmap->lockedPixels, bitmap->m_width,
                                                                           bitmap->m_height, bitmap->rowBytes);
            bitmap->unlockBits();
            return counter;
        }
        const YUVImage* image = stream && stream->decompressor ? stream->decompressor->getDecodedImage() : nullptr;
        if (!image || !image->planes || !image->planes[YUVImage::kY] || image->width <= 0 || image->height <= 0)
            return -1;
        // The decoder's own rows, as a display draws them.
        std::vector<uint8_t> grey(static_cast<size_t>(image->width) * image->height * 4, 0xFF);
        for (int32_t y = 0; y < image->height; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(&grey[static_cast<size_t>(y) * image->width * 4]);
            if (!stream->decompressor->fetchFrameRow(0, y << 16, image->width, row))
                return -1;
        }
        return host::SyntheticVideoInput::readCounter(grey.data(), image->width, image->height, image->width * 4);
    }

    // A camera of unknown position, as every V4L2 camera: no mirroring.
    static camera_fixture::DeviceSpec linuxCamera()
    {
        camera_fixture::DeviceSpec spec;
        spec.position = host::CameraPosition::Unspecified;
        return spec;
    }
    std::unique_ptr<SyntheticCameraSource> cameras {
        std::make_unique<SyntheticCameraSource>(std::vector<camera_fixture::DeviceSpec> {linuxCamera()}, false)};
    rtmptest::NginxServer server;
};

TEST_F(CameraPublishMovieTest, TheCameraCounterComesBackInOrderIntoTheMoviesVideo)
{
    // The publishing movie: camera, microphone, connection, stream.
    const ScriptAtom cam = native(2102, 200, nullptr, {});
    ASSERT_TRUE(cam.isObject());
    native(2102, 0, cam.objectValue(), {i(640), i(480), i(15)});
    native(2102, 1, cam.objectValue(), {i(0), i(80)});
    const ScriptAtom mic = native(2104, 200, nullptr, {});
    ASSERT_TRUE(mic.isObject()) << "the null backend's synthetic microphone";
    std::vector<std::string> publishingConnection;
    ScriptObject* nc = connectLive(&publishingConnection);
    ASSERT_NE(nc, nullptr);
    ASSERT_TRUE(playUntil([&] { return !publishingConnection.empty(); }));
    ASSERT_EQ(publishingConnection.front(), "NetConnection.Connect.Success");
    std::vector<std::string> publishCodes;
    ScriptObject* publisherObject = newStream(nc, &publishCodes);
    ASSERT_TRUE(playUntil([&] { return streamOf(publisherObject) && streamOf(publisherObject)->streamId() != 0; }));
    NetStream* publisher = streamOf(publisherObject);

    // The watching connection: a stream that plays "cam" into the Video
    // object before anything is published (so the server sends from the
    // first key frame).
    std::vector<std::string> watchingConnection;
    std::vector<std::string> playCodes;
    ScriptObject* watchingNc = connectLive(&watchingConnection);
    ASSERT_NE(watchingNc, nullptr);
    ASSERT_TRUE(playUntil([&] { return !watchingConnection.empty(); }));
    ASSERT_EQ(watchingConnection.front(), "NetConnection.Connect.Success");
    ScriptObject* viewerObject = newStream(watchingNc, &playCodes);
    ASSERT_TRUE(playUntil([&] { return streamOf(viewerObject) && streamOf(viewerObject)->streamId() != 0; }));
    SObject* video = named("vid");
    ScriptObject* videoObject = video ? player->ensureTimelineScriptObject(video->thread.value()) : nullptr;
    ASSERT_NE(videoObject, nullptr);
    videoObject->setKind(kClassicVideoKind);
    native(667, 1, videoObject, {ScriptAtom::object(viewerObject)});
    EXPECT_EQ(video->thread.value()->m_videoSource, static_cast<VideoConsumerThreadList*>(streamOf(viewerObject)));
    command(viewerObject, "play", {str("cam")});
    ASSERT_TRUE(playUntil([&] { return heard(playCodes, "NetStream.Play.Start"); }))
        << ::testing::PrintToString(playCodes);

    command(publisherObject, "publish", {str("cam"), str("live")});
    ASSERT_TRUE(playUntil([&] { return heard(publishCodes, "NetStream.Publish.Start"); }))
        << ::testing::PrintToString(publishCodes);
    native(2101, NetStream::kAttachVideo, publisherObject, {cam});
    ASSERT_NE(publisher->camera, nullptr) << "the stream is listed with its camera";

    // 90 camera frames at the camera's pace in real time (6 s at 15 fps,
    // shortened from a minute): each round a frame is captured and
    // published, the player plays one frame, and the counter the Video
    // object shows is noted with how many frames the camera had made by
    // then.
    struct Seen {
        int32_t counter;
        int64_t made;
    };
    std::vector<Seen> seen;
    host::SyntheticVideoInput* input = SyntheticCameraSource::input(player.get(), 0);
    ASSERT_NE(input, nullptr);
    NetStream* viewer = streamOf(viewerObject);
    constexpr int kFrames = 90;
    constexpr auto kFramePeriod = std::chrono::milliseconds(67);
    auto next = std::chrono::steady_clock::now();
    for (int n = 0; n < kFrames; ++n) {
        next += kFramePeriod;
        // The player's clock (which stamps the frames) keeps the camera's
        // and the network's pace.
        cameras->step(player.get(), 0, 67);
        clock.advanceMilliseconds(67);
        CorePlayer::tick(player.get(), true);
        std::this_thread::sleep_until(next);
        const int32_t counter = counterShown(video, viewer);
        if (counter >= 0 && (seen.empty() || counter != seen.back().counter))
            seen.push_back({counter, static_cast<int64_t>(input->framesDelivered())});
    }
    std::string shown;
    for (const Seen& s : seen)
        shown += std::to_string(s.counter) + "@" + std::to_string(s.made) + " ";
    shown += "; published " + std::to_string(publisher->frameCount) + " made " +
             std::to_string(input->framesDelivered());
    RecordProperty("counters", shown);
    ASSERT_GE(seen.size(), static_cast<size_t>(kFrames * 2 / 3)) << shown;
    for (size_t n = 1; n < seen.size(); ++n)
        EXPECT_GT(seen[n].counter, seen[n - 1].counter) << "frame " << n << " out of order: " << shown;
    // The picture shown is never more than 1 s (15 frames) behind the camera.
    for (const Seen& s : seen)
        EXPECT_LE(s.made - s.counter, 15) << shown;
    // Every published frame reached the watching stream, but those still
    // on their way; the microphone's sound came along.
    {
        rtmpwire::SectionScope hold(viewer->statisticsLock);
        EXPECT_GE(viewer->statistics[NetStream::kStatVideoMessages].sampleCount + 15, publisher->frameCount);
    }

    // Then the microphone too: its sound reaches a stream of the watching
    // connection while the camera goes on. (The Video object's stream is
    // checked on pictures alone: with the null audio backend no output
    // plays the sound, whose clock would then hold its pictures back.)
    native(2101, NetStream::kAttachAudio, publisherObject, {mic});
    std::vector<std::string> listenCodes;
    ScriptObject* listenerObject = newStream(watchingNc, &listenCodes);
    ASSERT_TRUE(playUntil([&] { return streamOf(listenerObject) && streamOf(listenerObject)->streamId() != 0; }));
    command(listenerObject, "play", {str("cam")});
    NetStream* listener = streamOf(listenerObject);
    const uint32_t framesBefore = publisher->frameCount;
    EXPECT_TRUE(playUntil(
        [&] {
            rtmpwire::SectionScope hold(listener->statisticsLock);
            return listener->statistics[NetStream::kStatAudioBytes].totalBytes > 0 &&
                   listener->statistics[NetStream::kStatVideoMessages].sampleCount > 5;
        },
        67))
        << "no sound and pictures arrived";
    EXPECT_GT(publisher->frameCount, framesBefore + 5);
    EXPECT_GE(publisher->frameCount, static_cast<uint32_t>(kFrames - 2)) << "frames counted as published";
    EXPECT_EQ(publisher->droppedFrameCount(), 0);
    CoreCamera* core = SyntheticCameraSource::core(player.get(), 0);
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(core->width, 640);
    EXPECT_TRUE(core->capturing);

    // The watching stream goes while the Video object still shows it: the
    // object's source is cleared and the next frames draw nothing from it.
    delete viewer;
    EXPECT_EQ(video->thread.value()->m_videoSource, nullptr);
    EXPECT_EQ(viewerObject->info() ? viewerObject->info()->nativeData : 0u, 0u);
    playUntil([] { return false; }, 67, 200);

    // Detaching the camera lets it go.
    native(2101, NetStream::kAttachVideo, publisherObject, {ScriptAtom::null()});
    EXPECT_EQ(publisher->camera, nullptr);
    playUntil([] { return false; }, 67, 100);
    EXPECT_FALSE(core->capturing) << "no display and no stream: the camera stops";
}

}  // namespace camera_publish_movie_test
