/*
 * Carries the sound requests of a test player to real channels and a real mixer. Timeline sounds
 * go through the timelinesound helpers or straight to the channel, and the mixer is asked to add,
 * repoint or stop channels. Live audio takes a path of its own, from a message into a CoreSpeaker
 * kept in the caller's pointer. Channels and speakers are made over `sound`, which therefore has
 * to be there as long as they use it.
 */
#include "tests/support/sound/SoundTestPlayer.h"

#include <algorithm>

#include "media/sound/decoders/CSoundDecomp.h"
#include "media/sound/live/CoreSpeaker.h"
#include "media/sound/mixer/CSoundChannel.h"
#include "media/sound/mixer/TimelineSoundChannels.h"
#include "player/foundation/platform/WKMessage.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "player/swf/SoundInfo.h"
#include "player/swf/SoundStreamState.h"

namespace soundtest {

SoundTestPlayer::SoundTestPlayer(Krgc::GC* gc, PlatformSoundMix* mixer, FakeSoundGlobals* globals)
    : TestSwfPlayer(gc), sound(gc), mixer(mixer), m_globals(globals)
{
}

SoundTestPlayer::~SoundTestPlayer() noexcept(false)
{
    // Members are destroyed after this body, so `sound` still exists while the mixer lets go of
    // its channels. The drain comes second, so that completions left by the stop are covered too.
    mixer->stopAllOf(&sound);
    sound.drainCompletions();
}

// The caller's pointer holds the state between calls. Messages from source A share one speaker;
// the first message from source B deletes it and makes another, so liveSpeakersMade goes from 1 to
// 2. The result is that of pushMessage, or 0 for a null message.
int32_t SoundTestPlayer::playTimelineAudio(ScriptThread* timeline, CoreSpeaker** speaker, WKMessage* message,
                                           const void* source)
{
    if (*speaker && (!message || (*speaker)->streamSource() != source)) {
        delete *speaker;
        *speaker = nullptr;
    }
    // By now a null message has deleted the speaker, if there was one. It is not counted in
    // liveMessages.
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
    return timelinesound::feedStream(channel);
}

void SoundTestPlayer::repointMixerChannels(ScriptThread* from, ScriptThread* to)
{
    timelinesound::repointChannels(mixer, from, to);
}

void SoundTestPlayer::syncWithMixer()
{
    // Taking the lock and leaving it at once changes nothing, but the call returns only after
    // another thread that held the lock has left it.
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
    // The root is set anew for each channel, because the root movie is loaded after this player is
    // constructed.
    sound.root = rootMovie();
    return timelinesound::newChannel(&sound, owner);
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
    timelinesound::setStartPosition(channel, samples);
}

// The test player's display nodes are stand-ins, not display objects, so its
// channels name no transform timeline (whose node walk would read them):
// they take the player's transform.
void SoundTestPlayer::setChannelStream(CSoundChannel* channel, ScriptThread* timeline)
{
    timelinesound::attachStream(channel, timeline, false);
}

int32_t SoundTestPlayer::addChannelToMixer(CSoundChannel* channel, int version)
{
    // The mixer answers true for success, while this service returns 0 for success and 1 for
    // failure.
    return mixer->addChannel(channel, version) ? 0 : 1;
}

void SoundTestPlayer::setChannelSound(CSoundChannel* channel, SoundDataRecord* record, ScriptThread* timeline)
{
    // The false has the reason given at setChannelStream: no transform timeline for the channel.
    timelinesound::attachSound(channel, record, timeline, false);
}

void SoundTestPlayer::setChannelSoundObject(CSoundChannel* channel, ScriptObjectHandle* soundObject)
{
    channel->classicSound = soundObject;
}

void SoundTestPlayer::setChannelTransform(CSoundChannel* channel, SoundXform* value)
{
    channel->setTransform(*value);
}

void SoundTestPlayer::applySoundInfo(CSoundChannel* channel, const SoundInfo& info)
{
    // The base class gets the info first, then the real channel gets the same info.
    TestSwfPlayer::applySoundInfo(channel, info);
    timelinesound::applySoundInfo(channel, info);
}

void SoundTestPlayer::setChannelBlock(CSoundChannel* channel, int32_t sampleCount, int32_t seekSamples, bool mp3)
{
    timelinesound::setBlock(channel, sampleCount, seekSamples, mp3);
}

bool SoundTestPlayer::channelHasTransform(CSoundChannel* channel)
{
    return channel->transform != nullptr;
}

bool SoundTestPlayer::setupChannelDecoder(CSoundChannel* channel, SoundDataRecord* record, bool started, bool internal)
{
    return timelinesound::setupDecoder(channel, record, started, internal);
}

void SoundTestPlayer::resetChannelDecodePosition(CSoundChannel* channel)
{
    timelinesound::resetDecodePosition(channel);
}

// The MP3 start adjustment of a stream is not played here: no samples are
// left to skip, so the SWF layer asks for none.
int32_t SoundTestPlayer::channelSkipSamples(CSoundChannel*)
{
    return 0;
}

void SoundTestPlayer::setChannelSkipSamples(CSoundChannel* channel, int32_t samples)
{
    // Written straight to the channel. channelSkipSamples does not read it back and keeps
    // answering 0.
    channel->seekSamples = samples;
}

int32_t SoundTestPlayer::channelBlockSamples(CSoundChannel* channel)
{
    return timelinesound::blockSamples(channel);
}

void SoundTestPlayer::skipChannelOutput(CSoundChannel* channel, int32_t samples)
{
    timelinesound::skipOutput(channel, samples);
}

}  // namespace soundtest
