// A desktop host for tests: the platform windows it makes record every call
// that reaches them, and it counts the network detector requests.
#pragma once

#include "api/desktop/DesktopHost.h"
#include "api/desktop/DesktopWindow.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"

#include <string>
#include <vector>

namespace tolvane {

// A platform window that records every call that reaches it.
class RecordingWindow final : public DesktopWindow {
public:
    RecordingWindow(CorePlayerServices* player, Krgc::RCObject* creator)
        : DesktopWindow(player, creator, nullptr)
    {
    }

    void getBounds(SRECT* bounds) override { *bounds = m_bounds; }
    void setBounds(const SRECT* bounds) override { m_bounds = *bounds; }
    void activate() override { calls.push_back("activate"); }
    bool isClosed() const override { return closed; }
    void setTitle(const std::string& text) override
    {
        title = text;
        calls.push_back("title " + text);
    }
    void moveListenersChanged(bool listening) override { moveNotices.push_back(listening); }

    std::vector<std::string> calls;
    std::vector<bool> moveNotices;
    std::string title;
    bool closed = false;
    int setUps = 0;

protected:
    void setUp() override { ++setUps; }

private:
    SRECT m_bounds{};
};

// Makes recording windows and counts the detector requests.
class RecordingDesktopHost final : public DesktopHost {
public:
    DesktopWindow* createPlatformWindow(CorePlayer* player, DisplayList*, WindowObject*) override
    {
        ++windowsMade;
        lastWindow = new (PlayerAvmCore::ofOpaque(player->scriptCore())->gc) RecordingWindow(player, nullptr);
        return lastWindow;
    }
    void startNetworkDetector(CorePlayer*) override { ++detectorRequests; }

    int windowsMade = 0;
    int detectorRequests = 0;
    RecordingWindow* lastWindow = nullptr;
};

}  // namespace tolvane
