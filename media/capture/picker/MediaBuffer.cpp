/*
 * Encodes a picked image once and then serves ranges of the bytes. The loaded flag is stored last,
 * so a reader that sees it also sees the finished vector.
 */
#include "media/capture/picker/MediaBuffer.h"

#include "host/cg/Image.h"
#include "media/capture/picker/JpegEncoder.h"

#include <cstring>

MediaBuffer::MediaBuffer(std::shared_ptr<const host::Image> image) : m_uiimage(std::move(image)) {}

bool MediaBuffer::loadDataBuffer()
{
    if (isBufferLoaded())
        return true;
    if (!m_uiimage)
        return false;
    auto bytes = std::make_unique<std::vector<uint8_t>>();
    if (!JpegEncoder::encode(*m_uiimage, kPickedImageQuality, bytes.get()))
        bytes->clear();
    m_databuffer = std::move(bytes);
    m_uiimage.reset();
    m_dataBufferLoaded.store(true, std::memory_order_release);
    return true;
}

uint32_t MediaBuffer::availableSize() const
{
    return isBufferLoaded() && m_databuffer ? static_cast<uint32_t>(m_databuffer->size()) : 0;
}

bool MediaBuffer::readBufferTo(void* buffer, uint32_t size, uint32_t offset) const
{
    // With 10 bytes, offset 12 gives a difference of 4294967294, so only the offset test refuses
    // it; offset 10 with size 0 succeeds.
    const uint32_t length = availableSize();
    // Unsigned: an offset past the end wraps to a huge difference, which the
    // second test refuses.
    if (length - offset < size || offset > length)
        return false;
    // An empty vector may have a null data pointer, so memcpy is skipped.
    if (size != 0)
        std::memcpy(buffer, m_databuffer->data() + offset, size);
    return true;
}
