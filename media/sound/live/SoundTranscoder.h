// SoundTranscoder: turns Nellymoser 8 and 16 kHz and Speex messages into
// uncompressed 16-bit mono messages at 11025 or 22050 Hz, for a device that
// cannot play those rates. Every other message passes unchanged.
#pragma once

#include <cstdint>

#include "media/sound/decoders/SoundDataRecord.h"

class CSoundDecomp;
class SoundDecoderServices;
class WKMessage;

class SoundTranscoder {
public:
    explicit SoundTranscoder(SoundDecoderServices* player);
    ~SoundTranscoder();
    SoundTranscoder(const SoundTranscoder&) = delete;
    SoundTranscoder& operator=(const SoundTranscoder&) = delete;

    // Takes the message; answers it, or the transcoded message that
    // replaced it (the input is then deleted).
    WKMessage* transcode(WKMessage* message);

    int32_t decoderCodec() const { return decoder ? codec : -1; }

private:
    SoundDecoderServices* player;
    CSoundDecomp* decoder = nullptr;
    int32_t codec = 0;
    SoundDataRecord record = SoundDataRecord::initial();
};

// Stretches n samples to m (> n) in place by linear interpolation: the last
// output is the last input, samples 0 and 1 stay, the rest interpolate.
// Nothing for m <= n.
void resampleLinear(int16_t* samples, int32_t n, int32_t m);
