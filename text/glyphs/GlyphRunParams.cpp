// The numbers one distance-field glyph is drawn with.
#include "text/glyphs/GlyphRunParams.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "text/glyphs/core/DFRender.h"
#include "text/services/tykUnicode.h"

namespace pellior {

namespace {

constexpr float kRendererPi = 3.141f;
constexpr float kFullOutline = 1024.0f;
constexpr int32_t kResolution = 72;
constexpr uint32_t kLightTextLimit = 20000;
constexpr uint32_t kLongestEmptyRun = 255;

bool hinted(int32_t gridFit)
{
    return gridFit == 1 || gridFit == 2;
}

uint32_t halfWord(const uint8_t* p)
{
    return uint32_t{p[0]} | uint32_t{p[1]} << 8;
}

}  // namespace

int32_t pelliorDegrees(float angle)
{
    const double degrees = double(angle) / double(kRendererPi) * 180.0;
    if (!std::isfinite(degrees) || std::fabs(degrees) > 1e9)
        return 1;  // no multiple of 90: neither snapped nor hinted
    return static_cast<int32_t>(std::lrint(degrees));
}

float pelliorOutlineSize(int32_t sizeQuarterPixels, int32_t gridFit, float angle, float scaleX, float scaleY)
{
    if (!hinted(gridFit))
        return kFullOutline;
    const int32_t degrees = pelliorDegrees(angle);
    if (degrees % 180 == 0)
        return float(sizeQuarterPixels) * scaleY / 4.0f;
    if (degrees % 90 == 0)
        return float(sizeQuarterPixels) * scaleX / 4.0f;
    return kFullOutline;
}

bool pelliorSnapPen(bool defineFont4, float angle, int32_t gridFit, float* x, float* y)
{
    const int32_t degrees = pelliorDegrees(angle);
    if (degrees % 90 != 0)
        return false;
    const bool upright = degrees % 180 == 0;
    auto quarter = [](float v) { return std::rint(4.0f * v) / 4.0f; };
    if (defineFont4 && !upright) {
        *x = gridFit != 0 ? std::rint(*x) : quarter(*x);
        *y = quarter(*y);
        return true;
    }
    if (defineFont4)
        *x = gridFit == 1 ? std::rint(8.0f * *x) / 8.0f : quarter(*x);
    else
        *x = gridFit == 1 ? std::rint(8.0f * *x + 4.0f) / 8.0f : std::rint(4.0f * *x + 2.0f) / 4.0f;
    *y = gridFit != 0 ? std::rint(*y) : quarter(*y);
    return true;
}

uint32_t pelliorColourType(uint32_t colour)
{
    const uint32_t red = (colour >> 16) & 0xFF;
    const uint32_t green = (colour >> 8) & 0xFF;
    const uint32_t blue = colour & 0xFF;
    return 30 * red + 59 * green + 11 * blue > kLightTextLimit ? 1 : 0;
}

void pelliorFillRunParams(DFRunParams* params, float x, float y, float sizePixels, float scaleX, float scaleY,
                          float angle, int32_t mode, int32_t gridFit, float inside, float outside,
                          int32_t governingVersion, int32_t movieVersion, uint32_t code)
{
    if (angle != 0.0f)
        gridFit = 0;
    if (gridFit == 1 && movieVersion > 9) {
        const uint32_t script = tyk::tykCharScript(code);
        if (script == tyk::tykScriptHani || script == tyk::tykScriptHira)
            gridFit = kDFHintGridFit;
    }
    params->penX = x;
    params->penY = y;
    params->size = sizePixels;
    params->resolution = kResolution;
    params->scaleX = scaleX;
    params->scaleY = scaleY;
    params->centreX = x;
    params->centreY = y;
    params->angle = angle;
    params->aaMode = mode;
    params->hintMode = gridFit;
    params->cutoff0 = outside;
    params->cutoff1 = inside;
    params->gamma = 1.0f;
    params->lcdFilter = governingVersion > 8 ? 1 : 0;
    params->lcdFilterAmount = governingVersion == 9 ? 1.0f : 0.5f;
}

void pelliorHashBytes(const uint8_t* bytes, size_t count, uint32_t* hash)
{
    uint32_t h = static_cast<uint32_t>(count);
    size_t i = 0;
    for (; count - i >= 4; i += 4) {
        h += halfWord(bytes + i);
        h ^= h << 16;
        h ^= halfWord(bytes + i + 2) << 11;
        h += h >> 11;
    }
    switch (count - i) {
    case 3:
        h += halfWord(bytes + i);
        h ^= h << 16;
        h ^= uint32_t{bytes[i + 2]} << 18;
        h += h >> 11;
        break;
    case 2:
        h += halfWord(bytes + i);
        h ^= h << 11;
        h += h >> 17;
        break;
    case 1:
        h += bytes[i];
        h ^= h << 10;
        h += h >> 1;
        break;
    default:
        break;
    }
    h ^= h << 3;
    h += h >> 5;
    h ^= h << 2;
    h += h >> 15;
    h ^= h << 10;
    *hash = h;
}

uint32_t pelliorKeyFixed(float v)
{
    const double scaled = std::rint(double(v) * 65536.0);
    if (!std::isfinite(scaled))
        return 0x80000000u;
    // Wraps the way a 32-bit word holds it.
    return static_cast<uint32_t>(static_cast<int64_t>(std::fmod(scaled, 4294967296.0)));
}

void pelliorMakeShapeKey(PelliorShapeKey* key, uint32_t fontHash, uint32_t code, float outlineSize)
{
    std::memset(key, 0, sizeof *key);
    key->words[0] = fontHash;
    key->words[1] = code;
    key->words[2] = pelliorKeyFixed(outlineSize);
    key->valid = 1;
}

void pelliorMakeImageKey(PelliorImageKey* key, const DFRunParams& params, uint32_t fontHash, uint32_t code,
                         float adjustedInside, float adjustedOutside, int32_t governingVersion, int32_t movieVersion)
{
    std::memset(key, 0, sizeof *key);
    key->words[0] = static_cast<uint32_t>(params.hintMode) | static_cast<uint32_t>(params.aaMode) << 8;
    key->words[1] = fontHash;
    key->words[2] = code;
    key->words[3] = (pelliorKeyFixed(params.penY) & 0xFFFF) | pelliorKeyFixed(params.penX) << 16;
    key->words[4] = pelliorKeyFixed(params.size);
    key->words[5] = pelliorKeyFixed(params.scaleX);
    key->words[6] = pelliorKeyFixed(params.scaleY);
    key->words[7] = pelliorKeyFixed(adjustedInside);
    key->words[8] = pelliorKeyFixed(adjustedOutside);
    key->words[9] = static_cast<uint32_t>(governingVersion) << 16 | (static_cast<uint32_t>(movieVersion) & 0xFFFF);
    key->valid = 1;
}

void pelliorMakeRasterKey(PelliorImageKey* key, bool snapRows, bool subPixel, uint32_t fontHash, uint32_t glyph,
                          int32_t tx, int32_t ty, const int32_t abcd[4], uint32_t colourClass,
                          int32_t governingVersion, int32_t movieVersion)
{
    std::memset(key, 0, sizeof *key);
    key->words[0] = 0x10000u | (snapRows ? 0x100u : 0u) | (subPixel ? 1u : 0u);
    key->words[1] = fontHash;
    key->words[2] = glyph;
    key->words[3] = (static_cast<uint32_t>(ty) & 0xFFFF) | static_cast<uint32_t>(tx) << 16;
    for (int32_t i = 0; i < 4; ++i)
        key->words[4 + i] = static_cast<uint32_t>(abcd[i]);
    key->words[8] = colourClass;
    key->words[9] = static_cast<uint32_t>(governingVersion) << 16 | (static_cast<uint32_t>(movieVersion) & 0xFFFF);
    key->valid = 1;
}

void pelliorMarkEmptyRuns(uint8_t* pixels, int32_t width, int32_t height)
{
    if (!pixels || width <= 0 || height <= 0)
        return;
    for (int32_t row = 0; row < height; ++row) {
        uint8_t* line = pixels + size_t(row) * size_t(width) * 4;
        uint32_t run = kLongestEmptyRun;
        for (int32_t x = width - 1; x >= 0; --x) {
            uint32_t word;
            std::memcpy(&word, line + size_t(x) * 4, sizeof word);
            if (word >> 24) {
                word &= 0x00FFFFFFu;
                run = 0;
            } else {
                word = (word & 0x00FFFFFFu) | run << 24;
                run = std::min(run + 1, kLongestEmptyRun);
            }
            std::memcpy(line + size_t(x) * 4, &word, sizeof word);
        }
    }
}

void pelliorFillLcdAlpha(DFImage* image)
{
    if (image && image->format != 0)
        pelliorMarkEmptyRuns(image->pixels, image->width, image->height);
}

void pelliorConvertGlyphPixels(Pellior*, const PelliorGlyphBitmap* bitmap, bool subPixel, const uint8_t* ramp,
                               DFImage* destination)
{
    if (!bitmap || !bitmap->pixels || !destination || (destination->format != 0) != subPixel)
        return;
    const int64_t sourceBytes = subPixel ? 3 : 1;
    if (bitmap->width <= 0 || bitmap->height <= 0 || int64_t{bitmap->rowBytes} < bitmap->width * sourceBytes)
        return;
    const int32_t width = std::min<int32_t>(bitmap->width, destination->width);
    const int32_t height = std::min<int32_t>(bitmap->height, destination->height);
    // The bitmap's rows run down from the glyph's top, the image's up from
    // its bottom: bitmap row y is image row (image height - 1 - y).
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* from = bitmap->pixels + size_t(y) * size_t(bitmap->rowBytes);
        const size_t row = size_t(destination->height - 1 - y);
        if (!subPixel) {
            uint8_t* to = destination->pixels + row * destination->width;
            for (int32_t x = 0; x < width; ++x)
                to[x] = ramp ? ramp[from[x]] : from[x];
            continue;
        }
        uint8_t* to = destination->pixels + row * destination->width * 4;
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* p = from + size_t(x) * 3;
            const uint32_t blue = p[0], green = p[1], red = p[2];
            const uint32_t alpha = (red | green | blue) ? 0xFFu : 0u;
            const uint32_t word = alpha << 24 | red << 16 | green << 8 | blue;
            std::memcpy(to + size_t(x) * 4, &word, sizeof word);
        }
    }
}

}  // namespace pellior
