// VP6 video (codec id 4) and VP6 with alpha (codec id 5) of streams and
// embedded video. The picture size comes from key-frame headers less the
// FLV crop adjustments; VP6 with alpha runs a second kit decoder for the
// alpha picture and gives transparent frames; and where more than one
// processor is online the next queued message of the owning stream is
// decoded ahead on a worker thread while the main thread does other work.
#pragma once

#include <atomic>
#include <cstdint>

#include "player/foundation/platform/TSafeThread.h"
#include "render/software/VideoDecompressor.h"

class PlatformAutoResetEvent;
class SBitmapCore;
class VideoQueueOwner;
struct Vp6Decoder;

class VP6VideoDecompressor final : public VideoDecompressor {
public:
    static constexpr int32_t kVp6 = 4;
    static constexpr int32_t kVp6Alpha = 5;
    // How long destruction waits for the worker to stop.
    static constexpr int32_t kStopWaitMs = 2000;
    // The bytes of a message's payload compared (with its time stamp and
    // size) to tell the decoded-ahead message from a later one at the same
    // address.
    static constexpr int32_t kMatchedBytes = 16;
    enum ThreadMode : int32_t { kNoWorker = 0, kWorker = 1, kUndecided = 2 };

    VP6VideoDecompressor(SObject* node, VideoPlayerServices* player, void* owner);
    ~VP6VideoDecompressor() override;

    int32_t codecId(int32_t index) override;
    bool decompressMessage(SObject* node, WKMessage* message, bool useDirect, bool defer) override;
    bool decompressBuffer(SObject* node, const uint8_t* data, int32_t size) override;
    bool isKeyFrame(SObject* node, const uint8_t* data, int32_t size) override;
    const YUVImage* getDecodedImage() override;
    bool flushFrames() override { return true; }
    bool discardFrames() override { return true; }
    Canvas* takeFrameBitmap(SObject* node) override;
    void markFrameDirty(SObject* node) override;
    const char* decoderName() const override;
    int32_t reservedOperation1() { return 0; }
    int32_t reservedOperation2() { return 0; }

    bool decodeFrame(SObject* node, const uint8_t* data, int32_t size, bool hasAlpha, bool useDirect, bool defer);

    // The queue the decode-ahead reads (the owning stream's; none: no decode-ahead).
    void setQueueOwner(VideoQueueOwner* queue) { m_queue = queue; }
    // The processors online; ZINTH_VIDEO_THREADS=0 answers 1 (no worker).
    static int32_t processorCount();
    // Called on the worker before each decode-ahead (tests hold it there).
    static void (*workerHook)(VP6VideoDecompressor* decompressor);

    Vp6Decoder* kitDecoder = nullptr;
    Vp6Decoder* alphaDecoder = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t cropX = 0;
    int32_t cropY = 0;
    int32_t threadMode = kUndecided;
    PlatformAutoResetEvent* startEvent = nullptr;
    PlatformAutoResetEvent* doneEvent = nullptr;
    // The PlatformThread of the decode-ahead (the player's TSafeThread).
    TSafeThread worker;
    std::atomic<uint8_t> stopWorker {0};
    const WKMessage* pendingSource = nullptr;
    WKMessage* pendingCopy = nullptr;
    const uint8_t* pendingData = nullptr;
    uint32_t pendingSize = 0;

private:
    static void workerLoop(void* self);
    void startWorker();
    // Waits for an outstanding decode-ahead to finish (the worker then
    // leaves the kit decoder alone).
    void waitForDecodeAhead();
    void dropPending();
    bool pendingMatches(const WKMessage* message) const;
    void decodeAhead();
    // Decodes the picture, or shows what the decode-ahead decoded.
    bool decodePicture(const uint8_t* data, int32_t size);
    int32_t deblockingOf(const SObject* node) const;
    // The current frame (width x height) into the bitmap's pixels, made
    // when missing; false when there are none or the finish fails.
    bool finishIntoBitmap(SBitmapCore* bitmap);
    // width and height from a key frame's coded size less the crop.
    bool takeKeyFrameSize(Vp6Decoder* decoder, const uint8_t* data, int32_t size);

    VideoQueueOwner* m_queue = nullptr;
    bool m_aheadOutstanding = false;
    int32_t m_aheadResult = -1;
    // The decoded-ahead message's sequence: time stamp, size and first bytes.
    uint32_t m_pendingTimestamp = 0;
    uint32_t m_pendingMessageSize = 0;
    uint8_t m_pendingHead[kMatchedBytes] = {};
    bool m_workerStuck = false;
};
