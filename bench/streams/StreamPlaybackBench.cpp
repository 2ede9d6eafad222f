// A played stream's video path: 60 s of 640 x 480 Sorenson H.263 at 30
// frames a second (ffmpeg's flv test pattern, encoded at start-up; skipped
// without ffmpeg) handed to a playing stream's intake, then one tick at each
// frame's time on a clock the benchmark moves, each tick decoding the frame
// through the stream's decompressor into the Video object's bitmap; beside
// libavcodec decoding the same frames with libswscale's conversion to BGRA.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include "media/streams/NetStream.h"
#include "net/rtmp/NetConnection.h"
#include "player/display/node/SObject.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptThread.h"
#include "render/software/SBitmapCore.h"
#include "render/software/VideoDecompressor.h"
#include "tests/media/streams/video/KitReference.h"
#include "tests/support/classic/TestClassicPlayer.h"
#include "tests/support/foundation/ScopedTestClock.h"
#include "tests/support/net/FakeRtmpPlayer.h"
#include "tests/support/sound/FakeSoundPlayer.h"
#include "tests/support/swfplayer/TestSwfPlayer.h"
#include "vm/core/ElapsedClock.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCHeap.h"

namespace {

// Encoder, stage size and libswscale output share these dimensions, so both benchmarks convert
// pixels without resizing them. A change here alters both sides alike.
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;
constexpr int32_t kFps = 30;
constexpr int32_t kSeconds = 60;

// The function-local static encodes on the first call only, and both benchmarks then read the same
// tags. They call it before their timed loops, so encoding is not measured. Without ffmpeg the
// vector is empty, which callers must check before using it.
const std::vector<videotest::FlvTag>& clip()
{
    static const std::vector<videotest::FlvTag> tags =
        videotest::ffmpegAvailable() ? videotest::encodeTestPattern(kWidth, kHeight, kFps, kSeconds, "flv")
                                     : std::vector<videotest::FlvTag>();
    return tags;
}

class BenchVideoServices final : public VideoPlayerServices {
public:
    void setVideoActive(bool) override {}
    bool keyFrameResume() override { return false; }
    int32_t stageWidth() override { return kWidth; }
    int32_t stageHeight() override { return kHeight; }
};

// The sound and video services are members held by value, so the pointers handed out stay valid
// only as long as this player does.
class BenchStreamPlayer final : public StreamPlayerServices {
public:
    explicit BenchStreamPlayer(Krgc::GC* gc) : sound(gc) {}
    SoundPlayerServices* streamSoundServices() override { return &sound; }
    VideoPlayerServices* streamVideoServices() override { return &video; }
    AudioConsumerStreamList* streamMicrophoneFor(ScriptAtom) override { return nullptr; }
    void streamRequestQuit() override {}
    soundtest::FakeSoundPlayer sound;
    BenchVideoServices video;
};

// Construction order matters: the heap instance must exist before the collector built on it, and
// the collector before the objects that take it. The heap is a process-wide instance, so only one
// Rig can be alive at a time.
struct Rig {
    Rig()
    {
        Krgc::GCHeapConfig config;
        config.heapLimit = Krgc::kNoHardLimit;
        config.heapSoftLimit = 0;
        Krgc::GCHeap::initInstance(config);
        gc = new Krgc::GC(Krgc::GCHeap::instance(), Krgc::GC::kModeNonIncremental);
        classic = new TestClassicPlayer(gc);
        classic->rootVersion = 10;
        rtmp = new FakeRtmpPlayer(*classic, gc);
        players = new BenchStreamPlayer(gc);
        swf = new TestSwfPlayer(gc);
        connection = new NetConnection(rtmp);
        character = new SCharacter(nullptr, 1, SCharacter::kVideo, 0);
    }
    ~Rig()
    {
        // The connection was built on rtmp, and rtmp on classic, so they go in that order. The
        // collector outlives the objects constructed with it, and the heap goes last, which lets a
        // later benchmark initialise its own.
        delete connection;
        delete character;
        delete swf;
        delete rtmp;
        delete players;
        delete classic;
        delete gc;
        Krgc::GCHeap::destroyInstance();
    }
    Krgc::GC* gc;
    TestClassicPlayer* classic;
    FakeRtmpPlayer* rtmp;
    BenchStreamPlayer* players;
    TestSwfPlayer* swf;
    NetConnection* connection;
    SCharacter* character;
};

void StreamPlayback640x480(benchmark::State& state)
{
    const auto& tags = clip();
    if (tags.empty()) {
        state.SkipWithError("ffmpeg is not installed: no clip");
        return;
    }
    Rig rig;
    // startMicroseconds is scaled to nanoseconds, then 5,000,000,000 ns are added, so the manual
    // clock begins five seconds after the process clock's start.
    ScopedManualClock clock(ElapsedClock::process().startMicroseconds() * 1000 + 5000000000ull);
    int64_t shown = 0;
    for (auto _ : state) {
        auto* stream = new NetStream(rig.players, rig.connection, nullptr);
        rig.connection->addStream(stream);
        stream->mode = NetStream::kModePlaying;
        stream->setBufferTime(100, false);
        auto* node = new (rig.gc) SObject();
        node->character = rig.character;
        node->setOwnedBitmap(new SBitmapCore());
        auto* timeline = new (rig.gc) ScriptThread(rig.swf);
        timeline->setRootNode(node);
        stream->addConsumer(timeline, 0, false);
        // Taken afresh in each iteration. The clock is not wound back, so a new stream's times
        // count from where the previous stream's last tick left it.
        const uint64_t start = clock.nanoseconds();
        for (const auto& tag : tags) {
            // The payload is copied into a new message because the clip is const and is used again
            // by the next iteration. Both the allocation and the copy are inside the timed loop.
            WKMessage* message = WKMessage::create(uint32_t(tag.payload.size()));
            std::memcpy(message->data(), tag.payload.data(), tag.payload.size());
            message->setDataSize(uint32_t(tag.payload.size()));
            message->setType(WKMessage::kTypeVideo);
            message->setTimestamp(tag.timestamp);
            message->setStreamId(1);
            stream->playback.append(message, false);
        }
        stream->playback.markDataComplete();
        // One tick at each frame's time: every frame is due on its own tick.
        for (const auto& tag : tags) {
            // Tag times are milliseconds and the clock takes nanoseconds: a tag stamped 1000 sets
            // the clock to start + 1,000,000,000.
            clock.set(start + uint64_t(tag.timestamp) * 1000000ull);
            stream->periodicWork(NetStream::kTickLimit);
        }
        // Read before the teardown below detaches and closes things. A stream that never made a
        // decompressor adds 0, which shows up as a low frames counter.
        shown += stream->decompressor ? stream->decompressor->presentedFrames : 0;
        // The consumer is removed while the timeline still exists, and the node lets go of the
        // decompressor before the stream is closed. Deleting the timeline first would leave the
        // stream with a dangling consumer.
        stream->removeConsumer(timeline);
        node->setVideoDecompressor(nullptr);
        stream->close();
        rig.connection->destroyStreams();
        delete timeline;
        benchmark::ClobberMemory();
    }
    // Average pictures shown in one pass. Comparing it with the number of tags, about 1800 for 60
    // s at 30 frames a second, tells whether the time covers the whole clip.
    state.counters["frames"] = double(shown) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * int64_t(tags.size()));
}
BENCHMARK(StreamPlayback640x480)->Unit(benchmark::kMillisecond);

