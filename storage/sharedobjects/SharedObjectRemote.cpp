// Remote shared objects: the messages an object sends (use, release, the
// update of its changed properties), the events it receives and applies,
// the registry's dispatch of received messages and the closing of a
// connection. Received messages are outside bytes: every length is checked
// against the message, and a message is read whole before anything in it
// is applied.
#include "storage/sharedobjects/SharedObject.h"

#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/classic/serialize/WKScriptVariableParser.h"
#include "player/foundation/platform/WKMessage.h"
#include "storage/sharedobjects/SharedObjectConnection.h"
#include "storage/sharedobjects/SharedObjectPlayerServices.h"
#include "storage/sharedobjects/SharedObjectRegistry.h"
#include "storage/sharedobjects/SharedObjectSyncEvent.h"
#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace sharedobjectevents;

// The flags' bits the lookup reads.
constexpr uint32_t kFlagPersistent = 2;
constexpr uint32_t kFlagSecure = 8;

// The header of a message: format byte (AMF3 kind), name, version, flags,
// reserved word.
void writeHeader(WKDataParser& out, uint8_t kind, const std::string& name, uint32_t version, uint32_t flags,
                 uint32_t reserved)
{
    if (kind == SharedObjectConnection::kKindAmf3)
        out.writeU8(0);
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(name.size(), 0xFFFF));
    out.writeU16(static_cast<uint16_t>(n));
    out.writeBytes(name.data(), n);
    out.writeU32(version);
    out.writeU32(flags);
    out.writeU32(reserved);
}

// A 16-bit-length text of the reader; false when the bytes end first.
bool readShortText(WKDataParser& reader, std::string* out)
{
    if (reader.remaining() < 2)
        return false;
    char* text = reader.readString(WKDataParser::kShortString);
    if (!text || reader.error()) {
        Krgc::systemFree(text);
        return false;
    }
    out->assign(text);
    Krgc::systemFree(text);
    return true;
}

// A 16-bit-length name as the classic name of the reader's player, held for
// the collector by the event until the message is applied.
bool readName(WKScriptVariableParser& reader, ScriptAtom* out, SharedObjectSyncEvent& event)
{
    if (reader.remaining() < 2)
        return false;
    reader.serializeName(out);
    if (reader.error())
        return false;
    event.heldNames.push_back(std::make_unique<HeldScriptAtom>(reader.player()->gc()));
    *event.heldNames.back() = *out;
    return true;
}

bool readValue(WKScriptVariableParser& reader, std::unique_ptr<HeldScriptAtom>* out)
{
    SerializedVariable v;
    reader.serializeAtom(&v, false);
    if (reader.error())
        return false;
    *out = std::make_unique<HeldScriptAtom>(reader.player()->gc());
    **out = v.value.atom();
    return true;
}

std::string utf8OfName(ScriptAtom name)
{
    char* text = name.toNewUtf8CString();
    std::string out = text ? text : "";
    Krgc::systemFree(text);
    return out;
}

void setInfoText(ScriptObject* info, const char* name, const char* text)
{
    info->setStringByCString(name, text);
}

}  // namespace

uint8_t SharedObject::messageKind() const
{
    return m_objectEncoding > 2 ? SharedObjectConnection::kKindAmf3 : SharedObjectConnection::kKindAmf0;
}

void SharedObject::sendUpdate(bool force)
{
    if (!m_changesPending || !m_connection || m_awaitingAck)
        return;
    if (!force) {
        if (!std::isfinite(m_updateIntervalMs))
            return;
        const uint32_t now = m_connection->sharedObjectNetworkTimer();
        if (double(now) < double(m_lastSendTime) + m_updateIntervalMs)
            return;
        m_lastSendTime = now;
    }
    std::unique_ptr<WKScriptVariableParser> writer(newWriter());
    if (!writer)
        return;
    const uint8_t kind = messageKind();
    writeHeader(*writer, kind, m_name, m_version, m_flags, m_reserved);
    const bool wrote = writeUpdateEvents(*writer);
    m_changesPending = false;
    if (!wrote)
        return;
    m_connection->sendSharedObjectMessage(kind, writer->buffer(), writer->length());
    m_awaitingAck = true;
}

bool SharedObject::writeUpdateEvents(WKScriptVariableParser& writer)
{
    ClassicSharedObject so;
    so.object = m_object;
    so.flagWord = m_flags;
    return writer.writeSharedObjectData(&so, true);
}

