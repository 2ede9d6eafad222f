// The making half of a video node's records: the node's own bitmap (empty
// until a frame source fills it; destroyBitmap gives it back) and the counts
// a node holds on the frame source it shows. A source lives while any
// holder counts it; the holder that drops the last count deletes it.
#include "player/core/CorePlayer.h"
#include "render/software/SBitmapCore.h"
#include "render/software/VideoDecompressor.h"

SBitmapCore* CoreDisplayAnswers::newVideoBitmap(SObject*)
{
    return new SBitmapCore();
}

void CoreDisplayAnswers::retainVideoDecompressor(VideoDecompressor* decompressor)
{
    if (decompressor)
        decompressor->retain();
}

void CoreDisplayAnswers::releaseVideoDecompressor(VideoDecompressor* decompressor)
{
    if (decompressor)
        decompressor->release();
}