void LibavcodecFlvPlayback640x480(benchmark::State& state)
{
    const auto& tags = clip();
    if (tags.empty()) {
        state.SkipWithError("ffmpeg is not installed: no clip");
        return;
    }
    std::vector<std::vector<uint8_t>> padded;
    for (const auto& tag : tags) {
        // The first byte of an FLV video payload holds the frame type and codec number, which
        // libavcodec does not expect, so it is left out. Zero padding follows because decoders may
        // read past the end of the data: a 5001-byte payload becomes 5000 bytes plus the padding.
        padded.emplace_back(tag.payload.begin() + 1, tag.payload.end());
        padded.back().resize(tag.payload.size() - 1 + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    }
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_FLV1);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Created by the first decoded frame and kept across iterations. sws_getCachedContext returns
    // the same context while size and format stay the same, so its setup is paid for once.
    SwsContext* scale = nullptr;
    int64_t shown = 0;
    for (auto _ : state) {
        // A new decoder for each pass starts without reference frames, as the new stream does in
        // the other benchmark. The thread count must be set before avcodec_open2, and one thread
        // keeps the work on the measured thread.
        AVCodecContext* context = avcodec_alloc_context3(codec);
        context->thread_count = 1;
        avcodec_open2(context, codec, nullptr);
        for (size_t i = 0; i < padded.size(); ++i) {
            // The packet only borrows these bytes. It has no reference-counted buffer, so
            // av_packet_free leaves them to the vector. The size leaves out the padding.
            packet->data = padded[i].data();
            packet->size = int(tags[i].payload.size() - 1);
            avcodec_send_packet(context, packet);
            // A negative result means no picture came out for this packet, either because more
            // input is needed or because decoding failed. It is skipped and not counted in shown.
            if (avcodec_receive_frame(context, frame) < 0)
                continue;
            scale = sws_getCachedContext(scale, frame->width, frame->height, AVPixelFormat(frame->format), kWidth,
                                         kHeight, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
            uint8_t* planes[1] = {pixels.data()};
            // Bytes in one output row: 640 * 4 = 2560, with no gap between rows.
            const int strides[1] = {kWidth * 4};
            sws_scale(scale, frame->data, frame->linesize, 0, frame->height, planes, strides);
            av_frame_unref(frame);
            ++shown;
        }
        avcodec_free_context(&context);
        benchmark::ClobberMemory();
    }
    sws_freeContext(scale);
    av_frame_free(&frame);
    av_packet_free(&packet);
    state.counters["frames"] = double(shown) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * int64_t(tags.size()));
}
BENCHMARK(LibavcodecFlvPlayback640x480)->Unit(benchmark::kMillisecond);

}  // namespace
