// The link between a core player and its cameras: CorePlayerCameraServices
// answers the camera instances' questions from the core player (access,
// settings, the clock, security domains, the video services, the player a
// frame wakes), and CorePlayerCameras is what the core player owns: the
// platform cameras, the services and the CameraInstanceManager, ticked in
// the play step and let go at shut-down. installPlayerCameras installs the
// maker through which a core player makes its cameras on first use.
#pragma once

#include <functional>
#include <memory>

#include "media/capture/camera/CameraInstanceManager.h"
#include "media/capture/camera/PlatformCamera.h"
#include "player/core/CoreCameras.h"

class CorePlayer;

class CorePlayerCameraServices final : public CameraPlayerServices {
public:
    explicit CorePlayerCameraServices(CorePlayer* player) : m_player(player) {}

    bool cameraAccessDenied(ScriptObject* classicObject) override;
    bool rootRunsActionScript3() override;
    std::string stringSetting(const char* name) override;
    void setSetting(const char* name, const std::string& value) override;
    uint32_t elapsedMs() override;
    bool sameSecurityDomain(SecurityContext* a, SecurityContext* b) override;
    VideoPlayerServices* videoPlayer() override;
    CorePlayer* corePlayer() override { return m_player; }

private:
    CorePlayer* m_player;
};

class CorePlayerCameras final : public PlayerCameras {
public:
    // The platform cameras a player gets: those of the host (ZINTH_VIDEO)
    // unless a factory is installed.
    using CamerasFactory = std::function<std::unique_ptr<PlatformCameraManager>(Krgc::EntryLock& entry)>;

    CorePlayerCameras(CorePlayer* player, std::unique_ptr<PlatformCameraManager> cameras);
    ~CorePlayerCameras() override;

    bool tickAll() override { return m_instances.tickAll(); }
    void classicNative(NativeCallInfo* call) override { CameraInstance::callNative(call); }
    VideoConsumerThreadList* videoSourceFor(ScriptAtom object) override
    {
        return m_instances.findCameraInstanceForAtom(object);
    }
    VideoConsumerStreamList* streamSourceFor(ScriptAtom object) override
    {
        return m_instances.findCameraInstanceForAtom(object);
    }

    CameraInstanceManager& instances() { return m_instances; }
    PlatformCameraManager& cameras() { return *m_cameras; }

    // The player's cameras, made on first use; null without them.
    static CorePlayerCameras* of(CorePlayer* player);
    // Replaces the source of the platform cameras of players made later
    // (null: the host's).
    static void setCamerasFactory(CamerasFactory factory);

private:
    std::unique_ptr<PlatformCameraManager> m_cameras;
    CorePlayerCameraServices m_services;
    CameraInstanceManager m_instances;
};

// Installs the maker of the players' cameras (once; later calls change
// nothing).
void installPlayerCameras();
