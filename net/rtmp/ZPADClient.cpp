/*
 * Finds a proxy by broadcasting one request on two sockets and gathering the replies in a linked
 * list. sendRequest sends, starts a reader thread for each socket that sent, waits, and closes the
 * sockets; selectProxy then chooses from what arrived. A reader passes each datagram to
 * handleReply, which filters it, and parseProxyInfo turns the accepted text into a list entry.
 * m_lock guards the closing of the sockets and the list. It is entered again by calls made while
 * it is held, so it must stay recursive.
 */
#include "net/rtmp/ZPADClient.h"

#include "net/rtmp/ChunkWire.h"
#include "net/rtmp/DhcpMsg.h"
#include "net/rtmp/NetConnectionIO.h"
#include "net/rtmp/RtmpPlayerServices.h"
#include "net/rtmp/NetworkTimer.h"
#include "player/foundation/platform/PlatformSocketAddress.h"
#include "player/foundation/platform/ThreadUtilities.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

using rtmpwire::SectionScope;

namespace {

constexpr uint8_t kOptionVendor = 43;
constexpr uint8_t kOptionMessageType = 53;
constexpr uint8_t kOptionParameters = 55;
constexpr uint8_t kInform = 8;
constexpr uint8_t kAck = 5;
constexpr uint8_t kReply = 2;

// An optional '-' and the digits after it, up to the first other
// character; past the 32-bit range the value stays at its bound.
int32_t readDecimal(const char* text)
{
    const bool negative = *text == '-';
    if (negative)
        ++text;
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Capped inside the loop, so a long run of digits cannot overflow the 64-bit value.
        // "3000000000" stops at 2147483648 and ends as INT32_MAX, while "-3000000000" ends as
        // INT32_MIN.
        if (value > INT64_C(0x80000000))
            value = INT64_C(0x80000000);
    }
    value = negative ? -value : value;
    if (value > INT32_MAX)
        value = INT32_MAX;
    return static_cast<int32_t>(value);
}

// Whether the option's bytes are the first bytes of the text, its
// terminating zero counting as the byte after its last character.
bool vendorMatches(const DhcpOption* option, const char* text)
{
    const size_t room = strlen(text) + 1;
    return option->data && option->length <= room && memcmp(option->data, text, option->length) == 0;
}

}  // namespace

// ---- Proxies

ProxyInfo::ProxyInfo(const ProxyInfo& other)
    : host(other.host)
    , port(other.port)
    , timestamp(other.timestamp)
    , wait(other.wait)
    , affinity(other.affinity)
{
    // Entries are appended in list order, so the copy keeps the order of the original; next stays
    // null, leaving the copy outside any list.
    for (const ProxyUserData* entry = other.userData; entry; entry = entry->next)
        appendUserData(entry->key.buffer(), entry->value.buffer());
}

ProxyInfo::~ProxyInfo()
{
    while (ProxyUserData* entry = userData) {
        userData = entry->next;
        delete entry;
    }
}

void ProxyInfo::appendUserData(const char* key, const char* value)
{
    // link points at the pointer to fill, first userData and then each entry's next, so an empty
    // list needs no case of its own.
    ProxyUserData** link = &userData;
    while (*link)
        link = &(*link)->next;
    *link = new ProxyUserData(key ? key : "", value ? value : "");
}

int ProxyInfo::userDataCount() const
{
    int n = 0;
    for (const ProxyUserData* entry = userData; entry; entry = entry->next)
        ++n;
    return n;
}

// ---- The client

ZPADClient::ZPADClient(NetConnectionIO* transport)
    : m_wake(this)
    , m_owner(transport)
{
}

ZPADClient::~ZPADClient()
{
    // The order matters: closing the sockets makes the readers' receives fail, and the signal ends
    // a wait in sendRequest. The list is cleared only after both readers have stopped, since until
    // then they may still add to it.
    closeSockets();
    m_wake.signal();
    while (m_firstReader.isRunning() || m_secondReader.isRunning())
        sleepMilliseconds(kStopStepMs);
    clearProxies();
}

void ZPADClient::closeSockets()
{
    // Readers answer senders under the same lock, so a socket is not closed here between their
    // isOpen check and the send.
    SectionScope hold(m_lock);
    m_firstSocket.close();
    m_secondSocket.close();
}

