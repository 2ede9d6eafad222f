// The sound side of the globals: the process's one mixer, made on first
// request, and the process's speaker list, which learns the globals whose
// entry lock its devices' audio threads take.
#include "media/sound/live/CoreSpeakerManager.h"
#include "media/sound/mixer/PlatformSoundMix.h"
#include "player/core/CoreGlobals.h"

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
    // Shut down (channels stopped, output closed, buffers freed) before the
    // mixer goes.
    if (PlatformSoundMix* mix = m_soundMix) {
        m_soundMix = nullptr;
        mix->shutdown();
        delete mix;
    }
}
