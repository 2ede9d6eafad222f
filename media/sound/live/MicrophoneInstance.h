// MicrophoneInstance: one player's view of one microphone device. It binds
// the script objects (the classic Microphone object, and the ActionScript 3
// object when there is one) to the device, and keeps the consumers of the
// device's audio: the streams that publish it and the timelines that play it
// locally. Its consumers decide, with those of the device's other instances,
// whether the device captures. Each tick it raises the activity and
// sample-data events on the main thread.
//
// Threads: the consumer lists are changed on the main thread and read by the
// capture thread (demand and delivery), both under lock. activityPending is
// set by the capture thread and cleared on the main thread: an atomic byte.
// MicrophoneDevice::updateCapture is never called with lock held.
#pragma once

#include <atomic>
#include <cstdint>

#include "media/sound/decoders/SoundXform.h"
#include "media/sound/live/AudioConsumers.h"
#include "media/sound/live/ConsumerList.h"
#include "player/classic/model/ScriptAtom.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/PlatformCriticalSection.h"

class ClassicPlayer;
class CoreMicrophoneManager;
class MicrophoneDevice;
class MicrophonePlayback;
class ScriptObject;
class SoundPlayerServices;
class WKMessage;

class MicrophoneInstance : public Krgc::GCRoot, public AudioConsumerStreamList, public AudioConsumerThreadList {
public:
    // The classic object's kind byte.
    static constexpr uint8_t kClassicObjectKind = 13;
    // The prototype's flag: the Microphone properties are defined on it.
    static constexpr uint8_t kPrototypePrepared = 0x2;
    // The first property id; the getters are 100 to 111.
    static constexpr uint32_t kFirstPropertyId = 100;
    static constexpr int kPropertyCount = 12;
    // The last three properties are hidden from SWF 9 and older.
    static constexpr int kPropertiesBeforeSwf10 = 9;
    static constexpr uint32_t kReadOnlySetterId = 1000;
    static constexpr uint32_t kLocalPlaybackStreamId = 0xFFFFFF;

    // A new instance of the player's for the device, with its classic object
    // (which may be missing when memory ran out), added to the device.
    MicrophoneInstance(CoreMicrophoneManager* manager, MicrophoneDevice* device);
    ~MicrophoneInstance() noexcept override;

    // ---- Consumers (main thread)
    void addStream(PublishingStream* stream, int32_t tag) override;
    void removeStream(PublishingStream* stream) override;
    void addThread(ScriptThread* timeline, int32_t tag) override;
    void removeThread(ScriptThread* timeline) override;
    void attachThread(ScriptThread* timeline, void** sourceSlot, bool replace) override;
    virtual void updateCapture(bool removing);
    // A playback object of this microphone leaves it: its timeline no
    // longer plays the microphone (a playback of another microphone, or
    // none, changes nothing). The sound object is the one that started it.
    using AudioConsumerThreadList::removeConsumer;
    void removeConsumer(MicrophonePlayback* playback, void* soundObject);
    // A local output (a timeline that plays the microphone) joins or leaves
    // the consumers.
    void attachConsumer(ScriptThread* output) { addThread(output, 0); }
    void detachConsumer(ScriptThread* output) { removeThread(output); }

    // 0..4: 0, 1 or 2 for streams (none, one, more) plus the same for
    // timelines; 0 each while microphone access is denied. Any thread.
    int32_t consumerDemand();
    // Whether the ActionScript 3 object listens for "sampleData" and access
    // is allowed (main thread).
    bool wantsSampleData();

    // ---- Events (main thread)
    void dispatchActivity();
    void dispatchSampleData();

    // ---- Delivery (capture thread, under the device's lock)
    void deliverMessage(WKMessage* message, uint32_t timestamp);

    // The ActionScript 3 object (counted); null detaches.
    void setScriptObject(tolvane::MicrophoneEventTarget* object);
    tolvane::MicrophoneEventTarget* scriptObjectOf() const { return scriptObject; }
    ScriptObject* classicObjectOf() const { return classicObject; }
    MicrophoneDevice* deviceOf() const { return device; }
    int streamCount();
    int threadCount();

    // The names of the classic properties, by id - kFirstPropertyId.
    static const char* const kPropertyNames[kPropertyCount];

    MicrophoneInstance* managerLink = nullptr;
    MicrophoneInstance* deviceLink = nullptr;
    tolvane::MicrophoneEventTarget* scriptObject = nullptr;
    SoundXform transform;
    CoreMicrophoneManager* manager;
    SoundPlayerServices* player;
    ClassicPlayer* classicPlayer;
    ScriptObject* classicObject = nullptr;
    MicrophoneDevice* device;
    std::atomic<uint8_t> activityPending{0};
    uint8_t isDefault = 0;
    PlatformCriticalSection lock;
    StreamConsumerList<PublishingStream> streams;
    ThreadConsumerList threads;
    // Timelines whose entries were found dead during a delivery: the main
    // thread drops them at the next consumer change.
    std::atomic<int32_t> deadThreadsSeen{0};

private:
    void makeClassicObject();
    bool accessDenied();
};
