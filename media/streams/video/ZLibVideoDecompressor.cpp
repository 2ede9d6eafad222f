/*
 * Turns screen-video packets into pictures, inflating zlib blocks on the way. Message and
 * raw-buffer input both end in decodeFrame, which reads the packed header, sets the geometry,
 * decodes the blocks and, given a node, updates its bitmap. Geometry comes first, and a failing
 * step returns false before the frame is counted.
 */
#include "media/streams/video/ZLibVideoDecompressor.h"

#include <zlib.h>

#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/foundation/platform/WKMessage.h"

ZLibVideoDecompressor::ZLibVideoDecompressor(VideoPlayerServices* services, void* creator)
    : VideoDecompressor(services, creator)
{
    // Screen video is drawn into pixels only: the canvas path is never tried.
    bitmapRefresh = 0;
    canvasFailed = 1;
}

int32_t ZLibVideoDecompressor::codecId(int32_t index)
{
    if (index == 0)
        return kScreenVideo;
    if (index == 1)
        return kScreenVideo2;
    return -1;
}

bool ZLibVideoDecompressor::decompressMessage(SObject* node, WKMessage* message, bool, bool defer)
{
    if (!message || !message->data())
        return false;
    // The smaller of the stated size and the capacity bounds what is read.
    const uint32_t size = message->dataSize() < message->capacity() ? message->dataSize() : message->capacity();
    return decodeFrame(node, message->data(), static_cast<int32_t>(size), defer);
}

bool ZLibVideoDecompressor::decompressBuffer(SObject* node, const uint8_t* data, int32_t size)
{
    return decodeFrame(node, data, size, false);
}

bool ZLibVideoDecompressor::isKeyFrame(SObject*, const uint8_t* data, int32_t size)
{
    return data && size > 4 && (data[0] >> 4) == 1;
}

bool ZLibVideoDecompressor::decompressBlock(uint8_t* destination, int32_t* destinationSize, const uint8_t* source,
                                            int32_t sourceSize)
{
    // An empty block succeeds with zero bytes and leaves the destination untouched.
    if (sourceSize <= 0) {
        *destinationSize = 0;
        return true;
    }
    // destinationSize carries the room in and the byte count out; on failure it keeps its old
    // value.
    uLongf produced = static_cast<uLongf>(*destinationSize);
    if (uncompress(destination, &produced, source, static_cast<uLong>(sourceSize)) != Z_OK)
        return false;
    *destinationSize = static_cast<int32_t>(produced);
    return true;
}

bool ZLibVideoDecompressor::decodeFrame(SObject* node, const uint8_t* data, int32_t size, bool defer)
{
    if (!data || size <= 6 || (data[0] >> 4) == 0)
        return false;
    // Bits 15-12 of each size word: the block side in 16-pixel units less one.
    const int32_t widthWord = data[1] << 8 | data[2];
    // Bytes 0x31 0x40 give the word 0x3140: low 12 bits 0x140 = 320 pixels, top bits 3, so blocks
    // of (3 + 1) * 16 = 64.
    const int32_t heightWord = data[3] << 8 | data[4];
    const int32_t width = widthWord & 0xFFF;
    const int32_t height = heightWord & 0xFFF;
    if (width == 0 || height == 0)
        return false;
    if (!setGeometry(width, height, ((widthWord >> 12) + 1) * 16, ((heightWord >> 12) + 1) * 16))
        return false;
    if (decodeBlocks(data, size, data[0] & 0x0F) < 0)
        return false;
    if (node) {
        if (!updateFrameBitmap(node, width, height, false, false))
            return false;
        // A deferred frame still updates the bitmap record and counts as presented; only the
        // drawing is skipped.
        if (!defer)
            drawToBitmap(node->ext().ownedBitmap);
    }
    ++presentedFrames;
    return true;
}
