/*
 * Decodes VP6 pictures, with or without a second coded alpha picture, into a node's bitmap, a GPU
 * canvas or the decoder's own image. After showing a message without alpha, the calling thread may
 * copy the next queued one and let a worker decode it; the following call shows that held result
 * if the same message arrives, or drops it and decodes normally. Two auto-reset events pass the
 * main decoder back and forth, and the calling thread waits for the worker before it touches that
 * decoder again. Messages carry crop amounts that are taken off the coded size, while buffers take
 * their size from the video character.
 */
#include "media/streams/video/VP6VideoDecompressor.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "media/streams/video/FrameDestination.h"
#include "media/streams/video/IVideoBuffer.h"
#include "media/streams/video/VideoQueueOwner.h"
#include "media/streams/video/kits/Vp6Kit.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/foundation/platform/PlatformAutoResetEvent.h"
#include "player/foundation/platform/WKMessage.h"
#include "player/swf/SCharacter.h"
#include "render/gpu/interface/Canvas.h"
#include "render/software/BitmapKinds.h"
#include "render/software/SBitmapCore.h"

namespace {

// Frame type 5 of the first payload byte: a video info frame, never decoded ahead.
constexpr int32_t kInfoFrame = 5;
// A VP6 message carries its frame byte, the crop adjustment byte and at
// least one byte of VP6 data.
constexpr uint32_t kShortestMessage = 3;

// The smaller of the stated size and the bytes held, so reads stay inside the message's buffer.
uint32_t payloadSize(const WKMessage* message)
{
    return std::min(message->dataSize(), message->capacity());
}

}  // namespace

void (*VP6VideoDecompressor::workerHook)(VP6VideoDecompressor*) = nullptr;

VP6VideoDecompressor::VP6VideoDecompressor(SObject* node, VideoPlayerServices* services, void* creator)
    : VideoDecompressor(services, creator)
{
    attachHardwareSurface(node, kVp6);
    if (hardwareSurface)
        hardwareDecoding = 1;
}

VP6VideoDecompressor::~VP6VideoDecompressor()
{
    // The order matters: an outstanding decode must end before its held picture is dropped, and
    // stopWorker is set before the signal so that the woken worker sees it and leaves its loop.
    // The decoders and events are deleted only once the thread has ended.
    waitForDecodeAhead();
    dropPending();
    if (threadMode == kWorker && worker.isRunning()) {
        stopWorker = 1;
        startEvent->signal();
        m_workerStuck = !worker.stopAndWait(kStopWaitMs);
    }
    if (m_workerStuck) {
        // The worker outlived its time: what it may still touch stays
        // allocated rather than be freed under it.
        return;
    }
    delete startEvent;
    delete doneEvent;
    vp6DestroyDecoder(kitDecoder);
    vp6DestroyDecoder(alphaDecoder);
}

