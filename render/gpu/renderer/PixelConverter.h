// Pixel converters: one image (pixels, size, row stride) in one of the
// sixteen upload layouts, read and written a run of a row at a time in the
// canonical form of four bytes red, green, blue, alpha. Converting an image
// is reading rows from a source description and writing them into a
// destination one (scalePixels, with nearest-pixel scaling).
//
// Callers keep every run inside the image: x + count <= width, y < height.
#pragma once

#include <cstdint>
#include <cstring>

class PixelConverterDescription {
public:
    PixelConverterDescription(int32_t width, int32_t height, uint8_t* data)
        : m_width(width), m_height(height), m_data(data) {}
    virtual ~PixelConverterDescription() = default;
    PixelConverterDescription(const PixelConverterDescription&) = delete;
    PixelConverterDescription& operator=(const PixelConverterDescription&) = delete;

    // count pixels from column x of row y into count canonical pixels.
    virtual void readRow(int32_t x, int32_t y, uint8_t* rgba, int32_t count) const = 0;
    // count canonical pixels into the image from column x of row y.
    virtual void writeRow(int32_t x, int32_t y, uint8_t* rgba, int32_t count) = 0;

    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    uint8_t* data() const { return m_data; }

protected:
    int32_t m_width;
    int32_t m_height;
    uint8_t* m_data;
};

// Adds the 4 x 4 ordered dither of row y, columns x..x+count-1, to all four
// bytes of each pixel of the run, saturating at 255.
void addOrderedDither(uint8_t* rgba, int32_t x, int32_t y, int32_t count);

// Exchanges bytes 0 and 2 of a little-endian word.
inline uint32_t swapRedBlue(uint32_t w) { return (w & 0xFF00FF00u) | ((w >> 16) & 0xFFu) | ((w & 0xFFu) << 16); }

// Pixels of whole bytes: the byte position of each channel (A -1: none, read
// as 255, the byte left as it is on write).
template <int R, int G, int B, int A, int Bytes, typename Channel>
class PixelConverterDescriptionInt final : public PixelConverterDescription {
    static_assert(sizeof(Channel) == 1, "one byte per channel");

public:
    PixelConverterDescriptionInt(uint8_t* data, int32_t stride, int32_t width, int32_t height)
        : PixelConverterDescription(width, height, data), m_stride(stride) {}

    void readRow(int32_t x, int32_t y, uint8_t* rgba, int32_t count) const override {
        const uint8_t* p = m_data + static_cast<int64_t>(y) * m_stride + static_cast<int64_t>(x) * Bytes;
        if constexpr (R == 0 && G == 1 && B == 2 && A == 3 && Bytes == 4) {
            std::memcpy(rgba, p, static_cast<size_t>(count) * 4);
        } else if constexpr (R == 2 && G == 1 && B == 0 && A == 3 && Bytes == 4) {
            for (int32_t i = 0; i < count; ++i) {
                uint32_t w;
                std::memcpy(&w, p + i * 4, 4);
                w = swapRedBlue(w);
                std::memcpy(rgba + i * 4, &w, 4);
            }
        } else {
            for (int32_t i = 0; i < count; ++i, p += Bytes, rgba += 4) {
                rgba[0] = p[R];
                rgba[1] = p[G];
                rgba[2] = p[B];
                if constexpr (A >= 0) {
                    rgba[3] = p[A];
                } else {
                    rgba[3] = 255;
                }
            }
        }
    }

    void writeRow(int32_t x, int32_t y, uint8_t* rgba, int32_t count) override {
        uint8_t* p = m_data + static_cast<int64_t>(y) * m_stride + static_cast<int64_t>(x) * Bytes;
        if constexpr (R == 0 && G == 1 && B == 2 && A == 3 && Bytes == 4) {
            std::memcpy(p, rgba, static_cast<size_t>(count) * 4);
        } else if constexpr (R == 2 && G == 1 && B == 0 && A == 3 && Bytes == 4) {
            for (int32_t i = 0; i < count; ++i) {
                uint32_t w;
                std::memcpy(&w, rgba + i * 4, 4);
                w = swapRedBlue(w);
                std::memcpy(p + i * 4, &w, 4);
            }
        } else {
            for (int32_t i = 0; i < count; ++i, p += Bytes, rgba += 4) {
                p[R] = rgba[0];
                p[G] = rgba[1];
                p[B] = rgba[2];
                if constexpr (A >= 0) {
                    p[A] = rgba[3];
                }
            }
        }
    }

private:
    int32_t m_stride;
};

// One byte per pixel: read into all four channels, written from red.
template <typename Channel>
class PixelConverterDescriptionRSingle final : public PixelConverterDescription {
public:
    PixelConverterDescriptionRSingle(uint8_t* data, int32_t stride, int32_t width, int32_t height)
        : PixelConverterDescription(width, height, data), m_stride(stride) {}

    void readRow(int32_t x, int32_t y, uint8_t* rgba, int32_t count) const override {
        const uint8_t* p = m_data + static_cast<int64_t>(y) * m_stride + x;
        for (int32_t i = 0; i < count; ++i, rgba += 4) {
            rgba[0] = rgba[1] = rgba[2] = rgba[3] = p[i];
        }
    }
    void writeRow(int32_t x, int32_t y, uint8_t* rgba, int32_t count) override {
        uint8_t* p = m_data + static_cast<int64_t>(y) * m_stride + x;
        for (int32_t i = 0; i < count; ++i, rgba += 4) {
            p[i] = rgba[0];
        }
    }

private:
    int32_t m_stride;
};

