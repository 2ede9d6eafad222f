/*
 * Gives one player's scripts their microphones and keeps the list of instances it made for them.
 * getMicrophone reuses an instance the calling script may access or makes one over a device from
 * the shared platform manager, and dispatchEvents later walks the same list to deliver events.
 * Device count and default index are asked of the platform once and cached, with -1 meaning not
 * yet known. A global list, guarded by its own mutex, lets ofPlayer find the manager of a classic
 * player.
 */
#include "media/sound/live/CoreMicrophoneManager.h"

#include <mutex>
#include <vector>

#include "media/sound/live/MicrophoneDevice.h"
#include "media/sound/live/MicrophoneInstance.h"
#include "media/sound/live/PlatformMicrophoneManager.h"
#include "media/sound/mixer/SoundPlayerServices.h"
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"

namespace {

// The managers of the live players, newest first.
std::mutex& registryMutex()
{
    // The mutex is never deleted, so managers destroyed during static destruction can still lock
    // it.
    static std::mutex* mutex = new std::mutex();
    return *mutex;
}
CoreMicrophoneManager* g_registry = nullptr;

}  // namespace

CoreMicrophoneManager::CoreMicrophoneManager(SoundPlayerServices* player, ClassicPlayer* classicPlayer,
                                             PlatformMicrophoneManager* devices)
    : player(player), classicPlayer(classicPlayer), devices(devices)
{
    std::lock_guard<std::mutex> guard(registryMutex());
    registryLink = g_registry;
    g_registry = this;
}

CoreMicrophoneManager::~CoreMicrophoneManager()
{
    // Instances are deleted before the lock is taken, so their destructors do not run while this
    // non-recursive mutex is held.
    clear();
    std::lock_guard<std::mutex> guard(registryMutex());
    // Walking the links rather than the managers lets the head and a middle entry be unlinked the
    // same way.
    for (CoreMicrophoneManager** link = &g_registry; *link; link = &(*link)->registryLink) {
        if (*link == this) {
            *link = registryLink;
            break;
        }
    }
}

CoreMicrophoneManager* CoreMicrophoneManager::ofPlayer(ClassicPlayer* classicPlayer)
{
    std::lock_guard<std::mutex> guard(registryMutex());
    for (CoreMicrophoneManager* manager = g_registry; manager; manager = manager->registryLink) {
        if (manager->classicPlayer == classicPlayer)
            return manager;
    }
    return nullptr;
}

void CoreMicrophoneManager::ensureScanned()
{
    if (devices && !devices->wasScanned())
        devices->rescan(player, nullptr);
}

bool CoreMicrophoneManager::mayAccess(MicrophoneInstance* instance)
{
    // An instance without a classic object is never accessible, so getMicrophone passes over it.
    ScriptObject* object = instance->classicObjectOf();
    return object &&
           classicPlayer->canAccessContext(classicPlayer->currentSecurityContext(), object->securityContext(), 0);
}

void CoreMicrophoneManager::getMicrophone(int32_t index, ScriptAtom* out)
{
    out->setNull();
    // Noted before index is replaced, because a default instance and an explicitly numbered one
    // are kept apart. If the default is device 2, asking for -1 and then for 2 makes two
    // instances.
    const bool wantDefault = index == -1;
    if (wantDefault)
        index = defaultIndex();
    MicrophoneInstance* found = nullptr;
    for (MicrophoneInstance* instance = instances; instance && !found; instance = instance->managerLink) {
        if (instance->deviceOf()->index == index && (instance->isDefault != 0) == wantDefault && mayAccess(instance))
            found = instance;
    }
    if (!found) {
        // An index still at -1, or past the last device, leaves the result null.
        if (index < 0 || index >= deviceCount() || !devices)
            return;
        ensureScanned();
        const double gain = player ? player->getNumberSetting("gain", PlatformMicrophoneManager::kDefaultGain)
                                   : PlatformMicrophoneManager::kDefaultGain;
        const bool echo = player && player->getBoolSetting("echosuppression", false);
        MicrophoneDevice* device = devices->findOrCreateDevice(index, gain, echo);
        if (!device)
            return;
        found = new MicrophoneInstance(this, device);
        found->managerLink = instances;
        instances = found;
        found->isDefault = wantDefault ? 1 : 0;
    }
    if (ScriptObject* object = found->classicObjectOf())
        out->setObject(object);
}

