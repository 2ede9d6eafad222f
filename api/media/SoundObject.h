// The native side of Sound: the sound's data as the mixer plays it (a
// SoundDataRecord), who made it, and the load counters. A Sound of a class
// linked to an embedded sound takes that sound's record when its compiled
// constructor loads it with no request; play starts a SoundChannel on it.
// A Sound without data that has "sampleData" listeners when it is first
// played becomes a dynamic sound for good: its record has the format word
// 0x10F and its channels ask script for their samples (CScriptDecomp).
// Loads over URLs, extraction and ID3 tags are not served yet: their
// natives raise Error 1001 naming themselves.
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "media/sound/decoders/SoundDataRecord.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"

#include <cstdint>

class ScriptPlayer;
class SecurityContext;

namespace tolvane {

class ByteArrayObject;
class SoundChannelObject;
class SoundTransformObject;
class URLRequestObject;

class SoundObject : public EventDispatcherObject {
public:
    // Sound's and SoundChannel's ids in the API class table.
    static constexpr int32_t kSoundChannelClassId = 365;
    static constexpr int32_t kIllegalOperationErrorClassId = 0;
    static constexpr int32_t kIncorrectSequence = 2037;
    static constexpr int32_t kInvalidSound = 2068;
    // The sample count of a sound whose length is not known.
    static constexpr int32_t kUnknownSampleCount = INT32_MAX;
    // A dynamic sound's format word: format 0x100, 44 kHz, 16-bit, stereo.
    static constexpr int32_t kDynamicSoundFlags = 0x10F;

    SoundObject(VTable* vtable, ScriptObject* delegate);
    ~SoundObject() override;

    // ---- Natives
    // Attaches the embedded sound linked to the object's class (a null
    // request); a second load raises 2037. A load over a URL is not served
    // yet and raises Error 1001.
    void _load(URLRequestObject* request, bool checkPolicyFile, double bufferTime);
    // A new channel playing the sound from startTime (milliseconds), or null
    // when the mixer refuses it; 2068 for a Sound with nothing to play and
    // no "sampleData" listener. The first play of such a Sound with a
    // listener makes it dynamic (loops 0 on that play only).
    SoundChannelObject* play(double startTime, int32_t loops, SoundTransformObject* sndTransform);
    uint32_t get_bytesLoaded() const { return m_bytesLoaded; }
    int32_t get_bytesTotal() const { return m_bytesTotal; }

    // ---- For the channels
    SoundDataRecord* record() { return &m_record; }
    bool loading() const { return m_loading; }
    SecurityContext* creatorContext() const { return m_creatorContext; }
    ScriptPlayer* creatorMovie() const { return m_creatorMovie; }
    // Whether the sound has data (an embedded sound, or bytes of a load).
    bool hasSoundData() const { return m_record.data != nullptr; }
    // The data object of the "sampleData" events (null until the Sound is
    // made dynamic).
    ByteArrayObject* sampleData() const { return m_sampleData; }
    bool isDynamic() const { return m_record.formatCode() == SoundDataRecord::kFormatScript; }
    // Clears the record's buffering flag (a block of samples arrived).
    void clearBuffering() { m_record.buffering = 0; }

private:
    SoundDataRecord m_record;
    bool m_loading = false;
    uint32_t m_bytesLoaded = 0;
    int32_t m_bytesTotal = 0;
    double m_bufferTime = 1000.0;
    double m_bufferTarget = 1000.0;
    // The running code's context and movie when the Sound was made (null
    // when no code ran). Compared and handed on, never kept alive here.
    SecurityContext* m_creatorContext = nullptr;
    ScriptPlayer* m_creatorMovie = nullptr;
    Krgc::WriteBarrierRC<ByteArrayObject*> m_sampleData;
};

class SoundClass final : public ClassClosure {
public:
    explicit SoundClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<SoundObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
