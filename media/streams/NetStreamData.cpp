// The stream's data messages: the dispatcher that calls the client's
// handler a data message names (never one of the stream's own methods),
// the sample-access switch a server grants, and the "onMetaData" test of
// the playback queue.
#include "media/streams/NetStream.h"

#include "media/sound/decoders/SoundXform.h"
#include "net/rtmp/NetConnection.h"
#include "net/rtmp/OwnedText.h"
#include "net/rtmp/RtmpPlayerServices.h"
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/serialize/WKScriptVariableParser.h"

#include <algorithm>
#include <memory>
#include <strings.h>

namespace {

const char* const kBlockedDataHandlers[] = {
    "publish",       "play",        "receiveAudio", "receiveVideo",   "pause",          "seek",
    "close",         "attachAudio", "attachVideo",  "send",           "call",           "onStatus",
    "setBufferTime", "play2",       "getBufferInfo", "onPeerConnect", "appendBytes",   "appendBytesAction",
    nullptr};

bool isBooleanAtom(ScriptAtom value)
{
    return value.typeCode() == ScriptAtom::kTypeBoolean;
}

}  // namespace

const char* const* NetStream::blockedDataHandlerNames()
{
    return kBlockedDataHandlers;
}

void NetStream::dispatchDataMessage(const uint8_t* payload, uint32_t length, const char* const* blockedNames)
{
    if (!connection || !classicObject || !payload)
        return;
    RtmpPlayerServices* rtmp = connection->player;
    ClassicPlayer& classic = rtmp->rtmpClassicPlayer();
    // The sample-access switch is the stream's own; any other name is a
    // handler of the client, called as the connection calls its own.
    std::unique_ptr<WKScriptVariableParser> reader = rtmp->newRtmpCommandReader(getScriptObject(), payload, length);
    if (!reader)
        return;
    RCScriptAtom values[3];
    int count = 0;
    while (count < 3 && reader->remaining() > 0) {
        reader->serializeAtomAndReset(&values[count], false);
        if (reader->error())
            break;
        ++count;
    }
    if (count == 0 || !values[0].atom().isStringType())
        return;
    rtmpwire::OwnedText name(classic.atomToNewCString(values[0].atom()));
    if (!name.get() || strcasecmp(name.get(), "|RtmpSampleAccess") != 0) {
        NetConnection::invokeFromMessage(connection, classicObject, payload, length, blockedNames);
        return;
    }
    const ScriptAtom audio = values[1].atom();
    const ScriptAtom video = values[2].atom();
    audioSampleAccess = count > 1 && isBooleanAtom(audio) && audio.boolValue() ? 1 : 0;
    videoSampleAccess = count > 2 && isBooleanAtom(video) && video.boolValue() ? 1 : 0;
    noteSampleAccess();
}

bool StreamPlaybackQueue::isOnMetaData(const WKMessage* message)
{
    NetConnection* connection = owner ? owner->connection : nullptr;
    if (!connection || !message || message->dataSize() == 0)
        return false;
    RtmpPlayerServices* rtmp = connection->player;
    const uint32_t length = std::min(message->dataSize(), message->capacity());
    std::unique_ptr<WKScriptVariableParser> reader =
        rtmp->newRtmpCommandReader(owner->getScriptObject(), message->data(), length);
    if (!reader)
        return false;
    // Only the first value names the message.
    RCScriptAtom first;
    reader->serializeAtomAndReset(&first, false);
    if (reader->error() || !first.atom().isStringType())
        return false;
    rtmpwire::OwnedText name(rtmp->rtmpClassicPlayer().atomToNewCString(first.atom()));
    return name.get() && strcasecmp(name.get(), "onMetaData") == 0;
}

bool NetStream::onPeerConnect(NetStream* subscriber)
{
    if (!connection || !classicObject)
        return true;
    ClassicPlayer& classic = connection->player->rtmpClassicPlayer();
    const ScriptAtom argument =
        subscriber && subscriber->classicObject ? ScriptAtom::object(subscriber->classicObject) : ScriptAtom::null();
    classic.pushArgument(argument);
    if (classic.callMethodByName(classicObject, "onPeerConnect", 1))
        classic.doActions(1);
    const ScriptAtom answer = classic.popResult();
    return isBooleanAtom(answer) ? answer.boolValue() : true;
}

void NetStream::setSoundTransform(const int32_t values[5])
{
    if (!soundTransform)
        soundTransform = new SoundXform();
    soundTransform->volume = values[0];
    soundTransform->ll = values[1];
    soundTransform->lr = values[2];
    soundTransform->rl = values[3];
    soundTransform->rr = values[4];
}
