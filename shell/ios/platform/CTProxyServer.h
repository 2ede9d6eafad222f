// The device's proxy watcher: the environment's proxy settings (OSXProxy)
// read when asked. This device offers no source that reports their changes,
// so none is ever made and the settings are never refreshed by one.
#pragma once

#include "platform/sockets/ProxyServer.h"

class CTProxyServer final : public OSXProxy {
public:
    // The error code of a change source that cannot be made.
    static constexpr int kNoChangeSource = 1001;

    static CTProxyServer* create();
    // Asks for a change source; as it answers kNoChangeSource, none is
    // added.
    CTProxyServer();

    void release() override { delete this; }
    void releaseChangeSource() override {}
    int createChangeSource(ProxyChangeCallback, void**, void**) override { return kNoChangeSource; }

    // Whether the construction added a change source (never here).
    bool changeSourceAdded() const { return m_changeSourceAdded; }

private:
    bool m_changeSourceAdded = false;
};
