/*
 * Decodes H.263 pictures from stream messages or plain buffers with one kit decoder, and delivers
 * them to a node's bitmap, a GPU canvas or neither. Both entry points end in decodeFrame, which
 * reads the picture header, prepares the node's bitmap for that size, decodes, and goes round
 * again with a new decoder when the kit reports another size. The shared kit tables are set up and
 * given back together with the decoder. A picture that is not written into a bitmap stays in the
 * decoder, where getDecodedImage finds it.
 */
#include "media/streams/video/SorensonVideoDecompressor.h"

#include "media/streams/video/FrameDestination.h"
#include "media/streams/video/IVideoBuffer.h"
#include "media/streams/video/kits/H263Kit.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/foundation/platform/WKMessage.h"
#include "player/swf/SCharacter.h"
#include "render/gpu/interface/Canvas.h"
#include "render/software/BitmapKinds.h"
#include "render/software/SBitmapCore.h"
#include "vm/gc/GCHeap.h"

namespace {

// The first size the decoder is made for, before any header was read.
constexpr int32_t kInitialWidth = 320;
constexpr int32_t kInitialHeight = 240;

}  // namespace

SorensonVideoDecompressor::SorensonVideoDecompressor(SObject* node, VideoPlayerServices* services, void* creator)
    : VideoDecompressor(services, creator)
{
    attachHardwareSurface(node, kSorenson);
    if (hardwareSurface) {
        // The heap callback is registered only when decoding is done here by the kit, whose caches
        // it releases; m_listening records that, so the destructor removes just what was added.
        hardwareDecoding = 1;
    } else if (Krgc::GCHeap* heap = Krgc::GCHeap::instance()) {
        heap->addOOMCallback(this);
        m_listening = true;
    }
    createKitDecoder(kInitialWidth, kInitialHeight);
}

SorensonVideoDecompressor::~SorensonVideoDecompressor() noexcept
{
    destroyKitDecoder();
    if (m_listening) {
        if (Krgc::GCHeap* heap = Krgc::GCHeap::instance())
            heap->removeOOMCallback(this);
    }
}

void SorensonVideoDecompressor::createKitDecoder(int32_t width, int32_t height)
{
    {
        // A barrier: the shared tables are not set up while another adapter
        // holds the lock.
        std::lock_guard<std::mutex> barrier(codecLock());
    }
    // The tables must be there before the decoder is created. If creation fails they are given
    // back at once, since destroyKitDecoder does nothing without a decoder.
    h263InitSharedTables();
    kitDecoder = h263CreateDecoder(width, height);
    if (!kitDecoder)
        h263ReleaseSharedTables();
}

void SorensonVideoDecompressor::destroyKitDecoder()
{
    if (!kitDecoder)
        return;
    h263DestroyDecoder(kitDecoder);
    // Cached rows came from the decoder just destroyed, so they are forgotten with it.
    kitDecoder = nullptr;
    forgetCachedRows();
    {
        std::lock_guard<std::mutex> barrier(codecLock());
    }
    h263ReleaseSharedTables();
}

int32_t SorensonVideoDecompressor::codecId(int32_t index)
{
    return index == 0 ? kSorenson : -1;
}

void SorensonVideoDecompressor::memoryStatusChange(int, int newStatus)
{
    if (newStatus != Krgc::kMemoryAbort)
        return;
    // Repeats until a call reports that nothing more was released.
    while (h263ReleaseCaches() > 0) {
    }
}

bool SorensonVideoDecompressor::isKeyFrame(SObject*, const uint8_t* data, int32_t size)
{
    // Starts as no valid type; the picture counts as a key frame only if the header parses and
    // names an intra picture.
    int32_t type = -1;
    return h263ParseHeader(kitDecoder, data, size, &type, nullptr, nullptr) == 0 && type == kH263PictureIntra;
}

bool SorensonVideoDecompressor::decompressMessage(SObject* node, WKMessage* message, bool useDirect, bool defer)
{
    // A hardware surface would take the message here; none is ever attached.
    if (!message || !message->data())
        return false;
    // The payload ends at the smaller of the stated size and the bytes held, so a stated size
    // larger than the buffer is not followed.
    const uint32_t size = message->dataSize() < message->capacity() ? message->dataSize() : message->capacity();
    // A type of 0 in the high four bits marks a message without a picture, such as the single byte
    // 0x02 the compressor sends after a failed encode.
    if (size < 1 || (message->data()[0] >> 4) == 0)
        return false;
    return decodeFrame(node, message->data() + 1, static_cast<int32_t>(size - 1), useDirect, defer);
}

bool SorensonVideoDecompressor::decompressBuffer(SObject* node, const uint8_t* data, int32_t size)
{
    // A plain buffer has no leading codec byte to skip; it may use a direct bitmap and is not
    // deferred.
    return decodeFrame(node, data, size, true, false);
}

