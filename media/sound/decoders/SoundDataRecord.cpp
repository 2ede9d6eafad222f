/*
 * Sizes sound records: it sets a record's flags and sample count from a format word, and later
 * limits that count to what the bytes present can hold. clampSoundSampleCount measures the data
 * itself, so data, byteLength and flags must be set before it runs. setFormat works from the
 * format word and a length alone and never looks at the data. Both choose the case by the masked
 * format code, as does sampleRate, where some codecs override the rate bits.
 */
#include "media/sound/decoders/SoundDataRecord.h"

#include <cmath>

#include "media/sound/decoders/Mp3FrameHeader.h"

namespace {

constexpr int32_t kMp3HeaderBytes = 4;
// Nellymoser: 256 frames per 64-byte block.
constexpr double kNellyFramesPerByte = 4.0;

// The MP3 frames from data to its end, each frame's samples at the record's
// rate; a position where no header starts is passed one byte at a time.
double mp3Capacity(const SoundDataRecord& record)
{
    double frames = 0.0;
    const int64_t length = record.byteLength;
    int64_t position = 0;
    // Four bytes must remain for a header, so with 10 bytes in all the last position tried is 6.
    while (position + kMp3HeaderBytes <= length) {
        Mp3FrameInfo info;
        if (!parseMp3FrameHeader(record.data + position, &info)) {
            ++position;
            continue;
        }
        // Scaled to the record's rate: 1152 samples at 44100 Hz count as 576 in a 22050 Hz record.
        // The sum can therefore be fractional.
        frames += static_cast<double>(info.frameSamples) * record.rate() / info.sampleRate;
        position += info.frameBits / 8;
    }
    return frames;
}

}  // namespace

void clampSoundSampleCount(SoundDataRecord* record)
{
    const bool hasData = record->data && record->byteLength > 0;
    double capacity = 0.0;
    switch (record->flags & SoundDataRecord::kFormatMask) {
    case SoundDataRecord::kFormatPcmNative:
    case SoundDataRecord::kFormatPcmLittleEndian: {
        // For 16-bit stereo this is 4 bytes, so 4098 bytes hold 1024 frames and the integer
        // division drops the odd 2.
        const int32_t frameBytes = ((record->flags & SoundDataRecord::kFlag16Bit) ? 2 : 1) * record->channels();
        capacity = hasData ? static_cast<double>(record->byteLength / frameBytes) : 0.0;
        break;
    }
    case SoundDataRecord::kFormatAdpcm:
        if (hasData) {
            // The top two bits of the first byte select codes of 2 to 5 bits. At 4 bits, 1000
            // bytes give 2000 mono or 1000 stereo frames. The product is 64-bit because eight
            // times the length can pass the 32-bit range.
            const int64_t codeBits = (record->data[0] >> 6) + 2;
            capacity = static_cast<double>(8 * int64_t{record->byteLength} / codeBits / record->channels());
        }
        break;
    case SoundDataRecord::kFormatMp3:
        capacity = hasData ? mp3Capacity(*record) : 0.0;
        break;
    case SoundDataRecord::kFormatNelly16k:
    case SoundDataRecord::kFormatNelly8k:
    case SoundDataRecord::kFormatNelly:
        capacity = hasData ? kNellyFramesPerByte * record->byteLength : 0.0;
        break;
    default:
        // Formats that are not measured here get capacity 0 but keep their sampleCount.
        record->sampleCapacity = 0.0;
        return;
    }
    record->sampleCapacity = capacity;
    // The count is only ever lowered. A capacity of 1000.6 rounds to 1001.
    if (record->sampleCount > capacity)
        record->sampleCount = static_cast<int32_t>(std::floor(capacity + 0.5));
}

void SoundDataRecord::setFormat(int32_t formatWord, int32_t dataLength, bool reset, int32_t framesPerPacket,
                                int32_t rateKHz)
{
    if (reset)
        *this = initial();
    flags = formatWord;
    const int32_t rateIndex = (formatWord >> kRateShift) & 3;
    const int32_t shift = kRateShifts[rateIndex];
    switch (formatWord & kFormatMask) {
    case kFormatPcmNative:
    case kFormatPcmLittleEndian:
        if (dataLength > 0)
            sampleCount = dataLength / ((formatWord & kFlag16Bit) ? 2 : 1) / ((formatWord & kFlagStereo) ? 2 : 1);
        else
            sampleCount = 1024 >> shift;
        break;
    case kFormatAdpcm:
        sampleCount = 2048 >> shift;
        break;
    // These formats leave sampleCount as it was, or as the reset made it.
    case kFormatMp3:
    case kFormatAac:
        break;
    case kFormatNelly16k:
    case kFormatNelly8k:
    case kFormatNelly: {
        constexpr int32_t kBlockBytes = 64;
        constexpr int32_t kBlockSamples = 256;
        if (dataLength > 0) {
            // Dividing first counts whole blocks only: 100 bytes give one block, 256 samples.
            sampleCount = dataLength / kBlockBytes * kBlockSamples;
        } else if ((formatWord & kFormatMask) == kFormatNelly16k) {
            sampleCount = 768;
        } else if ((formatWord & kFormatMask) == kFormatNelly8k) {
            sampleCount = 256;
        } else {
            const int32_t rate = kRates[rateIndex];
            // A rate of 11025 lies above the first limit and gives 512; 22050 gives 1024 and 44100
            // gives 2048.
            sampleCount = rate <= 11000 ? 256 : rate <= 20000 ? 512 : rate > 40000 ? 2048 : 1024;
        }
        break;
    }
    case kFormatSpeex:
        sampleCount = framesPerPacket * (rateKHz <= 8 ? 160 : 320);
        break;
    default:
        sampleCount = 1024;
        break;
    }
}

int32_t SoundDataRecord::sampleRate() const
{
    switch (flags & kFormatMask) {
    case kFormatNelly8k:
        return 8000;
    case kFormatNelly16k:
    case kFormatSpeex:
        return 16000;
    default:
        return rate();
    }
}
