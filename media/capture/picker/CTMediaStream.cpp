/*
 * Passes a picked image on to a fresh MediaBuffer and answers reads from it, refusing while no
 * buffer exists.
 */
#include "media/capture/picker/CTMediaStream.h"

#include "host/cg/Image.h"

void CTMediaStream::setImage(std::shared_ptr<const host::Image> image)
{
    m_buffer.reset();
    m_buffer = std::make_unique<MediaBuffer>(std::move(image));
}

bool CTMediaStream::readBuffer(void* destination, uint32_t offset, uint32_t size)
{
    return m_buffer && m_buffer->readBufferTo(destination, size, offset);
}
