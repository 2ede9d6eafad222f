/*
 * Decodes screen video frames into a grid of blocks and paints that grid onto a 32-bit bitmap.
 * setGeometry must build the grid first; decodeBlocks then reads the frame header and blockLoop
 * deals out the coded bytes block by block. The grid lives on between frames, so a block without
 * data keeps its earlier pixels, and a version 2 block can also be built from the last fully coded
 * state of the same block. The scratch buffer, colour table and palette are shared by all blocks
 * and made when a version 2 frame first needs them.
 */
#include "media/streams/video/BlockedCodec.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "render/software/BitmapKinds.h"
#include "render/software/SBitmapCore.h"
#include "vm/gc/SystemAlloc.h"

namespace {

// The palette of version 2 until a frame brings its own, 0xRRGGBB.
constexpr uint32_t kDefaultPalette[BlockedCodec::kPaletteEntries] = {
    0x000000, 0x333333, 0x666666, 0x999999, 0xcccccc, 0xffffff, 0x330000, 0x660000, 0x990000, 0xcc0000, 0xff0000,
    0x003300, 0x006600, 0x009900, 0x00cc00, 0x00ff00, 0x000033, 0x000066, 0x000099, 0x0000cc, 0x0000ff, 0x333300,
    0x666600, 0x999900, 0xcccc00, 0xffff00, 0x003333, 0x006666, 0x009999, 0x00cccc, 0x00ffff, 0x330033, 0x660066,
    0x990099, 0xcc00cc, 0xff00ff, 0xffff33, 0xffff66, 0xffff99, 0xffffcc, 0xff33ff, 0xff66ff, 0xff99ff, 0xffccff,
    0x33ffff, 0x66ffff, 0x99ffff, 0xccffff, 0xcccc33, 0xcccc66, 0xcccc99, 0xccccff, 0xcc33cc, 0xcc66cc, 0xcc99cc,
    0xccffcc, 0x33cccc, 0x66cccc, 0x99cccc, 0xffcccc, 0x999933, 0x999966, 0x9999cc, 0x9999ff, 0x993399, 0x996699,
    0x99cc99, 0x99ff99, 0x339999, 0x669999, 0xcc9999, 0xff9999, 0x666633, 0x666699, 0x6666cc, 0x6666ff, 0x663366,
    0x669966, 0x66cc66, 0x66ff66, 0x336666, 0x996666, 0xcc6666, 0xff6666, 0x333366, 0x333399, 0x3333cc, 0x3333ff,
    0x336633, 0x339933, 0x33cc33, 0x33ff33, 0x663333, 0x993333, 0xcc3333, 0xff3333, 0x003366, 0x336600, 0x660033,
    0x006633, 0x330066, 0x663300, 0x336699, 0x669933, 0x993366, 0x339966, 0x663399, 0x996633, 0x6699cc, 0x99cc66,
    0xcc6699, 0x66cc99, 0x9966cc, 0xcc9966, 0x99ccff, 0xccff99, 0xff99cc, 0x99ffcc, 0xcc99ff, 0xffcc99, 0x111111,
    0x222222, 0x444444, 0x555555, 0xaaaaaa, 0xbbbbbb, 0xdddddd, 0xeeeeee,
};

constexpr int32_t kColourDepthShift = 3;
// The one non-zero depth whose codes are turned into pixels; depths 1 and 3 yield none.
constexpr int32_t kColourDepthPalette = 2;
// A stored deflate block carries at most this many bytes.
constexpr int32_t kStoredBlockBytes = 0xFFFF;

inline int32_t bigEndian16(const uint8_t* p)
{
    return p[0] << 8 | p[1];
}

// Takes bits 3 and 4 of a block's flags: 0x10 gives 2, the palette depth, and 0 means plain
// three-byte pixels.
int32_t colourDepthOf(uint8_t flags)
{
    return (flags >> kColourDepthShift) & 3;
}

// An inflater that is ended on every path; ending reports whether it ended
// cleanly.
class Inflater {
public:
    // A negative windowBits selects raw deflate without the zlib header and checksum. The cleared
    // stream makes zlib use its own allocator.
    bool start(int32_t windowBits)
    {
        std::memset(&m_stream, 0, sizeof m_stream);
        m_started = inflateInit2(&m_stream, windowBits) == Z_OK;
        return m_started;
    }
    ~Inflater()
    {
        if (m_started)
            inflateEnd(&m_stream);
    }
    bool end()
    {
        if (!m_started)
            return true;
        // Cleared before ending, so the destructor does not end the stream a second time.
        m_started = false;
        return inflateEnd(&m_stream) == Z_OK;
    }
    // Inflates input into output: the bytes produced, or -1 on a stream
    // error (a full output or used-up input is no error).
    int32_t run(const uint8_t* input, int32_t inputSize, uint8_t* output, int32_t room, int flush)
    {
        m_stream.next_in = const_cast<Bytef*>(input);
        m_stream.avail_in = static_cast<uInt>(inputSize);
        m_stream.next_out = output;
        m_stream.avail_out = static_cast<uInt>(room);
        const int result = inflate(&m_stream, flush);
        const int32_t produced = room - static_cast<int32_t>(m_stream.avail_out);
        // Z_BUF_ERROR only says that no further progress was possible, which is normal when a
        // block's data has no final deflate block.
        if (result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR)
            return produced;
        return -1;
    }
    // Feeds dictionary as stored deflate blocks, so that the coded data that
    // follows can refer back into it. The bytes pass through output (room
    // bytes, reused), which the caller overwrites afterwards.
    bool prime(const uint8_t* dictionary, int32_t size, uint8_t* output, int32_t room)
    {
        // Needs a freshly started raw stream, since a stored block's length must begin on a byte
        // boundary, and a room above 0, or the inner loop would not advance. Inflate keeps its own
        // history window, so output can be overwritten between runs.
        for (int32_t done = 0; done < size;) {
            const int32_t chunk = std::min(kStoredBlockBytes, size - done);
            // A non-final stored block: a zero byte, the length with its low byte first, then the
            // complement of the length. 300 bytes give 00 2C 01 D3 FE. Being non-final, it lets
            // the block's coded data continue the same stream.
            const uint8_t header[5] = {0x00, static_cast<uint8_t>(chunk & 0xFF), static_cast<uint8_t>(chunk >> 8),
                                       static_cast<uint8_t>(~chunk & 0xFF), static_cast<uint8_t>((~chunk >> 8) & 0xFF)};
            if (run(header, 5, output, room, Z_NO_FLUSH) < 0 || m_stream.avail_in != 0)
                return false;
            // The stored bytes come out as they go in, room bytes at a time.
            const uint8_t* input = dictionary + done;
            int32_t left = chunk;
            while (left > 0) {
                const int32_t step = std::min(left, room);
                // Stored data neither grows nor shrinks, so any other count means the stream is
                // broken.
                if (run(input, step, output, room, Z_SYNC_FLUSH) != step)
                    return false;
                input += step;
                left -= step;
            }
            done += chunk;
        }
        return true;
    }

private:
    z_stream m_stream {};
    bool m_started = false;
};

}  // namespace

