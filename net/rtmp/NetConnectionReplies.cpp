// The player thread's side of what a connection hears: the event queue,
// the command messages of the connection's channel and of its streams' data
// channels (the connect reply, status from the server, calls and replies),
// and the plain status codes of the transport.
#include "net/rtmp/NetConnection.h"

#include "net/rtmp/NetConnectionEvent.h"
#include "net/rtmp/NetConnectionIO.h"
#include "net/rtmp/RtmpPlayerServices.h"
#include "net/rtmp/RtmpStreamServices.h"
#include "net/rtmp/RTMFPInterface.h"
#include "net/rtmp/NetworkTimer.h"
#include "net/rtmp/ResponseObject.h"
#include "net/rtmp/ZPADClient.h"
#include "net/rtmp/ChunkWire.h"
#include "net/rtmp/OwnedText.h"
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "player/foundation/platform/WKMessage.h"
#include "player/foundation/text/CaseFolding.h"
#include "player/foundation/text/StringRep16.h"
#include "vm/gc/SystemAlloc.h"

#include <memory>
#include <new>
#include <strings.h>

namespace {

// decodeCommand tests for the second type to step over the extra leading byte of such a payload.
// Both queues drained by processCommands are asked for the first.
constexpr int8_t kAmf0Command = 20;
constexpr int8_t kAmf3Command = 17;

// Compares without regard to case, so "_Result" equals "_result". A value that is no string equals
// nothing, not even a text its conversion would give: the number 1 does not equal "1".
bool textEquals(ClassicPlayer& classic, ScriptAtom value, const char* text)
{
    if (!value.isStringType())
        return false;
    // Units 1 to 127 are their own bytes in the C text the classic
    // conversion gives, which ends at the first zero unit: compared as they
    // are until that decides, without the copy. Another unit first takes
    // the conversion.
    StringRep16* string = value.isBound() ? nullptr : value.stringValue();
    // A bound string, or one without unit storage, leaves units null and goes straight to the
    // conversion below.
    const uint16_t* units = string ? string->chars() : nullptr;
    if (units) {
        const int length = string->length();
        for (int i = 0;; ++i) {
            // The end of the string counts as a zero unit, so length differences are settled
            // inside the loop. "_error" against "_errors": at i = 6 the unit is 0 and the byte is
            // 's', which answers false. Returning on a zero byte also keeps text[i] from running
            // past its terminator.
            const uint32_t unit = i < length ? units[i] : 0;
            if (unit >= 0x80)
                break;
            const auto byte = static_cast<unsigned char>(text[i]);
            if (unit == 0 || byte == 0)
                return unit == byte;
            // ASCII case folding: the same answer as the C locale's
            // tolower for these units, without a call for each.
            if (foldToLower(static_cast<uint8_t>(unit)) != foldToLower(byte))
                return false;
        }
    }
    // The slow path starts again from the first character, since a unit of 0x80 or more has no
    // single byte to compare here.
    rtmpwire::OwnedText own(classic.atomToNewCString(value));
    return strcasecmp(own.get(), text) == 0;
}

// Accepts a null object, so callers can pass on an info value that may not have been an object
// without testing it first.
ScriptVariable* recordOf(ScriptObject* object, const char* name)
{
    return object ? object->findVariableByCString(name) : nullptr;
}

// The integer value of a property (0 when absent).
int32_t integerProperty(ClassicPlayer& classic, ScriptObject* object, const char* name)
{
    // The 0 for a missing property matters to handleConnectReply: a reply that does not state its
    // "objectEncoding" is taken as encoding 0.
    ScriptVariable* record = recordOf(object, name);
    return record ? ClassicPlayer::doubleToInt32(classic.atomToNumber(record->m_value.atom(), false)) : 0;
}

// The override flag goes with each write because the same property is rewritten whenever the
// connection's state changes.
void setConnected(ScriptObject* object, bool connected)
{
    object->setVariableByCString("isConnected", ScriptAtom::boolean(connected), 7 | ScriptVariable::kOverrideReadOnly);
}

// Tells a missing property from a false one: *present reports existence, the result reports the
// value. Just a boolean true counts, so a property holding the number 1 gives present = true and a
// result of false.
bool connectedFlag(ScriptObject* object, bool* present)
{
    ScriptVariable* record = recordOf(object, "isConnected");
    *present = record != nullptr;
    if (!record)
        return false;
    const ScriptAtom value = record->m_value.atom();
    return value.typeCode() == ScriptAtom::kTypeBoolean && value.boolValue();
}

// The decoded values of one command message.
// The values of one command, each made as it is read (a reply has a few of
// the 64) and released with the command; a value past the last read is
// undefined.
class CommandValues {
public:
    CommandValues() = default;
    // The values live in raw storage and are destroyed by hand. A byte-wise copy would destroy the
    // same values twice, hence no copying.
    CommandValues(const CommandValues&) = delete;
    CommandValues& operator=(const CommandValues&) = delete;
    ~CommandValues()
    {
        // Slots 0 to count - 1 hold constructed values and the rest are raw bytes, so the loop
        // must stop at count. Changing count from outside would break this.
        for (int i = 0; i < count; ++i)
            slot(i)->~RCScriptAtom();
    }
    // The next value, undefined until read into.
    RCScriptAtom* append() { return new (slot(count++)) RCScriptAtom; }
    // Callers may ask for an optional value without checking count. For a reply of three values,
    // at(3) is undefined, and isObject on it then fails as it should.
    ScriptAtom at(int i) const { return i < count ? slot(i)->atom() : ScriptAtom::undefined(); }
    int count = 0;

private:
    RCScriptAtom* slot(int i) { return reinterpret_cast<RCScriptAtom*>(m_storage) + i; }
    const RCScriptAtom* slot(int i) const { return reinterpret_cast<const RCScriptAtom*>(m_storage) + i; }
    // Raw bytes instead of an array of values, so that creating a command does not construct every
    // slot. append does not check the bound; the loop in decodeCommand does.
    alignas(RCScriptAtom) unsigned char m_storage[NetConnection::kMaxCommandValues * sizeof(RCScriptAtom)];
};

// Reads the message's values; false when it is malformed (a type-17
// payload without its leading zero, fewer than three values, or a first
// value that is no string).
bool decodeCommand(NetConnection* connection, WKMessage* message, CommandValues* out, ClassicNameCache* names)
{
    const uint8_t* data = message->data();
    uint32_t length = message->dataSize();
    // The leading byte is skipped only when all three conditions hold; otherwise a type-17 payload
    // is read from its first byte. When they hold, a 20-byte payload starting with 0 reaches the
    // reader as the 19 bytes after it.
    if (message->type() == kAmf3Command && connection->scriptInstance() && connection->objectEncoding() > 2) {
        if (length == 0 || data[0] != 0)
            return false;
        ++data;
        --length;
    }
    std::unique_ptr<WKScriptVariableParser> reader =
        connection->player->newRtmpCommandReader(connection->scriptInstance(), data, length);
    if (!reader)
        return false;
    // The cache has to be attached before the first value is read, so that the names in this
    // message can use those of earlier ones.
    reader->shareNameCache(names);
    // append runs before the read, so a value whose read fails is counted too. Reading stops at
    // the slot limit, at the end of the data or after an error.
    while (out->count < NetConnection::kMaxCommandValues && reader->remaining() > 0 && !reader->error())
        reader->serializeAtomAndReset(out->append(), false);
    // The three required values are the name, the transaction id and the command object; arguments
    // or an info object start at index 3. An error after the third value does not reject the
    // message.
    return out->count > 2 && out->at(0).isStringType();
}

// A link made through a discovered proxy is published as "zpadInfo": the
// proxy's address and every key its server sent, in the reply's order.
void publishDiscoveredProxy(NetConnection* connection)
{
    ScriptObject* object = connection->scriptObject;
    if (!object || !connection->io)
        return;
    ClassicPlayer& classic = connection->player->rtmpClassicPlayer();
    auto text = [&classic](const char* value) {
        ScriptAtom atom;
        atom.setCString(&classic, value ? value : "", classic.currentVersion());
        return atom;
    };
    // The connection thread sets the proxy under this lock, so it is held from fetching the
    // pointer until its strings and list have been copied into script values.
    rtmpwire::SectionScope hold(connection->io->stateLock());
    const ProxyInfo* proxy = connection->io->discoveredProxy();
    if (!proxy)
        return;
    ScriptObject* info = classic.newScriptObject(0);
    if (!info)
        return;
    // Keeps the new object counted while its properties are set, before "zpadInfo" on the
    // connection's object refers to it.
    RCScriptAtom keep;
    keep.setObject(info);
    info->setVariableByCString("ip", text(proxy->host.buffer()), 0);
    info->setVariableByCString("port", ScriptAtom::integer(proxy->port), 0);
    for (const ProxyUserData* entry = proxy->userData; entry; entry = entry->next)
        info->setVariableByCString(entry->key.buffer(), text(entry->value.buffer()), 0);
    object->setVariableByCString("zpadInfo", ScriptAtom::object(info), 0x44);
}

// The reply to transaction 1.
void handleConnectReply(NetConnection* connection, CommandValues& command)
{
    ClassicPlayer& classic = connection->player->rtmpClassicPlayer();
    ScriptObject* object = connection->scriptObject;
    // Anything but "_error" counts as success here, because handleCommand chose this path by the
    // id and not by the name.
    const bool isError = textEquals(classic, command.at(0), "_error");
    bool present = false;
    connectedFlag(object, &present);
    // The flag is updated only where the property exists. If it is missing it stays missing, the
    // read below gives false, and the steps for a made connection are skipped.
    if (present)
        setConnected(object, !isError);
    bool connected = connectedFlag(object, &present);
    if (connected) {
        // Done before the status is dispatched, so that a script's handler for the success can
        // already read "zpadInfo".
        publishDiscoveredProxy(connection);
        connection->setConnectGate(0);
        RTMFPInterface* session = connection->io ? connection->io->peerSession() : nullptr;
        if (session && session->isConnected())
            session->notifyConnectionUp();
    }
    // A reply that arrives while a status handler runs still updates the flag and the gate above.
    // It ends here, without the encoding check, the capabilities or a second, nested status.
    if (connection->inStatusCallback)
        return;
    bool ok = true;
    ScriptObject* info = command.count > 3 && command.at(3).isObject()
                             ? command.at(3).objectValue()
                             : nullptr;
    if (info && connected) {
        // Without a script instance the client side counts as 0. With a client encoding of 3 and a
        // reply that names none, 3 is compared with 0 and the connection fails.
        const int32_t client = connection->scriptInstance() ? connection->objectEncoding() : 0;
        const int32_t server = integerProperty(classic, info, "objectEncoding");
        if (client != server) {
            // Set around the whole failure path, so that a reply handled from within the script's
            // handler stops at the test above. The uri is cleared first, and the transport is
            // closed after the script has heard the failure.
            connection->inStatusCallback = true;
            NetConnection::clearUriProperty(object);
            connection->dispatchStatus("NetConnection.Connect.Failed", "error", "objectEncoding error", nullptr,
                                       nullptr, nullptr, nullptr, false);
            NetConnection::notifyClosed(connection);
            if (connection->io)
                connection->io->close(true);
            connection->inStatusCallback = false;
            ok = false;
        }
    }
    // This is the command object at index 2, not the info object at index 3. It is read before the
    // status goes out; a reply without "capabilities" leaves the earlier number in place.
    ScriptAtom commandObject = command.at(2);
    if (commandObject.isObject() && recordOf(commandObject.objectValue(), "capabilities"))
        connection->serverCapabilities = integerProperty(classic, commandObject.objectValue(), "capabilities");
    if (ok) {
        connection->inStatusCallback = true;
        // With no code or level of its own, the status passes on the server's info object. After
        // an "_error" reply this is how the script hears the server's reason.
        connection->dispatchStatus(nullptr, nullptr, nullptr, nullptr, info, nullptr, nullptr, false);
        connection->inStatusCallback = false;
    }
}

// The answer to a call: the responder of the id hears it; an error that
// no responder handles reaches the connection's "onStatus".
void answerCall(NetConnection* connection, CommandValues& command, uint32_t id, bool isResult)
{
    const auto transactionId = static_cast<int32_t>(id);
    // The id was read as unsigned but pending calls are keyed by a signed number, so 4294967295 is
    // looked up as -1. An answer that matches no pending call is dropped.
    Krgc::RCObject* responder = findPendingCallById(connection->pendingCalls, transactionId);
    if (!responder)
        return;
    const ScriptAtom value = command.count > 3 ? command.at(3) : ScriptAtom::undefined();
    // The record keeps the responder counted while it runs.
    const bool ran = connection->callResponder(static_cast<ScriptObject*>(responder), isResult, value);
    // A result that no handler takes is dropped silently, while an error is passed on. If the
    // error value is no object, the status still goes out with a null info.
    if (!ran && !isResult) {
        ScriptObject* info = value.isObject() ? value.objectValue() : nullptr;
        connection->dispatchStatus(nullptr, nullptr, nullptr, nullptr, info, nullptr, nullptr, false);
    }
    // Removal comes after the responder has run, because the record is what keeps it counted. It
    // goes by id, not by a saved position, as the script may have changed the list.
    removePendingCall(&connection->pendingCalls, transactionId);
}

// "_result" with the method's value, or "_error" with the failed-call
// object, to a server call that asked for an answer.
void replyToServerCall(NetConnection* connection, uint32_t id, bool ran, ScriptAtom returned)
{
    ClassicPlayer& classic = connection->player->rtmpClassicPlayer();
    bool amf3 = false;
    // beginCommand also fills in amf3, which must be handed back to sendCommand so the message is
    // sent in the form it was written.
    std::unique_ptr<WKScriptVariableParser> writer = NetConnection::beginCommand(connection, &amf3);
    if (!writer)
        return;
    // One value is reused for each part, in the order decodeCommand expects: name, id, null
    // command object, result. A successful call with id 5 is answered with "_result", 5, null and
    // the returned value.
    RCScriptAtom value;
    value.setCString(&classic, ran ? "_result" : "_error", classic.currentVersion());
    writer->serializeAtomAndReset(&value, false);
    value.setDouble(id, &classic);
    writer->serializeAtomAndReset(&value, false);
    value.setNull();
    writer->serializeAtomAndReset(&value, false);
    if (ran) {
        value = returned;
    } else {
        ScriptObject* failure = classic.newScriptObject(0);
        // Leaving here sends nothing at all, since what was written so far goes out only through
        // sendCommand.
        if (!failure)
            return;
        value.setObject(failure);
        RCScriptAtom text;
        text.setCString(&classic, "NetConnection.Call.Failed", classic.currentVersion());
        failure->setVariableByCString("code", text.atom(), 0);
        text.setCString(&classic, "error", classic.currentVersion());
        failure->setVariableByCString("level", text.atom(), 0);
    }
    writer->serializeAtomAndReset(&value, false);
    NetConnection::sendCommand(connection, *writer, amf3);
}

void handleCommand(NetConnection* connection, CommandValues& command)
{
    ClassicPlayer& classic = connection->player->rtmpClassicPlayer();
    const ScriptAtom idValue = command.at(1);
    // Fractions are cut off and out-of-range numbers are clamped: 7.9 gives 7 and 5000000000 gives
    // 4294967295. An id that is no number becomes 0, which below means that no answer is wanted.
    const uint32_t id = idValue.isNumberType() ? saturatingTruncateToUint32(idValue.numberValue()) : 0;
    const ScriptAtom name = command.at(0);
    // Tested before the name, so any command with id 1 is taken as the connect reply, even one
    // named "onStatus".
    if (id == 1) {
        handleConnectReply(connection, command);
        return;
    }
    const bool isResult = textEquals(classic, name, "_result");
    if (isResult || textEquals(classic, name, "_error")) {
        answerCall(connection, command, id, isResult);
        return;
    }
    if (textEquals(classic, name, "onStatus")) {
        ScriptObject* info = command.at(3).isObject() ? command.at(3).objectValue() : nullptr;
        RTMFPInterface* session = connection->io ? connection->io->peerSession() : nullptr;
        ScriptVariable* code = recordOf(info, "code");
        // The session is told before the script hears the status; the notice is not swallowed and
        // goes on to "onStatus" as well.
        if (session && code && textEquals(classic, code->m_value.atom(), "NetConnection.AddressChange.Notify"))
            session->noteAddressChange();
        connection->dispatchStatus(nullptr, nullptr, nullptr, nullptr, info, nullptr, nullptr, false);
        return;
    }
    rtmpwire::OwnedText method(classic.atomToNewCString(name));
    ScriptAtom arguments[NetConnection::kMaxCommandValues];
    int count = 0;
    // Arguments follow the name, id and command object, so at most kMaxCommandValues - 3 are
    // copied and the array cannot overflow.
    for (int k = 3; k < command.count; ++k)
        arguments[count++] = command.at(k);
    // An empty name calls nothing and leaves ran false, so a server that gave an id gets "_error"
    // back.
    const bool ran = method.get() && method.get()[0] &&
                     connection->invokeClientMethod(connection->scriptObject, method.get(), arguments, count);
    // The method's value is the top of the call stack, taken off after the
    // reply (an empty stack answers undefined and stays empty).
    RCScriptAtom returned;
    // Holds the result counted while the reply is written, as the stack entry goes away with
    // popResult. The pop is needed even when id is 0, or results would pile up on the stack.
    returned = classic.argumentStack().peek(0);
    if (id != 0)
        replyToServerCall(connection, id, ran, returned.atom());
    classic.popResult();
}

void deliverEvent(NetConnectionEvent* event)
{
    // The stored numbers are taken as the raw words of script values, not as integers. Whoever
    // fills attributeValues, postStatus's callers included, must supply such a word.
    ScriptAtom values[2] = {ScriptAtom::fromWord(static_cast<intptr_t>(event->attributeValues[0])),
                            ScriptAtom::fromWord(static_cast<intptr_t>(event->attributeValues[1]))};
    const char* const* names = event->attributeNames;
    switch (event->kind) {
    case NetConnection::kEventMulticastReset:
        if (event->stream)
            event->stream->multicastReset();
        return;
    case NetConnection::kEventStreamError:
        if (event->stream && event->stream->hasScriptInstance())
            event->stream->statusEvent(event->code.buffer(), "error", nullptr, nullptr);
        return;
    case NetConnection::kEventConnectionStatus: {
        NetConnection* target = event->connection;
        if (!target || !target->scriptObject)
            return;
        // The flag is set before the dispatch, so a handler for the success sees isConnected as
        // true. Unlike handleConnectReply, this creates the property if it is missing. Other codes
        // leave the flag alone.
        if (event->code.buffer() && strcasecmp(event->code.buffer(), "NetConnection.Connect.Success") == 0)
            setConnected(target->scriptObject, true);
        target->dispatchStatus(event->code.buffer(), event->level.buffer(), nullptr, nullptr, nullptr, names, values,
                               false);
        return;
    }
    case NetConnection::kEventStreamStatus:
        if (event->stream)
            event->stream->statusEvent(event->code.buffer(), event->level.buffer(), names, values);
        return;
    case NetConnection::kEventPeerInfo:
        if (event->connection && event->connection->io) {
            if (RTMFPInterface* session = event->connection->io->peerSession())
                session->sendPeerInfo();
        }
        return;
    default:
        // Group events have no producer without a peer-to-peer session.
        return;
    }
}

}  // namespace

