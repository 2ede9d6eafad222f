/*
 * Parses a GIF held in memory and unpacks its first image into an indexed bitmap. readHeader has
 * to run before readImage, since it moves past the first 13 bytes and any global colour table and
 * sets the screen size that decodeImage relies on. Parsing shares one position, which moves
 * forward only after a check against the length. readImage steps over extensions to the image
 * descriptor and picks the colour table, and decodeImage then reads codes, expands them through
 * the LZW table and places pixels row by row.
 */
#include "render/software/GIFReader.h"

#include <cstring>

#include "render/software/ImageSignatures.h"
#include "render/software/SBitmapCore.h"
#include "vm/gc/SystemAlloc.h"

namespace {

constexpr int32_t kMaxCodes = 4096;
constexpr int32_t kMaxCodeWidth = 12;
constexpr int32_t kStackBytes = kMaxCodes + 1;

// EndOfData means the empty sub-block was reached, which decodeImage treats as success; Error
// means the bytes ran out.
enum class CodeRead : uint8_t { Code, EndOfData, Error };

}  // namespace

// The LZW decoding state: one zero-filled block owned by the reader.
struct GifLzwState {
    uint16_t prefix[kMaxCodes];
    uint8_t suffix[kMaxCodes];
    uint8_t stack[kStackBytes];
    // A sub-block's length is a single byte, so 255 bytes hold the largest one whole.
    uint8_t block[255];
    uint16_t blockLength;
    uint16_t blockPosition;
    // Bits read from the sub-blocks and not yet used, least significant first.
    uint32_t bitBuffer;
    uint16_t bitsLeft;
};

// The stream is not copied, so the bytes must outlive the reader. A negative length counts as 0,
// and the first real read then fails.
GIFReader::GIFReader(const uint8_t* bytes, int32_t byteCount, SBitmapCore* target)
    : length(byteCount < 0 ? 0 : byteCount), data(bytes), bitmap(target)
{
    std::memset(&globalColors, 0, sizeof globalColors);
    lzw = static_cast<GifLzwState*>(Krgc::systemAlloc(sizeof(GifLzwState), Krgc::kSystemAllocZero));
}

GIFReader::~GIFReader()
{
    Krgc::systemFree(lzw);
}

bool GIFReader::readBytes(void* out, int32_t count)
{
    // The sum is taken in 64 bits so that it cannot wrap. A read is all or nothing: on failure
    // position stays where it was.
    if (count < 0 || int64_t {position} + count > length)
        return false;
    std::memcpy(out, data + position, static_cast<size_t>(count));
    position += count;
    return true;
}

bool GIFReader::readColorTable(BitmapColorTable* table, int32_t count)
{
    // Clearing first leaves a table with count 0 if the read fails. On success each entry is made
    // opaque: the bytes 10 20 30 (hex) become 0xFF102030.
    std::memset(table, 0, sizeof *table);
    uint8_t rgb[3 * BitmapColorTable::kEntries];
    if (!readBytes(rgb, 3 * count))
        return false;
    table->count = static_cast<uint32_t>(count);
    for (int32_t i = 0; i < count; ++i)
        table->colors[i] = 0xFF000000u | uint32_t {rgb[3 * i]} << 16 | uint32_t {rgb[3 * i + 1]} << 8 | rgb[3 * i + 2];
    return true;
}

bool GIFReader::readHeader()
{
    uint8_t header[13];
    if (!readBytes(header, sizeof header))
        return false;
    if (!isGifSignature(header, sizeof header))
        return false;
    // Sizes are stored low byte first: 0x40, 0x01 gives 0x0140 = 320.
    screenWidth = static_cast<uint16_t>(header[6] | header[7] << 8);
    screenHeight = static_cast<uint16_t>(header[8] | header[9] << 8);
    const uint8_t flags = header[10];
    backgroundIndex = header[11];
    if (flags & 0x80) {
        // The three low bits give a power of two, from 2 << 0 = 2 up to 2 << 7 = 256 entries.
        globalColorCount = static_cast<uint16_t>(2 << (flags & 7));
        return readColorTable(&globalColors, globalColorCount);
    }
    return true;
}

bool GIFReader::skipSubBlocks()
{
    for (;;) {
        uint8_t size;
        if (!readByte(&size))
            return false;
        if (size == 0)
            return true;
        if (int64_t {position} + size > length)
            return false;
        position += size;
    }
}

