#include "tests/support/sound/SoundTestPlayer.h"

#include <algorithm>

#include "media/sound/decoders/CSoundDecomp.h"
#include "media/sound/live/CoreSpeaker.h"
#include "media/sound/mixer/CSoundChannel.h"
#include "player/foundation/platform/WKMessage.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "player/swf/SoundInfo.h"
#include "player/swf/SoundStreamState.h"

namespace soundtest {

namespace {

// The sound character whose record this is, in the timeline's movie.
SCharacter* characterOfRecord(ScriptThread* timeline, SoundDataRecord* record)
{
    ScriptPlayer* movie = timeline ? static_cast<ScriptPlayer*>(timeline->m_movie) : nullptr;
    if (!movie)
        return nullptr;
    for (uint32_t id = 0; id <= 0xFFFF; ++id) {
        SCharacter* character = CharacterDictionary::find(movie, static_cast<uint16_t>(id));
        if (character && character->m_type == SCharacter::kSound && &character->u.sound == record)
            return character;
    }
    return nullptr;
}

}  // namespace

SoundTestPlayer::SoundTestPlayer(Krgc::GC* gc, PlatformSoundMix* mixer, FakeSoundGlobals* globals)
    : TestSwfPlayer(gc), sound(gc), mixer(mixer), m_globals(globals)
{
}

SoundTestPlayer::~SoundTestPlayer() noexcept(false)
{
    mixer->stopAllOf(&sound);
    sound.drainCompletions();
}

int32_t SoundTestPlayer::playTimelineAudio(ScriptThread* timeline, CoreSpeaker** speaker, WKMessage* message,
                                           const void* source)
{
    if (*speaker && (!message || (*speaker)->streamSource() != source)) {
        delete *speaker;
        *speaker = nullptr;
    }
    if (!message)
        return 0;
    if (!*speaker) {
        *speaker = new CoreSpeaker(&sound, source);
        ++liveSpeakersMade;
    }
    ++liveMessages;
    return (*speaker)->pushMessage(message, timeline, nullptr);
}

bool SoundTestPlayer::streamSoundFeed(CSoundChannel* channel)
{
    ScriptThread* timeline = channel->streamTimeline;
    return timeline && timeline->fetchStreamBlocks() != 0;
}

void SoundTestPlayer::repointMixerChannels(ScriptThread* from, ScriptThread* to)
{
    for (CSoundChannel* channel = mixer->channels; channel; channel = channel->next) {
        if (channel->transformTimeline == from)
            channel->transformTimeline = to;
    }
}

void SoundTestPlayer::syncWithMixer()
{
    m_globals->lock.enter();
    m_globals->lock.leave();
}

void SoundTestPlayer::enterMixerLock()
{
    m_globals->lock.enter();
}

void SoundTestPlayer::leaveMixerLock()
{
    m_globals->lock.leave();
}

void SoundTestPlayer::stopCharacterSound(SCharacter* character)
{
    mixer->stopRecord(&character->u.sound);
}

CSoundChannel* SoundTestPlayer::createSoundChannel(SecurityContext* owner)
{
    sound.root = rootMovie();
    CSoundChannel* channel = new CSoundChannel(&sound, owner);
    channel->retain();
    return channel;
}

void SoundTestPlayer::retainSoundChannel(CSoundChannel* channel)
{
    channel->retain();
}

void SoundTestPlayer::releaseSoundChannel(CSoundChannel* channel)
{
    channel->release();
}

void SoundTestPlayer::removeChannelFromMixer(CSoundChannel* channel)
{
    channel->removeFromMixer();
}

void SoundTestPlayer::setChannelSampleCount(CSoundChannel* channel, int32_t samples)
{
    // The stream's position starts at the timeline's current frame, which
    // the SWF layer gives in 44.1 kHz samples.
    channel->committedFrames = samples;
}

// The test player's display nodes are stand-ins, not display objects, so its
// channels name no transform timeline (whose node walk would read them):
// they take the player's transform.
void SoundTestPlayer::setChannelStream(CSoundChannel* channel, ScriptThread* timeline)
{
    channel->streamTimeline = timeline;
    channel->ownerKey = timeline;
    SoundStreamState* state = timeline->getSoundStreamState();
    channel->sound = &state->m_record;
    channel->feed = &SoundTestPlayer::streamSoundFeed;
}

int32_t SoundTestPlayer::addChannelToMixer(CSoundChannel* channel, int version)
{
    return mixer->addChannel(channel, version) ? 0 : 1;
}

void SoundTestPlayer::setChannelSound(CSoundChannel* channel, SoundDataRecord* record, ScriptThread* timeline)
{
    channel->sound = record;
    channel->ownerKey = timeline;
    channel->character = characterOfRecord(timeline, record);
}

void SoundTestPlayer::setChannelTransform(CSoundChannel* channel, SoundXform* value)
{
    channel->setTransform(*value);
}

void SoundTestPlayer::applySoundInfo(CSoundChannel* channel, const SoundInfo& info)
{
    TestSwfPlayer::applySoundInfo(channel, info);
    channel->syncFlags = info.syncFlags;
    channel->inPoint44 = info.hasInPoint ? CSoundChannel::pointFromSoundInfo(info.inPoint) : 0;
    channel->outPoint44 = info.hasOutPoint ? CSoundChannel::pointFromSoundInfo(info.outPoint) : CSoundChannel::kNoOutPoint;
    channel->loopsLeft = info.hasLoops ? info.loopCount : 0;
    channel->envelope.count = std::min<int32_t>(info.envelopeCount, SoundEnvelope::kMaxPoints);
    for (int32_t i = 0; i < channel->envelope.count; ++i) {
        channel->envelope.points[i] = {info.envelope[i].pos44, info.envelope[i].leftLevel,
                                       info.envelope[i].rightLevel};
    }
}

void SoundTestPlayer::setChannelBlock(CSoundChannel* channel, int32_t sampleCount, int32_t seekSamples, bool mp3)
{
    channel->queuedFrames = sampleCount;
    if (mp3) {
        channel->seekSamples = seekSamples;
        channel->seekPending = 1;
    }
}

bool SoundTestPlayer::channelHasTransform(CSoundChannel* channel)
{
    return channel->transform != nullptr;
}

bool SoundTestPlayer::setupChannelDecoder(CSoundChannel* channel, SoundDataRecord* record, bool started, bool internal)
{
    if (!channel->decoder)
        return false;
    channel->decoder->setup(record, started, internal);
    return true;
}

void SoundTestPlayer::resetChannelDecodePosition(CSoundChannel* channel)
{
    channel->queuedFrames = 0;
}

// The MP3 start adjustment of a stream is not played here: no samples are
// left to skip, so the SWF layer asks for none.
int32_t SoundTestPlayer::channelSkipSamples(CSoundChannel*)
{
    return 0;
}

void SoundTestPlayer::setChannelSkipSamples(CSoundChannel* channel, int32_t samples)
{
    channel->seekSamples = samples;
}

int32_t SoundTestPlayer::channelBlockSamples(CSoundChannel* channel)
{
    return std::max(channel->queuedFrames, 0);
}

void SoundTestPlayer::skipChannelOutput(CSoundChannel* channel, int32_t samples)
{
    if (channel->decoder && samples > 0)
        channel->decoder->decompress(nullptr, samples);
}

}  // namespace soundtest
