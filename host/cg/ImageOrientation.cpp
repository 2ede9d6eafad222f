#include "host/cg/ImageOrientation.h"

#include "host/cg/BitmapContext.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace host {

namespace {

// Where the result's pixel (x, y) comes from in an image of w × h pixels:
// source = (ax·x + bx·y + cx, ay·x + by·y + cy).
struct PixelMap {
    int64_t ax, bx, cx, ay, by, cy;
};

PixelMap pixelMapOf(int orientation, int64_t w, int64_t h) {
    switch (orientation) {
    case kImageOrientationDown: return {-1, 0, w - 1, 0, -1, h - 1};
    case kImageOrientationLeft: return {0, -1, w - 1, 1, 0, 0};
    case kImageOrientationRight: return {0, 1, 0, -1, 0, h - 1};
    case kImageOrientationUpMirrored: return {-1, 0, w - 1, 0, 1, 0};
    case kImageOrientationDownMirrored: return {1, 0, 0, 0, -1, h - 1};
    case kImageOrientationLeftMirrored: return {0, -1, w - 1, -1, 0, h - 1};
    default: return {0, 1, 0, 1, 0, 0};  // right mirrored
    }
}

// The turn of an image drawn at its own scale: every result pixel is one
// source pixel, composited over the cleared context, which leaves it as it
// is. This is what drawing under the orientation's transform gives (the
// transforms are whole quarter turns and flips on the pixel grid), without
// mapping every pixel back through the transform.
std::shared_ptr<const Image> remapPixels(const Image& image, int orientation, bool swapsSides, float scale) {
    const uint32_t w = image.width();
    const uint32_t h = image.height();
    const uint32_t outWidth = swapsSides ? h : w;
    const uint32_t outHeight = swapsSides ? w : h;
    const PixelMap m = pixelMapOf(orientation, w, h);
    constexpr PixelLayout kLayout = PixelLayout::Argb32LittlePremultiplied;
    const size_t rowBytes = size_t{outWidth} * bytesPerPixel(kLayout);
    std::vector<uint8_t> pixels(rowBytes * outHeight);
    const uint32_t step = bytesPerPixel(image.layout());
    const bool words = image.layout() != PixelLayout::Xrgb1555Little;
    const uint32_t opaque = image.layout() == PixelLayout::Xrgb32Little ? 0xFF000000u : 0;
    const auto copyPixel = [&](const uint8_t* in, uint8_t* out) {
        if (words) {
            uint32_t argb;
            std::memcpy(&argb, in, sizeof argb);
            argb |= opaque;
            std::memcpy(out, &argb, sizeof argb);
        } else {
            writePixel(kLayout, out, readPixel(image.layout(), in));
        }
    };
    if (m.bx == 0 && m.ay == 0) {
        // A half turn or a flip: each result row is one source row, read
        // forwards or backwards.
        const ptrdiff_t stride = static_cast<ptrdiff_t>(m.ax) * step;
        for (uint32_t y = 0; y < outHeight; ++y) {
            const uint8_t* in = image.row(static_cast<uint32_t>(m.by * y + m.cy)) + static_cast<size_t>(m.cx) * step;
            uint8_t* out = pixels.data() + y * rowBytes;
            for (uint32_t x = 0; x < outWidth; ++x, in += stride)
                copyPixel(in, out + size_t{x} * 4);
        }
        return Image::create(outWidth, outHeight, kLayout, rowBytes, std::move(pixels), scale);
    }
    // A quarter turn reads the source by columns: tiles keep the rows it
    // reads in the cache.
    constexpr uint32_t kTile = 64;
    for (uint32_t ty = 0; ty < outHeight; ty += kTile) {
        for (uint32_t tx = 0; tx < outWidth; tx += kTile) {
            const uint32_t yEnd = ty + kTile < outHeight ? ty + kTile : outHeight;
            const uint32_t xEnd = tx + kTile < outWidth ? tx + kTile : outWidth;
            for (uint32_t y = ty; y < yEnd; ++y) {
                uint8_t* out = pixels.data() + y * rowBytes;
                for (uint32_t x = tx; x < xEnd; ++x) {
                    const int64_t sx = m.ax * x + m.bx * y + m.cx;
                    const int64_t sy = m.ay * x + m.by * y + m.cy;
                    copyPixel(image.row(static_cast<uint32_t>(sy)) + static_cast<size_t>(sx) * step,
                              out + size_t{x} * 4);
                }
            }
        }
    }
    return Image::create(outWidth, outHeight, kLayout, rowBytes, std::move(pixels), scale);
}

}  // namespace

std::shared_ptr<const Image> imageRotatedToOrientation(const std::shared_ptr<const Image>& image, int orientation,
                                                       float screenScale) {
    if (!image || orientation < kImageOrientationUp || orientation > kImageOrientationRightMirrored) {
        return nullptr;
    }
    if (orientation == kImageOrientationUp) {
        return image;
    }
    const Size size = image->size();
    const float w = size.width;
    const float h = size.height;
    AffineTransform transform = kAffineTransformIdentity;
    const auto rotation = [](double degrees) { return static_cast<float>(radiansForDegrees(degrees)); };
    bool swapsSides = false;
    switch (orientation) {
    case kImageOrientationDown:
        transform = affineTransformRotate(affineTransformTranslate(transform, w, h), rotation(180));
        break;
    case kImageOrientationLeft:
        transform = affineTransformRotate(affineTransformTranslate(transform, 0, w), rotation(-90));
        swapsSides = true;
        break;
    case kImageOrientationRight:
        transform = affineTransformRotate(affineTransformTranslate(transform, h, 0), rotation(90));
        swapsSides = true;
        break;
    case kImageOrientationUpMirrored:
        transform = affineTransformScale(affineTransformTranslate(transform, w, 0), -1, 1);
        break;
    case kImageOrientationDownMirrored:
        transform = affineTransformScale(affineTransformTranslate(transform, 0, h), 1, -1);
        break;
    case kImageOrientationLeftMirrored:
        transform = affineTransformRotate(affineTransformScale(affineTransformTranslate(transform, h, w), -1, 1),
                                          rotation(-90));
        swapsSides = true;
        break;
    case kImageOrientationRightMirrored:
        transform = affineTransformRotate(affineTransformScale(transform, -1, 1), rotation(90));
        swapsSides = true;
        break;
    }
    const Size contextSize = swapsSides ? Size{h, w} : Size{w, h};
    // Drawn at its own scale, each pixel of the image lands on one pixel.
    if (screenScale == image->scale() && std::ceil(static_cast<double>(contextSize.width) * screenScale) ==
                                             (swapsSides ? image->height() : image->width()) &&
        std::ceil(static_cast<double>(contextSize.height) * screenScale) ==
            (swapsSides ? image->width() : image->height())) {
        return remapPixels(*image, orientation, swapsSides, screenScale);
    }
    auto context = BitmapContext::createImageContext(contextSize, false, screenScale);
    if (!context) {
        return nullptr;
    }
    if (swapsSides) {
        context->scaleCTM(-1, 1);
        context->translateCTM(-h, 0);
    } else {
        context->scaleCTM(1, -1);
        context->translateCTM(0, -h);
    }
    context->concatCTM(transform);
    context->drawImage(Rect(0, 0, w, h), *image);
    return context->createImage();
}

}  // namespace host