bool GIFReader::readImage()
{
    for (;;) {
        uint8_t introducer;
        if (!readByte(&introducer))
            return false;
        if (introducer == 0x21) {
            uint8_t label;
            if (!readByte(&label))
                return false;
            if (label == 0xF9) {
                uint8_t control[5];
                // The five bytes are the block's length, which must be 4, and its contents; the
                // last of them is the transparent index. skipSubBlocks then has only the closing
                // empty block left to consume.
                if (!readBytes(control, sizeof control) || control[0] != 4)
                    return false;
                if (control[1] & 1)
                    transparentIndex = control[4];
            }
            if (!skipSubBlocks())
                return false;
            continue;
        }
        // Any other byte ends the search with failure, including the 0x3B trailer of a stream that
        // has no image.
        if (introducer != 0x2C)
            return false;
        uint8_t descriptor[9];
        if (!readBytes(descriptor, sizeof descriptor))
            return false;
        const int32_t left = descriptor[0] | descriptor[1] << 8;
        const int32_t top = descriptor[2] | descriptor[3] << 8;
        const int32_t imageWidth = descriptor[4] | descriptor[5] << 8;
        const int32_t imageHeight = descriptor[6] | descriptor[7] << 8;
        const uint8_t flags = descriptor[8];
        BitmapColorTable* table = &globalColors;
        BitmapColorTable* local = nullptr;
        if (flags & 0x80) {
            local = static_cast<BitmapColorTable*>(Krgc::systemAlloc(sizeof(BitmapColorTable), Krgc::kSystemAllocZero));
            if (!readColorTable(local, 2 << (flags & 7))) {
                Krgc::systemFree(local);
                return false;
            }
            table = local;
        }
        const bool ok = decodeImage(left, top, imageWidth, imageHeight, (flags & 0x40) != 0, table);
        Krgc::systemFree(local);
        return ok;
    }
}

