// SoundDecoderCache: one decoder per format family for the audio of one
// stream (PCM, ADPCM, MP3, Nellymoser, Speex), each made on first need
// through the player's factory for the first code asked for; one
// Nellymoser decoder serves all three Nellymoser codes.
#pragma once

#include <cstdint>

class CSoundDecomp;
class SoundDecoderServices;

class SoundDecoderCache {
public:
    explicit SoundDecoderCache(SoundDecoderServices* player);

    // The family's decoder for the code, made first when the slot is empty
    // and create is set; null for codes outside the families.
    CSoundDecomp* get(int32_t formatCode, bool create);
    // Deletes every cached decoder; the cache is not used afterwards.
    void destroyDecoders();
    bool contains(const CSoundDecomp* decoder) const;

private:
    enum Family { kPcm, kAdpcm, kMp3, kNelly, kSpeex, kFamilyCount };
    static int familyOf(int32_t formatCode);

    SoundDecoderServices* player;
    CSoundDecomp* decoders[kFamilyCount] = {};
};
