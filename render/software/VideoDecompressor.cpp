/*
 * Supplies a video decoder's default answers, which decode nothing, together with the parts around
 * decoding: a playback gate, a row cache for painters, and ownership of the frame canvas and
 * hardware surface. The gate decides whether data may be decoded while playback is inactive.
 * Painters' fetches take the decoded image and hand it to the installed fetchers, and report false
 * if either is absent. Cached rows are recognised by position alone, so forgetCachedRows has to be
 * called when the image behind them changes.
 */
#include "render/software/VideoDecompressor.h"

#include "player/foundation/platform/WKMessage.h"
#include "render/gpu/interface/Canvas.h"
#include "vm/gc/SystemAlloc.h"

namespace {

// Marks a slot without valid pixels. Zero would not do, as it is the key of column 0, row 0.
constexpr uint32_t kNothingCached = 0xFFFFFFFFu;

// The payload bytes a message holds.
uint32_t payloadSize(const WKMessage* message)
{
    // The smaller of the two sizes bounds the reads of the first bytes, even if the stated data
    // size exceeds the capacity.
    const uint32_t size = message->dataSize();
    return size < message->capacity() ? size : message->capacity();
}

// Slot of a painter thread index (-1 the main thread); -1 when outside.
int32_t slotOf(int32_t threadIndex)
{
    // Shifts by one so that the main thread gets slot 0 and painter thread 0 gets slot 1.
    const int32_t slot = threadIndex + 1;
    return slot >= 0 && slot < VideoDecompressor::kScratchSlots ? slot : -1;
}

}  // namespace

// ---- The playback gate

void VideoPlaybackGate::setActive(bool active)
{
    // The player is told only on entering or leaving kPlaying, so repeated calls with the same
    // value send nothing more.
    if (active) {
        if (state == kInactive || state == kInactiveDecoded) {
            if (player)
                player->setVideoActive(true);
            state = kPlaying;
        }
        return;
    }
    if (state == kPlaying) {
        if (player)
            player->setVideoActive(false);
        state = kInactive;
    } else if (state == kInactiveDecoded) {
        // Forgets that a frame was decoded, which opens the gate again until noteDecoded records
        // the next one.
        state = kInactive;
    }
}

void VideoPlaybackGate::noteDecoded(int32_t result)
{
    // Only a result of 1 while inactive closes the gate; during playback nothing is recorded.
    if (state == kInactive && result == 1)
        state = kInactiveDecoded;
}

// Only kInactiveDecoded restricts decoding. In that state a frame passes if the player allows
// resuming at key frames and the decompressor recognises it as one.
bool VideoPlaybackGate::canDecodeFrame(SObject* node, const uint8_t* data, int32_t size)
{
    if (state != kInactiveDecoded)
        return true;
    if (!player || !player->keyFrameResume() || !decompressor)
        return false;
    return decompressor->isKeyFrame(node, data, size);
}

bool VideoPlaybackGate::canDecodeMessage(const WKMessage* message)
{
    if (state != kInactiveDecoded)
        return true;
    if (!player || !player->keyFrameResume() || !message)
        return false;
    if (VideoDecompressor::isKeyFrameMessage(message))
        return true;
    // AVC (codec id 7) sequence headers and ends, and byte-1 255 messages,
    // keep the decoder's state whole.
    const uint32_t size = payloadSize(message);
    const uint8_t* data = message->data();
    // Two bytes are needed because byte 1 is read next. For example 0x27 followed by 0 passes as a
    // sequence header, while 0x27 followed by 1 is refused.
    if (size <= 1 || !data || (data[0] & 0x0F) != 7)
        return false;
    return data[1] == 0 || data[1] == 2 || data[1] == 255;
}

// ---- The decompressor

VideoDecompressor::VideoDecompressor()
{
    gate.decompressor = this;
    for (uint32_t& key : scratchKeys)
        key = kNothingCached;
}

// The delegated constructor runs first, so the gate and the cache keys are ready before the
// services are attached.
VideoDecompressor::VideoDecompressor(VideoPlayerServices* services, void* creator) : VideoDecompressor()
{
    player = services;
    owner = creator;
    gate.player = services;
    if (services)
        services->setVideoActive(true);
}

