// What the codec-kit tests compare against: clips that ffmpeg encodes at
// test time into a temporary folder (read back as FLV tags), and libavcodec's
// own decoders called directly, whose pictures are the expected ones.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace videotest {

struct FlvTag {
    uint8_t type = 0;
    uint32_t timestamp = 0;
    std::vector<uint8_t> payload;
};

// The tags of an FLV file's bytes; stops at the first incomplete tag.
inline std::vector<FlvTag> readFlvTags(const std::vector<uint8_t>& file)
{
    std::vector<FlvTag> tags;
    if (file.size() < 13 || file[0] != 'F' || file[1] != 'L' || file[2] != 'V')
        return tags;
    size_t at = (size_t(file[5]) << 24 | size_t(file[6]) << 16 | size_t(file[7]) << 8 | file[8]) + 4;
    while (at + 11 <= file.size()) {
        FlvTag tag;
        tag.type = file[at] & 0x1F;
        const size_t size = size_t(file[at + 1]) << 16 | size_t(file[at + 2]) << 8 | file[at + 3];
        tag.timestamp = uint32_t(file[at + 7]) << 24 | uint32_t(file[at + 4]) << 16 | uint32_t(file[at + 5]) << 8 |
                        file[at + 6];
        if (at + 11 + size > file.size())
            break;
        tag.payload.assign(file.begin() + long(at + 11), file.begin() + long(at + 11 + size));
        tags.push_back(std::move(tag));
        at += 11 + size + 4;
    }
    return tags;
}

inline bool ffmpegAvailable()
{
    return std::system("command -v ffmpeg >/dev/null 2>&1") == 0;
}

// The video tags of ffmpeg's test pattern at width x height, fps frames a
// second for seconds, encoded with codec (an ffmpeg encoder name). Empty when
// ffmpeg failed.
inline std::vector<FlvTag> encodeTestPattern(int width, int height, int fps, int seconds, const char* codec)
{
    char pattern[] = "/tmp/zinth-video-XXXXXX";
    const char* folder = mkdtemp(pattern);
    if (!folder)
        return {};
    const std::string path = std::string(folder) + "/clip.flv";
    const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=" + std::to_string(width) +
                                "x" + std::to_string(height) + ":rate=" + std::to_string(fps) +
                                " -t " + std::to_string(seconds) + " -an -c:v " + codec + " -f flv " + path;
    std::vector<FlvTag> video;
    if (std::system(command.c_str()) == 0) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (FlvTag& tag : readFlvTags(bytes)) {
            if (tag.type == 9 && !tag.payload.empty())
                video.push_back(std::move(tag));
        }
    }
    std::filesystem::remove_all(folder);
    return video;
}

// One decoded 4:2:0 picture, planes copied out.
struct ReferencePicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> y, u, v;
    uint8_t lumaAt(int32_t x, int32_t row) const { return y[size_t(row) * width + x]; }
    uint8_t uAt(int32_t x, int32_t row) const { return u[size_t(row / 2) * ((width + 1) / 2) + x / 2]; }
    uint8_t vAt(int32_t x, int32_t row) const { return v[size_t(row / 2) * ((width + 1) / 2) + x / 2]; }
};

// libavcodec's decoder of codecId called directly, one packet at a time.
class ReferenceDecoder {
public:
    explicit ReferenceDecoder(AVCodecID codecId, const std::vector<uint8_t>& extradata = {})
    {
        const AVCodec* codec = avcodec_find_decoder(codecId);
        m_context = avcodec_alloc_context3(codec);
        m_context->thread_count = 1;
        if (!extradata.empty()) {
            m_context->extradata = static_cast<uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            std::copy(extradata.begin(), extradata.end(), m_context->extradata);
            m_context->extradata_size = int(extradata.size());
        }
        m_ok = avcodec_open2(m_context, codec, nullptr) == 0;
        m_frame = av_frame_alloc();
        m_packet = av_packet_alloc();
    }
    ~ReferenceDecoder()
    {
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_context);
    }
    ReferenceDecoder(const ReferenceDecoder&) = delete;
    ReferenceDecoder& operator=(const ReferenceDecoder&) = delete;

    // False when libavcodec gave no picture. The alpha plane (when the
    // decoder gives one) goes to alpha.
    bool decode(const uint8_t* data, size_t size, ReferencePicture* out, std::vector<uint8_t>* alpha = nullptr)
    {
        if (!m_ok)
            return false;
        std::vector<uint8_t> padded(data, data + size);
        padded.resize(size + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        m_packet->data = padded.data();
        m_packet->size = int(size);
        const int sent = avcodec_send_packet(m_context, m_packet);
        m_packet->data = nullptr;
        m_packet->size = 0;
        if (sent < 0 || avcodec_receive_frame(m_context, m_frame) < 0)
            return false;
        out->width = m_frame->width;
        out->height = m_frame->height;
        const int32_t cw = (out->width + 1) / 2;
        const int32_t ch = (out->height + 1) / 2;
        copyPlane(m_frame->data[0], m_frame->linesize[0], out->width, out->height, &out->y);
        copyPlane(m_frame->data[1], m_frame->linesize[1], cw, ch, &out->u);
        copyPlane(m_frame->data[2], m_frame->linesize[2], cw, ch, &out->v);
        if (alpha && m_frame->data[3])
            copyPlane(m_frame->data[3], m_frame->linesize[3], out->width, out->height, alpha);
        av_frame_unref(m_frame);
        return true;
    }

private:
    static void copyPlane(const uint8_t* plane, int stride, int32_t width, int32_t height, std::vector<uint8_t>* to)
    {
        to->resize(size_t(width) * height);
        for (int32_t row = 0; row < height; ++row)
            std::copy(plane + ptrdiff_t(row) * stride, plane + ptrdiff_t(row) * stride + width,
                      to->begin() + long(size_t(row) * width));
    }

    AVCodecContext* m_context = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    bool m_ok = false;
};

// The luma PSNR in dB of two planes of equal size; infinity when equal.
inline double lumaPsnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return 0;
    double squared = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        squared += d * d;
    }
    if (squared == 0)
        return INFINITY;
    return 10 * std::log10(255.0 * 255.0 * double(a.size()) / squared);
}

}  // namespace videotest
