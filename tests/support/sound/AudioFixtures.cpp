/*
 * Makes PCM tones, encodes them through libavcodec, decodes encoded bytes and measures samples.
 * The encoders share encode, which takes its settings from a callback, cuts the samples into
 * encoder frames and collects the packets; the SWF ADPCM path then rejoins those packets bit by
 * bit. The decoders share receiveAll, which turns frames back into interleaved 16-bit samples. A
 * codec that libavcodec lacks gives an empty result, while a failed call that goes through check
 * throws.
 */
#include "tests/support/sound/AudioFixtures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace soundtest {

namespace {

// avcodec_free_context wants the address of a pointer, which it nulls, so the deleter passes its
// own copy; the next two deleters work the same way.
struct ContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using Context = std::unique_ptr<AVCodecContext, ContextFree>;
using Frame = std::unique_ptr<AVFrame, FrameFree>;
using Packet = std::unique_ptr<AVPacket, PacketFree>;

void check(int result, const char* what)
{
    // libavcodec reports errors as negative numbers; zero and positive results pass.
    if (result < 0)
        throw std::runtime_error(std::string("libavcodec: ") + what + " failed (" + std::to_string(result) + ")");
}

// Fills one encoder frame from interleaved 16-bit frames in the encoder's
// sample format.
void fillFrame(AVFrame* frame, const int16_t* pcm, int channels, int frames)
{
    const auto format = static_cast<AVSampleFormat>(frame->format);
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            const int16_t s = pcm[i * channels + c];
            switch (format) {
            // Interleaved formats hold every channel in data[0], planar ones a plane per channel
            // in data[c].
            case AV_SAMPLE_FMT_S16: reinterpret_cast<int16_t*>(frame->data[0])[i * channels + c] = s; break;
            case AV_SAMPLE_FMT_S16P: reinterpret_cast<int16_t*>(frame->data[c])[i] = s; break;
            // The shift puts the sample in the high half of the 32-bit range: 1 becomes 65536.
            case AV_SAMPLE_FMT_S32P: reinterpret_cast<int32_t*>(frame->data[c])[i] = int32_t{s} << 16; break;
            case AV_SAMPLE_FMT_FLTP: reinterpret_cast<float*>(frame->data[c])[i] = s / 32768.0f; break;
            default: throw std::runtime_error("libavcodec: unexpected encoder sample format");
            }
        }
    }
}

AVSampleFormat pickFormat(const AVCodec* codec)
{
    const AVSampleFormat preferred[] = {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_S32P,
                                        AV_SAMPLE_FMT_FLTP};
    // The order of this list decides, not the codec's: a codec that names FLTP before S16P still
    // gets S16P. A null format list ends in the throw.
    for (AVSampleFormat want : preferred) {
        for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f) {
            if (*f == want)
                return want;
        }
    }
    throw std::runtime_error(std::string("libavcodec: no usable sample format for ") + codec->name);
}

