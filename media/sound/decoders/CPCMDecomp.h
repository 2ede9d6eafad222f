// CPCMDecomp: uncompressed sound (format codes 0x00 and 0x30, decoded alike
// on this little-endian host), copied unchanged at the record's sample width.
#pragma once

#include "media/sound/decoders/CSoundDecomp.h"

class CPCMDecomp : public CSoundDecomp {
public:
    int32_t decompress(void* out, int32_t frames) override;
    void initFormat(SoundDataRecord* record, bool reset, bool computeLength) override;

    int64_t framePosition() const { return position; }

private:
    // Frames passed so far; 64-bit, as skips of a record without a total
    // are not bounded by its data.
    int64_t position = 0;
    int32_t totalFrames = 0;
    int32_t frameBytes = 0;
};
