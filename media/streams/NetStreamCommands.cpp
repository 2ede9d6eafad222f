// The commands a stream sends by itself and the command messages that
// arrive on its data channel.
#include "media/streams/NetStream.h"

#include "net/rtmp/ChunkWire.h"
#include "net/rtmp/NetConnection.h"
#include "net/rtmp/NetworkTimer.h"
#include "net/rtmp/RtmpPlayerServices.h"
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/serialize/WKScriptVariableParser.h"

#include <atomic>

namespace {

std::atomic<StreamPlayerServices*> g_defaultServices{nullptr};

ScriptAtom textAtom(ClassicPlayer& classic, const char* text)
{
    ScriptAtom value;
    value.setCString(&classic, text ? text : "", classic.currentVersion());
    return value;
}

}  // namespace

void NetStream::installDefaultServices(StreamPlayerServices* services)
{
    g_defaultServices.store(services);
}

StreamPlayerServices* NetStream::defaultServices()
{
    return g_defaultServices.load();
}

bool NetStream::sendCommand(const char* name, double transactionId, const ScriptAtom* values, int count,
                            bool nullCommandObject)
{
    if (!connection)
        return false;
    RtmpPlayerServices* rtmp = connection->player;
    ClassicPlayer& classic = rtmp->rtmpClassicPlayer();
    std::unique_ptr<WKScriptVariableParser> writer = rtmp->newRtmpCommandWriter(nullptr);
    if (!writer)
        return false;
    RCScriptAtom value;
    value = textAtom(classic, name);
    writer->serializeAtomAndReset(&value, false);
    value.setDouble(transactionId, &classic);
    writer->serializeAtomAndReset(&value, false);
    if (nullCommandObject) {
        value = ScriptAtom::null();
        writer->serializeAtomAndReset(&value, false);
    }
    for (int k = 0; k < count; ++k) {
        value = values[k];
        writer->serializeAtomAndReset(&value, false);
        if (writer->error() || writer->length() > RtmpStreamChannel::kLargestPayload)
            return false;
    }
    if (writer->error())
        return false;
    WKMessage* message = buildRtmpMessage(&channels[kChannelData], 20, writer->buffer(), writer->length(),
                                          getNetworkTimer(connection));
    if (!message)
        return false;
    channels[kChannelData].queueOutgoing(message);
    return true;
}

void NetStream::sendStatus(const char* level, const char* code, const char* description)
{
    if (!connection)
        return;
    ClassicPlayer& classic = connection->player->rtmpClassicPlayer();
    ScriptObject* info = classic.newScriptObject(0);
    if (!info)
        return;
    RCScriptAtom held;
    held.setObject(info);
    info->setVariableByCString("level", textAtom(classic, level), 0);
    info->setVariableByCString("code", textAtom(classic, code), 0);
    if (description)
        info->setVariableByCString("description", textAtom(classic, description), 0);
    const ScriptAtom argument = held.atom();
    sendCommand("onStatus", 0, &argument, 1);
}

void NetStream::handleCommand(WKMessage* message)
{
    deleteMessage(message);
}
