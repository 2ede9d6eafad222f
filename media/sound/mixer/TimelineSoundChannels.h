// TimelineSoundChannels: what the SWF timelines' sound lines do to a mixer
// channel, for any player that answers them (the core player, and test
// players that play through the real mixer): event sounds started by
// StartSound tags with their SOUNDINFO, streaming sounds fed block by block
// from their timeline.
#pragma once

#include <cstdint>

class CSoundChannel;
class CoreSoundMix;
class ScriptThread;
class SecurityContext;
class SoundPlayerServices;
struct SCharacter;
struct SoundDataRecord;
struct SoundInfo;

namespace timelinesound {

// Every mixer channel whose transform follows `from` follows `to` instead
// (null: the player's own transform). Called on the main thread.
void repointChannels(CoreSoundMix* mixer, ScriptThread* from, ScriptThread* to);
// A new channel of the player with one reference, owned by the context.
CSoundChannel* newChannel(SoundPlayerServices* player, SecurityContext* owner);
// The stream's start position, in 44.1 kHz samples.
void setStartPosition(CSoundChannel* channel, int32_t samples44);
// The channel plays the timeline's streaming sound, fed by the timeline.
// With followTransform the channel also takes the sound transforms of the
// timeline's clip and its parents (a player whose timelines have real
// display nodes); without, the player's transform alone.
void attachStream(CSoundChannel* channel, ScriptThread* timeline, bool followTransform);
// The channel plays a DefineSound record the timeline started.
void attachSound(CSoundChannel* channel, SoundDataRecord* record, ScriptThread* timeline, bool followTransform);
// What a SOUNDINFO record says: sync flags, in and out points, loops and
// the envelope.
void applySoundInfo(CSoundChannel* channel, const SoundInfo& info);
// The next stream block's sample count, and for an MP3 block its seek.
void setBlock(CSoundChannel* channel, int32_t sampleCount, int32_t seekSamples, bool mp3);
// The channel's decoder set up for the record; false without a decoder.
bool setupDecoder(CSoundChannel* channel, SoundDataRecord* record, bool started, bool internal);
void resetDecodePosition(CSoundChannel* channel);
int32_t blockSamples(CSoundChannel* channel);
// Decodes and drops that many samples of the channel's output.
void skipOutput(CSoundChannel* channel, int32_t samples);
// The stream feeder: the timeline's next frame of blocks goes to the
// channel; false when nothing could be delivered now.
bool feedStream(CSoundChannel* channel);
// The character of the timeline's movie whose record this is (null: none).
SCharacter* characterOfRecord(ScriptThread* timeline, const SoundDataRecord* record);

}  // namespace timelinesound
