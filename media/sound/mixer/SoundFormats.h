// The sound formats the mixer can play from a stream, by the codec nibble of
// an FLV audio message: PCM (0, 3), ADPCM (1), MP3 (2), Nellymoser (4, 5,
// 6), AAC (10) and Speex (11).
#pragma once

#include <cstdint>

inline bool isPlayableSoundFormat(int32_t codec)
{
    return (codec >= 0 && codec <= 6) || codec == 10 || codec == 11;
}
