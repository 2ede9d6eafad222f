// What the codec kits share over libavcodec: a bounded bit reader for their
// header parsers, and one decoder context with the decoded frame it lends to
// a YUVImage (the picture stays until a later frame decodes).
#pragma once

#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "media/streams/video/YUVImage.h"

namespace kitframes {

// Most significant bit first; reads past the end give zero bits and set
// overrun.
class BitReader {
public:
    BitReader(const uint8_t* data, int32_t size) : m_data(data), m_bits(static_cast<int64_t>(size) * 8) {}
    uint32_t read(int32_t count)
    {
        uint32_t value = 0;
        for (int32_t i = 0; i < count; ++i) {
            uint32_t bit = 0;
            if (m_position < m_bits)
                bit = (m_data[m_position >> 3] >> (7 - (m_position & 7))) & 1;
            else
                m_overrun = true;
            ++m_position;
            value = value << 1 | bit;
        }
        return value;
    }
    bool overrun() const { return m_overrun; }

private:
    const uint8_t* m_data;
    int64_t m_bits;
    int64_t m_position = 0;
    bool m_overrun = false;
};

// libavcodec's own messages about damaged streams stay off the player's
// standard error; the adapters report refusals themselves. Called by every
// kit before it opens a codec.
void quietCodecLog();

class DecodedFrames {
public:
    // Opens the decoder of codec and gives image its BT.601 video-range table
    // and plane array. False when libavcodec lacks the codec or memory runs out.
    bool open(AVCodecID codec, YUVImage* image);
    void close(YUVImage* image);
    // Decodes one packet (copied with libavcodec's zero padding). The picture
    // must come out as 4:2:0 of expectWidth x expectHeight when those are
    // positive. On success the image shows the new picture; on failure it
    // keeps the previous one.
    bool decode(const uint8_t* data, int32_t size, int32_t expectWidth, int32_t expectHeight, YUVImage* image);
    // The two halves of decode: the picture is decoded and held back (the
    // image keeps showing the previous one, so a worker may decode while
    // painters read the image), then shown or dropped.
    bool decodeHeld(const uint8_t* data, int32_t size, int32_t expectWidth, int32_t expectHeight);
    bool holdsPicture() const;
    void showHeld(YUVImage* image);
    void dropHeld();
    // Frees the input copy; false when there was none.
    bool releaseScratch();

    AVCodecContext* context = nullptr;

private:
    AVFrame* m_current = nullptr;
    AVFrame* m_incoming = nullptr;
    AVPacket* m_packet = nullptr;
    std::vector<uint8_t> m_input;
    uint8_t* m_planes[YUVImage::kPlaneCount] = {};
};

}  // namespace kitframes