// Grows but never shrinks, and carries over the size bytes in use. On failure the old memory and
// its contents stay as they were. Growth moves the data, so pointers taken earlier must be fetched
// again.
bool BlockBuffer::reserve(int32_t bytes)
{
    if (bytes <= capacity)
        return true;
    auto* grown = static_cast<uint8_t*>(Krgc::systemAlloc(static_cast<size_t>(bytes), Krgc::kSystemAllocCanFail));
    if (!grown)
        return false;
    if (data && size > 0)
        std::memcpy(grown, data, static_cast<size_t>(size));
    Krgc::systemFreeIfSet(data);
    data = grown;
    capacity = bytes;
    return true;
}

// Replaces the contents and keeps the memory for reuse. The bytes must not lie in this same
// buffer, because growing frees the old memory before the copy.
bool BlockBuffer::assign(const uint8_t* bytes, int32_t count)
{
    if (!reserve(count))
        return false;
    if (count > 0)
        std::memcpy(data, bytes, static_cast<size_t>(count));
    size = count;
    return true;
}

void BlockBuffer::free()
{
    Krgc::systemFreeIfSet(data);
    data = nullptr;
    size = 0;
    capacity = 0;
}

// Allows 3.12 bytes a pixel plus 64, rounded down to a multiple of 16, which leaves slack over the
// three bytes a pixel needs. A 64 by 64 block gives 12779 + 64 = 12843, rounded to 12832, against
// 12288 bytes of pixels.
int32_t BlockedCodec::blockBufferSize(int32_t width, int32_t height, int32_t atLeast)
{
    const int32_t bytes = ((width * height * 312) / 100 + 64) & ~15;
    return std::max(bytes, atLeast);
}

