/*
 * Connects one script-side microphone to a shared device: streams and timelines register as
 * consumers, and each change makes the device recount its demand. Captured audio arrives in
 * deliverMessage on the capture thread and is passed on to those consumers. Activity and
 * sample-data events are dispatched separately, from state the device has left behind. The
 * instance's lock guards the consumer lists and the swap of scriptObject; it is given up before
 * calls to updateCapture, which may stop the thread that needs it for delivery.
 */
#include "media/sound/live/MicrophoneInstance.h"

#include <cstring>

#include "media/sound/live/CoreMicrophoneManager.h"
#include "media/sound/live/MicrophoneDevice.h"
#include "media/sound/live/MicrophoneNatives.h"
#include "media/sound/live/MicrophonePlayback.h"
#include "media/sound/live/SectionLock.h"
#include "media/sound/mixer/SoundPlayerServices.h"
#include "player/foundation/platform/WKMessage.h"
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/swf/ScriptThread.h"

// A name's position is its property id less kFirstPropertyId, so "name" at position 2 gets
// kFirstPropertyId + 2. Reordering would bind names to other ids, and names held back from older
// content must stay at the end.
const char* const MicrophoneInstance::kPropertyNames[kPropertyCount] = {
    "index", "activityLevel",      "name",  "silenceLevel", "silenceTimeout", "rate",
    "gain",  "useEchoSuppression", "muted", "codec",        "framesPerPacket", "encodeQuality",
};

MicrophoneInstance::MicrophoneInstance(CoreMicrophoneManager* manager, MicrophoneDevice* device)
    : Krgc::GCRoot(manager->classicPlayerOf()->gc()),
      manager(manager),
      player(manager->soundPlayer()),
      classicPlayer(manager->classicPlayerOf()),
      device(device)
{
    makeClassicObject();
    activityPending = 0;
    isDefault = 0;
    // Joins the device last, when the fields it may look at are set.
    device->addInstance(this);
}

MicrophoneInstance::~MicrophoneInstance() noexcept
{
    // The device drops the instance first and then recounts the demand without it, before the
    // objects and lists that delivery uses are released.
    device->removeInstance(this);
    device->updateCapture(false);
    setScriptObject(nullptr);
    if (ScriptObject* object = classicObject) {
        classicObject = nullptr;
        // The object may outlive the instance in a script's hands; its
        // native data must not name a freed instance.
        object->setNativeData(0);
        object->decrementRef();
    }
    SectionLock guard(lock);
    streams.clear();
    threads.clear();
}

// Builds the classic object and holds one reference to it, given back in the destructor. If
// creation fails, classicObject stays null, which its other users check for.
void MicrophoneInstance::makeClassicObject()
{
    ScriptObject* object = classicPlayer->newScriptObject(0);
    if (!object)
        return;
    object->incrementRef();
    classicObject = object;
    object->setNativeData(reinterpret_cast<uintptr_t>(this));
    classicPlayer->setObjectClassByCString(object, "Microphone", false);
    object->setKind(kClassicObjectKind);

    ScriptObject* prototype = object->getProto();
    // The prototype is shared, so the flag keeps later instances from adding the properties again.
    // The version current at the first preparation therefore decides which names it gets.
    if (!prototype || (prototype->objFlags() & kPrototypePrepared))
        return;
    // Content of SWF 9 and older does not see the Speex settings.
    const int count = classicPlayer->currentVersion() <= 9 ? kPropertiesBeforeSwf10 : kPropertyCount;
    classicPlayer->withActiveSecurityContextCleared([&] {
        classicPlayer->inSecurityContextScope(prototype->securityContext(), [&] {
            for (int i = 0; i < count; ++i) {
                prototype->addPropertyByCString(kPropertyNames[i], MicrophoneNatives, kFirstPropertyId + i,
                                                kReadOnlySetterId, 0);
            }
        });
    });
    prototype->setObjFlags(prototype->objFlags() | kPrototypePrepared);
}

// The new object is retained before the swap, and the old one is released only after the lock is
// dropped, so whatever its release sets off does not run under the lock that deliverMessage needs.
void MicrophoneInstance::setScriptObject(tolvane::MicrophoneEventTarget* object)
{
    if (object == scriptObject)
        return;
    if (object)
        object->retain();
    tolvane::MicrophoneEventTarget* old = scriptObject;
    {
        SectionLock guard(lock);
        scriptObject = object;
    }
    if (old)
        old->release();
}

// Without a sound player, access counts as not denied.
bool MicrophoneInstance::accessDenied()
{
    return player && player->isDeviceAccessDenied();
}

