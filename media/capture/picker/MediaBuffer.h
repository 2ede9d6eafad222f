// A picked image and, once asked for, its bytes: the image encoded as JPEG
// at quality 0.9. Encoding happens once; the image is let go as soon as the
// bytes exist (an image that does not encode counts as 0 loaded bytes).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace host {
class Image;
}

class MediaBuffer {
public:
    // The quality a picked image is encoded at.
    static constexpr float kPickedImageQuality = 0.9f;

    // initWithUIImage: (init is the same with no image).
    explicit MediaBuffer(std::shared_ptr<const host::Image> image = nullptr);

    // Encodes the image (YES at once when already loaded, NO without an
    // image).
    bool loadDataBuffer();
    bool isBufferLoaded() const { return m_dataBufferLoaded.load(std::memory_order_acquire); }
    uint32_t availableSize() const;
    // readBufferTo:ofSize:fromOffset: NO when the bytes from offset are
    // fewer than size (an offset past the end included).
    bool readBufferTo(void* buffer, uint32_t size, uint32_t offset) const;

    // The image still held (null once encoded).
    const std::shared_ptr<const host::Image>& image() const { return m_uiimage; }

private:
    // The encoded bytes; absent until produced (an empty vector is an image
    // that did not encode).
    std::unique_ptr<std::vector<uint8_t>> m_databuffer;
    std::shared_ptr<const host::Image> m_uiimage;
    // Set by the worker that encodes, after the bytes; read by the reader's
    // thread, which touches the bytes only once it is set.
    std::atomic<bool> m_dataBufferLoaded{false};
};
