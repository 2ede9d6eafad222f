/*
 * Connects the shared-object store to the player. The registry of live objects calls back here for
 * what it needs of settings, files, random bytes, the heap and the classic script model, while
 * script natives and incoming RTMP messages reach the registry through the player's answer
 * classes. An RTMP connection that carries shared objects gets one side object, made on first
 * request, through which outgoing messages leave. A side keeps a plain pointer to its connection,
 * so forgetConnection has to run before the connection is freed. At shut-down closeAll flushes the
 * objects before it destroys them.
 */
#include "player/core/tick/CoreSharedObjects.h"

#include "player/classic/model/NativeCallInfo.h"
#include "player/classic/model/ScriptObject.h"
#include "player/core/CorePlayer.h"
#include "player/swf/ScriptPlayer.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityDomain.h"
#include "net/rtmp/NetConnection.h"
#include "net/rtmp/NetworkTimer.h"
#include "net/rtmp/RtmpStreamChannel.h"
#include "player/foundation/platform/WKMessage.h"
#include "storage/sharedobjects/SharedDataLinks.h"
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

// The objects are destroyed here, ahead of the members: m_connections is declared last and so
// would be freed before the registry, whose objects may still refer to the sides.
CoreSharedObjects::~CoreSharedObjects() { m_registry.destroyAll(); }

// The flush has to come first, as a destroyed object can no longer be written. The destructor
// destroys the objects too but makes no flush call of its own.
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
    // An empty path counts as a failure too, and out is left untouched on each false return.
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

// Null when the player holds no CoreSharedObjects, so a caller has to allow for it.
SharedObjectRegistry* CorePlayer::sharedObjects()
{
    return m_sharedObjects ? &m_sharedObjects->registry() : nullptr;
}

void CoreRtmpAnswers::forgetSharedObjectConnection(NetConnection* connection)
{
    // The downcast is unchecked: it relies on this object being the base part of a CorePlayer.
    if (CoreSharedObjects* objects = static_cast<CorePlayer*>(this)->m_sharedObjects.get())
        objects->forgetConnection(connection);
}

void CoreRtmpAnswers::rtmpSharedObjectMessage(NetConnection* connection, WKMessage* message)
{
    // Without a side for the connection no object is connected to it: the
    // message is dropped (the caller deletes it either way).
    CoreSharedObjects* objects = static_cast<CorePlayer*>(this)->m_sharedObjects.get();
    CoreSharedObjectConnection* side = objects ? objects->connectionSide(connection, false) : nullptr;
    if (side)
        objects->registry().dispatchRemoteMessage(message, side);
}

SharedObjectConnection* CorePlayer::sharedObjectConnection(NetConnection* connection)
{
    return m_sharedObjects && connection ? m_sharedObjects->connectionSide(connection, true) : nullptr;
}

CoreSharedObjectConnection* CoreSharedObjects::connectionSide(NetConnection* connection, bool make)
{
    // The search comes before the making, which keeps it to one side per connection.
    for (const auto& side : m_connections) {
        if (side->connection() == connection)
            return side.get();
    }
    if (!make || !connection)
        return nullptr;
    // The vector holds owning pointers, so a side's address stays the same when the vector grows,
    // and callers can keep it until forgetConnection.
    m_connections.push_back(std::make_unique<CoreSharedObjectConnection>(connection));
    return m_connections.back().get();
}

void CoreSharedObjects::forgetConnection(NetConnection* connection)
{
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if ((*it)->connection() == connection) {
            // The objects let go of the side before it is freed.
            m_registry.connectionClosed(it->get());
            m_connections.erase(it);
            // erase has invalidated the iterator, and with one side per connection there is
            // nothing further to find.
            return;
        }
    }
}

std::string CoreSharedObjectConnection::sharedObjectConnectionUri()
{
    // Copies by the stored length rather than to the first zero byte; a null buffer gives an empty
    // string.
    const char* text = m_connection->url.buffer();
    return text ? std::string(text, static_cast<size_t>(m_connection->url.length())) : std::string();
}

uint32_t CoreSharedObjectConnection::sharedObjectConnectionEncoding()
{
    // Zero and negative encodings both become 0, so -1 does not turn into a huge unsigned value.
    const int32_t encoding = m_connection->objectEncoding();
    return encoding > 0 ? static_cast<uint32_t>(encoding) : 0;
}

