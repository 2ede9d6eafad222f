#include "api/net/NetStreamObject.h"

#include "api/net/NetConnectionObject.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <cstring>
#include <strings.h>

namespace tolvane {

namespace {

// Whether the connection was made for the peer-to-peer network.
bool isPeerToPeerConnection(NetConnectionObject* connection)
{
    String* uri = connection->get_uri();
    if (!uri)
        return false;
    StringUtf8Buffer text(uri);
    return strncasecmp(text.c_str(), "rtmfp:", 6) == 0;
}

}  // namespace

void NetStreamObject::ctor(NetConnectionObject* connection, String* peerID)
{
    if (!connection)
        toplevel()->throwNullParameterError("connection");
    if (!connection->get_connected())
        ErrorClass::throwError(toplevel()->argumentErrorClass(), kNotConnectedError);
    if (isPeerToPeerConnection(connection)) {
        if (!peerID)
            ErrorClass::throwError(toplevel()->argumentErrorClass(), kUnservedPeerError, core()->newStringLatin1("null", 4));
    } else if (peerID) {
        StringUtf8Buffer text(peerID);
        if (std::strncmp(text.c_str(), "G:", 2) == 0 || std::strcmp(text.c_str(), "connectToQVS") != 0)
            ErrorClass::throwError(toplevel()->argumentErrorClass(), kUnservedPeerError, peerID);
    }
    const Atom argv[] = {connection->toAtom(), peerID ? peerID->toAtom() : kNullObjectAtom};
    createCoreObject("NetStream", kNetStreamNatives, argv, 2, nullptr);
}

void NetStreamObject::onResult(int32_t streamId)
{
    if (!coreRCObject())
        ErrorClass::throwError(toplevel()->errorClass(), kNoCoreStreamError);
    const Atom number = core()->intToAtom(streamId);
    invoke(kStreamCreated, &number, 1);
}

}  // namespace tolvane