// Decodes nothing and answers false. Callers pass the room in through the second argument and read
// the produced count back from it; a false answer ends the frame for a block but only leaves the
// old palette in place for a palette.
bool BlockedCodec::decompressBlock(uint8_t*, int32_t*, const uint8_t*, int32_t)
{
    return false;
}

BlockedCodec::~BlockedCodec()
{
    freeGrid();
    Krgc::systemFreeIfSet(scratch);
    Krgc::systemFreeIfSet(colourTable15);
    Krgc::systemFreeIfSet(palette);
}

// Walks the grid by the current columns and rows, so it must run before either changes. Null
// entries are skipped, which lets it clean up a grid that was only partly built.
void BlockedCodec::freeGrid()
{
    if (!blocks)
        return;
    for (int64_t i = 0; i < int64_t {columns} * rows; ++i) {
        if (ScreenBlock* block = blocks[i]) {
            block->pixels.free();
            block->reference.free();
            block->paletteCodes.free();
            delete block;
        }
    }
    Krgc::systemFree(blocks);
    blocks = nullptr;
}

bool BlockedCodec::setGeometry(int32_t newImageWidth, int32_t newImageHeight, int32_t newBlockWidth,
                               int32_t newBlockHeight)
{
    // An unchanged geometry keeps the grid and with it the pixels and references that later frames
    // build on.
    if (blocks && imageWidth == newImageWidth && imageHeight == newImageHeight && blockWidth == newBlockWidth &&
        blockHeight == newBlockHeight)
        return true;
    if (newImageWidth <= 0 || newImageHeight <= 0 || newBlockWidth <= 0 || newBlockHeight <= 0)
        return false;
    // The scratch buffer also takes inflated palettes, so even tiny blocks get at least 1024
    // bytes. The old buffer is dropped here and prepareVersion2 makes one of the new size; palette
    // and colour table do not depend on the geometry and stay.
    scratchSize = blockBufferSize(newBlockWidth, newBlockHeight, 1024);
    Krgc::systemFreeIfSet(scratch);
    scratch = nullptr;
    freeGrid();
    imageWidth = newImageWidth;
    imageHeight = newImageHeight;
    blockWidth = newBlockWidth;
    blockHeight = newBlockHeight;
    // Rounds up so that a partial block covers the remainder: a width of 100 in blocks of 32 gives
    // 4 columns, the last one 4 pixels wide.
    columns = (imageWidth + blockWidth - 1) / blockWidth;
    rows = (imageHeight + blockHeight - 1) / blockHeight;
    const size_t count = static_cast<size_t>(columns) * static_cast<size_t>(rows);
    // Zeroed so that freeGrid can tell the entries not yet filled when a later allocation fails.
    // After a failure blocks is null, so the next call with the same geometry builds again instead
    // of returning early.
    blocks = static_cast<ScreenBlock**>(
        Krgc::systemAlloc(count * sizeof(ScreenBlock*), Krgc::kSystemAllocCanFail | Krgc::kSystemAllocZero));
    if (!blocks)
        return false;
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t column = 0; column < columns; ++column) {
            auto* block = new (std::nothrow) ScreenBlock();
            if (!block) {
                freeGrid();
                return false;
            }
            const bool lastColumn = column == columns - 1 && imageWidth % blockWidth;
            const bool lastRow = row == rows - 1 && imageHeight % blockHeight;
            block->width = lastColumn ? imageWidth % blockWidth : blockWidth;
            block->height = lastRow ? imageHeight % blockHeight : blockHeight;
            // The byte position of the block's first pixel in a picture of three bytes a pixel
            // without row padding.
            block->imageOffset = 3 * (blockWidth * column + row * blockHeight * imageWidth);
            block->imageStride = 3 * imageWidth;
            blocks[static_cast<size_t>(row) * columns + column] = block;
        }
    }
    return true;
}

