// XMLScriptSocket: the socket behind a classic XMLSocket object. This first
// cut holds the tie to the script object and the release that ends it; the
// XML message framing belongs to the socket work of this layer.
//
// The socket may be deleted by the message manager only when its own work is
// done (canDelete) and its owner has released it (the closed mark).
#pragma once

#include "player/foundation/platform/PlatformSocket.h"

class XMLScriptSocket : public PlatformSocket {
public:
    XMLScriptSocket(CorePlayerServices* player, void* scriptObject);
    ~XMLScriptSocket() override = default;

    void onData(bool error, const uint8_t* data, int length) override;

    // Detaches the script object (its native data is cleared), sets the
    // release mark and shuts the socket down. A second release finds no
    // script object and only sets the mark again.
    void releaseFromScript();
    // Nothing for null; otherwise closes the connection, then releases.
    static void closeAndRelease(XMLScriptSocket* socket);

    void* scriptObject() const { return m_scriptObject; }
    // Bytes received while no script object listens are counted and dropped.
    int droppedBytes() const { return m_droppedBytes; }

private:
    void* m_scriptObject;
    int m_droppedBytes = 0;
};