EncodedAudio encode(const AVCodec* codec, std::span<const int16_t> pcm, int32_t rate, int channels,
                    const std::function<void(AVCodecContext*)>& configure)
{
    EncodedAudio result;
    if (!codec)
        return result;
    Context context(avcodec_alloc_context3(codec));
    context->sample_rate = rate;
    context->sample_fmt = pickFormat(codec);
    av_channel_layout_default(&context->ch_layout, channels);
    // The callback must run before avcodec_open2, which reads the bit rate, flags and private
    // options as it sets up the encoder.
    configure(context.get());
    check(avcodec_open2(context.get(), codec, nullptr), "open encoder");
    result.encoder = codec->name;
    result.frameSize = context->frame_size;

    // Counts samples per channel; the division drops an incomplete group at the end of pcm.
    const int64_t total = static_cast<int64_t>(pcm.size()) / channels;
    // The loop needs a positive step, so a reported frame size of 0 becomes 1152 here, while
    // result.frameSize keeps the 0.
    const int frameSize = context->frame_size > 0 ? context->frame_size : 1152;
    const bool smallLast = (codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME) != 0;
    Frame frame(av_frame_alloc());
    Packet packet(av_packet_alloc());
    auto drain = [&] {
        for (;;) {
            // EAGAIN means the encoder wants more input, EOF that the flush has given its last
            // packet; neither is a failure.
            const int got = avcodec_receive_packet(context.get(), packet.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return;
            check(got, "receive packet");
            result.packets.emplace_back(packet->data, packet->data + packet->size);
            av_packet_unref(packet.get());
        }
    };
    std::vector<int16_t> padded(static_cast<size_t>(frameSize) * channels);
    for (int64_t at = 0; at < total; at += frameSize) {
        // With 3000 frames and a frame size of 1152 the passes take 1152, 1152 and 696; the last
        // is padded to 1152 unless the encoder accepts a short final frame.
        const int frames = static_cast<int>(std::min<int64_t>(frameSize, total - at));
        const int16_t* source = pcm.data() + at * channels;
        int encoded = frames;
        if (frames < frameSize && !smallLast) {
            // The last frame padded with silence.
            std::fill(padded.begin(), padded.end(), int16_t{0});
            std::copy(source, source + static_cast<size_t>(frames) * channels, padded.begin());
            source = padded.data();
            encoded = frameSize;
        }
        // The unref clears the fields along with the buffer, so each pass sets them again, and
        // does so before av_frame_get_buffer, which sizes the new buffer from them.
        av_frame_unref(frame.get());
        frame->nb_samples = encoded;
        frame->format = context->sample_fmt;
        frame->sample_rate = rate;
        check(av_channel_layout_copy(&frame->ch_layout, &context->ch_layout), "copy layout");
        check(av_frame_get_buffer(frame.get(), 0), "frame buffer");
        fillFrame(frame.get(), source, channels, encoded);
        frame->pts = at;
        check(avcodec_send_frame(context.get(), frame.get()), "send frame");
        drain();
    }
    // A null frame starts the flush; without it, packets the encoder still holds back would be
    // missing from the end.
    check(avcodec_send_frame(context.get(), nullptr), "flush");
    drain();
    for (const auto& p : result.packets)
        result.bytes.insert(result.bytes.end(), p.begin(), p.end());
    return result;
}

// Packs bits into bytes, highest bit first. m_used is the number of bits taken in the last byte, 0
// to 7, where 0 means the next bit opens a new byte. For example, put(2, 2) on a new joiner leaves
// 0x80 with m_used at 2.
class BitJoiner {
public:
    void put(uint32_t value, int bits)
    {
        for (int i = bits - 1; i >= 0; --i)
            putBit((value >> i) & 1);
    }
    void putBit(uint32_t bit)
    {
        if (m_used == 0)
            m_bytes.push_back(0);
        if (bit)
            m_bytes.back() |= static_cast<uint8_t>(0x80 >> m_used);
        m_used = (m_used + 1) & 7;
    }
    // Must be the last call on a joiner: the bytes move out while m_used keeps its value.
    std::vector<uint8_t> take() { return std::move(m_bytes); }

private:
    std::vector<uint8_t> m_bytes;
    int m_used = 0;
};

int16_t toSample(float value)
{
    // The clamp comes before the narrowing cast because 1.0 scales to 32768, one past the range,
    // and must become 32767; -1.0 gives exactly -32768.
    return static_cast<int16_t>(std::clamp<long>(std::lrint(value * 32768.0f), -32768, 32767));
}

void appendDecoded(const AVFrame* frame, int channels, std::vector<int16_t>& out)
{
    const auto format = static_cast<AVSampleFormat>(frame->format);
    for (int i = 0; i < frame->nb_samples; ++i) {
        for (int c = 0; c < channels; ++c) {
            switch (format) {
            case AV_SAMPLE_FMT_S16: out.push_back(reinterpret_cast<const int16_t*>(frame->data[0])[i * channels + c]); break;
            case AV_SAMPLE_FMT_S16P: out.push_back(reinterpret_cast<const int16_t*>(frame->data[c])[i]); break;
            case AV_SAMPLE_FMT_FLTP: out.push_back(toSample(reinterpret_cast<const float*>(frame->data[c])[i])); break;
            case AV_SAMPLE_FMT_FLT: out.push_back(toSample(reinterpret_cast<const float*>(frame->data[0])[i * channels + c])); break;
            default: throw std::runtime_error("libavcodec: unexpected decoder sample format");
            }
        }
    }
}

void receiveAll(AVCodecContext* context, AVFrame* frame, std::vector<int16_t>& out)
{
    for (;;) {
        const int got = avcodec_receive_frame(context, frame);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
            return;
        check(got, "receive frame");
        // The channel count comes from the frame, since an MP3 decoder learns it from the stream
        // and not from the caller.
        appendDecoded(frame, frame->ch_layout.nb_channels, out);
        av_frame_unref(frame);
    }
}

}  // namespace

