// A bitmap for GPU tests: pixels of one format code held in memory and
// uploaded through the renderer's texture rep on first bind, as the
// software bitmaps do.
#pragma once

#include "render/gpu/interface/IGPURenderInterface.h"
#include "render/gpu/interface/IGPUTextureInterface.h"
#include "render/gpu/interface/IGPUTextureRepInterface.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace gpu_test {

// The pixels stay in memory for the object's whole life, so a texture that was let go can be
// filled again from them. No GL work happens in the constructor, as the rep needs a renderer to
// create it.
class TestBitmapTexture final : public IGPUTextureInterface {
public:
    // The pixels must cover height rows of rowBytes each in the given format, because the upload
    // gets a bare pointer without a length.
    TestBitmapTexture(int32_t width, int32_t height, int32_t format, std::vector<uint8_t> pixels, int32_t rowBytes,
                      std::vector<uint32_t> palette = {})
        : m_width(width), m_height(height), m_format(format), m_rowBytes(rowBytes), m_pixels(std::move(pixels)),
          m_palette(std::move(palette)) {}

    bool bindTexture(IGPURenderInterface* renderer, int32_t unit, int32_t) override {
        if (!m_rep) {
            m_rep.reset(renderer->createTextureRep(this));
        }
        if (!m_rep) {
            return false;
        }
        // A rep that still has its texture skips both steps, so two binds in a row upload once.
        if (!m_rep->hasTexture()) {
            if (!m_rep->allocate(renderer, m_width, m_height, m_format) ||
                !m_rep->upload(renderer, 0, 0, m_width, m_height, m_pixels.data(), m_rowBytes, m_format,
                               m_palette.empty() ? nullptr : m_palette.data())) {
                return false;
            }
            // Counts only uploads that went through; a failed allocate or upload has already
            // returned.
            ++uploads;
        }
        return m_rep->bind(renderer, unit);
    }
    void unbindTexture(IGPURenderInterface* renderer, int32_t unit) override {
        if (m_rep) {
            m_rep->unbind(renderer, unit);
        }
    }
    // The rep object itself stays, so the next bind asks hasTexture() again and uploads anew if
    // the texture is gone.
    void discardTexture(IGPURenderInterface* renderer, bool keepName) override {
        if (m_rep) {
            m_rep->release(renderer, keepName);
        }
    }
    int32_t width() const override { return m_width; }
    int32_t height() const override { return m_height; }
    uint32_t textureFormatFlags(IGPURenderInterface* renderer) override {
        return renderer ? renderer->formatSwapsRedBlue(m_format) : 0;
    }
    // Releases the GL texture while the renderer still lives.
    void release(IGPURenderInterface* renderer) {
        if (m_rep) {
            m_rep->release(renderer, false);
        }
        // Without a rep, a later bind starts over with createTextureRep().
        m_rep.reset();
    }

    int32_t uploads = 0;

private:
    int32_t m_width;
    int32_t m_height;
    int32_t m_format;
    int32_t m_rowBytes;
    std::vector<uint8_t> m_pixels;
    std::vector<uint32_t> m_palette;
    std::unique_ptr<IGPUTextureRepInterface> m_rep;
};

}  // namespace gpu_test
