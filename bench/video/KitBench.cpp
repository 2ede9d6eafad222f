// The codec kits beside libavcodec called directly, in the same run:
// Sorenson H.263 decoding of ffmpeg's 640 x 480 flv test pattern (10 s, 30
// frames a second, encoded at start-up; skipped without ffmpeg) and VP6
// decoding of 640 x 480 key frames from the tests' VP6 writer, each decoded
// frame converted into a 32-bit 640 x 480 bitmap (ours: the adapter and the
// player's conversion; the peer: libavcodec's decoder and libswscale's
// conversion to BGRA); and encoding 640 x 480 camera frames (32-bit B, G,
// R, x, bottom row first) at a fixed quantiser through the camera encoder
// beside libavcodec's flv encoder fed by libswscale.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "media/streams/video/SorensonVideoCompressor.h"
#include "media/streams/video/SorensonVideoDecompressor.h"
#include "media/streams/video/VP6VideoDecompressor.h"
#include "media/streams/video/YUVImage.h"
#include "player/foundation/platform/WKMessage.h"
#include "tests/media/streams/video/KitReference.h"
#include "tests/support/media/Vp6Writer.h"

namespace {

// Times video decoders and encoders over whole clips, with the same frames going to both sides of
// each comparison. The clips are built once, on first use and ahead of the timed loops. Each
// iteration creates a new codec, runs the clip through it in order and destroys it, so no
// reference picture carries over and the set-up is part of the time. peerDecode serves both
// libavcodec decoders, and encoderQuantiser links the two encoders by giving libavcodec the
// quantiser the camera encoder reports. Items are frames, so the rates compare per frame.
constexpr int32_t kWidth = 640;
constexpr int32_t kHeight = 480;

// An empty clip stands for a missing ffmpeg. Both benchmarks that use it must test for that and
// skip before they start their loops.
const std::vector<videotest::FlvTag>& sorensonClip()
{
    static const std::vector<videotest::FlvTag> clip =
        videotest::ffmpegAvailable() ? videotest::encodeTestPattern(kWidth, kHeight, 30, 10, "flv")
                                     : std::vector<videotest::FlvTag>();
    return clip;
}

// 60 VP6 key frames of 640 x 480 in the writer's two patterns.
const std::vector<std::vector<uint8_t>>& vp6Clip()
{
    static const std::vector<std::vector<uint8_t>> clip = [] {
        std::vector<std::vector<uint8_t>> frames;
        for (int32_t i = 0; i < 60; ++i) {
            mediatest::Vp6KeyFrame frame;
            // 640 x 480 is exactly 40 x 30 macroblocks of 16 pixels, so there is no partly filled
            // row or column. A new size should stay a multiple of 16, as these divisions drop a
            // remainder.
            frame.rowsMb = kHeight / 16;
            frame.columnsMb = kWidth / 16;
            frame.fill = mediatest::kPatternFills[i % 2];
            frame.payloadBytes = 8000;
            frames.push_back(mediatest::vp6Payload(1, 4, 0, mediatest::vp6KeyFrame(frame)));
        }
        return frames;
    }();
    return clip;
}

struct Bitmap {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(kWidth) * kHeight * 4);
    // The descriptor carries a bare pointer into pixels, so the Bitmap has to outlive it and
    // pixels must not be resized while it is in use.
    PixelBufferDesc desc() { return PixelBufferDesc {3, kWidth, kHeight, 0, kWidth * 4, pixels.data()}; }
};

