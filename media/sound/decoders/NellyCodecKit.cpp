/*
 * Decodes and encodes Nellymoser audio through libavcodec, one fixed-size mono block per call,
 * converting between 16-bit samples and the library's floats. A context is created, used for any
 * number of blocks and then released; the codec state inside it carries over from block to block,
 * so the blocks of one stream go through one context in order. The encoder may hold a block back,
 * which its release can still flush out.
 */
#include "media/sound/decoders/NellyCodecKit.h"

#include <cmath>
#include <cstring>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

namespace nelly {

namespace {

// Both directions run at this rate for every sound rate (see the header).
constexpr int kCodecRate = 8000;

int16_t toSample(float value)
{
    // NaN fails both range tests below and would reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    const float scaled = std::nearbyint(value * 32768.0f);
    // Clamping comes before the cast because a float outside the int16_t range has no defined
    // conversion: 1.0 scales to 32768 and becomes 32767.
    if (scaled <= -32768.0f)
        return -32768;
    if (scaled >= 32767.0f)
        return 32767;
    return static_cast<int16_t>(scaled);
}

}  // namespace

// The contexts the header declares hold one of these: it has the codec's
// linkage, not an anonymous namespace's.
struct Codec {
    AVCodecContext* context = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;

    // A failure may leave some of the three objects allocated; the caller then runs close().
    int32_t open(bool encoder)
    {
        const AVCodec* codec = encoder ? avcodec_find_encoder(AV_CODEC_ID_NELLYMOSER)
                                       : avcodec_find_decoder(AV_CODEC_ID_NELLYMOSER);
        if (!codec)
            return kErrorNoCodec;
        context = avcodec_alloc_context3(codec);
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (!context || !packet || !frame)
            return kErrorNoMemory;
        context->sample_rate = kCodecRate;
        context->sample_fmt = AV_SAMPLE_FMT_FLT;
        av_channel_layout_default(&context->ch_layout, 1);
        if (avcodec_open2(context, codec, nullptr) < 0)
            return kErrorCodec;
        // The encoder sets frame_size while opening; encodeBlock relies on one block filling
        // exactly one frame.
        if (encoder && context->frame_size != kBlockSamples)
            return kErrorCodec;
        return kOk;
    }

    // There is no destructor, so this must run before the owner is deleted. The library's free
    // functions accept null and reset the pointers, which makes it fit for a half-finished open()
    // too.
    void close()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&context);
    }
};

struct DecoderContext {
    Codec codec;
};

struct EncoderContext {
    Codec codec;
};

// On failure *place stays null. A context already held there is overwritten, not released.
int32_t createDecoder(DecoderContext** place)
{
    if (!place)
        return kErrorArgument;
    *place = nullptr;
    auto* context = new (std::nothrow) DecoderContext();
    if (!context)
        return kErrorNoMemory;
    const int32_t error = context->codec.open(false);
    if (error != kOk) {
        context->codec.close();
        delete context;
        return error;
    }
    *place = context;
    return kOk;
}

// Uses only the first kBlockBytes of the input and writes output only when the result is kOk.
int32_t decodeBlock(DecoderContext* context, BlockDescriptor* block)
{
    if (!context || !block || !block->output || !block->input || block->outputCapacity < kBlockSamples ||
        block->inputLength < kBlockBytes)
        return kErrorArgument;
    Codec& codec = context->codec;
    // The packet points at the caller's bytes; the decoder copies what it
    // keeps, so no padding is read (the reference-free packet is copied
    // into a padded buffer by libavcodec).
    av_packet_unref(codec.packet);
    // The packet owns a copy of the block, allocated with the zeroed padding libavcodec's readers
    // may run into, so the caller needs no spare bytes after the input.
    if (av_new_packet(codec.packet, kBlockBytes) < 0)
        return kErrorNoMemory;
    std::memcpy(codec.packet->data, block->input, kBlockBytes);
    int32_t result = kOk;
    if (avcodec_send_packet(codec.context, codec.packet) < 0)
        result = kErrorCodec;
    av_packet_unref(codec.packet);
    if (result != kOk)
        return result;
    if (avcodec_receive_frame(codec.context, codec.frame) < 0)
        return kErrorCodec;
    int32_t written = kErrorCodec;
    // The cast below holds only for float samples, and the loop reads exactly kBlockSamples of
    // them.
    if (codec.frame->nb_samples == kBlockSamples && codec.frame->format == AV_SAMPLE_FMT_FLT) {
        const auto* samples = reinterpret_cast<const float*>(codec.frame->data[0]);
        for (int32_t i = 0; i < kBlockSamples; ++i)
            block->output[i] = toSample(samples[i]);
        written = kOk;
    }
    av_frame_unref(codec.frame);
    return written;
}

