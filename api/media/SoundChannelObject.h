// The native side of SoundChannel: one playing instance of a Sound. It owns
// one core channel in the process's mixer (holding one reference on it),
// and while the core channel plays, the channel holds the object in turn
// (its owner reference), so a playing SoundChannel is not collected when
// script drops it. The transform script sets reaches the sound system as a
// SoundXform of hundredths.
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "media/sound/decoders/SoundXform.h"
#include "media/sound/mixer/SoundScriptChannel.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"

#include <cstdint>
#include <memory>

class CSoundChannel;
class CorePlayer;
class ScriptPlayer;
class SoundPlayerServices;

namespace tolvane {

class CScriptDecomp;
class SoundObject;
class SoundTransformObject;

class SoundChannelObject final : public EventDispatcherObject, public SoundScriptChannel {
public:
    // SoundTransform's id in the API class table.
    static constexpr int32_t kSoundTransformClassId = 95;
    // "One of the parameters is invalid.": a "sampleData" block that is not
    // whole frames or is too long.
    static constexpr int32_t kInvalidParameterError = 2004;
    // The sound system counts 44,100 samples a second.
    static constexpr double kSamplesPerMillisecond = 44.1;

    SoundChannelObject(VTable* vtable, ScriptObject* delegate);
    ~SoundChannelObject() override;

    // ---- Natives
    double get_position();
    double get_leftPeak();
    double get_rightPeak();
    SoundTransformObject* get_soundTransform();
    void set_soundTransform(SoundTransformObject* value);
    void stop();

    // Binds a freshly made object to a new core channel playing the sound
    // and offers it to the mixer; false (the object left unbound) when the
    // mixer refuses it. startTime in milliseconds.
    bool startChannel(SoundObject* sound, bool deferStart, int32_t loops, double startTime);
    // The pump of a dynamic sound (main thread): dispatches "sampleData" to
    // the Sound until the decoder's ring has no room for another block of
    // the largest size seen, or a block ends the sound (fewer than 2,048
    // frames, or RangeError 2004 for a block that is not whole frames or is
    // over 65,536 bytes, reported as uncaught in the Sound's creator's
    // context).
    void pumpSampleData();
    // The dynamic sound's decoder of the core channel; null for every
    // other sound, or before the mixer primed the channel.
    CScriptDecomp* scriptDecoder() const;
    // The movie that made the played Sound; null when unbound.
    ScriptPlayer* soundMovie() const;
    CSoundChannel* coreChannel() const { return m_channel; }
    const SoundXform& xform() const { return m_xform; }

    // The start sample (44.1 kHz) of a start time in milliseconds: truncated,
    // saturating (NaN gives 0), and never before the sound's first sample.
    static int32_t startSampleOf(double startTime);

    // ---- SoundScriptChannel: the owner reference the core channel holds.
    void retainScriptChannel() override;
    void releaseScriptChannel() override;
    void requestFirstSamples() override { pumpSampleData(); }
    void requestMoreSamples() override { pumpSampleData(); }
    bool belongsToPlayer(SoundPlayerServices* player) override;
    const void* scriptOwner() override { return soundMovie(); }
    // A sound with data of its own ends where its data ends; a dynamic
    // one when its decoder's ended flag is set (audio thread, under the
    // mixer lock).
    bool scriptSoundEnded() override;

private:
    CorePlayer* corePlayer() const;
    // Step 2 of stop: the core channel leaves the mixer (no completion
    // follows), gives up its owner reference, and this object's reference
    // on it goes. The caller holds the mixer lock where it must.
    void unbindChannel(bool fromDestructor);

    SoundXform m_xform;
    double m_position = 0.0;
    Krgc::WriteBarrierRC<SoundObject*> m_sound;
    CSoundChannel* m_channel = nullptr;
    // While the core channel holds its owner reference the object is a
    // collector root of its own (the channel names it only by its
    // SoundScriptChannel part, which the collector does not follow).
    struct OwnerRoot;
    std::unique_ptr<OwnerRoot> m_ownerRoot;
    int32_t m_ownerReferences = 0;
    bool m_destroying = false;
};

class SoundChannelClass final : public ClassClosure {
public:
    explicit SoundChannelClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<SoundChannelObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
