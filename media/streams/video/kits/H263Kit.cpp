/*
 * Decodes and encodes Sorenson H.263 pictures through libavcodec's FLV1 codec. A packet's header
 * is parsed first, so a bad header or a changed size is answered before libavcodec sees the data;
 * the picture lands in the handle itself, which is a YUVImage. For encoding, the source is
 * converted into planes the encoder owns, given one quantiser and sent through a context that is
 * reopened after certain parameter changes. Each budgeted frame's size corrects the quantiser of
 * later frames of its kind. Live decoders sit in a locked set, through which their input copies
 * can be freed.
 */
#include "media/streams/video/kits/H263Kit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <set>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include "media/streams/video/kits/KitFrames.h"

namespace {

// Decoders whose scratch input copy h263ReleaseCaches may free.
std::mutex& decodersLock()
{
    static std::mutex lock;
    return lock;
}
std::set<H263Decoder*>& liveDecoders()
{
    static std::set<H263Decoder*> decoders;
    return decoders;
}

int32_t sharedUsers = 0;
int32_t encoderUsers = 0;

// The Sorenson picture header: a 17-bit start code 1, a 5-bit version (0 or
// 1), an 8-bit temporal reference, a 3-bit size code (0: 8-bit width and
// height follow, 1: 16-bit ones, 2-6: fixed sizes, 7 reserved) and a 2-bit
// picture type (3 reserved).
bool parsePictureHeader(const uint8_t* data, int32_t size, int32_t* type, int32_t* width, int32_t* height)
{
    if (!data || size <= 0)
        return false;
    // Example: bytes 00 00 84 01 00 give start code 1, version 1, temporal reference 0, size code
    // 2 and type 0, an intra picture of 352x288. That takes 35 bits, hence 5 bytes; size code 0
    // needs 51 bits and code 1 needs 67.
    kitframes::BitReader bits(data, size);
    if (bits.read(17) != 1)
        return false;
    if (bits.read(5) > 1)
        return false;
    bits.read(8);
    int32_t w = 0;
    int32_t h = 0;
    switch (bits.read(3)) {
    case 0:
        w = static_cast<int32_t>(bits.read(8));
        h = static_cast<int32_t>(bits.read(8));
        break;
    case 1:
        w = static_cast<int32_t>(bits.read(16));
        h = static_cast<int32_t>(bits.read(16));
        break;
    case 2: w = 352; h = 288; break;
    case 3: w = 176; h = 144; break;
    case 4: w = 128; h = 96; break;
    case 5: w = 320; h = 240; break;
    case 6: w = 160; h = 120; break;
    default: return false;
    }
    const uint32_t picture = bits.read(2);
    // One overrun check at the end is enough, because reads past the data give zeros and set the
    // flag. The outputs are written after it, so a refused header leaves them alone.
    if (bits.overrun() || picture > 2 || w <= 0 || h <= 0)
        return false;
    *type = static_cast<int32_t>(picture);
    *width = w;
    *height = h;
    return true;
}

}  // namespace

struct H263Decoder : YUVImage {
    kitframes::DecodedFrames frames;
    // The size given at creation. Nothing updates it, so a stream that changes size needs a new
    // decoder.
    int32_t codedWidth = 0;
    int32_t codedHeight = 0;
};

struct H263Encoder {
    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t lumaStride = 0;
    // planes points into this block, so it must not be resized after h263CreateEncoder.
    std::vector<uint8_t> planeMemory;
    uint8_t* planes[3] = {};
    H263Parameters parameters;
    // True when the context has to be opened before the next frame. Only a successful openContext
    // clears it, so after a failed reopen the next h263Encode tries again.
    bool reopen = true;
    int64_t pts = 0;
    // The budget control: the quantiser of key and of inter frames (kept
    // as real numbers, moved by the square root of each frame's size against
    // its target so that they settle rather than swing), and the bytes saved
    // (positive) or overspent against the budget so far.
    double keyQuantiser = 16;
    double interQuantiser = 10;
    double balance = 0;
};

// A different mutex from decodersLock, so a caller holding it can still call the init and release
// functions, which take decodersLock themselves.
std::mutex& codecLock()
{
    static std::mutex lock;
    return lock;
}

void h263InitSharedTables()
{
    // libavcodec builds its static tables on first use; the count keeps the
    // pairing visible for the adapters.
    std::lock_guard<std::mutex> hold(decodersLock());
    ++sharedUsers;
}

void h263ReleaseSharedTables()
{
    std::lock_guard<std::mutex> hold(decodersLock());
    if (sharedUsers > 0)
        --sharedUsers;
}

