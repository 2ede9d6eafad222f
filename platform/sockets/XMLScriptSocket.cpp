#include "platform/sockets/XMLScriptSocket.h"

#include "platform/sockets/ClassicXmlSocket.h"
#include "platform/sockets/SocketEntry.h"
#include "platform/sockets/XmlSocketPlayerServices.h"
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/foundation/text/TextEncoding.h"
#include "player/security/SecurityPlayerServices.h"
#include "vm/gc/SystemAlloc.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr int kMarkBytes = 2;
// The first version whose messages are converted (older content gets the
// bytes as they came).
constexpr int kFirstConvertingVersion = 6;

struct SystemFree {
    void operator()(char* p) const { Krgc::systemFreeIfSet(p); }
};

// Big-endian UTF-16 (FE FF), little-endian UTF-16 (FF FE), or neither.
int utf16MarkOf(const ZinthString& text)
{
    if (text.length() < kMarkBytes)
        return kEncodingUtf8;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.buffer());
    if (bytes[0] == 0xFE && bytes[1] == 0xFF)
        return kEncodingUtf16BigEndian;
    if (bytes[0] == 0xFF && bytes[1] == 0xFE)
        return kEncodingUtf16LittleEndian;
    return kEncodingUtf8;
}

}  // namespace

XMLScriptSocket::XMLScriptSocket(XmlSocketPlayerServices* player, ScriptObject* object, int mode,
                                 const PlatformSocketAddress& address)
    : PlatformSocket(&player->xmlSocketSecurity().foundation())
    , m_player(player)
    , m_object(object)
    , m_mode(mode)
    , m_address(address)
{
    if (!object)
        return;
    object->setNativeDataDestructor(&xmlSocketDataDestructor);
    object->setNativeData(reinterpret_cast<uintptr_t>(this));
    object->setKind(classicxmlsocket::kKindSocket);
}

XMLScriptSocket::~XMLScriptSocket()
{
    // The message manager deletes a released socket; one it deletes before
    // (the application ends) cuts the tie here.
    releaseFromScript();
}

void XMLScriptSocket::releaseFromScript()
{
    if (ScriptObject* object = m_object) {
        m_object = nullptr;
        if (object->info() && object->info()->nativeData == reinterpret_cast<uintptr_t>(this)) {
            object->setKind(ScriptObject::kKindPlain);
            object->setNativeData(0);
        }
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

void XMLScriptSocket::onConnect(int status, bool)
{
    enterPlayerFromSocket(player(), [&] {
        ScriptObject* object = m_object;
        if (!object)
            return;
        if (status == kConnectFailed && m_mode == kModePolicyAddress) {
            // The policy's address failed: once more by host name.
            const ZinthString host(hostName());
            const int port = this->port();
            closeAndRelease(this);
            startXmlSocketConnect(*m_player, object, host.buffer() ? host.buffer() : "", port, kModeRetryByName);
            return;
        }
        reportXmlSocketConnect(*m_player, object, status == kConnectSucceeded);
    });
}

void XMLScriptSocket::onClose()
{
    enterPlayerFromSocket(player(), [&] {
        ScriptObject* object = m_object;
        if (!object || m_player->classicScriptCallsOff())
            return;
        ClassicPlayer& classic = m_player->xmlSocketClassicPlayer();
        if (classic.callMethodByName(object, "onClose", 0))
            classic.doActions(1);
        classic.popResult();
    });
}

void XMLScriptSocket::onData(bool error, const uint8_t* data, int length)
{
    if (error || length <= 0 || !data)
        return;
    if (!m_object) {
        m_droppedBytes += length;
        return;
    }
    enterPlayerFromSocket(player(), [&] {
        if (m_player->classicScriptCallsOff())
            return;
        // Runs between zero bytes go into the buffer whole: the buffer grows
        // in amortised steps and no byte is looked at twice, however long a
        // message grows before its zero byte arrives.
        const uint8_t* at = data;
        const uint8_t* end = data + length;
        while (at < end && m_object) {
            const auto* zero = static_cast<const uint8_t*>(std::memchr(at, 0, static_cast<size_t>(end - at)));
            const uint8_t* runEnd = zero ? zero : end;
            const int run = static_cast<int>(runEnd - at);
            const int before = m_received.length();
            m_received.appendN(reinterpret_cast<const char*>(at), run);
            if (static_cast<int64_t>(m_received.length()) != static_cast<int64_t>(before) + run) {
                // A message beyond what one text can hold ends the
                // connection as a read failure would.
                m_received.clear();
                setState(kStateClosed, false);
                return;
            }
            if (!zero)
                return;
            deliverMessage();
            at = zero + 1;
        }
    });
}

void XMLScriptSocket::deliverMessage()
{
    ClassicPlayer& classic = m_player->xmlSocketClassicPlayer();
    const int version = classic.currentVersion();
    std::unique_ptr<char, SystemFree> converted;
    if (version >= kFirstConvertingVersion) {
        const int mark = utf16MarkOf(m_received);
        if (mark != kEncodingUtf8) {
            // The units after the mark, ended by a zero unit.
            const int units = m_received.length() - kMarkBytes;
            std::unique_ptr<char, SystemFree> copy(static_cast<char*>(Krgc::systemAlloc(static_cast<size_t>(units) + 2)));
            std::memcpy(copy.get(), m_received.buffer() + kMarkBytes, static_cast<size_t>(units));
            copy.get()[units] = 0;
            copy.get()[units + 1] = 0;
            converted.reset(textToNewUtf8(copy.get(), mark));
        } else if (classic.useCodePage()) {
            converted.reset(textToNewUtf8(m_received.buffer() ? m_received.buffer() : "", kEncodingSystemCodePage));
        }
    }
    RCScriptAtom text;
    if (converted)
        text.setCString(&classic, converted.get(), version);
    else
        text.setZinthString(&classic, m_received, version);
    converted.reset();
    m_received.clear();
    ScriptObject* object = m_object;
    classic.pushArgument(text.atom());
    if (classic.callMethodByName(object, "onData", 1))
        classic.doActions(1);
    classic.popResult();
}

void XMLScriptSocket::sendTexts(const char* const* texts, int count)
{
    if (state() != kStateConnectingByAddress && state() != kStateConnected)
        return;
    // One message is queued as one run of bytes: written apart, its zero
    // byte would wait for the peer's acknowledgement of the text.
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += texts[i];
    bytes.push_back('\0');
    appendBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    flushSendQueue();
}