// Makes whatever is still missing, so after a failure the next call carries on with the rest. Only
// scratch has to be made again after a change of geometry.
bool BlockedCodec::prepareVersion2()
{
    if (!scratch) {
        scratch = static_cast<uint8_t*>(Krgc::systemAlloc(static_cast<size_t>(scratchSize), Krgc::kSystemAllocCanFail));
        if (!scratch)
            return false;
    }
    if (!colourTable15) {
        colourTable15 = static_cast<uint32_t*>(
            Krgc::systemAlloc(kColourTable15Entries * sizeof(uint32_t), Krgc::kSystemAllocCanFail));
        if (!colourTable15)
            return false;
        // Moves each five-bit channel to the top of its own byte, giving 0xRRGGBB with the low
        // three bits zero: 0x7FFF becomes 0xF8F8F8.
        for (uint32_t i = 0; i < kColourTable15Entries; ++i)
            colourTable15[i] = ((i & 0x7C00) << 9) | ((i & 0x3E0) << 6) | ((i & 0x1F) << 3);
    }
    if (!palette) {
        palette = static_cast<uint32_t*>(Krgc::systemAlloc(kPaletteEntries * sizeof(uint32_t), Krgc::kSystemAllocCanFail));
        if (!palette)
            return false;
        std::memcpy(palette, kDefaultPalette, sizeof kDefaultPalette);
    }
    return true;
}

// Returns the bytes used after the frame header, 5 bytes long for version 1 and 6 for version 2,
// or -1. A failure part way leaves the blocks decoded so far changed.
int32_t BlockedCodec::decodeBlocks(const uint8_t* data, int32_t size, int32_t codecId)
{
    constexpr int32_t kVersion1Header = 5;
    constexpr int32_t kVersion2Header = 6;
    if (!blocks || size < kVersion1Header)
        return -1;
    // Codec 3 is decoded as version 1. Any other codec except 6 passes version 0, with which
    // blockLoop checks and counts the block sizes but decodes nothing.
    if (codecId != 6)
        return blockLoop(data + kVersion1Header, size - kVersion1Header, codecId == 3 ? 1 : 0);
    if (size < kVersion2Header || !prepareVersion2())
        return -1;
    const int64_t count = int64_t {columns} * rows;
    for (int64_t i = 0; i < count; ++i)
        blocks[i]->updated = 0;
    const uint8_t frameFlags = data[5];
    int32_t at = kVersion2Header;
    if (frameFlags & kFramePalette) {
        if (size - at < 2)
            return -1;
        const int32_t paletteSize = bigEndian16(data + at);
        const int32_t rest = size - at - 2;
        // An empty palette, or one longer than the data left, is passed over by its length field
        // alone, and the palette in force stays.
        if (paletteSize == 0 || paletteSize > rest) {
            at += 2;
        } else {
            int32_t produced = scratchSize;
            // A palette that does not inflate to exactly the expected size is ignored, yet its
            // bytes are still skipped so that the blocks are found.
            if (decompressBlock(scratch, &produced, data + at + 2, paletteSize) && produced == kPaletteBytes) {
                for (int32_t i = 0; i < kPaletteEntries; ++i) {
                    const uint8_t* rgb = scratch + 3 * i;
                    palette[i] = uint32_t {rgb[0]} << 16 | uint32_t {rgb[1]} << 8 | rgb[2];
                }
            }
            at += paletteSize + 2;
        }
    }
    const int32_t first = blockLoop(data + at, size - at, 2);
    if (first <= 0)
        return -1;
    int32_t consumed = at - kVersion2Header + first;
    at += first;
    if ((frameFlags & kFrameSecondSet) && at < size) {
        // Cleared again so that the second set can replace blocks the first set has just decoded.
        for (int64_t i = 0; i < count; ++i)
            blocks[i]->updated = 0;
        const int32_t second = blockLoop(data + at, size - at, 2);
        if (second < 0)
            return -1;
        consumed += second;
    }
    return consumed;
}

