// Sorenson H.263 video (codec id 2) of streams, embedded video and the
// camera's preview: the kit decoder's frame goes into the node's 32-bit
// bitmap, or stays as the decoded frame a direct bitmap or a GPU canvas
// shows. The decoder is re-created whenever the picture size changes.
#pragma once

#include "render/software/VideoDecompressor.h"
#include "vm/gc/OOMCallback.h"

struct H263Decoder;

class SorensonVideoDecompressor final : public VideoDecompressor, public Krgc::OOMCallback {
public:
    static constexpr int32_t kSorenson = 2;

    // node may be null (streams make their decompressor before a node shows it).
    SorensonVideoDecompressor(SObject* node, VideoPlayerServices* player, void* owner);
    ~SorensonVideoDecompressor() noexcept override;

    int32_t codecId(int32_t index) override;
    bool decompressMessage(SObject* node, WKMessage* message, bool useDirect, bool defer) override;
    bool decompressBuffer(SObject* node, const uint8_t* data, int32_t size) override;
    bool isKeyFrame(SObject* node, const uint8_t* data, int32_t size) override;
    const YUVImage* getDecodedImage() override;
    bool flushFrames() override;
    bool discardFrames() override;
    Canvas* takeFrameBitmap(SObject* node) override;
    void markFrameDirty(SObject* node) override;
    const char* decoderName() const override;
    // The two appended operations of the decoders.
    int32_t reservedOperation1() { return 0; }
    int32_t reservedOperation2() { return 0; }
    // At the heap's abort state the kit's caches are released.
    void memoryStatusChange(int oldStatus, int newStatus) override;

    // One picture (no FLV codec byte). True exactly when a frame was produced.
    bool decodeFrame(SObject* node, const uint8_t* data, int32_t size, bool useDirect, bool defer);

    H263Decoder* kitDecoder = nullptr;

private:
    void createKitDecoder(int32_t width, int32_t height);
    void destroyKitDecoder();
    bool m_listening = false;
};
