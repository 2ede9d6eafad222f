/*
 * Holds a drawable's size, flags and last presented frame behind one mutex, so that the thread
 * presenting frames and the threads reading them can differ. Pixel sizes are worked out from
 * bounds and scale on request, not stored. A presented frame is converted to an immutable image
 * first and swapped in under the lock, so a reader keeps the frame it fetched after later
 * presents.
 */
#include "host/gl/GLDrawable.h"

#include "host/cg/Image.h"
#include "host/cg/PngWriter.h"

#include <cmath>

namespace host {

namespace {

// Rounds half away from zero: 160.25 points at scale 2 make 320.5, so 321 pixels. The clamp comes
// before the conversion, so lround never sees a huge or infinite value.
uint32_t drawablePixels(float points, float scale) {
    const double pixels = static_cast<double>(points) * static_cast<double>(scale);
    if (!(pixels > 0)) {
        return 0;  // also NaN
    }
    if (pixels >= GLDrawable::kMaxPixelSize) {
        return GLDrawable::kMaxPixelSize;
    }
    return static_cast<uint32_t>(std::lround(pixels));
}

}  // namespace

std::shared_ptr<GLDrawable> GLDrawable::create(Size bounds, float contentsScale) {
    return std::make_shared<GLDrawable>(Key{}, bounds, contentsScale);
}

GLDrawable::GLDrawable(Key, Size bounds, float contentsScale) : m_bounds(bounds), m_contentsScale(contentsScale) {}

Size GLDrawable::bounds() const {
    std::lock_guard lock(m_mutex);
    return m_bounds;
}

void GLDrawable::setBounds(Size bounds) {
    std::lock_guard lock(m_mutex);
    m_bounds = bounds;
}

float GLDrawable::contentsScale() const {
    std::lock_guard lock(m_mutex);
    return m_contentsScale;
}

void GLDrawable::setContentsScale(float scale) {
    std::lock_guard lock(m_mutex);
    m_contentsScale = scale;
}

// Reads the members directly: bounds() and contentsScale() would lock the non-recursive mutex a
// second time.
uint32_t GLDrawable::pixelWidth() const {
    std::lock_guard lock(m_mutex);
    return drawablePixels(m_bounds.width, m_contentsScale);
}

uint32_t GLDrawable::pixelHeight() const {
    std::lock_guard lock(m_mutex);
    return drawablePixels(m_bounds.height, m_contentsScale);
}

bool GLDrawable::isOpaque() const {
    std::lock_guard lock(m_mutex);
    return m_opaque;
}

void GLDrawable::setOpaque(bool opaque) {
    std::lock_guard lock(m_mutex);
    m_opaque = opaque;
}

GLDrawableProperties GLDrawable::drawableProperties() const {
    std::lock_guard lock(m_mutex);
    return m_properties;
}

void GLDrawable::setDrawableProperties(GLDrawableProperties properties) {
    std::lock_guard lock(m_mutex);
    m_properties = std::move(properties);
}

std::shared_ptr<const Image> GLDrawable::presentedImage() const {
    std::lock_guard lock(m_mutex);
    return m_presented;
}

uint64_t GLDrawable::presentCount() const {
    std::lock_guard lock(m_mutex);
    return m_presentCount;
}

bool GLDrawable::writePresentedPng(const std::string& path, std::string* error) const {
    const std::shared_ptr<const Image> image = presentedImage();
    if (!image) {
        if (error) {
            *error = "nothing was presented";
        }
        return false;
    }
    // The local pointer keeps the frame alive, so the file is written without holding the mutex.
    return writePngFile(path, *image, 1, error);
}

// A zero size or too short a buffer stores a null image, which replaces the previous frame and
// still counts as a present.
void GLDrawable::takePresentedFrame(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba) {
    const size_t rowBytes = size_t{width} * 4;
    std::shared_ptr<const Image> image;
    if (width > 0 && height > 0 && rgba.size() >= rowBytes * height) {
        // Read once, before the lock below, so that alpha and layout agree over the whole frame.
        const bool opaque = isOpaque();
        std::vector<uint8_t> pixels(rowBytes * height);
        for (uint32_t y = 0; y < height; ++y) {
            // Flips the rows: with height 3, output row 0 comes from input row 2.
            const uint8_t* from = rgba.data() + (height - 1 - y) * rowBytes;
            uint8_t* to = pixels.data() + y * rowBytes;
            for (uint32_t x = 0; x < width; ++x, from += 4, to += 4) {
                // RGBA bytes 11 22 33 44 (hex) become 33 22 11 44, the little-endian word
                // 0x44112233.
                to[0] = from[2];
                to[1] = from[1];
                to[2] = from[0];
                to[3] = opaque ? 0xFF : from[3];
            }
        }
        image = Image::create(width, height,
                              opaque ? PixelLayout::Xrgb32Little : PixelLayout::Argb32LittlePremultiplied, rowBytes,
                              std::move(pixels));
    }
    std::lock_guard lock(m_mutex);
    m_presented = std::move(image);
    ++m_presentCount;
}

}  // namespace host
