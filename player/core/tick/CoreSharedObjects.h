// The core player's shared objects: the registry of its live objects and
// the answers the store asks of the player (the classic model, files, the
// settings' storage limit, the documents folder, the random source, the
// heap's abort state). The player services the registry after the frames of
// every tick (mode 2), flushes it on request, and closes it at shut-down
// (mode 1, then every object is destroyed).
#pragma once

#include "storage/sharedobjects/SharedObjectFiles.h"
#include "storage/sharedobjects/SharedObjectPlayerServices.h"
#include "storage/sharedobjects/SharedObjectRegistry.h"

class CorePlayer;
struct NativeCallInfo;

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

private:
    CorePlayer* m_player;
    SharedObjectFiles m_files;
    // Last: its objects go before the files they write with.
    SharedObjectRegistry m_registry;
};
