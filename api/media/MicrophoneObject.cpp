/*
 * Carries out a script Microphone's members on the core microphone that getMicrophone bound to it.
 * A member finds the core instance again on each call, through the player's microphone manager,
 * and for settings goes on to that instance's device; nothing is cached, so a microphone whose
 * instance or device is gone falls back to defaults. Settings shared with the capture thread are
 * touched under the device's or the instance's lock. In the other direction, captured samples
 * gather in a pending buffer and leave as sampleData events, and loopback links at most one
 * instance per player to the root movie.
 */
#include "api/media/MicrophoneObject.h"

#include "api/media/CaptureNatives.h"
#include "api/media/SoundTransformObject.h"
#include "api/net/ClassicValueBridge.h"
#include "api/toplevel/PlayerToplevel.h"
#include "media/sound/live/CoreMicrophoneManager.h"
#include "media/sound/live/MicrophoneDevice.h"
#include "media/sound/live/MicrophoneInstance.h"
#include "media/sound/live/SectionLock.h"
#include "media/sound/mixer/SoundPlayerServices.h"
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/swf/ScriptPlayer.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/bytes/ByteArrayClass.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringBuffer.h"

#include <cmath>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tolvane {

namespace {

constexpr int32_t kSoundTransformClassId = 95;

CorePlayer* corePlayerOf(Toplevel* toplevel)
{
    // A null at any step of the chain ends in a null player, which the callers test for.
    PlayerToplevel* top = toplevel ? PlayerToplevel::of(toplevel) : nullptr;
    PlayerAvmCore* core = top ? top->playerCore() : nullptr;
    return core ? core->corePlayer() : nullptr;
}

// The loopback output of each player: the microphone instance linked to it
// (at most one). A link is honoured only while the player's manager still
// lists the instance.
struct LoopbackLinks {
    // Guards the map only; setLoopBack lets it go before it attaches or detaches a consumer.
    std::mutex lock;
    std::unordered_map<CorePlayer*, MicrophoneInstance*> linked;
};

LoopbackLinks& loopbackLinks()
{
    // Built on first use and shared by all players in the process.
    static LoopbackLinks links;
    return links;
}

// A Microphone handed to classic code (a stream's attachAudio) stands for
// its core microphone.
::ScriptObject* coreMicrophoneOf(ScriptObject* object)
{
    // Null and objects of other classes both fail the cast and give null.
    auto* microphone = dynamic_cast<MicrophoneObject*>(object);
    return microphone ? static_cast<::ScriptObject*>(microphone->coreMicrophone()) : nullptr;
}

bool managerLists(CoreMicrophoneManager* manager, MicrophoneInstance* instance)
{
    // Compares addresses without ever dereferencing the instance asked about, so a pointer to one
    // that has since been deleted may be passed in.
    for (MicrophoneInstance* i = manager ? manager->firstInstance() : nullptr; i; i = i->managerLink) {
        if (i == instance)
            return true;
    }
    return false;
}

// The output the loopback plays through: the root movie's timeline, whose
// live speaker plays a microphone's messages.
ScriptThread* loopbackOutputOf(CorePlayer* player)
{
    return player ? player->rootMovie() : nullptr;
}

std::string utf8Of(AvmCore* core, String* text)
{
    StringBuffer buffer(core);
    buffer.writeString(text);
    return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
}

}  // namespace

// ---- MicrophoneObject

MicrophoneObject::MicrophoneObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate) {}

MicrophoneObject::~MicrophoneObject()
{
    bindCoreMicrophone(nullptr);
    m_sampleBuffer = nullptr;
}

void MicrophoneObject::bindCoreMicrophone(void* classicObject)
{
    replaceCountedClassicObject(&m_coreMicrophone, classicObject);
}

CoreMicrophoneManager* MicrophoneObject::microphoneManager() const
{
    CorePlayer* player = corePlayerOf(toplevel());
    // Asks for the existing manager, which may be null, whereas getMicrophone and get_names go
    // through microphoneManager.
    return player ? player->existingMicrophoneManager() : nullptr;
}

