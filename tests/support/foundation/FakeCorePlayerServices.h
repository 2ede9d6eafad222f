// A recording fake of the core player's services: every answer is a field
// the test sets, and every call the foundation makes is recorded.
//
// Made with a collector, it also serves the string operations: the shared
// empty string, a plain intern table (linear, by StringRep16::compare) and the
// character-set table slot. The empty string and every interned string stay
// alive through collections for the fake's lifetime; delete the fake before
// its collector.
#pragma once

#include "player/foundation/platform/CorePlayerServices.h"
#include "player/foundation/platform/VirtualGlobals.h"
#include "vm/gc/GCRoot.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class FakeCorePlayerServices : public CorePlayerServices {
public:
    static constexpr int kDefaultVersion = 10;

    explicit FakeCorePlayerServices(ASyncManager* manager = nullptr) : manager(manager) {}
    // A fake that also serves strings from the collector gc.
    explicit FakeCorePlayerServices(Krgc::GC* gc, int version = kDefaultVersion);
    virtual ~FakeCorePlayerServices();

    // ---- Cross-thread messages, script sockets and platform globals ------
    ASyncManager* asyncManager() override { return manager; }
    Krgc::GC* deliveryCollector() override { return collector; }
    tolvane::AvmCore* deliveryCore() override { return core; }
    bool mustDestroyAfterAbort() override { return mustDestroy; }
    void destroyAfterAbort() override { ++destroyAfterAbortCalls; }
    bool isShuttingDown() const override { return shuttingDown; }
    bool isQuitRequested() const override { return quitRequested; }
    int modalSuspendCount() const override { return modalSuspend; }
    int resetSuspendCount() const override { return resetSuspend; }
    int currentVersion() const override { return version; }
    // Any thread.
    void notifyMainThread(NetworkASync* receiver) override;
    // Reads name=value lines; a later file's value of a key replaces an
    // earlier one. A missing file is recorded and changes nothing.
    void readConfigurationFile(const char* path) override;
    bool configurationFolder(ZinthString& folder) override;
    VirtualGlobals* createVirtualGlobals() override;

    // ---- Strings and character sets (only when made with a collector) ----
    Krgc::GC* gc() const override { return m_gc; }
    StringRep16* emptyStringRep16() const override { return m_strings.empty() ? nullptr : m_strings.front(); }
    StringRep16* internStringRep(StringRep16* s) override;
    VarHashTable* charsetTable() const override { return m_charsetTable.get(); }
    void adoptCharsetTable(VarHashTable* table) override;

    // The interned strings, oldest first (the empty string is not among them).
    std::vector<StringRep16*> interned() const;

    int notifyCount() const { return m_notifyCount.load(); }
    void resetNotifyCount() { m_notifyCount.store(0); }

    ASyncManager* manager;
    Krgc::GC* collector = nullptr;
    tolvane::AvmCore* core = nullptr;
    bool mustDestroy = false;
    int destroyAfterAbortCalls = 0;
    bool shuttingDown = false;
    bool quitRequested = false;
    int modalSuspend = 0;
    int resetSuspend = 0;
    int version = kDefaultVersion;
    // Called on each notification (from the posting thread).
    std::function<void(NetworkASync*)> onNotify;

    // Configuration: the folder answered (none when hasFolder is false), the
    // paths read in order, and the keys they set.
    bool hasFolder = false;
    std::string folder;
    std::vector<std::string> configurationPathsRead;
    std::map<std::string, std::string> configuration;

    // Virtual globals made, and how many of them were deleted.
    int virtualGlobalsCreated = 0;
    std::shared_ptr<std::atomic<int>> virtualGlobalsDeleted = std::make_shared<std::atomic<int>>(0);

    int internCalls = 0;
    int charsetTablesAdopted = 0;

private:
    struct VarHashTableDeleter {
        void operator()(VarHashTable* table) const;
    };

    void keep(StringRep16* s);

    std::atomic<int> m_notifyCount{0};

    Krgc::GC* m_gc = nullptr;
    // The empty string first, then the interned strings; the root covers
    // exactly the vector's items.
    std::vector<StringRep16*> m_strings;
    std::unique_ptr<Krgc::GCRoot> m_root;
    std::unique_ptr<VarHashTable, VarHashTableDeleter> m_charsetTable;
};
