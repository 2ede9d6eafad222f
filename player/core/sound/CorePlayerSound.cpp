// The core player's side of the process's sound mixer: the services its
// channels ask of the player (SoundPlayerServices), the timelines' sound
// lines that make and feed the channels (event sounds from StartSound tags,
// streaming sounds fed block by block), and what the tick does with sound —
// the mixer serviced on each play step, the first playing stream setting
// the frames due, streaming timelines following their sound, completions
// delivered, the player's channels paused, resumed and stopped.
#include "api/events/EventDispatcherObject.h"
#include "host/audio/AudioOutput.h"
#include "media/sound/mixer/CSoundChannel.h"
#include "media/sound/mixer/PlatformSoundMix.h"
#include "media/sound/mixer/SoundPlayerServices.h"
#include "media/sound/mixer/SoundScriptChannel.h"
#include "media/sound/mixer/TimelineSoundChannels.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/classic/ClassicSound.h"

#include "media/sound/live/CoreMicrophoneManager.h"
#include "player/core/tick/MediaTiming.h"
#include "player/core/globals/SettingsManager.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/classic/model/ScriptObjectHandle.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityDomain.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"
#include "player/swf/SoundStreamState.h"
#include "vm/core/ElapsedClock.h"

#include <algorithm>

// What the mixer and the channels ask of the player. Lines marked "audio
// thread" run there, under the mixer's lock; they read only what the main
// thread publishes atomically or leaves unchanged while channels play.
class CorePlayerState::SoundAnswers final : public SoundPlayerServices {
public:
    explicit SoundAnswers(CorePlayer& player) : m_player(player) {}

    // The built-in decoders serve every format.
    CSoundDecomp* createPlatformSoundDecompressor(int32_t) override { return nullptr; }
    Krgc::GC* soundCollector() override { return m_player.m_gc; }
    // Audio thread.
    bool soundPaused() override { return m_player.m_soundPaused.load(std::memory_order_relaxed); }
    // Audio thread: the transform changes only on the main thread under the
    // mixer's lock.
    const SoundXform& playerSoundXform() override { return m_player.m_soundTransform; }
    ScriptThread* rootSoundTimeline() override { return m_player.rootMovie(); }
    void queueSoundCompletion(CSoundChannel* channel) override { m_player.pushSoundChannel(channel); }
    void countSoundActivity(bool up) override { m_player.changeSoundCounter(up ? 1 : -1); }
    // Audio thread.
    void noteSoundEvent() override
    {
        const int32_t now = getElapsedMilliseconds();
        int32_t last = m_player.m_lastSoundEventTime.load(std::memory_order_relaxed);
        while (last != now && !elapsedDeadlineReached(last, now) &&
               !m_player.m_lastSoundEventTime.compare_exchange_weak(last, now, std::memory_order_relaxed)) {
        }
    }
    // Audio thread: the media thread's state lives until the player's
    // channels are stopped (the shutdown stops them first).
    void signalMediaThread() override
    {
        if (MediaTiming* media = m_player.m_media.get()) {
            media->m_nextWake.store(0);
            media->m_wakeEvent.signal();
        }
    }
    // Audio thread: a Sound's counter while the Sound lives.
    bool classicSoundExists(ScriptObjectHandle* sound) override
    {
        return m_player.m_classicSoundPositions.count(sound) != 0;
    }
    void setClassicSoundPosition(ScriptObjectHandle* sound, int32_t position44) override
    {
        if (auto found = m_player.m_classicSoundPositions.find(sound); found != m_player.m_classicSoundPositions.end())
            found->second->store(position44, std::memory_order_relaxed);
    }
    void advanceClassicSoundPosition(ScriptObjectHandle* sound, int32_t frames44) override
    {
        if (auto found = m_player.m_classicSoundPositions.find(sound); found != m_player.m_classicSoundPositions.end())
            found->second->fetch_add(frames44, std::memory_order_relaxed);
    }
    const void* securityContextToplevel(SecurityContext* context) override
    {
        SecurityDomain* domain = context ? context->securityDomain(SecurityContext::kDomainByVersion) : nullptr;
        return domain ? domain->globalObject() : nullptr;
    }
    bool convert8kAnd16kAudio() override { return m_player.m_glob && m_player.m_glob->config().convert8kAnd16kAudio; }
    void setTickBlocking(bool blocking) override { m_player.m_soundTickBlocking.store(blocking); }
    std::unique_ptr<AudioOutput> createSpeakerOutput() override { return createAudioOutput(); }
    // The microphone settings: no microphone is attached to this player's
    // timelines, so every setting keeps the caller's fallback.
    double getNumberSetting(const char*, double fallback) override { return fallback; }
    bool getBoolSetting(const char*, bool fallback) override { return fallback; }
    std::string getStringSetting(const char*) override { return {}; }
    bool isDeviceAccessDenied() override
    {
        return m_player.m_settingsManager && m_player.m_settingsManager->isDeviceAccessDenied();
    }
    bool rootRunsActionScript3() override
    {
        ScriptPlayer* root = m_player.rootMovie();
        return root && root->m_isAS3;
    }

private:
    CorePlayer& m_player;
};

