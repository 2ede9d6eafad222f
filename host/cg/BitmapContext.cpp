/*
 * Draws rectangles and images into pixel memory through a user-to-device transform. The factories
 * check size, row length and layout and return null when a check fails, so the drawing code relies
 * on those facts without testing them again. fillRect, clearRect and drawImage each hand a
 * callback to forEachCoveredPixel, which inverts the CTM and walks the device pixels whose centres
 * fall in the rectangle. Rows are stored top first while device y grows upward, so the walk
 * converts between the two.
 */
#include "host/cg/BitmapContext.h"

#include "host/cg/PixelMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace host {

namespace {

constexpr uint32_t kCanvasRowAlignment = 16;

// Splits the word into alpha kind and byte order and matches the pair with the component size. For
// example 0x2006 with 8 bits is order 0x2000 and alpha 6, which gives Xrgb32Little; the same word
// with 5 bits is refused. *layout is written only on success.
bool layoutOfInfo(uint32_t bitsPerComponent, uint32_t bitmapInfo, PixelLayout* layout) {
    const uint32_t alpha = bitmapInfo & kBitmapAlphaInfoMask;
    const uint32_t order = bitmapInfo & kBitmapByteOrderMask;
    // A bit outside both masks means a format the layouts cannot express, so it is refused rather
    // than ignored.
    if ((bitmapInfo & ~(kBitmapAlphaInfoMask | kBitmapByteOrderMask)) != 0) {
        return false;
    }
    if (bitsPerComponent == 8 && order == kBitmapByteOrder32Little && alpha == kImageAlphaNoneSkipFirst) {
        *layout = PixelLayout::Xrgb32Little;
        return true;
    }
    if (bitsPerComponent == 8 && order == kBitmapByteOrder32Little && alpha == kImageAlphaPremultipliedFirst) {
        *layout = PixelLayout::Argb32LittlePremultiplied;
        return true;
    }
    if (bitsPerComponent == 5 && order == kBitmapByteOrder16Little && alpha == kImageAlphaNoneSkipFirst) {
        *layout = PixelLayout::Xrgb1555Little;
        return true;
    }
    return false;
}

// The division keeps rowBytes * height within size_t, so buffer sizes and row offsets computed
// later cannot wrap. The zero test must come first, as it also guards that division.
bool rowsFit(uint32_t width, uint32_t height, size_t rowBytes, PixelLayout layout) {
    if (width == 0 || height == 0) {
        return false;
    }
    const size_t minimumRow = size_t{width} * bytesPerPixel(layout);
    return rowBytes >= minimumRow && rowBytes <= SIZE_MAX / height;
}

}  // namespace

BitmapContext::BitmapContext(uint8_t* pixels, uint32_t width, uint32_t height, size_t rowBytes, PixelLayout layout,
                             std::vector<uint8_t> owned)
    : m_pixels(pixels), m_width(width), m_height(height), m_rowBytes(rowBytes), m_layout(layout),
      m_owned(std::move(owned)) {
    // An owning context is built with a null pointer and takes its address from the vector here,
    // once the bytes have reached their final holder.
    if (!m_owned.empty()) {
        m_pixels = m_owned.data();
    }
}

BitmapContext::~BitmapContext() = default;

std::unique_ptr<BitmapContext> BitmapContext::create(void* pixels, uint32_t width, uint32_t height,
                                                     uint32_t bitsPerComponent, size_t rowBytes, uint32_t bitmapInfo) {
    PixelLayout layout;
    if (!layoutOfInfo(bitsPerComponent, bitmapInfo, &layout)) {
        return nullptr;
    }
    return create(pixels, width, height, rowBytes, layout);
}

std::unique_ptr<BitmapContext> BitmapContext::create(void* pixels, uint32_t width, uint32_t height, size_t rowBytes,
                                                     PixelLayout layout) {
    if (!pixels || !rowsFit(width, height, rowBytes, layout)) {
        return nullptr;
    }
    return std::unique_ptr<BitmapContext>(
        new BitmapContext(static_cast<uint8_t*>(pixels), width, height, rowBytes, layout, {}));
}

std::unique_ptr<BitmapContext> BitmapContext::createOwning(uint32_t width, uint32_t height, PixelLayout layout,
                                                           size_t rowBytes) {
    if (width == 0 || height == 0) {
        return nullptr;
    }
    // Zero asks for packed rows; a caller's own value still has to pass rowsFit below.
    if (rowBytes == 0) {
        rowBytes = size_t{width} * bytesPerPixel(layout);
    }
    if (!rowsFit(width, height, rowBytes, layout)) {
        return nullptr;
    }
    std::vector<uint8_t> owned(rowBytes * height, 0);
    return std::unique_ptr<BitmapContext>(new BitmapContext(nullptr, width, height, rowBytes, layout, std::move(owned)));
}