// Each block is a 16-bit size followed by that many bytes, and each grid position must have at
// least its size field. For two blocks, 00 03, three bytes and 00 00 consume 7 bytes and leave the
// second block as it was. Returns the bytes consumed, or -1 when a size runs past the data or a
// block fails.
int32_t BlockedCodec::blockLoop(const uint8_t* data, int32_t size, int32_t version)
{
    const int32_t room = blockBufferSize(blockWidth, blockHeight, 256);
    int32_t at = 0;
    for (int32_t row = 0; row < rows; ++row) {
        for (int32_t column = 0; column < columns; ++column) {
            if (size - at < 2)
                return -1;
            const int32_t blockSize = bigEndian16(data + at);
            if (blockSize > size - at - 2)
                return -1;
            const uint8_t* blockData = data + at + 2;
            at += 2 + blockSize;
            ScreenBlock* block = blocks[static_cast<size_t>(row) * columns + column];
            // An empty entry means the block has not changed since the previous frame.
            if (blockSize == 0 || !block)
                continue;
            if (version == 1) {
                if (!block->pixels.reserve(room))
                    return -1;
                int32_t produced = room;
                if (!decompressBlock(block->pixels.data, &produced, blockData, blockSize))
                    return -1;
                // A block that inflates to nothing keeps its former size.
                if (produced > 0)
                    block->pixels.size = produced;
            } else if (version == 2 && !block->updated) {
                if (!decodeVersion2Block(*block, blockData, blockSize))
                    return -1;
            }
        }
    }
    return at;
}

// Reads the flags and the optional band bytes, then either decodes the block in full or hands it
// to decodePrimedOrBanded. The caller skips empty blocks, so the flags byte is always there.
bool BlockedCodec::decodeVersion2Block(ScreenBlock& block, const uint8_t* data, int32_t size)
{
    const int32_t room = blockBufferSize(blockWidth, blockHeight, 256);
    if (!block.pixels.reserve(room))
        return false;
    const uint8_t flags = data[0];
    int32_t at = 1;
    // Kept in the block because decodePrimedOrBanded takes its flags from there.
    block.format = flags;
    if (flags & kBlockBand) {
        if (size < 3)
            return false;
        block.diffStart = data[1];
        block.diffHeight = data[2];
        at = 3;
    }
    if (flags & kBlockSpecial)
        return decodePrimedOrBanded(block, data + at, size - at);

    int32_t produced = 0;
    if (colourDepthOf(flags) == 0) {
        produced = room;
        if (!decompressBlock(block.pixels.data, &produced, data + at, size - at))
            return false;
    } else {
        int32_t codes = scratchSize;
        if (!decompressBlock(scratch, &codes, data + at, size - at))
            return false;
        // The codes are kept as well as the pixels, since a later primed block of non-zero depth
        // uses them as its dictionary.
        if (!block.paletteCodes.assign(scratch, codes))
            return false;
        produced = colourDepthOf(flags) == kColourDepthPalette
                       ? expandPaletteCodes(block.paletteCodes.data, codes, block.pixels.data, block.pixels.capacity)
                       : 0;
    }
    if (produced > 0) {
        block.pixels.size = produced;
        // Only a fully coded block becomes the reference. Primed and banded blocks leave it alone,
        // so each of them builds on the last full block and not on one another.
        if (!block.reference.assign(block.pixels.data, produced))
            return false;
        block.updated = 1;
    }
    return true;
}