void CorePlayerState::SoundAnswersDeleter::operator()(SoundAnswers* answers) const
{
    delete answers;
}

SoundPlayerServices* CoreSoundPart::soundServices()
{
    if (!m_soundAnswers)
        m_soundAnswers.reset(new SoundAnswers(self()));
    return m_soundAnswers.get();
}

CoreMicrophoneManager* CoreSoundPart::microphoneManager()
{
    if (!m_microphones && !m_shutDown && m_glob)
        m_microphones = std::make_unique<CoreMicrophoneManager>(soundServices(), this, m_glob->getMicrophoneDevices());
    return m_microphones.get();
}

PlatformSoundMix* CoreSoundPart::existingSoundMix() const
{
    return m_glob ? m_glob->existingSoundMix() : nullptr;
}

// ---- The timelines' sound lines

// Sound output is enabled for a player with globals (which own the mixer).
bool CoreSwfAnswers::soundEnabled()
{
    return m_glob != nullptr;
}

bool CoreSwfAnswers::hasSoundMixer()
{
    return existingSoundMix() != nullptr;
}

// Called when a timeline dies: channels that followed its transform follow
// its heir's, and the timeline leaves the streaming list.
void CoreSwfAnswers::repointMixerChannels(ScriptThread* from, ScriptThread* to)
{
    if (PlatformSoundMix* mix = existingSoundMix()) {
        m_glob->soundLock().enter();
        timelinesound::repointChannels(mix, from, to);
        m_glob->soundLock().leave();
    }
    m_streamThreads.remove(from);
}

void CoreSwfAnswers::syncWithMixer()
{
    if (m_glob) {
        m_glob->soundLock().enter();
        m_glob->soundLock().leave();
    }
}

void CoreSwfAnswers::enterMixerLock()
{
    if (m_glob)
        m_glob->soundLock().enter();
}

void CoreSwfAnswers::leaveMixerLock()
{
    if (m_glob)
        m_glob->soundLock().leave();
}

void CoreSwfAnswers::stopCharacterSound(SCharacter* character)
{
    if (PlatformSoundMix* mix = existingSoundMix(); mix && character)
        mix->stopRecord(&character->u.sound);
}

CSoundChannel* CoreSwfAnswers::createSoundChannel(SecurityContext* owner)
{
    if (!m_glob)
        return nullptr;
    return timelinesound::newChannel(soundServices(), owner);
}

void CoreSwfAnswers::retainSoundChannel(CSoundChannel* channel)
{
    channel->retain();
}

void CoreSwfAnswers::releaseSoundChannel(CSoundChannel* channel)
{
    channel->release();
}

void CoreSwfAnswers::removeChannelFromMixer(CSoundChannel* channel)
{
    channel->removeFromMixer();
}

// The stream's format word is read from the stream record the channel
// plays, so the channel keeps no pointer to it.
void CoreSwfAnswers::setChannelFormat(CSoundChannel*, int32_t*) {}

void CoreSwfAnswers::setChannelSampleCount(CSoundChannel* channel, int32_t samples)
{
    timelinesound::setStartPosition(channel, samples);
}

void CoreSwfAnswers::setChannelStream(CSoundChannel* channel, ScriptThread* timeline)
{
    timelinesound::attachStream(channel, timeline, true);
}

int32_t CoreSwfAnswers::addChannelToMixer(CSoundChannel* channel, int version)
{
    PlatformSoundMix* mix = m_glob ? m_glob->getSoundMix() : nullptr;
    if (!mix)
        return 1;
    return mix->addChannel(channel, version) ? 0 : 1;
}

void CoreSwfAnswers::setChannelSound(CSoundChannel* channel, SoundDataRecord* sound, ScriptThread* timeline)
{
    timelinesound::attachSound(channel, sound, timeline, true);
}

