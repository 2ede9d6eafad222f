// A recording fake of the core player's services: every answer is a field
// the test sets, and every call the foundation makes is recorded.
#pragma once

#include "player/foundation/platform/CorePlayerServices.h"
#include "player/foundation/platform/VirtualGlobals.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class FakeCorePlayerServices : public CorePlayerServices {
public:
    explicit FakeCorePlayerServices(ASyncManager* manager = nullptr) : manager(manager) {}
    virtual ~FakeCorePlayerServices() = default;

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
    int version = 10;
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

private:
    std::atomic<int> m_notifyCount{0};
};
