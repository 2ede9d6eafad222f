// One decode of a SWF bitmap tag into its bitmap: classify the tag, run the
// decoder for it (zlib for lossless data; JPEG with or without an alpha
// plane and deblocking; PNG or GIF data inside a JPEG-family tag), and hand
// the pixels to the bitmap cache. begin and finish run on the main thread;
// step runs there too for a synchronous decode, or on a worker.
#pragma once

#include <cstdint>

#include "player/classic/model/SParser.h"

class RasterPlayerServices;
class SBitmapCore;
class ScriptPlayer;

// The SWF bitmap tag codes.
enum BitmapTagCode : int32_t {
    kTagDefineBits = 6,
    kTagDefineBitsLossless = 20,
    kTagDefineBitsJpeg2 = 21,
    kTagDefineBitsJpeg3 = 35,
    kTagDefineBitsLossless2 = 36,
    kTagDefineBitsJpeg4 = 90,
};

class BitmapDecodeJob {
public:
    enum DecoderKind : int32_t { kNone = 0, kGif = 1, kPng = 2, kJpeg = 3, kLossless = 4 };

    // The limit a bitmap's tag header is read against.
    static constexpr int32_t kTagLimit = 0x1FFFFFFF;

    void init(SBitmapCore* bitmap, RasterPlayerServices* owner, ScriptPlayer* definingMovie);
    // Prepares the decode: the cache item, the parser over the tag, the
    // tag's classification (tag 6 decodes here, with the movie's tables).
    void begin(bool headerOnly);
    void classify();
    // Runs the chosen decoder unless the job failed.
    void step();
    // On the main thread: carries out parked requests, asks the player to
    // quit after a fatal error, and counts good pixels in the cache.
    void finish();

    SBitmapCore* core = nullptr;
    RasterPlayerServices* player = nullptr;
    ScriptPlayer* movie = nullptr;
    SParser parser;
    int32_t imageLength = 0;
    int32_t alphaEnd = 0;
    int32_t tagCode = 0;
    uint8_t headerOnly = 0;
    uint8_t allow16 = 0;
    uint16_t deblocking = 0;
    uint8_t fatal = 0;
    uint8_t failed = 0;
    int32_t decoderKind = kNone;

private:
    void decodeDefineBits();
    void stepGif();
    void stepPng();
    void stepJpeg();
    void stepLossless();
    void applyAlphaPlane();
    // Sizes the bitmap for a header-only decode.
    void setHeader(int32_t kind, int32_t width, int32_t height, bool alpha);
};
