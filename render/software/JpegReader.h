// Decodes baseline and progressive JPEG data read through an SParser into a
// bitmap, on top of libjpeg: at 1/1, 1/2, 1/4 or 1/8 scale, into
// premultiplied (opaque) 32-bit pixels or x555 words, with an optional
// deblocking filter for heavily compressed images.
//
// libjpeg reports errors by calling a handler that must not return; the
// reader's handler jumps back to a C-style wrapper around each library call
// whose frame holds no object with a destructor, and the wrapper answers a
// negative code. No C++ exception crosses the library's frames. Code -8
// (the library ran out of memory) is fatal: the caller asks the player to
// quit.
//
// A movie's JPEGTables tag makes one reader that keeps the tables; each
// DefineBits tag then decodes through it after setSource.
//
// The deblocking strength comes from the DefineBitsJPEG4 parameter (8.8
// fixed point) and from a private APP14 marker: "Zinth", two zero bytes,
// then the strength big-endian.
#pragma once

#include <cstdint>

#include "render/software/SystemAllocated.h"

class SBitmapCore;
class SParser;
struct JpegReaderState;

class JpegReader : public SystemAllocated {
public:
    // The fatal error code: libjpeg ran out of memory.
    static constexpr int32_t kOutOfMemory = -8;
    // Output sides of this many pixels or more are refused.
    static constexpr int32_t kMaxOutputSide = 8192;

    JpegReader();
    ~JpegReader();
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;

    // Creates the library state over the parser and reads a header without
    // requiring an image (a tables-only stream is accepted). False on any
    // library error; *fatal tells whether it was running out of memory.
    bool begin(SParser* parser, bool* fatal);
    // Reads from another parser from now on.
    void setSource(SParser* parser);
    int32_t imageWidth() const;
    int32_t imageHeight() const;
    // Reads the image header (when not read yet) and sets the bitmap's kind
    // (4 with allow16, else 5), size and row stride without allocating.
    bool readHeaderInto(SBitmapCore* bitmap, bool allow16, bool* fatal);
    // Decodes the image into the bitmap (allocating its pixels when it has
    // none). deblocking is the DefineBitsJPEG4 parameter (0: none).
    bool decode(SBitmapCore* bitmap, bool* fatal, uint16_t deblocking, bool allow16, int32_t scaleDenominator);

    // Set from the stream's private APP14 marker by the last image header.
    uint8_t hasDeblockMarker = 0;
    uint16_t deblockStrength = 0;
    // The strength the last decode filtered with, or -1 when it did not,
    // and the strengths of its luma (or grey) and chroma planes.
    int32_t lastDeblockStrength() const { return m_lastStrength; }
    int32_t lastLumaStrength() const { return m_lastLuma; }
    int32_t lastChromaStrength() const { return m_lastChroma; }

private:
    // Reads the image header unless it was read already: 0 or an error code.
    int32_t ensureImageHeader();
    void readDeblockMarker();
    // After the image: gives the unread bytes back to the parser and steps
    // over APP markers that follow.
    void returnUnreadBytes();

    JpegReaderState* m_state = nullptr;
    int32_t m_lastStrength = -1;
    int32_t m_lastLuma = -1;
    int32_t m_lastChroma = -1;
};

// The deblocking filter of one plane of (8 x blocksAcross) x (8 x
// blocksDown) samples with its stride. Pass one smooths the vertical block
// edges and writes the plane transposed into scratch (as large as the
// plane, stride 8 x blocksDown); pass two smooths the horizontal ones and
// writes back. Samples no edge covers are not written.
void jpegDeblockPlane(int32_t stride, int32_t blocksAcross, int32_t blocksDown, uint8_t* plane, uint8_t* scratch,
                      int32_t strength);
