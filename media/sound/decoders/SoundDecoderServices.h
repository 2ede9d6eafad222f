// SoundDecoderServices: what the decoder factory asks of the core player,
// which is built above this layer. The core player may supply a decoder of
// its own for a format code (the script-generated samples of the API layer
// come this way); tests use fakes.
#pragma once

#include <cstdint>

class CSoundDecomp;

class SoundDecoderServices {
public:
    virtual ~SoundDecoderServices() = default;

    // A decoder the player makes itself for the whole format code
    // (flags & 0xfff0), or null to let the built-in decoders serve it.
    virtual CSoundDecomp* createPlatformSoundDecompressor(int32_t formatCode) = 0;
};