MicrophoneInstance* MicrophoneObject::microphoneInstance()
{
    // Until bindCoreMicrophone has stored an object there is nothing to look up, and the manager
    // is not even asked for.
    CoreMicrophoneManager* manager = m_coreMicrophone ? microphoneManager() : nullptr;
    if (!manager)
        return nullptr;
    ::ScriptAtom value;
    value.setObject(static_cast<::ScriptObject*>(m_coreMicrophone));
    return manager->findInstanceForObject(value);
}

// The lookup behind nearly all the settings members. Unlike microphoneInstance it runs inside the
// caller's active security context, and it returns an instance only if that instance has a device,
// so callers use deviceOf() without testing it.
MicrophoneInstance* MicrophoneObject::microphoneSettings()
{
    CoreMicrophoneManager* manager = m_coreMicrophone ? microphoneManager() : nullptr;
    if (!manager)
        return nullptr;
    SecurityContext* context = playerToplevel()->getActiveSecurityContext();
    MicrophoneInstance* found = nullptr;
    manager->classicPlayerOf()->inSecurityContextScope(context, [&] {
        ::ScriptAtom value;
        value.setObject(static_cast<::ScriptObject*>(m_coreMicrophone));
        found = manager->findInstanceForObject(value);
    });
    return found && found->deviceOf() ? found : nullptr;
}

// Runs the body on the device, or skips it and returns false when there is none. Getters therefore
// set their result to a default beforehand, and setters without a device do nothing. No lock is
// taken here: a body that needs the settings lock takes it itself.
template <class Body>
bool MicrophoneObject::withDevice(Body&& body)
{
    MicrophoneInstance* instance = microphoneSettings();
    if (!instance)
        return false;
    body(instance->deviceOf());
    return true;
}

bool MicrophoneObject::speex()
{
    bool isSpeex = false;
    withDevice([&](MicrophoneDevice* device) { isSpeex = device->codecName() == "speex"; });
    return isSpeex;
}

int32_t MicrophoneObject::get_index()
{
    // The default equals the first index, so a result of 0 does not prove that a device was found.
    int32_t index = 0;
    withDevice([&](MicrophoneDevice* device) { index = device->deviceIndex(); });
    return index;
}

String* MicrophoneObject::get_name()
{
    MicrophoneInstance* instance = microphoneSettings();
    if (!instance)
        return nullptr;
    ::ScriptAtom name;
    name.setUndefined();
    instance->manager->deviceName(instance->deviceOf()->deviceIndex(), &name);
    // The name starts as undefined, so a lookup that leaves it untouched ends here with null.
    if (!name.isStringType())
        return nullptr;
    const Atom converted = scriptAtomToAtom(toplevel(), name);
    return isStringAtom(converted) ? core()->atomToString(converted) : nullptr;
}

int32_t MicrophoneObject::get_rate()
{
    int32_t rate = 0;
    withDevice([&](MicrophoneDevice* device) {
        // The guard lives as long as the lambda body, so the lock is already free when the getter
        // returns its copy.
        SectionLock guard(device->settingsLock);
        rate = device->rate();
    });
    return rate;
}

void MicrophoneObject::set_rate(int32_t rate)
{
    withDevice([&](MicrophoneDevice* device) { device->setRate(rate); });
}

double MicrophoneObject::get_gain()
{
    double gain = 0;
    withDevice([&](MicrophoneDevice* device) {
        SectionLock guard(device->settingsLock);
        gain = device->gainValue();
    });
    return gain;
}

void MicrophoneObject::set_gain(double gain)
{
    // The capture thread reads the gain under the settings lock.
    withDevice([&](MicrophoneDevice* device) {
        SectionLock guard(device->settingsLock);
        device->setGain(gain);
    });
}

double MicrophoneObject::get_silenceLevel()
{
    double level = 0;
    withDevice([&](MicrophoneDevice* device) {
        SectionLock guard(device->settingsLock);
        level = device->silenceLevel;
    });
    return level;
}

int32_t MicrophoneObject::get_silenceTimeout()
{
    int32_t timeout = 0;
    withDevice([&](MicrophoneDevice* device) {
        SectionLock guard(device->settingsLock);
        timeout = device->silenceTimeoutMs;
    });
    return timeout;
}

