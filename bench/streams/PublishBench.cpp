// Publishing 60 s of a 640 x 480 camera at 30 fps: 1,800 frames of a moving
// synthetic picture (32-bit B, G, R, bottom row first, as the camera fills
// them) encoded with the camera's Sorenson encoder at quality 80 (its fixed
// quantiser 8, a key frame every 15 frames), handed to a publishing stream
// with a 1 s buffer time (the publish queue) and written by the
// connection's chunk writer, which pulls the queue's video source, into a
// socketpair a helper thread drains; beside libavcodec's flv encoder at the
// same quantiser and key-frame interval (with libswscale's BGRA to 4:2:0
// conversion, the work our encoder does itself) and librtmp's RTMP_Write of
// the same frames as FLV tags into the same kind of socketpair.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "bench/streams/StreamBenchRig.h"
#include "media/streams/video/SorensonVideoCompressor.h"
#include "net/rtmp/ChunkStreamWriter.h"
#include "net/rtmp/NetConnectionIO.h"
#include "tests/media/streams/WriterHandshake.h"

namespace {

// Compares two complete publishing paths over the same pictures. In ours a frame becomes a
// message, goes to the stream, and is pulled out by the chunk writer, which calls socketWrite; in
// the other it is converted, encoded, wrapped as an FLV tag and given to RTMP_Write. Each frame is
// pushed through to the socket before the next is encoded, so neither path builds up a backlog.
// Both divide their byte counters by the iterations, which makes videoBytes directly comparable.
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrames = 60 * 30;
constexpr int kPictures = 30;
constexpr int kKeyFrameInterval = 15;
constexpr int kQuality = 80;
constexpr int kQuantiser = 8;

// A diagonal gradient moving 4 pixels a frame with a bright box crossing it.
const std::vector<std::vector<uint8_t>>& pictures()
{
    // Built once, on the first call, and shared by both benchmarks, which call this before their
    // timed loops. The 30 pictures take 640 * 480 * 4 = 1,228,800 bytes each, about 37 MB
    // together.
    static const std::vector<std::vector<uint8_t>> made = [] {
        std::vector<std::vector<uint8_t>> out(kPictures, std::vector<uint8_t>(size_t(kWidth) * kHeight * 4));
        for (int p = 0; p < kPictures; ++p) {
            uint8_t* pixel = out[p].data();
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x, pixel += 4) {
                    const bool box = x >= p * 20 && x < p * 20 + 80 && y >= 200 && y < 280;
                    // The casts wrap modulo 256, also below zero: at x = 0 in picture 1 the second
                    // byte is 0 - 4, stored as 252. The wrap gives the encoder sharp edges as well
                    // as smooth slopes.
                    pixel[0] = box ? 250 : static_cast<uint8_t>(x + y + p * 4);
                    pixel[1] = box ? 250 : static_cast<uint8_t>(x * 2 - p * 4);
                    pixel[2] = box ? 250 : static_cast<uint8_t>(y + p * 8);
                    pixel[3] = 255;
                }
            }
        }
        return out;
    }();
    return made;
}

// The context handed to socketWrite. The writer keeps a pointer to it, so it must outlive the time
// the write function is installed.
struct Socket {
    int fd = -1;
    uint64_t written = 0;
};

// Repeats send until count bytes are taken, since one call may accept fewer: with 1,000 to write
// and 600 taken, the next send starts at source + 600 for 400. An error ends the loop and the
// short count is returned. The socket blocks, so a full buffer waits for the drain thread.
uint32_t socketWrite(void* context, const uint8_t* source, uint32_t count)
{
    auto* socket = static_cast<Socket*>(context);
    const int fd = socket->fd;
    uint32_t done = 0;
    while (done < count) {
        const ssize_t n = ::send(fd, source + done, count - done, 0);
        if (n <= 0)
            break;
        done += static_cast<uint32_t>(n);
    }
    socket->written += done;
    return done;
}