DhcpMsg* ZPADClient::buildRequest(uint32_t timeMs, const char* uri, int32_t zone)
{
    auto* request = new DhcpMsg(1);
    request->addOption(new DhcpOption(kOptionMessageType, 1, &kInform));
    request->addOption(new DhcpOption(kOptionParameters, 1, &kOptionVendor));
    // For time 5000, zone 2 and uri "a" the text is "tag=zpadreq;timestamp=5000;zone=2;uri=a". A
    // zone of -1 is written as 65535, and a time past INT32_MAX as a negative number.
    const std::string text = "tag=zpadreq;timestamp=" + std::to_string(static_cast<int32_t>(timeMs)) +
                             ";zone=" + std::to_string(static_cast<uint16_t>(zone)) + ";uri=" + (uri ? uri : "");
    // The option's length is a single byte, hence the cut. The uri stands last, and at most 49
    // characters come before it, so only the uri can be shortened.
    const size_t length = text.size() < kRequestTextLimit ? text.size() : kRequestTextLimit;
    request->addOption(new DhcpOption(kOptionVendor, static_cast<uint8_t>(length),
                                      reinterpret_cast<const uint8_t*>(text.data())));
    return request;
}

void ZPADClient::sendRequest(uint16_t port, const char* uri, int32_t zone, uint32_t wait)
{
    std::unique_ptr<DhcpMsg> request(buildRequest(getNetworkTimer(), uri, zone));
    uint32_t length = 0;
    std::unique_ptr<uint8_t[]> bytes(request->serialize(&length));
    const int size = static_cast<int>(length);
    // Both sockets send the IPv4 broadcast: the second one's family asks the
    // platform for the same datagram again.
    RtmpPlayerServices* player = m_owner ? m_owner->player() : nullptr;
    auto broadcast = [&](PlatformPrimitiveSocketUDP& socket) {
        const int sent = player ? player->rtmpDiscoveryBroadcast(socket, bytes.get(), size, port)
                                : socket.sendBroadcast(bytes.get(), size, port);
        // A partial send counts as a failure, and no reader is started for that socket.
        return sent == size;
    };
    const bool firstSent = broadcast(m_firstSocket);
    const bool secondSent = broadcast(m_secondSocket);
    bool started = false;
    if (firstSent) {
        // The new thread owns the start block once start succeeds, and readerThreadMain frees it;
        // when start fails it is still ours to delete.
        auto* start = new ReaderStart{this, &m_firstSocket};
        if (m_firstReader.start(&ZPADClient::readerThreadMain, start, 0))
            started = true;
        else
            delete start;
    }
    if (secondSent) {
        auto* start = new ReaderStart{this, &m_secondSocket};
        if (m_secondReader.start(&ZPADClient::readerThreadMain, start, 0))
            started = true;
        else
            delete start;
    }
    bool open;
    {
        SectionScope hold(m_lock);
        // Each reader closes its socket when a receive fails. If both have done so already, no
        // reply can come and the wait is skipped.
        open = m_firstSocket.isOpen() || m_secondSocket.isOpen();
    }
    // The whole wait is taken: a reply does not end it (only the
    // destructor signals the event).
    if (started && wait > 0 && open)
        m_wake.wait(wait > INT32_MAX ? INT32_MAX : static_cast<int>(wait));
    closeSockets();
}

void ZPADClient::readerThreadMain(void* argument)
{
    std::unique_ptr<ReaderStart> start(static_cast<ReaderStart*>(argument));
    start->client->readReplies(start->socket);
}

void ZPADClient::readReplies(PlatformPrimitiveSocketUDP* socket)
{
    uint8_t datagram[kDatagramBytes];
    for (;;) {
        PlatformSocketAddress sender;
        // Received without the lock, as this call may block: holding it here would keep
        // closeSockets from ever closing the socket that ends the wait.
        const int n = socket->receiveFrom(datagram, sizeof datagram, &sender);
        if (n < 1)
            break;
        SectionScope hold(m_lock);
        const uint8_t zero = 0;
        // The socket may have been closed between the receive and the lock, so it is checked again
        // before the answer goes out.
        if (socket->isOpen())
            socket->sendTo(&zero, 1, sender);
        handleReply(datagram, n);
    }
    SectionScope hold(m_lock);
    socket->close();
}

