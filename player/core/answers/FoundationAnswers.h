// The lines the core player answers for the foundation layer's services
// (CorePlayerServices: the delivery of messages to the main thread, the
// configuration files, the abort of a player after out-of-memory). Each
// group names the folder that defines it.
#pragma once

#include "player/core/tick/TickPart.h"

class CoreFoundationAnswers : public CoreTickPart {
public:
    using CoreTickPart::CoreTickPart;

    // ---- answered inline from the player's state
    Krgc::GC* deliveryCollector() override { return m_gc; }
    bool isShuttingDown() const override { return m_shuttingDown; }

    // ---- CorePlayer.cpp
    ASyncManager* asyncManager() override;

    // ---- globals/
    void readConfigurationFile(const char* path) override;
    bool configurationFolder(ZinthString& folder) override;
    VirtualGlobals* createVirtualGlobals() override;

    // ---- script/
    tolvane::AvmCore* deliveryCore() override;
    void notifyMainThread(NetworkASync* receiver) override;

    // ---- tick/
    bool mustDestroyAfterAbort() override;
    void destroyAfterAbort() override;
    int modalSuspendCount() const override;

    // ---- answered as an idle player until their owners land (CorePlayerIdle.cpp)
    int resetSuspendCount() const override;
};