// Builds the block from its reference: priming lets the coded data refer back to earlier bytes,
// and a band replaces some rows while the rest are copied. With no coded bytes only the copying
// takes place.
bool BlockedCodec::decodePrimedOrBanded(ScreenBlock& block, const uint8_t* coded, int32_t codedSize)
{
    if (block.reference.size <= 0)
        return false;
    const uint8_t flags = block.format;
    const int32_t depth = colourDepthOf(flags);
    Inflater inflater;
    if (codedSize > 0) {
        // Primed data is raw deflate because it continues the stored blocks that prime feeds in;
        // without priming the data is a zlib stream of its own.
        if (!inflater.start((flags & kBlockPrimed) ? -MAX_WBITS : MAX_WBITS))
            return false;
        if (flags & kBlockPrimed) {
            const BlockBuffer& dictionary =
                depth != 0 && block.paletteCodes.size > 0 ? block.paletteCodes : block.reference;
            // Priming uses the block's pixels as its throwaway output, so it has to come before
            // the band code copies reference rows into them.
            if (dictionary.size <= 0 ||
                !inflater.prime(dictionary.data, dictionary.size, block.pixels.data, block.pixels.capacity))
                return false;
        }
    }
    uint8_t* target = block.pixels.data;
    int32_t targetRoom = block.pixels.capacity;
    int32_t copied = 0;
    if (flags & kBlockBand) {
        const int32_t rowBytes = 3 * block.width;
        const int32_t bandBytes = rowBytes * block.diffHeight;
        // A band of no rows means the whole block equals its reference.
        if (bandBytes == 0) {
            if (!block.pixels.reserve(block.reference.size))
                return false;
            std::memcpy(block.pixels.data, block.reference.data, static_cast<size_t>(block.reference.size));
            copied = block.reference.size;
            target = block.pixels.data;
            targetRoom = block.pixels.capacity;
        } else {
            // A band must lie inside the block: one that ends past it would
            // leave a negative count of rows after it and put the inflate
            // past the pixels.
            if (block.diffStart + block.diffHeight > block.height)
                return false;
            const int32_t blockBytes = rowBytes * block.height;
            const int32_t before = rowBytes * block.diffStart;
            // For a block 4 wide and 10 high with a band of 3 rows from row 2, a row is 12 bytes,
            // the band 36, before 24 and after 60. The inflated rows land at byte 24 and the total
            // comes to 36 + 84 = 120.
            const int32_t after = blockBytes - before - bandBytes;
            if (!block.pixels.reserve(blockBytes))
                return false;
            // A reference shorter than the block gives what it holds.
            const int32_t referenceBefore = std::min(before, block.reference.size);
            std::memcpy(block.pixels.data, block.reference.data, static_cast<size_t>(referenceBefore));
            const int32_t afterStart = before + bandBytes;
            const int32_t referenceAfter = std::clamp(block.reference.size - afterStart, 0, after);
            if (referenceAfter > 0)
                std::memcpy(block.pixels.data + afterStart, block.reference.data + afterStart,
                            static_cast<size_t>(referenceAfter));
            copied = before + after;
            // Set after reserve, which may have moved the pixels. Limiting the room to the band
            // keeps the inflated bytes off the rows copied after it.
            target = block.pixels.data + before;
            targetRoom = bandBytes;
        }
    }
    int32_t produced = 0;
    if (codedSize > 0) {
        if (depth == 0) {
            produced = inflater.run(coded, codedSize, target, targetRoom, Z_SYNC_FLUSH);
            // A broken stream does not fail the frame here; its target is cleared to zero instead.
            if (produced < 0) {
                std::memset(target, 0, static_cast<size_t>(targetRoom));
                produced = 0;
            }
        } else {
            // The codes go through scratch because their length differs from that of the pixels
            // they stand for. The block's kept codes are not replaced.
            const int32_t codes = inflater.run(coded, codedSize, scratch, scratchSize, Z_FINISH);
            if (codes > 0 && depth == kColourDepthPalette)
                produced = expandPaletteCodes(scratch, codes, target, targetRoom);
        }
        if (!inflater.end())
            return false;
    }
    const int32_t total = produced + copied;
    if (total > 0) {
        block.pixels.size = total;
        block.updated = 1;
    }
    return true;
}

