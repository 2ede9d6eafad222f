// MicrophonePlayback: the record through which a timeline plays a
// microphone's sound (ScriptThread::attachMicrophonePlayback). A timeline
// holds at most one; it is made for the player and the microphone, started
// with the sound object that asked, the timeline and the microphone's
// capture source, and taken off the microphone
// (MicrophoneInstance::removeConsumer) before it is destroyed.
//
// Started, the timeline joins the microphone's timelines: what the capture
// thread encodes reaches the timeline's own speaker (the microphone's
// delivery through ScriptThread::attachMicrophone with a message).
// The timeline is held through its counted handle, so a record that
// outlives its timeline only finds it gone. Main thread only.
#pragma once

#include <cstdint>

class MicrophoneInstance;
class ScriptThread;
class SoundPlayerServices;
struct ScriptThreadHandle;

class MicrophonePlayback {
public:
    MicrophonePlayback(SoundPlayerServices* player, MicrophoneInstance* microphone);
    ~MicrophonePlayback();
    MicrophonePlayback(const MicrophonePlayback&) = delete;
    MicrophonePlayback& operator=(const MicrophonePlayback&) = delete;

    // Plays the microphone through the timeline. Without a capture source
    // (no microphone, or one that is gone) or a timeline nothing starts and
    // the answer is null; otherwise the timeline is listed by the microphone
    // (once, however often it starts) and the answer is this record. A start
    // on another timeline moves the record there.
    void* start(void* soundObject, ScriptThread* timeline, void* captureSource);

    MicrophoneInstance* microphone() const { return m_microphone; }
    SoundPlayerServices* player() const { return m_player; }
    // The timeline it plays through, null before a start or once it is gone.
    ScriptThread* timeline() const;
    // The sound object of the last start (not counted: the caller keeps it).
    void* soundObject() const { return m_soundObject; }

private:
    SoundPlayerServices* m_player;
    MicrophoneInstance* m_microphone;
    ScriptThreadHandle* m_timeline = nullptr;
    void* m_soundObject = nullptr;
};