void BM_OursPublishCamera(benchmark::State& state)
{
    streambench::Rig rig;
    NetStream* stream = rig.streamOf();
    RCScriptAtom publish;
    RCScriptAtom cam;
    publish.setCString(rig.classic, "publish", 8);
    cam.setCString(rig.classic, "cam", 8);
    rig.call(NetStream::kCommand, {ScriptAtom::object(rig.object), publish.atom(), ScriptAtom::null(), cam.atom()});
    rig.call(NetStream::kSetBufferTime, {rig.number(1)}, rig.object);
    // Drops what the commands above queued, so that the writer is measured on the video and not on
    // the publish command.
    stream->discardOutgoing();
    int fds[2] = {-1, -1};
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    streambench::Drain far(fds[1]);
    Socket socket{fds[0]};
    ChunkStreamWriter& writer = rig.connection->io->writer();
    writer.setWriteFunction(&socketWrite, &socket);
    if (!streamtest::skipWriterHandshake(writer)) {
        state.SkipWithError("the writer did not finish its handshake");
        return;
    }
    // Read after the handshake, so bytes that passed through socketWrite until now stay out of
    // wireBytes.
    const uint64_t before = socket.written;
    const auto& frames = pictures();
    VideoCaptureFrame frame;
    frame.width = kWidth;
    frame.height = kHeight;
    frame.frameRate = 30;
    frame.settings.keyFrameInterval = kKeyFrameInterval;
    frame.settings.bandwidth = 0;
    frame.settings.quality = kQuality;
    uint64_t bytes = 0;
    for (auto _ : state) {
        // A new encoder for each iteration starts without a reference picture from the last one.
        // It is given up through release(), not delete.
        auto* encoder = new SorensonVideoCompressor(nullptr, nullptr);
        for (int k = 0; k < kFrames; ++k) {
            frame.pixels = frames[k % kPictures].data();
            // A null result means there is no message for this frame; it adds no bytes and nothing
            // is sent.
            WKMessage* message = encoder->compressFrame(frame, nullptr);
            if (!message)
                continue;
            bytes += message->dataSize();
            // Milliseconds, multiplied before dividing so the rounding does not add up: frames 1,
            // 2 and 3 get 33, 66 and 100.
            message->setTimestamp(static_cast<uint32_t>(k) * 1000 / 30);
            stream->sendMessage(message);
            // Pulls until a call neither writes bytes nor hands back a finished message. Testing
            // just one of the two could stop early, as a call may do either without the other.
            for (;;) {
                bool wrote = false;
                WKMessage* done = writer.writeNext(&wrote);
                deleteMessage(done);
                if (!wrote && !done)
                    break;
            }
        }
        encoder->release();
    }
    // The writer belongs to the rig, which is destroyed after the local socket, so it must let go
    // of the pointer before the descriptor is closed.
    writer.setWriteFunction(nullptr, nullptr);
    ::close(fds[0]);
    state.counters["videoBytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
    state.counters["wireBytes"] = static_cast<double>(socket.written - before) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}

// Stores the low 24 bits, high byte first, as FLV tags want them: 300 becomes 0, 1, 44. Higher
// bits are dropped, so callers write a fourth byte themselves.
void put24(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value >> 16);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value);
}

