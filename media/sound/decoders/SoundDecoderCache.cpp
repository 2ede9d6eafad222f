/*
 * Turns a format code into a family and hands out that family's single decoder. The slots own
 * their decoders, so a pointer from get stays valid only until destroyDecoders runs.
 */
#include "media/sound/decoders/SoundDecoderCache.h"

#include "media/sound/decoders/CSoundDecomp.h"
#include "media/sound/decoders/SoundDataRecord.h"
#include "media/sound/decoders/SoundDecoderFactory.h"

SoundDecoderCache::SoundDecoderCache(SoundDecoderServices* owner) : player(owner) {}

int SoundDecoderCache::familyOf(int32_t formatCode)
{
    switch (formatCode) {
    case SoundDataRecord::kFormatPcmNative:
    case SoundDataRecord::kFormatPcmLittleEndian:
        return kPcm;
    case SoundDataRecord::kFormatAdpcm:
        return kAdpcm;
    case SoundDataRecord::kFormatMp3:
        return kMp3;
    case SoundDataRecord::kFormatNelly16k:
    case SoundDataRecord::kFormatNelly8k:
    case SoundDataRecord::kFormatNelly:
        return kNelly;
    case SoundDataRecord::kFormatSpeex:
        return kSpeex;
    // Codes such as AAC end here, so get answers null without asking the factory.
    default:
        return -1;
    }
}

CSoundDecomp* SoundDecoderCache::get(int32_t formatCode, bool create)
{
    const int family = familyOf(formatCode);
    if (family < 0)
        return nullptr;
    // If the factory answers null the slot stays empty, and the next call with create set tries
    // again.
    if (!decoders[family] && create)
        decoders[family] = createSoundDecompressor(player, formatCode);
    return decoders[family];
}

void SoundDecoderCache::destroyDecoders()
{
    // Iterating by reference lets the loop null the slot itself, so a repeated call deletes
    // nothing twice.
    for (CSoundDecomp*& decoder : decoders) {
        delete decoder;
        decoder = nullptr;
    }
}

bool SoundDecoderCache::contains(const CSoundDecomp* decoder) const
{
    for (const CSoundDecomp* cached : decoders) {
        if (cached == decoder)
            return true;
    }
    return false;
}