bool SorensonVideoDecompressor::decodeFrame(SObject* node, const uint8_t* data, int32_t size, bool useDirect,
                                            bool defer)
{
    if (!kitDecoder)
        return false;
    if (const SCharacter* character = videoCharacterOf(node)) {
        // The setting is the three bits above the lowest flag bit, and values over 2 are held at
        // 2: flags 0x0A give 5, passed on as 2, while 0x02 gives 1.
        const int32_t deblocking = (character->u.video.videoFlags >> 1) & 7;
        if (h263SetOption(kitDecoder, kH263OptionDeblocking, deblocking >= 2 ? 2 : deblocking) != 0)
            return false;
    }
    // Usually one pass is enough. After a size change the new decoder has seen nothing, so the
    // same data goes through header parsing and bitmap preparation again.
    for (;;) {
        int32_t type = 0;
        int32_t width = 0;
        int32_t height = 0;
        if (h263ParseHeader(kitDecoder, data, size, &type, &width, &height) != 0)
            return false;
        if (width > kMaxFrameSide || height > kMaxFrameSide) {
            // Always a size change (no decoder is made that large): the
            // adapter is left without a decoder, as after a refused re-creation.
            destroyKitDecoder();
            return false;
        }
        const bool direct = useDirect ? setLargeFrame(width, height) : false;
        if (node && !updateFrameBitmap(node, width, height, direct, false))
            return false;

        SBitmapCore* bitmap = node ? node->ext().ownedBitmap : nullptr;
        int32_t result;
        // Pixels are written during decoding only for an undeferred 32-bit bitmap without a
        // canvas. Otherwise the decoder gets no destination and keeps the picture as planes.
        if (!defer && bitmap && bitmap->kind == kArgb32 && !frameCanvas) {
            {
                // The lock covers both the allocation and the decode, because the destination
                // holds the bitmap's raw pixel pointer. It is let go before the bitmap is marked
                // changed.
                SBitmapLockScope scope(bitmap);
                if (!bitmap->pixels)
                    bitmap->allocatePixels(kArgb32, width, height, nullptr, false, false);
                if (!bitmap->pixels)
                    return false;
                const PixelBufferDesc destination = bitmapDestination(bitmap);
                result = h263Decode(kitDecoder, data, size, &destination);
            }
            if (result == kH263Decoded)
                bitmap->markChanged(SRECT {0, bitmap->m_width, 0, bitmap->m_height});
        } else {
            result = h263Decode(kitDecoder, data, size, nullptr);
        }

        if (result == kH263Decoded) {
            // Rows cached from the previous picture no longer match the decoder's new one.
            forgetCachedRows();
            IVideoBuffer* buffer = frameCanvas ? frameCanvas->videoBuffer() : nullptr;
            H263Planes planes;
            // A deferred picture is not uploaded. The height passed is the bitmap's when there is
            // one, otherwise that of the planes.
            if (!defer && buffer && h263GetPlanes(kitDecoder, &planes))
                uploadFramePlanes(buffer, h263Image(kitDecoder), planes.y, planes.yStride, planes.u, planes.v,
                                  planes.uvStride, bitmap ? bitmap->m_height : planes.height);
            ++presentedFrames;
            return true;
        }
        if (result != kH263SizeChanged)
            return false;
        // The old decoder must go first, as createKitDecoder overwrites the pointer. If the new
        // one cannot be made, later calls to decodeFrame return false at once.
        destroyKitDecoder();
        createKitDecoder(width, height);
        if (!kitDecoder)
            return false;
    }
}

const YUVImage* SorensonVideoDecompressor::getDecodedImage()
{
    return kitDecoder ? h263Image(kitDecoder) : nullptr;
}

bool SorensonVideoDecompressor::flushFrames()
{
    // A hardware surface would flush its frames and be marked dirty.
    return true;
}

bool SorensonVideoDecompressor::discardFrames()
{
    // No pictures are queued here, as decodeFrame decodes during the call, so there is nothing to
    // throw away.
    return true;
}

Canvas* SorensonVideoDecompressor::takeFrameBitmap(SObject* node)
{
    return VideoDecompressor::takeFrameBitmap(node);
}

void SorensonVideoDecompressor::markFrameDirty(SObject* node)
{
    VideoDecompressor::markFrameDirty(node);
    if (SBitmapCore* bitmap = node ? node->ext().ownedBitmap : nullptr) {
        // Makes this decoder the bitmap's frame source, unless it already is.
        if (bitmap->videoDecompressor != this)
            bitmap->setVideoDecompressor(this);
    }
}

const char* SorensonVideoDecompressor::decoderName() const
{
    return hardwareSurface ? hardwareSurface->name() : "H263 - Sorenson";
}
