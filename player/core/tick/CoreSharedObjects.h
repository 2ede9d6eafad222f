// The core player's shared objects: the registry of its live objects and
// the answers the store asks of the player (the classic model, files, the
// settings' storage limit, the documents folder, the random source, the
// heap's abort state). The player services the registry after the frames of
// every tick (mode 2), flushes it on request, and closes it at shut-down
// (mode 1, then every object is destroyed).
#pragma once

#include "storage/sharedobjects/SharedObjectConnection.h"
#include "storage/sharedobjects/SharedObjectFiles.h"
#include "storage/sharedobjects/SharedObjectPlayerServices.h"
#include "storage/sharedobjects/SharedObjectRegistry.h"

#include <memory>
#include <vector>

class CorePlayer;
class NetConnection;
struct NativeCallInfo;

// The shared-object side of one RTMP connection: a remote shared object's
// messages go out on the connection's command channel (stream 0) stamped
// with the network timer, and the connection's URI, object encoding and
// creating context answer the object's questions. The player keeps one per
// connection that carries shared objects, until the connection goes.
class CoreSharedObjectConnection final : public SharedObjectConnection {
public:
    explicit CoreSharedObjectConnection(NetConnection* connection) : m_connection(connection) {}
    std::string sharedObjectConnectionUri() override;
    uint32_t sharedObjectConnectionEncoding() override;
    SecurityContext* sharedObjectConnectionContext() override;
    uint32_t sharedObjectNetworkTimer() override;
    void sendSharedObjectMessage(uint8_t kind, const uint8_t* body, uint32_t length) override;
    NetConnection* connection() const { return m_connection; }

private:
    NetConnection* m_connection;
};

// The handler of classic class 2106 (SharedObject): the store's native entry
// on the calling player's registry.
void coreSharedObjectNative(NativeCallInfo* call);

class CoreSharedObjects final : public SharedObjectPlayerServices {
public:
    explicit CoreSharedObjects(CorePlayer* player);
    ~CoreSharedObjects() override;
    CoreSharedObjects(const CoreSharedObjects&) = delete;
    CoreSharedObjects& operator=(const CoreSharedObjects&) = delete;

    SharedObjectRegistry& registry() { return m_registry; }
    // Flushes every object with a local copy (not forced) unless the heap
    // aborts, then destroys every object.
    void closeAll();

    ClassicPlayer* sharedObjectClassicPlayer() override;
    SharedObjectFiles& sharedObjectFiles() override { return m_files; }
    int32_t sharedObjectStorageLimit(const std::string& domain) override;
    bool sharedObjectDocumentsFolder(std::string& out) override;
    bool sharedObjectRandomBytes(uint8_t* out, int n) override;
    bool sharedObjectHeapAborting() override;
    bool sharedObjectCallerContext(SharedObjectContext& out) override;
    int32_t sharedObjectAllowNetworking() override;
    bool allowsLocalSharedObjects() override;
    bool sharedObjectCallMethod(ScriptObject* receiver, const char* name, const ScriptAtom* args, int argc) override;
    ScriptObject* sharedObjectGlobal() override;
    void sharedObjectReap() override;
    SharedObjectConnection* sharedObjectConnectionOf(ScriptObject* connectionObject) override;
    double sharedObjectFrameIntervalMs() override;

    // The connection's shared-object side: found, or made when make is set
    // (null when not found and not made).
    CoreSharedObjectConnection* connectionSide(NetConnection* connection, bool make);
    // The connection is gone: the objects connected to it disconnect, and
    // its side is freed.
    void forgetConnection(NetConnection* connection);

private:
    CorePlayer* m_player;
    SharedObjectFiles m_files;
    // The connections' sides (a handful: one per connection with remote
    // objects); after the registry, so that its objects go first.
    // Last: its objects go before the files they write with.
    SharedObjectRegistry m_registry;
    std::vector<std::unique_ptr<CoreSharedObjectConnection>> m_connections;
};
