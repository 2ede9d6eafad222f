#include "platform/sockets/XMLScriptSocket.h"

#include "platform/sockets/SocketScriptHandle.h"

XMLScriptSocket::XMLScriptSocket(CorePlayerServices* player, void* scriptObject)
    : PlatformSocket(player)
    , m_scriptObject(scriptObject)
{
}

void XMLScriptSocket::onData(bool error, const uint8_t*, int length)
{
    if (!error && length > 0 && !m_scriptObject)
        m_droppedBytes += length;
}

void XMLScriptSocket::releaseFromScript()
{
    if (m_scriptObject) {
        clearSocketScriptNativeData(m_scriptObject);
        m_scriptObject = nullptr;
    }
    setClosed(true);
    shutdown();
}

void XMLScriptSocket::closeAndRelease(XMLScriptSocket* socket)
{
    if (!socket)
        return;
    socket->close();
    socket->releaseFromScript();
}
