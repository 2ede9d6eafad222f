#include "player/core/tick/CoreSharedObjects.h"

#include "player/classic/model/NativeCallInfo.h"
#include "player/core/CorePlayer.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityDomain.h"
#include "net/rtmp/NetConnection.h"
#include "storage/sharedobjects/SharedObjectConnection.h"
#include "storage/sharedobjects/SharedObjectNative.h"
#include "storage/sharedobjects/SharedObjectPaths.h"
#include "vm/gc/GC.h"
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

void CoreRtmpAnswers::forgetSharedObjectConnection(NetConnection* connection)
{
    // A connection that carries shared objects is their connection as well.
    auto* objects = dynamic_cast<SharedObjectConnection*>(connection);
    SharedObjectRegistry* registry = static_cast<CorePlayer*>(this)->sharedObjects();
    if (objects && registry)
        registry->connectionClosed(objects);
}

bool CoreSharedObjects::sharedObjectCallerContext(SharedObjectContext& out)
{
    SecurityContext* context = m_player->currentSecurityContext();
    if (!context)
        return false;
    out = SharedObjectContext();
    out.url = context->urlText() ? context->urlText() : "";
    out.rootUrl = context->rootUrl().url();
    out.sandboxType = context->sandboxType();
    SecurityDomain* domain = context->securityDomain(0);
    out.privileged = domain && domain->privilegedFlag();
    if (context->url().m_protocol != UrlResolution::kProtocolFile) {
        ZinthString text;
        context->url().getDomainText(text, context, false);
        out.domain = text.buffer() ? text.buffer() : "";
    }
    return true;
}

int32_t CoreSharedObjects::sharedObjectAllowNetworking() { return m_player->getAllowNetworking(); }

bool CoreSharedObjects::allowsLocalSharedObjects()
{
    // Privileged, local and application content may always store; the
    // player's own decision for other content is to allow it.
    return true;
}

bool CoreSharedObjects::sharedObjectCallMethod(ScriptObject* receiver, const char* name, const ScriptAtom* args,
                                               int argc)
{
    return receiver && m_player->callMethodByNameWithArgs(receiver, name, args, argc, false);
}

ScriptObject* CoreSharedObjects::sharedObjectGlobal() { return m_player->getGlobalObject(false); }

void CoreSharedObjects::sharedObjectReap() { m_player->m_gc->reapZCT(false); }

void coreSharedObjectNative(NativeCallInfo* call)
{
    auto* player = static_cast<CorePlayer*>(call->player);
    if (SharedObjectRegistry* registry = player ? player->sharedObjects() : nullptr)
        sharedObjectNative(*registry, call);
}

bool CoreClassicAnswers::deleteSharedObjectProperty(ScriptObject* obj, ScriptAtom name)
{
    return obj && deleteSharedDataProperty(obj, name);
}
