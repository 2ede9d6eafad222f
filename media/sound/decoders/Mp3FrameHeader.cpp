/*
 * Checks the four bytes of one MPEG audio frame header and derives the frame's size, sample count
 * and duration from constant tables. The result is cleared before the first check, and reserved or
 * free-format values are turned away before their bits index a table. No state survives a call.
 */
#include "media/sound/decoders/Mp3FrameHeader.h"

namespace {

// Bits per second by row: MPEG-1 layers I, II, III, then the low sampling
// frequencies' layer I and layers II and III. Index 0 (free format) is
// never used.
constexpr int32_t kBitrates[5][15] = {
    {0, 32000, 64000, 96000, 128000, 160000, 192000, 224000, 256000, 288000, 320000, 352000, 384000, 416000,
     448000},
    {0, 32000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 160000, 192000, 224000, 256000, 320000, 384000},
    {0, 32000, 40000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 160000, 192000, 224000, 256000, 320000},
    {0, 32000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 144000, 160000, 176000, 192000, 224000, 256000},
    {0, 8000, 16000, 24000, 32000, 40000, 48000, 56000, 64000, 80000, 96000, 112000, 128000, 144000, 160000},
};
constexpr int32_t kMpeg1Rates[3] = {44100, 48000, 32000};
// Samples per frame by version (MPEG-1, 2, 2.5) and layer (I, II, III).
constexpr int32_t kFrameSamples[3][3] = {{384, 1152, 1152}, {384, 1152, 576}, {384, 1152, 576}};

constexpr int kLayer1 = 0;
constexpr int kLayer2 = 1;
constexpr int kLayer3 = 2;

}  // namespace

bool parseMp3FrameHeader(const uint8_t* header, Mp3FrameInfo* info)
{
    info->frameBits = 0;
    info->frameSamples = 0;
    info->version = 0;
    info->sampleRateIndex = 0;
    info->channels = 0;
    info->durationMs = 0.0f;
    if (header[0] != 0xFF || (header[1] & 0xE0) != 0xE0)
        return false;
    const int versionBits = (header[1] >> 3) & 3;
    const int layerBits = (header[1] >> 1) & 3;
    if (layerBits == 0 || versionBits == 1)
        return false;
    const int bitrateIndex = header[2] >> 4;
    const int rateIndex = (header[2] >> 2) & 3;
    if (bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return false;
    // Version bits 11 MPEG-1, 10 MPEG-2, 00 MPEG-2.5; layer bits 11 I, 10 II, 01 III.
    const int version = versionBits == 3 ? 0 : versionBits == 2 ? 1 : 2;
    const int layer = 3 - layerBits;
    const int row = version == 0 ? layer : layer == kLayer1 ? 3 : 4;
    const int64_t bitrate = kBitrates[row][bitrateIndex];
    // Each version step halves the rate: index 0 gives 44100, 22050 or 11025.
    const int32_t sampleRate = kMpeg1Rates[rateIndex] >> version;
    const int64_t padding = (header[2] >> 1) & 1;
    int64_t frameBytes;
    if (layer == kLayer1)
        frameBytes = (12 * bitrate / sampleRate + padding) * 4;
    else if (layer == kLayer2 || version == 0)
        frameBytes = 144 * bitrate / sampleRate + padding;
    else
        frameBytes = 72 * bitrate / sampleRate + padding;
    static_assert(kLayer3 == 2);

    info->frameBits = static_cast<int32_t>(frameBytes * 8);
    info->frameSamples = kFrameSamples[version][layer];
    info->version = version;
    info->sampleRateIndex = rateIndex;
    info->sampleRate = sampleRate;
    info->channels = (header[3] >> 6) == 3 ? 1 : 2;
    info->durationMs = static_cast<float>(info->frameSamples) * 1000.0f / static_cast<float>(sampleRate);
    return true;
}
