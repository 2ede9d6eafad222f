// A classic movie plays a clip from a real server into its Video node, and
// what is seen and what is heard stay in step. nginx with its RTMP module
// serves an FLV that ffmpeg writes at test time (skipped with a message
// when either is missing): 10 s of Sorenson H.263 at 320 x 240 and 15 fps
// whose pictures carry the frame's number in eight black or white columns
// (the lower half the inverse, so that a picture is read only when both
// halves agree), and MP3 audio that is silent but for a 5 ms burst at every
// whole second. The movie's one frame places the video character; it makes
// its NetConnection through the classic globals and its stream through the
// natives of row 2101, attaches the stream to the Video (row 667) and plays
// "clip" with a buffer time of 1 s, over the connection's own transport
// threads. The headless core player ticks on its manual clock (the movie
// asks for 100 frames a second; while a video plays the player holds it to
// 20), which is kept with the wall clock so that the server's pacing and
// the player's time agree; its rasteriser draws the display list into a
// memory canvas and the mixer's null device records what it plays. The
// clock moves a millisecond at a time and the device plays a buffer once
// the clock has reached that buffer's end, so sample k of the recording is
// heard at the device's start + k / rate. Then:
//   - the canvas shows the numbers in order, none twice;
//   - the picture of each second's first frame appears within 50 ms of
//     that second's burst in the recording;
//   - the information object of method 343 tells the bytes that arrived
//     (equal to the file's), a current rate within 10 % of the one the
//     test measures, and the frames dropped as the canvas missed them;
//   - close writes one frame-rate line whose rendering rate is the clip's.
#include "tests/media/streams/ClassicStreamMovie.h"

#include "host/audio/NullAudioOutput.h"
#include "net/rtmp/ChunkWire.h"
#include "net/rtmp/RtmpPlayerServices.h"
#include "player/core/classic/ClassicClipNatives.h"
#include "media/sound/mixer/CSoundChannel.h"
#include "media/streams/StreamSoundLink.h"
#include "player/display/node/SObject.h"
#include "player/security/SecurityContext.h"
#include "player/swf/SCharacter.h"
#include "tests/net/rtmp/NginxTestServer.h"
#include "tests/support/coreplayer/MovieCanvas.h"
#include "tests/support/net/HostRtmpSocket.h"

#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

namespace {

using namespace rtmptest;

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;
constexpr int kClipFrames = 150;
constexpr int kClipSeconds = 10;
// The player's frame rate (8.8 fixed point): 100 frames a second.
constexpr uint16_t kMovieRate = 100 << 8;

std::unique_ptr<RtmpSocket> hostSocket()
{
    return std::make_unique<testsupport::HostRtmpSocket>(testsupport::HostRtmpSocket::Options{});
}

// The medium tags of an FLV: type, time stamp and payload size.
struct FlvTag {
    uint8_t type;
    uint32_t time;
    uint32_t size;
};

std::vector<FlvTag> flvTags(const std::vector<uint8_t>& bytes)
{
    std::vector<FlvTag> tags;
    if (bytes.size() < 13)
        return tags;
    size_t at = (uint32_t{bytes[5]} << 24 | uint32_t{bytes[6]} << 16 | uint32_t{bytes[7]} << 8 | bytes[8]) + 4;
    while (at + 11 <= bytes.size()) {
        const uint32_t size = uint32_t{bytes[at + 1]} << 16 | uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
        const uint32_t time = (uint32_t{bytes[at + 7]} << 24) | uint32_t{bytes[at + 4]} << 16 |
                              uint32_t{bytes[at + 5]} << 8 | bytes[at + 6];
        tags.push_back({bytes[at], time, size});
        at += 11 + size + 4;
    }
    return tags;
}

// Where each burst begins in a recording of interleaved stereo frames: the
// first frame louder than the threshold after at least half a second of
// quiet.
std::vector<int64_t> burstFrames(const std::vector<int16_t>& recording, int rate)
{
    std::vector<int64_t> bursts;
    int64_t lastLoud = -rate;
    for (size_t k = 0; k + 1 < recording.size(); k += 2) {
        const auto frame = static_cast<int64_t>(k / 2);
        if (std::abs(recording[k]) < 8000)
            continue;
        if (frame - lastLoud > rate / 2)
            bursts.push_back(frame);
        lastLoud = frame;
    }
    return bursts;
}

class StreamSyncMovieTest : public ClassicVideoMovieTest {
protected:
    StreamSyncMovieTest() : ClassicVideoMovieTest(kWidth, kHeight, kMovieRate, true) {}
    void SetUp() override
    {
        RtmpPlayerServices::setSocketMaker(&hostSocket);
        ASSERT_NO_FATAL_FAILURE(ClassicVideoMovieTest::SetUp());
        if (const char* missing = VodServer::missingTool())
            GTEST_SKIP() << missing;
        ASSERT_TRUE(writeClip()) << "ffmpeg wrote no clip";
        ASSERT_TRUE(server.start("application vod { play " + media + "; live on; }") && awaitListening(server.port))
            << "nginx not listening";
    }
    void TearDown() override
    {
        if (player)
            player->closeRtmpConnections();
        ClassicVideoMovieTest::TearDown();
        RtmpPlayerServices::setSocketMaker(nullptr);
        if (!media.empty())
            std::system(("rm -rf '" + media + "'").c_str());
    }
    std::string movieUrl() const override { return "http://127.0.0.1/dir/movie.swf"; }

