// The player's camera instances: getCamera finds or makes the instance of a
// camera for the running security domain (the default camera without a
// name, chosen by the saved "defaultcamera" name or the first camera that
// is not a capture-card driver), getNames lists the cameras' names by index,
// scanHardware rescans the devices and keeps the vanished cameras that are
// still in use under the index "-1", tickAll runs every instance's tick in
// the play step and destroyAll deletes them at shut-down. A player reaches
// its manager through ofPlayer while the manager lives. Main thread only.
#pragma once

#include <string>

#include "media/capture/camera/CameraInstance.h"
#include "player/classic/model/ScriptAtom.h"

class CameraInstanceManager {
public:
    CameraInstanceManager(ClassicPlayer* player, CameraPlayerServices* services, PlatformCameraManager* cameras);
    ~CameraInstanceManager();
    CameraInstanceManager(const CameraInstanceManager&) = delete;
    CameraInstanceManager& operator=(const CameraInstanceManager&) = delete;

    // The manager of a player (the newest), or null.
    static CameraInstanceManager* ofPlayer(ClassicPlayer* player);

    // The instance whose classic object the value is, when it is still listed.
    CameraInstance* findCameraInstanceForAtom(ScriptAtom value) const;
    // The classic object of the camera's instance (made when none matches),
    // or null when no camera has that index.
    void getCamera(ScriptAtom* out, const char* nameOrNull);
    std::string defaultCameraIndex();
    void getNames(ScriptAtom* out);
    void scanHardware();
    bool tickAll();
    void destroyAll();

    CameraInstance* head() const { return m_head; }
    ClassicPlayer* player() const { return m_player; }
    CameraPlayerServices* services() const { return m_services; }
    PlatformCameraManager* cameras() const { return m_cameras; }

private:
    ClassicPlayer* m_player;
    CameraPlayerServices* m_services;
    PlatformCameraManager* m_cameras;
    CameraInstance* m_head = nullptr;
    CameraInstanceManager* m_registryLink = nullptr;
};
