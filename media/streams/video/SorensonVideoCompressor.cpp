/*
 * Turns captured camera frames into video messages through the kit encoder. compressFrame drives
 * the work: it rebuilds the encoder when the frame's size or pixel format changes, turns the
 * settings into a quality or a per-frame budget, picks key frames by a counter, encodes into the
 * output buffer and consults the meter before it builds the message. The encoder, its buffer and
 * the source record are set up together for one frame geometry and reused while that holds. A null
 * result means there is nothing to send for this frame.
 */
#include "media/streams/video/SorensonVideoCompressor.h"

#include <cstring>
#include <mutex>
#include <new>

#include "media/streams/video/BandwidthMeter.h"
#include "media/streams/video/kits/H263Kit.h"
#include "player/foundation/platform/WKMessage.h"
#include "vm/core/ElapsedClock.h"

namespace {

// The frame type takes the high four bits of the first payload byte, so these values combine by OR
// with a codec id in the low four.
constexpr int32_t kFrameBitsKey = 0x10;
constexpr int32_t kFrameBitsInter = 0x20;
constexpr int32_t kFrameBitsDisposable = 0x30;

// An unknown type, such as the -1 set after a failed encode, gives 0; the H.263 decompressor
// refuses a message whose high four bits are 0.
int32_t frameTypeBits(int32_t frameType)
{
    switch (frameType) {
    case kH263KeyFrame: return kFrameBitsKey;
    case kH263InterFrame: return kFrameBitsInter;
    case kH263DisposableFrame: return kFrameBitsDisposable;
    default: return 0;
    }
}

}  // namespace

static_assert(SorensonVideoCompressor::kMaxSide == kH263MaxEncodeSide);

SorensonVideoCompressor::SorensonVideoCompressor(VideoPlayerServices* services, BandwidthMeter* meter)
    : player(services), bandwidthMeter(meter)
{
}

SorensonVideoCompressor::~SorensonVideoCompressor()
{
    destroyEncoder();
}

size_t SorensonVideoCompressor::outputBytes(int32_t frameWidth, int32_t frameHeight)
{
    if (frameWidth <= 0 || frameHeight <= 0)
        return 0;
    // Both sides round up to whole 16-pixel units. For 160 x 120 the rows become (120 + 15) & ~15
    // = 128 and the columns stay 160, so the result is 128 x 160 x 4 + 1,024 = 82,944.
    const size_t rows = (static_cast<size_t>(frameHeight) + 15) & ~size_t {15};
    const size_t columns = (static_cast<size_t>(frameWidth) + 15) & ~size_t {15};
    return rows * columns * 4 + 1024;
}

void SorensonVideoCompressor::destroyEncoder()
{
    // The tables are given back only when an encoder exists, because recreateEncoder returns them
    // itself when creation fails. The encoder goes first, then the tables set up for it.
    if (kitEncoder) {
        h263DestroyEncoder(kitEncoder);
        kitEncoder = nullptr;
        {
            std::lock_guard<std::mutex> barrier(codecLock());
        }
        h263ReleaseEncoderTables();
        h263ReleaseSharedTables();
    }
    delete[] outputBuffer;
    outputBuffer = nullptr;
    outputCapacity = 0;
}

void SorensonVideoCompressor::recreateEncoder(const VideoCaptureFrame& frame)
{
    // The geometry is stored before anything can fail: a refused size then compares equal on the
    // next frame and is not tried again until the size or format changes.
    width = frame.width;
    height = frame.height;
    pixelFormat = frame.pixelFormat;
    destroyEncoder();
    // A new encoder has no earlier picture to predict from, so its first frame must be a key
    // frame.
    keyFrameCounter = 0;
    // Frames beyond the encoder's sides (a camera may be asked for up to
    // 10,000 x 10,000) get neither an encoder nor an output buffer.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return;
    {
        std::lock_guard<std::mutex> barrier(codecLock());
    }
    h263InitSharedTables();
    h263InitEncoderTables();
    kitEncoder = h263CreateEncoder(width, height);
    if (!kitEncoder) {
        h263ReleaseEncoderTables();
        h263ReleaseSharedTables();
        return;
    }
    H263Parameters block;
    // The block is read first and only its values are overwritten, so whatever else it holds goes
    // back as the encoder had it.
    if (h263GetParameters(kitEncoder, &block) == 0) {
        const int32_t values[6] = {1, 0, 0, 1, 0, 1};
        std::memcpy(block.values, values, sizeof values);
        h263SetParameters(kitEncoder, &block);
    }
    outputCapacity = outputBytes(width, height);
    outputBuffer = new (std::nothrow) uint8_t[outputCapacity];
    // Without a buffer the encoder stays, but compressFrame needs both and gives no message.
    if (!outputBuffer)
        outputCapacity = 0;
    if (pixelFormat == VideoCaptureFrame::kPixelFormat32) {
        sourceFormat = 3;
        sourceStride = width * 4;
    } else {
        sourceFormat = 2;
        sourceStride = width * 3;
    }
    sourceWidth = width;
    sourceHeight = height;
    sourceBottomUp = 1;
    sourcePixels = nullptr;
}