int32_t VP6VideoDecompressor::processorCount()
{
    // The value "0" reports one processor, which makes startWorker choose decoding without a
    // thread; other values change nothing.
    if (const char* asked = std::getenv("ZINTH_VIDEO_THREADS")) {
        if (std::strcmp(asked, "0") == 0)
            return 1;
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    // A failed query counts as one processor, and the count is capped at 1,024 before it is
    // narrowed.
    return online > 0 ? static_cast<int32_t>(std::min<long>(online, 1024)) : 1;
}

int32_t VP6VideoDecompressor::codecId(int32_t index)
{
    // Callers can list the codecs by index until -1 ends the list.
    if (index == 0)
        return kVp6;
    if (index == 1)
        return kVp6Alpha;
    return -1;
}

bool VP6VideoDecompressor::isKeyFrame(SObject* node, const uint8_t* data, int32_t size)
{
    const SCharacter* character = videoCharacterOf(node);
    // With alpha, a three-byte length stands before the colour picture, so its first byte is at
    // offset 3. A clear top bit in that byte marks a key frame.
    const int32_t at = character && character->u.video.codec == kVp6Alpha ? 3 : 0;
    return data && size > at && (data[at] & 0x80) == 0;
}

const YUVImage* VP6VideoDecompressor::getDecodedImage()
{
    return kitDecoder ? vp6Image(kitDecoder) : nullptr;
}

const char* VP6VideoDecompressor::decoderName() const
{
    return hardwareSurface ? hardwareSurface->name() : "VP6 - On2";
}

// Runs once, at the first message, while the mode is undecided. Both events must exist before the
// thread starts, because the loop ends as soon as it finds one of them null.
void VP6VideoDecompressor::startWorker()
{
    if (processorCount() < 2) {
        threadMode = kNoWorker;
        return;
    }
    threadMode = kWorker;
    startEvent = new PlatformAutoResetEvent(this);
    doneEvent = new PlatformAutoResetEvent(this);
    if (!worker.start(&VP6VideoDecompressor::workerLoop, this, 0)) {
        // No thread to be had: every frame decodes on the calling thread.
        delete startEvent;
        delete doneEvent;
        startEvent = nullptr;
        doneEvent = nullptr;
        threadMode = kNoWorker;
    }
}

void VP6VideoDecompressor::workerLoop(void* data)
{
    auto* self = static_cast<VP6VideoDecompressor*>(data);
    while (!self->worker.isStopRequested() && self->startEvent && self->doneEvent) {
        // Sleeps until decodeAhead or the destructor signals. The stop flags are tested again
        // after waking, since a signal may mean either work or the end.
        self->startEvent->wait(-1);
        if (self->worker.isStopRequested() || self->stopWorker)
            break;
        if (self->pendingData) {
            if (workerHook)
                workerHook(self);
            // Decodes into a held picture that is not shown yet; the result is kept for
            // decodePicture, which reads it after the wait for doneEvent.
            self->m_aheadResult = vp6DecodeHeld(self->kitDecoder, self->pendingData, static_cast<int32_t>(self->pendingSize));
        }
        self->doneEvent->signal();
    }
}

// The flag is set and cleared on the calling side, once per signalled decode. Without it a call
// with no decode under way would wait forever, as doneEvent would not be signalled.
void VP6VideoDecompressor::waitForDecodeAhead()
{
    if (!m_aheadOutstanding)
        return;
    doneEvent->wait(-1);
    m_aheadOutstanding = false;
}

// The worker must be idle here, because the decoder's held picture and the message copy it reads
// both go. The result returns to -1 so that an old success cannot be taken for a new one.
void VP6VideoDecompressor::dropPending()
{
    if (pendingCopy && kitDecoder)
        vp6DropHeld(kitDecoder);
    delete pendingCopy;
    pendingCopy = nullptr;
    pendingSource = nullptr;
    pendingData = nullptr;
    pendingSize = 0;
    m_aheadResult = -1;
}

// An address alone does not identify a message, since a new one may be allocated where an earlier
// one was. Timestamp, size and the first bytes must agree too; pendingSource serves for comparison
// and is not dereferenced.
bool VP6VideoDecompressor::pendingMatches(const WKMessage* message) const
{
    if (message != pendingSource || message->timestamp() != m_pendingTimestamp)
        return false;
    const uint32_t size = payloadSize(message);
    if (size != m_pendingMessageSize)
        return false;
    return std::memcmp(message->data(), m_pendingHead, std::min<uint32_t>(size, kMatchedBytes)) == 0;
}

bool VP6VideoDecompressor::decompressMessage(SObject* node, WKMessage* message, bool useDirect, bool defer)
{
    if (!message || message->type() != WKMessage::kTypeVideo || !message->data())
        return false;
    const uint32_t size = payloadSize(message);
    // Shorter messages would have their crop byte and data read past the payload.
    if (size < kShortestMessage)
        return false;
    const uint8_t* payload = message->data();
    if ((payload[0] >> 4) == 0)
        return false;
    // The crop byte holds two four-bit amounts: 0x08 means 0 columns and 8 rows. They are set
    // before decodeFrame because key frames use them to work out the shown size.
    cropX = payload[1] >> 4;
    cropY = payload[1] & 0x0F;
    if (threadMode == kUndecided)
        startWorker();
    if (pendingCopy && !pendingMatches(message)) {
        // Decoded ahead for another message (or for an earlier one that a
        // new message replaced at the same address): never shown.
        waitForDecodeAhead();
        dropPending();
    }
    const bool hasAlpha = (payload[0] & 0x0F) == kVp6Alpha;
    // The frame byte and the crop byte are skipped, so the data starts with the picture itself or,
    // with alpha, with its length.
    const bool shown = decodeFrame(node, payload + 2, static_cast<int32_t>(size - 2), hasAlpha, useDirect, defer);
    // Nothing is decoded ahead once an alpha decoder exists or when there is no node.
    if (alphaDecoder || !node)
        return shown;
    if (shown && threadMode == kWorker && m_queue)
        decodeAhead();
    return shown;
}

void VP6VideoDecompressor::decodeAhead()
{
    // The lock is held for the whole walk, and each exit from the loop leads to the unlock below.
    m_queue->lockActiveQueue();
    for (int32_t index = 0;; ++index) {
        WKMessage* next = m_queue->videoMessageAt(index);
        if (!next)
            break;
        const uint32_t size = next->data() ? payloadSize(next) : 0;
        // Info frames carry no picture, so the search goes on past them to the next message.
        if (size >= 1 && (next->data()[0] >> 4) == kInfoFrame)
            continue;
        if (size < kShortestMessage)
            break;
        // The worker reads a private copy, so the queue may release its own message meanwhile.
        pendingCopy = next->copyTo(nullptr);
        if (!pendingCopy)
            break;
        pendingSource = next;
        m_pendingTimestamp = next->timestamp();
        m_pendingMessageSize = size;
        std::memcpy(m_pendingHead, next->data(), std::min<uint32_t>(size, kMatchedBytes));
        pendingData = pendingCopy->data() + 2;
        pendingSize = size - 2;
        // All pending fields are filled in before the signal, as the worker reads them as soon as
        // it wakes. From here until the wait the main decoder belongs to the worker.
        m_aheadOutstanding = true;
        startEvent->signal();
        break;
    }
    m_queue->leaveMediaLock();
}

bool VP6VideoDecompressor::decompressBuffer(SObject* node, const uint8_t* data, int32_t size)
{
    const SCharacter* character = videoCharacterOf(node);
    if (character) {
        // Character bounds are in twips, 20 to a pixel: an xmax of 6,400 gives a width of 320.
        width = character->m_bounds.xmax / 20;
        height = character->m_bounds.ymax / 20;
    }
    // -1 marks the crop as unknown, which keeps decodeFrame from replacing the character's size
    // with the coded one. A message's crop of 0 counts as known.
    cropX = -1;
    cropY = -1;
    // A buffer is not the queued message that was decoded ahead, so the held picture must not be
    // shown for it.
    waitForDecodeAhead();
    dropPending();
    const bool hasAlpha = character && character->u.video.codec == kVp6Alpha;
    return decodeFrame(node, data, size, hasAlpha, true, false);
}

int32_t VP6VideoDecompressor::deblockingOf(const SObject* node) const
{
    const SCharacter* character = videoCharacterOf(node);
    // The three bits above the lowest flag bit, or -1 when the node has no video character.
    return character ? (character->u.video.videoFlags >> 1) & 7 : -1;
}

bool VP6VideoDecompressor::decodePicture(const uint8_t* data, int32_t size)
{
    // A pending copy that gets this far has matched the message, so its held picture is shown
    // instead of being decoded twice. If the decode ahead failed or cannot be shown, the copy is
    // dropped and the data is decoded here.
    if (pendingCopy) {
        // The decode-ahead took this very message.
        const bool shown = m_aheadResult == 0 && vp6ShowHeld(kitDecoder);
        dropPending();
        if (shown)
            return true;
    }
    return vp6Decode(kitDecoder, data, size) == 0;
}

bool VP6VideoDecompressor::decodeFrame(SObject* node, const uint8_t* data, int32_t size, bool hasAlpha,
                                       bool useDirect, bool defer)
{
    // Must come before any use of the main decoder, which the worker may still be decoding with.
    waitForDecodeAhead();
    if (!data || size <= 0)
        return false;
    const bool cropKnown = cropX >= 0 || cropY >= 0;
    const uint8_t* picture = data;
    int32_t pictureSize = size;
    if (hasAlpha) {
        if (size < 3)
            return false;
        // The layout is a 24-bit big-endian length, the colour picture, then the alpha picture.
        // Bytes 00 12 34 give n = 4,660; in 6,000 bytes the alpha picture starts at 4,663 and has
        // 1,337 bytes. Data too short for the stated length is refused.
        const int64_t n = int64_t {data[0]} << 16 | int64_t {data[1]} << 8 | data[2];
        if (size < n + 3)
            return false;
        if (!alphaDecoder) {
            alphaDecoder = vp6CreateDecoder();
            if (!alphaDecoder)
                return false;
        }
        vp6SetOptions(alphaDecoder, deblockingOf(node), false);
        const uint8_t* alpha = data + 3 + n;
        const int32_t alphaSize = static_cast<int32_t>(size - n - 3);
        // The colour picture's first byte decides whether this is a key frame for both. The size
        // taken from the alpha header is replaced below by that of the colour header.
        if (cropKnown && size > 3 && (data[3] & 0x80) == 0 && !takeKeyFrameSize(alphaDecoder, alpha, alphaSize))
            return false;
        if (vp6Decode(alphaDecoder, alpha, alphaSize) != 0)
            return false;
        vp6FinishFrame(alphaDecoder, nullptr, 0, 0, nullptr, nullptr);
        // The picture's alpha plane follows the alpha handle's new picture.
        if (kitDecoder)
            vp6SetAlphaDecoder(kitDecoder, alphaDecoder);
        picture = data + 3;
        pictureSize = static_cast<int32_t>(n);
    }
    if (!kitDecoder) {
        kitDecoder = vp6CreateDecoder();
        if (!kitDecoder)
            return false;
        vp6SetOptions(kitDecoder, -1, threadMode == kWorker);
    }
    if (videoCharacterOf(node))
        vp6SetOptions(kitDecoder, deblockingOf(node), threadMode == kWorker);
    // Key frame headers set the shown size; inter frames keep the one already known.
    if (cropKnown && pictureSize > 0 && (picture[0] & 0x80) == 0 && !takeKeyFrameSize(kitDecoder, picture, pictureSize))
        return false;
    // Refuses inter frames that arrive before a key frame or a character has given a size.
    if (width <= 0 || height <= 0)
        return false;
    const bool direct = useDirect ? setLargeFrame(width, height) : false;
    if (node && !updateFrameBitmap(node, width, height, direct, hasAlpha))
        return false;
    // A frame without alpha detaches the alpha decoder, so that an earlier alpha plane is not
    // applied to it.
    vp6SetAlphaDecoder(kitDecoder, hasAlpha ? alphaDecoder : nullptr);

    SBitmapCore* bitmap = node ? node->ext().ownedBitmap : nullptr;
    IVideoBuffer* buffer = frameCanvas ? frameCanvas->videoBuffer() : nullptr;
    // There are three ways out. A canvas gets the planes uploaded unless the frame is deferred;
    // with no bitmap, a video-frame bitmap or a deferred frame the picture is finished inside the
    // decoder; another bitmap gets its pixels written at once.
    if (buffer) {
        if (!decodePicture(picture, pictureSize))
            return false;
        if (!defer) {
            if (vp6FinishFrame(kitDecoder, nullptr, width, height, nullptr, nullptr) != 0)
                return false;
            Vp6Planes planes;
            if (vp6GetPlanes(kitDecoder, &planes))
                uploadFramePlanes(buffer, vp6Image(kitDecoder), planes.y, planes.yStride, planes.u, planes.v,
                                  planes.uvStride, bitmap ? bitmap->m_height : planes.height);
        }
    } else if (!bitmap || bitmap->kind == kVideoFrame || defer) {
        if (!decodePicture(picture, pictureSize))
            return false;
        if (vp6FinishFrame(kitDecoder, nullptr, width, height, nullptr, nullptr) != 0)
            return false;
    } else {
        if (!decodePicture(picture, pictureSize) || !finishIntoBitmap(bitmap))
            return false;
    }
    forgetCachedRows();
    ++presentedFrames;
    return true;
}

Canvas* VP6VideoDecompressor::takeFrameBitmap(SObject* node)
{
    return VideoDecompressor::takeFrameBitmap(node);
}

void VP6VideoDecompressor::markFrameDirty(SObject* node)
{
    VideoDecompressor::markFrameDirty(node);
    if (kitDecoder)
        vp6SetAlphaDecoder(kitDecoder, alphaDecoder);
    SBitmapCore* bitmap = node ? node->ext().ownedBitmap : nullptr;
    if (!bitmap)
        return;
    if (bitmap->kind == kVideoFrame) {
        bitmap->setVideoDecompressor(this);
        return;
    }
    // A pixel bitmap holds its own copy of the frame: the decoder stops being
    // its frame source (unless that count is the last one on the decoder).
    if (bitmap->videoDecompressor == this && refCount() > 1)
        bitmap->setVideoDecompressor(nullptr);
    // A deferred frame was finished without a destination, so its pixels reach the bitmap here. A
    // bitmap that has no pixels yet is left as it is.
    if (kitDecoder && bitmap->pixels && width > 0 && height > 0)
        finishIntoBitmap(bitmap);
}

bool VP6VideoDecompressor::finishIntoBitmap(SBitmapCore* bitmap)
{
    int32_t finished;
    {
        // The destination points straight at the bitmap's pixels, so the lock is held from the
        // allocation to the end of the write, and let go before the bitmap is marked changed.
        SBitmapLockScope scope(bitmap);
        if (!bitmap->pixels)
            bitmap->allocatePixels(kArgb32, width, height, nullptr, false, false);
        if (!bitmap->pixels)
            return false;
        const PixelBufferDesc destination = bitmapDestination(bitmap);
        finished = vp6FinishFrame(kitDecoder, &destination, width, height, nullptr, nullptr);
    }
    if (finished != 0)
        return false;
    bitmap->markChanged(SRECT {0, bitmap->m_width, 0, bitmap->m_height});
    return true;
}

bool VP6VideoDecompressor::takeKeyFrameSize(Vp6Decoder* decoder, const uint8_t* data, int32_t size)
{
    int32_t codedWidth = 0;
    int32_t codedHeight = 0;
    if (vp6ParseHeader(decoder, data, size, &codedWidth, &codedHeight) != 0)
        return false;
    // The crop comes off the coded size: 368 coded rows with a crop of 8 show 360. An unknown crop
    // of -1 counts as 0, and a header that does not parse leaves the old size in place.
    width = codedWidth - std::max(cropX, 0);
    height = codedHeight - std::max(cropY, 0);
    return true;
}