    bool writeClip()
    {
        char pattern[] = "/tmp/zinth-sync-media-XXXXXX";
        if (!::mkdtemp(pattern))
            return false;
        media = pattern;
        // Column k (40 pixels wide) is white in the upper half when bit k of
        // the frame's number is set; the lower half is the inverse.
        const std::string picture =
            "color=c=black:s=320x240:r=15,format=yuv420p,geq=lum='if(lt(Y\\,120)\\,"
            "16+219*mod(floor(N/pow(2\\,floor(X/40)))\\,2)\\,235-219*mod(floor(N/pow(2\\,floor(X/40)))\\,2))'"
            ":cb=128:cr=128";
        const std::string sound = "aevalsrc='if(lt(mod(t\\,1)\\,0.005)\\,0.8*sin(2*PI*3000*t)\\,0)':s=44100:c=mono";
        const std::string clip = media + "/clip.flv";
        const pid_t encoder = spawn({kFfmpeg, "-nostdin", "-f", "lavfi", "-i", picture, "-f", "lavfi", "-i", sound,
                                     "-t", std::to_string(kClipSeconds), "-c:v", "flv1", "-q:v", "4", "-g", "15",
                                     "-c:a", "libmp3lame", "-b:a", "64k", "-ar", "44100", "-f", "flv", clip});
        if (encoder <= 0)
            return false;
        int status = 0;
        ::waitpid(encoder, &status, 0);
        std::ifstream in(clip, std::ios::binary);
        const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
        tags = flvTags(bytes);
        return tags.size() > 100;
    }

    uint64_t manualMs() const { return getElapsedMilliseconds(); }
    // The number a picture on the canvas carries, or -1 when its halves do
    // not read as one number (no frame yet, or a blend of two).
    int shownNumber()
    {
        raster_test::MemoryCanvas* c = canvas.canvas();
        int number = 0;
        for (int bit = 0; bit < 8; ++bit) {
            const int x = bit * 40 + 20;
            const uint32_t upper = (c->pixel32(x, 60) >> 8) & 0xFF;
            const uint32_t lower = (c->pixel32(x, 180) >> 8) & 0xFF;
            const bool set = upper > 160 && lower < 96;
            const bool clear = upper < 96 && lower > 160;
            if (!set && !clear)
                return -1;
            number |= set ? 1 << bit : 0;
        }
        return number;
    }
    // The device plays each buffer once the manual clock has reached that
    // buffer's end; the first time it is seen open is its start.
    void playDevice()
    {
        if (!device || !device->isOpen())
            return;
        if (deviceStartMs < 0)
            deviceStartMs = static_cast<int64_t>(manualMs());
        const double rate = device->format().sampleRate;
        const double bufferMs = device->format().framesPerBuffer() * 1000.0 / rate;
        for (int n = 0; n < 16; ++n) {
            const double playedMs = static_cast<double>(device->framesPlayed()) * 1000.0 / rate;
            if (playedMs + bufferMs > static_cast<double>(static_cast<int64_t>(manualMs()) - deviceStartMs))
                break;
            device->playBuffers(1);
        }
    }
    // One frame of the movie (the player holds its frame rate to 20 a
    // second while a video plays): the clock moves a millisecond at a time,
    // the device playing as it goes; then the tick, and the picture.
    void tick()
    {
        const auto period = static_cast<int>(std::ceil(player->framePeriodMs()));
        for (int k = 0; k < period; ++k) {
            clock.advanceMilliseconds(1);
            playDevice();
        }
        CorePlayer::tick(player.get(), true);
        const int number = shownNumber();
        if (number >= 0 && (shown.empty() || shown.back().first != number))
            shown.emplace_back(number, manualMs());
    }
    StreamStatisticsRecord statistic(NetStream* stream, NetStream::Statistic which)
    {
        rtmpwire::SectionScope hold(stream->statisticsLock);
        return stream->statistics[which];
    }

