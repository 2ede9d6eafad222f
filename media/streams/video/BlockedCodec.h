// The grid decoder of screen video: a frame is a grid of rectangular blocks,
// each carrying compressed 24-bit pixels (version 2 also palette codes,
// bands of changed rows and compression primed with the block's previous
// contents); a block with no data keeps its pixels. Platform-neutral: the
// inflating is a virtual operation the video decompressor answers with zlib.
#pragma once

#include <cstdint>

class SBitmapCore;

// A byte buffer of the system allocator: data, bytes used, bytes held.
struct BlockBuffer {
    uint8_t* data = nullptr;
    int32_t size = 0;
    int32_t capacity = 0;

    // At least capacity bytes (the bytes held are kept); false when they
    // cannot be had.
    bool reserve(int32_t bytes);
    bool assign(const uint8_t* bytes, int32_t count);
    void free();
};

// One grid cell. Its pixels are B, G, R bytes, rows from the block's bottom
// row up.
struct ScreenBlock {
    BlockBuffer pixels;
    // The pixels of the last block decoded without a band or priming.
    BlockBuffer reference;
    // The last palette-coded data before expansion.
    BlockBuffer paletteCodes;
    int32_t height = 0;
    int32_t width = 0;
    // Byte offset of the block's first pixel in a 24-bit image, and the
    // image's row bytes.
    int32_t imageOffset = 0;
    int32_t imageStride = 0;
    // The version 2 block flags and band of the last decode.
    uint8_t format = 0;
    uint8_t diffStart = 0;
    uint8_t diffHeight = 0;
    // Decoded in the current frame (a second set of blocks skips it).
    uint8_t updated = 0;
};

class BlockedCodec {
public:
    // Version 2 frame flags.
    static constexpr uint8_t kFramePalette = 0x01;
    static constexpr uint8_t kFrameSecondSet = 0x02;
    // Version 2 block flags.
    static constexpr uint8_t kBlockPrimed = 0x01;
    static constexpr uint8_t kBlockBand = 0x04;
    static constexpr uint8_t kBlockSpecial = 0x07;
    static constexpr int32_t kPaletteEntries = 128;
    static constexpr int32_t kPaletteBytes = kPaletteEntries * 3;
    static constexpr int32_t kColourTable15Entries = 32768;

    // Inflates source into destination (*destinationSize bytes of room; on
    // success the bytes produced). The base inflates nothing.
    virtual bool decompressBlock(uint8_t* destination, int32_t* destinationSize, const uint8_t* source,
                                 int32_t sourceSize);
    BlockedCodec() = default;
    virtual ~BlockedCodec();
    BlockedCodec(const BlockedCodec&) = delete;
    BlockedCodec& operator=(const BlockedCodec&) = delete;

    // Builds the grid for these sizes unless it already has them; false when
    // a block could not be made (the grid is then gone).
    bool setGeometry(int32_t imageWidth, int32_t imageHeight, int32_t blockWidth, int32_t blockHeight);
    // Decodes a whole frame (its first byte included): the bytes consumed
    // after the frame header, or -1 when the frame is refused.
    int32_t decodeBlocks(const uint8_t* data, int32_t size, int32_t codecId);
    // Draws the grid into a bitmap with its own 32-bit pixels, opaque; the
    // first block row at the bottom of the picture.
    void drawToBitmap(SBitmapCore* bitmap);

    // The room of a block's pixel buffer (and, at least 1024, of the scratch
    // buffer): a little over 3 bytes per pixel, in whole 16-byte units.
    static int32_t blockBufferSize(int32_t blockWidth, int32_t blockHeight, int32_t atLeast);

    uint32_t* colourTable15 = nullptr;
    uint32_t* palette = nullptr;
    uint8_t* scratch = nullptr;
    int32_t scratchSize = 0;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    int32_t columns = 0;
    int32_t rows = 0;
    int32_t blockWidth = 64;
    int32_t blockHeight = 64;
    ScreenBlock** blocks = nullptr;

private:
    void freeGrid();
    bool prepareVersion2();
    // The blocks of one set: bytes consumed, -1 on failure. version 1 and 2
    // decode; any other steps over the block data.
    int32_t blockLoop(const uint8_t* data, int32_t size, int32_t version);
    bool decodeVersion2Block(ScreenBlock& block, const uint8_t* data, int32_t size);
    bool decodePrimedOrBanded(ScreenBlock& block, const uint8_t* coded, int32_t codedSize);
    void drawBlock(const ScreenBlock& block, int32_t row, int32_t column, SBitmapCore* bitmap) const;
    // Palette codes into 24-bit pixels: the bytes written.
    int32_t expandPaletteCodes(const uint8_t* codes, int32_t count, uint8_t* destination, int32_t room) const;
};
