#include "api/net/NetStreamObject.h"

#include "api/net/AvmBridgeClassic.h"
#include "api/net/NetConnectionObject.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/core/CorePlayer.h"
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
    // The core object is a plain classic object of class "NetStream"; the
    // core's script constructor makes the stream for this front end and
    // attaches it as the object's native data.
    CorePlayer* player = corePlayer();
    RCScriptAtom core;
    core.setNewObject(player);
    ::ScriptObject* object = core.atom().toScriptObject();
    if (!object)
        return;
    player->setObjectClassByCString(object, "NetStream", false);
    setCoreRCObject(object);
    setNativeClassId(kNetStreamNatives);
    // [0] a classic object backed by this front end, [1] the core object,
    // [2] the connection, [3] the peer ID or null.
    RCScriptAtom backed;
    backed.setNewObject(player);
    if (::ScriptObject* bridge = backed.atom().toScriptObject())
        bridge->attachNativeObject(toAtom());
    RCScriptAtom converted;
    converted = toScriptAtom(connection->toAtom());
    RCScriptAtom peer;
    peer = peerID ? toScriptAtom(peerID->toAtom()) : ::ScriptAtom::null();
    ::ScriptAtom argv[] = {backed.atom(), core.atom(), converted.atom(), peer.atom()};
    callCoreNative(player, coreDispatcher(kNetStreamNatives), object, kScriptConstructor, argv, 4);
}

void NetStreamObject::onResult(int32_t streamId)
{
    if (!coreRCObject())
        ErrorClass::throwError(toplevel()->errorClass(), kNoCoreStreamError);
    const Atom number = core()->intToAtom(streamId);
    invoke(kStreamCreated, &number, 1);
}

}  // namespace tolvane