std::vector<int16_t> sineTone(int32_t rate, int channels, int64_t frames, double frequency, double amplitude)
{
    std::vector<int16_t> pcm(static_cast<size_t>(frames * channels));
    for (int64_t i = 0; i < frames; ++i) {
        // At 44100 Hz a 441 Hz tone repeats every 100 frames and frame 25 reaches the amplitude.
        // Nothing clamps the value, so the amplitude must fit in 16 bits.
        const double value = amplitude * std::sin(2.0 * M_PI * frequency * static_cast<double>(i) / rate);
        for (int c = 0; c < channels; ++c)
            pcm[static_cast<size_t>(i * channels + c)] = static_cast<int16_t>(std::lrint(value));
    }
    return pcm;
}

EncodedAudio encodeMp3(std::span<const int16_t> pcm, const Mp3Options& options)
{
    return encode(avcodec_find_encoder(AV_CODEC_ID_MP3), pcm, options.rate, options.channels,
                  [&](AVCodecContext* context) {
                      if (options.vbrQuality) {
                          // Quality mode needs the flag as well as the value, and global_quality
                          // is in lambda units, hence the factor. The bit rate then stays at the
                          // context's default.
                          context->flags |= AV_CODEC_FLAG_QSCALE;
                          context->global_quality = FF_QP2LAMBDA * *options.vbrQuality;
                      } else {
                          context->bit_rate = int64_t{options.bitrateKbps} * 1000;
                      }
                      // Without the reservoir every frame carries all its
                      // bits (LAME's option; other encoders ignore it).
                      if (!options.bitReservoir && context->priv_data)
                          av_opt_set_int(context->priv_data, "reservoir", 0, 0);
                  });
}

EncodedAudio encodeMp2(std::span<const int16_t> pcm, int32_t rate, int channels, int32_t bitrateKbps)
{
    return encode(avcodec_find_encoder_by_name("mp2"), pcm, rate, channels,
                  [&](AVCodecContext* context) { context->bit_rate = int64_t{bitrateKbps} * 1000; });
}

EncodedAudio encodeAdpcmSwf(std::span<const int16_t> pcm, int32_t rate, int channels)
{
    EncodedAudio packets = encode(avcodec_find_encoder(AV_CODEC_ID_ADPCM_SWF), pcm, rate, channels,
                                  [](AVCodecContext*) {});
    if (packets.encoder.empty())
        return packets;
    // Each packet: the 2-bit code size, a head per channel, 4095 codes per
    // channel, padding to a byte. The stream keeps the first code size only
    // and no padding.
    const int payloadBits = 22 * channels + 4095 * 4 * channels;
    // A mono packet uses 2 + 22 + 16380 = 16404 bits, so the last half byte is padding. In the
    // joined stream the second packet's head starts in that half byte.
    BitJoiner joiner;
    bool first = true;
    for (const auto& packet : packets.packets) {
        auto bit = [&](int index) { return (packet[static_cast<size_t>(index / 8)] >> (7 - index % 8)) & 1u; };
        if (first)
            joiner.put((packet[0] >> 6) & 3, 2);
        first = false;
        // Reading starts at bit 2 to pass over the packet's own code size. The count is fixed, so
        // each packet must hold a full payload.
        for (int i = 0; i < payloadBits; ++i)
            joiner.putBit(bit(2 + i));
    }
    // Replaces the plain concatenation made by encode, which still has the padding; the packets
    // list stays as the encoder gave it.
    packets.bytes = joiner.take();
    return packets;
}

