// Calls of the stream's native set as classic content makes them: classic
// stream objects on one prototype, connection objects carrying their
// connection, and the call record filled as the classic interpreter fills
// it.
#pragma once

#include "tests/media/streams/StreamFixture.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/serialize/WKScriptVariableParser.h"
#include "tests/support/classic/HeldAtoms.h"

#include <cmath>
#include <functional>
#include <limits>

namespace streamtest {

// Drives the stream's native methods through a call record filled by hand, so a test passes script
// values in and reads script values back. construct() makes a stream object, sends it with
// connectionObject to the constructor method and reads the stream back from the object's native
// data. Calls made through call() end in nativeDispatchOn with the fixture's players. Numbers and
// strings made for arguments sit in slots of held, and the status codes of all stream objects of a
// test gather in the one codes list. SetUp has to run first, since the helpers use the prototype
// and connection object it makes.
class NativesFixture : public StreamFixture {
protected:
    void SetUp() override
    {
        StreamFixture::SetUp();
        held.setCollector(gc);
        prototype = classic->newScriptObject(0);
        classic->keep(prototype);
        connectionObject = newConnectionObject(connection);
    }
    void TearDown() override
    {
        // The slots hold values made with the base's player and collector, so they are emptied
        // while both still exist.
        held.clear();
        StreamFixture::TearDown();
    }

    // Links both ways: the object's native data points to the connection and the connection's
    // scriptObject points back. A second call for the same target moves the back pointer to the
    // newer object.
    ScriptObject* newConnectionObject(NetConnection* target, bool connected = true)
    {
        ScriptObject* object = classic->newScriptObject(0);
        classic->keep(object);
        object->setKind(NetConnection::kKindNetConnection);
        object->setVariableByCString("isConnected", ScriptAtom::boolean(connected), 7);
        object->setNativeData(reinterpret_cast<uintptr_t>(target));
        target->scriptObject = object;
        return object;
    }
    // A classic stream object as the NetStream constructor makes it, with
    // its "onStatus" recorded.
    ScriptObject* newStreamObject()
    {
        ScriptObject* object = classic->newScriptObject(0);
        classic->keep(object);
        object->setProto(ScriptAtom::object(prototype), 0);
        ScriptObject* handler = classic->newFunction([this](NativeCallInfo& info) {
            ScriptObject* infoObject = info.argc ? info.argv[0].toScriptObject() : nullptr;
            codes.push_back(property(infoObject, "code"));
            // The hook runs after the push, so it finds its own code at codes.back().
            if (onStatus)
                onStatus();
            info.result = ScriptAtom::undefined();
        });
        object->setVariableByCString("onStatus", ScriptAtom::object(handler), 0);
        return object;
    }
    // Method 200 on a new object; the stream made.
    NetStream* construct(ScriptObject** madeObject = nullptr, std::vector<ScriptAtom> more = {})
    {
        ScriptObject* object = newStreamObject();
        std::vector<ScriptAtom> args{ScriptAtom::object(object), ScriptAtom::object(connectionObject)};
        // Extra arguments follow the connection: a peer text passed in more arrives at index 2.
        args.insert(args.end(), more.begin(), more.end());
        call(nullptr, NetStream::kConstructor, args);
        if (madeObject)
            *madeObject = object;
        return streamOf(object);
    }
    static NetStream* streamOf(ScriptObject* object)
    {
        // Only the native data is looked at, not the kind, so this is null for a refused
        // construction but not for another kind of object that carries a pointer.
        return object && object->info() ? reinterpret_cast<NetStream*>(object->info()->nativeData) : nullptr;
    }
    ScriptAtom call(ScriptObject* receiver, uintptr_t method, std::vector<ScriptAtom> args = {})
    {
        NativeCallInfo info{};
        info.player = classic.get();
        info.argc = static_cast<uint32_t>(args.size());
        info.argv = args.data();
        // The result starts as undefined, so a method that writes none reads as having answered
        // nothing.
        info.result = ScriptAtom::undefined();
        info.thisAtom = receiver ? ScriptAtom::object(receiver) : ScriptAtom::undefined();
        info.methodIndex = method;
        NetStream::nativeDispatchOn(players.get(), &info);
        return info.result;
    }
    ScriptAtom number(double value)
    {
        // The value sits in a slot of held rather than in a local, so it outlives this function
        // and can wait in an argument list.
        RCScriptAtom& slot = held.next();
        slot.setDouble(value, classic.get());
        return slot.atom();
    }
    ScriptAtom str(const std::string& text)
    {
        RCScriptAtom& slot = held.next();
        slot.setCString(classic.get(), text.c_str(), 8);
        return slot.atom();
    }
    // NaN equals nothing, so a getter that answers no number fails a comparison instead of passing
    // as 0.
    double asNumber(ScriptAtom value) { return value.isNumberType() ? value.numberValue() : std::nan(""); }
    std::string property(ScriptObject* object, const char* name)
    {
        if (!object)
            return "<none>";
        ScriptVariable* record = object->findVariableByCString(name);
        return record ? classic->text(record->m_value.atom()) : "<absent>";
    }
    // The values of the data channel's outgoing messages, in order, read
    // back with the classic AMF0 reader (first value of each).
    std::vector<std::string> outgoingNames(NetStream* stream, int kind = NetStream::kChannelData)
    {
        std::vector<std::string> names;
        for (WKMessage* m = stream->channels[kind].outgoing.head; m; m = m->next) {
            WKScriptVariableParser reader(m->data(), m->dataSize(), classic.get(), false);
            RCScriptAtom value;
            if (m->dataSize() > 0)
                reader.serializeAtomAndReset(&value, false);
            names.push_back(m->dataSize() ? classic->text(value.atom()) : "<empty>");
        }
        return names;
    }

    // Every outgoing data-channel message as the texts of its values.
    std::vector<std::vector<std::string>> sentCommands(NetStream* stream)
    {
        std::vector<std::vector<std::string>> out;
        for (WKMessage* m = stream->channels[NetStream::kChannelData].outgoing.head; m; m = m->next) {
            WKScriptVariableParser reader(m->data(), m->dataSize(), classic.get(), false);
            std::vector<std::string> values;
            // The error check ends the loop on bytes that do not parse. A message without bytes
            // gives an empty list, so look before taking element 0.
            while (reader.remaining() > 0 && !reader.error()) {
                RCScriptAtom value;
                reader.serializeAtomAndReset(&value, false);
                values.push_back(value.atom().isNull() ? "null" : classic->text(value.atom()));
            }
            out.push_back(values);
        }
        return out;
    }
    // Method 202 on the stream object with name, responder and arguments.
    void command(ScriptObject* object, const char* name, ScriptAtom responder, std::vector<ScriptAtom> more = {})
    {
        std::vector<ScriptAtom> args{ScriptAtom::object(object), str(name), responder};
        args.insert(args.end(), more.begin(), more.end());
        call(nullptr, NetStream::kCommand, args);
    }

    HeldAtoms held;
    ScriptObject* prototype = nullptr;
    ScriptObject* connectionObject = nullptr;
    std::vector<std::string> codes;
    std::function<void()> onStatus;
};

}  // namespace streamtest