bool GIFReader::decodeImage(int32_t left, int32_t top, int32_t imageWidth, int32_t imageHeight, bool interlaced,
                            BitmapColorTable* table)
{
    const uint32_t count = table->count;
    // Table sizes are powers of two, so count - 1 works as a mask: with 16 entries, index 19
    // becomes 3. Without a table all eight bits are kept.
    const uint32_t indexMask = count ? count - 1 : 0xFF;
    bool locked = false;
    if (bitmap) {
        if (!bitmap->pixels) {
            // The entry must be cleared before the table is passed to allocatePixels. Without a
            // local table this changes globalColors itself.
            if (transparentIndex >= 0)
                table->colors[transparentIndex] = 0;
            // A refused screen (32768 or more on a side) or no memory: the
            // decode fails before anything is written.
            if (!bitmap->allocatePixels(kIndexed8, screenWidth, screenHeight, table, false, false))
                return false;
            bitmap->hasAlpha = transparentIndex >= 0 ? 1 : 0;
        } else if (bitmap->kind != kIndexed8 || bitmap->m_width != screenWidth || bitmap->m_height != screenHeight) {
            return false;
        }
        bitmap->lockBits(true);
        // A failed lock is still paired with an unlock, because the guard below does not exist
        // yet.
        if (!bitmap->lockedPixels) {
            bitmap->unlockBits();
            return false;
        }
        locked = true;
        // Whole rows, padding included.
        for (int32_t y = 0; y < screenHeight; ++y)
            std::memset(bitmap->lockedRow(y), backgroundIndex, static_cast<size_t>(bitmap->rowBytes));
    }
    // Unlocks on every return from here on. It copies locked, so it has to be created after that
    // flag has its final value.
    struct Unlock {
        SBitmapCore* bitmap;
        bool locked;
        ~Unlock()
        {
            if (locked)
                bitmap->unlockBits();
        }
    } unlock {bitmap, locked};

    uint8_t minimumCodeSize;
    // A size of 11 makes the first code width 12 bits, the widest the tables can serve.
    if (!readByte(&minimumCodeSize) || minimumCodeSize > 11)
        return false;
    GifLzwState& s = *lzw;
    s.blockLength = s.blockPosition = 0;
    s.bitBuffer = 0;
    s.bitsLeft = 0;
    // With a minimum code size of 2, clear is 4, end is 5, the first free code is 6 and codes
    // start 3 bits wide.
    const int32_t clear = 1 << minimumCodeSize;
    const int32_t end = clear + 1;
    int32_t next = clear + 2;
    int32_t width = minimumCodeSize + 1;
    // Here and below, previous == clear stands for "no string decoded since the last clear".
    int32_t previous = clear;
    uint8_t firstChar = 0;

    // Reads width afresh on each call, so a change of width applies from the next code on. With
    // width 3 the byte 0x8C (10001100) yields 4, then 1, and its last two bits wait for the next
    // byte. At most 11 bits are waiting when a byte is added, so the 32-bit buffer has room.
    const auto readCode = [&](int32_t* code) {
        while (s.bitsLeft < width) {
            if (s.blockPosition == s.blockLength) {
                uint8_t size;
                if (!readByte(&size))
                    return CodeRead::Error;
                if (size == 0)
                    return CodeRead::EndOfData;
                if (!readBytes(s.block, size))
                    return CodeRead::Error;
                s.blockLength = size;
                s.blockPosition = 0;
            }
            s.bitBuffer |= uint32_t {s.block[s.blockPosition++]} << s.bitsLeft;
            s.bitsLeft = static_cast<uint16_t>(s.bitsLeft + 8);
        }
        *code = static_cast<int32_t>(s.bitBuffer & ((1u << width) - 1));
        s.bitBuffer >>= width;
        s.bitsLeft = static_cast<uint16_t>(s.bitsLeft - width);
        return CodeRead::Code;
    };

    // Interlaced rows: four passes starting at rows 0, 4, 2, 1, stepping 8,
    // 8, 4, 2.
    static constexpr int32_t kPassStart[4] = {0, 4, 2, 1};
    static constexpr int32_t kPassStep[4] = {8, 8, 4, 2};
    int32_t pass = 0;
    int32_t x = 0, y = 0;
    const auto advanceRow = [&] {
        if (!interlaced) {
            ++y;
            return;
        }
        // After the fourth pass the row stays where it is.
        if (pass >= 4)
            return;
        // Ten rows come in the order 0, 8, 4, 2, 6, 1, 3, 5, 7, 9. The loop is needed because a
        // pass can be empty: with three rows the second pass starts at 4, beyond the image, so the
        // order is 0, 2, 1.
        int32_t row = y + kPassStep[pass];
        while (row >= imageHeight) {
            if (++pass >= 4)
                return;
            row = kPassStart[pass];
        }
        y = row;
    };
    // Pixels outside the screen are not written but still advance x and y, so the visible part of
    // an overhanging image stays aligned. Without a bitmap the data is decoded and nothing is
    // stored.
    const auto output = [&](uint8_t index) {
        const int32_t px = left + x, py = top + y;
        if (locked && px < screenWidth && py < screenHeight && py >= 0)
            bitmap->lockedRow(py)[px] = static_cast<uint8_t>(index & indexMask);
        if (++x >= imageWidth) {
            x = 0;
            advanceRow();
        }
    };

    for (;;) {
        int32_t code;
        const CodeRead read = readCode(&code);
        if (read == CodeRead::EndOfData)
            return true;
        if (read == CodeRead::Error)
            return false;
        // After the end code the remaining codes are read and ignored, which moves position past
        // the closing empty sub-block. Data that breaks off before it still fails.
        if (code == end) {
            for (;;) {
                const CodeRead rest = readCode(&code);
                if (rest == CodeRead::EndOfData)
                    return true;
                if (rest == CodeRead::Error)
                    return false;
            }
        }
        // The old entries are not erased; resetting next is enough to make their codes count as
        // undefined.
        if (code == clear) {
            width = minimumCodeSize + 1;
            next = clear + 2;
            previous = clear;
            continue;
        }
        int32_t depth = 0;
        int32_t walk = code;
        if (code >= next) {
            // Not in the table yet: the previous string and its own first
            // character.
            if (previous == clear)
                return false;
            // With minimum size 2, the codes 4, 1, 6 come here at 6: next is still 6 and previous
            // is 1, so the output is 1, 1. Entry 6 is then stored as prefix 1 with suffix 1.
            s.stack[depth++] = firstChar;
            walk = previous;
        }
        while (walk > end) {
            // The depth limit ends the walk even if damaged data links prefixes into a loop, and
            // it keeps one byte free for the push after the loop.
            if (walk >= kMaxCodes || depth >= kStackBytes - 1)
                return false;
            s.stack[depth++] = s.suffix[walk];
            walk = s.prefix[walk];
        }
        if (walk >= clear)
            return false;
        s.stack[depth++] = static_cast<uint8_t>(walk);
        firstChar = static_cast<uint8_t>(walk);
        // The first code after a clear has no predecessor and adds no entry. Once all 4096 codes
        // are taken, decoding goes on with the table as it stands.
        if (previous != clear && next < kMaxCodes) {
            s.prefix[next] = static_cast<uint16_t>(previous);
            s.suffix[next] = firstChar;
            ++next;
            // With 3-bit codes, filling entries 6 and 7 brings next to 8, and the following code
            // is read with 4 bits.
            if (next == (1 << width) && width < kMaxCodeWidth)
                ++width;
        }
        previous = code;
        // The walk stacked the string from its last character to its first, so popping emits it in
        // reading order.
        while (depth > 0)
            output(s.stack[--depth]);
    }
}
