#include "media/capture/camera/CameraPlayerLink.h"

#include <mutex>

#include "player/core/CorePlayer.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/globals/SettingsManager.h"
#include "player/foundation/text/ZinthString.h"
#include "player/security/SecurityContext.h"
#include "player/swf/ScriptPlayer.h"
#include "vm/core/ElapsedClock.h"

namespace {

std::mutex& factoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

CorePlayerCameras::CamerasFactory& installedFactory()
{
    static CorePlayerCameras::CamerasFactory factory;
    return factory;
}

PlayerCameras* makePlayerCameras(CorePlayer* player)
{
    CoreGlobals* globals = player ? player->coreGlobals() : nullptr;
    if (!globals)
        return nullptr;
    CorePlayerCameras::CamerasFactory factory;
    {
        std::lock_guard<std::mutex> guard(factoryMutex());
        factory = installedFactory();
    }
    Krgc::EntryLock& entry = globals->processEntryLock();
    std::unique_ptr<PlatformCameraManager> cameras =
        factory ? factory(entry) : std::make_unique<PlatformCameraManager>(entry);
    if (!cameras)
        return nullptr;
    return new CorePlayerCameras(player, std::move(cameras));
}

}  // namespace

// ---- Services

bool CorePlayerCameraServices::cameraAccessDenied(ScriptObject*)
{
    SettingsManager* settings = m_player->settingsManager();
    return settings && settings->isDeviceAccessDenied();
}

bool CorePlayerCameraServices::rootRunsActionScript3()
{
    ScriptPlayer* root = m_player->rootMovie();
    return root && root->m_isAS3;
}

std::string CorePlayerCameraServices::stringSetting(const char* name)
{
    SettingsManager* settings = m_player->settingsManager();
    if (!settings)
        return {};
    ZinthString value;
    settings->access().getStringSetting(name, value);
    return value.buffer() ? std::string(value.buffer(), static_cast<size_t>(value.length())) : std::string();
}

void CorePlayerCameraServices::setSetting(const char* name, const std::string& value)
{
    if (SettingsManager* settings = m_player->settingsManager())
        settings->access().setStringSetting(name, value.c_str());
}

uint32_t CorePlayerCameraServices::elapsedMs()
{
    return static_cast<uint32_t>(getElapsedMilliseconds());
}

bool CorePlayerCameraServices::sameSecurityDomain(SecurityContext* a, SecurityContext* b)
{
    if (a == b)
        return true;
    if (!a || !b)
        return false;
    SecurityDomain* first = a->securityDomain(SecurityContext::kDomainByVersion);
    SecurityDomain* second = b->securityDomain(SecurityContext::kDomainByVersion);
    // Contexts without a domain are alike only when they are one.
    return first && second && first == second;
}

VideoPlayerServices* CorePlayerCameraServices::videoPlayer()
{
    return m_player;
}

// ---- The player's cameras

CorePlayerCameras::CorePlayerCameras(CorePlayer* player, std::unique_ptr<PlatformCameraManager> cameras)
    : m_cameras(std::move(cameras)), m_services(player), m_instances(player, &m_services, m_cameras.get())
{
}

CorePlayerCameras::~CorePlayerCameras()
{
    // The instances stop using their cameras before the cameras go.
    m_instances.destroyAll();
}

CorePlayerCameras* CorePlayerCameras::of(CorePlayer* player)
{
    return player ? dynamic_cast<CorePlayerCameras*>(player->cameras()) : nullptr;
}

void CorePlayerCameras::setCamerasFactory(CamerasFactory factory)
{
    std::lock_guard<std::mutex> guard(factoryMutex());
    installedFactory() = std::move(factory);
}

void installPlayerCameras()
{
    PlayerCameras::maker() = &makePlayerCameras;
}