void MicrophoneInstance::addStream(PublishingStream* stream, int32_t tag)
{
    {
        SectionLock guard(lock);
        threads.removeDead();
        streams.add(stream, tag);
    }
    device->updateCapture(false);
}

void MicrophoneInstance::removeStream(PublishingStream* stream)
{
    // Runs while the stream is still in the list; true tells the device to discount it.
    // removeThread follows the same order.
    device->updateCapture(true);
    SectionLock guard(lock);
    threads.removeDead();
    streams.remove(stream);
}

void MicrophoneInstance::addThread(ScriptThread* timeline, int32_t tag)
{
    {
        SectionLock guard(lock);
        threads.removeDead();
        threads.add(timeline, tag);
    }
    device->updateCapture(false);
}

// Every clip that attaches the microphone plays it: replace plays no part.
void MicrophoneInstance::attachThread(ScriptThread* timeline, void** sourceSlot, bool)
{
    {
        SectionLock guard(lock);
        threads.removeDead();
        // The slot is a void pointer, so it must hold the address of the AudioConsumerThreadList
        // base, which can differ from that of the whole object. It is written only when the list
        // accepted the timeline.
        if (timeline && threads.addNamingSlot(timeline, 0, sourceSlot) && sourceSlot)
            *sourceSlot = static_cast<AudioConsumerThreadList*>(this);
    }
    device->updateCapture(false);
}

void MicrophoneInstance::removeConsumer(MicrophonePlayback* playback, void*)
{
    // A playback that belongs to another microphone is ignored.
    if (playback && playback->microphone() == this)
        removeThread(playback->timeline());
}

void MicrophoneInstance::removeThread(ScriptThread* timeline)
{
    device->updateCapture(true);
    {
        SectionLock guard(lock);
        threads.removeDead();
        threads.remove(timeline);
    }
    if (timeline)
        timeline->attachMicrophone(nullptr, nullptr, 0);
}

void MicrophoneInstance::updateCapture(bool removing)
{
    device->updateCapture(removing);
}

namespace {

// Caps a count at 2, which is enough to tell one consumer from several. Five streams and one
// timeline give 2 + 1 = 3; a sum of 1 means exactly one consumer is left.
int32_t demandOf(int count)
{
    return count == 0 ? 0 : (count == 1 ? 1 : 2);
}

}  // namespace

int32_t MicrophoneInstance::consumerDemand()
{
    // Denied access hides the consumers without removing them, so they count again once it is
    // granted.
    if (accessDenied())
        return 0;
    SectionLock guard(lock);
    return demandOf(streams.count()) + demandOf(threads.count());
}

bool MicrophoneInstance::wantsSampleData()
{
    return scriptObject && scriptObject->hasEventListener("sampleData") && !accessDenied();
}

int MicrophoneInstance::streamCount()
{
    SectionLock guard(lock);
    return streams.count();
}

int MicrophoneInstance::threadCount()
{
    SectionLock guard(lock);
    return threads.count();
}

// Returns with activityPending still set while access is denied, so the event can go out on a
// later call. The direction comes from the device's silent flag at dispatch time, not from when
// the change was marked.
void MicrophoneInstance::dispatchActivity()
{
    if (!activityPending.load() || accessDenied())
        return;
    const bool activating = device->silent.load() == 0;
    auto body = [&] {
        if (player && player->rootRunsActionScript3()) {
            if (scriptObject)
                scriptObject->dispatchActivityEvent(activating);
        } else if (classicObject) {
            classicPlayer->pushArgument(ScriptAtom::boolean(activating));
            if (classicPlayer->callMethodByName(classicObject, "onActivity", 1))
                classicPlayer->doActions(1);
            // Pops a result whether or not the object had an onActivity method to call.
            classicPlayer->popResult();
        }
    };
    if (classicObject)
        classicPlayer->inSecurityContextScope(classicObject->securityContext(), [&] { body(); });
    else
        body();
    activityPending = 0;
}

