#include "player/display/node/VideoFrameClear.h"

#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "render/software/BitmapKinds.h"
#include "render/software/SBitmapCore.h"

#include <cstdlib>
#include <cstring>

namespace {

// The node's picture changed.
constexpr uint32_t kPictureDirty = 1;

}  // namespace

void clearVideoFrame(SObject* node)
{
    SBitmapCore* frame = node ? node->ext().ownedBitmap : nullptr;
    if (!frame)
        return;
    const SRECT whole{0, frame->m_width, 0, frame->m_height};
    if (frame->pixels || frame->externalPixels) {
        frame->hasAlpha = 1;
        frame->lockBits(false);
        if (frame->kind != kVideoFrame && !frame->lockedPixels)
            frame->ensurePixels();
        if (frame->lockedPixels) {
            // Transparent black over every row (rows may run bottom-up).
            const size_t rowBytes = static_cast<size_t>(std::abs(frame->rowBytes));
            for (int32_t y = 0; y < frame->m_height; ++y)
                std::memset(frame->lockedRow(y), 0, rowBytes);
        }
        frame->unlockBits();
        frame->markChanged(whole);
        node->setDirty(kPictureDirty);
    }
    // A decoder's own surface is told again: it holds the picture itself.
    if (frame->kind == kVideoFrame) {
        frame->markChanged(whole);
        node->setDirty(kPictureDirty);
    }
}