VideoDecompressor::~VideoDecompressor()
{
    for (uint8_t*& row : scratchRows) {
        Krgc::systemFreeIfSet(row);
        row = nullptr;
    }
    delete frameCanvas;
    frameCanvas = nullptr;
    delete hardwareSurface;
    hardwareSurface = nullptr;
    // If still playing, this calls the player's services, which must therefore outlive the
    // decompressor.
    gate.setActive(false);
}

int32_t VideoDecompressor::codecId(int32_t)
{
    return -1;
}

bool VideoDecompressor::decompressMessage(SObject*, WKMessage*, bool, bool)
{
    return false;
}

bool VideoDecompressor::decompressBuffer(SObject*, const uint8_t*, int32_t)
{
    return false;
}

bool VideoDecompressor::isKeyFrame(SObject*, const uint8_t*, int32_t)
{
    return false;
}

bool VideoDecompressor::shouldDropFrame(const WKMessage*)
{
    return false;
}

// With no image, the painters' fetches below return false and leave their output untouched.
const YUVImage* VideoDecompressor::getDecodedImage()
{
    return nullptr;
}

// Every decoder of this system holds no frames back.
bool VideoDecompressor::flushFrames()
{
    return true;
}

bool VideoDecompressor::discardFrames()
{
    return true;
}

void VideoDecompressor::drawFrame(SObject*)
{
    // Only a hardware surface's frame would be copied; none exists here.
}

int32_t VideoDecompressor::framesNeeded()
{
    return 0;
}

void* VideoDecompressor::configureH264(WKMessage*)
{
    return nullptr;
}

bool VideoDecompressor::needsMoreFrames(int32_t)
{
    return false;
}

// The canvas stays owned by this object, which deletes it in releaseFrameBitmap or the destructor,
// so the caller must not free it. The result may be null even when canvasFailed is not set.
Canvas* VideoDecompressor::takeFrameBitmap(SObject*)
{
    if (canvasFailed)
        return nullptr;
    canvasDeclined = 0;
    return frameCanvas;
}

void VideoDecompressor::markFrameDirty(SObject*)
{
    canvasDeclined = 1;
}

void VideoDecompressor::releaseFrameBitmap()
{
    if (!frameCanvas)
        return;
    delete frameCanvas;
    frameCanvas = nullptr;
    // Set only when a canvas was really dropped; a call without one changes nothing.
    bitmapRefresh = 1;
}

void VideoDecompressor::releaseHardwareSurface()
{
    delete hardwareSurface;
    hardwareSurface = nullptr;
}

const char* VideoDecompressor::decoderName() const
{
    return hardwareSurface ? hardwareSurface->name() : "Software";
}

// ---- The painters' side

bool VideoDecompressor::fetchFrameData(int32_t x, int32_t y, uint32_t* out)
{
    const YUVImage* image = getDecodedImage();
    const VideoFrameFetchers* fetchers = VideoFrameFetchers::installed();
    if (!image || !fetchers)
        return false;
    fetchers->pixelARGB(image, x, y, out);
    return true;
}

// x16 and y16 are 16.16 fixed point, as fetchCachedRow passes them: 0x00030000 is row 3.
bool VideoDecompressor::fetchFrameRow(int32_t x16, int32_t y16, int32_t count, uint32_t* out)
{
    const YUVImage* image = getDecodedImage();
    const VideoFrameFetchers* fetchers = VideoFrameFetchers::installed();
    if (!image || !fetchers)
        return false;
    fetchers->rowARGB(image, x16, y16, count, out);
    return true;
}

bool VideoDecompressor::fetchFramePixel16(int32_t x, int32_t y, uint16_t* out, bool flag)
{
    const YUVImage* image = getDecodedImage();
    const VideoFrameFetchers* fetchers = VideoFrameFetchers::installed();
    if (!image || !fetchers)
        return false;
    fetchers->pixel16(image, x, y, out, flag ? 5 : 4);
    return true;
}

