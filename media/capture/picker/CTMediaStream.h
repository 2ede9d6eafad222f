// The media stream of a picked image: its bytes come from a MediaBuffer over
// the image. Without a buffer every operation answers false or 0.
#pragma once

#include "media/capture/picker/MediaBuffer.h"
#include "media/capture/picker/PlatformMediaStream.h"

#include <memory>

class CTMediaStream final : public PlatformMediaStream {
public:
    // A new stream with no buffer.
    static CTMediaStream* create() { return new CTMediaStream; }

    // Replaces the buffer (the old one and its image are let go) with one
    // over the image.
    void setImage(std::shared_ptr<const host::Image> image);

    bool readBuffer(void* destination, uint32_t offset, uint32_t size) override;
    bool isBufferLoaded() override { return m_buffer && m_buffer->isBufferLoaded(); }
    uint32_t availableSize() override { return m_buffer ? m_buffer->availableSize() : 0; }
    bool loadDataBuffer() override { return m_buffer && m_buffer->loadDataBuffer(); }

    const MediaBuffer* buffer() const { return m_buffer.get(); }

private:
    CTMediaStream() = default;

    std::unique_ptr<MediaBuffer> m_buffer;
};