std::vector<int16_t> decodeAdpcmSwfWithLibavcodec(std::span<const uint8_t> bytes, int32_t rate, int channels)
{
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ADPCM_SWF);
    std::vector<int16_t> out;
    if (!codec)
        return out;
    Context context(avcodec_alloc_context3(codec));
    // The joined stream names neither rate nor channel count, so the decoder is told both before
    // it opens.
    context->sample_rate = rate;
    av_channel_layout_default(&context->ch_layout, channels);
    check(avcodec_open2(context.get(), codec, nullptr), "open decoder");
    Packet packet(av_packet_alloc());
    // av_new_packet also allocates the zeroed padding behind the data that libavcodec's bit
    // readers require.
    check(av_new_packet(packet.get(), static_cast<int>(bytes.size())), "packet");
    std::memcpy(packet->data, bytes.data(), bytes.size());
    Frame frame(av_frame_alloc());
    check(avcodec_send_packet(context.get(), packet.get()), "send packet");
    receiveAll(context.get(), frame.get(), out);
    return out;
}

std::vector<int16_t> decodeMp3WithLibavcodec(std::span<const uint8_t> bytes, const char* decoderName)
{
    const AVCodec* codec = avcodec_find_decoder_by_name(decoderName);
    std::vector<int16_t> out;
    if (!codec)
        return out;
    Context context(avcodec_alloc_context3(codec));
    check(avcodec_open2(context.get(), codec, nullptr), "open decoder");
    AVCodecParserContext* parser = av_parser_init(AV_CODEC_ID_MP3);
    Packet packet(av_packet_alloc());
    Frame frame(av_frame_alloc());
    const uint8_t* at = bytes.data();
    size_t left = bytes.size();
    // The parser cuts the bytes into MP3 frames and may hold the last one back. Once the input is
    // used up, null input is passed until a call returns no data, which brings that frame out.
    for (bool flushing = false;;) {
        uint8_t* data = nullptr;
        int size = 0;
        const int used = av_parser_parse2(parser, context.get(), &data, &size, flushing ? nullptr : at,
                                          flushing ? 0 : static_cast<int>(left), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (!flushing) {
            at += used;
            left -= static_cast<size_t>(used);
        }
        if (size > 0) {
            // The packet only borrows the parser's pointer, so it is sent before the next parse
            // call can change what lies there.
            packet->data = data;
            packet->size = size;
            // A packet the decoder refuses is skipped and decoding goes on with the next one.
            if (avcodec_send_packet(context.get(), packet.get()) >= 0)
                receiveAll(context.get(), frame.get(), out);
        }
        if (flushing && size == 0)
            break;
        if (left == 0)
            flushing = true;
    }
    av_parser_close(parser);
    // The null packet makes the decoder hand out the frames it still holds.
    avcodec_send_packet(context.get(), nullptr);
    receiveAll(context.get(), frame.get(), out);
    return out;
}

double rmsLevel(std::span<const int16_t> pcm, int channels, int channel)
{
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = static_cast<size_t>(channel); i < pcm.size(); i += static_cast<size_t>(channels)) {
        sum += static_cast<double>(pcm[i]) * pcm[i];
        ++n;
    }
    // Samples 3 and -4 give sqrt(25 / 2), about 3.54; a channel without samples gives 0 instead of
    // dividing by zero.
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0.0;
}

double zeroCrossingFrequency(std::span<const int16_t> pcm, int channels, int channel, int32_t rate)
{
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    const size_t frames = pcm.size() / static_cast<size_t>(channels);
    for (size_t i = 1; i < frames; ++i) {
        const double a = pcm[(i - 1) * channels + channel];
        const double b = pcm[i * channels + channel];
        // Only rising crossings count, one per period of a tone. The test also makes b - a
        // positive, so the division below never meets a zero.
        if (a < 0 && b >= 0) {
            // Interpolates between two samples: -100 at frame 4 and 300 at frame 5 put the
            // crossing at 4.25.
            const double at = static_cast<double>(i - 1) + (-a) / (b - a);
            if (first < 0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    // One crossing spans no period, so at least two are needed.
    if (crossings < 2)
        return 0.0;
    // The crossings enclose one period fewer than their number: two of them, at frames 10 and 110,
    // give 441 Hz at a rate of 44100.
    return (crossings - 1) / ((last - first) / rate);
}

}  // namespace soundtest