// Takes ownership: processEvents deletes the event after delivery. The lock covers both ends of
// the list, so events are delivered in the order they were queued.
void NetConnection::queueEvent(NetConnectionEvent* event)
{
    event->next = nullptr;
    rtmpwire::SectionScope hold(eventsLock);
    if (eventsTail)
        eventsTail->next = event;
    else
        eventsHead = event;
    eventsTail = event;
}

void NetConnection::postStatus(NetConnection* connection, const char* code, const char* level, uintptr_t value,
                               bool hasValue)
{
    auto* event = new NetConnectionEvent;
    event->kind = kEventConnectionStatus;
    event->connection = connection;
    // Null texts become empty strings here, so the event does not depend on the caller's pointers
    // being set.
    event->code = code ? code : "";
    event->level = level ? level : "";
    if (hasValue) {
        // The name of the value follows from the first nine letters of the code, in either case:
        // "NetStream.Connect.Closed" gives "stream", while "NetGroup.Connect.Success" or a null
        // code gives "group".
        event->attributeNames[0] = code && strncasecmp(code, "NetStream", 9) == 0 ? "stream" : "group";
        event->attributeValues[0] = value;
    }
    connection->queueEvent(event);
}

void NetConnection::processEvents(NetConnection* connection)
{
    for (;;) {
        NetConnectionEvent* event;
        {
            // The lock covers just the unlinking. Delivery runs script, which may queue further
            // events; these are picked up by the same loop, and other threads can queue meanwhile.
            rtmpwire::SectionScope hold(connection->eventsLock);
            event = connection->eventsHead;
            if (!event)
                break;
            connection->eventsHead = event->next;
            // The tail must be cleared with the last event, or queueEvent would link the next one
            // behind a deleted event and leave the head null.
            if (!connection->eventsHead)
                connection->eventsTail = nullptr;
        }
        deliverEvent(event);
        delete event;
    }
    // Looked at after the queue is empty, so that statuses queued before the loss are heard first.
    if (connection->peerConnectLost) {
        if (ScriptObject* object = connection->scriptObject) {
            bool present = false;
            const bool connected = connectedFlag(object, &present);
            RTMFPInterface* session = connection->io ? connection->io->peerSession() : nullptr;
            // A missing isConnected does not rule out this branch: with an established session,
            // missing or true closes the transport, while false goes on to report a failure
            // directly.
            if ((connected || !present) && session && session->isEstablished()) {
                // The service pass reports the loss of the transport.
                if (connection->io)
                    connection->io->close(true);
            } else if (connected) {
                // The script hears the failure while isConnected is still true; the flag drops
                // afterwards.
                connection->dispatchStatus("NetConnection.Connect.Failed", "error", nullptr, nullptr, nullptr,
                                           nullptr, nullptr, false);
                setConnected(object, false);
            } else {
                connection->dispatchStatus("NetConnection.Connect.Failed", "error", nullptr, nullptr, nullptr,
                                           nullptr, nullptr, false);
            }
            for (RtmpStreamServices* stream = connection->streams; stream; stream = stream->nextStream)
                stream->close();
        }
        // Cleared even when there was no script object to tell, so a loss is handled once.
        connection->peerConnectLost = 0;
    }
    if (connection->peerActionPending) {
        if (RTMFPInterface* session = connection->io ? connection->io->peerSession() : nullptr)
            session->sendPeerInfo();
        connection->peerActionPending = 0;
    }
}

