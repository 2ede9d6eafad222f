// The sound side of the globals: the process's one mixer and its list of
// microphone devices, made on first request, and the process's speaker
// list, which learns the globals whose entry lock its devices' audio
// threads take.
#include "media/sound/live/CoreSpeakerManager.h"
#include "media/sound/live/HostMicrophone.h"
#include "media/sound/mixer/PlatformSoundMix.h"
#include "player/core/globals/CoreGlobals.h"

PlatformSoundMix* CoreGlobals::getSoundMix()
{
    // Recursive: the same thread may hold the lock for acquire.
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!m_soundMix) {
        m_soundMix = new PlatformSoundMix(m_soundOutputFactory ? m_soundOutputFactory() : nullptr);
        m_soundMix->init(this);
    }
    return m_soundMix;
}

namespace {

bool globalsMixerOutputOpen(void* globals)
{
    PlatformSoundMix* mix = static_cast<CoreGlobals*>(globals)->existingSoundMix();
    return mix && mix->isOutputOpen();
}

}  // namespace

PlatformMicrophoneManager* CoreGlobals::getMicrophoneDevices()
{
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    if (!m_microphones) {
        m_microphones = m_microphonesFactory ? m_microphonesFactory() : std::make_unique<HostMicrophoneManager>();
        if (m_microphones) {
            m_microphones->owner = this;
            m_microphones->mixerContext = this;
            m_microphones->mixerOutputOpen = &globalsMixerOutputOpen;
        }
    }
    return m_microphones.get();
}

void CoreGlobals::buildSoundMembers()
{
    CoreSpeakerManager& speakers = CoreSpeakerManager::process();
    if (!speakers.soundGlobals())
        speakers.setGlobals(this);
}

void CoreGlobals::tearDownSoundMembers()
{
    CoreSpeakerManager& speakers = CoreSpeakerManager::process();
    if (speakers.soundGlobals() == this)
        speakers.setGlobals(nullptr);
    // The devices (and their capture threads) go before the mixer they ask.
    m_microphones.reset();
    // Shut down (channels stopped, output closed, buffers freed) before the
    // mixer goes.
    if (PlatformSoundMix* mix = m_soundMix) {
        m_soundMix = nullptr;
        mix->shutdown();
        delete mix;
    }
}