void MicrophoneObject::setSilenceLevel(double silenceLevel, int32_t timeout)
{
    withDevice([&](MicrophoneDevice* device) {
        SectionLock guard(device->settingsLock);
        // Level and timeout change under one hold of the lock, so a thread that takes the same
        // lock never sees one new and the other old.
        device->setSilenceLevel(silenceLevel, timeout);
    });
}

bool MicrophoneObject::get_useEchoSuppression()
{
    bool on = false;
    withDevice([&](MicrophoneDevice* device) {
        SectionLock guard(device->settingsLock);
        on = device->echoSuppression != 0;
    });
    return on;
}

void MicrophoneObject::setUseEchoSuppression(bool useEchoSuppression)
{
    withDevice([&](MicrophoneDevice* device) {
        SectionLock guard(device->settingsLock);
        device->setUseEchoSuppression(useEchoSuppression, true);
    });
}

String* MicrophoneObject::get_codec()
{
    String* codec = nullptr;
    withDevice([&](MicrophoneDevice* device) { codec = core()->newStringFromUtf8CString(device->codecName().c_str()); });
    return codec;
}

void MicrophoneObject::set_codec(String* codec)
{
    // Must come before the conversion below, which writes the string out without testing it for
    // null.
    PlayerToplevel::of(toplevel())->checkNullArgument(codec ? codec->toAtom() : kNullObjectAtom, "codecString");
    const std::string name = utf8Of(core(), codec);
    // Stays false when there is no device, so an unknown codec name raises an error event only if
    // a device was there to refuse it.
    bool refused = false;
    withDevice([&](MicrophoneDevice* device) { refused = device->setCodec(name.c_str()) != 0; });
    // The event goes out after withDevice has returned, so listeners do not run inside the device
    // callback.
    if (refused)
        dispatchErrorEvent(0, kUnknownCodecText);
}

int32_t MicrophoneObject::get_encodeQuality()
{
    int32_t quality = 0;
    withDevice([&](MicrophoneDevice* device) {
        SectionLock guard(device->settingsLock);
        quality = device->encodeQuality;
    });
    return quality;
}

void MicrophoneObject::set_encodeQuality(int32_t quality)
{
    withDevice([&](MicrophoneDevice* device) { device->setEncodeQuality(quality); });
}

int32_t MicrophoneObject::get_framesPerPacket()
{
    int32_t frames = 0;
    withDevice([&](MicrophoneDevice* device) {
        SectionLock guard(device->settingsLock);
        frames = device->framesPerPacket;
    });
    return frames;
}

void MicrophoneObject::set_framesPerPacket(int32_t frames)
{
    withDevice([&](MicrophoneDevice* device) { device->setFramesPerPacket(frames); });
}

int32_t MicrophoneObject::get_noiseSuppressionLevel()
{
    int32_t level = 0;
    withDevice([&](MicrophoneDevice* device) {
        SectionLock guard(device->settingsLock);
        level = device->noiseSuppressionDb;
    });
    return level;
}

void MicrophoneObject::set_noiseSuppressionLevel(int32_t level)
{
    withDevice([&](MicrophoneDevice* device) { device->setNoiseSuppressionLevel(level); });
}

bool MicrophoneObject::get_enableVAD()
{
    bool enabled = false;
    withDevice([&](MicrophoneDevice* device) {
        SectionLock guard(device->settingsLock);
        // Only the exact value 1 counts as enabled; the setter passes nothing but 1 or 0.
        enabled = device->enableVAD == 1;
    });
    return enabled;
}

void MicrophoneObject::set_enableVAD(bool enable)
{
    withDevice([&](MicrophoneDevice* device) { device->setEnableVAD(enable ? 1 : 0); });
}

bool MicrophoneObject::get_muted()
{
    MicrophoneInstance* instance = microphoneSettings();
    // Without a usable instance the answer is false, the same as for granted access.
    return instance && instance->player && instance->player->isDeviceAccessDenied();
}

