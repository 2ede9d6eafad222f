/*
 * Fills in the fields of a mixer channel so that it plays a timeline's sound. A channel from
 * newChannel is given its source by attachSound or attachStream; the latter also installs
 * feedStream, through which the channel asks its timeline for more blocks. setBlock then records
 * each block's length in queuedFrames, which blockSamples reads and resetDecodePosition clears.
 * The channel holds plain pointers to timelines and records, so these must stay alive while it
 * uses them.
 */
#include "media/sound/mixer/TimelineSoundChannels.h"

#include <algorithm>

#include "media/sound/decoders/CSoundDecomp.h"
#include "media/sound/mixer/CSoundChannel.h"
#include "media/sound/mixer/CoreSoundMix.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "player/swf/SoundInfo.h"
#include "player/swf/SoundStreamState.h"

namespace timelinesound {

void repointChannels(CoreSoundMix* mixer, ScriptThread* from, ScriptThread* to)
{
    if (!mixer)
        return;
    // Only transformTimeline moves; streamTimeline and ownerKey keep their values.
    for (CSoundChannel* channel = mixer->channels; channel; channel = channel->next) {
        if (channel->transformTimeline == from)
            channel->transformTimeline = to;
    }
}

CSoundChannel* newChannel(SoundPlayerServices* player, SecurityContext* owner)
{
    CSoundChannel* channel = new CSoundChannel(player, owner);
    channel->retain();
    return channel;
}

void setStartPosition(CSoundChannel* channel, int32_t samples44)
{
    channel->committedFrames = samples44;
}

void attachStream(CSoundChannel* channel, ScriptThread* timeline, bool followTransform)
{
    channel->streamTimeline = timeline;
    channel->ownerKey = timeline;
    if (followTransform)
        channel->transformTimeline = timeline;
    // sound points into the timeline's own stream state, not at a copy. The timeline must be
    // non-null and have a stream state here.
    SoundStreamState* state = timeline->getSoundStreamState();
    channel->sound = &state->m_record;
    channel->feed = &feedStream;
}

SCharacter* characterOfRecord(ScriptThread* timeline, const SoundDataRecord* record)
{
    ScriptPlayer* movie = timeline ? static_cast<ScriptPlayer*>(timeline->m_movie) : nullptr;
    if (!movie || !record)
        return nullptr;
    // The live chains only: a retired record plays no new sound.
    for (int chain = 0; chain < CharacterDictionary::kBuckets; ++chain) {
        // The match is by address, since the record is embedded in its character: a copy with
        // equal contents finds nothing. That is why every chain is walked.
        for (SCharacter* character = movie->m_dictionary.heads[chain]; character; character = character->m_next) {
            if (character->m_type == SCharacter::kSound && &character->u.sound == record)
                return character;
        }
    }
    return nullptr;
}

void attachSound(CSoundChannel* channel, SoundDataRecord* record, ScriptThread* timeline, bool followTransform)
{
    channel->sound = record;
    channel->ownerKey = timeline;
    if (followTransform)
        channel->transformTimeline = timeline;
    channel->character = characterOfRecord(timeline, record);
}

void applySoundInfo(CSoundChannel* channel, const SoundInfo& info)
{
    channel->syncFlags = info.syncFlags;
    // Every field is written even when the record lacks it, so nothing from an earlier record
    // stays: no in point means 0, no out point means kNoOutPoint.
    channel->inPoint44 = info.hasInPoint ? CSoundChannel::pointFromSoundInfo(info.inPoint) : 0;
    channel->outPoint44 = info.hasOutPoint ? CSoundChannel::pointFromSoundInfo(info.outPoint) : CSoundChannel::kNoOutPoint;
    channel->loopsLeft = info.hasLoops ? info.loopCount : 0;
    // Points beyond the channel's fixed array are dropped and the envelope ends at the last one
    // kept.
    channel->envelope.count = std::min<int32_t>(info.envelopeCount, SoundEnvelope::kMaxPoints);
    for (int32_t i = 0; i < channel->envelope.count; ++i) {
        channel->envelope.points[i] = {info.envelope[i].pos44, info.envelope[i].leftLevel,
                                       info.envelope[i].rightLevel};
    }
}

void setBlock(CSoundChannel* channel, int32_t sampleCount, int32_t seekSamples, bool mp3)
{
    // Replaces the previous count instead of adding to it. A block that is not MP3 leaves an
    // earlier pending seek as it was.
    channel->queuedFrames = sampleCount;
    if (mp3) {
        channel->seekSamples = seekSamples;
        channel->seekPending = 1;
    }
}

bool setupDecoder(CSoundChannel* channel, SoundDataRecord* record, bool started, bool internal)
{
    if (!channel->decoder)
        return false;
    channel->decoder->setup(record, started, internal);
    return true;
}

void resetDecodePosition(CSoundChannel* channel)
{
    channel->queuedFrames = 0;
}

int32_t blockSamples(CSoundChannel* channel)
{
    // A negative count reads as an empty block.
    return std::max(channel->queuedFrames, 0);
}

void skipOutput(CSoundChannel* channel, int32_t samples)
{
    if (channel->decoder && samples > 0)
        channel->decoder->decompress(nullptr, samples);
}

bool feedStream(CSoundChannel* channel)
{
    ScriptThread* timeline = channel->streamTimeline;
    // A channel without a stream timeline reports that nothing was delivered.
    return timeline && timeline->fetchStreamBlocks() != 0;
}

}  // namespace timelinesound