void SharedObject::connectRemote(SharedObjectConnection* connection, const std::string& parameters)
{
    m_connection = connection;
    if (!connection)
        return;
    if (followsConnectionEncoding())
        m_objectEncoding = connection->sharedObjectConnectionEncoding();
    std::unique_ptr<WKScriptVariableParser> writer(newWriter());
    if (!writer)
        return;
    const uint8_t kind = messageKind();
    writeHeader(*writer, kind, parameters.empty() ? m_name : m_name + "?" + parameters, m_version, m_flags,
                m_reserved);
    writer->writeU8(kUse);
    writer->writeU32(0);
    m_connection->sendSharedObjectMessage(kind, writer->buffer(), writer->length());
    m_awaitingAck = true;
    m_awaitingInitialSync = true;
}

void SharedObject::sendCall(const ScriptAtom* args, int argc)
{
    if (!m_connection || argc < 1)
        return;
    std::unique_ptr<WKScriptVariableParser> writer(newWriter());
    if (!writer)
        return;
    const uint8_t kind = messageKind();
    writeHeader(*writer, kind, m_name, m_version, m_flags, m_reserved);
    writer->writeU8(kSend);
    const uint32_t placeholder = writer->length();
    writer->writeU32(0);
    for (int i = 0; i < argc; ++i) {
        SerializedVariable v;
        v.value = args[i];
        writer->serializeAtom(&v, false);
    }
    if (writer->error())
        return;
    writer->patchU32(placeholder, writer->length() - placeholder - 4);
    m_connection->sendSharedObjectMessage(kind, writer->buffer(), writer->length());
}

void SharedObject::closeRemote()
{
    sendUpdate(true);
    if (!m_connection)
        return;
    std::unique_ptr<WKScriptVariableParser> writer(newWriter());
    if (writer) {
        const uint8_t kind = messageKind();
        writeHeader(*writer, kind, m_name, m_version, m_flags, m_reserved);
        writer->writeU8(kRelease);
        writer->writeU32(0);
        m_connection->sendSharedObjectMessage(kind, writer->buffer(), writer->length());
    }
    disconnect();
}

void SharedObject::disconnect()
{
    if (!m_connection)
        return;
    m_connection = nullptr;
    m_awaitingAck = false;
    m_awaitingInitialSync = false;
    returnSentChanges();
}

void SharedObject::returnSentChanges()
{
    ScriptObject* data = dataObject();
    if (!data)
        return;
    ClassicPlayer* classic = m_player->sharedObjectClassicPlayer();
    for (uint32_t i = 0; i < data->recordCount(); ++i) {
        ScriptVariable& record = data->records()[i];
        if (record.stateBit1()) {
            record.setStateByte(classic->gc(), ScriptVariable::kStateBit0);
            m_changesPending = true;
        }
    }
}

bool SharedObject::handleSyncEvents(WKScriptVariableParser& reader, uint32_t endOffset)
{
    std::vector<SharedObjectSyncEvent> events;
    if (!readSyncEvents(reader, endOffset, events))
        return false;
    applySyncEvents(events);
    return true;
}

bool SharedObject::readSyncEvents(WKScriptVariableParser& reader, uint32_t endOffset,
                                  std::vector<SharedObjectSyncEvent>& events)
{
    // The events are framed over the reader's bytes from its position.
    const uint8_t* bytes = reader.buffer();
    if (endOffset > reader.length() || reader.position() > endOffset)
        return false;
    bool awaitingSync = m_awaitingInitialSync;
    for (uint32_t at = reader.position(); at < endOffset;) {
        if (endOffset - at < 5)
            return false;
        SharedObjectSyncEvent event;
        event.type = bytes[at];
        event.length = (uint32_t(bytes[at + 1]) << 24) | (uint32_t(bytes[at + 2]) << 16) |
                       (uint32_t(bytes[at + 3]) << 8) | uint32_t(bytes[at + 4]);
        at += 5;
        if (event.length > endOffset - at)
            return false;
        event.payload = bytes + at;
        at += event.length;
        // Events skipped while the initial sync is awaited are not read.
        event.skipped = awaitingSync && event.type != kUseSuccess;
        if (event.type == kUseSuccess)
            awaitingSync = false;
        if (!event.skipped) {
            std::unique_ptr<WKScriptVariableParser> body(newReader(event.payload, event.length));
            if (!body)
                return false;
            bool ok = true;
            switch (event.type) {
            case kChange:
                ok = readName(*body, &event.name, event) && readValue(*body, &event.value);
                if (ok)
                    event.nameText = utf8OfName(event.name);
                break;
            case kSuccess:
                while (ok && body->remaining() > 0) {
                    ScriptAtom name;
                    ok = readName(*body, &name, event);
                    if (ok) {
                        event.names.push_back(name);
                        event.nameTexts.push_back(utf8OfName(name));
                    }
                }
                break;
            case kSend: {
                std::unique_ptr<HeldScriptAtom> handler;
                ok = readValue(*body, &handler);
                if (ok) {
                    char* text = handler->atom().toNewUtf8CString();
                    event.handler = text ? text : "";
                    Krgc::systemFree(text);
                }
                while (ok && body->remaining() > 0) {
                    std::unique_ptr<HeldScriptAtom> argument;
                    ok = readValue(*body, &argument);
                    if (ok)
                        event.arguments.push_back(std::move(argument));
                }
                break;
            }
            case kStatus:
                ok = readShortText(*body, &event.code) && readShortText(*body, &event.level);
                break;
            case kRemove:
                ok = readName(*body, &event.name, event);
                if (ok)
                    event.nameText = utf8OfName(event.name);
                break;
            default:
                break;
            }
            if (!ok)
                return false;
        }
        events.push_back(std::move(event));
    }
    return true;
}

