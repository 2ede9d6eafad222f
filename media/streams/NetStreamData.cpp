// The stream's data messages: the dispatcher that calls the client's
// handler a data message names (never one of the stream's own methods),
// the sample-access switch a server grants, and the "onMetaData" test of
// the playback queue.
#include "media/streams/NetStream.h"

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

// At most this many values of a data message are read.
constexpr int kDataMessageValues = 64;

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
    rtmp->inContentScope(classicObject->getPlayerSecurityContext(), [&] {
        std::unique_ptr<WKScriptVariableParser> reader = rtmp->newRtmpCommandReader(getScriptObject(), payload, length);
        if (!reader)
            return;
        auto values = std::make_unique<RCScriptAtom[]>(kDataMessageValues);
        int count = 0;
        while (count < kDataMessageValues && reader->remaining() > 0) {
            reader->serializeAtomAndReset(&values[count], false);
            if (reader->error())
                break;
            ++count;
        }
        if (count == 0 || !values[0].atom().isStringType())
            return;
        rtmpwire::OwnedText name(classic.atomToNewCString(values[0].atom()));
        if (!name.get())
            return;
        if (strcasecmp(name.get(), "|RtmpSampleAccess") == 0) {
            const ScriptAtom audio = count > 1 ? values[1].atom() : ScriptAtom();
            const ScriptAtom video = count > 2 ? values[2].atom() : ScriptAtom();
            audioSampleAccess = count > 1 && isBooleanAtom(audio) && audio.boolValue() ? 1 : 0;
            videoSampleAccess = count > 2 && isBooleanAtom(video) && video.boolValue() ? 1 : 0;
            return;
        }
        ScriptAtom arguments[kDataMessageValues];
        for (int k = 1; k < count; ++k)
            arguments[k - 1] = values[k].atom();
        invokeUnlessListed(connection, classicObject, name.get(), arguments, count - 1, blockedNames);
    });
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
