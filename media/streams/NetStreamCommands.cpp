// The commands a stream sends by itself and the command messages that
// arrive on its data channel.
#include "media/streams/NetStream.h"

#include "net/rtmp/ChunkWire.h"
#include "net/rtmp/OwnedText.h"
#include "net/rtmp/ResponseObject.h"
#include "net/rtmp/NetConnection.h"
#include "net/rtmp/NetworkTimer.h"
#include "net/rtmp/RtmpPlayerServices.h"
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "player/classic/serialize/WKScriptVariableParser.h"

#include <climits>
#include <cstring>
#include <string>

namespace {

// A message of this type has one byte ahead of its values, which handleCommand requires to be 0
// and steps over before reading.
constexpr int8_t kAmf3CommandType = 17;

// Null text becomes an empty string, so the atom is a string in either case.
ScriptAtom textAtom(ClassicPlayer& classic, const char* text)
{
    ScriptAtom value;
    value.setCString(&classic, text ? text : "", classic.currentVersion());
    return value;
}

}  // namespace

// Serializes the name, the transaction id, an optional null and then the values into one message.
// True means the message was queued on the channel, not that the server has received it. A missing
// connection, a writer error or an oversized payload gives false with nothing queued.
bool NetStream::sendCommand(const char* name, double transactionId, const ScriptAtom* values, int count,
                            bool nullCommandObject, RtmpStreamChannel* channel)
{
    if (!channel)
        channel = &channels[kChannelData];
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
        // Checked after each value, so an oversized list stops early instead of being serialized
        // to its end.
        if (writer->error() || writer->length() > RtmpStreamChannel::kLargestPayload)
            return false;
    }
    // Still needed when count is 0, because the loop's own check never ran.
    if (writer->error())
        return false;
    WKMessage* message = buildRtmpMessage(channel, 20, writer->buffer(), writer->length(),
                                          getNetworkTimer(connection));
    if (!message)
        return false;
    channel->queueOutgoing(message);
    return true;
}

// Takes over the message and deletes it on every path. The returns inside the lambda leave only
// the lambda, so they still reach the deleteMessage at the end, and the payload stays valid while
// the reader works on it.
void NetStream::handleCommand(WKMessage* message)
{
    if (!message)
        return;
    NetConnection* owner = connection;
    if (!owner || !classicObject) {
        deleteMessage(message);
        return;
    }
    RtmpPlayerServices* rtmp = owner->player;
    ClassicPlayer& classic = rtmp->rtmpClassicPlayer();
    rtmp->inContentScope(classicObject->getPlayerSecurityContext(), [&] {
        const uint8_t* data = message->data();
        uint32_t length = message->dataSize();
        tolvane::ScriptObject* script = getScriptObject();
        if (message->type() == kAmf3CommandType) {
            // The length test must come before data[0], since an empty payload has no byte to look
            // at.
            if (!script || owner->objectEncoding() < 3 || length == 0 || data[0] != 0)
                return;
            ++data;
            --length;
        }
        std::unique_ptr<WKScriptVariableParser> reader = rtmp->newRtmpCommandReader(script, data, length);
        if (!reader)
            return;
        RCScriptAtom values[kMaxCommandValues];
        int count = 0;
        // Values beyond kMaxCommandValues stay unread, which keeps the index inside the array.
        while (count < static_cast<int>(kMaxCommandValues) && reader->remaining() > 0 && !reader->error())
            reader->serializeAtomAndReset(&values[count++], false);
        // The name, the id and the value after them must all be present. With exactly three values
        // the command is still handled: fourth is undefined and the handler gets no arguments.
        if (count < 3 || !values[0].atom().isStringType())
            return;
        const ScriptAtom idValue = values[1].atom();
        // An id that is not a number counts as 0, which callHandler takes as no reply wanted.
        const uint32_t id = idValue.isNumberType() ? saturatingTruncateToUint32(idValue.numberValue()) : 0;
        rtmpwire::OwnedText name(classic.atomToNewCString(values[0].atom()));
        if (!name.get())
            return;
        const ScriptAtom fourth = count > 3 ? values[3].atom() : ScriptAtom::undefined();
        const bool isResult = std::strcmp(name.get(), "_result") == 0;
        if (isResult || std::strcmp(name.get(), "_error") == 0) {
            // Transaction ids of calls are positive 32-bit values: a larger
            // one matches none.
            if (id > static_cast<uint32_t>(INT32_MAX))
                return;
            // The range check above keeps this cast exact: 3000000000 would otherwise turn into
            // -1294967296.
            const auto transaction = static_cast<int32_t>(id);
            Krgc::RCObject* pending = findPendingCallById(owner->pendingCalls, transaction);
            if (!pending)
                return;
            // The pending call gets the reply first. Only an _error it leaves unhandled is posted
            // as a status; an unhandled _result is dropped quietly.
            if (!onCallResult(isResult, pending, fourth) && !isResult)
                postStatusDetails(fourth);
            // The handler may have closed the connection.
            if (connection)
                removePendingCall(&connection->pendingCalls, transaction);
            return;
        }
        if (std::strcmp(name.get(), "onStatus") == 0) {
            handleStatusCommand(fourth);
            return;
        }
        {
            // A peer subscriber's commands.
            ScriptAtom all[kMaxCommandValues];
            // Peer commands see the whole list, name and id included, unlike the script handler
            // below. A true return ends the handling here.
            for (int k = 0; k < count; ++k)
                all[k] = values[k].atom();
            if (handlePeerCommand(name.get(), all, count))
                return;
        }
        ScriptAtom arguments[kMaxCommandValues];
        int argumentCount = 0;
        // Skips the name, the id and the third value: a command of six values gives the handler
        // three arguments.
        for (int k = 3; k < count; ++k)
            arguments[argumentCount++] = values[k].atom();
        callHandler(name.get(), id, arguments, argumentCount);
    });
    deleteMessage(message);
}