// Moves the device's buffered 16-bit samples into the script object's byte array as floats,
// replacing what was there. With nothing buffered, the array stays untouched and no event is sent.
void MicrophoneInstance::dispatchSampleData()
{
    if (!device->wantsSampleData.load() || !wantsSampleData())
        return;
    std::vector<uint8_t>* bytes = scriptObject->sampleBuffer();
    if (!bytes)
        return;
    size_t n = 0;
    int32_t position = 0;
    {
        SectionLock guard(device->sampleDataLock);
        if (device->sampleDataLength == 0)
            return;
        bytes->clear();
        // The length is in bytes: 2048 bytes make 1024 samples, which take 4096 bytes as floats.
        n = device->sampleDataLength / 2;
        bytes->resize(n * sizeof(float));
        const auto* samples = reinterpret_cast<const int16_t*>(device->sampleData);
        for (size_t i = 0; i < n; ++i) {
            // Scales to -1 up to just below 1: -32768 gives -1.0, and 16384 gives 0.5, stored as
            // 3F 00 00 00.
            const float value = static_cast<float>(samples[i]) / 32768.0f;
            uint32_t word;
            std::memcpy(&word, &value, sizeof word);
            // Big-endian, the byte array's default order.
            uint8_t* out = bytes->data() + i * sizeof(float);
            out[0] = static_cast<uint8_t>(word >> 24);
            out[1] = static_cast<uint8_t>(word >> 16);
            out[2] = static_cast<uint8_t>(word >> 8);
            out[3] = static_cast<uint8_t>(word);
        }
        // Empties the buffer but keeps its memory for the capture thread to refill.
        device->sampleDataLength = 0;
        position = device->sampleDataPosition;
    }
    // Sent after the lock is released, so a slow listener does not hold up the capture thread.
    // Subtracting n moves the position back to the first sample handed over: 3072 less 1024 gives
    // 2048.
    scriptObject->dispatchSampleDataEvent(static_cast<double>(position) - static_cast<double>(n));
}

// Takes ownership of the message: the last consumer gets the original, earlier ones get copies,
// and with no consumer it is deleted. Timestamp and type are set first so that the copies carry
// them.
void MicrophoneInstance::deliverMessage(WKMessage* message, uint32_t timestamp)
{
    SectionLock guard(lock);
    message->setTimestamp(timestamp);
    message->setType(WKMessage::kTypeAudio);
    if (scriptObject) {
        // The gains travel behind the data, where only local playback reads
        // them: the data size does not cover them.
        message->setStreamId(kLocalPlaybackStreamId);
        const uint32_t size = message->dataSize();
        // If the message cannot grow, it is still delivered, just without the gains.
        if (message->reallocate(size + static_cast<uint32_t>(sizeof(SoundXform)))) {
            const int32_t gains[5] = {transform.volume, transform.ll, transform.lr, transform.rl, transform.rr};
            static_assert(sizeof(gains) == sizeof(SoundXform));
            std::memcpy(message->data() + size, gains, sizeof gains);
        }
    }
    // Read before the loops, because the message may belong to a consumer by the time the value is
    // used. The appended gains do not count, so an empty message still reads as stopped.
    const bool stopped = message->dataSize() == 0;
    bool taken = false;

    // Counting first lets the second loop recognise the last publishing stream. With two
    // publishing streams and no timelines, the first gets a copy and the second the original; with
    // timelines, both get copies, which also keeps their stream ids off the original.
    int publishing = 0;
    for (auto* entry = streams.head(); entry; entry = entry->next) {
        if (entry->ref->streamMode() == PublishingStream::kModePublishing)
            ++publishing;
    }
    for (auto* entry = streams.head(); entry && publishing > 0; entry = entry->next) {
        PublishingStream* stream = entry->ref;
        if (stream->streamMode() != PublishingStream::kModePublishing)
            continue;
        --publishing;
        WKMessage* copy = nullptr;
        if (publishing == 0 && threads.empty()) {
            copy = message;
            taken = true;
        } else {
            copy = message->copyTo(nullptr);
        }
        // A failed copy costs only this stream its audio; the others are still served.
        if (!copy)
            continue;
        copy->setStreamId(stream->streamId());
        stream->sendMessage(copy);
        stream->updatePublishTime();
        stream->noteAudioTime(timestamp, stopped);
    }

    for (auto* entry = threads.head(); entry && !taken; entry = entry->next) {
        const bool last = entry->next == nullptr;
        WKMessage* copy = last ? message : message->copyTo(nullptr);
        if (last)
            taken = true;
        if (!copy)
            continue;
        // The timeline may be destroyed on the main thread meanwhile: it is
        // resolved and played on under the handles' lock, which its
        // destructor takes to clear the handle. An entry whose timeline is
        // gone drops its copy; the main thread drops the entry later.
        SectionLock handles(ScriptThreadHandle::lock());
        ScriptThread* timeline = ThreadConsumerList::timelineOf(entry);
        if (!timeline) {
            // For the last entry this is the original message; taken is already true, so it is not
            // deleted a second time below.
            deleteMessage(copy);
            deadThreadsSeen.fetch_add(1);
            continue;
        }
        timeline->attachMicrophone(copy, nullptr, 1);
    }
    if (!taken)
        deleteMessage(message);
}