void SharedObject::runSendEvent(const SharedObjectSyncEvent& event)
{
    std::vector<ScriptAtom> args;
    for (const auto& argument : event.arguments)
        args.push_back(argument->atom());
    m_inCallback = true;
    invokeHandler(event.handler.c_str(), args.data(), static_cast<int>(args.size()));
    m_inCallback = false;
}

void SharedObject::applySyncEvents(std::vector<SharedObjectSyncEvent>& events)
{
    ClassicPlayer* classic = m_player->sharedObjectClassicPlayer();
    RCScriptAtom list;
    ScriptObject* listObject = classic->newArrayObject(0);
    if (listObject)
        list.setObject(listObject);
    bool forceSync = false;
    bool acknowledged = false;
    auto addInfo = [&](const char* code, const ScriptAtom* name, const ScriptAtom* oldValue) {
        RCScriptAtom info;
        info.setNewObject(classic);
        ScriptObject* object = info.atom().toScriptObject();
        if (!object || !listObject)
            return;
        if (name)
            object->setVariableByCString("name", *name, 0);
        setInfoText(object, "code", code);
        if (oldValue)
            object->setVariableByCString("oldValue", *oldValue, 0);
        listObject->appendElement(info.atom(), 0);
    };
    bool linkValues = false;
    for (SharedObjectSyncEvent& event : events) {
        if (event.skipped)
            continue;
        ScriptObject* data = dataObject();
        switch (event.type) {
        case kUseSuccess:
            m_awaitingInitialSync = false;
            forceSync = true;
            acknowledged = true;
            break;
        case kChange: {
            if (!data)
                break;
            ScriptVariable* record = data->findVariableExact(event.name);
            if (record) {
                const uint8_t state = record->getStateByte();
                RCScriptAtom old;
                old = record->m_value.atom();
                const ScriptAtom oldAtom = old.atom();
                addInfo(state != 0 ? "reject" : "change", &event.name, &oldAtom);
                if (state & ScriptVariable::kStateBit1)
                    acknowledged = true;
            } else {
                addInfo("change", &event.name, nullptr);
            }
            // The server's value is no change made here.
            m_storing = true;
            ScriptVariable* stored = data->setVariable(event.name, event.value->atom(), 0);
            m_storing = false;
            if (stored)
                stored->setStateByte(classic->gc(), 0);
            linkValues = linkValues || event.value->atom().isObject();
            m_dirty = true;
            break;
        }
        case kSuccess:
            if (event.names.empty())
                forceSync = true;
            for (const ScriptAtom& name : event.names) {
                ScriptVariable* record = data ? data->findVariableExact(name) : nullptr;
                if (!record)
                    continue;
                const uint8_t state = record->getStateByte();
                if (state == ScriptVariable::kStateBit1) {
                    addInfo("success", &name, nullptr);
                    if (record->m_value.atom().isUndefined())
                        data->deleteVariable(name);
                    else
                        record->setStateByte(classic->gc(), 0);
                } else if (state == (ScriptVariable::kStateBit0 | ScriptVariable::kStateBit1)) {
                    record->setStateByte(classic->gc(), ScriptVariable::kStateBit0);
                    m_changesPending = true;
                }
            }
            acknowledged = true;
            break;
        case kSend:
            runSendEvent(event);
            break;
        case kStatus:
            raiseStatus(event.code.c_str(), event.level.c_str(), nullptr, nullptr);
            break;
        case kClear:
            resetData();
            addInfo("clear", nullptr, nullptr);
            m_dirty = true;
            forceSync = true;
            acknowledged = true;
            break;
        case kRemove: {
            ScriptVariable* record = data ? data->findVariableExact(event.name) : nullptr;
            if (record) {
                const uint8_t state = record->getStateByte();
                if (data->deleteVariable(event.name)) {
                    addInfo("delete", &event.name, nullptr);
                    if (state & ScriptVariable::kStateBit1)
                        acknowledged = true;
                }
            }
            m_dirty = true;
            break;
        }
        default:
            break;
        }
    }
    if (linkValues)
        linkLoadedData();
    if ((listObject && listObject->getLength() > 0) || forceSync) {
        const ScriptAtom args[] = {list.atom()};
        invokeHandler("onSync", args, 1);
        if (m_flags & kLocalCopy)
            m_dirty = true;
    }
    if (acknowledged)
        m_awaitingAck = false;
}