// 16-bit little-endian words: each channel's bit position and width (A
// bits 0: no alpha, read as 255). Reading expands each field to 8 bits by
// repeating its top bits; writing truncates. The 4-4-4-4 layout dithers
// before it truncates.
template <int RShift, int GShift, int BShift, int AShift, int RBits, int GBits, int BBits, int ABits, int Eight>
class PixelConverterDescription16Bits final : public PixelConverterDescription {
    static_assert(Eight == 8, "8-bit canonical channels");

public:
    PixelConverterDescription16Bits(uint8_t* data, int32_t stride, int32_t width, int32_t height)
        : PixelConverterDescription(width, height, data), m_stride(stride) {}

    static constexpr uint8_t expand(uint32_t v, int bits) {
        if (bits == 1) {
            return v ? 255 : 0;
        }
        return static_cast<uint8_t>((v << (8 - bits)) | (v & ((1u << (8 - bits)) - 1)));
    }

    void readRow(int32_t x, int32_t y, uint8_t* rgba, int32_t count) const override {
        const uint8_t* p = m_data + static_cast<int64_t>(y) * m_stride + static_cast<int64_t>(x) * 2;
        for (int32_t i = 0; i < count; ++i, p += 2, rgba += 4) {
            const uint32_t word = p[0] | (uint32_t{p[1]} << 8);
            rgba[0] = expand((word >> RShift) & ((1u << RBits) - 1), RBits);
            rgba[1] = expand((word >> GShift) & ((1u << GBits) - 1), GBits);
            rgba[2] = expand((word >> BShift) & ((1u << BBits) - 1), BBits);
            if constexpr (ABits > 0) {
                rgba[3] = expand((word >> AShift) & ((1u << ABits) - 1), ABits);
            } else {
                rgba[3] = 255;
            }
        }
    }

    void writeRow(int32_t x, int32_t y, uint8_t* rgba, int32_t count) override {
        if constexpr (RBits == 4 && GBits == 4 && BBits == 4 && ABits == 4) {
            addOrderedDither(rgba, x, y, count);
        }
        uint8_t* p = m_data + static_cast<int64_t>(y) * m_stride + static_cast<int64_t>(x) * 2;
        for (int32_t i = 0; i < count; ++i, p += 2, rgba += 4) {
            uint32_t word = (uint32_t{rgba[0]} >> (8 - RBits)) << RShift | (uint32_t{rgba[1]} >> (8 - GBits)) << GShift |
                            (uint32_t{rgba[2]} >> (8 - BBits)) << BShift;
            if constexpr (ABits > 0) {
                word |= (uint32_t{rgba[3]} >> (8 - ABits)) << AShift;
            }
            p[0] = static_cast<uint8_t>(word);
            p[1] = static_cast<uint8_t>(word >> 8);
        }
    }

private:
    int32_t m_stride;
};

// Palette indices of 1, 2, 4 or 8 bits, most significant first, into a
// palette of 32-bit entries whose bytes R, G, B, A sit at the given
// positions. Read only: writing does nothing.
template <int R, int G, int B, int A, int Bits, int Log2PerByte>
class PixelConverterDescriptionIndexedLut final : public PixelConverterDescription {
    static_assert(Bits << Log2PerByte == 8, "indices fill whole bytes");

public:
    PixelConverterDescriptionIndexedLut(uint8_t* data, int32_t stride, int32_t width, int32_t height,
                                        const uint32_t* palette)
        : PixelConverterDescription(width, height, data), m_palette(palette), m_stride(stride) {}

    void readRow(int32_t x, int32_t y, uint8_t* rgba, int32_t count) const override {
        constexpr int32_t perByte = 1 << Log2PerByte;
        const uint8_t* row = m_data + static_cast<int64_t>(y) * m_stride;
        if constexpr (Bits == 8 && R == 2 && G == 1 && B == 0 && A == 3) {
            if (m_palette) {
                for (int32_t i = 0; i < count; ++i) {
                    const uint32_t w = swapRedBlue(m_palette[row[x + i]]);
                    std::memcpy(rgba + i * 4, &w, 4);
                }
                return;
            }
        }
        for (int32_t i = 0; i < count; ++i, rgba += 4) {
            const int32_t p = x + i;
            const uint32_t shift = static_cast<uint32_t>((perByte - 1) - (p & (perByte - 1))) * Bits;
            const uint32_t index = (row[p >> Log2PerByte] >> shift) & ((1u << Bits) - 1);
            uint8_t entry[4] = {0, 0, 0, 0};
            if (m_palette) {
                std::memcpy(entry, m_palette + index, 4);
            }
            rgba[0] = entry[R];
            rgba[1] = entry[G];
            rgba[2] = entry[B];
            rgba[3] = entry[A];
        }
    }
    void writeRow(int32_t, int32_t, uint8_t*, int32_t) override {}

private:
    const uint32_t* m_palette;
    int32_t m_stride;
};

// A converter for a format code 0..15 over the image (palette: codes 0..3,
// 256 entries), or null for any other code. Owned by the caller.
PixelConverterDescription* createConverter(int32_t format, uint8_t* data, int32_t stride, int32_t width,
                                           int32_t height, const uint32_t* palette);

// Copies the source image into the destination with nearest-pixel scaling
// (steps in 24.8 fixed point). Always true.
bool scalePixels(const PixelConverterDescription& source, PixelConverterDescription& destination);

// An 0xAARRGGBB colour as four floats red, green, blue, alpha in 0..1.
void colorToFloats(uint32_t argb, float out[4]);