void NetConnection::processCommands(NetConnection* connection)
{
    // Events go first, so statuses already queued reach the script before the commands taken in
    // this pass.
    processEvents(connection);
    if (connection->scriptObject) {
        for (RtmpStreamServices* stream = connection->streams; stream; stream = stream->nextStream) {
            RtmpStreamChannel* channel = stream->dataChannel();
            // The limit applies to each stream separately, so one busy stream cannot hold up the
            // others. What is left over waits for the next pass.
            for (int k = 0; channel && k < kCommandsPerPass; ++k) {
                WKMessage* message = channel->takeIncoming(kAmf0Command);
                if (!message)
                    break;
                // The message is handed to the stream and not deleted here, unlike the
                // connection's own messages below.
                stream->handleCommand(message);
            }
        }
    }
    // The replies share their names (the keys of the same info objects,
    // mostly), within a pass and from one pass to the next.
    ClassicPlayer* classic = &connection->player->rtmpClassicPlayer();
    // The cache is tied to one classic player, so it is made anew when the connection's player
    // answers with a different one.
    if (!connection->replyNames || connection->replyNames->player() != classic)
        connection->replyNames = std::make_unique<ClassicNameCache>(classic);
    ClassicNameCache& names = *connection->replyNames;
    for (int k = 0; k < kCommandsPerPass; ++k) {
        WKMessage* message = connection->controlChannel.takeIncoming(kAmf0Command);
        if (!message)
            return;
        // Fetched again for each message, because handling the one before may have run script that
        // cleared it. From then on the remaining messages are taken and deleted unread, up to the
        // pass limit.
        ScriptObject* object = connection->scriptObject;
        if (!object) {
            deleteMessage(message);
            continue;
        }
        // A return inside the scope's function leaves just that function, so this flag carries the
        // outcome out to the loop. The message is deleted in both cases before the pass can end.
        bool malformed = false;
        connection->player->inContentScope(object->getPlayerSecurityContext(), [&] {
            CommandValues command;
            if (!decodeCommand(connection, message, &command, &names)) {
                malformed = true;
                return;
            }
            handleCommand(connection, command);
        });
        deleteMessage(message);
        // A malformed message ends this pass; the messages behind it wait.
        if (malformed)
            return;
    }
}

