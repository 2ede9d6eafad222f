#include "media/sound/live/MicrophonePlayback.h"

#include "media/sound/live/MicrophoneInstance.h"
#include "player/swf/ScriptThread.h"

MicrophonePlayback::MicrophonePlayback(SoundPlayerServices* player, MicrophoneInstance* microphone)
    : m_player(player), m_microphone(microphone)
{
}

MicrophonePlayback::~MicrophonePlayback()
{
    ScriptThreadHandle::release(m_timeline);
}

ScriptThread* MicrophonePlayback::timeline() const
{
    return m_timeline ? m_timeline->timeline : nullptr;
}

void* MicrophonePlayback::start(void* soundObject, ScriptThread* timeline, void* captureSource)
{
    if (!m_microphone || !captureSource || !timeline)
        return nullptr;
    ScriptThread* before = this->timeline();
    if (before != timeline) {
        if (before)
            m_microphone->removeThread(before);
        ScriptThreadHandle* handle = timeline->getThreadHandle();
        if (!handle)
            return nullptr;
        handle->addRef();
        ScriptThreadHandle::release(m_timeline);
        m_timeline = handle;
    }
    m_soundObject = soundObject;
    // A timeline already listed keeps its entry.
    m_microphone->addThread(timeline, 0);
    return this;
}
