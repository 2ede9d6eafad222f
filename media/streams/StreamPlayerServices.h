// What a network stream asks of its player beyond the connection's
// answers: the sound services its speaker plays through, the video services
// its decoders report to, the microphone a script object stands for, and
// the quit request of an unrecoverable failure. The core player answers it;
// tests fake it.
#pragma once

#include "player/classic/model/ScriptAtom.h"

class AudioConsumerStreamList;
class SoundPlayerServices;
class VideoPlayerServices;

class StreamPlayerServices {
public:
    virtual SoundPlayerServices* streamSoundServices() = 0;
    virtual VideoPlayerServices* streamVideoServices() = 0;
    // The consumer list of the microphone a classic or script Microphone
    // object stands for (the microphone manager's instance); null when the
    // object is no known microphone.
    virtual AudioConsumerStreamList* streamMicrophoneFor(ScriptAtom object) = 0;
    // Sets the player's quit-requested flag (an unrecoverable failure).
    virtual void streamRequestQuit() = 0;
    // A stream's buffer became full: the sound mixer restarts its output
    // for this player when it is not running, and the player's media
    // thread is woken. Called on the receive thread, the file worker or the
    // player thread, never under a stream's lock (the mixer's lock comes
    // before them). By itself it wakes the media thread only.
    virtual void streamBufferFull();

protected:
    ~StreamPlayerServices() = default;
};

