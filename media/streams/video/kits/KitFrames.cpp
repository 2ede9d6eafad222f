/*
 * Runs one libavcodec decoder for a codec kit and lends the decoded picture to a YUVImage. A
 * packet is copied into a padded buffer and decoded into an incoming frame, where the picture is
 * checked and held. Showing it moves it into the current frame and points the image's planes at
 * it, so a failed decode leaves the last good picture on show. open must succeed before decoding,
 * and close takes the planes away from the image.
 */
#include "media/streams/video/kits/KitFrames.h"

#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace kitframes {

void quietCodecLog()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

bool DecodedFrames::open(AVCodecID codec, YUVImage* image)
{
    quietCodecLog();
    const AVCodec* decoder = avcodec_find_decoder(codec);
    if (!decoder)
        return false;
    context = avcodec_alloc_context3(decoder);
    m_current = av_frame_alloc();
    m_incoming = av_frame_alloc();
    m_packet = av_packet_alloc();
    image->table = createYUVToRGBTable(0, false);
    if (!context || !m_current || !m_incoming || !m_packet || !image->table) {
        close(image);
        return false;
    }
    // One picture out for every packet in: no frame threads, no delay.
    context->thread_count = 1;
    if (avcodec_open2(context, decoder, nullptr) < 0) {
        close(image);
        return false;
    }
    // The array lives in this object, so the image must not be read once this is gone. Its entries
    // stay null until showHeld.
    image->planes = m_planes;
    return true;
}

void DecodedFrames::close(YUVImage* image)
{
    avcodec_free_context(&context);
    av_frame_free(&m_current);
    av_frame_free(&m_incoming);
    av_packet_free(&m_packet);
    destroyYUVToRGBTable(image->table);
    image->table = nullptr;
    image->planes = nullptr;
    image->width = 0;
    image->height = 0;
}

bool DecodedFrames::decode(const uint8_t* data, int32_t size, int32_t expectWidth, int32_t expectHeight,
                           YUVImage* image)
{
    if (!decodeHeld(data, size, expectWidth, expectHeight))
        return false;
    showHeld(image);
    return true;
}

bool DecodedFrames::decodeHeld(const uint8_t* data, int32_t size, int32_t expectWidth, int32_t expectHeight)
{
    // A picture held but not yet shown is lost here, even if the new packet then fails.
    dropHeld();
    if (!context || !data || size <= 0)
        return false;
    // libavcodec's bit readers may run past the end of a packet, so the padding must exist and be
    // zero.
    m_input.resize(static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE);
    std::memcpy(m_input.data(), data, static_cast<size_t>(size));
    std::memset(m_input.data() + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    m_packet->data = m_input.data();
    m_packet->size = size;
    const int sent = avcodec_send_packet(context, m_packet);
    // The packet carries no buffer reference, so libavcodec has made its own copy. The pointer is
    // cleared because m_input may move or be freed before the next packet.
    m_packet->data = nullptr;
    m_packet->size = 0;
    if (sent < 0)
        return false;
    if (avcodec_receive_frame(context, m_incoming) < 0)
        return false;
    const bool planar420 = m_incoming->format == AV_PIX_FMT_YUV420P || m_incoming->format == AV_PIX_FMT_YUVJ420P;
    const bool sized = (expectWidth <= 0 || m_incoming->width == expectWidth) &&
                       (expectHeight <= 0 || m_incoming->height == expectHeight);
    // The image has one stride for both chroma planes, so the two must agree. A negative luma
    // stride would mean rows stored bottom-up.
    if (!planar420 || !sized || m_incoming->linesize[1] != m_incoming->linesize[2] || m_incoming->linesize[0] <= 0) {
        dropHeld();
        return false;
    }
    return true;
}

bool DecodedFrames::holdsPicture() const
{
    return m_incoming && m_incoming->data[0];
}

void DecodedFrames::showHeld(YUVImage* image)
{
    if (!holdsPicture())
        return;
    // The previous picture's buffers go only now: libavcodec never writes
    // into a buffer this holds a reference on.
    av_frame_unref(m_current);
    av_frame_move_ref(m_current, m_incoming);
    m_planes[YUVImage::kY] = m_current->data[0];
    m_planes[YUVImage::kU] = m_current->data[1];
    m_planes[YUVImage::kV] = m_current->data[2];
    // An alpha plane linked by the VP6 kit goes with the old picture and has to be linked again.
    m_planes[YUVImage::kA] = nullptr;
    image->width = m_current->width;
    image->height = m_current->height;
    image->yStride = m_current->linesize[0];
    image->uvStride = m_current->linesize[1];
    image->aStride = 0;
}

void DecodedFrames::dropHeld()
{
    if (m_incoming)
        av_frame_unref(m_incoming);
}

bool DecodedFrames::releaseScratch()
{
    if (m_input.capacity() == 0)
        return false;
    std::vector<uint8_t>().swap(m_input);
    return true;
}

}  // namespace kitframes
