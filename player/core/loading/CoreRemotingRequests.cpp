/*
 * Sends a remoting packet as an HTTP request and brings the outcome back to it.
 * queueRemotingRequest aims a URL request at the packet's request object, requestObjectOf
 * recognises that object again from a request's flags and target, and endStream or reportRefusal
 * finds the packet behind it and reports the answer or the failure.
 */
#include "player/core/loading/CoreRemotingRequests.h"

#include "net/rtmp/NetConnection.h"
#include "net/rtmp/ResponseObject.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/core/CorePlayer.h"
#include "player/core/loading/CorePlayerUrlQueue.h"

#include <cstring>
#include <string>

namespace coreplayer {

bool CoreRemotingRequests::queueRemotingRequest(FAPPacket& packet, const char* url, uint32_t flags,
                                                const uint8_t* body, uint32_t length)
{
    // The checks come before the request is made, so a false return from them leaves nothing to
    // clean up. A URL of exactly 8191 bytes still passes, and the body may not exceed INT32_MAX
    // because setData below takes its length as an int.
    ScriptObject* target = packet.requestObject();
    if (!url || !*url || std::strlen(url) > kLongestUrl || !target || length > INT32_MAX)
        return false;
    auto* request = new URLRequest(m_player);
    request->setUrl(url);
    request->flags = flags;
    // A POST of the packet's body.
    request->loaderArg = 2;
    request->setData(reinterpret_cast<const char*>(body), static_cast<int>(length));
    request->targetObject = target;
    ScriptObject* owner = packet.scriptObject();
    request->securityContext = owner ? owner->getPlayerSecurityContext() : nullptr;
    // The connection's HTTP idle time-out bounds the wait for the answer.
    request->idleTimeout = packet.connection ? packet.connection->httpIdleTimeout() : 0;
    return m_player->addURLRequest(request);
}

ScriptObject* CoreRemotingRequests::requestObjectOf(uint32_t flags, ScriptAtom target)
{
    // isObject is asked before objectValue, and the kind test keeps other classic objects that
    // carry the flag from being taken for request objects.
    if (!(flags & URLRequest::kRemoting) || !target.isObject())
        return nullptr;
    ScriptObject* object = target.objectValue();
    return object && object->kind() == FAPPacket::kRequestObjectKind ? object : nullptr;
}

namespace {

// The packet a request object stands for (the packet clears the object's
// native data when it goes first).
FAPPacket* packetOf(ScriptObject* object)
{
    // nativeData is untyped, so the kind must match before the cast. The result may still be null.
    if (!object || object->kind() != FAPPacket::kRequestObjectKind || !object->info())
        return nullptr;
    return reinterpret_cast<FAPPacket*>(object->info()->nativeData);
}

}  // namespace

bool CoreRemotingRequests::reportRefusal(ScriptObject* object)
{
    if (!object || object->kind() != FAPPacket::kRequestObjectKind)
        return false;
    // The return value depends on the kind alone: a request object whose packet has gone still
    // answers true, with nobody left to tell.
    if (FAPPacket* packet = packetOf(object))
        failRemotingPacket(packet->connection, packet, "NetConnection.Call.Prohibited", "", "");
    return true;
}

void CoreRemotingRequests::endStream(PlayerURLStream& stream)
{
    FAPPacket* packet = packetOf(stream.remotingTarget);
    NetConnection* connection = packet ? packet->connection : nullptr;
    // The connection must still list the packet before it is fed or failed; an answer to an
    // unlisted packet is dropped silently.
    if (connection && isObjectStillRegistered(connection, packet)) {
        if (stream.success && stream.isStatusOK()) {
            // An empty body skips the feeding, but the packet is still finished as a success.
            if (!stream.received.empty())
                feedRemotingPacket(connection, packet, stream.received.data(),
                                   static_cast<uint32_t>(stream.received.size()));
            finishRemotingPacket(connection, packet);
        } else {
            // A status of 404 gives "HTTP: Status 404"; 0 means that no status arrived.
            const std::string description = stream.m_httpStatus != 0
                                                ? "HTTP: Status " + std::to_string(stream.m_httpStatus)
                                                : std::string("HTTP: Failed");
            const char* uri = connection->url.buffer() ? connection->url.buffer() : "";
            failRemotingPacket(connection, packet, "NetConnection.Call.Failed", description.c_str(), uri);
        }
    }
    // Runs on every path. With the target cleared, a second call finds no packet and reports
    // nothing.
    stream.received.clear();
    stream.remotingTarget = nullptr;
}

}  // namespace coreplayer