double MicrophoneObject::get_activityLevel()
{
    MicrophoneInstance* instance = microphoneSettings();
    // Three outcomes: 0 without a device, -1 while access is denied, and otherwise the level the
    // device reports. Denial is tested first, so the device is not asked for a level in that case.
    if (!instance)
        return 0;
    if (instance->player && instance->player->isDeviceAccessDenied())
        return -1;
    return instance->deviceOf()->activityLevel();
}

SoundTransformObject* MicrophoneObject::get_soundTransform()
{
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    ClassClosure* cls = top->resolveClassById(kSoundTransformClassId);
    // A fresh object is made for each call, so changing it has no effect on the microphone until
    // it is assigned back through set_soundTransform. With no usable instance it is returned as
    // constructed.
    auto* made = static_cast<SoundTransformObject*>(top->constructWithSignature(cls, ""));
    if (MicrophoneInstance* instance = microphoneSettings()) {
        SoundXform xform;
        {
            // Only the copy is made under the lock; filling in the script object happens after it
            // is released, so the capture thread is not held up by it.
            SectionLock guard(instance->lock);
            xform = instance->transform;
        }
        SoundTransformObject::fromSoundXform(made, xform);
    }
    return made;
}

void MicrophoneObject::set_soundTransform(SoundTransformObject* transform)
{
    PlayerToplevel::of(toplevel())->checkNullArgument(transform ? transform->toAtom() : kNullObjectAtom,
                                                       "sndTransform");
    if (MicrophoneInstance* instance = microphoneSettings()) {
        SoundXform xform;
        // Script's object is converted before the lock is taken, leaving a single assignment
        // inside it.
        SoundTransformObject::toSoundXform(transform, &xform);
        // The capture thread copies the gains under the instance's lock.
        SectionLock guard(instance->lock);
        instance->transform = xform;
    }
}

// Moves the player's loopback to this microphone or turns it off. With A linked, switching on B
// finds A as the previous instance, records B, detaches A from the output and then attaches B.
// Switching on B again returns early, so it is not attached twice.
void MicrophoneObject::setLoopBack(bool state)
{
    MicrophoneInstance* instance = microphoneSettings();
    if (!instance)
        return;
    CorePlayer* player = corePlayerOf(toplevel());
    ScriptThread* output = loopbackOutputOf(player);
    CoreMicrophoneManager* manager = instance->manager;
    MicrophoneInstance* previous = nullptr;
    {
        LoopbackLinks& links = loopbackLinks();
        std::lock_guard<std::mutex> guard(links.lock);
        auto it = links.linked.find(player);
        previous = it == links.linked.end() ? nullptr : it->second;
        // The map does not keep instances alive, so an entry the manager no longer lists counts as
        // no link; using it below could touch a deleted instance.
        if (previous && !managerLists(manager, previous))
            previous = nullptr;
        if (state) {
            if (previous == instance)
                return;
            links.linked[player] = instance;
        } else {
            links.linked.erase(player);
        }
    }
    if (!output)
        return;
    if (!state) {
        instance->detachConsumer(output);
        return;
    }
    if (previous)
        previous->detachConsumer(output);
    instance->attachConsumer(output);
}

// ---- The instance's side

bool MicrophoneObject::hasEventListener(const char* type)
{
    // The base class looks types up by script string, so the C name is interned first.
    return EventDispatcherObject::hasEventListener(core()->internConstantCString(type));
}

void MicrophoneObject::dispatchActivityEvent(bool activating)
{
    // Calls the overload that takes the event type and flags, not this method again.
    dispatchActivityEvent(core()->internConstantCString("activity"), false, false, activating);
}

ByteArrayObject* MicrophoneObject::sampleByteArray()
{
    // Created on first need and then reused for every sampleData event.
    if (!m_sampleBuffer)
        m_sampleBuffer = static_cast<ByteArrayClass*>(toplevel()->byteArrayClass())->newByteArray();
    return m_sampleBuffer;
}

std::vector<uint8_t>* MicrophoneObject::sampleBuffer()
{
    // Hands out the pending vector, not the script byte array; the call only makes sure that the
    // array exists for the later dispatch.
    return sampleByteArray() ? &m_pendingSamples : nullptr;
}

