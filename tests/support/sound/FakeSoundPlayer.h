#pragma once

// Fakes of what the mixer asks of the player and its globals, until the core
// player answers them: a player with a pause flag, a transform, a root
// timeline, a completion list that keeps the references it is given, and
// counters of every notification; globals with a sound lock and an entry
// lock. A harness puts a PlatformSoundMix over a null audio device whose
// virtual clock is the process clock.

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/audio/NullAudioOutput.h"
#include "media/sound/decoders/CSoundDecomp.h"
#include "media/sound/decoders/SoundXform.h"
#include "media/sound/mixer/PlatformSoundMix.h"
#include "media/sound/mixer/SoundGlobals.h"
#include "media/sound/mixer/SoundPlayerServices.h"
#include "vm/gc/EntryLock.h"
#include "vm/gc/PlatformCriticalSection.h"

namespace soundtest {

class FakeSoundGlobals : public SoundGlobals {
public:
    PlatformCriticalSection& soundLock() override { return lock; }
    Krgc::EntryLock& processEntryLock() override { return entry; }

    PlatformCriticalSection lock;
    Krgc::EntryLock entry;
};

class FakeSoundPlayer : public SoundPlayerServices {
public:
    explicit FakeSoundPlayer(Krgc::GC* gc) : gc(gc) {}
    ~FakeSoundPlayer() override;

    CSoundDecomp* createPlatformSoundDecompressor(int32_t formatCode) override;
    Krgc::GC* soundCollector() override { return gc; }
    bool soundPaused() override { return paused.load(); }
    const SoundXform& playerSoundXform() override { return transform; }
    ScriptThread* rootSoundTimeline() override { return root; }
    void queueSoundCompletion(CSoundChannel* channel) override;
    void countSoundActivity(bool up) override { activity += up ? 1 : -1; }
    void noteSoundEvent() override { ++soundEvents; }
    void signalMediaThread() override { ++mediaSignals; }
    bool classicSoundExists(ScriptObjectHandle* sound) override { return sound != nullptr; }
    void setClassicSoundPosition(ScriptObjectHandle* sound, int32_t position44) override;
    void advanceClassicSoundPosition(ScriptObjectHandle* sound, int32_t frames44) override;
    const void* securityContextToplevel(SecurityContext* context) override;
    bool convert8kAnd16kAudio() override { return convertVoice.load(); }
    void setTickBlocking(bool blocking) override;
    // A null output unless the test gives outputs of its own.
    std::unique_ptr<AudioOutput> createSpeakerOutput() override;
    double getNumberSetting(const char* name, double fallback) override
    {
        auto found = numberSettings.find(name);
        return found == numberSettings.end() ? fallback : found->second;
    }
    bool getBoolSetting(const char* name, bool fallback) override
    {
        auto found = boolSettings.find(name);
        return found == boolSettings.end() ? fallback : found->second;
    }

    std::string getStringSetting(const char* name) override
    {
        auto found = stringSettings.find(name);
        return found == stringSettings.end() ? std::string() : found->second;
    }
    bool isDeviceAccessDenied() override { return accessDenied.load(); }
    bool rootRunsActionScript3() override { return actionScript3.load(); }

    // Releases every completed channel, as the player's tick does; answers
    // how many there were.
    int drainCompletions();

    Krgc::GC* gc;
    std::atomic<bool> paused{false};
    SoundXform transform;
    ScriptThread* root = nullptr;
    // A decoder of the test's own for a format code (null: the built-in).
    std::function<CSoundDecomp*(int32_t)> decoders;
    std::vector<CSoundChannel*> completions;
    std::atomic<int> activity{0};
    std::atomic<int> soundEvents{0};
    std::atomic<int> mediaSignals{0};
    std::map<ScriptObjectHandle*, int32_t> classicPositions;
    std::map<SecurityContext*, const void*> toplevels;
    // The speakers' configuration and what they asked.
    std::atomic<bool> convertVoice{false};
    std::atomic<bool> tickBlocked{false};
    std::atomic<int> tickBlockings{0};
    std::function<std::unique_ptr<AudioOutput>()> speakerOutputs;
    // The persistent settings; absent ones take the caller's fallback.
    std::map<std::string, double> numberSettings;
    std::map<std::string, bool> boolSettings;
    std::map<std::string, std::string> stringSettings;
    // Microphone access refused; the root movie's script kind.
    std::atomic<bool> accessDenied{false};
    std::atomic<bool> actionScript3{false};
};

// Delivers frames of one constant sample value (16-bit, or 8-bit when told),
// at most `limit` frames per call (then 0 and further calls deliver less);
// counts its calls, and the calls made after `sealed` is set.
class ConstantDecoder : public CSoundDecomp {
public:
    ConstantDecoder(int16_t value, int channels, bool wide = true) : value(value), channels(channels), wide(wide) {}
    ~ConstantDecoder() override { ++destroyed; }
    int32_t decompress(void* out, int32_t frames) override;

    int16_t value;
    int channels;
    bool wide;
    // Frames delivered per call at most (negative: no limit).
    int32_t limit = -1;
    // Set by a test once the decoder's channel has left the mixer: a call
    // after that is counted.
    std::atomic<bool> channelPurged{false};
    static std::atomic<int> callsAfterPurge;
    static std::atomic<int> calls;
    static std::atomic<int> destroyed;
    static std::atomic<bool> sealed;
    static std::atomic<int> callsAfterSeal;
};

// A mixer on the null device, its globals and one player.
struct MixerHarness {
    explicit MixerHarness(Krgc::GC* gc);
    ~MixerHarness();

    // Plays buffers on the device, on this thread.
    void play(int buffers) { device->playBuffers(buffers); }
    // A new channel of the player (reference 1) over a record.
    CSoundChannel* channel(SoundDataRecord* record, FakeSoundPlayer* owner = nullptr);

    FakeSoundGlobals globals;
    FakeSoundPlayer player;
    NullAudioOutput* device;
    PlatformSoundMix mixer;
};

}  // namespace soundtest
