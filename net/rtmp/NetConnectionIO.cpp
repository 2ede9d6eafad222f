#include "net/rtmp/NetConnectionIO.h"

#include "net/rtmp/RtmpPlayerServices.h"
#include "player/foundation/platform/WKMessage.h"

NetConnectionIO::NetConnectionIO(NetConnection* connection)
    : m_connection(connection)
    , m_writer(connection)
    , m_reader(connection)
{
}

NetConnectionIO::~NetConnectionIO()
{
    deleteMessage(m_connectCommands[0]);
    deleteMessage(m_connectCommands[1]);
    deleteMessage(m_selected);
}

bool NetConnectionIO::startConnect(const char* host, int32_t port, int32_t protocol, int32_t proxyType)
{
    m_host = host ? host : "";
    m_port = port;
    m_protocol = protocol;
    m_proxyType = proxyType;
    m_started = true;
    return true;
}

void NetConnectionIO::setConnectCommands(WKMessage* viaProxy, WKMessage* direct)
{
    deleteMessage(m_connectCommands[0]);
    deleteMessage(m_connectCommands[1]);
    m_connectCommands[0] = viaProxy;
    m_connectCommands[1] = direct;
}

WKMessage* NetConnectionIO::selectConnectCommand(bool throughProxy)
{
    const int keep = throughProxy ? 0 : 1;
    deleteMessage(m_selected);
    m_selected = m_connectCommands[keep];
    deleteMessage(m_connectCommands[1 - keep]);
    m_connectCommands[0] = m_connectCommands[1] = nullptr;
    return m_selected;
}

WKMessage* NetConnectionIO::takeSelectedCommand()
{
    WKMessage* message = m_selected;
    m_selected = nullptr;
    return message;
}

void NetConnectionIO::close(bool abort)
{
    m_closed = true;
    m_abort = m_abort || abort;
}

void NetConnectionIO::retire(RtmpPlayerServices& player)
{
    NetConnectionIO*& head = player.closingTransports();
    nextClosing = head;
    head = this;
    m_connection = nullptr;
}

const char* NetConnectionIO::protocolName() const
{
    switch (m_protocol) {
    case 1:
        return "rtmp";
    case 3:
        return "rtmpt";
    case 4:
        return "rtmps";
    case 7:
        return "rtmfp";
    default:
        return "";
    }
}

WKMessage* NetConnectionIO::takeOrphanMessage(uint32_t)
{
    return nullptr;
}

void NetConnectionIO::reapClosed(NetConnectionIO** list)
{
    for (NetConnectionIO** link = list; *link;) {
        NetConnectionIO* io = *link;
        if (io->threadsFinished()) {
            *link = io->nextClosing;
            delete io;
        } else {
            link = &io->nextClosing;
        }
    }
}
