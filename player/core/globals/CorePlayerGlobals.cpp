// The player's side of the globals: its file manager, its settings store,
// its profiler and asset cache, and the answers to the lower layers' seams
// that reach the configuration and the settings.
#include "player/core/globals/CapabilitiesRecord.h"
#include "player/core/globals/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/loading/CrossDomainCache.h"
#include "player/core/globals/Profiler.h"
#include "player/core/globals/SettingsManager.h"
#include "platform/files/CTFileManager.h"
#include "player/foundation/platform/VirtualGlobals.h"
#include "player/foundation/text/ZinthString.h"
#include "player/security/OSXFileManager.h"
#include "vm/core/ElapsedClock.h"

#include <cmath>

void CoreGlobalsPart::buildGlobalsServices()
{
    m_fileManager = std::make_unique<OSXFileManager>(m_glob ? m_glob->resourceFolder().c_str() : "");
    m_settingsManager = std::make_unique<SettingsManager>(&self());
    m_profiler = std::make_unique<Profiler>(m_glob);
    m_profiler->attachPlayer(&self());
    m_profiler->mPlayerStartTimeMS = static_cast<uint64_t>(std::max(getElapsedMilliseconds(), 0));
    if (m_glob)
        m_preloadList = m_glob->preloadList();
}

void CoreGlobalsPart::releaseGlobalsServices()
{
    m_crossDomainCache.reset();
    releasePreloadedLists();
    if (m_profiler)
        m_profiler->close();
    m_profiler.reset();
    if (m_settingsManager)
        m_settingsManager->releaseCache();
    m_settingsManager.reset();
    m_capabilitiesQuery.reset();
}

CTFileManager* CoreGlobalsPart::getApiFileManager()
{
    if (!m_apiFileManager)
        m_apiFileManager = std::make_unique<CTFileManager>(2);
    return m_apiFileManager.get();
}

CrossDomainCache* CoreGlobalsPart::crossDomainCache()
{
    if (!m_crossDomainCache)
        m_crossDomainCache = std::make_unique<CrossDomainCache>(&self(), "AssetCache");
    return m_crossDomainCache.get();
}

// ---- Seams of the lower layers

void CoreFoundationAnswers::readConfigurationFile(const char* path)
{
    if (m_glob && m_fileManager)
        m_glob->readConfigFileByName(m_fileManager.get(), path);
}

bool CoreFoundationAnswers::configurationFolder(ZinthString& folder)
{
    if (!m_glob || m_glob->resourceFolder().empty())
        return false;
    folder = ZinthString(m_glob->resourceFolder().c_str());
    return true;
}

VirtualGlobals* CoreFoundationAnswers::createVirtualGlobals()
{
    return new VirtualGlobals;
}

OSXFileManager* CoreSecurityAnswers::fileManager()
{
    return m_fileManager.get();
}

void CoreSecurityAnswers::storeSettingString(const char* key, const char* value)
{
    if (m_settingsManager && key)
        m_settingsManager->access().setStringSetting(key, value);
}

void CoreSecurityAnswers::storeSettingTime(const char* key, double time)
{
    if (m_settingsManager && key)
        m_settingsManager->access().setNumberSetting(key, time);
}

bool CoreSwfAnswers::avm1LoadingDisabled()
{
    // The configuration key: 0 absent, 1 true, 2 false.
    constexpr int32_t kKeyTrue = 1;
    constexpr int32_t kKeyFalse = 2;
    const int32_t key = m_glob ? m_glob->config().disableAVM1Loading : 0;
    if (key == kKeyTrue)
        return true;
    if (key == kKeyFalse)
        return false;
    return disableAVM1LoadingByte();
}

bool CoreSwfAnswers::profilerWantsMovies()
{
    return m_profiler && m_profiler->wantsMovies();
}

void CoreSwfAnswers::profileMovie(const char* name, const uint8_t* bytes, int32_t length)
{
    if (m_profiler)
        m_profiler->recordMovie(name, bytes, length);
}
