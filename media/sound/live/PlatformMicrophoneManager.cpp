#include "media/sound/live/PlatformMicrophoneManager.h"

#include "media/sound/live/MicrophoneDevice.h"
#include "media/sound/live/SectionLock.h"
#include "media/sound/mixer/SoundPlayerServices.h"

PlatformMicrophoneManager::~PlatformMicrophoneManager()
{
    destroyDevices();
}

void PlatformMicrophoneManager::rescan(SoundPlayerServices* player, std::vector<MicrophoneDevice*>* vanished)
{
    SectionLock guard(lock);
    MicrophoneDevice* old = devices;
    devices = nullptr;
    scanned = 1;
    const double gain = player ? player->getNumberSetting("gain", kDefaultGain) : kDefaultGain;
    const bool echo = player ? player->getBoolSetting("echosuppression", false) : false;

    MicrophoneDevice** tail = &devices;
    const int32_t count = platformDeviceCount();
    for (int32_t i = 0; i < count; ++i) {
        auto* fresh = new MicrophoneDevice(i, gain, echo, this);
        // An old device of the same name keeps its settings and state.
        MicrophoneDevice* kept = fresh;
        for (MicrophoneDevice** link = &old; *link; link = &(*link)->next) {
            MicrophoneDevice* candidate = *link;
            if (candidate->index != -1 && candidate->name == fresh->name) {
                *link = candidate->next;
                candidate->index = i;
                kept = candidate;
                delete fresh;
                break;
            }
        }
        kept->next = nullptr;
        *tail = kept;
        tail = &kept->next;
    }
    while (old) {
        MicrophoneDevice* gone = old;
        old = old->next;
        gone->next = nullptr;
        if (vanished)
            vanished->push_back(gone);
        else
            delete gone;
    }
}

MicrophoneDevice* PlatformMicrophoneManager::findDevice(int32_t index)
{
    SectionLock guard(lock);
    for (MicrophoneDevice* device = devices; device; device = device->next) {
        if (device->index == index)
            return device;
    }
    return nullptr;
}

MicrophoneDevice* PlatformMicrophoneManager::findOrCreateDevice(int32_t index, double gain, bool echoSuppression)
{
    SectionLock guard(lock);
    if (MicrophoneDevice* found = findDevice(index))
        return found;
    auto* device = new MicrophoneDevice(index, gain, echoSuppression, this);
    device->next = devices;
    devices = device;
    return device;
}

void PlatformMicrophoneManager::keepDetachedDevice(MicrophoneDevice* device)
{
    if (!device)
        return;
    SectionLock guard(lock);
    device->index = -1;
    device->next = nullptr;
    MicrophoneDevice** tail = &devices;
    while (*tail)
        tail = &(*tail)->next;
    *tail = device;
}

void PlatformMicrophoneManager::destroyDevices()
{
    SectionLock guard(lock);
    while (devices) {
        MicrophoneDevice* device = devices;
        devices = device->next;
        delete device;
    }
}
