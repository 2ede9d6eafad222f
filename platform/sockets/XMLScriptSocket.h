// XMLScriptSocket: the socket behind a classic XMLSocket object. It carries
// text messages ended by one zero byte in both directions and reports to
// its script object through "onConnect", "onData" and "onClose".
//
// The socket is the object's native data (kind 1) while it serves it; the
// tie is cut from either side: the object's death or a release from script
// detaches the object, and the socket's deletion by the message manager
// clears the object's native data. The manager deletes the socket once its
// own work is done (canDelete) and it was released (the closed mark).
#pragma once

#include "player/foundation/platform/PlatformSocket.h"
#include "player/foundation/platform/PlatformSocketAddress.h"
#include "player/foundation/text/ZinthString.h"

#include <cstdint>

class ScriptObject;
class XmlSocketPlayerServices;

class XMLScriptSocket : public PlatformSocket {
public:
    // The connect modes.
    enum Mode : int {
        // The first attempt, made by the connect method.
        kModeFirst = 0,
        // By host name after a failed attempt at a resolved address.
        kModeRetryByName = 1,
        // At the address the policy check resolved.
        kModePolicyAddress = 2,
        // By host name because no address was resolved.
        kModeByName = 3,
    };

    // Stores the socket as the object's native data (with
    // xmlSocketDataDestructor) and sets the object's kind to 1.
    XMLScriptSocket(XmlSocketPlayerServices* player, ScriptObject* object, int mode,
                    const PlatformSocketAddress& address);
    ~XMLScriptSocket() override;

    // From the platform layer; each enters the player first.
    void onConnect(int status, bool quiet) override;
    void onClose() override;
    void onData(bool error, const uint8_t* data, int length) override;

    // Appends the texts one after another, then one zero byte, and flushes.
    // Nothing unless the socket is connecting by address or connected.
    void sendTexts(const char* const* texts, int count);

    // Detaches the script object (its kind becomes 0 and its native data is
    // cleared), sets the release mark and shuts the socket down. A second
    // release finds no script object and only sets the mark again.
    void releaseFromScript();
    // Nothing for null; otherwise closes the connection, then releases.
    static void closeAndRelease(XMLScriptSocket* socket);
    // The object forgets the socket (it is being collected): no native data
    // is touched any more.
    void forgetScriptObject() { m_object = nullptr; }

    ScriptObject* scriptObject() const { return m_object; }
    int connectMode() const { return m_mode; }
    const PlatformSocketAddress& connectAddress() const { return m_address; }
    // Bytes received since the last zero byte.
    const ZinthString& receiveBuffer() const { return m_received; }
    // Bytes received while no script object listens are counted and dropped.
    int64_t droppedBytes() const { return m_droppedBytes; }

private:
    void deliverMessage();

    XmlSocketPlayerServices* m_player;
    ScriptObject* m_object;
    ZinthString m_received;
    int m_mode;
    PlatformSocketAddress m_address;
    int64_t m_droppedBytes = 0;
};
