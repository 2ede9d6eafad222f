#include "media/sound/decoders/CPCMDecomp.h"

#include <algorithm>
#include <cstring>

#include "media/sound/decoders/SoundDataRecord.h"

void CPCMDecomp::initFormat(SoundDataRecord* bound, bool, bool)
{
    frameBytes = ((bound->flags & SoundDataRecord::kFlag16Bit) ? 2 : 1) * bound->channels();
    position = 0;
    totalFrames = bound->sampleCount;
}

int32_t CPCMDecomp::decompress(void* out, int32_t frames)
{
    int64_t n = std::max<int32_t>(frames, 0);
    if (totalFrames != 0)
        n = std::clamp<int64_t>(totalFrames - position, 0, n);
    if (!out) {
        position += n;
        return static_cast<int32_t>(n);
    }
    if (!data)
        return 0;
    // Only bytes inside data .. data + byteLength are read; frames past the
    // data are counted but leave out as it was.
    const int64_t offset = position * frameBytes;
    const int64_t available = int64_t{record->byteLength} - offset;
    const int64_t bytes = std::min(available, n * frameBytes);
    if (bytes > 0)
        std::memcpy(out, data + offset, static_cast<size_t>(bytes));
    position += n;
    return static_cast<int32_t>(n);
}