std::unique_ptr<BitmapContext> BitmapContext::createImageContext(Size size, bool opaque, float scale) {
    // The negated comparisons also turn away NaN, which a plain "<= 0" would let through.
    if (!(scale > 0) || !std::isfinite(scale) || !(size.width > 0) || !(size.height > 0)) {
        return nullptr;
    }
    // The product of two floats is exact in double, so ceil adds a pixel only for a real fraction:
    // 10.5 points at scale 2 give 21 pixels, 10.25 at scale 1 give 11. An infinite size fails the
    // range test below, before the casts.
    const double width = std::ceil(static_cast<double>(size.width) * scale);
    const double height = std::ceil(static_cast<double>(size.height) * scale);
    if (width > UINT32_MAX || height > UINT32_MAX) {
        return nullptr;
    }
    auto context = createOwning(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                opaque ? PixelLayout::Xrgb32Little : PixelLayout::Argb32LittlePremultiplied);
    if (!context) {
        return nullptr;
    }
    context->m_scale = scale;
    // Top-left origin, y down, in points.
    context->m_state.ctm = {scale, 0, 0, -scale, 0, static_cast<float>(height)};
    return context;
}

// Works in 64 bits so that rounding up a width near 2^32 cannot wrap. A width of 321 becomes 336
// pixels, or 1344 bytes at 4 bytes per pixel; 320 stays 320.
std::optional<size_t> BitmapContext::alignedRowBytes(uint32_t width, uint32_t bytesPerPixel) {
    const uint64_t rowLength = (uint64_t{width} + kCanvasRowAlignment - 1) / kCanvasRowAlignment * kCanvasRowAlignment;
    if (bytesPerPixel == 0 || rowLength > SIZE_MAX / bytesPerPixel) {
        return std::nullopt;
    }
    return static_cast<size_t>(rowLength * bytesPerPixel);
}

// The inverse of layoutOfInfo: a layout added to one needs its case in the other.
uint32_t BitmapContext::bitmapInfo() const {
    switch (m_layout) {
    case PixelLayout::Xrgb32Little: return kBitmapByteOrder32Little | kImageAlphaNoneSkipFirst;
    case PixelLayout::Argb32LittlePremultiplied: return kBitmapByteOrder32Little | kImageAlphaPremultipliedFirst;
    case PixelLayout::Xrgb1555Little: return kBitmapByteOrder16Little | kImageAlphaNoneSkipFirst;
    }
    return 0;
}

// The coordinates are not checked; x must be below the width and y below the height.
uint32_t BitmapContext::pixel(uint32_t x, uint32_t y) const {
    return readPixel(m_layout, m_pixels + y * m_rowBytes + size_t{x} * bytesPerPixel(m_layout));
}

void BitmapContext::saveGState() { m_saved.push_back(m_state); }

// Only the CTM is saved and restored. Pixels already drawn and the context's scale are unaffected.
void BitmapContext::restoreGState() {
    if (m_saved.empty()) {
        return;
    }
    m_state = m_saved.back();
    m_saved.pop_back();
}

// The new step goes in front of the existing transform, so it is measured in current user units:
// after scaleCTM(2, 2) on an identity CTM, translateCTM(10, 0) moves the origin 20 pixels.
void BitmapContext::translateCTM(float tx, float ty) { m_state.ctm = affineTransformTranslate(m_state.ctm, tx, ty); }

void BitmapContext::scaleCTM(float sx, float sy) { m_state.ctm = affineTransformScale(m_state.ctm, sx, sy); }

void BitmapContext::rotateCTM(float angle) { m_state.ctm = affineTransformRotate(m_state.ctm, angle); }

// Argument order matters: points pass through `transform` first and then through the old CTM.
void BitmapContext::concatCTM(const AffineTransform& transform) {
    m_state.ctm = affineTransformConcat(transform, m_state.ctm);
}

