// CoreMicrophoneManager: a player's microphone instances. It finds or makes
// the instance of a device index for a script, answers the device names and
// the default device, rescans the process's devices, raises the instances'
// events once per tick and deletes them when the player shuts down. Main
// thread only.
//
// The natives reach the manager of their player through ofPlayer: a player
// registers its manager for its classic player while the manager lives.
#pragma once

#include <cstdint>

#include "player/classic/model/ScriptAtom.h"

class ClassicPlayer;
class MicrophoneInstance;
class PlatformMicrophoneManager;
class SoundPlayerServices;

class CoreMicrophoneManager {
public:
    // The player's sound services and classic model, and the process's
    // device list (which outlives the manager).
    CoreMicrophoneManager(SoundPlayerServices* player, ClassicPlayer* classicPlayer,
                          PlatformMicrophoneManager* devices);
    ~CoreMicrophoneManager();
    CoreMicrophoneManager(const CoreMicrophoneManager&) = delete;
    CoreMicrophoneManager& operator=(const CoreMicrophoneManager&) = delete;

    // The manager registered for a classic player, or null.
    static CoreMicrophoneManager* ofPlayer(ClassicPlayer* classicPlayer);

    // The classic Microphone object of the device index (-1: the default
    // device), or null.
    void getMicrophone(int32_t index, ScriptAtom* out);
    MicrophoneInstance* findInstanceForObject(ScriptAtom value);
    // A new classic Array of every device name, index 0 first, after a rescan.
    void getNames(ScriptAtom* out);
    // The classic string of the device's name (-1: the kept default index).
    void deviceName(int32_t index, ScriptAtom* out);
    int32_t deviceCount();
    int32_t defaultIndex();
    void rescan();
    void clear();
    void dispatchEvents();

    SoundPlayerServices* soundPlayer() const { return player; }
    ClassicPlayer* classicPlayerOf() const { return classicPlayer; }
    PlatformMicrophoneManager* deviceList() const { return devices; }
    MicrophoneInstance* firstInstance() const { return instances; }

private:
    bool mayAccess(MicrophoneInstance* instance);
    void ensureScanned();

    SoundPlayerServices* player;
    ClassicPlayer* classicPlayer;
    PlatformMicrophoneManager* devices;
    MicrophoneInstance* instances = nullptr;
    int32_t m_deviceCount = -1;
    int32_t m_defaultIndex = -1;
    CoreMicrophoneManager* registryLink = nullptr;
};