void destroyDecoder(DecoderContext** place)
{
    if (!place || !*place)
        return;
    (*place)->codec.close();
    delete *place;
    *place = nullptr;
}

int32_t initEncoder(EncoderContext** place)
{
    if (!place)
        return kErrorArgument;
    *place = nullptr;
    auto* context = new (std::nothrow) EncoderContext();
    if (!context)
        return kErrorNoMemory;
    const int32_t error = context->codec.open(true);
    if (error != kOk) {
        context->codec.close();
        delete context;
        return error;
    }
    *place = context;
    return kOk;
}

namespace {

// One packet out of the encoder into output; answers 1 when written, 0 when
// the encoder holds nothing, or an error.
int32_t receiveBlock(Codec& codec, uint8_t* output)
{
    const int answer = avcodec_receive_packet(codec.context, codec.packet);
    if (answer == AVERROR(EAGAIN) || answer == AVERROR_EOF)
        return 0;
    if (answer < 0)
        return kErrorCodec;
    int32_t result = kErrorCodec;
    // A packet of another size is refused, so output receives exactly kBlockBytes or nothing.
    if (codec.packet->size == kBlockBytes) {
        std::memcpy(output, codec.packet->data, kBlockBytes);
        result = 1;
    }
    av_packet_unref(codec.packet);
    return result;
}

}  // namespace

// Answers as receiveBlock does: 1 with a block in output, 0 when the encoder took the samples but
// has no packet yet.
int32_t encodeBlock(EncoderContext* context, const int16_t* samples, uint8_t* output)
{
    if (!context || !samples || !output)
        return kErrorArgument;
    Codec& codec = context->codec;
    AVFrame* frame = codec.frame;
    // Unreferencing also resets the frame's fields, so they are set again on every call, before
    // av_frame_get_buffer sizes the buffer from them.
    av_frame_unref(frame);
    frame->nb_samples = kBlockSamples;
    frame->format = AV_SAMPLE_FMT_FLT;
    frame->sample_rate = kCodecRate;
    if (av_channel_layout_copy(&frame->ch_layout, &codec.context->ch_layout) < 0 || av_frame_get_buffer(frame, 0) < 0)
        return kErrorNoMemory;
    auto* floats = reinterpret_cast<float*>(frame->data[0]);
    for (int32_t i = 0; i < kBlockSamples; ++i)
        floats[i] = static_cast<float>(samples[i]) / 32768.0f;
    const int sent = avcodec_send_frame(codec.context, frame);
    av_frame_unref(frame);
    if (sent < 0)
        return kErrorCodec;
    return receiveBlock(codec, output);
}

// A null last skips the flush and drops what the encoder still holds. Sending a null frame starts
// draining, after which the encoder takes no more input; at most one block is fetched.
bool releaseEncoder(EncoderContext** place, uint8_t* last)
{
    if (!place || !*place)
        return false;
    Codec& codec = (*place)->codec;
    bool wrote = false;
    if (last && avcodec_send_frame(codec.context, nullptr) >= 0)
        wrote = receiveBlock(codec, last) == 1;
    codec.close();
    delete *place;
    *place = nullptr;
    return wrote;
}

}  // namespace nelly
