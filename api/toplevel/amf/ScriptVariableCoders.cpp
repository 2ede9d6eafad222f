#include "api/toplevel/amf/ScriptVariableCoders.h"

#include "api/toplevel/PlayerToplevel.h"
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/core/script/PlayerAvmCore.h"
#include "vm/core/AtomConversions.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/AvmCore.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/VTable.h"

#include <cmath>
#include <cstring>

namespace tolvane {

namespace {

// The API classes whose objectEncoding decides a message's encoding.
constexpr int32_t kCoderNetConnectionClassId = 355;
constexpr int32_t kCoderNetStreamClassId = 357;
constexpr int32_t kCoderSharedObjectClassId = 362;
constexpr uint32_t kCoderNewerEncoding = 3;

PlayerToplevel* coderToplevelOfOwner(ScriptObject* owner)
{
    return owner ? PlayerToplevel::of(owner->toplevel()) : nullptr;
}

// Runs body under an exception frame; a raise is reported as an uncaught
// error of the toplevel and answers false.
template <class Body>
bool runCoderReporting(PlayerToplevel* toplevel, Body&& body)
{
    AvmCore* core = toplevel->core();
    ExceptionFrame frame;
    return frame.run(
            core,
            [&] {
                frame.catchAction = ExceptionFrame::kReportAsUncaught;
                body();
            },
            [&](Exception* raised) { PlayerAvmCore::of(core)->reportUncaughtError(raised, toplevel); });
}

}  // namespace

uint32_t objectEncodingOf(PlayerToplevel* toplevel, ScriptObject* owner)
{
    if (!toplevel || !owner)
        return kCoderNewerEncoding;
    for (int32_t id : {kCoderNetConnectionClassId, kCoderNetStreamClassId, kCoderSharedObjectClassId}) {
        ClassClosure* cls = toplevel->apiClass(id);
        if (cls && atomIsOfType(owner->toAtom(), cls->ivtable()->traits)) {
            AvmCore* core = toplevel->core();
            const Multiname name(core->publicNamespaceForCurrentApi(), core->internConstantCString("objectEncoding"));
            const double encoding = core->atomToNumber(toplevel->getProperty(owner->toAtom(), &name, owner->vtable));
            return std::isfinite(encoding) && encoding >= 0 ? static_cast<uint32_t>(encoding) : 0;
        }
    }
    return kCoderNewerEncoding;
}

// ---- ParserStream

ParserStream::ParserStream(WKScriptVariableParser* parser, PlayerToplevel* toplevel)
    : m_parser(parser), m_toplevel(toplevel)
{
    DataInput::setEndian(kBigEndian);
}

uint32_t ParserStream::available()
{
    return m_parser->remaining() + (m_putBack >= 0 ? 1 : 0);
}

void ParserStream::read(void* destination, uint32_t count)
{
    if (count > available())
        DataInput::throwEOFError();
    auto* out = static_cast<uint8_t*>(destination);
    if (count > 0 && m_putBack >= 0) {
        *out++ = static_cast<uint8_t>(m_putBack);
        m_putBack = -1;
        --count;
    }
    m_parser->readBytes(out, count);
}

void ParserStream::write(const void* source, uint32_t count)
{
    m_parser->writeBytes(source, count);
}

Toplevel* ParserStream::toplevel() const
{
    return m_toplevel;
}

void ParserStream::putBackMarker(uint8_t marker)
{
    m_putBack = marker;
}

// ---- ScriptVariableInput

ScriptVariableInput::ScriptVariableInput(ScriptObject* owner, const uint8_t* data, uint32_t length,
                                         ClassicPlayer* player, bool strictArrays)
    : WKScriptVariableParser(data, length, player, strictArrays),
      m_root(std::make_unique<Krgc::GCRoot>(player->gc(), this, sizeof(ScriptVariableInput))),
      m_owner(owner),
      m_toplevel(coderToplevelOfOwner(owner)),
      m_stream(this, m_toplevel),
      m_amf3(&m_stream),
      m_amf0(&m_stream)
{
}

ScriptVariableInput::~ScriptVariableInput()
{
    m_owner = nullptr;
}

template <class Decode>
void ScriptVariableInput::decodeInto(RCScriptAtom* out, Decode&& decode)
{
    Atom decoded = kUndefinedAtom;
    const bool whole = runCoderReporting(m_toplevel, [&] { decoded = decode(); });
    if (!whole) {
        out->setUndefined();
        return;
    }
    // The value travels as a new classic Object of kind 39 carrying it.
    ::ScriptObject* carrier = player()->newScriptObject(0);
    if (!carrier) {
        out->setUndefined();
        return;
    }
    carrier->attachNativeObject(static_cast<uintptr_t>(decoded));
    out->setObjectInObject(carrier);
}

void ScriptVariableInput::readSwitchedValue(RCScriptAtom* out)
{
    decodeInto(out, [&] {
        return objectEncodingOf(m_toplevel, m_owner) >= kCoderNewerEncoding ? m_amf3.readAtom() : m_amf0.readAtom();
    });
}

void ScriptVariableInput::readTypedObject(RCScriptAtom* out)
{
    // The classic coder has read the marker: the decoder reads it again.
    decodeInto(out, [&] {
        m_stream.putBackMarker(amf::kAmf0TypedObject);
        return m_amf0.readAtom();
    });
}

void ScriptVariableInput::readXmlDocument(RCScriptAtom* out)
{
    decodeInto(out, [&] { return m_amf0.readXmlDocument(); });
}

void ScriptVariableInput::serializeNativeObject(SerializedVariable* v)
{
    readSwitchedValue(&v->value);
}

void ScriptVariableInput::serializeTypedObject(RCScriptAtom* value)
{
    readTypedObject(value);
}

void ScriptVariableInput::serializeXML(RCScriptAtom* value)
{
    readXmlDocument(value);
}

// ---- ScriptVariableOutput

ScriptVariableOutput::ScriptVariableOutput(ScriptObject* owner, ClassicPlayer* player, bool strictArrays)
    : WKScriptVariableParser(player, strictArrays),
      m_root(std::make_unique<Krgc::GCRoot>(player->gc(), this, sizeof(ScriptVariableOutput))),
      m_owner(owner),
      m_toplevel(coderToplevelOfOwner(owner)),
      m_stream(this, m_toplevel),
      m_amf3(&m_stream),
      m_amf0(&m_stream, strictArrays)
{
}

ScriptVariableOutput::~ScriptVariableOutput()
{
    m_owner = nullptr;
}

void ScriptVariableOutput::writeWrappedValue(RCScriptAtom* value)
{
    const ScriptAtom carrier = value->atom();
    if (!carrier.isObject() || carrier.objectValue()->kind() != ::ScriptObject::kKindVirtualMachineBridge) {
        return;
    }
    const auto carried = static_cast<Atom>(carrier.objectValue()->info()->nativeData);
    const bool whole = runCoderReporting(m_toplevel, [&] {
        if (objectEncodingOf(m_toplevel, m_owner) < kCoderNewerEncoding) {
            m_amf0.writeAtom(carried);
        } else {
            writeU8(amf::kAmf0SwitchToAmf3);
            m_amf3.writeAtom(carried);
        }
    });
    if (!whole)
        value->setUndefined();
}

void ScriptVariableOutput::serializeNativeObject(SerializedVariable* v)
{
    writeWrappedValue(&v->value);
}

// ---- ScriptVariableParserHolder

ScriptVariableParserHolder::ScriptVariableParserHolder(ScriptObject* owner, ClassicPlayer* player, bool strictArrays)
{
    if (owner)
        m_owned = std::make_unique<ScriptVariableOutput>(owner, player, strictArrays);
    else
        m_owned = std::make_unique<WKScriptVariableParser>(player, strictArrays);
}

ScriptVariableParserHolder::ScriptVariableParserHolder(ScriptObject* owner, const uint8_t* data, uint32_t length,
                                                       ClassicPlayer* player, bool strictArrays)
{
    if (owner)
        m_owned = std::make_unique<ScriptVariableInput>(owner, data, length, player, strictArrays);
    else
        m_owned = std::make_unique<WKScriptVariableParser>(data, length, player, strictArrays);
}

}  // namespace tolvane
