// The Sorenson H.263 codec kit: the decoder and encoder operations the
// Sorenson adapters call, over libavcodec's FLV1 decoder and encoder. No
// other file of the player calls libavcodec for this codec.
//
// A decoder handle is also the decoded frame's YUVImage (BT.601, video
// range). The encoder takes a 24- or 32-bit B, G, R picture, converts it to
// 4:2:0 and encodes one frame within a byte budget (its own frame-level
// quantiser control) or at a fixed quality.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "media/streams/video/YUVImage.h"
#include "media/streams/video/kits/FramePlanes.h"

struct H263Decoder;
struct H263Encoder;

// The lock the adapters take as a barrier around the shared-table setup and
// release (the kit's process-wide state).
std::mutex& codecLock();

// Results of h263Decode.
constexpr int32_t kH263Decoded = 0;
constexpr int32_t kH263SizeChanged = 30;
constexpr int32_t kH263Failed = -1;
// Option 8 of h263SetOption: the deblocking filter, 0 the default, 1 off, 2 on.
constexpr int32_t kH263OptionDeblocking = 8;

// Picture types of a header.
constexpr int32_t kH263PictureIntra = 0;
constexpr int32_t kH263PictureInter = 1;
constexpr int32_t kH263PictureDisposable = 2;

void h263InitSharedTables();
void h263ReleaseSharedTables();
void h263InitEncoderTables();
void h263ReleaseEncoderTables();

// A decoder for pictures of width x height; null when the kit cannot decode
// that size (libavcodec's image-size limit) or memory runs out.
H263Decoder* h263CreateDecoder(int32_t width, int32_t height);
void h263DestroyDecoder(H263Decoder* decoder);
// The handle's frame: no picture until the first decode.
YUVImage* h263Image(H263Decoder* decoder);
// 0 and the picture type, width and height of the picture header in data;
// -1 when data holds no valid header.
int32_t h263ParseHeader(H263Decoder* decoder, const uint8_t* data, int32_t size, int32_t* pictureType,
                        int32_t* width, int32_t* height);
// 0 on success; -1 for an unknown option or value.
int32_t h263SetOption(H263Decoder* decoder, int32_t option, int32_t value);
// Decodes one picture (and converts it into destination when given).
int32_t h263Decode(H263Decoder* decoder, const uint8_t* data, int32_t size, const PixelBufferDesc* destination);

using H263Planes = FramePlanes;
// False without a decoded frame.
bool h263GetPlanes(H263Decoder* decoder, H263Planes* planes);
// Frees reusable memory of idle decoders; positive while it freed something.
int32_t h263ReleaseCaches();

// The encoder's parameter block: 28 bytes, a header holding 28 and six
// values (see kH263Param*).
struct H263Parameters {
    int32_t size = 28;
    int32_t values[6] = {};
};
// The six values, in order:
// 0 budget control: 1 the frame quantiser follows the frame budget, 0 the
//   budget is ignored (fixed quantiser from the quality alone);
// 1 fixed quantiser: 0 none, 2-31 every frame at that quantiser;
// 2 scene-cut key frames: 0 only the frames the caller forces are key frames;
// 3 motion search: 1 on, 0 zero motion vectors only;
// 4 trellis quantisation: 0 off, 1 on;
// 5 lowest quantiser the budget control may choose, 1-31 (values below 2
//   mean 2, the codec's floor for Sorenson streams).
constexpr int32_t kH263ParamBudgetControl = 0;
constexpr int32_t kH263ParamFixedQuantiser = 1;
constexpr int32_t kH263ParamSceneCut = 2;
constexpr int32_t kH263ParamMotionSearch = 3;
constexpr int32_t kH263ParamTrellis = 4;
constexpr int32_t kH263ParamMinQuantiser = 5;

// Frame types of h263Encode.
constexpr int32_t kH263KeyFrame = 0;
constexpr int32_t kH263InterFrame = 1;
constexpr int32_t kH263DisposableFrame = 2;

struct H263EncodeResult {
    int32_t size = 0;
    // The quantiser the frame was coded at (2-31).
    int32_t statistic = 0;
    int32_t frameType = kH263KeyFrame;
};

// The largest frame side the encoder takes.
constexpr int32_t kH263MaxEncodeSide = 4096;

// Null for sizes outside 1 to kH263MaxEncodeSide or when libavcodec refuses.
H263Encoder* h263CreateEncoder(int32_t width, int32_t height);
void h263DestroyEncoder(H263Encoder* encoder);
int32_t h263GetParameters(H263Encoder* encoder, H263Parameters* block);
int32_t h263SetParameters(H263Encoder* encoder, const H263Parameters* block);
// Encodes source (format 3: 32-bit B, G, R, x; else 24-bit B, G, R; of the
// encoder's size) into output. frameBudget > 0 with budget control: the
// quantiser is chosen to keep the frames near the budget; otherwise quality
// 1-100 picks a fixed quantiser (100 the finest). 0 on success.
int32_t h263Encode(H263Encoder* encoder, const PixelBufferDesc& source, bool forceKeyFrame, int32_t frameBudget,
                   int32_t quality, float frameRate, uint8_t* output, size_t outputCapacity, H263EncodeResult* result);
