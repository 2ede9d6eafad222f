// The VP6 decoder kit: the operations the VP6 adapter calls, over
// libavcodec's VP6 (FLV flavour) decoder. A handle is also its frame's
// YUVImage (BT.601, video range). VP6 with alpha runs two handles: the
// alpha picture is a VP6 picture of its own whose luma is the alpha, and
// finishing the main handle with an alpha handle linked adds it as the
// frame's alpha plane. No other file of the player calls libavcodec for VP6.
#pragma once

#include <cstdint>

#include "media/streams/video/YUVImage.h"
#include "media/streams/video/kits/FramePlanes.h"

class IVideoBuffer;
struct Vp6Decoder;

using Vp6Planes = FramePlanes;

// Forwards the planes of a finished frame to a texture.
using Vp6UploadCallback = void (*)(IVideoBuffer* texture, const Vp6Planes& planes);

Vp6Decoder* vp6CreateDecoder();
void vp6DestroyDecoder(Vp6Decoder* decoder);
YUVImage* vp6Image(Vp6Decoder* decoder);
// deblocking: -1 the stream's own filtering, 0 none, 1-7 the stream's own
// filtering (libavcodec has no finer levels). threaded: recorded; decoding
// stays on the calling thread.
void vp6SetOptions(Vp6Decoder* decoder, int32_t deblocking, bool threaded);
// 0 and the coded width and height (16 x the coded macroblock columns and
// rows) of a key frame; -1 for an inter frame or a damaged header.
int32_t vp6ParseHeader(Vp6Decoder* decoder, const uint8_t* data, int32_t size, int32_t* width, int32_t* height);
// 0 when the frame decoded.
int32_t vp6Decode(Vp6Decoder* decoder, const uint8_t* data, int32_t size);
// The decode-ahead's halves: decoded and held back (the image keeps its
// picture while a worker decodes), then shown or dropped on the owner's thread.
int32_t vp6DecodeHeld(Vp6Decoder* decoder, const uint8_t* data, int32_t size);
// False when nothing was held.
bool vp6ShowHeld(Vp6Decoder* decoder);
void vp6DropHeld(Vp6Decoder* decoder);
// Links (or with null unlinks) the alpha handle; a shown frame takes the
// alpha handle's current picture as its alpha plane at once.
void vp6SetAlphaDecoder(Vp6Decoder* decoder, Vp6Decoder* alpha);
// Makes the decoded frame width x height (its top left part; 0 keeps the
// coded size) with the linked alpha picture, then converts it into
// destination, or hands it to upload for texture, or (with neither) leaves
// it ready for fetches. 0 on success; -1 without a decoded frame (or alpha
// picture) that covers the size.
int32_t vp6FinishFrame(Vp6Decoder* decoder, const PixelBufferDesc* destination, int32_t width, int32_t height,
                       IVideoBuffer* texture, Vp6UploadCallback upload);
bool vp6GetPlanes(Vp6Decoder* decoder, Vp6Planes* planes);
