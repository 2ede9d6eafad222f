// SoundMixer: static operations on all the sound of the player — stop what
// the caller may stop, the player's transform and buffer time, whether any
// playing sound is out of the caller's reach, and the spectrum of the
// mixer's last buffer. Instances are empty objects.
#pragma once

#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

#include <cstdint>

class CorePlayer;
class PlatformSoundMix;
class SecurityContext;

namespace tolvane {

class ByteArrayObject;
class SoundTransformObject;

class SoundMixerObject final : public ScriptObject {
public:
    SoundMixerObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}
};

class SoundMixerClass final : public ClassClosure {
public:
    static constexpr int32_t kSoundTransformClassId = 95;
    static constexpr int32_t kStageOwnerRefused = 2070;

    explicit SoundMixerClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<SoundMixerObject>(ivtable, prototype);
    }

    // ---- Natives
    void stopAll();
    void computeSpectrum(ByteArrayObject* outputArray, bool FFTMode, int32_t stretchFactor);
    int32_t get_bufferTime();
    void set_bufferTime(int32_t bufferTime);
    SoundTransformObject* get_soundTransform();
    void set_soundTransform(SoundTransformObject* sndTransform);
    bool areSoundsInaccessible();

private:
    CorePlayer* corePlayer();
    PlatformSoundMix* existingMix();
    // SecurityError 2070 unless the running code may change the player's
    // own settings.
    void checkPlayerSettingsAccess(SecurityContext* active);
};

}  // namespace tolvane