SecurityContext* CoreSharedObjectConnection::sharedObjectConnectionContext() { return m_connection->creatorContext; }

uint32_t CoreSharedObjectConnection::sharedObjectNetworkTimer() { return getNetworkTimer(m_connection); }

void CoreSharedObjectConnection::sendSharedObjectMessage(uint8_t kind, const uint8_t* body, uint32_t length)
{
    // The timer is read again for each message, so the stamp is that of the moment of sending.
    sendRtmpMessage(&m_connection->controlChannel, static_cast<int8_t>(kind), body, length,
                    getNetworkTimer(m_connection));
}

bool CoreSharedObjects::sharedObjectCallerContext(SharedObjectContext& out)
{
    SecurityContext* context = m_player->currentSecurityContext();
    if (!context)
        return false;
    // Reset first, so that fields skipped below, such as the domain of file content, do not keep a
    // previous caller's values. When there is no context, out has not been touched.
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
    // The object's own method of that name (its prototypes' included), not
    // a broadcast: whether one was there to call.
    ScriptAtom method = ScriptAtom::undefined();
    // The method must exist and be an object before anything is pushed, so the false return leaves
    // no arguments behind.
    if (!receiver || !m_player->getMember(receiver, m_player->internName(name), &method, false) ||
        !method.toScriptObject())
        return false;
    // Pushed from last to first, which leaves args[0] on top: three arguments go in as 2, 1, 0.
    for (int i = argc - 1; i >= 0; --i)
        m_player->pushArgument(args[i]);
    if (m_player->callMethodByName(receiver, name, argc))
        m_player->doActions(1);
    // The result is dropped; the true below says that a method was there, not what it returned.
    m_player->popResult();
    return true;
}

ScriptObject* CoreSharedObjects::sharedObjectGlobal() { return m_player->getGlobalObject(false); }

void CoreSharedObjects::sharedObjectReap() { m_player->m_gc->reapZCT(false); }

SharedObjectConnection* CoreSharedObjects::sharedObjectConnectionOf(ScriptObject* connectionObject)
{
    if (!connectionObject || connectionObject->kind() != NetConnection::kKindNetConnection)
        return nullptr;
    NetConnection* connection = NetConnection::ofScriptObject(connectionObject);
    return connection ? connectionSide(connection, true) : nullptr;
}

double CoreSharedObjects::sharedObjectFrameIntervalMs()
{
    ScriptPlayer* root = m_player->rootMovie();
    const double rate = root ? root->m_frameRate : 0;
    // 24 frames per second give about 41.67 ms. Without a root movie or a positive rate the answer
    // is 1, which also avoids dividing by zero.
    return rate > 0 ? 1000.0 / rate : 1;
}

void coreSharedObjectNative(NativeCallInfo* call)
{
    auto* player = static_cast<CorePlayer*>(call->player);
    if (SharedObjectRegistry* registry = player ? player->sharedObjects() : nullptr)
        sharedObjectNative(*registry, call);
}

bool CoreClassicAnswers::deleteSharedObjectProperty(ScriptObject* obj, ScriptAtom name)
{
    return obj && deleteSharedDataProperty(static_cast<CorePlayer*>(this)->sharedObjects(), obj, name);
}

void CoreClassicAnswers::noteSharedElementStored(ScriptObject* obj, ScriptAtom name)
{
    if (SharedObjectRegistry* registry = static_cast<CorePlayer*>(this)->sharedObjects())
        ::noteSharedDataSet(*registry, obj, name);
}

// The leading :: matters: inside this class the plain name would find the two-argument member
// instead of the store's function.
void CoreClassicAnswers::noteSharedDataSet(ScriptObject* obj, ScriptAtom name)
{
    if (SharedObjectRegistry* registry = static_cast<CorePlayer*>(this)->sharedObjects())
        ::noteSharedDataSet(*registry, obj, name);
}

void CoreClassicAnswers::noteSharedObjectChanging(ScriptObject* obj)
{
    if (SharedObjectRegistry* registry = static_cast<CorePlayer*>(this)->sharedObjects())
        propagateSharedDataChange(*registry, obj);
}

ClassicNativeHandler CoreClassicAnswers::sharedObjectConstructor()
{
    return constructClassicSharedObject;
}

void CoreClassicAnswers::releaseSharedObjectLink(ScriptObject* obj, void* link)
{
    freeParentLinks(obj, link);
}