// A byte below 0x80 picks a palette entry; otherwise its low seven bits and the next byte form a
// 15-bit colour, so 81 23 picks entry 0x123 of the table. Returns the bytes written, three for
// each pixel.
int32_t BlockedCodec::expandPaletteCodes(const uint8_t* codes, int32_t count, uint8_t* destination, int32_t room) const
{
    // Two-byte codes give the fewest pixels, so count * 3 / 2 is the least output possible: 100
    // bytes make at least 50 pixels or 150 bytes. If even that does not fit, nothing is written;
    // beyond it the loop stops at the room.
    if (count <= 0 || int64_t {count} * 3 / 2 > room)
        return 0;
    int32_t written = 0;
    int32_t i = 0;
    while (i < count && written + 3 <= room) {
        const uint8_t code = codes[i++];
        uint32_t rgb;
        if (code & 0x80) {
            // A two-byte code cut off at the end of the data is dropped.
            if (i >= count)
                break;
            rgb = colourTable15[(code & 0x7F) << 8 | codes[i++]];
        } else {
            rgb = palette[code];
        }
        // The low byte goes first, so pixels are stored blue, green, red: 0x330000 becomes 00 00
        // 33.
        destination[written++] = static_cast<uint8_t>(rgb);
        destination[written++] = static_cast<uint8_t>(rgb >> 8);
        destination[written++] = static_cast<uint8_t>(rgb >> 16);
    }
    return written;
}

// Paints the whole grid, changed or not, and does nothing unless the bitmap is 32-bit and at least
// as large as the picture. Grid entries need no null test, as setGeometry either fills them all or
// drops the grid.
void BlockedCodec::drawToBitmap(SBitmapCore* bitmap)
{
    if (!bitmap || !bitmap->pixels || bitmap->kind != kArgb32 || !blocks || bitmap->m_width < imageWidth ||
        bitmap->m_height < imageHeight)
        return;
    {
        SBitmapLockScope scope(bitmap);
        for (int32_t row = rows - 1; row >= 0; --row) {
            for (int32_t column = 0; column < columns; ++column)
                drawBlock(*blocks[static_cast<size_t>(row) * columns + column], row, column, bitmap);
        }
    }
    // Called after the lock scope has closed, and for the picture's area only, since the bitmap
    // may be larger.
    bitmap->markChanged(SRECT {0, imageWidth, 0, imageHeight});
}

void BlockedCodec::drawBlock(const ScreenBlock& block, int32_t row, int32_t column, SBitmapCore* bitmap) const
{
    // Uses the full block width because only the last column can be narrower.
    const int32_t left = column * blockWidth;
    for (int32_t y = 0; y < block.height; ++y) {
        // Block rows run from the bottom of the picture up.
        const int32_t bitmapRow = imageHeight - 1 - (row * blockHeight + y);
        auto* out = reinterpret_cast<uint32_t*>(bitmap->pixels + static_cast<ptrdiff_t>(bitmapRow) * bitmap->rowBytes) + left;
        const int32_t first = 3 * y * block.width;
        for (int32_t x = 0; x < block.width; ++x) {
            const int32_t at = first + 3 * x;
            // Tested for each pixel because a block may hold fewer bytes than its area needs;
            // pixels beyond its size are painted black.
            if (at + 3 <= block.pixels.size) {
                const uint8_t* p = block.pixels.data + at;
                out[x] = 0xFF000000u | uint32_t {p[2]} << 16 | uint32_t {p[1]} << 8 | p[0];
            } else {
                out[x] = 0xFF000000u;  // a block without pixels is opaque black
            }
        }
    }
}
