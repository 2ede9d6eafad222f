#include "player/core/tick/CoreSharedObjects.h"

#include "player/core/CorePlayer.h"
#include "player/core/globals/SettingsManager.h"
#include "player/foundation/platform/PlatformServices.h"
#include "player/foundation/text/ZinthFileString.h"
#include "player/security/OSXFileManager.h"
#include "vm/gc/GCHeap.h"

CoreSharedObjects::CoreSharedObjects(CorePlayer* player) : m_player(player), m_registry(this) {}

CoreSharedObjects::~CoreSharedObjects() { m_registry.destroyAll(); }

void CoreSharedObjects::closeAll()
{
    m_registry.service(SharedObjectRegistry::kServiceFlush);
    m_registry.destroyAll();
}

ClassicPlayer* CoreSharedObjects::sharedObjectClassicPlayer() { return m_player; }

int32_t CoreSharedObjects::sharedObjectStorageLimit(const std::string& domain)
{
    SettingsManager* settings = m_player->settingsManager();
    return settings ? settings->storageLimit(domain.c_str()) : -2;
}

bool CoreSharedObjects::sharedObjectDocumentsFolder(std::string& out)
{
    OSXFileManager* files = m_player->m_fileManager.get();
    ZinthFileString path;
    if (!files || !files->getDataDirectory(path) || !path.utf8() || !*path.utf8())
        return false;
    out = path.utf8();
    return true;
}

bool CoreSharedObjects::sharedObjectRandomBytes(uint8_t* out, int n) { return fillRandomBytes(out, n); }

bool CoreSharedObjects::sharedObjectHeapAborting()
{
    Krgc::GCHeap* heap = Krgc::GCHeap::instance();
    return heap && heap->status() == Krgc::kMemoryAbort;
}

void CorePlayer::flushSharedObjects()
{
    if (m_sharedObjects && !m_sharedObjects->sharedObjectHeapAborting())
        m_sharedObjects->registry().service(SharedObjectRegistry::kServiceFlush);
}

SharedObjectRegistry* CorePlayer::sharedObjects()
{
    return m_sharedObjects ? &m_sharedObjects->registry() : nullptr;
}
