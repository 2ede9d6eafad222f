// The player's side of local connections: its two managers, polled by the
// play step (global first) and destroyed at shut-down, the access notices
// their deliveries file, and the diagnostic line of a late per-user change.
#include "player/core/CorePlayer.h"

#include "platform/localconnection/ClassicLocalConnection.h"
#include "platform/localconnection/LocalConnectionManager.h"

void CorePlatformAnswers::reportLocalConnectionAccess(const char* localPath, const char* remotePath,
                                                      int32_t receiverType, int32_t localVersion,
                                                      int32_t remoteVersion)
{
    if (m_localConnectionNotices.size() >= kLocalConnectionNoticeLimit)
        m_localConnectionNotices.erase(m_localConnectionNotices.begin());
    m_localConnectionNotices.push_back(
        {localPath ? localPath : "", remotePath ? remotePath : "", receiverType, localVersion, remoteVersion});
}

void CorePlatformAnswers::logLocalConnectionDiagnostic(int32_t messageId)
{
    // Level 3: an error line of the player's diagnostic output.
    logPolicyFileMessage(3, messageId, false, nullptr, 0);
}

void CorePlatformAnswers::pollLocalConnections()
{
    for (LocalConnectionManager* manager : m_localConnectionManagers) {
        if (manager)
            manager->pollMessages();
    }
}

void CorePlatformAnswers::destroyLocalConnectionManagers()
{
    forgetClassicLocalConnectionPlayer(this);
    for (LocalConnectionManager*& manager : m_localConnectionManagers) {
        if (LocalConnectionManager* gone = manager) {
            manager = nullptr;
            gone->destroy();
        }
    }
}
