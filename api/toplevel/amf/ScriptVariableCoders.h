// The classic value coder with both object encodings: messages that belong
// to an ActionScript 3 object (a NetConnection, NetStream, SharedObject or
// any other owner) carry ActionScript 3 values inside classic values.
//
// ScriptVariableInput is a classic reader whose hooks decode those values
// from the message's own bytes (one position for both): after the switch
// marker 0x11 a value of the owner's object encoding (AMF3 from 3 up, AMF0
// below), after 0x10 a typed object, after 0x0F an XML document. Each value
// arrives as a new classic Object of kind 39 carrying it. ScriptVariableOutput
// is a classic writer that writes the value a kind-39 object carries: AMF0
// alone below encoding 3, else 0x11 and the AMF3 value. A value that fails
// to decode or encode is reported as an uncaught error and becomes
// undefined; the message goes on from where the failure left it.
//
// The two encodings' coders are members over a stream on the classic
// coder's buffer and keep their reference tables for the whole message
// (they are collector objects: the coder roots itself while it lives).
// ScriptVariableParserHolder makes one of these for an owner, or a bare
// classic coder without one, and owns it for one message.
#pragma once

#include "api/toplevel/amf/ObjectCoding.h"
#include "player/classic/serialize/WKScriptVariableParser.h"
#include "vm/gc/GCRoot.h"
#include "vm/gc/RCPtr.h"

#include <cstdint>
#include <memory>

class ClassicPlayer;

namespace tolvane {

class PlayerToplevel;
class ScriptObject;

// The object encoding of an owner: the objectEncoding of a NetConnection,
// NetStream or SharedObject, 3 for any other owner (and for none).
uint32_t objectEncodingOf(PlayerToplevel* toplevel, ScriptObject* owner);

// The raw bytes of a classic coder's buffer as the encodings' stream. A
// reader may have one marker byte put back before its next byte (a marker
// the classic coder has already read); reading more than is left raises
// EOFError 2030 without moving.
class ParserStream final : public DataInput, public DataOutput {
public:
    ParserStream(WKScriptVariableParser* parser, PlayerToplevel* toplevel);

    uint32_t available() override;
    void read(void* destination, uint32_t count) override;
    void write(const void* source, uint32_t count) override;
    Toplevel* toplevel() const override;
    void putBackMarker(uint8_t marker);

private:
    WKScriptVariableParser* m_parser;
    PlayerToplevel* m_toplevel;
    int32_t m_putBack = -1;
};

class ScriptVariableInput final : public WKScriptVariableParser {
public:
    ScriptVariableInput(ScriptObject* owner, const uint8_t* data, uint32_t length, ClassicPlayer* player,
                        bool strictArrays);
    ~ScriptVariableInput() override;

    ScriptObject* owner() const { return m_owner; }
    PlayerToplevel* ownerToplevel() const { return m_toplevel; }

    // The hooks, each: classic value out.
    void readSwitchedValue(RCScriptAtom* out);
    void readTypedObject(RCScriptAtom* out);
    void readXmlDocument(RCScriptAtom* out);

    void serializeNativeObject(SerializedVariable* v) override;
    void serializeTypedObject(RCScriptAtom* value) override;
    void serializeXML(RCScriptAtom* value) override;

private:
    template <class Decode>
    void decodeInto(RCScriptAtom* out, Decode&& decode);

    // Keeps the owner and both decoders' tables alive while the coder lives
    // (first, so that it covers them while they are made).
    std::unique_ptr<Krgc::GCRoot> m_root;
    Krgc::RCPtr<ScriptObject*> m_owner;
    PlayerToplevel* m_toplevel;
    ParserStream m_stream;
    TolvaneObjectInput m_amf3;
    ClassicObjectInput m_amf0;
};

class ScriptVariableOutput final : public WKScriptVariableParser {
public:
    ScriptVariableOutput(ScriptObject* owner, ClassicPlayer* player, bool strictArrays);
    ~ScriptVariableOutput() override;

    ScriptObject* owner() const { return m_owner; }
    PlayerToplevel* ownerToplevel() const { return m_toplevel; }

    // Writes the value a kind-39 classic object carries; on an error the
    // classic value becomes undefined and the bytes written stay.
    void writeWrappedValue(RCScriptAtom* value);

    void serializeNativeObject(SerializedVariable* v) override;

private:
    std::unique_ptr<Krgc::GCRoot> m_root;
    Krgc::RCPtr<ScriptObject*> m_owner;
    PlayerToplevel* m_toplevel;
    ParserStream m_stream;
    TolvaneObjectOutput m_amf3;
    ClassicObjectOutput m_amf0;
};

// Owns the coder of one message.
class ScriptVariableParserHolder {
public:
    // A writer: ScriptVariableOutput with an owner, else a bare classic one.
    ScriptVariableParserHolder(ScriptObject* owner, ClassicPlayer* player, bool strictArrays);
    // A reader over the bytes: ScriptVariableInput with an owner, else a
    // bare classic one.
    ScriptVariableParserHolder(ScriptObject* owner, const uint8_t* data, uint32_t length, ClassicPlayer* player,
                               bool strictArrays);
    ~ScriptVariableParserHolder() { releaseOwnedObject(); }
    ScriptVariableParserHolder(const ScriptVariableParserHolder&) = delete;
    ScriptVariableParserHolder& operator=(const ScriptVariableParserHolder&) = delete;

    WKScriptVariableParser* parser() const { return m_owned.get(); }
    void releaseOwnedObject() { m_owned.reset(); }

private:
    std::unique_ptr<WKScriptVariableParser> m_owned;
};

}  // namespace tolvane