template <class Visit>
void BitmapContext::forEachCoveredPixel(const Rect& userRect, Visit&& visit) {
    // Zero and NaN sizes must leave here, because the fractions below divide by width and height.
    if (rectIsEmpty(userRect)) {
        return;
    }
    const Rect rect = rectStandardize(userRect);
    const PixelMap toDevice = pixelMapOf(m_state.ctm);
    PixelMap toUser;
    // Without an inverse there is no way back from a pixel to user space, so nothing is drawn.
    if (!pixelMapInvert(toDevice, &toUser)) {
        return;
    }
    // The rectangle's corners in device space bound the pixels to look at.
    PixelBounds bounds;
    if (!pixelMapBounds(toDevice, rect.minX(), rect.minY(), rect.maxX(), rect.maxY(), &bounds)) {
        return;
    }
    const double minX = bounds.minX, maxX = bounds.maxX, minY = bounds.minY, maxY = bounds.maxY;
    const double height = m_height;
    // The ranges are cut to the bitmap here, so visit receives only valid coordinates and its
    // callbacks do no bounds checks.
    const int64_t firstColumn = std::max<int64_t>(0, static_cast<int64_t>(std::floor(std::max(minX, -1.0))));
    const int64_t endColumn = std::min<int64_t>(m_width, static_cast<int64_t>(std::ceil(std::min(maxX, 1e12))));
    // Rows count down from the top, so the first row comes from maxY and the last from minY: in a
    // bitmap 100 high, device y 70 to 90 covers rows 10 to 29.
    const int64_t firstRow = std::max<int64_t>(0, static_cast<int64_t>(std::floor(std::max(height - maxY, -1.0))));
    const int64_t endRow = std::min<int64_t>(m_height, static_cast<int64_t>(std::ceil(std::min(height - minY, 1e12))));
    // Fractions across the rectangle, from its top-left (maximum y) corner, as
    // linear functions of the pixel's column and row.
    const double width = rect.width();
    const double tall = rect.height();
    const double left = rect.minX();
    const double top = rect.maxY();
    for (int64_t row = firstRow; row < endRow; ++row) {
        // The centre of the row in y-up device space; row 0 of 100 lies at 99.5.
        const double deviceY = height - static_cast<double>(row) - 0.5;
        for (int64_t column = firstColumn; column < endColumn; ++column) {
            const double deviceX = static_cast<double>(column) + 0.5;
            const double ux = toUser.a * deviceX + toUser.c * deviceY + toUser.e;
            const double uy = toUser.b * deviceX + toUser.d * deviceY + toUser.f;
            const double fx = (ux - left) / width;
            const double fy = (top - uy) / tall;
            // The test is on the centre in user space, since a rotated rectangle fills only part
            // of its bounds. Leaving out 1 gives a centre on a shared edge to just one of two
            // abutting rectangles.
            if (fx >= 0 && fx < 1 && fy >= 0 && fy < 1) {
                visit(static_cast<uint32_t>(column), static_cast<uint32_t>(row), fx, fy);
            }
        }
    }
}

void BitmapContext::fillRect(const Rect& rect, const Color& color) {
    const uint32_t argb = color.premultipliedArgb();
    const uint32_t step = bytesPerPixel(m_layout);
    forEachCoveredPixel(rect, [&](uint32_t x, uint32_t y, double, double) {
        uint8_t* at = m_pixels + y * m_rowBytes + size_t{x} * step;
        writePixel(m_layout, at, compositeOver(argb, readPixel(m_layout, at)));
    });
}

// Writes zero directly instead of composing it, because compositeOver returns the destination
// unchanged for a fully transparent source.
void BitmapContext::clearRect(const Rect& rect) {
    const uint32_t step = bytesPerPixel(m_layout);
    forEachCoveredPixel(rect, [&](uint32_t x, uint32_t y, double, double) {
        writePixel(m_layout, m_pixels + y * m_rowBytes + size_t{x} * step, 0);
    });
}

// Picks one source pixel for each covered pixel. In an image context, where y runs down, the first
// image row lands at the rectangle's lower edge on the bitmap unless the caller flips the CTM.
void BitmapContext::drawImage(const Rect& rect, const Image& image) {
    const uint32_t step = bytesPerPixel(m_layout);
    const double imageWidth = image.width();
    const double imageHeight = image.height();
    forEachCoveredPixel(rect, [&](uint32_t x, uint32_t y, double fx, double fy) {
        // With a 4-pixel image across 8 pixels, column 5 has fx 5.5 / 8 = 0.6875 and reads source
        // column 2. The minimum covers a product that rounds up to the full width.
        const auto sx = std::min<uint32_t>(static_cast<uint32_t>(fx * imageWidth), image.width() - 1);
        const auto sy = std::min<uint32_t>(static_cast<uint32_t>(fy * imageHeight), image.height() - 1);
        uint8_t* at = m_pixels + y * m_rowBytes + size_t{x} * step;
        writePixel(m_layout, at, compositeOver(image.pixel(sx, sy), readPixel(m_layout, at)));
    });
}

// Padding at the end of each row is dropped. The total size cannot overflow, as a packed row is no
// longer than m_rowBytes, which rowsFit has bounded.
std::shared_ptr<const Image> BitmapContext::createImage() const {
    const size_t packed = size_t{m_width} * bytesPerPixel(m_layout);
    // Appended row by row into reserved storage: the image's bytes are
    // written once, not cleared first.
    std::vector<uint8_t> pixels;
    pixels.reserve(packed * m_height);
    for (uint32_t y = 0; y < m_height; ++y) {
        const uint8_t* row = m_pixels + y * m_rowBytes;
        pixels.insert(pixels.end(), row, row + packed);
    }
    return Image::create(m_width, m_height, m_layout, packed, std::move(pixels), m_scale);
}

}  // namespace host
