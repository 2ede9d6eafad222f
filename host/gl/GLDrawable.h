// A GL drawable: the GL contents of a layer, standing in for the EAGL layer
// the renderer draws through.
//
// The drawable has bounds in points and a contents scale; its pixel size
// (bounds x scale, rounded) is what a renderbuffer given storage from it
// (GLContext::storageFromDrawable) gets. Its drawable properties say whether
// the backing is retained between presents and which colour format the
// storage has. Each present (GLContext::presentRenderbuffer) reads the
// colour renderbuffer back into a frame image, top row first, which a layer
// holding the drawable shows and which can be written out as PNG.
#pragma once

#include "host/cg/Geometry.h"
#include "host/gl/GLLayerContents.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace host {

// Colour formats of a drawable's storage.
inline constexpr const char* kGLColorFormatRGBA8 = "RGBA8";
inline constexpr const char* kGLColorFormatRGB565 = "RGB565";

struct GLDrawableProperties {
    // Whether the contents stay between presents; none when not given.
    std::optional<bool> retainedBacking;
    std::string colorFormat = kGLColorFormatRGBA8;
};

class GLDrawable final : public GLLayerContents {
public:
    // The largest pixel size either way a drawable answers; larger bounds x
    // scale are clamped (GL then refuses the storage as too large).
    static constexpr uint32_t kMaxPixelSize = 1u << 15;

    static std::shared_ptr<GLDrawable> create(Size bounds, float contentsScale = 1);

    GLDrawable(const GLDrawable&) = delete;
    GLDrawable& operator=(const GLDrawable&) = delete;

    Size bounds() const;
    void setBounds(Size bounds);
    float contentsScale() const;
    void setContentsScale(float scale);
    // Bounds x scale, rounded; 0 for a size that is not positive.
    uint32_t pixelWidth() const;
    uint32_t pixelHeight() const;

    bool isOpaque() const;
    void setOpaque(bool opaque);
    GLDrawableProperties drawableProperties() const;
    void setDrawableProperties(GLDrawableProperties properties);

    std::shared_ptr<const Image> presentedImage() const override;
    uint64_t presentCount() const override;
    // Writes the last presented frame as PNG; false (with a reason) when
    // nothing was presented yet or the file cannot be written.
    bool writePresentedPng(const std::string& path, std::string* error) const;

    // Takes a presented frame: `rgba` holds height rows of width RGBA bytes
    // as GL reads them, bottom row first. An opaque drawable's frame has
    // every alpha at full. Counts the present.
    void takePresentedFrame(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba);

    struct Key {};
    GLDrawable(Key, Size bounds, float contentsScale);

private:
    mutable std::mutex m_mutex;
    Size m_bounds;
    float m_contentsScale;
    bool m_opaque = false;
    GLDrawableProperties m_properties;
    std::shared_ptr<const Image> m_presented;
    uint64_t m_presentCount = 0;
};

}  // namespace host
