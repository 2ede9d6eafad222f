// Screen video (codec ids 3 and 6): the grid decoder drawn straight into the
// video node's 32-bit bitmap. It offers no decoded YUV frame, so the direct
// bitmap and the GPU canvas paths are never taken.
#pragma once

#include "media/streams/video/BlockedCodec.h"
#include "render/software/VideoDecompressor.h"

class ZLibVideoDecompressor final : public VideoDecompressor, public BlockedCodec {
public:
    static constexpr int32_t kScreenVideo = 3;
    static constexpr int32_t kScreenVideo2 = 6;

    ZLibVideoDecompressor(VideoPlayerServices* player, void* owner);

    int32_t codecId(int32_t index) override;
    bool decompressMessage(SObject* node, WKMessage* message, bool useDirect, bool defer) override;
    bool decompressBuffer(SObject* node, const uint8_t* data, int32_t size) override;
    bool isKeyFrame(SObject* node, const uint8_t* data, int32_t size) override;
    const YUVImage* getDecodedImage() override { return nullptr; }
    bool flushFrames() override { return true; }
    bool discardFrames() override { return true; }
    // zlib's uncompress; an empty source produces nothing and succeeds.
    bool decompressBlock(uint8_t* destination, int32_t* destinationSize, const uint8_t* source,
                         int32_t sourceSize) override;

    // One frame (its first byte included) into the grid and, unless defer
    // is set, into the node's bitmap. True exactly when the frame was taken.
    bool decodeFrame(SObject* node, const uint8_t* data, int32_t size, bool defer);
};