bool VideoDecompressor::fetchFrameRow16(int32_t x16, int32_t y16, int32_t count, uint16_t* out, bool flag)
{
    const YUVImage* image = getDecodedImage();
    const VideoFrameFetchers* fetchers = VideoFrameFetchers::installed();
    if (!image || !fetchers)
        return false;
    fetchers->row16(image, x16, y16, count, out, flag ? 5 : 4);
    return true;
}

// Each thread index has its own slot and no lock is taken, so two threads must not use the same
// index at once.
void* VideoDecompressor::getScratchRow(int32_t size, int32_t threadIndex)
{
    const int32_t slot = slotOf(threadIndex);
    if (slot < 0 || size <= 0)
        return nullptr;
    // A row that is large enough is returned with its pixels and key intact, which is what lets
    // the cache work.
    if (scratchRows[slot] && scratchSizes[slot] >= size)
        return scratchRows[slot];
    // Growing frees the old row without copying it, so pointers returned earlier for this slot
    // become invalid.
    Krgc::systemFreeIfSet(scratchRows[slot]);
    scratchRows[slot] = static_cast<uint8_t*>(Krgc::systemAlloc(static_cast<size_t>(size)));
    scratchSizes[slot] = size;
    // The new memory holds no pixels yet, so the old key must not match it.
    scratchKeys[slot] = kNothingCached;
    scratchCounts[slot] = 0;
    return scratchRows[slot];
}

// Returns true when the caller must fill the row and false when the stored pixels can be used. On
// true it has already recorded the new key and count, so a caller whose fill fails must undo that.
bool VideoDecompressor::isRowCached(uint32_t key, int32_t count, int32_t threadIndex)
{
    const int32_t slot = slotOf(threadIndex);
    if (slot < 0)
        return true;
    // A shorter request is served from a longer row: after 10 pixels, a request for 8 with the
    // same key hits, but one for 12 misses and records 12.
    if (scratchKeys[slot] == key && key != kNothingCached && count <= scratchCounts[slot])
        return false;
    scratchKeys[slot] = key;
    scratchCounts[slot] = count;
    return true;
}

const uint32_t* VideoDecompressor::fetchCachedRow(int32_t slot, int32_t u, int32_t v, int32_t count)
{
    // The upper limit keeps count * 4, the size in bytes, within 32 bits.
    if (slot < 0 || slot >= kScratchSlots || count <= 0 || count > INT32_MAX / 4)
        return nullptr;
    const int32_t threadIndex = slot - 1;
    // This must come before the key test, because growing the row clears the key.
    auto* row = static_cast<uint32_t*>(getScratchRow(count * 4, threadIndex));
    if (!row)
        return nullptr;
    // Joins the whole column and the whole row: u = 0x00058000 and v = 0x00030000 give 0x00050003.
    // Fractions are dropped, so positions within the same pixel share a row.
    const uint32_t key = (static_cast<uint32_t>(u) & 0xFFFF0000u) | (static_cast<uint32_t>(v >> 16) & 0xFFFFu);
    if (!isRowCached(key, count, threadIndex))
        return row;
    // Whole pixels from the row's first column.
    if (!fetchFrameRow(u & ~0xFFFF, v, count, row)) {
        // isRowCached has already stored the key; without this reset the next request would take
        // the unfilled row as valid.
        scratchKeys[slot] = kNothingCached;
        scratchCounts[slot] = 0;
        return nullptr;
    }
    return row;
}

void VideoDecompressor::forgetCachedRows()
{
    for (int32_t slot = 0; slot < kScratchSlots; ++slot) {
        scratchKeys[slot] = kNothingCached;
        scratchCounts[slot] = 0;
    }
}

bool VideoDecompressor::isKeyFrameMessage(const WKMessage* message)
{
    // The frame type is the high four bits of the first byte: 0x17 is a key frame, 0x27 is not.
    // Null and empty messages give false before any byte is read.
    return message && payloadSize(message) > 0 && message->data() && (message->data()[0] >> 4) == 1;
}