MicrophoneInstance* CoreMicrophoneManager::findInstanceForObject(ScriptAtom value)
{
    if (!value.isObject())
        return nullptr;
    ScriptObject* object = value.toScriptObject();
    if (!object)
        return nullptr;
    // Objects are matched by identity, so an object that belongs to none of this manager's
    // instances gives null.
    for (MicrophoneInstance* instance = instances; instance; instance = instance->managerLink) {
        if (instance->classicObjectOf() == object)
            return instance;
    }
    return nullptr;
}

void CoreMicrophoneManager::getNames(ScriptAtom* out)
{
    out->setNull();
    // Devices are scanned afresh so that the names and the count below agree with what is plugged
    // in now.
    rescan();
    ScriptObject* array = classicPlayer->newArrayObject(0);
    if (!array)
        return;
    out->setObject(array);
    const int32_t count = deviceCount();
    for (int32_t i = 0; i < count; ++i) {
        ScriptAtom name;
        deviceName(i, &name);
        array->appendElement(name, 0);
    }
}

void CoreMicrophoneManager::deviceName(int32_t index, ScriptAtom* out)
{
    out->setUndefined();
    if (!devices)
        return;
    // Here -1 means the platform's default; the "defaultmicrophone" setting that defaultIndex
    // honours is not consulted.
    if (index == -1) {
        if (m_defaultIndex == -1)
            m_defaultIndex = devices->platformDefaultIndex();
        index = m_defaultIndex;
    }
    std::string name;
    // A device that already exists supplies its own name; otherwise the platform is asked, and an
    // index out of range leaves the result undefined.
    if (MicrophoneDevice* device = devices->findDevice(index))
        name = device->deviceName();
    else if (index >= 0 && index < deviceCount())
        name = devices->platformDeviceName(index);
    else
        return;
    out->setCString(classicPlayer, name.c_str(), classicPlayer->currentVersion());
}

int32_t CoreMicrophoneManager::deviceCount()
{
    // Without a device manager the count stays -1, so loops up to it do not run.
    if (m_deviceCount == -1 && devices)
        m_deviceCount = devices->platformDeviceCount();
    return m_deviceCount;
}

int32_t CoreMicrophoneManager::defaultIndex()
{
    // The setting wins when it exactly matches a device name. It is read on each call, so a change
    // takes effect at once, while the platform's default is cached.
    const std::string chosen = player ? player->getStringSetting("defaultmicrophone") : std::string();
    if (!chosen.empty() && devices) {
        const int32_t count = deviceCount();
        for (int32_t i = 0; i < count; ++i) {
            if (devices->platformDeviceName(i) == chosen)
                return i;
        }
    }
    if (m_defaultIndex == -1 && devices)
        m_defaultIndex = devices->platformDefaultIndex();
    return m_defaultIndex;
}

void CoreMicrophoneManager::rescan()
{
    if (!devices)
        return;
    std::vector<MicrophoneDevice*> vanished;
    devices->rescan(player, &vanished);
    for (MicrophoneDevice* gone : vanished) {
        // A device still in use by any player's instance stays, detached: the
        // instances of other players hold it as well as this one's.
        bool used = false;
        {
            // The lock is a member of the device, so it must be left before the device can be
            // deleted below.
            PlatformCriticalSection& section = gone->lock;
            section.enter();
            used = gone->instances != nullptr;
            section.leave();
        }
        if (used)
            devices->keepDetachedDevice(gone);
        else
            delete gone;
    }
    // Read again after the scan, since the cached count may include devices that have gone.
    m_deviceCount = devices->platformDeviceCount();
}

void CoreMicrophoneManager::clear()
{
    while (MicrophoneInstance* instance = instances) {
        // The head moves on before the delete, so the list does not name an instance whose
        // destructor is running.
        instances = instance->managerLink;
        delete instance;
    }
    m_deviceCount = -1;
}

void CoreMicrophoneManager::dispatchEvents()
{
    // New instances go to the head of the list, so one made by an event handler during this walk
    // is first served on the next call.
    for (MicrophoneInstance* instance = instances; instance; instance = instance->managerLink) {
        instance->dispatchActivity();
        instance->dispatchSampleData();
    }
}
