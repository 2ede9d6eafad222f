// PlatformMicrophoneManager: the process's list of microphone devices. It
// lists and re-enumerates the platform's inputs, keeping the devices that are
// still in use when an input vanishes. A derived class answers the
// platform's questions (how many inputs, which is the default, their names)
// and makes the platform input of a device.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vm/gc/PlatformCriticalSection.h"

class MicrophoneDevice;
class PlatformMicrophoneBase;
class SoundPlayerServices;

class PlatformMicrophoneManager {
public:
    PlatformMicrophoneManager() = default;
    // Deletes every device.
    virtual ~PlatformMicrophoneManager();
    PlatformMicrophoneManager(const PlatformMicrophoneManager&) = delete;
    PlatformMicrophoneManager& operator=(const PlatformMicrophoneManager&) = delete;

    // ---- The platform's answers
    virtual int32_t platformDeviceCount() = 0;
    virtual int32_t platformDefaultIndex() = 0;
    virtual std::string platformDeviceName(int32_t index) = 0;
    // A new input for the device (its owner), or null.
    virtual PlatformMicrophoneBase* createPlatformMicrophone(MicrophoneDevice* device) = 0;

    // Re-enumerates the platform's inputs. A new device whose name matches
    // a listed (not detached) old one is discarded and the old one takes
    // its index; the old devices that match nothing are handed back in
    // vanished (the caller keeps or deletes them). New devices take the
    // player's persistent "gain" (50) and "echosuppression" (false).
    void rescan(SoundPlayerServices* player, std::vector<MicrophoneDevice*>* vanished);
    MicrophoneDevice* findDevice(int32_t index);
    MicrophoneDevice* findOrCreateDevice(int32_t index, double gain, bool echoSuppression);
    // The device stays listed at the end with index -1 (vanished, in use).
    void keepDetachedDevice(MicrophoneDevice* device);
    void destroyDevices();

    bool wasScanned() const { return scanned != 0; }
    MicrophoneDevice* firstDevice() const { return devices; }

    static constexpr double kDefaultGain = 50.0;

    // Whether the process's mixer keeps its output open (it does while it
    // plays sound): the capture threads ask it for echo suppression. Set
    // once before capture starts; null answers closed.
    bool (*mixerOutputOpen)(void* context) = nullptr;
    void* mixerContext = nullptr;
    bool isMixerOutputOpen() const { return mixerOutputOpen && mixerOutputOpen(mixerContext); }

    void* owner = nullptr;
    PlatformCriticalSection lock;
    MicrophoneDevice* devices = nullptr;
    uint8_t scanned = 0;
};
