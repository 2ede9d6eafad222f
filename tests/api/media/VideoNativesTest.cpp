// Video as content makes and uses it, on a headless core player with the
// API block and the player's own stream and camera cores: the constructor's
// size rules by content version, the video character a script Video shows
// (shared by older content, one per Video from version 10), smoothing that
// never turns on and deblocking clamped to 0..7, the getters of a Video
// without a node; a NetStream on a connection made to null that plays an
// FLV ffmpeg wrote at test time (appended bytes) shows its frames in the
// Video, one stream feeding the Video attached last; the synthetic camera's
// counter shown in two Videos at once; clear blanks the picture until the
// next frame; attaching null detaches whatever feeds the Video.
#include "api/media/CameraObject.h"
#include "api/media/VideoDisplay.h"
#include "api/media/VideoObject.h"
#include "api/net/NetConnectionObject.h"
#include "api/net/NetStreamObject.h"
#include "tests/api/net/BridgeFixture.h"
#include "tests/media/capture/camera/PlayerCamerasFixture.h"
#include "tests/media/streams/files/TempFolder.h"

#include "media/capture/camera/CameraInstance.h"
#include "media/streams/NetStream.h"
#include "player/core/CorePlayer.h"
#include "player/display/node/SObjectExtension.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptThread.h"
#include "render/software/BitmapKinds.h"
#include "render/software/SBitmapCore.h"
#include "render/software/VideoDecompressor.h"
#include "vm/values/bytes/ByteArrayObject.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>
#include <string>
#include <vector>

namespace tolvane {
namespace video_natives_test {

using camera_fixture::SyntheticCameraSource;
using camera_fixture::SyntheticDevice;

constexpr int32_t kVideoClassId = 412;
constexpr const char* kFfmpeg = "/usr/bin/ffmpeg";

class VideoNativesTest : public BridgeFixture {
protected:
    void SetUp() override
    {
        BridgeFixture::SetUp();
        if (HasFatalFailure())
            return;
        // The player's own cores answer both native groups.
        AvmBridgeObject::installCoreDispatcher(AvmBridgeObject::kNetConnectionNatives, nullptr);
        AvmBridgeObject::installCoreDispatcher(AvmBridgeObject::kNetStreamNatives, nullptr);
        m_moviesRoot = std::make_unique<Krgc::GCRoot>(gc, &m_movies, sizeof m_movies);
        m_movies.root = new (gc) ScriptPlayer(player.get());
        ScriptThread::attachToPlayer(m_movies.root, player.get());
        m_movies.root->m_isAS3 = 1;
        player->setRootMovie(m_movies.root);
        setVersion(10);
        m_movies.code = movieCode(m_movies.root);
    }
    void TearDown() override
    {
        // A node gives its decoder's count back through its player: the
        // Videos' nodes, which the collector would take after the player
        // went, let their decoders go while it lives.
        for (VideoObject* video : m_videos) {
            if (SObject* node = video->node())
                node->setVideoDecompressor(nullptr);
        }
        m_videos.clear();
        if (player) {
            player->closeRtmpConnections();
            player->setRootMovie(nullptr);
        }
        m_movies = {};
        m_moviesRoot.reset();
        BridgeFixture::TearDown();
        cameras.reset();
    }

    // The content version the player answers (its root movie's).
    void setVersion(int version) { m_movies.root->m_version = static_cast<uint8_t>(version); }
    PlayerCodeContext* movieCode(ScriptPlayer* movie)
    {
        CodeContext* api = toplevel->codeContext();
        return new (core->gc, Krgc::GC::kZero | Krgc::GC::kContainsPointers | Krgc::GC::kFinalize)
            PlayerCodeContext(api->domainEnv(), const_cast<uint32_t*>(core->newApiVersionSet(0)), movie, ownContext);
    }
    // Runs the body as the movie's code.
    Thrown asMovie(const std::function<void()>& body) { return run(body, m_movies.code); }

