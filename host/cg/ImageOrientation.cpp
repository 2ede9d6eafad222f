#include "host/cg/ImageOrientation.h"

#include "host/cg/BitmapContext.h"

namespace host {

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