void BM_LibavcodecLibrtmpPublishCamera(benchmark::State& state)
{
    streambench::LibrtmpPeer peer;
    const auto& frames = pictures();
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FLV1);
    if (!codec) {
        state.SkipWithError("no flv encoder");
        return;
    }
    std::vector<uint8_t> tag;
    uint64_t bytes = 0;
    uint64_t accepted = 0;
    for (auto _ : state) {
        AVCodecContext* context = avcodec_alloc_context3(codec);
        context->width = kWidth;
        context->height = kHeight;
        context->time_base = {1, 30};
        context->framerate = {30, 1};
        context->pix_fmt = AV_PIX_FMT_YUV420P;
        context->gop_size = kKeyFrameInterval;
        context->flags |= AV_CODEC_FLAG_QSCALE;
        // With the QSCALE flag the quality is a fixed quantiser in lambda units: 8 * 118 = 944.
        context->global_quality = FF_QP2LAMBDA * kQuantiser;
        avcodec_open2(context, codec, nullptr);
        SwsContext* scale = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGRA, kWidth, kHeight, AV_PIX_FMT_YUV420P,
                                           SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
        AVFrame* picture = av_frame_alloc();
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = kWidth;
        picture->height = kHeight;
        // The buffer is sized from the format, width and height, so these must be set first.
        av_frame_get_buffer(picture, 0);
        AVPacket* packet = av_packet_alloc();
        bool header = true;
        for (int k = 0; k < kFrames; ++k) {
            // The encoder may still hold a reference to the last picture's buffer; this gives the
            // frame its own copy before sws_scale overwrites it.
            av_frame_make_writable(picture);
            // Bottom row first: read it upwards with a negative stride.
            const uint8_t* rows[1] = {frames[k % kPictures].data() + size_t(kHeight - 1) * kWidth * 4};
            // A row is 2,560 bytes, so reading starts at offset 479 * 2,560 = 1,226,240 and steps
            // back 2,560 each row.
            const int strides[1] = {-kWidth * 4};
            sws_scale(scale, rows, strides, 0, kHeight, picture->data, picture->linesize);
            picture->pts = k;
            avcodec_send_frame(context, picture);
            while (avcodec_receive_packet(context, packet) == 0) {
                const uint32_t size = static_cast<uint32_t>(packet->size) + 1;
                // The stamp comes from k, not from the packet, which relies on the encoder
                // returning a frame's packet in the same turn.
                const auto time = static_cast<uint32_t>(k) * 1000 / 30;
                tag.clear();
                if (header) {
                    tag.insert(tag.end(), {'F', 'L', 'V', 1, 1, 0, 0, 0, 9, 0, 0, 0, 0});
                    header = false;
                }
                const size_t start = tag.size();
                // 11 bytes of tag header, the body, and 4 bytes of trailing length. For a 100-byte
                // packet size is 101, the tag takes 116 bytes and the trailer at offset 112 holds
                // 112, leaving itself out.
                tag.resize(start + 11 + size + 4);
                uint8_t* at = tag.data() + start;
                at[0] = 9;
                put24(at + 1, size);
                put24(at + 4, time & 0xFFFFFF);
                // The top 8 bits of the time follow its low 24 bits, so the four bytes are not in
                // plain big-endian order.
                at[7] = static_cast<uint8_t>(time >> 24);
                put24(at + 8, 0);
                // The high half marks a key frame (1) or an inter frame (2), the low half the
                // Sorenson codec. This byte is the extra 1 in size.
                at[11] = static_cast<uint8_t>(((packet->flags & AV_PKT_FLAG_KEY) ? 0x10 : 0x20) | 2);
                std::memcpy(at + 12, packet->data, static_cast<size_t>(packet->size));
                const uint32_t previous = 11 + size;
                at[11 + size] = static_cast<uint8_t>(previous >> 24);
                put24(at + 12 + size, previous);
                bytes += size;
                const int sent = RTMP_Write(peer.rtmp, reinterpret_cast<const char*>(tag.data()), static_cast<int>(tag.size()));
                if (sent > 0)
                    accepted += static_cast<uint64_t>(sent);
                av_packet_unref(packet);
            }
        }
        av_packet_free(&packet);
        av_frame_free(&picture);
        sws_freeContext(scale);
        avcodec_free_context(&context);
    }
    state.counters["videoBytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
    state.counters["acceptedBytes"] = static_cast<double>(accepted) / static_cast<double>(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrames);
}

}  // namespace

// One iteration is already 1,800 frames. Each repetition calls the function again, with a new rig
// and socketpair.
BENCHMARK(BM_OursPublishCamera)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_LibavcodecLibrtmpPublishCamera)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