    int64_t deviceStartMs = -1;
    std::string media;
    NginxServer server;
    std::vector<FlvTag> tags;
    // Each number the canvas showed, with the manual time it appeared.
    std::vector<std::pair<int, uint64_t>> shown;
};

TEST_F(StreamSyncMovieTest, AClipFromTheServerIsSeenAndHeardInStepOnTheCanvas)
{
    ScriptObject* nc = construct(get(global, "NetConnection"), {}).toScriptObject();
    ASSERT_NE(nc, nullptr);
    nc->setSecurityContext(own);
    std::vector<std::string> connectionCodes;
    set(nc, "onStatus", ScriptAtom::object(recorder(&connectionCodes)));
    const std::string uri = "rtmp://127.0.0.1:" + std::to_string(server.port) + "/vod";
    ASSERT_EQ(invoke(nc, "connect", {str(uri.c_str())}), ScriptAtom::boolean(true));
    const auto connectLimit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (connectionCodes.empty() && std::chrono::steady_clock::now() < connectLimit) {
        tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(connectionCodes, std::vector<std::string>({"NetConnection.Connect.Success"}));

    // The classic class's new NetStream(nc): method 200, then createStream
    // whose answer goes to method 201.
    ScriptObject* object = newObject();
    object->setSecurityContext(own);
    set(object, "onStatus", ScriptAtom::object(recorder(&codes)));
    native(2101, NetStream::kConstructor, nullptr, {ScriptAtom::object(object), ScriptAtom::object(nc)});
    auto* stream = object->info() ? reinterpret_cast<NetStream*>(object->info()->nativeData) : nullptr;
    ASSERT_NE(stream, nullptr);
    ScriptObject* responder = newObject();
    const ScriptAtom reply = asNative(2101, NetStream::kCreateStreamReply);
    set(responder, "onResult", ScriptAtom::object(function([this, object, reply](NativeCallInfo& c) {
            call(reply, nullptr, {ScriptAtom::object(object), c.argc ? c.argv[0] : ScriptAtom::undefined()});
            return ScriptAtom::undefined();
        })));
    invoke(nc, "call", {str("createStream"), ScriptAtom::object(responder)});
    while (stream->streamId() == 0 && std::chrono::steady_clock::now() < connectLimit) {
        tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_NE(stream->streamId(), 0u) << "no createStream reply";

    player->statisticsTracing = 1;
    native(667, 1, video, {ScriptAtom::object(object)});
    ASSERT_EQ(node->thread.value()->m_videoSource, static_cast<VideoConsumerThreadList*>(stream));
    native(2101, NetStream::kSetBufferTime, object, {num(1)});
    command(object, "play", {str("clip")});

    double fileAudio = 0;
    double fileVideo = 0;
    int fileFrames = 0;
    for (const FlvTag& tag : tags) {
        fileAudio += tag.type == 8 ? tag.size : 0;
        fileVideo += tag.type == 9 ? tag.size : 0;
        fileFrames += tag.type == 9 ? 1 : 0;
    }
    ASSERT_GE(fileFrames, kClipFrames - 2);

    // Real time paces the manual clock: the server sends a buffer time
    // ahead of the time it has played.
    const auto start = std::chrono::steady_clock::now();
    const uint64_t startMs = manualMs();
    std::vector<std::pair<uint64_t, double>> arrived;  // manual ms, all bytes
    double sampledRate = -1;
    double measuredRate = -1;
    SecurityContext* soundContext = nullptr;
    uint8_t sampleAccess = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(kClipSeconds + 10)) {
        const auto wall = static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        if (manualMs() - startMs > wall) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        tick();
        arrived.emplace_back(manualMs(), statistic(stream, NetStream::kStatAllBytes).totalBytes);
        // Halfway: the stream's current rate against the bytes that came in
        // over the last two seconds by the test's own log.
        if (sampledRate < 0 && manualMs() - startMs >= 6000) {
            const ScriptAtom info = native(2101, NetStream::kInfo, object, {});
            sampledRate = number(get(info.toScriptObject(), "currentBytesPerSecond"));
            const uint64_t now = manualMs();
            auto from = arrived.begin();
            while (from != arrived.end() && from->first + 2000 < now)
                ++from;
            measuredRate = (arrived.back().second - from->second) * 1000.0 / static_cast<double>(now - from->first);
            // The sound plays in the context of the server's URL, whose
            // mode follows the server's sample-access switch.
            rtmpwire::SectionScope hold(stream->playback.lock());
            if (StreamSoundLink* link = stream->playback.soundLink) {
                soundContext = link->channel->securityContext;
                sampleAccess = stream->audioSampleAccess;
            }
        }
        if (!shown.empty() && shown.back().first == fileFrames - 1)
            break;
        if (heard("NetStream.Play.Stop") && codes.back() == "NetStream.Buffer.Empty")
            break;
    }
    for (int k = 0; k < 20; ++k)
        tick();

    // Every number in order, none twice, nearly all of them.
    ASSERT_FALSE(shown.empty()) << ::testing::PrintToString(codes);
    std::vector<int> numbers;
    for (const auto& [n, time] : shown)
        numbers.push_back(n);
    for (size_t k = 1; k < numbers.size(); ++k)
        EXPECT_LT(numbers[k - 1], numbers[k]) << "picture " << k << ": " << ::testing::PrintToString(numbers);
    EXPECT_GE(numbers.size(), static_cast<size_t>(fileFrames * 9 / 10)) << ::testing::PrintToString(numbers);
    RecordProperty("picturesShown", static_cast<int>(numbers.size()));

    // Each second's first frame against that second's burst.
    ASSERT_GE(deviceStartMs, 0) << "the device never opened";
    const int rate = device->format().sampleRate;
    const std::vector<int64_t> bursts = burstFrames(device->recording(), rate);
    std::map<int, uint64_t> firstShown;
    for (const auto& [n, time] : shown)
        firstShown.emplace(n, time);
    int matched = 0;
    double worst = 0;
    std::string offsets;
    for (const int64_t burst : bursts) {
        const double heardMs = static_cast<double>(deviceStartMs) + static_cast<double>(burst) * 1000.0 / rate;
        // The burst's second: the frame number 15 s (whose picture begins
        // that second) shown nearest to it.
        double best = 1e9;
        for (int second = 1; second < kClipSeconds; ++second) {
            const auto it = firstShown.find(second * 15);
            if (it != firstShown.end() && std::abs(static_cast<double>(it->second) - heardMs) < std::abs(best))
                best = static_cast<double>(it->second) - heardMs;
        }
        if (std::abs(best) > 500)
            continue;
        ++matched;
        worst = std::max(worst, std::abs(best));
        offsets += std::to_string(static_cast<int>(std::lround(best))) + " ";
        // A frame is shown at the first of the player's frames once its
        // sound is heard (the player holds its frame rate to 20 a second
        // while a video plays): never before it, at most 50 ms after.
        EXPECT_LE(std::abs(best), 50) << "burst at " << heardMs << " ms";
        EXPECT_GE(best, -2) << "burst at " << heardMs << " ms";
    }
    EXPECT_GE(matched, kClipSeconds - 2) << bursts.size() << " bursts heard";
    RecordProperty("worstOffsetMs", static_cast<int>(worst));
    RecordProperty("offsetsMs", offsets);

    // The information object: the bytes are the file's, the rate the one
    // measured, the frames dropped those the canvas did not show.
    const ScriptAtom info = native(2101, NetStream::kInfo, object, {});
    ScriptObject* values = info.toScriptObject();
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(number(get(values, "audioByteCount")), fileAudio);
    EXPECT_EQ(number(get(values, "videoByteCount")), fileVideo);
    ASSERT_GT(measuredRate, 0);
    EXPECT_NEAR(sampledRate, measuredRate, measuredRate * 0.1);
    RecordProperty("bytesPerSecond", static_cast<int>(sampledRate));
    const double missed = fileFrames - static_cast<double>(numbers.size());
    EXPECT_NEAR(number(get(values, "droppedFrames")), missed, std::max(1.0, missed * 0.1));

    ASSERT_NE(soundContext, nullptr) << "no sound channel halfway";
    EXPECT_STREQ(soundContext->urlText(), uri.c_str());
    EXPECT_EQ(soundContext->soundAccessMode(), sampleAccess ? SecurityContext::kSoundSampleAccessAllowed
                                                            : SecurityContext::kSoundSampleAccessDenied);
    EXPECT_EQ(own->accessDecision(soundContext), soundContext->soundAccessMode());
    RecordProperty("serverSampleAccess", sampleAccess);

    // Close: one frame-rate line, at the clip's rate.
    player->securityLog.clear();
    native(2101, NetStream::kClose, object, {});
    std::vector<std::string> lines;
    for (const std::string& line : player->securityLog)
        if (line.rfind("encodedFPS=", 0) == 0)
            lines.push_back(line);
    ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(player->securityLog);
    EXPECT_NE(lines[0].find("codec=sorenson"), std::string::npos) << lines[0];
    const size_t rendering = lines[0].find("renderingFPS=");
    ASSERT_NE(rendering, std::string::npos) << lines[0];
    EXPECT_NEAR(std::stod(lines[0].substr(rendering + 13)), 15, 1.5) << lines[0];
}

}  // namespace
