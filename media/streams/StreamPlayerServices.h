// What a network stream asks of its player beyond the connection's
// answers: the sound services its speaker plays through, the video services
// its decoders report to, the microphone a script object stands for, and
// the quit request of an unrecoverable failure. The core player answers it;
// tests fake it.
#pragma once

#include "player/classic/model/ScriptAtom.h"

class AudioConsumerStreamList;
class VideoConsumerStreamList;
class CoreSoundMix;
class SecurityContext;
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
    // The stream list of the camera a classic Camera object stands for (the
    // player's camera instance); null when the object is no known camera
    // (a player without cameras knows none).
    virtual VideoConsumerStreamList* streamCameraFor(ScriptAtom object)
    {
        (void)object;
        return nullptr;
    }
    // Sets the player's quit-requested flag (an unrecoverable failure).
    virtual void streamRequestQuit() = 0;
    // A stream's buffer became full: the sound mixer restarts its output
    // for this player when it is not running, and the player's media
    // thread is woken. Called on the receive thread, the file worker or the
    // player thread, never under a stream's lock (the mixer's lock comes
    // before them). By itself it wakes the media thread only.
    virtual void streamBufferFull();

    // ---- Decoding and the periodic work of a playing stream
    // The process's sound mixer the stream's channel plays in (none: the
    // stream plays no sound channel and its clock is the queue's).
    virtual CoreSoundMix* streamSoundMix() { return nullptr; }
    // The version of the content that plays (the player's current one).
    virtual int32_t streamContentVersion() { return 10; }
    // The player's videoGateHold word: while it is not 0 the stream leaves
    // its decompressor's gate alone.
    virtual uint32_t streamVideoGateHold() { return 0; }
    // Whether statistics tracing is on (the frame-rate sums and the dropped
    // frames are kept only then).
    virtual bool streamStatisticsTracing() { return false; }
    // Writes one line to the player's trace output.
    virtual void streamTrace(const char* line) { (void)line; }
    // The security context a stream's sound from the server at url plays
    // in: the one the player's context table holds for the URL, else a new
    // one (null: the stream keeps its own).
    virtual SecurityContext* streamSoundContext(const char* url)
    {
        (void)url;
        return nullptr;
    }

protected:
    ~StreamPlayerServices() = default;
};

