#include "shell/ios/platform/CTProxyServer.h"

namespace {

// The shared change source and its context, as a platform with sources
// would fill them.
void* s_changeSource = nullptr;
void* s_changeContext = nullptr;

}  // namespace

CTProxyServer* CTProxyServer::create()
{
    return new CTProxyServer();
}

CTProxyServer::CTProxyServer()
{
    // A virtual call from the constructor reaches this class's own answer.
    m_changeSourceAdded = createChangeSource(&OSXProxy::settingsChanged, &s_changeSource, &s_changeContext) == 0;
}