void h263InitEncoderTables()
{
    std::lock_guard<std::mutex> hold(decodersLock());
    ++encoderUsers;
}

void h263ReleaseEncoderTables()
{
    std::lock_guard<std::mutex> hold(decodersLock());
    if (encoderUsers > 0)
        --encoderUsers;
}

H263Decoder* h263CreateDecoder(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0 || av_image_check_size(static_cast<unsigned>(width), static_cast<unsigned>(height), 0, nullptr) < 0)
        return nullptr;
    auto* decoder = new H263Decoder();
    // A failed open has already released what it allocated, so deleting the handle is enough.
    if (!decoder->frames.open(AV_CODEC_ID_FLV1, decoder)) {
        delete decoder;
        return nullptr;
    }
    decoder->codedWidth = width;
    decoder->codedHeight = height;
    std::lock_guard<std::mutex> hold(decodersLock());
    liveDecoders().insert(decoder);
    return decoder;
}

void h263DestroyDecoder(H263Decoder* decoder)
{
    if (!decoder)
        return;
    {
        // The handle leaves the set before it is closed. h263ReleaseCaches walks the set under the
        // same lock, so it cannot reach a decoder that is being torn down.
        std::lock_guard<std::mutex> hold(decodersLock());
        liveDecoders().erase(decoder);
    }
    decoder->frames.close(decoder);
    delete decoder;
}

YUVImage* h263Image(H263Decoder* decoder)
{
    return decoder;
}

int32_t h263ParseHeader(H263Decoder*, const uint8_t* data, int32_t size, int32_t* pictureType, int32_t* width,
                        int32_t* height)
{
    int32_t type = 0;
    int32_t w = 0;
    int32_t h = 0;
    if (!parsePictureHeader(data, size, &type, &w, &h))
        return -1;
    if (pictureType)
        *pictureType = type;
    if (width)
        *width = w;
    if (height)
        *height = h;
    return 0;
}

int32_t h263SetOption(H263Decoder* decoder, int32_t option, int32_t value)
{
    if (!decoder || option != kH263OptionDeblocking || value < 0 || value > 2)
        return -1;
    // The Sorenson loop filter is signalled in the stream: 1 skips it, 0 and
    // 2 apply it where the stream asks for it.
    decoder->frames.context->skip_loop_filter = value == 1 ? AVDISCARD_ALL : AVDISCARD_DEFAULT;
    return 0;
}

int32_t h263Decode(H263Decoder* decoder, const uint8_t* data, int32_t size, const PixelBufferDesc* destination)
{
    int32_t type = 0;
    int32_t width = 0;
    int32_t height = 0;
    if (!decoder || !parsePictureHeader(data, size, &type, &width, &height))
        return kH263Failed;
    // Answered before decoding, so the image still shows the last picture.
    if (width != decoder->codedWidth || height != decoder->codedHeight)
        return kH263SizeChanged;
    if (!decoder->frames.decode(data, size, width, height, decoder))
        return kH263Failed;
    if (destination && YUVImage::convertFrameToBitmap(decoder, destination) != YUVImage::kConverted)
        return kH263Failed;
    return kH263Decoded;
}

// The pointers are borrowed from the picture on show and go stale at the next successful decode or
// at h263DestroyDecoder. The alpha members are not written.
bool h263GetPlanes(H263Decoder* decoder, H263Planes* planes)
{
    if (!decoder || !planes || !decoder->hasPicture())
        return false;
    planes->y = decoder->planes[YUVImage::kY];
    planes->u = decoder->planes[YUVImage::kU];
    planes->v = decoder->planes[YUVImage::kV];
    planes->yStride = decoder->yStride;
    planes->uvStride = decoder->uvStride;
    planes->width = decoder->width;
    planes->height = decoder->height;
    return true;
}

// Frees the input copy of at most one decoder per call, so the caller repeats it until it returns
// 0: with three copies held, three calls return 1 and the fourth 0. The next decode allocates the
// copy again.
int32_t h263ReleaseCaches()
{
    std::lock_guard<std::mutex> hold(decodersLock());
    for (H263Decoder* decoder : liveDecoders()) {
        if (decoder->frames.releaseScratch())
            return 1;
    }
    return 0;
}

// ---- The encoder