    // new Video(args...) as the movie's code (null with the error in
    // lastThrown).
    VideoObject* newVideo(std::vector<Atom> args, PlayerCodeContext* code = nullptr)
    {
        ClassClosure* cls = toplevel->resolveClassById(kVideoClassId);
        EXPECT_NE(cls, nullptr);
        VideoObject* made = nullptr;
        lastThrown = run(
            [&] {
                std::vector<Atom> argv{cls->toAtom()};
                argv.insert(argv.end(), args.begin(), args.end());
                made = dynamic_cast<VideoObject*>(
                    atomToObject(cls->construct(static_cast<int32_t>(args.size()), argv.data())));
            },
            code ? code : m_movies.code);
        if (made)
            m_videos.push_back(keep(made));
        return made;
    }
    Atom read(ScriptObject* object, const char* name)
    {
        Atom out = kUndefinedAtom;
        const Thrown thrown = asMovie([&] { out = toplevel->getPublicProperty(object, name); });
        EXPECT_FALSE(thrown.raised) << name << ": " << thrown.className << " " << thrown.id;
        return out;
    }
    int32_t readInt(ScriptObject* object, const char* name) { return core->atomToInt32(read(object, name)); }
    Atom integer(int32_t value) { return core->intToAtom(value); }
    Atom num(double value) { return core->doubleToAtom(value); }
    void write(ScriptObject* object, const char* name, Atom value)
    {
        const Thrown thrown = asMovie([&] { toplevel->setPublicProperty(object, name, value); });
        EXPECT_FALSE(thrown.raised) << name << ": " << thrown.className << " " << thrown.id;
    }
    void callVideo(VideoObject* video, const char* method, Atom argument)
    {
        const Thrown thrown = asMovie([&] { toplevel->callMethodWithSignature(video, method, "a", argument); });
        EXPECT_FALSE(thrown.raised) << method << ": " << thrown.className << " " << thrown.id << " " << thrown.message;
    }
    void clearVideo(VideoObject* video)
    {
        const Thrown thrown = asMovie([&] { toplevel->callMethodWithSignature(video, "clear", ""); });
        EXPECT_FALSE(thrown.raised) << thrown.className << " " << thrown.id;
    }
    static VideoConsumerThreadList* providerOf(VideoObject* video)
    {
        return VideoDisplay::of(video->node()).frameProvider();
    }
    static SBitmapCore* frameOf(VideoObject* video)
    {
        return video->node() ? video->node()->ext().ownedBitmap : nullptr;
    }
    // Every pixel of the Video's picture, 0xAARRGGBB (empty without one):
    // its own 32-bit pixels, or the frame its decoder holds.
    static std::vector<uint32_t> pictureOf(VideoObject* video)
    {
        std::vector<uint32_t> out;
        SBitmapCore* frame = frameOf(video);
        if (frame && frame->kind == kVideoFrame && frame->videoDecompressor) {
            for (int32_t y = 0; y < frame->m_height; ++y) {
                for (int32_t x = 0; x < frame->m_width; ++x) {
                    uint32_t argb = 0;
                    if (!frame->videoDecompressor->fetchFrameData(x, y, &argb))
                        return {};
                    out.push_back(argb);
                }
            }
            return out;
        }
        if (!frame || !frame->pixels)
            return out;
        frame->lockBits(false);
        for (int32_t y = 0; y < frame->m_height && frame->lockedPixels; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(frame->lockedRow(y));
            out.insert(out.end(), row, row + frame->m_width);
        }
        frame->unlockBits();
        return out;
    }
    // The synthetic camera's counter the Video shows (-1 without one).
    static int32_t counterShown(VideoObject* video)
    {
        SBitmapCore* frame = frameOf(video);
        if (!frame || !frame->pixels)
            return -1;
        frame->lockBits(false);
        const int32_t counter = host::SyntheticVideoInput::readCounter(frame->lockedPixels, frame->m_width,
                                                                       frame->m_height, frame->rowBytes);
        frame->unlockBits();
        return counter;
    }

