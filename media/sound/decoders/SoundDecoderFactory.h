// The decoder factory: every decoder of the system is made through
// createSoundDecompressor, which lets the core player supply a decoder of its
// own first and otherwise makes a built-in one. Codes are whole format codes
// (flags & 0xfff0), not the SWF four-bit format.
#pragma once

#include "media/sound/decoders/SoundDataRecord.h"

class CSoundDecomp;
class SoundDecoderServices;

// A new built-in decoder for the code: uncompressed (0x00, 0x30), SWF ADPCM
// (0x10), MP3 (0x20), Nellymoser (0x40, 0x50, 0x60) and Speex (0xb0); null
// for every other code. AAC (0xa0) has no decoder, and script-generated
// samples (0x100) are made by the maker the API layer installs.
CSoundDecomp* createBuiltInSoundDecoder(FormatCode formatCode);

// The maker of the decoder of script-generated samples (0x100), which the
// API layer above installs; until it does, that code has no decoder.
using ScriptSoundDecoderMaker = CSoundDecomp* (*)();
void setScriptSoundDecoderMaker(ScriptSoundDecoderMaker maker);

// The player's own decoder for the code when it supplies one, else the
// built-in decoder.
CSoundDecomp* createSoundDecompressor(SoundDecoderServices* player, FormatCode formatCode);

// True for the format codes a stream may carry: 0x00, 0x10, 0x20, 0x30,
// 0x40, 0x50, 0x60, 0xa0 (AAC, known but without a decoder) and 0xb0.
bool isKnownSoundFormat(int32_t flags);