namespace {

void closeContext(H263Encoder* encoder)
{
    avcodec_free_context(&encoder->context);
}

bool openContext(H263Encoder* encoder)
{
    closeContext(encoder);
    kitframes::quietCodecLog();
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_FLV1);
    if (!codec)
        return false;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context)
        return false;
    const int32_t* values = encoder->parameters.values;
    context->width = encoder->width;
    context->height = encoder->height;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = AVRational {1, 1000};
    // With one thread and no B-frames a packet comes out for each frame sent, which h263Encode
    // relies on.
    context->thread_count = 1;
    context->max_b_frames = 0;
    // The caller forces every key frame; 600 is the encoder's longest interval.
    context->gop_size = 600;
    // Makes the encoder take its quantiser from each frame's quality field instead of from a bit
    // rate.
    context->flags |= AV_CODEC_FLAG_QSCALE;
    context->qmin = 2;
    context->qmax = 31;
    context->trellis = values[kH263ParamTrellis] ? 1 : 0;
    av_opt_set(context->priv_data, "motion_est", values[kH263ParamMotionSearch] ? "epzs" : "zero", 0);
    if (!values[kH263ParamSceneCut])
        av_opt_set_int(context->priv_data, "sc_threshold", 1000000000, 0);
    if (avcodec_open2(context, codec, nullptr) < 0) {
        avcodec_free_context(&context);
        return false;
    }
    encoder->context = context;
    encoder->reopen = false;
    return true;
}

// The share of the frame budget a key frame aims at.
constexpr double kKeyFrameBudgets = 3;

// Maps quality 1-100 linearly onto quantisers 31-2: 1 gives 31, 100 gives 2, and 50 gives 31 - 49
// * 29 / 99 = 31 - 14 = 17. Values out of range are clamped first.
int32_t quantiserForQuality(int32_t quality)
{
    const int32_t q = std::clamp(quality, 1, 100);
    return 31 - (q - 1) * 29 / 99;
}

}  // namespace

H263Encoder* h263CreateEncoder(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0 || width > kH263MaxEncodeSide || height > kH263MaxEncodeSide)
        return nullptr;
    auto* encoder = new H263Encoder();
    encoder->width = width;
    encoder->height = height;
    // Even sides with the luma stride a multiple of 64, so that the chroma
    // stride (half of it) stays aligned.
    encoder->lumaStride = (width + 63) & ~63;
    // Example: 350x241 gives a stride of 384 and 242 rows, so 92928 luma bytes. Each chroma plane
    // takes a quarter of that, 23232 bytes, which is 121 rows of 192.
    const size_t lumaBytes = static_cast<size_t>(encoder->lumaStride) * static_cast<size_t>((height + 1) & ~1);
    encoder->planeMemory.assign(lumaBytes + lumaBytes / 2 + 64, 0);
    encoder->planes[0] = encoder->planeMemory.data();
    encoder->planes[1] = encoder->planes[0] + lumaBytes;
    encoder->planes[2] = encoder->planes[1] + lumaBytes / 4;
    encoder->frame = av_frame_alloc();
    encoder->packet = av_packet_alloc();
    // Set before openContext, which reads the motion search value. The values left at 0 mean no
    // fixed quantiser, no scene-cut key frames and no trellis.
    encoder->parameters.values[kH263ParamBudgetControl] = 1;
    encoder->parameters.values[kH263ParamMotionSearch] = 1;
    encoder->parameters.values[kH263ParamMinQuantiser] = 2;
    if (!encoder->frame || !encoder->packet || !openContext(encoder)) {
        h263DestroyEncoder(encoder);
        return nullptr;
    }
    return encoder;
}

void h263DestroyEncoder(H263Encoder* encoder)
{
    if (!encoder)
        return;
    closeContext(encoder);
    av_frame_free(&encoder->frame);
    av_packet_free(&encoder->packet);
    delete encoder;
}

int32_t h263GetParameters(H263Encoder* encoder, H263Parameters* block)
{
    if (!encoder || !block || block->size != 28)
        return -1;
    std::memcpy(block->values, encoder->parameters.values, sizeof block->values);
    return 0;
}

// The whole block is checked before anything is copied, so a refused one changes nothing. A lowest
// quantiser of 0 or 1 is accepted here and raised to 2 when a frame is encoded.
int32_t h263SetParameters(H263Encoder* encoder, const H263Parameters* block)
{
    if (!encoder || !block || block->size != 28)
        return -1;
    const int32_t* v = block->values;
    if (v[kH263ParamFixedQuantiser] != 0 && (v[kH263ParamFixedQuantiser] < 2 || v[kH263ParamFixedQuantiser] > 31))
        return -1;
    if (v[kH263ParamMinQuantiser] < 0 || v[kH263ParamMinQuantiser] > 31)
        return -1;
    // Compared before the copy overwrites the old values. openContext reads these three, so a
    // change needs a new context; the other three are read afresh for each frame.
    const bool contextChanges = v[kH263ParamSceneCut] != encoder->parameters.values[kH263ParamSceneCut] ||
                                v[kH263ParamMotionSearch] != encoder->parameters.values[kH263ParamMotionSearch] ||
                                v[kH263ParamTrellis] != encoder->parameters.values[kH263ParamTrellis];
    std::memcpy(encoder->parameters.values, v, sizeof encoder->parameters.values);
    if (contextChanges)
        encoder->reopen = true;
    return 0;
}