// Checks run in order and the first that fails drops the reply without a trace: vendor class, op,
// message type, vendor option, then the tag. Only a text that starts with "tag=zpadresp;" reaches
// parseProxyInfo.
void ZPADClient::handleReply(const uint8_t* bytes, int length)
{
    if (!bytes || length < 0)
        return;
    DhcpMsg reply;
    if (!reply.parse(bytes, static_cast<uint32_t>(length)))
        return;
    const DhcpOption* vendorClass = reply.findOption(DhcpMsg::kOptionVendorClass);
    if (!vendorClass || !(vendorMatches(vendorClass, DhcpMsg::kVendorClass) || vendorMatches(vendorClass, kAltVendorClass)))
        return;
    if (reply.op != kReply)
        return;
    const DhcpOption* type = reply.findOption(kOptionMessageType);
    if (!type || type->length != 1 || type->data[0] != kAck)
        return;
    const DhcpOption* vendor = reply.findOption(kOptionVendor);
    if (!vendor || !vendor->data)
        return;
    // The option's bytes as text: up to a zero byte, if there is one.
    const std::string text(reinterpret_cast<const char*>(vendor->data),
                           strnlen(reinterpret_cast<const char*>(vendor->data), vendor->length));
    const size_t semicolon = text.find(';');
    if (semicolon == std::string::npos)
        return;
    const std::string tag = text.substr(0, semicolon);
    const size_t equals = tag.find('=');
    if (equals == std::string::npos || tag.compare(0, equals, "tag") != 0 || tag.compare(equals + 1, std::string::npos, "zpadresp") != 0)
        return;
    // The list owns the entry from here on. A null result means the text named no usable proxy.
    if (ProxyInfo* info = parseProxyInfo(text.c_str() + semicolon + 1)) {
        SectionScope hold(m_lock);
        addProxy(info);
    }
}

// For "proxyinfo=host:8080;affinity=5;k=a=b" the result has host "host", port 8080, affinity 5 and
// one user data entry, "k" with "a=b", since a pair is split at its first '='. Pieces without '='
// are skipped. When a known key is repeated, the last stored value stays.
ProxyInfo* ZPADClient::parseProxyInfo(const char* text)
{
    auto info = std::make_unique<ProxyInfo>();
    bool hasProxy = false;
    const std::string all(text ? text : "");
    size_t at = 0;
    // at may equal the size, so empty text or a trailing ';' gives one last empty piece, which has
    // no '=' and is ignored.
    while (at <= all.size()) {
        size_t end = all.find(';', at);
        const bool last = end == std::string::npos;
        if (last)
            end = all.size();
        const std::string pair = all.substr(at, end - at);
        const size_t equals = pair.find('=');
        if (equals != std::string::npos) {
            const std::string key = pair.substr(0, equals);
            const std::string value = pair.substr(equals + 1);
            if (setProxyField(key.c_str(), value.c_str(), info.get()) && key == "proxyinfo")
                hasProxy = true;
        }
        if (last)
            break;
        at = end + 1;
    }
    // The unique_ptr frees the half-filled entry on this return.
    if (!hasProxy || info->port == 0)
        return nullptr;
    return info.release();
}

bool ZPADClient::setProxyField(const char* key, const char* value, ProxyInfo* info)
{
    if (strcmp(key, "proxyinfo") == 0) {
        const char* colon = strchr(value, ':');
        // Without a colon nothing is written, so a host and port from an earlier pair are kept.
        if (!colon)
            return false;
        info->host = std::string(value, static_cast<size_t>(colon - value)).c_str();
        info->port = readDecimal(colon + 1);
    } else if (strcmp(key, "timestamp") == 0) {
        info->timestamp = readDecimal(value);
    } else if (strcmp(key, "wait") == 0) {
        info->wait = readDecimal(value);
    } else if (strcmp(key, "affinity") == 0) {
        info->affinity = readDecimal(value);
    } else {
        // Unknown keys are kept rather than refused; a repeated one gets an entry each time.
        info->appendUserData(key, value);
    }
    return true;
}

// Takes ownership of info, which must not be null. Appending at the tail keeps the order of
// arrival.
void ZPADClient::addProxy(ProxyInfo* info)
{
    SectionScope hold(m_lock);
    info->next = nullptr;
    if (m_tail)
        m_tail->next = info;
    else
        m_head = info;
    m_tail = info;
}

// Pointers that selectProxy or proxies gave out are dangling after this.
void ZPADClient::clearProxies()
{
    SectionScope hold(m_lock);
    while (ProxyInfo* info = m_head) {
        m_head = info->next;
        delete info;
    }
    m_tail = nullptr;
}

int ZPADClient::proxyCount()
{
    SectionScope hold(m_lock);
    int n = 0;
    for (ProxyInfo* info = m_head; info; info = info->next)
        ++n;
    return n;
}

ProxyInfo* ZPADClient::selectProxy()
{
    closeSockets();
    SectionScope hold(m_lock);
    ProxyInfo* choice = nullptr;
    for (ProxyInfo* info = m_head; info; info = info->next) {
        // The comparison is signed, so a negative affinity beats 0. With affinities 5, 3, 3 the
        // second entry replaces the first, then the random bit decides whether the third replaces
        // the second. Among three equal entries the last is favoured, as it faces only one draw.
        if (!choice || info->affinity < choice->affinity)
            choice = info;
        else if (info->affinity == choice->affinity && (static_cast<uint32_t>(rtmpwire::clockRandom()) & 1u))
            choice = info;
    }
    return choice;
}
