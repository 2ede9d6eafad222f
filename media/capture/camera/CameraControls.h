// The player's cameras as the script natives see them. The manager finds or
// makes the camera instance of a device for a script (the default device
// without a name), looks an instance up by its classic object, lists the
// device names as a classic array and rescans the devices. An instance
// answers its activity level, its device's name and index text, and its
// settings record; the setters clamp and store under the settings' own
// lock. These are the lines the natives call; the capture core implements
// them. A player reaches its manager through ofPlayer while the manager
// lives. Main thread only, but for the settings, which capture reads.
#pragma once

#include "player/classic/model/ScriptAtom.h"

#include <cstdint>
#include <mutex>
#include <string>

class ClassicPlayer;
namespace Krgc {
class GCWeakRef;
}

// The settings record of a camera instance (a copy, read under its lock).
struct CameraSettings {
    int32_t bandwidth = 16384;
    int32_t quality = 0;
    int32_t motionLevel = 50;
    int32_t motionTimeout = 2000;
    int32_t keyFrameInterval = 15;
    bool loopback = false;
    int32_t width = 160;
    int32_t height = 120;
    double fps = 15;
    bool favorArea = true;
};

class CameraControl {
public:
    virtual ~CameraControl() = default;
    virtual CameraSettings settings() = 0;
    // Frames per second measured over the recent frames.
    virtual double measuredFrameRate() = 0;
    virtual int32_t activityLevel() = 0;
    // The device's name as a classic value (a string, or undefined).
    virtual void deviceName(ClassicPlayer* player, ScriptAtom* out) = 0;
    virtual std::string deviceIndexText() = 0;

    // Quality 0..100; unless the bandwidth is not positive and the quality
    // 0, the bandwidth (negative as 0) and the quality are stored.
    virtual void setQuality(int32_t bandwidth, int32_t quality) = 0;
    // Level 0..100; timeout -1 is 2000, any other negative or INT32_MAX 0.
    virtual void setMotionLevel(int32_t level, int32_t timeout) = 0;
    // 1..48.
    virtual void setKeyFrameInterval(int32_t interval) = 0;
    virtual void setLoopback(bool compress) = 0;
    // Width and height 1..10,000, fps 0..10,000 rounded; the device's best
    // matching capture format is applied and what it gives is stored.
    virtual void setMode(int32_t width, int32_t height, double fps, bool favorArea) = 0;

    // The newest script object bound to the instance, held weakly.
    virtual void setScriptObject(Krgc::GCWeakRef* object) = 0;
};

class CameraControlManager {
public:
    explicit CameraControlManager(ClassicPlayer* player) : m_player(player)
    {
        std::lock_guard<std::mutex> guard(registryMutex());
        m_link = registryHead();
        registryHead() = this;
    }
    virtual ~CameraControlManager()
    {
        std::lock_guard<std::mutex> guard(registryMutex());
        for (CameraControlManager** link = &registryHead(); *link; link = &(*link)->m_link) {
            if (*link == this) {
                *link = m_link;
                break;
            }
        }
    }
    CameraControlManager(const CameraControlManager&) = delete;
    CameraControlManager& operator=(const CameraControlManager&) = delete;

    // The manager registered for a player (the newest), or null.
    static CameraControlManager* ofPlayer(ClassicPlayer* player)
    {
        std::lock_guard<std::mutex> guard(registryMutex());
        for (CameraControlManager* m = registryHead(); m; m = m->m_link) {
            if (m->m_player == player)
                return m;
        }
        return nullptr;
    }

    // Refreshes the device list; the classic object of the named device's
    // instance (made when the running security domain has none), else null.
    virtual void getCamera(ScriptAtom* out, const char* nameOrNull) = 0;
    virtual CameraControl* findCameraInstanceForAtom(ScriptAtom object) = 0;
    // A new classic Array of the device names, or undefined.
    virtual void getNames(ScriptAtom* out) = 0;
    virtual void rescan() = 0;

    ClassicPlayer* player() const { return m_player; }

private:
    static std::mutex& registryMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static CameraControlManager*& registryHead()
    {
        static CameraControlManager* head = nullptr;
        return head;
    }

    ClassicPlayer* m_player;
    CameraControlManager* m_link = nullptr;
};
