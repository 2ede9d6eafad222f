// The natives of zinth.media.Microphone. MicrophoneClass serves
// getMicrophone and names; MicrophoneObject binds a script object to the
// classic object of a core microphone instance (null until getMicrophone
// fills it) and reads and changes the device's settings through the player's
// microphone manager. It is also what the instance needs of the script side
// (MicrophoneEventTarget): the "activity", "sampleData" and "error" events
// and the sample buffer. An object that was never bound, or whose core
// microphone is gone, answers zero, false or null and ignores its setters.
// Main thread only; the device's setters take its own lock.
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "media/sound/live/AudioConsumers.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"

#include <cstdint>
#include <vector>

class CoreMicrophoneManager;
class MicrophoneInstance;

namespace tolvane {

class ArrayObject;
class ByteArrayObject;
class SoundTransformObject;
class String;

class MicrophoneObject final : public EventDispatcherObject, public MicrophoneEventTarget {
public:
    static constexpr const char* kUnknownCodecText = "The codec string was unknown.";

    MicrophoneObject(VTable* vtable, ScriptObject* delegate);
    ~MicrophoneObject() override;

    // ---- Natives
    int32_t get_index();
    String* get_name();
    int32_t get_rate();
    void set_rate(int32_t rate);
    double get_gain();
    void set_gain(double gain);
    double get_silenceLevel();
    int32_t get_silenceTimeout();
    void setSilenceLevel(double silenceLevel, int32_t timeout);
    bool get_useEchoSuppression();
    void setUseEchoSuppression(bool useEchoSuppression);
    String* get_codec();
    // TypeError 2007 "codecString" for null; an unknown name dispatches an
    // "error" ErrorEvent with kUnknownCodecText.
    void set_codec(String* codec);
    int32_t get_encodeQuality();
    void set_encodeQuality(int32_t quality);
    int32_t get_framesPerPacket();
    void set_framesPerPacket(int32_t frames);
    int32_t get_noiseSuppressionLevel();
    void set_noiseSuppressionLevel(int32_t level);
    bool get_enableVAD();
    void set_enableVAD(bool enable);
    double get_activityLevel();
    bool get_muted();
    SoundTransformObject* get_soundTransform();
    // TypeError 2007 "sndTransform" for null.
    void set_soundTransform(SoundTransformObject* transform);
    void setLoopBack(bool state);

    // ---- Lookups: null when unbound or gone. The settings lookup runs in a
    // security-context scope of the running code (SecurityError 2000 when
    // no code runs).
    MicrophoneInstance* microphoneInstance();
    MicrophoneInstance* microphoneSettings();
    // The classic object, passed as its address (see CameraObject).
    void bindCoreMicrophone(void* classicObject);
    void* coreMicrophone() const { return m_coreMicrophone; }
    CoreMicrophoneManager* microphoneManager() const;

    // ---- The instance's side (MicrophoneEventTarget)
    using EventDispatcherObject::dispatchActivityEvent;
    using EventDispatcherObject::dispatchErrorEvent;
    using EventDispatcherObject::dispatchSampleDataEvent;
    using EventDispatcherObject::hasEventListener;
    bool hasEventListener(const char* type) override;
    void dispatchActivityEvent(bool activating) override;
    std::vector<uint8_t>* sampleBuffer() override;
    void dispatchSampleDataEvent(double position) override;
    void dispatchErrorEvent(int32_t errorId, const char* text) override;
    void retain() override { incrementRef(); }
    void release() override { decrementRef(); }

    // The ByteArray the sample data reaches script in (made on first use).
    ByteArrayObject* sampleByteArray();

protected:
    void onListenersChanged(Atom type) override;

private:
    // Runs body on the device of the settings record found; false without.
    template <class Body>
    bool withDevice(Body&& body);
    bool speex();

    void* m_coreMicrophone = nullptr;
    Krgc::WriteBarrierRC<ByteArrayObject*> m_sampleBuffer;
    // The bytes the capture side writes, copied into m_sampleBuffer when the
    // event goes out.
    std::vector<uint8_t> m_pendingSamples;
};

class MicrophoneClass final : public ClassClosure {
public:
    static constexpr int32_t kClassId = 354;

    explicit MicrophoneClass(VTable* cvtable);
    MicrophoneObject* getMicrophone(int32_t index);
    ArrayObject* get_names();
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<MicrophoneObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
