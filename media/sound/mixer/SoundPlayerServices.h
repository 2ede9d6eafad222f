// SoundPlayerServices: what the channels and the mixer ask of the player a
// sound belongs to. The core player, built above this layer, answers them;
// tests use a fake. Everything is called on the main thread except where a
// line says otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "media/sound/decoders/SoundDecoderServices.h"

namespace Krgc {
class GC;
}
class AudioOutput;
class CSoundChannel;
class ScriptObjectHandle;
class ScriptThread;
struct SoundXform;

class SoundPlayerServices : public SoundDecoderServices {
public:
    // The collector that keeps the channels' roots.
    virtual Krgc::GC* soundCollector() = 0;
    // Whether the player is paused (read by the mix on the audio thread).
    virtual bool soundPaused() = 0;
    // The player's transform for all its sounds (audio thread).
    virtual const SoundXform& playerSoundXform() = 0;
    // The root movie's timeline: the heir of channels whose timeline dies.
    virtual ScriptThread* rootSoundTimeline() = 0;
    // Takes the channel, with the reference it holds, onto the player's
    // list of completed channels (main thread, under the mixer lock).
    virtual void queueSoundCompletion(CSoundChannel* channel) = 0;
    // Raises (up) or lowers the player's count of sound activity.
    virtual void countSoundActivity(bool up) = 0;
    // The last sound-event time becomes now, and the player's media worker
    // is woken (audio thread).
    virtual void noteSoundEvent() = 0;
    virtual void signalMediaThread() = 0;
    // A classic Sound object's position in 44.1 kHz units: whether its
    // object still exists, setting it, and advancing it (audio thread).
    virtual bool classicSoundExists(ScriptObjectHandle* sound) = 0;
    virtual void setClassicSoundPosition(ScriptObjectHandle* sound, int32_t position44) = 0;
    virtual void advanceClassicSoundPosition(ScriptObjectHandle* sound, int32_t frames44) = 0;
    // The script toplevel of a security context (compared, never followed).
    virtual const void* securityContextToplevel(class SecurityContext* context) = 0;

    // The live speakers (network and microphone audio):
    // The configuration setting "Convert8kAnd16kAudio": Nellymoser 8 and
    // 16 kHz and Speex are turned into uncompressed sound before playing.
    virtual bool convert8kAnd16kAudio() = 0;
    // The player's tick-blocking flag, held while a speaker closes its
    // device (pushing thread).
    virtual void setTickBlocking(bool blocking) = 0;
    // A new output for one speaker's device (the one ZINTH_AUDIO names in
    // the product).
    virtual std::unique_ptr<AudioOutput> createSpeakerOutput() = 0;

    // The microphones:
    // A persistent player setting ("gain", "echosuppression"), or fallback
    // when it is unset.
    virtual double getNumberSetting(const char* name, double fallback) = 0;
    virtual bool getBoolSetting(const char* name, bool fallback) = 0;
    // A persistent text setting ("defaultmicrophone"); empty when unset.
    virtual std::string getStringSetting(const char* name) = 0;
    // Whether the user refused the player the microphone and camera (any
    // thread: the capture thread asks it for every packet).
    virtual bool isDeviceAccessDenied() = 0;
    // Whether the root movie runs ActionScript 3 (its script objects hear
    // the microphone's events instead of the classic object).
    virtual bool rootRunsActionScript3() = 0;
};
