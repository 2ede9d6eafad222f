// A small screen video encoder for the tests: pictures of 0xRRGGBB pixels
// (top row first) into version 1 and version 2 frames, block by block, with
// the version 2 block forms (plain 24-bit, palette codes, bands of rows,
// deflate primed with the block's previous pixels) chosen per block.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <vector>

namespace videotest {

using Bytes = std::vector<uint8_t>;

struct Picture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> rgb;  // top row first

    Picture(int32_t w, int32_t h, uint32_t fill = 0) : width(w), height(h), rgb(size_t(w) * size_t(h), fill) {}
    uint32_t& at(int32_t x, int32_t y) { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
    uint32_t at(int32_t x, int32_t y) const { return rgb[size_t(y) * size_t(width) + size_t(x)]; }
};

inline Bytes zlibCompress(const Bytes& input, int level = 6)
{
    uLongf size = compressBound(uLong(input.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, input.data(), uLong(input.size()), level) != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.resize(size);
    return out;
}

// Raw deflate of input, continuing from dictionary (as a decoder primed
// with the dictionary reads it), ended with a sync flush.
inline Bytes rawDeflatePrimed(const Bytes& dictionary, const Bytes& input)
{
    z_stream stream {};
    if (deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    if (!dictionary.empty())
        deflateSetDictionary(&stream, dictionary.data(), uInt(dictionary.size()));
    Bytes out(deflateBound(&stream, uLong(input.size())) + 64);
    stream.next_in = const_cast<Bytef*>(input.data());
    stream.avail_in = uInt(input.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_SYNC_FLUSH);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
}

inline void put16(Bytes& out, int32_t value)
{
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

// The block geometry of a frame: block sides (multiples of 16 up to 256).
struct Grid {
    int32_t width, height, blockWidth, blockHeight;
    int32_t columns() const { return (width + blockWidth - 1) / blockWidth; }
    int32_t rows() const { return (height + blockHeight - 1) / blockHeight; }
    int32_t blockW(int32_t column) const
    {
        return column == columns() - 1 && width % blockWidth ? width % blockWidth : blockWidth;
    }
    int32_t blockH(int32_t row) const { return row == rows() - 1 && height % blockHeight ? height % blockHeight : blockHeight; }
};

// The 24-bit pixels of one block (B, G, R, rows from the block's bottom up;
// block row 0 is the bottom of the picture).
inline Bytes blockPixels(const Picture& picture, const Grid& grid, int32_t row, int32_t column)
{
    Bytes out;
    const int32_t w = grid.blockW(column), h = grid.blockH(row);
    for (int32_t y = 0; y < h; ++y) {
        const int32_t pictureRow = picture.height - 1 - (row * grid.blockHeight + y);
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t c = picture.at(column * grid.blockWidth + x, pictureRow);
            out.push_back(uint8_t(c));
            out.push_back(uint8_t(c >> 8));
            out.push_back(uint8_t(c >> 16));
        }
    }
    return out;
}

inline Bytes frameHeader(const Grid& grid, bool keyFrame, int32_t codecId)
{
    Bytes out;
    out.push_back(uint8_t((keyFrame ? 1 : 2) << 4 | codecId));
    put16(out, (grid.blockWidth / 16 - 1) << 12 | grid.width);
    put16(out, (grid.blockHeight / 16 - 1) << 12 | grid.height);
    return out;
}

// A frame of one block whose data is head then body (a version 2 frame
// without frame flags).
inline Bytes oneBlockFrame(const Grid& grid, bool keyFrame, int32_t codecId, const Bytes& head, const Bytes& body)
{
    Bytes out = frameHeader(grid, keyFrame, codecId);
    if (codecId == 6)
        out.push_back(0);
    put16(out, int32_t(head.size() + body.size()));
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// A version 1 frame; changed(row, column) false sends the block as unchanged.
inline Bytes encodeVersion1(const Picture& picture, const Grid& grid, bool keyFrame = true,
                            const std::function<bool(int32_t, int32_t)>& changed = nullptr)
{
    Bytes out = frameHeader(grid, keyFrame, 3);
    for (int32_t row = 0; row < grid.rows(); ++row) {
        for (int32_t column = 0; column < grid.columns(); ++column) {
            if (changed && !changed(row, column)) {
                put16(out, 0);
                continue;
            }
            const Bytes data = zlibCompress(blockPixels(picture, grid, row, column));
            put16(out, int32_t(data.size()));
            out.insert(out.end(), data.begin(), data.end());
        }
    }
    return out;
}

// The palette codes of a block: an index where the palette holds the colour,
// else a 15-bit colour (the colour's low 3 bits are dropped).
inline Bytes paletteCodes(const Bytes& pixels, const std::vector<uint32_t>& palette)
{
    Bytes out;
    for (size_t i = 0; i + 2 < pixels.size(); i += 3) {
        const uint32_t rgb = uint32_t(pixels[i + 2]) << 16 | uint32_t(pixels[i + 1]) << 8 | pixels[i];
        int32_t index = -1;
        for (size_t p = 0; p < palette.size() && p < 128; ++p) {
            if (palette[p] == rgb) {
                index = int32_t(p);
                break;
            }
        }
        if (index >= 0) {
            out.push_back(uint8_t(index));
            continue;
        }
        const uint32_t c15 = (rgb >> 19 & 31) << 10 | (rgb >> 11 & 31) << 5 | (rgb >> 3 & 31);
        out.push_back(uint8_t(0x80 | c15 >> 8));
        out.push_back(uint8_t(c15));
    }
    return out;
}

// One version 2 block as its data (flags byte first, the size not included).
struct Version2Block {
    enum Form { kUnchanged, kPlain, kPalette, kBand, kPrimed } form = kPlain;
    int32_t diffStart = 0;
    int32_t diffHeight = 0;
};

struct Version2Frame {
    // Palette info (empty: none), 128 colours.
    std::vector<uint32_t> palette;
    std::function<Version2Block(int32_t row, int32_t column)> blockForm;
};

// The default palette's colours a picture may use to hit palette indices.
inline uint32_t defaultPaletteColour(int32_t index)
{
    static const uint32_t kFirst[6] = {0x000000, 0x333333, 0x666666, 0x999999, 0xcccccc, 0xffffff};
    return kFirst[index % 6];
}

// A version 2 frame of picture; previous is the picture the decoder holds
// (the reference of banded and primed blocks).
inline Bytes encodeVersion2(const Picture& picture, const Picture* previous, const Grid& grid,
                            const Version2Frame& frame, bool keyFrame = true)
{
    Bytes out = frameHeader(grid, keyFrame, 6);
    out.push_back(frame.palette.empty() ? 0 : 1);
    std::vector<uint32_t> palette;
    if (!frame.palette.empty()) {
        Bytes raw;
        for (uint32_t c : frame.palette) {
            raw.push_back(uint8_t(c >> 16));
            raw.push_back(uint8_t(c >> 8));
            raw.push_back(uint8_t(c));
        }
        const Bytes packed = zlibCompress(raw);
        put16(out, int32_t(packed.size()));
        out.insert(out.end(), packed.begin(), packed.end());
        palette = frame.palette;
    } else {
        for (int32_t i = 0; i < 6; ++i)
            palette.push_back(defaultPaletteColour(i));
    }
    for (int32_t row = 0; row < grid.rows(); ++row) {
        for (int32_t column = 0; column < grid.columns(); ++column) {
            const Version2Block form = frame.blockForm ? frame.blockForm(row, column) : Version2Block {};
            const Bytes pixels = blockPixels(picture, grid, row, column);
            Bytes data;
            switch (form.form) {
            case Version2Block::kUnchanged:
                break;
            case Version2Block::kPlain: {
                data.push_back(0x00);
                const Bytes packed = zlibCompress(pixels);
                data.insert(data.end(), packed.begin(), packed.end());
                break;
            }
            case Version2Block::kPalette: {
                data.push_back(2 << 3);
                const Bytes packed = zlibCompress(paletteCodes(pixels, palette));
                data.insert(data.end(), packed.begin(), packed.end());
                break;
            }
            case Version2Block::kBand: {
                data.push_back(0x04);
                data.push_back(uint8_t(form.diffStart));
                data.push_back(uint8_t(form.diffHeight));
                const int32_t rowBytes = 3 * grid.blockW(column);
                const Bytes band(pixels.begin() + rowBytes * form.diffStart,
                                 pixels.begin() + rowBytes * (form.diffStart + form.diffHeight));
                if (!band.empty()) {
                    const Bytes packed = zlibCompress(band);
                    data.insert(data.end(), packed.begin(), packed.end());
                }
                break;
            }
            case Version2Block::kPrimed: {
                data.push_back(0x01);
                const Bytes dictionary = previous ? blockPixels(*previous, grid, row, column) : Bytes();
                const Bytes packed = rawDeflatePrimed(dictionary, pixels);
                data.insert(data.end(), packed.begin(), packed.end());
                break;
            }
            }
            put16(out, int32_t(data.size()));
            out.insert(out.end(), data.begin(), data.end());
        }
    }
    return out;
}

// A picture of seeded noise (every colour exact in 24 bits).
inline Picture noisePicture(int32_t width, int32_t height, uint32_t seed)
{
    Picture picture(width, height);
    uint32_t state = seed * 2654435761u + 1;
    for (uint32_t& c : picture.rgb) {
        state = state * 1664525u + 1013904223u;
        c = state >> 8;
    }
    return picture;
}

}  // namespace videotest
