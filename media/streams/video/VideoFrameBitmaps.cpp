// The decompressor base's work on its node's bitmap: sizing it for a frame
// (a direct video bitmap the painters fetch from, or a cleared 32-bit pixel
// buffer), the large-frame test and the inert hardware-surface hook.
#include "render/software/VideoDecompressor.h"

#include <cstring>

#include "media/streams/video/IVideoBuffer.h"
#include "player/display/context/DisplayContext.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "render/gpu/interface/Canvas.h"
#include "render/software/BitmapKinds.h"
#include "render/software/SBitmapCore.h"

namespace {

// The canvas format and flags of a video frame texture.
constexpr int32_t kVideoCanvasFormat = 7;
constexpr int32_t kGpuContextKind = 2;

// A count held on a decompressor while its bitmap's pixels are freed (which
// drops the bitmap's count). A decompressor nobody counts yet is not
// counted, so that the temporary count cannot delete it.
class TemporaryCount {
public:
    explicit TemporaryCount(VideoDecompressor* decompressor)
        : m_decompressor(decompressor->refCount() > 0 ? decompressor : nullptr)
    {
        if (m_decompressor)
            m_decompressor->addRef();
    }
    ~TemporaryCount()
    {
        if (m_decompressor)
            m_decompressor->release();
    }
    TemporaryCount(const TemporaryCount&) = delete;
    TemporaryCount& operator=(const TemporaryCount&) = delete;

private:
    VideoDecompressor* m_decompressor;
};

bool rotatesOrSkews(const MATRIX& m)
{
    if (m.form == kMatrixFormFloat)
        return m._fp.b != 0 || m._fp.c != 0;
    return m._fixed.b != 0 || m._fixed.c != 0;
}

void makeDirectBitmap(SBitmapCore* bitmap, int32_t width, int32_t height)
{
    bitmap->allocatePixels(kVideoFrame, width, height, nullptr, false, false);
    bitmap->markChanged(SRECT {0, width, 0, height});
}

}  // namespace

bool VideoDecompressor::updateFrameBitmap(SObject* node, int32_t width, int32_t height, bool useDirect, bool hasAlpha)
{
    SBitmapCore* bitmap = node ? node->ext().ownedBitmap : nullptr;
    if (!bitmap || width < 0 || height < 0)
        return false;
    TemporaryCount hold(this);
    if (width > kMaxFrameSide || height > kMaxFrameSide) {
        if (bitmap->hasPixelsOrExternal())
            bitmap->releasePixels(false);
        return false;
    }
    if (useDirect) {
        if (DisplayList* list = node->getSurfaceDisplayList()) {
            bitmapRefresh = 0;
            DisplayContext* context = list->displayContext;
            if (!canvasDeclined && context && context->contextKind() == kGpuContextKind) {
                if (bitmap->pixels) {
                    bitmap->releasePixels(false);
                    bitmap->setVideoDecompressor(this);
                }
                makeDirectBitmap(bitmap, width, height);
                if (frameCanvas) {
                    IVideoBuffer* buffer = frameCanvas->videoBuffer();
                    const bool keep = frameCanvas->width() == width && frameCanvas->height() == height && buffer &&
                                      buffer->isValid() && (!hasAlpha || buffer->acceptsAlpha());
                    if (!keep) {
                        delete frameCanvas;
                        frameCanvas = nullptr;
                    }
                }
                if (frameCanvas || width == 0 || height == 0)
                    return true;
                frameCanvas = context->createCanvas(width, height, kVideoCanvasFormat,
                                                    hasAlpha ? kCanvasVideoTexture | kCanvasVideoAlpha : kCanvasVideoTexture);
                if (frameCanvas)
                    return true;
                canvasDeclined = 1;
                canvasFailed = 1;
                bitmap->releasePixels(false);
            }
            delete frameCanvas;
            frameCanvas = nullptr;
        }
        if (bitmap->videoDecompressor != this && !hasAlpha)
            bitmap->setVideoDecompressor(this);
    }
    const bool direct = bitmap->kind == kVideoFrame;
    const bool holdsFrame = bitmap->pixels != nullptr || (direct && !hasAlpha);
    if (holdsFrame && bitmap->m_width == width && bitmap->m_height == height && (bitmap->hasAlpha != 0) == hasAlpha &&
        !(direct && !useDirect))
        return true;

    node->setDirty(SObject::Changed);
    bitmap->releasePixels(false);
    bitmap->setVideoDecompressor(this);
    bool shown = true;
    if (useDirect && !hasAlpha && !rotatesOrSkews(node->matrix)) {
        makeDirectBitmap(bitmap, width, height);
    } else if (bitmap->allocatePixels(kArgb32, width, height, nullptr, false, false)) {
        bitmap->markChanged(SRECT {0, width, 0, height});
        SBitmapLockScope scope(bitmap);
        std::memset(bitmap->pixels, 0, static_cast<size_t>(bitmap->bufferBytes()));
    } else {
        // A permitted size whose pixels cannot be had (a 32,766 x 32,766
        // frame needs 4 GB): the frame is refused.
        shown = false;
    }
    bitmap->hasAlpha = hasAlpha ? 1 : 0;
    return shown;
}

bool VideoDecompressor::setLargeFrame(int32_t width, int32_t height)
{
    const int64_t stage = player ? int64_t {player->stageWidth()} * player->stageHeight() : 0;
    largeFrame = int64_t {width} * height > stage + stage / 10 ? 1 : 0;
    return largeFrame != 0;
}

void VideoDecompressor::attachHardwareSurface(SObject*, int32_t)
{
    // The view's display context and then its client would be asked for a
    // platform video surface; neither offers one in this system.
}