void MicrophoneObject::dispatchSampleDataEvent(double position)
{
    ByteArrayObject* bytes = sampleByteArray();
    if (!bytes)
        return;
    ByteArray& array = bytes->byteArray();
    // Each event refills the same byte array, so a listener that keeps the object without copying
    // its contents loses them at the next event.
    array.clear();
    if (!m_pendingSamples.empty())
        array.write(m_pendingSamples.data(), static_cast<uint32_t>(m_pendingSamples.size()));
    // Writing moves the position to the end; without this reset a listener would find nothing left
    // to read.
    array.setPosition(0);
    // Emptied before the dispatch, so samples added while listeners run are kept for the next
    // event instead of being wiped.
    m_pendingSamples.clear();
    dispatchSampleDataEvent(core()->internConstantCString("sampleData"), false, false, position, bytes);
}

void MicrophoneObject::dispatchErrorEvent(int32_t errorId, const char* text)
{
    dispatchErrorEvent(core()->internConstantCString("error"), false, false, core()->newStringFromUtf8CString(text),
                       errorId);
}

void MicrophoneObject::onListenersChanged(Atom type)
{
    EventDispatcherObject::onListenersChanged(type);
    // Changes to listeners of other types, and types that are not strings, leave capture alone.
    if (!isStringAtom(type) || utf8Of(core(), core()->atomToString(type)) != "sampleData")
        return;
    // Uses the plain lookup, so capture is updated even when the instance has no device at the
    // moment.
    if (MicrophoneInstance* instance = microphoneInstance())
        instance->updateCapture(false);
}

// ---- MicrophoneClass

MicrophoneClass::MicrophoneClass(VTable* cvtable) : ClassClosure(cvtable)
{
    installPlainPrototype();
    // Lets classic code that receives a Microphone reach the core object behind it.
    setClassicCoreReader(kClassId, coreMicrophoneOf);
}

// Every successful call builds a new script object. If two calls find the same instance, both
// objects share its settings, but setScriptObject was last given the newer one.
MicrophoneObject* MicrophoneClass::getMicrophone(int32_t index)
{
    CorePlayer* player = corePlayerOf(toplevel());
    CoreMicrophoneManager* manager = player ? player->microphoneManager() : nullptr;
    if (!manager)
        return nullptr;
    SecurityContext* context = PlayerToplevel::of(toplevel())->getActiveSecurityContext();
    ::ScriptAtom found;
    // Starts as null, so a manager that finds nothing and leaves it untouched leads to a null
    // result.
    found.setNull();
    ::ScriptObject* coreMicrophone = nullptr;
    MicrophoneInstance* instance = nullptr;
    // Finding the microphone and looking up its instance both happen inside the caller's security
    // context, the same one microphoneSettings enters later.
    manager->classicPlayerOf()->inSecurityContextScope(context, [&] {
        manager->getMicrophone(index, &found);
        coreMicrophone = found.isObject() ? found.toScriptObject() : nullptr;
        if (coreMicrophone)
            instance = manager->findInstanceForObject(found);
    });
    if (!coreMicrophone)
        return nullptr;
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    ClassClosure* cls = top->resolveClassById(kClassId);
    auto* microphone = static_cast<MicrophoneObject*>(top->constructWithSignature(cls, ""));
    // Binding comes before the instance learns of the object: until then microphoneInstance and
    // microphoneSettings return null, and anything that calls back into the object would see no
    // microphone.
    microphone->bindCoreMicrophone(coreMicrophone);
    // A core object without an instance still yields a Microphone.
    if (instance) {
        instance->setScriptObject(microphone);
        instance->updateCapture(false);
    }
    return microphone;
}

ArrayObject* MicrophoneClass::get_names()
{
    CorePlayer* player = corePlayerOf(toplevel());
    CoreMicrophoneManager* manager = player ? player->microphoneManager() : nullptr;
    // Without a player or manager the result is null, not an empty array.
    if (!manager)
        return nullptr;
    ::ScriptAtom names;
    names.setUndefined();
    manager->getNames(&names);
    return copyClassicNames(toplevel(), names);
}

}  // namespace tolvane