// libavcodec's decoder of codec, each picture converted by libswscale to BGRA.
void peerDecode(benchmark::State& state, AVCodecID codecId, const std::vector<const uint8_t*>& data,
                const std::vector<int>& sizes)
{
    Bitmap out;
    const AVCodec* codec = avcodec_find_decoder(codecId);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scale = nullptr;
    std::vector<std::vector<uint8_t>> padded;
    for (size_t i = 0; i < data.size(); ++i) {
        // libavcodec's bit readers may read past the end of a packet, so each one is copied with
        // zeroed padding behind it. sizes keeps the true length, which is what the packet reports.
        // The copies are made before the timed loop.
        padded.emplace_back(data[i], data[i] + sizes[i]);
        padded.back().resize(size_t(sizes[i]) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    }
    for (auto _ : state) {
        AVCodecContext* context = avcodec_alloc_context3(codec);
        // One thread keeps the comparison to the decoder itself. Frame threading would also hold
        // pictures back, and this loop does not drain the decoder at the end.
        context->thread_count = 1;
        avcodec_open2(context, codec, nullptr);
        for (size_t i = 0; i < padded.size(); ++i) {
            // The packet refers to the bytes without a buffer reference, so padded stays their
            // owner and av_packet_free leaves them alone.
            packet->data = padded[i].data();
            packet->size = sizes[i];
            avcodec_send_packet(context, packet);
            // A negative result means that this packet gave no picture; it is passed over, though
            // it still counts as an item.
            if (avcodec_receive_frame(context, frame) < 0)
                continue;
            // Returns the same context as long as sizes and formats stay the same, so the
            // conversion is set up at the first picture and reused across iterations until it is
            // freed after the loop.
            scale = sws_getCachedContext(scale, frame->width, frame->height, AVPixelFormat(frame->format), kWidth,
                                         kHeight, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
            uint8_t* planes[1] = {out.pixels.data()};
            const int strides[1] = {kWidth * 4};
            sws_scale(scale, frame->data, frame->linesize, 0, frame->height, planes, strides);
            av_frame_unref(frame);
        }
        avcodec_free_context(&context);
        // Nothing here reads the bitmap, so the barrier makes the compiler treat its pixels as
        // used.
        benchmark::ClobberMemory();
    }
    sws_freeContext(scale);
    av_frame_free(&frame);
    av_packet_free(&packet);
    state.SetItemsProcessed(state.iterations() * int64_t(data.size()));
}

void SorensonDecode640x480(benchmark::State& state)
{
    const auto& clip = sorensonClip();
    if (clip.empty()) {
        state.SkipWithError("ffmpeg is not installed: no clip");
        return;
    }
    Bitmap out;
    const PixelBufferDesc desc = out.desc();
    for (auto _ : state) {
        auto* decoder = new SorensonVideoDecompressor(nullptr, nullptr, nullptr);
        for (const auto& tag : clip) {
            // The first payload byte is the FLV tag's frame type and codec id, not part of the
            // picture. The libavcodec benchmark skips it as well, so both decoders get the same
            // bytes.
            if (decoder->decompressBuffer(nullptr, tag.payload.data() + 1, int32_t(tag.payload.size() - 1)))
                YUVImage::convertFrameToBitmap(decoder->getDecodedImage(), &desc);
        }
        delete decoder;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(clip.size()));
}
BENCHMARK(SorensonDecode640x480)->Unit(benchmark::kMillisecond);

void LibavcodecFlvDecode640x480(benchmark::State& state)
{
    const auto& clip = sorensonClip();
    if (clip.empty()) {
        state.SkipWithError("ffmpeg is not installed: no clip");
        return;
    }
    std::vector<const uint8_t*> data;
    std::vector<int> sizes;
    for (const auto& tag : clip) {
        data.push_back(tag.payload.data() + 1);
        sizes.push_back(int(tag.payload.size() - 1));
    }
    peerDecode(state, AV_CODEC_ID_FLV1, data, sizes);
}
BENCHMARK(LibavcodecFlvDecode640x480)->Unit(benchmark::kMillisecond);

void Vp6Decode640x480(benchmark::State& state)
{
    const auto& clip = vp6Clip();
    Bitmap out;
    const PixelBufferDesc desc = out.desc();
    // The messages are filled before the timed loop and decoded again in each iteration, so
    // neither their allocation nor the copying is timed. This function owns them and deletes them
    // after the last iteration.
    std::vector<WKMessage*> messages;
    for (const auto& payload : clip) {
        WKMessage* message = WKMessage::create(uint32_t(payload.size()));
        std::memcpy(message->data(), payload.data(), payload.size());
        message->setDataSize(uint32_t(payload.size()));
        message->setType(WKMessage::kTypeVideo);
        messages.push_back(message);
    }
    for (auto _ : state) {
        auto* decoder = new VP6VideoDecompressor(nullptr, nullptr, nullptr);
        for (WKMessage* message : messages) {
            if (decoder->decompressMessage(nullptr, message, false, false))
                YUVImage::convertFrameToBitmap(decoder->getDecodedImage(), &desc);
        }
        delete decoder;
        benchmark::ClobberMemory();
    }
    for (WKMessage* message : messages)
        delete message;
    state.SetItemsProcessed(state.iterations() * int64_t(clip.size()));
}
BENCHMARK(Vp6Decode640x480)->Unit(benchmark::kMillisecond);

void LibavcodecVp6fDecode640x480(benchmark::State& state)
{
    std::vector<const uint8_t*> data;
    std::vector<int> sizes;
    for (const auto& payload : vp6Clip()) {
        // In FLV a VP6 picture follows two bytes: frame type with codec id, and the size
        // adjustment. libavcodec is given the picture alone, while the message in Vp6Decode640x480
        // carries the whole payload.
        data.push_back(payload.data() + 2);
        sizes.push_back(int(payload.size() - 2));
    }
    peerDecode(state, AV_CODEC_ID_VP6F, data, sizes);
}
BENCHMARK(LibavcodecVp6fDecode640x480)->Unit(benchmark::kMillisecond);

// 30 camera frames of a moving gradient, bottom row first.
const std::vector<std::vector<uint8_t>>& cameraFrames()
{
    static const std::vector<std::vector<uint8_t>> frames = [] {
        std::vector<std::vector<uint8_t>> out;
        for (int32_t t = 0; t < 30; ++t) {
            std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
            for (int32_t row = 0; row < kHeight; ++row)
                for (int32_t x = 0; x < kWidth; ++x) {
                    // Row 0, the top one, goes to the end of the buffer: offset 479 * 640 * 4 =
                    // 1,226,240. Row 479 lands at offset 0. The fourth byte of each pixel keeps
                    // the zero the vector starts with.
                    uint8_t* p = pixels.data() + (size_t(kHeight - 1 - row) * kWidth + x) * 4;
                    p[0] = uint8_t(x / 3 + t);
                    p[1] = uint8_t(row + 2 * t);
                    // The cast wraps at 256: x = 639 at t = 29 gives 755, stored as 243. The t
                    // terms shift the gradients from frame to frame, so successive frames differ
                    // and the encoders have changes to code.
                    p[2] = uint8_t(x + 4 * t);
                }
            out.push_back(std::move(pixels));
        }
        return out;
    }();
    return frames;
}

// Shared by the quantiser probe and the timed camera encoder. Both must use one value, or
// libavcodec would be run at a quantiser that does not belong to the timed encoding.
constexpr int32_t kQuality = 50;

// The quantiser the camera encoder codes quality 50 at (its statistic).
int32_t encoderQuantiser()
{
    auto* encoder = new SorensonVideoCompressor(nullptr, nullptr);
    VideoCaptureFrame frame;
    frame.settings = VideoCaptureSettings {15, 0, kQuality};
    frame.width = kWidth;
    frame.height = kHeight;
    frame.pixels = cameraFrames()[0].data();
    int32_t statistic = 0;
    // Only the statistic is wanted, so the coded message is deleted at once; deleting a null one
    // does nothing.
    delete encoder->compressFrame(frame, &statistic);
    encoder->release();
    return statistic;
}

void SorensonEncode640x480(benchmark::State& state)
{
    const auto& frames = cameraFrames();
    int64_t bytes = 0;
    for (auto _ : state) {
        auto* encoder = new SorensonVideoCompressor(nullptr, nullptr);
        for (const auto& pixels : frames) {
            VideoCaptureFrame frame;
            frame.settings = VideoCaptureSettings {15, 0, kQuality};
            frame.width = kWidth;
            frame.height = kHeight;
            frame.frameRate = 30;
            frame.pixels = pixels.data();
            frame.pixelFormat = VideoCaptureFrame::kPixelFormat32;
            WKMessage* message = encoder->compressFrame(frame, nullptr);
            // A frame that yields no message adds no bytes but still counts in the divisor of
            // bytes/frame.
            bytes += message ? message->dataSize() : 0;
            delete message;
        }
        encoder->release();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(frames.size()));
    state.counters["bytes/frame"] = double(bytes) / double(state.iterations() * frames.size());
}
BENCHMARK(SorensonEncode640x480)->Unit(benchmark::kMillisecond);

void LibavcodecFlvEncode640x480(benchmark::State& state)
{
    const auto& frames = cameraFrames();
    const int32_t quantiser = encoderQuantiser();
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FLV1);
    SwsContext* scale = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGR0, kWidth, kHeight, AV_PIX_FMT_YUV420P,
                                       SWS_POINT, nullptr, nullptr, nullptr);
    AVFrame* picture = av_frame_alloc();
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = kWidth;
    picture->height = kHeight;
    // The format and both dimensions must be set before this call, since it derives the plane
    // sizes from them. An alignment of 0 lets the library choose one for the CPU.
    av_frame_get_buffer(picture, 0);
    AVPacket* packet = av_packet_alloc();
    int64_t bytes = 0;
    for (auto _ : state) {
        AVCodecContext* context = avcodec_alloc_context3(codec);
        context->width = kWidth;
        context->height = kHeight;
        context->pix_fmt = AV_PIX_FMT_YUV420P;
        context->time_base = AVRational {1, 1000};
        context->thread_count = 1;
        context->gop_size = 15;
        // Without B-frames no picture waits for a later one, so a packet can be fetched right
        // after each picture is sent.
        context->max_b_frames = 0;
        // Makes the encoder take its quantiser from each picture's quality field instead of
        // steering by a bit rate.
        context->flags |= AV_CODEC_FLAG_QSCALE;
        avcodec_open2(context, codec, nullptr);
        int64_t pts = 0;
        for (const auto& pixels : frames) {
            // Bottom row first: the source is read from its last row up.
            const uint8_t* source[1] = {pixels.data() + size_t(kHeight - 1) * kWidth * 4};
            // The negative stride turns the picture over without a copy: reading starts at offset
            // 1,226,240 and steps back 2560 bytes per row until it reaches offset 0.
            const int strides[1] = {-kWidth * 4};
            // The encoder may still hold a reference to the previous picture's buffers. This call
            // gives picture buffers of its own in that case, so that sws_scale does not overwrite
            // what the encoder is using.
            av_frame_make_writable(picture);
            sws_scale(scale, source, strides, 0, kHeight, picture->data, picture->linesize);
            picture->pts = pts++;
            // quality is in lambda units, FF_QP2LAMBDA (118) to one quantiser step, so a quantiser
            // of 10 becomes 1180.
            picture->quality = quantiser * FF_QP2LAMBDA;
            avcodec_send_frame(context, picture);
            if (avcodec_receive_packet(context, packet) == 0) {
                // The added byte stands for the frame type and codec id that FLV puts before each
                // picture and that libavcodec's packet lacks.
                bytes += packet->size + 1;
                av_packet_unref(packet);
            }
        }
        avcodec_free_context(&context);
    }
    av_packet_free(&packet);
    av_frame_free(&picture);
    sws_freeContext(scale);
    state.SetItemsProcessed(state.iterations() * int64_t(frames.size()));
    state.counters["bytes/frame"] = double(bytes) / double(state.iterations() * frames.size());
}
BENCHMARK(LibavcodecFlvEncode640x480)->Unit(benchmark::kMillisecond);

}  // namespace
