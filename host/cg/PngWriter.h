// PNG files written over zlib.
//
// encodePng writes an image as the front ends dump their frames: 8 bits per
// sample, RGB for an opaque image and RGBA (alpha not premultiplied) for one
// with alpha, the "up" filter on every row, at the zlib level asked for. The
// same pixels and level always give the same bytes.
//
// writePng is the general writer the tests make their fixtures with: every
// colour type and bit depth of the PNG standard, the row filter (0 to 4)
// chosen per row, Adam7 interlacing, PLTE, tRNS and gAMA, and IDAT data
// split over several chunks. Damage on request: a bad CRC, IDAT cut short at
// the end of the file, no IEND, a wrong signature, and IHDR sizes that are
// not the image's (width 0, a huge size).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace host {

class Image;

enum class PngColorType : uint8_t { Grey = 0, Rgb = 2, Palette = 3, GreyAlpha = 4, Rgba = 6 };

unsigned pngChannels(PngColorType type);

struct PngRgb {
    uint8_t red = 0, green = 0, blue = 0;
};

enum class PngDamage : uint8_t { None, BadCrc, TruncatedIdat, NoIend, WrongSignature };

struct PngImage {
    uint32_t width = 1, height = 1;
    PngColorType colorType = PngColorType::Rgba;
    uint8_t bitDepth = 8;
    bool interlaced = false;  // Adam7
    // width × height × channels samples below 2^bitDepth (palette indices for
    // palette images), in row order; empty: random samples from the seed.
    std::vector<uint16_t> samples;
    uint32_t seed = 1;
    // The filter type of each row in the order written (pass by pass), cycled;
    // empty: filter 0 throughout.
    std::vector<uint8_t> filters;
    std::vector<PngRgb> palette;                        // PLTE when not empty
    std::optional<std::vector<uint8_t>> transparency;  // tRNS data as given
    std::optional<uint32_t> gamma;                      // gAMA: gamma × 100000
    size_t idatChunkBytes = 0;                          // IDAT data per chunk; 0: one chunk
    std::optional<uint32_t> declaredWidth, declaredHeight;  // IHDR as written
    PngDamage damage = PngDamage::None;
    std::string damagedChunk = "IDAT";  // BadCrc: the first chunk of this type
};

// The samples the writer encodes: the given ones or random ones from the seed.
std::vector<uint16_t> pngSamples(const PngImage& image);
std::vector<uint8_t> writePng(const PngImage& image);

// One chunk: length, type, data and the CRC over type and data.
std::vector<uint8_t> pngChunk(std::string_view type, std::span<const uint8_t> data);

// tRNS data: a grey key, an RGB key (16-bit samples) or palette alphas.
std::vector<uint8_t> pngGreyKey(uint16_t grey);
std::vector<uint8_t> pngRgbKey(uint16_t red, uint16_t green, uint16_t blue);

// The image as PNG bytes at zlib level `level` (0 to 9; others are taken as
// 1). Throws std::runtime_error when zlib fails.
std::vector<uint8_t> encodePng(const Image& image, int level = 1);
// The same written to a file (replaced whole: written beside it, then
// renamed); false with the reason in *error when it cannot be written.
bool writePngFile(const std::string& path, const Image& image, int level, std::string* error);

}  // namespace host