int32_t h263Encode(H263Encoder* encoder, const PixelBufferDesc& source, bool forceKeyFrame, int32_t frameBudget,
                   int32_t quality, float, uint8_t* output, size_t outputCapacity, H263EncodeResult* result)
{
    if (!encoder || !output || !result || !source.pixels || source.width != encoder->width ||
        source.height != encoder->height)
        return -1;
    *result = H263EncodeResult {};
    // A new context has no reference picture, so its first frame comes out as a key frame even
    // when forceKeyFrame is false.
    if (encoder->reopen && !openContext(encoder))
        return -1;
    if (source.format == PixelBufferDesc::kFormatARGB32)
        rgb32ToYUV420(source, encoder->planes, encoder->lumaStride);
    else
        rgb24ToYUV420(source, encoder->planes, encoder->lumaStride);

    const int32_t* values = encoder->parameters.values;
    const int32_t floor = std::max(2, values[kH263ParamMinQuantiser]);
    const bool budgeted = values[kH263ParamBudgetControl] && frameBudget > 0;
    int32_t q;
    if (values[kH263ParamFixedQuantiser] >= 2) {
        q = values[kH263ParamFixedQuantiser];
    } else if (budgeted) {
        q = std::clamp(static_cast<int32_t>(std::lround(forceKeyFrame ? encoder->keyQuantiser : encoder->interQuantiser)),
                       floor, 31);
    } else {
        q = std::max(floor, quantiserForQuality(quality));
    }

    AVFrame* frame = encoder->frame;
    av_frame_unref(frame);
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = encoder->width;
    frame->height = encoder->height;
    for (int i = 0; i < 3; ++i) {
        frame->data[i] = encoder->planes[i];
        frame->linesize[i] = i == 0 ? encoder->lumaStride : encoder->lumaStride / 2;
    }
    // Counts frames and keeps rising across a reopen, because the encoder wants each pts above the
    // last.
    frame->pts = encoder->pts++;
    frame->pict_type = forceKeyFrame ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    frame->quality = q * FF_QP2LAMBDA;
    const int sent = avcodec_send_frame(encoder->context, frame);
    // The planes are not reference-counted, so avcodec_send_frame has made its own copy. The unref
    // just clears the pointers, and the next call can refill the planes.
    av_frame_unref(frame);
    if (sent < 0)
        return -1;
    AVPacket* packet = encoder->packet;
    if (avcodec_receive_packet(encoder->context, packet) < 0)
        return -1;
    const size_t size = static_cast<size_t>(packet->size);
    // Taken from the packet, not from forceKeyFrame, since the encoder may choose a key frame
    // itself, for example at the gop_size interval.
    const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
    if (size == 0 || size > outputCapacity) {
        av_packet_unref(packet);
        return -1;
    }
    std::memcpy(output, packet->data, size);
    av_packet_unref(packet);

    if (budgeted) {
        // Key frames may take several budgets; inter frames pay back what
        // the stream owes over the next 15 frames.
        const double budget = frameBudget;
        // Savings are capped at 2 budgets and debt at 30. Example with a budget of 1000: a first
        // inter frame of 2000 bytes leaves a balance of -1000 and a target of 1000 - 1000 / 15 =
        // 933.
        encoder->balance = std::clamp(encoder->balance + budget - static_cast<double>(size), -budget * 30, budget * 2);
        const double target = key ? budget * kKeyFrameBudgets
                                  : std::clamp(budget + encoder->balance / 15, budget / 4, budget * 2);
        double& state = key ? encoder->keyQuantiser : encoder->interQuantiser;
        // In that example the inter quantiser goes from 10 to 10 * sqrt(2000 / 933) = 14.6, so the
        // next inter frame uses 15. A first key frame of 4000 bytes has a target of 3000 and moves
        // the key quantiser from 16 to 18.5.
        state = std::clamp(state * std::sqrt(static_cast<double>(size) / target), static_cast<double>(floor), 31.0);
    }
    result->size = static_cast<int32_t>(size);
    result->statistic = q;
    result->frameType = key ? kH263KeyFrame : kH263InterFrame;
    return 0;
}