    // A stream on a connection made to null, by content.
    NetStreamObject* nullStream()
    {
        NetConnectionObject* nc = connection();
        if (!nc)
            return nullptr;
        const Thrown connected = run([&] { nc->connect(nullptr, nullptr, 0); });
        EXPECT_FALSE(connected.raised) << connected.className << " " << connected.message;
        ClassClosure* cls = toplevel->resolveClassById(NetStreamObject::kNetStreamClassIndex);
        NetStreamObject* made = nullptr;
        const Thrown thrown = run([&] {
            Atom argv[] = {cls->toAtom(), nc->toAtom()};
            made = dynamic_cast<NetStreamObject*>(atomToObject(cls->construct(1, argv)));
        });
        EXPECT_FALSE(thrown.raised) << thrown.className << " " << thrown.message;
        EXPECT_TRUE(made && made->coreStream()) << "the real core made the stream";
        return made ? keep(made) : nullptr;
    }
    ByteArrayObject* byteArray(const std::string& content)
    {
        ByteArrayObject* made = nullptr;
        const Thrown thrown = run([&] {
            made = dynamic_cast<ByteArrayObject*>(toplevel->constructWithSignature(toplevel->byteArrayClass(), ""));
            made->byteArray().write(content.data(), static_cast<uint32_t>(content.size()));
        });
        EXPECT_FALSE(thrown.raised) << thrown.className << " " << thrown.id;
        return made ? keep(made) : nullptr;
    }
    // An FLV of ffmpeg's test picture (Sorenson video only), or empty.
    std::string testClip(int seconds)
    {
        if (!folder.valid())
            return {};
        const std::string encode = "cd '" + folder.path() + "' && " + kFfmpeg +
                                   " -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=15 -t " +
                                   std::to_string(seconds) + " -c:v flv -g 15 -an clip.flv";
        if (std::system(encode.c_str()) != 0)
            return {};
        std::ifstream in(folder.file("clip.flv"), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

    // The player's cameras over one synthetic device (made before the
    // first camera native runs).
    CameraObject* syntheticCamera()
    {
        // A camera of unknown position (as every V4L2 camera): its rows are
        // shown upright and unmirrored.
        SyntheticDevice device;
        device.position = host::CameraPosition::Unspecified;
        cameras = std::make_unique<SyntheticCameraSource>(std::vector<SyntheticDevice>{device});
        ClassClosure* cls = nullptr;
        Atom made = kUndefinedAtom;
        const Thrown thrown = asMovie([&] {
            cls = toplevel->getClassByNameInToplevel(str("zinth.media.Camera"));
            made = toplevel->callMethodWithSignature(cls, "getCamera", "");
        });
        EXPECT_FALSE(thrown.raised) << thrown.className << " " << thrown.id << " " << thrown.message;
        auto* camera = isNonNullObject(made) ? dynamic_cast<CameraObject*>(atomToObject(made)) : nullptr;
        return camera ? keep(camera) : nullptr;
    }
    CameraInstance* instanceOf(CameraObject* camera)
    {
        CameraInstance* found = nullptr;
        asMovie([&] { found = camera->cameraInstance(); });
        return found;
    }
    // One camera frame's time passes on the device; the player's cameras
    // copy the newest frame into their displays.
    void cameraFrame(uint64_t ms)
    {
        cameras->step(player.get(), 0, ms);
        if (PlayerCameras* playerCameras = player->existingCameras())
            playerCameras->tickAll();
    }

    Thrown lastThrown;
    std::unique_ptr<SyntheticCameraSource> cameras;
    streamfiles::TempFolder folder;
    struct Movies {
        ScriptPlayer* root;
        PlayerCodeContext* code;
    } m_movies = {};

private:
    std::unique_ptr<Krgc::GCRoot> m_moviesRoot;
    // Kept (counted) by keep as well.
    std::vector<VideoObject*> m_videos;
};

TEST_F(VideoNativesTest, TheConstructorsSizeRulesFollowTheContentVersion)
{
    struct Row {
        int version;
        std::vector<Atom> args;
        bool refused;
        int32_t width;
        int32_t height;
    };
    const Row rows[] = {
        {10, {}, false, 320, 240},
        {10, {integer(100), integer(0)}, false, 320, 240},  // a zero side ignores both
        {10, {integer(0), integer(0)}, false, 320, 240},
        {10, {integer(64), integer(48)}, false, 64, 48},
        {10, {integer(2881), integer(10)}, false, 2881, 10},
        {10, {integer(8192), integer(1)}, true, 0, 0},
        {10, {integer(4095), integer(4096)}, false, 4095, 4096},
        {10, {integer(4096), integer(4096)}, true, 0, 0},  // 4096 x 4096 x 4 is one byte too many
        {10, {integer(10), integer(-1)}, true, 0, 0},
        // Older content (whose one shared record is made by the first Video
        // it constructs) last.
        {9, {integer(2881), integer(10)}, true, 0, 0},
        {9, {integer(8192), integer(1)}, true, 0, 0},
        {9, {integer(-1), integer(10)}, true, 0, 0},
        {9, {integer(2880), integer(2880)}, false, 2880, 2880},
        {9, {integer(0), integer(7)}, false, 320, 240},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "version " << row.version << ", " << row.width << " x " << row.height
                                          << ", " << row.args.size() << " arguments");
        setVersion(row.version);
        VideoObject* video = newVideo(row.args);
        if (row.refused) {
            EXPECT_EQ(video, nullptr);
            EXPECT_TRUE(lastThrown.raised);
            EXPECT_EQ(lastThrown.className, "RangeError");
            EXPECT_EQ(lastThrown.id, 2006);
            EXPECT_EQ(lastThrown.message, "Error #2006: The supplied index is out of bounds.");
            continue;
        }
        ASSERT_NE(video, nullptr) << lastThrown.className << " " << lastThrown.id;
        EXPECT_EQ(video->width(), row.width);
        EXPECT_EQ(video->height(), row.height);
        SObject* node = video->node();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->getScriptObject(), video);
        EXPECT_EQ(node->parent.value(), nullptr);
        ASSERT_NE(node->character, nullptr);
        const SCharacter& character = *node->character;
        EXPECT_EQ(character.m_type, static_cast<uint32_t>(SCharacter::kVideo));
        // Each version-10 record is renumbered once made, so the next Video
        // finds the id free; older content keeps it.
        EXPECT_EQ(character.m_id, row.version >= 10 ? VideoObject::kRenumberedVideoId : VideoObject::kScriptVideoId);
        EXPECT_EQ(character.m_player, m_movies.root);
        if (row.version >= 10) {
            EXPECT_EQ(character.m_bounds, (SRECT{0, row.width * 20, 0, row.height * 20}));
            EXPECT_EQ(character.m_edgeBounds, character.m_bounds);
        }
        EXPECT_EQ(character.u.video.frameCount, 0);
        EXPECT_EQ(character.u.video.lastFrame, 0xFFFF);
        EXPECT_EQ(character.u.video.codec, 0);
        EXPECT_EQ(character.u.video.videoFlags, 0);
        // No picture yet: the sizes read 0.
        EXPECT_EQ(readInt(video, "videoWidth"), 0);
        EXPECT_EQ(readInt(video, "videoHeight"), 0);
    }
}

TEST_F(VideoNativesTest, SmoothingNeverTurnsOnAndDeblockingIsClamped)
{
    struct Row {
        Atom deblocking;
        int32_t readBack;
    };
    VideoObject* video = newVideo({});
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(read(video, "smoothing"), kFalseAtom);
    write(video, "smoothing", kTrueAtom);
    EXPECT_EQ(read(video, "smoothing"), kFalseAtom) << "true changes nothing";
    const Row rows[] = {{integer(3), 3}, {integer(12), 7}, {integer(-3), 0}, {integer(7), 7},
                        {integer(0), 0}, {num(5.9), 5},    {num(1e12), 0},   {integer(2147483647), 7}};
    for (const Row& row : rows) {
        write(video, "deblocking", row.deblocking);
        EXPECT_EQ(readInt(video, "deblocking"), row.readBack) << valueText(row.deblocking);
        EXPECT_EQ(read(video, "smoothing"), kFalseAtom);
    }
    // The setting is the character's flags byte, bits 1 to 3; a smoothing
    // bit a record carries is cleared by false and kept by the deblocking.
    uint8_t& flags = video->node()->character->u.video.videoFlags;
    write(video, "deblocking", integer(5));
    EXPECT_EQ(flags, 5 << 1);
    flags |= 0x01;
    EXPECT_EQ(read(video, "smoothing"), kTrueAtom);
    write(video, "deblocking", integer(2));
    EXPECT_EQ(flags, (2 << 1) | 0x01);
    write(video, "smoothing", kTrueAtom);
    EXPECT_EQ(flags & 0x01, 1);
    write(video, "smoothing", kFalseAtom);
    EXPECT_EQ(flags, 2 << 1);
}

TEST_F(VideoNativesTest, OlderContentSharesOneRecordAndNewerContentMakesOneEach)
{
    // Newer content first: its records leave the id free for the older one.
    for (const int version : {10, 9}) {
        SCOPED_TRACE(version);
        setVersion(version);
        VideoObject* first = newVideo({integer(64), integer(48)});
        VideoObject* second = newVideo({integer(200), integer(100)});
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        ASSERT_NE(first->node(), nullptr);
        ASSERT_NE(second->node(), nullptr);
        EXPECT_NE(first->node(), second->node());
        write(first, "deblocking", integer(4));
        if (version < 10) {
            EXPECT_EQ(first->node()->character, second->node()->character);
            EXPECT_EQ(readInt(second, "deblocking"), 4) << "one record";
            EXPECT_EQ(CharacterDictionary::find(m_movies.root, VideoObject::kScriptVideoId), first->node()->character);
            // The first Video's bounds serve them all.
            EXPECT_EQ(second->node()->character->m_bounds, (SRECT{0, 64 * 20, 0, 48 * 20}));
        } else {
            EXPECT_NE(first->node()->character, second->node()->character);
            EXPECT_EQ(readInt(second, "deblocking"), 0);
            EXPECT_EQ(second->node()->character->m_bounds, (SRECT{0, 200 * 20, 0, 100 * 20}));
            EXPECT_EQ(CharacterDictionary::find(m_movies.root, VideoObject::kScriptVideoId), nullptr) << "free again";
        }
        // A Video constructed again for an existing node keeps its node and
        // takes its size from the character when a side is 0.
        SObject* node = second->node();
        asMovie([&] { second->ctor(0, 5); });
        EXPECT_EQ(second->node(), node);
        EXPECT_EQ(second->width(), node->character->m_bounds.xmax / 20);
        EXPECT_EQ(second->height(), node->character->m_bounds.ymax / 20);
    }
}

TEST_F(VideoNativesTest, AMovieCharacterOfAnotherTypeUnderTheIdGivesNoNode)
{
    setVersion(9);
    SCharacter* own = m_movies.root->createCharacter(VideoObject::kScriptVideoId);
    ASSERT_NE(own, nullptr);
    own->m_type = SCharacter::kSprite;
    own->m_data = nullptr;
    own->m_dataLength = 0;
    VideoObject* video = newVideo({});
    ASSERT_NE(video, nullptr) << lastThrown.className << " " << lastThrown.id;
    EXPECT_EQ(video->node(), nullptr);
    EXPECT_EQ(own->m_type, static_cast<uint32_t>(SCharacter::kSprite)) << "the movie's record is untouched";
}

TEST_F(VideoNativesTest, AVideoWithoutANodeDoesNothingAndAnswersNothing)
{
    // Code without a movie makes no character: the Video has no node.
    VideoObject* video = newVideo({integer(64), integer(48)}, runningContext);
    ASSERT_NE(video, nullptr) << lastThrown.className << " " << lastThrown.id;
    ASSERT_EQ(video->node(), nullptr);
    write(video, "deblocking", integer(5));
    write(video, "smoothing", kTrueAtom);
    EXPECT_EQ(readInt(video, "deblocking"), 0);
    EXPECT_EQ(read(video, "smoothing"), kFalseAtom);
    EXPECT_EQ(readInt(video, "videoWidth"), 0);
    EXPECT_EQ(readInt(video, "videoHeight"), 0);
    clearVideo(video);
    // The source is kept all the same; a stream without this Video's node
    // feeds nothing.
    NetStreamObject* stream = nullStream();
    ASSERT_NE(stream, nullptr);
    callVideo(video, "attachNetStream", stream->toAtom());
    EXPECT_EQ(video->source(), stream);
    EXPECT_EQ(stream->coreStream()->videoConsumerCount(), 0);
    callVideo(video, "attachNetStream", kNullObjectAtom);
    EXPECT_EQ(video->source(), nullptr);
}

TEST_F(VideoNativesTest, AStreamFeedsTheVideoAttachedLastAndNullDetaches)
{
    NetStreamObject* stream = nullStream();
    ASSERT_NE(stream, nullptr);
    ::NetStream* core = stream->coreStream();
    VideoObject* first = newVideo({});
    VideoObject* second = newVideo({});
    ASSERT_TRUE(first && second && first->node() && second->node());
    callVideo(first, "attachNetStream", stream->toAtom());
    EXPECT_EQ(providerOf(first), static_cast<VideoConsumerThreadList*>(core));
    EXPECT_TRUE(VideoDisplay::of(first->node()).flags() & VideoDisplay::kFedByStream);
    callVideo(first, "attachNetStream", stream->toAtom());
    EXPECT_EQ(core->videoConsumerCount(), 1) << "attached twice, listed once";

    callVideo(second, "attachNetStream", stream->toAtom());
    EXPECT_EQ(providerOf(second), static_cast<VideoConsumerThreadList*>(core));
    EXPECT_EQ(providerOf(first), nullptr) << "the stream dropped the first Video";
    EXPECT_EQ(first->source(), stream) << "which still names the stream it was given";
    EXPECT_EQ(core->videoConsumerCount(), 1);

    // A stream without a core stream (made without its constructor) is
    // kept as the source but changes nothing: the old source stays.
    ClassClosure* streamClass = toplevel->resolveClassById(NetStreamObject::kNetStreamClassIndex);
    NetStreamObject* coreless = nullptr;
    const Thrown made = run([&] {
        coreless = keep(dynamic_cast<NetStreamObject*>(
            streamClass->createInstance(streamClass->ivtable(), streamClass->prototypePtr())));
    });
    ASSERT_FALSE(made.raised) << made.className << " " << made.id;
    ASSERT_NE(coreless, nullptr);
    ASSERT_EQ(coreless->coreStream(), nullptr);
    callVideo(second, "attachNetStream", coreless->toAtom());
    EXPECT_EQ(second->source(), coreless);
    EXPECT_EQ(providerOf(second), static_cast<VideoConsumerThreadList*>(core));
    EXPECT_EQ(core->videoConsumerCount(), 1);

    callVideo(second, "attachNetStream", kNullObjectAtom);
    EXPECT_EQ(providerOf(second), nullptr);
    EXPECT_EQ(core->videoConsumerCount(), 0);
    EXPECT_EQ(second->source(), nullptr);
}

TEST_F(VideoNativesTest, AStreamPlayingAnFlvShowsItsFramesInTheVideo)
{
    if (::access(kFfmpeg, X_OK) != 0)
        GTEST_SKIP() << "ffmpeg is not installed";
    const std::string clip = testClip(6);
    ASSERT_GT(clip.size(), 13u) << "ffmpeg wrote no clip";
    NetStreamObject* stream = nullStream();
    ASSERT_NE(stream, nullptr);
    VideoObject* video = newVideo({});
    ASSERT_NE(video, nullptr);
    callVideo(video, "attachNetStream", stream->toAtom());
    // The script plays the file's bytes: play(null), then appendBytes.
    Thrown thrown = run([&] { toplevel->callMethodWithSignature(stream, "play", "a", kNullObjectAtom); });
    ASSERT_FALSE(thrown.raised) << thrown.className << " " << thrown.id << " " << thrown.message;
    ByteArrayObject* bytes = byteArray(clip);
    ASSERT_NE(bytes, nullptr);
    thrown = run([&] { toplevel->callMethodWithSignature(stream, "appendBytes", "a", bytes->toAtom()); });
    ASSERT_FALSE(thrown.raised) << thrown.className << " " << thrown.id << " " << thrown.message;

    // The frames arrive in the Video's picture at the clip's size, and the
    // picture changes as the clip plays.
    std::set<std::vector<uint32_t>> pictures;
    const bool played = serviceUntil(
        [&] {
            if (readInt(video, "videoWidth") > 0)
                pictures.insert(pictureOf(video));
            return pictures.size() >= 5;
        },
        15000);
    EXPECT_TRUE(played) << pictures.size() << " different pictures";
    EXPECT_EQ(readInt(video, "videoWidth"), 160);
    EXPECT_EQ(readInt(video, "videoHeight"), 120);
    const std::vector<uint32_t> shown = pictureOf(video);
    ASSERT_EQ(shown.size(), 160u * 120u);
    size_t lit = 0;
    for (uint32_t pixel : shown)
        lit += (pixel & 0x00FFFFFFu) != 0;
    EXPECT_GT(lit, shown.size() / 2) << "the test picture is mostly colour";

    // clear marks the decoder's picture changed; the stream keeps drawing
    // into the Video.
    clearVideo(video);
    EXPECT_TRUE(serviceUntil([&] { return pictureOf(video) != shown; })) << "the next frame shows";

    // Detached, the Video keeps its last picture while the stream plays on.
    callVideo(video, "attachNetStream", kNullObjectAtom);
    const std::vector<uint32_t> kept = pictureOf(video);
    const double before = core->atomToNumber(read(stream, "time"));
    EXPECT_TRUE(serviceUntil([&] { return core->atomToNumber(read(stream, "time")) >= before + 0.3; }))
        << "the stream plays on";
    EXPECT_EQ(pictureOf(video), kept);
}

TEST_F(VideoNativesTest, ACameraFeedsEveryVideoAttachedToIt)
{
    CameraObject* camera = syntheticCamera();
    ASSERT_NE(camera, nullptr);
    CameraInstance* instance = instanceOf(camera);
    ASSERT_NE(instance, nullptr);
    const Thrown mode = asMovie([&] {
        toplevel->callMethodWithSignature(camera, "setMode", "nnn", 640.0, 480.0, 15.0);
    });
    ASSERT_FALSE(mode.raised) << mode.className << " " << mode.id;
    VideoObject* first = newVideo({integer(160), integer(120)});
    VideoObject* second = newVideo({integer(160), integer(120)});
    ASSERT_TRUE(first && second && first->node() && second->node());
    callVideo(first, "attachCamera", camera->toAtom());
    callVideo(second, "attachCamera", camera->toAtom());
    callVideo(second, "attachCamera", camera->toAtom());
    EXPECT_EQ(providerOf(first), static_cast<VideoConsumerThreadList*>(instance));
    EXPECT_EQ(providerOf(second), static_cast<VideoConsumerThreadList*>(instance));
    EXPECT_FALSE(VideoDisplay::of(first->node()).flags() & VideoDisplay::kFedByStream);
    cameraFrame(0);  // the first pass starts capture
    std::vector<int32_t> counters;
    for (int n = 0; n < 6; ++n) {
        cameraFrame(67);
        EXPECT_EQ(counterShown(second), counterShown(first)) << "frame " << n;
        counters.push_back(counterShown(first));
    }
    EXPECT_GE(counters.front(), 0);
    for (size_t n = 1; n < counters.size(); ++n)
        EXPECT_EQ(counters[n], counters[n - 1] + 1) << "frame " << n;
    // The camera's size, whatever the Video's.
    EXPECT_EQ(readInt(first, "videoWidth"), 640);
    EXPECT_EQ(readInt(first, "videoHeight"), 480);

    // clear blanks one Video until the camera's next frame.
    clearVideo(first);
    const std::vector<uint32_t> blank = pictureOf(first);
    ASSERT_EQ(blank.size(), 640u * 480u);
    for (uint32_t pixel : blank)
        ASSERT_EQ(pixel, 0u) << "transparent black";
    EXPECT_TRUE(frameOf(first)->hasAlpha);
    EXPECT_EQ(counterShown(second), counters.back());
    cameraFrame(67);
    EXPECT_EQ(counterShown(first), counters.back() + 1);

    // attachNetStream(null) lets the camera go as well; the other Video is
    // still fed.
    callVideo(first, "attachNetStream", kNullObjectAtom);
    EXPECT_EQ(providerOf(first), nullptr);
    const int32_t detached = counterShown(first);
    cameraFrame(67);
    EXPECT_EQ(counterShown(first), detached);
    EXPECT_EQ(counterShown(second), detached + 1);

    // A stream takes a camera's Video over.
    NetStreamObject* stream = nullStream();
    ASSERT_NE(stream, nullptr);
    callVideo(second, "attachNetStream", stream->toAtom());
    EXPECT_EQ(providerOf(second), static_cast<VideoConsumerThreadList*>(stream->coreStream()));
    EXPECT_TRUE(VideoDisplay::of(second->node()).flags() & VideoDisplay::kFedByStream);
    const int32_t handedOver = counterShown(second);
    cameraFrame(67);
    EXPECT_EQ(counterShown(second), handedOver) << "the camera no longer draws into it";
    // And the camera takes it back.
    callVideo(second, "attachCamera", camera->toAtom());
    EXPECT_EQ(stream->coreStream()->videoConsumerCount(), 0);
    EXPECT_FALSE(VideoDisplay::of(second->node()).flags() & VideoDisplay::kFedByStream);
    // Its last display had gone, so the camera starts capture again.
    cameraFrame(0);
    cameraFrame(67);
    const int32_t restarted = counterShown(second);
    cameraFrame(67);
    EXPECT_GE(restarted, 0);
    EXPECT_EQ(counterShown(second), restarted + 1);
    callVideo(second, "attachCamera", kNullObjectAtom);
    EXPECT_EQ(providerOf(second), nullptr);
    EXPECT_EQ(second->source(), nullptr);
}

// A script Camera handed to a stream reaches the stream as its core camera:
// the stream lists itself on the camera's instance, and null lets it go.
TEST_F(VideoNativesTest, AStreamAttachesTheCameraContentHandsIt)
{
    CameraObject* camera = syntheticCamera();
    ASSERT_NE(camera, nullptr);
    CameraInstance* instance = instanceOf(camera);
    ASSERT_NE(instance, nullptr);
    NetStreamObject* stream = nullStream();
    ASSERT_TRUE(stream && stream->coreStream());
    const Thrown attached = asMovie([&] { toplevel->callMethodWithSignature(stream, "attachCamera", "a", camera->toAtom()); });
    ASSERT_FALSE(attached.raised) << attached.className << " " << attached.id << " " << attached.message;
    EXPECT_EQ(stream->coreStream()->camera, static_cast<VideoConsumerStreamList*>(instance));
    const Thrown detached = asMovie([&] { toplevel->callMethodWithSignature(stream, "attachCamera", "a", kNullObjectAtom); });
    ASSERT_FALSE(detached.raised) << detached.className << " " << detached.id << " " << detached.message;
    EXPECT_EQ(stream->coreStream()->camera, nullptr);
}

}  // namespace video_natives_test
}  // namespace tolvane