// Needs a live connection, which handleCommand has checked. The playback marks change before the
// status is posted, so script that reacts to it meets the updated state.
void NetStream::handleStatusCommand(ScriptAtom info)
{
    ClassicPlayer& classic = connection->player->rtmpClassicPlayer();
    // Stays empty when info is no object or has no readable code; it then matches no case and info
    // is posted as it came.
    std::string code;
    if (info.isObject()) {
        if (ScriptVariable* record = info.objectValue()->findVariableByCString("code")) {
            rtmpwire::OwnedText text(classic.atomToNewCString(record->m_value.atom()));
            if (text.get())
                code = text.get();
        }
    }
    // When this is false, the playback marks stay untouched and every status reaches the script.
    const bool recorded = playback.bufferTimeMs != 0 && playback.recordedContent && !fileSource;
    bool suppressed = false;
    if (code == "NetStream.Pause.Notify") {
        // Each notice uses up one outstanding request and is hidden: with two in flight, the next
        // two are swallowed and a third is posted.
        if (recorded && playback.pauseRequestsInFlight > 0) {
            --playback.pauseRequestsInFlight;
            suppressed = true;
        }
    } else if (code == "NetStream.Unpause.Notify") {
        // Hidden without any count, unlike the pause notice.
        suppressed = recorded;
    } else if (code == "NetStream.Play.Start") {
        if (recorded)
            playback.playStopPending = 0;
    } else if (code == "NetStream.Play.Stop") {
        if (recorded)
            playback.playStopPending = 1;
    } else if (code == "NetStream.Play.Transition") {
        if (recorded)
            playback.switchPending = 0;
    }
    if (!suppressed)
        postStatusDetails(info);
    // Closes only after posting, so the script is told the reason first.
    if (code == "NetStream.Publish.BadName")
        close();
}

void NetStream::callHandler(const char* name, uint32_t transactionId, const ScriptAtom* arguments, int count)
{
    ClassicPlayer& classic = connection->player->rtmpClassicPlayer();
    ScriptObject* target = classicObject;
    ScriptVariable* record = target->findVariableByCString(name);
    // Settled before the call, so a handler that removes or replaces itself while running is still
    // answered with _result.
    const bool callable =
        record && record->m_value.atom().isObject() && record->m_value.atom().objectValue()->isCallable();
    // Pushed last to first, which leaves the first argument on top.
    for (int k = count - 1; k >= 0; --k)
        classic.pushArgument(arguments[k]);
    // Attempted even when callable is false; that flag only picks the reply.
    if (classic.callMethodByName(target, name, count))
        classic.doActions(1);
    RCScriptAtom result;
    result = classic.popResult();
    // The handler may have closed or moved the stream.
    if (transactionId == 0 || !connection)
        return;
    if (callable) {
        const ScriptAtom value = result.atom();
        sendCommand("_result", transactionId, &value, 1);
        return;
    }
    ScriptObject* error = classic.newScriptObject(0);
    if (!error)
        return;
    // Keeps hold of the new object while its two strings are created and set.
    RCScriptAtom held;
    held.setObject(error);
    error->setVariableByCString("code", textAtom(classic, "NetConnection.Call.Failed"), 0);
    error->setVariableByCString("level", textAtom(classic, "error"), 0);
    const ScriptAtom value = held.atom();
    // Passing false leaves out the null, so the error object directly follows the id, whereas
    // _result sends id, null, value.
    sendCommand("_error", transactionId, &value, 1, false);
}
