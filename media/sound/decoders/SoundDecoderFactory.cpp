/*
 * Chooses and allocates the decoder for a format code. The player's own offer is tried first and
 * the built-in switch serves as the fallback. The only shared state is the installed maker for
 * script-generated samples, which is held in an atomic pointer. The caller receives a plain
 * pointer, or null when nothing serves the code.
 */
#include "media/sound/decoders/SoundDecoderFactory.h"

#include "media/sound/decoders/CAdpcmDecomp.h"
#include "media/sound/decoders/CMp3Decomp.h"
#include "media/sound/decoders/CNellyDecomp.h"
#include "media/sound/decoders/CPCMDecomp.h"
#include "media/sound/decoders/CSpeexDecomp.h"
#include "media/sound/decoders/SoundDataRecord.h"
#include "media/sound/decoders/SoundDecoderServices.h"

#include <atomic>

namespace {

std::atomic<ScriptSoundDecoderMaker> scriptSoundDecoderMaker{nullptr};

}  // namespace

void setScriptSoundDecoderMaker(ScriptSoundDecoderMaker maker)
{
    // The release store pairs with the acquire load below: whatever the installing thread wrote
    // before this call is visible to a thread that then calls the maker.
    scriptSoundDecoderMaker.store(maker, std::memory_order_release);
}

CSoundDecomp* createBuiltInSoundDecoder(FormatCode formatCode)
{
    switch (formatCode) {
    case SoundDataRecord::kFormatScript:
        // The pointer is loaded once into a local, so the null test and the call use the same
        // maker even if another is installed meanwhile.
        if (ScriptSoundDecoderMaker maker = scriptSoundDecoderMaker.load(std::memory_order_acquire))
            return maker();
        return nullptr;
    case SoundDataRecord::kFormatPcmNative:
    case SoundDataRecord::kFormatPcmLittleEndian:
        return new CPCMDecomp();
    case SoundDataRecord::kFormatAdpcm:
        return new CAdpcmDecomp();
    case SoundDataRecord::kFormatMp3:
        return new CMp3Decomp();
    case SoundDataRecord::kFormatNelly16k:
    case SoundDataRecord::kFormatNelly8k:
    case SoundDataRecord::kFormatNelly:
        return new CNellyDecomp();
    case SoundDataRecord::kFormatSpeex:
        return new CSpeexDecomp();
    default:
        return nullptr;
    }
}

CSoundDecomp* createSoundDecompressor(SoundDecoderServices* player, FormatCode formatCode)
{
    // A null player is allowed and goes straight to the built-in decoders.
    if (player) {
        if (CSoundDecomp* own = player->createPlatformSoundDecompressor(formatCode))
            return own;
    }
    return createBuiltInSoundDecoder(formatCode);
}

bool isKnownSoundFormat(int32_t flags)
{
    // The mask drops the rate, size and channel bits, so full flags may be passed as well as a
    // bare code.
    switch (flags & SoundDataRecord::kFormatMask) {
    case SoundDataRecord::kFormatPcmNative:
    case SoundDataRecord::kFormatAdpcm:
    case SoundDataRecord::kFormatMp3:
    case SoundDataRecord::kFormatPcmLittleEndian:
    case SoundDataRecord::kFormatNelly16k:
    case SoundDataRecord::kFormatNelly8k:
    case SoundDataRecord::kFormatNelly:
    case SoundDataRecord::kFormatAac:
    case SoundDataRecord::kFormatSpeex:
        return true;
    default:
        return false;
    }
}