void SorensonVideoCompressor::setSource(const VideoCaptureFrame& frame)
{
    sourcePixels = frame.pixels;
}

WKMessage* SorensonVideoCompressor::compressFrame(const VideoCaptureFrame& frame, int32_t* statistic)
{
    if (frame.width != width || frame.height != height || frame.pixelFormat != pixelFormat)
        recreateEncoder(frame);
    if (!outputBuffer || !kitEncoder) {
        if (statistic)
            *statistic = 0;
        return nullptr;
    }
    const VideoCaptureSettings& settings = frame.settings;
    if (settings.bandwidth != lastBandwidth || settings.quality != lastQuality) {
        lastBandwidth = settings.bandwidth;
        lastQuality = settings.quality;
        // A quality of 0 or less selects a budget per frame: bandwidth 16,384 at 15 frames a
        // second gives 1,092, the fraction cut off. A positive quality sets the budget to 0
        // instead.
        if (settings.quality <= 0) {
            quality = 0;
            frameBudget = frame.frameRate > 0 ? static_cast<int32_t>(static_cast<float>(settings.bandwidth) / frame.frameRate)
                                              : 0;
        } else {
            quality = settings.quality;
            frameBudget = 0;
        }
    }
    // With an interval of 15 the counter runs 0 to 14 and a key frame is forced at 0. An interval
    // of 0 or less counts as 1, which makes every frame a key frame.
    const int32_t counter = keyFrameCounter;
    const int32_t interval = settings.keyFrameInterval > 0 ? settings.keyFrameInterval : 1;
    keyFrameCounter = (counter + 1) % interval;
    const bool forceKey = counter == 0;

    setSource(frame);
    PixelBufferDesc source;
    source.format = sourceFormat;
    source.width = sourceWidth;
    source.height = sourceHeight;
    source.bottomUp = sourceBottomUp;
    source.stride = sourceStride;
    // The descriptor also serves as a decode destination, so its pointer is not const; here it
    // describes the encoder's input.
    source.pixels = const_cast<uint8_t*>(sourcePixels);
    H263EncodeResult encoded;
    const int32_t failed = h263Encode(kitEncoder, source, forceKey, frameBudget, quality, frame.frameRate,
                                      outputBuffer, outputCapacity, &encoded);
    if (failed)
        encoded = H263EncodeResult {0, 0, -1};
    // A failed or empty encode leaves the previous statistic in place, and the caller is given
    // that one.
    if (!failed && encoded.size > 0)
        lastStatistic = encoded.statistic;
    if (statistic)
        *statistic = lastStatistic;
    const int32_t bits = frameTypeBits(encoded.frameType);

    if (bandwidthMeter) {
        // The meter decides on drops only in fixed-quality mode; with a budget the encoder is
        // already told the size to aim for.
        if (settings.bandwidth > 0 && settings.quality > 0) {
            double fps = 0;
            double rate = 0;
            bandwidthMeter->currentRates(&fps, &rate);
            if (rate > settings.bandwidth) {
                // The dropped frame is recorded with 0 bytes. It was already encoded, so later
                // inter frames could refer to a picture the receiver does not have; clearing the
                // counter makes the next frame a key frame.
                bandwidthMeter->recordFrame(0, frame.frameRate);
                keyFrameCounter = 0;
                return nullptr;
            }
            bandwidthMeter->recordFrame(encoded.size, frame.frameRate);
        } else {
            bandwidthMeter->reset();
        }
    }

    // One byte more than the picture, for the type and codec byte. A failed encode still gives a
    // message, of that single byte 0x02.
    const uint32_t bytes = static_cast<uint32_t>(encoded.size) + 1;
    WKMessage* message = WKMessage::create(bytes);
    if (!message)
        return nullptr;
    message->setDataSize(bytes);
    message->setType(WKMessage::kTypeVideo);
    message->setTimestamp(static_cast<uint32_t>(getElapsedMilliseconds()));
    message->data()[0] = static_cast<uint8_t>(bits | kSorenson);
    if (encoded.size > 0)
        std::memcpy(message->data() + 1, outputBuffer, static_cast<size_t>(encoded.size));
    return message;
}