void NetConnection::deliverStatusCodes(NetConnection* connection)
{
    if (!connection->statusCodes)
        return;
    ClassicPlayer& classic = connection->player->rtmpClassicPlayer();
    // Held over the walk and the clearing together. A code that another thread adds under this
    // lock therefore waits for the next delivery instead of being cleared unheard.
    rtmpwire::SectionScope hold(connection->statusCodesLock);
    for (NetConnectionStatusCode* node = connection->statusCodes; node; node = node->next) {
        ScriptObject* object = connection->scriptObject;
        // Without a script object nobody can be told, and the remaining codes are discarded by the
        // clearing below.
        if (!object)
            break;
        connection->player->inContentScope(object->getPlayerSecurityContext(), [&] {
            ScriptObject* info = classic.newScriptObject(0);
            if (!info)
                return;
            // Keeps the info object counted while its two properties are made and while the
            // handler runs.
            RCScriptAtom held;
            held.setObject(info);
            ScriptAtom code;
            code.setCString(&classic, node->code.buffer() ? node->code.buffer() : "", classic.currentVersion());
            info->setVariableByCString("code", code, 0);
            ScriptAtom level;
            level.setCString(&classic, "status", classic.currentVersion());
            info->setVariableByCString("level", level, 0);
            // During a running status handler the code is dropped, not put off, since the whole
            // list is cleared after the loop.
            if (connection->inStatusCallback)
                return;
            connection->inStatusCallback = true;
            connection->dispatchStatus(nullptr, nullptr, nullptr, nullptr, info, nullptr, nullptr, false);
            connection->inStatusCallback = false;
        });
    }
    connection->clearStatusCodes();
}

// Falls back to the global object when "System" is missing or has been replaced by something that
// is no object. recordOf accepts a null global, in which case the answer is null too.
ScriptObject* NetConnection::systemObject(RtmpPlayerServices* player)
{
    ClassicPlayer& classic = player->rtmpClassicPlayer();
    ScriptObject* global = classic.getGlobalObject(false);
    ScriptVariable* record = recordOf(global, "System");
    if (record && record->m_value.atom().isObject())
        return record->m_value.atom().objectValue();
    return global;
}