void CoreSwfAnswers::setChannelSoundObject(CSoundChannel* channel, ScriptObjectHandle* soundObject)
{
    // The Sound's handle is listed with the player's counters by the Sound
    // itself before the channel starts.
    channel->classicSound = soundObject;
}

void CoreSwfAnswers::setChannelTransform(CSoundChannel* channel, SoundXform* transform)
{
    if (transform)
        channel->setTransform(*transform);
}

void CoreSwfAnswers::applySoundInfo(CSoundChannel* channel, const SoundInfo& info)
{
    timelinesound::applySoundInfo(channel, info);
}

// A new streaming timeline goes in front of the list.
void CoreSwfAnswers::addStreamingSound(ScriptThread* timeline)
{
    if (timeline && !m_streamThreads.contains(timeline))
        m_streamThreads.add(timeline);
}

void CoreSwfAnswers::removeStreamingSound(ScriptThread* timeline)
{
    m_streamThreads.remove(timeline);
}

// Audio thread: the classic "_soundbuftime", in seconds.
double CoreSwfAnswers::soundBufferSeconds()
{
    return m_soundBufferTime;
}

void CoreSwfAnswers::setChannelBlock(CSoundChannel* channel, int32_t sampleCount, int32_t seekSamples, bool mp3)
{
    timelinesound::setBlock(channel, sampleCount, seekSamples, mp3);
}

bool CoreSwfAnswers::channelHasTransform(CSoundChannel* channel)
{
    return channel->transform != nullptr;
}

bool CoreSwfAnswers::setupChannelDecoder(CSoundChannel* channel, SoundDataRecord* record, bool started, bool internal)
{
    return timelinesound::setupDecoder(channel, record, started, internal);
}

void CoreSwfAnswers::resetChannelDecodePosition(CSoundChannel* channel)
{
    timelinesound::resetDecodePosition(channel);
}

// The decoder starts each MP3 block at its own seek already (the channel's
// seek is applied when the block is decoded), so no samples are left for
// the timeline's start adjustment to skip.
int32_t CoreSwfAnswers::channelSkipSamples(CSoundChannel*)
{
    return 0;
}

void CoreSwfAnswers::setChannelSkipSamples(CSoundChannel* channel, int32_t samples)
{
    channel->seekSamples = samples;
}

int32_t CoreSwfAnswers::channelBlockSamples(CSoundChannel* channel)
{
    return timelinesound::blockSamples(channel);
}

void CoreSwfAnswers::skipChannelOutput(CSoundChannel* channel, int32_t samples)
{
    timelinesound::skipOutput(channel, samples);
}

// ---- The tick's sound

bool CoreSoundPart::soundPlaying()
{
    PlatformSoundMix* mix = existingSoundMix();
    return mix && m_soundAnswers && mix->hasChannelsOf(m_soundAnswers.get());
}

void CoreSoundPart::pauseSoundOutput(bool paused)
{
    PlatformSoundMix* mix = existingSoundMix();
    if (!mix)
        return;
    if (paused)
        mix->pausePlayer(soundServices());
    else
        mix->resumePlayer(soundServices());
}

// The play step's sound: pending channels start, script sounds are asked
// for more samples, and an output idle for ten seconds closes.
bool CoreSoundPart::serviceSoundMix()
{
    PlatformSoundMix* mix = existingSoundMix();
    if (!mix || m_paused || !mix->isOutputOpen())
        return false;
    mix->startPendingChannels(soundServices());
    mix->closeIfIdle();
    return true;
}

namespace {

// A timeline's stream that can set the pace: a channel with a sound, still
// playing, of a movie not loaded as a streaming sound.
CSoundChannel* pacingChannel(ScriptThread* timeline)
{
    SoundStreamState* state = timeline ? timeline->m_soundStream : nullptr;
    CSoundChannel* channel = state ? state->m_channel : nullptr;
    if (!channel || !channel->sound || !channel->isActive() || !channel->mixer)
        return nullptr;
    const ScriptPlayer* movie = static_cast<const ScriptPlayer*>(timeline->m_movie);
    if (movie && (movie->m_loadFlags & ScriptPlayer::kLoadAsStreamingSound))
        return nullptr;
    return channel;
}

}  // namespace

