// The sound benches' libavcodec peer: a decoder by name opened for the rate
// and channels, fed the encoder's packets one by one; each decoded frame is
// handed to the caller, which converts it as its own side of the bench does.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <vector>

namespace soundbench {

// The frames decoded in all.
template <class OnFrame>
int64_t decodePackets(const char* name, const std::vector<std::vector<uint8_t>>& packets, int32_t rate, int channels,
                      OnFrame&& onFrame)
{
    const AVCodec* codec = avcodec_find_decoder_by_name(name);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->sample_rate = rate;
    av_channel_layout_default(&context->ch_layout, channels);
    avcodec_open2(context, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int64_t frames = 0;
    for (const auto& bytes : packets) {
        packet->data = const_cast<uint8_t*>(bytes.data());
        packet->size = static_cast<int>(bytes.size());
        if (avcodec_send_packet(context, packet) < 0)
            continue;
        while (avcodec_receive_frame(context, frame) == 0) {
            onFrame(*frame);
            frames += frame->nb_samples;
            av_frame_unref(frame);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return frames;
}

}  // namespace soundbench
