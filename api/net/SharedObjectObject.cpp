#include "api/net/SharedObjectObject.h"

#include "api/net/AS3SharedObject.h"

#include "api/net/AvmBridgeClassic.h"
#include "api/toplevel/PlayerToplevel.h"
#include "api/toplevel/amf/ObjectCoding.h"
#include "api/toplevel/amf/ScriptVariableCoders.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/serialize/WKScriptVariableParser.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityScopes.h"
#include "storage/sharedobjects/SharedObjectNative.h"
#include "storage/sharedobjects/SharedObjectRegistry.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/ClassClosure.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/core/AtomConversions.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <memory>
#include <vector>

namespace tolvane {

namespace {

// The classic object kind of a bridge carrier (an object standing for a
// virtual machine value).
constexpr uint8_t kClassicBridgeKind = 39;
// The object-end marker of the classic encoding.
constexpr uint8_t kAmf0ObjectEnd = 9;

std::string utf8Of(String* text)
{
    if (!text)
        return {};
    StringUtf8Buffer buffer(text);
    return buffer.c_str();
}

// Runs a coder's body; false (the exception dropped) when it raised.
template <class Body>
bool runCoder(AvmCore* core, Body&& body)
{
    ExceptionFrame frame;
    return frame.run(
            core,
            [&] {
                frame.catchAction = ExceptionFrame::kCatchAndDrop;
                body();
            },
            [](Exception*) {});
}

// Both encodings' coders over one classic coder's buffer, kept reachable for
// the collector while they live.
template <class Amf3, class Amf0>
struct BodyCoders {
    BodyCoders(WKScriptVariableParser* parser, PlayerToplevel* toplevel)
        : stream(parser, toplevel), amf3(&stream), amf0(&stream)
    {
    }
    ParserStream stream;
    Amf3 amf3;
    Amf0 amf0;
};
using BodyOutput = BodyCoders<TolvaneObjectOutput, ClassicObjectOutput>;
using BodyInput = BodyCoders<TolvaneObjectInput, ClassicObjectInput>;

// The record for the script object a bridge carrier stands for.
::SharedObject* makeScriptRecord(SharedObjectRegistry& registry, ::ScriptAtom owner)
{
    ::ScriptObject* carrier = owner.toScriptObject();
    if (!carrier || carrier->kind() != kClassicBridgeKind || !carrier->info())
        return nullptr;
    auto* object = dynamic_cast<SharedObjectObject*>(atomToObject(static_cast<Atom>(carrier->info()->nativeData)));
    if (!object)
        return nullptr;
    return new AS3SharedObject(registry.player(), &registry, object);
}

::ScriptAtom classicString(CorePlayer* player, const std::string& text, RCScriptAtom* holder)
{
    ::ScriptAtom made;
    made.setCString(player, text.c_str(), 8);
    *holder = made;
    return holder->atom();
}

}  // namespace

// ---- SharedObjectObject

SharedObjectObject::SharedObjectObject(VTable* vtable, ScriptObject* delegate, uint32_t objectEncoding)
    : AvmBridgeObject(vtable, delegate), m_objectEncoding(objectEncoding)
{
    m_client = nullptr;
    m_data = toplevel()->objectClass->newScriptObjectInstance();
}

SharedObjectObject::~SharedObjectObject()
{
    if (m_record)
        m_record->ownerGone();
    m_data = nullptr;
    m_client = nullptr;
}

void SharedObjectObject::requirePeer()
{
    if (!classicCoreObject(this))
        toplevel()->throwError(kInvalidObjectError);
}

void SharedObjectObject::resetData()
{
    m_data = toplevel()->objectClass->newScriptObjectInstance();
}

uint32_t SharedObjectObject::get_objectEncoding()
{
    requirePeer();
    // Remote objects answer their connection's encoding once they exist.
    return m_objectEncoding;
}

void SharedObjectObject::set_objectEncoding(uint32_t version)
{
    if (version != 0 && version != 3)
        toplevel()->throwArgumentErrorWithName(kBadEncodingError, "objectEncoding");
    requirePeer();
    m_objectEncoding = version;
}

void SharedObjectObject::set_client(Atom object)
{
    if (!isNonNullObject(object))
        toplevel()->throwTypeError(kNotAnObjectError);
    ScriptObject* given = atomToObject(object);
    m_client = given == this ? nullptr : given;
}

void SharedObjectObject::setDirty(String* propertyName)
{
    PlayerToplevel::of(toplevel())->checkNullArgument(propertyName ? propertyName->toAtom() : kNullObjectAtom,
                                                      "propertyName");
    requirePeer();
    m_propertyStates[utf8Of(propertyName)] |= kChangedLocally;
    if (m_record)
        m_record->m_dirty = true;
}

bool SharedObjectObject::callClientMethod(const char* methodName, const ::ScriptAtom* argv, int32_t argc,
                                          AvmBridgeObject* target, ::ScriptAtom* result)
{
    ScriptObject* receiver = target && target != this ? static_cast<ScriptObject*>(target) : clientOrSelf();
    return callMethodOf(receiver, methodName, argv, argc, result);
}

uint8_t SharedObjectObject::propertyState(const std::string& name) const
{
    const auto found = m_propertyStates.find(name);
    return found == m_propertyStates.end() ? 0 : found->second;
}

SharedObjectObject* SharedObjectObject::getLocal(PlayerToplevel* toplevel, String* name, String* localPath,
                                                 bool secure, const InstanceMaker& make)
{
    toplevel->checkNullArgument(name ? name->toAtom() : kNullObjectAtom, "name");
    CorePlayer* player = PlayerAvmCore::of(toplevel->core())->corePlayer();
    SecurityContext* context = toplevel->getActiveSecurityContext();
    if (!player || player->getAllowNetworking() == CorePlayer::kNetworkingNone) {
        AvmCore* core = toplevel->core();
        ErrorClass::throwError(toplevel->securityErrorClass(), kNetworkingNoneError,
                               core->newStringFromUtf8CString(context && context->urlText() ? context->urlText() : ""),
                               core->newStringFromUtf8CString("SharedObject.getLocal"),
                               core->newStringFromUtf8CString("none"));
    }
    installScriptSharedObjectMaker(makeScriptRecord);
    const ClassicNativeHandler dispatcher = coreDispatcher(kSharedObjectNatives);

    SharedObjectObject* made = nullptr;
    bool bound = false;
    {
        SecurityContextScope scope(*player);
        scope.enter(context);
        RCScriptAtom nameHolder;
        RCScriptAtom pathHolder;
        const ::ScriptAtom nameValue = classicString(player, utf8Of(name), &nameHolder);
        const ::ScriptAtom pathValue =
                localPath ? classicString(player, utf8Of(localPath), &pathHolder) : ::ScriptAtom::undefined();
        const ::ScriptAtom secureValue = secure ? ::ScriptAtom::boolean(true) : ::ScriptAtom::undefined();
        ::ScriptAtom findArgs[] = {nameValue, pathValue, secureValue};
        const ::ScriptAtom found = callCoreNative(player, dispatcher, nullptr, sharedobjectnative::kGetLocalFind,
                                                  findArgs, 3);
        if (auto* open = dynamic_cast<AS3SharedObject*>(sharedObjectOf(found.toScriptObject()));
            open && open->scriptObject())
            return open->scriptObject();

        made = make();
        RCScriptAtom peer;
        peer.setNewObject(player);
        RCScriptAtom carrier;
        carrier.setNewObject(player);
        if (made && peer.atom().toScriptObject() && carrier.atom().toScriptObject()) {
            made->setCoreRCObject(peer.atom().toScriptObject());
            made->setNativeClassId(kSharedObjectNatives);
            carrier.atom().toScriptObject()->attachNativeObject(static_cast<uintptr_t>(made->toAtom()));
            ::ScriptAtom createArgs[] = {carrier.atom(), nameValue, pathValue, secureValue};
            const ::ScriptAtom answer =
                    callCoreNative(player, dispatcher, peer.atom().toScriptObject(),
                                   sharedobjectnative::kGetLocalCreateForScript, createArgs, 4);
            bound = answer == ::ScriptAtom::boolean(true);
            if (!bound)
                made->setCoreRCObject(nullptr);
        }
    }
    if (!bound)
        toplevel->throwError(kCreateFailedError);
    return made;
}

int32_t SharedObjectObject::folderOperation(PlayerToplevel* toplevel, String* url, bool deleting)
{
    constexpr int32_t kIllegalOperationErrorClassId = 0;
    constexpr int32_t kNotAvailableError = 2014;
    toplevel->checkNullArgument(url ? url->toAtom() : kNullObjectAtom, "url");
    CorePlayer* player = PlayerAvmCore::of(toplevel->core())->corePlayer();
    bool answered = false;
    double answer = 0;
    if (player) {
        SecurityContextScope scope(*player);
        scope.enter(toplevel->getActiveSecurityContext());
        RCScriptAtom urlHolder;
        ::ScriptAtom args[] = {classicString(player, utf8Of(url), &urlHolder)};
        const ::ScriptAtom result =
                callCoreNative(player, coreDispatcher(kSharedObjectNatives), nullptr,
                               deleting ? sharedobjectnative::kDeleteAll : sharedobjectnative::kGetDiskUsage, args, 1);
        answered = result.isNumberType();
        answer = answered ? result.numberValue() : 0;
    }
    if (!answered)
        ErrorClass::throwError(toplevel->resolveClassById(kIllegalOperationErrorClassId), kNotAvailableError);
    return doubleToInt32(answer);
}

// ---- AS3SharedObject

AS3SharedObject::AS3SharedObject(SharedObjectPlayerServices* player, SharedObjectRegistry* registry,
                                 SharedObjectObject* owner)
    : ::SharedObject(player, registry), m_owner(owner)
{
    owner->setRecord(this);
}

AS3SharedObject::~AS3SharedObject()
{
    // Closed here, while the data is still written as this record writes it.
    detach();
    if (m_owner)
        m_owner->setRecord(nullptr);
}

void AS3SharedObject::ownerGone()
{
    if (m_owner)
        m_owner->setRecord(nullptr);
    m_owner = nullptr;
    // Without its data there is nothing to write: an empty image would
    // delete the stored file.
    m_flags &= static_cast<uint16_t>(~kLocalCopy);
}

void AS3SharedObject::resetData()
{
    if (m_owner)
        m_owner->resetData();
}

bool AS3SharedObject::invokeHandler(const char* name, const ::ScriptAtom* args, int argc)
{
    return m_owner && m_owner->callClientMethod(name, args, argc, nullptr, nullptr);
}

void AS3SharedObject::raiseStatus(const char* code, const char* level, const char* description,
                                  const char* details)
{
    if (!m_owner)
        return;
    m_inCallback = true;
    m_owner->dispatchNetStatus(code, level, description, details, nullptr, nullptr, nullptr, false);
    m_inCallback = false;
}

bool AS3SharedObject::writeData(WKScriptVariableParser& writer, bool)
{
    if (!m_owner) {
        writer.writeU32(0);
        return false;
    }
    const uint32_t encoding = m_owner->objectEncodingField();
    writer.writeU32(encoding);
    ScriptObject* data = m_owner->get_data();
    PlayerToplevel* toplevel = PlayerToplevel::of(m_owner->toplevel());
    AvmCore* core = toplevel->core();
    ClassClosure* functionClass = toplevel->functionClass.value();
    auto coders = std::make_unique<BodyOutput>(&writer, toplevel);
    Krgc::GCRoot root(core->gc, coders.get(), sizeof(BodyOutput));
    bool wrote = false;
    const bool whole = runCoder(core, [&] {
        for (int32_t index = data->nextNameIndex(0); index > 0; index = data->nextNameIndex(index)) {
            const Atom name = data->nextName(index);
            const Atom value = data->nextValue(index);
            if (functionClass && atomIsOfType(value, functionClass->ivtable()->traits))
                continue;
            String* text = core->atomToString(name);
            if (encoding >= 3)
                coders->amf3.writeDynamicProperty(text, value);
            else
                coders->amf0.writeDynamicProperty(text, value);
            writer.writeU8(0);
            wrote = true;
        }
    });
    if (!whole)
        writer.setError();
    return wrote;
}

void AS3SharedObject::readData(WKScriptVariableParser& reader, uint32_t endOffset, uint32_t encoding)
{
    if (!m_owner)
        return;
    PlayerToplevel* toplevel = PlayerToplevel::of(m_owner->toplevel());
    AvmCore* core = toplevel->core();
    ScriptObject* data = m_owner->get_data();
    // The body's own word decides its encoding (1 and 2 read as classic).
    const uint32_t bodyEncoding = reader.readU32();
    (void)encoding;
    auto coders = std::make_unique<BodyInput>(&reader, toplevel);
    Krgc::GCRoot root(core->gc, coders.get(), sizeof(BodyInput));
    const bool whole = runCoder(core, [&] {
        while (!reader.error() && reader.position() < endOffset) {
            String* name = nullptr;
            Atom value = kUndefinedAtom;
            if (bodyEncoding <= 2) {
                const uint16_t length = reader.readU16();
                std::vector<uint8_t> bytes(length);
                if (reader.error() || !reader.readBytes(bytes.data(), length))
                    break;
                name = core->newStringFromUtf8(bytes.data(), length, false);
                uint8_t marker = 0;
                value = coders->amf0.readAtom(&marker);
                if (marker == kAmf0ObjectEnd)
                    break;
            } else {
                name = coders->amf3.readString();
                value = coders->amf3.readAtom();
            }
            reader.readU8();
            if (reader.error())
                break;
            data->setAtomProperty(core->internString(name)->toAtom(), value);
        }
    });
    if (!whole)
        reader.setError();
}

}  // namespace tolvane