bool CoreSoundPart::findSoundSync(SoundSync* out)
{
    for (ScriptThreadList::STElement* e = m_streamThreads.m_head; e; e = e->next) {
        ScriptThread* timeline = e->thread;
        CSoundChannel* channel = pacingChannel(timeline);
        if (!channel || timeline->m_soundStream->m_samplesPerBlock == 0)
            continue;
        double offset = 0;
        out->timeline = timeline;
        out->blockNumber = channel->streamFramePosition(&offset);
        out->blockOffset = static_cast<int32_t>(offset);
        out->blockLength = timeline->m_soundStream->m_samplesPerBlock;
        out->rateCode = timeline->m_soundStream->rateCode();
        return true;
    }
    return false;
}

bool CoreSoundPart::timelineWaitsForSound(ScriptThread* timeline) const
{
    if (timeline == m_soundSyncThread)
        return false;
    CSoundChannel* channel = pacingChannel(timeline);
    if (!channel)
        return false;
    const SoundStreamState* state = timeline->m_soundStream;
    if (state->m_samplesPerBlock == 0)
        return true;
    if (state->m_ended)
        return false;
    return channel->streamFramePosition(nullptr) < timeline->m_currentFrame;
}

void CoreSoundPart::processSoundComplete()
{
    // The mixer hands its finished channels to their players' lists.
    if (PlatformSoundMix* mix = existingSoundMix())
        mix->purge();
    while (CSoundChannel* channel = self().popSoundChannel()) {
        // A live classic Sound object hears "onSoundComplete" first (a
        // Sound that went took its handle off its channels).
        if (ScriptObjectHandle* handle = channel->classicSound) {
            if (::ScriptObject* sound = handle->getObject(true)) {
                if (ClassicSoundRecord* record = classicSoundRecordOf(sound))
                    record->soundCompleted = 1;
                self().callMethodByName(sound, "onSoundComplete", 0);
            }
        }
        // Then the SoundChannel object that owns the channel gets a plain
        // "soundComplete" (no bubbling, not cancelable); it stays bound to
        // the finished channel. A channel stopped meanwhile has no owner.
        if (SoundScriptChannel* script = channel->scriptChannel) {
            if (auto* target = dynamic_cast<tolvane::EventDispatcherObject*>(script)) {
                if (tolvane::PlayerAvmCore* core = tolvane::PlayerAvmCore::ofOpaque(m_avmCore))
                    dispatchBasicEvent(target, nullptr, core->internConstantCString("soundComplete"), false);
            }
            // The owner reference goes (the dispatch may have stopped it).
            if (channel->scriptChannel == script) {
                channel->scriptChannel = nullptr;
                script->releaseScriptChannel();
            }
        }
        channel->release();
    }
}

void CoreSoundPart::listClassicSoundCounter(const ScriptObjectHandle* handle, std::atomic<int32_t>* counter)
{
    if (!m_glob || !handle)
        return;
    m_glob->soundLock().enter();
    m_classicSoundPositions[handle] = counter;
    m_glob->soundLock().leave();
}

void CoreSoundPart::forgetClassicSoundCounter(const ScriptObjectHandle* handle)
{
    if (!m_glob || !handle)
        return;
    // Neither a playing channel nor a completed one still waiting for its
    // delivery keeps the handle: it may go with its Sound.
    m_glob->soundLock().enter();
    m_classicSoundPositions.erase(handle);
    if (PlatformSoundMix* mix = existingSoundMix())
        mix->forgetClassicSound(handle);
    m_glob->soundLock().leave();
    m_soundChannelLock.enter();
    for (CSoundChannel* channel : m_soundChannels) {
        if (channel->classicSound == handle)
            channel->classicSound = nullptr;
    }
    m_soundChannelLock.leave();
}

void CoreSoundPart::stopSoundMix()
{
    // The streaming timelines let go of their channels while the player can
    // still take them (a timeline collected after the player is gone would
    // keep its channel for ever).
    while (ScriptThreadList::STElement* first = m_streamThreads.m_head) {
        ScriptThread* timeline = first->thread;
        m_streamThreads.remove(timeline);
        timeline->stopStreamSound();
    }
    if (PlatformSoundMix* mix = existingSoundMix(); mix && m_soundAnswers)
        mix->stopAllOf(m_soundAnswers.get());
    // No channel of the player plays now: the Sounds' counters go.
    if (m_glob) {
        m_glob->soundLock().enter();
        m_classicSoundPositions.clear();
        m_glob->soundLock().leave();
    }
    while (CSoundChannel* channel = self().popSoundChannel()) {
        if (SoundScriptChannel* script = channel->scriptChannel) {
            channel->scriptChannel = nullptr;
            script->releaseScriptChannel();
        }
        channel->release();
    }
}