// ---- The registry's side

bool SharedObjectRegistry::dispatchRemoteMessage(uint8_t kind, const uint8_t* body, uint32_t length,
                                                 SharedObjectConnection* connection)
{
    if (!connection || (!body && length))
        return false;
    uint32_t at = 0;
    const bool amf3 = kind == SharedObjectConnection::kKindAmf3 || kind == SharedObjectConnection::kKindAmf3Data;
    if (amf3) {
        if (length < 1 || body[0] != 0 || connection->sharedObjectConnectionEncoding() != 3)
            return false;
        at = 1;
    }
    // The header: a 16-bit name, version, flags, reserved word.
    if (length - at < 2)
        return false;
    const uint32_t nameLength = (uint32_t(body[at]) << 8) | body[at + 1];
    at += 2;
    if (length - at < nameLength + 12u)
        return false;
    const std::string name(reinterpret_cast<const char*>(body + at), nameLength);
    at += nameLength;
    auto word = [&](uint32_t offset) {
        return (uint32_t(body[offset]) << 24) | (uint32_t(body[offset + 1]) << 16) | (uint32_t(body[offset + 2]) << 8) |
               uint32_t(body[offset + 3]);
    };
    const uint32_t version = word(at);
    const uint32_t flags = word(at + 4);
    const uint32_t reserved = word(at + 8);
    at += 12;
    // Only an object connected to this very connection takes the message:
    // the one of this name, persistence and security.
    const bool persistent = (flags & kFlagPersistent) != 0;
    const bool secure = (flags & kFlagSecure) != 0;
    SharedObject* target = nullptr;
    for (SharedObject* o = m_head; o; o = o->m_next) {
        if (o->m_connection == connection && o->m_name == name &&
            ((o->m_flags & SharedObject::kServerPersistent) != 0) == persistent &&
            ((o->m_flags & SharedObject::kSecure) != 0) == secure) {
            target = o;
            break;
        }
    }
    if (!target || !target->m_object)
        return false;
    // The reader starts at the first event.
    std::unique_ptr<WKScriptVariableParser> reader(target->newReader(body, length));
    if (!reader)
        return false;
    std::vector<uint8_t> header(at);
    if (!reader->readBytes(header.data(), at))
        return false;
    // The object stays counted while its handlers run.
    ScriptObject* held = target->m_object;
    held->incrementRef();
    const uint32_t oldVersion = target->m_version;
    const uint32_t oldReserved = target->m_reserved;
    target->m_reserved = reserved;
    target->m_version = version;
    const bool applied = target->handleSyncEvents(*reader, length);
    if (!applied) {
        // Nothing of a broken message is kept.
        target->m_version = oldVersion;
        target->m_reserved = oldReserved;
        target->raiseStatus(kBadMessageCode, "error", nullptr, nullptr);
    }
    held->decrementRef();
    return applied;
}

bool SharedObjectRegistry::dispatchRemoteMessage(const WKMessage* message, SharedObjectConnection* connection)
{
    if (!message)
        return false;
    auto* record = const_cast<WKMessage*>(message);
    return dispatchRemoteMessage(static_cast<uint8_t>(record->type()), record->data(), record->dataSize(), connection);
}

void SharedObjectRegistry::connectionClosed(SharedObjectConnection* connection)
{
    if (!connection)
        return;
    for (SharedObject* o = m_head; o; o = o->m_next) {
        if (o->m_connection == connection)
            o->disconnect();
    }
}

void SharedObjectRegistry::sendUpdates()
{
    for (SharedObject* o = m_head; o; o = o->m_next) {
        if (o->m_connection)
            o->sendUpdate(false);
    }
}
