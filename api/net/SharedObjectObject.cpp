/*
 * Gives script its shared objects and keeps their data in step with storage and with a server.
 * bind() makes a SharedObjectObject and has the core create an AS3SharedObject record for it; the
 * two point at each other until one of them goes. The record writes and reads the owner's data
 * object for storage, and for remote objects exchanges property changes. Both sides share the
 * per-property state map: setDirty() marks a change, writeUpdateEvents() marks it sent,
 * applySyncEvents() settles it, and returnSentChanges() makes unanswered changes sendable again.
 */
#include "api/net/SharedObjectObject.h"

#include "api/net/AS3SharedObject.h"

#include "api/net/AvmBridgeClassic.h"
#include "api/net/NetConnectionObject.h"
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
#include "storage/sharedobjects/SharedObjectConnection.h"
#include "storage/sharedobjects/SharedObjectNative.h"
#include "storage/sharedobjects/SharedObjectPlayerServices.h"
#include "storage/sharedobjects/SharedObjectRegistry.h"
#include "storage/sharedobjects/SharedObjectSyncEvent.h"
#include "api/net/ClassicValueBridge.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/gc/GCRoot.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/Multiname.h"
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

// A name missing from the map means state 0, nothing pending. The lookup uses find(), because
// operator[] would insert an entry for each name asked about.
uint8_t stateOf(const std::unordered_map<std::string, uint8_t>& states, const std::string& name)
{
    const auto found = states.find(name);
    return found == states.end() ? 0 : found->second;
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
    // Declared before the coders because members are built in this order and destroyed in reverse:
    // both coders take this stream's address and must not outlive it. Sharing one stream also
    // keeps them at the same position in the buffer.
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
    // The carrier is the object bind() creates and attaches the script instance to. Its kind is
    // checked before nativeData is read as an Atom, and a carrier for anything but a shared object
    // makes no record.
    if (!carrier || carrier->kind() != kClassicBridgeKind || !carrier->info())
        return nullptr;
    auto* object = dynamic_cast<SharedObjectObject*>(atomToObject(static_cast<Atom>(carrier->info()->nativeData)));
    if (!object)
        return nullptr;
    return new AS3SharedObject(registry.player(), &registry, object);
}

::ScriptAtom classicString(ClassicPlayer* player, const std::string& text, RCScriptAtom* holder)
{
    ::ScriptAtom made;
    made.setCString(player, text.c_str(), 8);
    *holder = made;
    // The holder keeps the string while the returned atom is in use, so it must live at least as
    // long as the argument list that receives the atom.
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
    // The record is told first, so that it drops its pointer to this object before the data goes
    // and does not write an empty image.
    if (m_record)
        m_record->ownerGone();
    m_data = nullptr;
    m_client = nullptr;
}

void SharedObjectObject::requirePeer()
{
    // The classic peer is set by bind() during creation. An instance that was made some other way,
    // or whose creation failed, has none and is refused here.
    if (!classicCoreObject(this))
        toplevel()->throwError(kInvalidObjectError);
}

void SharedObjectObject::resetData()
{
    // Installs a new object instead of emptying the old one, so a pointer to the earlier data
    // object taken before this call no longer refers to the live data.
    m_data = toplevel()->objectClass->newScriptObjectInstance();
}

bool SharedObjectObject::isRemote() const
{
    // Without a record the object counts as local.
    return m_record && !(m_record->m_flags & ::SharedObject::kLocalOnly);
}

uint32_t SharedObjectObject::get_objectEncoding()
{
    requirePeer();
    // A local object answers with its own field, which set_objectEncoding() can change.
    if (!isRemote())
        return m_objectEncoding;
    // A remote object speaks its connection's encoding; before it connects,
    // the encoding new connections take.
    if (m_record->m_connection)
        return m_record->m_connection->sharedObjectConnectionEncoding();
    auto* cls = static_cast<NetConnectionClass*>(
            PlayerToplevel::of(toplevel())->resolveClassById(NetConnectionObject::kNetConnectionClassIndex));
    // Falls back to 3 when the connection class cannot be resolved.
    return cls ? cls->defaultObjectEncoding : 3;
}

void SharedObjectObject::set_objectEncoding(uint32_t version)
{
    // The value is checked before the peer and the remote test, so 2 raises the encoding error
    // even on a remote object, where 3 would raise the read-only error.
    if (version != 0 && version != 3)
        toplevel()->throwArgumentErrorWithName(kBadEncodingError, "objectEncoding");
    requirePeer();
    if (isRemote()) {
        AvmCore* core = toplevel()->core();
        const Multiname property(core->publicNamespaceForCurrentApi(), core->internConstantCString("objectEncoding"));
        toplevel()->throwReferenceErrorForNameOn(kReadOnlyError, &property, traits());
    }
    m_objectEncoding = version;
}

void SharedObjectObject::set_client(Atom object)
{
    if (!isNonNullObject(object))
        toplevel()->throwTypeError(kNotAnObjectError);
    ScriptObject* given = atomToObject(object);
    // Choosing the object itself is stored as null, the same state as having no client, which
    // avoids a counted reference to itself.
    m_client = given == this ? nullptr : given;
}

void SharedObjectObject::setDirty(String* propertyName)
{
    PlayerToplevel::of(toplevel())->checkNullArgument(propertyName ? propertyName->toAtom() : kNullObjectAtom,
                                                      "propertyName");
    requirePeer();
    // The bit is added, not assigned. If the property is already marked as sent, it now carries
    // both bits, and applySyncEvents() can tell that the value changed again after it was sent.
    m_propertyStates[utf8Of(propertyName)] |= kChangedLocally;
    // Saving for a local object, sending for a remote one.
    if (m_record) {
        m_record->m_dirty = true;
        if (isRemote())
            m_record->m_changesPending = true;
    }
}

bool SharedObjectObject::callClientMethod(const char* methodName, const ::ScriptAtom* argv, int32_t argc,
                                          AvmBridgeObject* target, ::ScriptAtom* result)
{
    // A null target or this object itself means the client; any other target receives the call
    // directly.
    ScriptObject* receiver = target && target != this ? static_cast<ScriptObject*>(target) : clientOrSelf();
    return callMethodOf(receiver, methodName, argv, argc, result);
}

uint8_t SharedObjectObject::propertyState(const std::string& name) const
{
    const auto found = m_propertyStates.find(name);
    return found == m_propertyStates.end() ? 0 : found->second;
}

// What getLocal and getRemote hand the classic operations: their API name
// for the networking refusal, the find and create operations, and the
// classic values after the name (the create's after the carrier).
struct SharedObjectBindRequest {
    const char* apiName;
    uint32_t findOperation;
    uint32_t createOperation;
    // The order matters. Find receives the name and then these values; create receives the
    // carrier, the name and then the same values.
    std::vector<::ScriptAtom> arguments;
};

// Looks for an open record first and returns its script object, so asking again for an open shared
// object gives the same instance. Otherwise it makes an instance, couples it with a classic peer
// and has the core create the record. Returns a bound object or raises an error.
SharedObjectObject* SharedObjectObject::bind(PlayerToplevel* toplevel, String* name, const SharedObjectBindRequest& request,
                                             const InstanceMaker& make)
{
    CorePlayer* player = PlayerAvmCore::of(toplevel->core())->corePlayer();
    SecurityContext* context = toplevel->getActiveSecurityContext();
    // Networking is refused before anything is looked up or created, and the error names the API
    // function that was called.
    if (!player || player->getAllowNetworking() == CorePlayer::kNetworkingNone) {
        AvmCore* core = toplevel->core();
        ErrorClass::throwError(toplevel->securityErrorClass(), kNetworkingNoneError,
                               core->newStringFromUtf8CString(context && context->urlText() ? context->urlText() : ""),
                               core->newStringFromUtf8CString(request.apiName), core->newStringFromUtf8CString("none"));
    }
    installScriptSharedObjectMaker(makeScriptRecord);
    const ClassicNativeHandler dispatcher = coreDispatcher(kSharedObjectNatives);

    SharedObjectObject* made = nullptr;
    bool bound = false;
    {
        // The core calls run in the security context of the calling script; the scope ends with
        // this block, before a failure is raised.
        SecurityContextScope scope(*player);
        scope.enter(context);
        RCScriptAtom nameHolder;
        const ::ScriptAtom nameValue = classicString(player, utf8Of(name), &nameHolder);
        std::vector<::ScriptAtom> findArgs{nameValue};
        findArgs.insert(findArgs.end(), request.arguments.begin(), request.arguments.end());
        const ::ScriptAtom found = callCoreNative(player, dispatcher, nullptr, static_cast<int32_t>(request.findOperation),
                                                  findArgs.data(), static_cast<int32_t>(findArgs.size()));
        // The object found may be a classic one or a record whose script owner has gone. Neither
        // can be handed to script, so both lead on to the creation below.
        if (auto* open = dynamic_cast<AS3SharedObject*>(sharedObjectOf(found.toScriptObject()));
            open && open->scriptObject())
            return open->scriptObject();

        // The instance has to exist before the create operation, because makeScriptRecord() takes
        // it out of the carrier and gives it to the new record as owner.
        made = make();
        RCScriptAtom peer;
        peer.setNewObject(player);
        RCScriptAtom carrier;
        carrier.setNewObject(player);
        if (made && peer.atom().toScriptObject() && carrier.atom().toScriptObject()) {
            // Two classic objects take part: the peer stands for the instance in core calls and is
            // what requirePeer() looks for, while the carrier merely transports the instance into
            // the create call.
            made->setCoreRCObject(peer.atom().toScriptObject());
            made->setNativeClassId(kSharedObjectNatives);
            carrier.atom().toScriptObject()->attachNativeObject(static_cast<uintptr_t>(made->toAtom()));
            std::vector<::ScriptAtom> createArgs{carrier.atom()};
            createArgs.insert(createArgs.end(), findArgs.begin(), findArgs.end());
            const ::ScriptAtom answer = callCoreNative(player, dispatcher, peer.atom().toScriptObject(),
                                                       static_cast<int32_t>(request.createOperation), createArgs.data(),
                                                       static_cast<int32_t>(createArgs.size()));
            // Only the boolean true counts as success; an undefined answer or a number is a
            // failure.
            bound = answer == ::ScriptAtom::boolean(true);
            // Takes the peer away again, so that a half-made instance fails requirePeer() instead
            // of looking bound.
            if (!bound)
                made->setCoreRCObject(nullptr);
        }
    }
    if (!bound)
        toplevel->throwError(kCreateFailedError);
    return made;
}

SharedObjectObject* SharedObjectObject::getLocal(PlayerToplevel* toplevel, String* name, String* localPath,
                                                 bool secure, const InstanceMaker& make)
{
    toplevel->checkNullArgument(name ? name->toAtom() : kNullObjectAtom, "name");
    CorePlayer* player = PlayerAvmCore::of(toplevel->core())->corePlayer();
    RCScriptAtom pathHolder;
    SharedObjectBindRequest request{"SharedObject.getLocal", sharedobjectnative::kGetLocalFind,
                        sharedobjectnative::kGetLocalCreateForScript, {}};
    // A missing path is passed as undefined to keep the argument positions fixed. The same value
    // stands in when there is no player, a case bind() refuses before it reads the arguments.
    request.arguments.push_back(localPath && player ? classicString(player, utf8Of(localPath), &pathHolder)
                                                    : ::ScriptAtom::undefined());
    // False is passed as undefined, the form of an argument left out, and not as the boolean
    // false.
    request.arguments.push_back(secure ? ::ScriptAtom::boolean(true) : ::ScriptAtom::undefined());
    return bind(toplevel, name, request, make);
}

SharedObjectObject* SharedObjectObject::getRemote(PlayerToplevel* toplevel, String* name, String* remotePath,
                                                  Atom persistence, bool secure, const InstanceMaker& make)
{
    toplevel->checkNullArgument(name ? name->toAtom() : kNullObjectAtom, "name");
    AvmCore* core = toplevel->core();
    // A string atom can still hold a null string, so the type test alone is not enough; such a
    // value falls through to the type error below.
    const bool stringPersistence = isStringAtom(persistence) && core->atomToString(persistence);
    if (!stringPersistence && !isBooleanAtom(persistence)) {
        ErrorClass::throwError(toplevel->argumentErrorClass(), kWrongTypeError, core->newStringFromUtf8CString("2"),
                               core->newStringFromUtf8CString("String or Boolean"));
    }
    CorePlayer* player = PlayerAvmCore::of(core)->corePlayer();
    RCScriptAtom pathHolder;
    RCScriptAtom persistenceHolder;
    SharedObjectBindRequest request{"SharedObject.getRemote", sharedobjectnative::kGetRemoteFind,
                        sharedobjectnative::kGetRemoteCreateForScript, {}};
    request.arguments.push_back(remotePath && player ? classicString(player, utf8Of(remotePath), &pathHolder)
                                                     : ::ScriptAtom::undefined());
    // A string is passed on as a string and a boolean as a boolean, since both forms are accepted.
    // For getRemote("a", null, true) the values after the name are undefined, true and then the
    // secure argument.
    if (stringPersistence && player)
        request.arguments.push_back(classicString(player, utf8Of(core->atomToString(persistence)), &persistenceHolder));
    else
        request.arguments.push_back(::ScriptAtom::boolean(persistence == kTrueAtom));
    request.arguments.push_back(secure ? ::ScriptAtom::boolean(true) : ::ScriptAtom::undefined());
    return bind(toplevel, name, request, make);
}

// Runs one of two core operations on a URL, deletion or disk usage, and returns the number it
// answers.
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
        // Any answer that is not a number means the operation was not available. The separate flag
        // is needed because 0 is a valid result.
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
    // Completes the two-way link. Whichever side ends first clears the other's pointer: the
    // destructor below does it for the record, and ownerGone() for the owner.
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
    // Unlinks the owner while its pointer is still valid. Afterwards m_owner is null, so the
    // record's destructor leaves the destroyed owner alone.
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
    // Passing no target lets the owner choose its client or itself. Without an owner the handler
    // counts as not run.
    return m_owner && m_owner->callClientMethod(name, args, argc, nullptr, nullptr);
}

void AS3SharedObject::raiseStatus(const char* code, const char* level, const char* description,
                                  const char* details)
{
    if (!m_owner)
        return;
    // The flag covers the time in which script handlers run, so that code reached from them can
    // tell it is inside a status callback.
    m_inCallback = true;
    m_owner->dispatchNetStatus(code, level, description, details, nullptr, nullptr, nullptr, false);
    m_inCallback = false;
}

// Writes the encoding word and then, for each property that is not a function, its name and value
// in that encoding and one state byte. The result says whether a property was written. readData()
// expects exactly this layout, so the two have to change together.
bool AS3SharedObject::writeData(WKScriptVariableParser& writer, bool)
{
    // Without an owner the image is an encoding word of 0 and no properties.
    if (!m_owner) {
        writer.writeU32(0);
        return false;
    }
    const uint32_t encoding = m_owner->objectEncodingField();
    writer.writeU32(encoding);
    const bool remote = !(m_flags & kLocalOnly);
    ScriptObject* data = m_owner->get_data();
    PlayerToplevel* toplevel = PlayerToplevel::of(m_owner->toplevel());
    AvmCore* core = toplevel->core();
    ClassClosure* functionClass = toplevel->functionClass.value();
    auto coders = std::make_unique<BodyOutput>(&writer, toplevel);
    // Declared after the coders, so the root is removed before the memory it covers is freed.
    Krgc::GCRoot root(core->gc, coders.get(), sizeof(BodyOutput));
    bool wrote = false;
    const bool whole = runCoder(core, [&] {
        // Index 0 both starts the walk and marks its end, hence the test for a positive index.
        for (int32_t index = data->nextNameIndex(0); index > 0; index = data->nextNameIndex(index)) {
            const Atom name = data->nextName(index);
            const Atom value = data->nextValue(index);
            // Functions are left out entirely. Skipping before anything is written matters, as a
            // name without its value and state byte would shift the reading of the next property.
            if (functionClass && atomIsOfType(value, functionClass->ivtable()->traits))
                continue;
            String* text = core->atomToString(name);
            if (encoding >= 3)
                coders->amf3.writeDynamicProperty(text, value);
            else
                coders->amf0.writeDynamicProperty(text, value);
            // A remote object's copy keeps whether the property has changes
            // the server has not confirmed.
            writer.writeU8(remote && stateOf(m_owner->propertyStates(), utf8Of(text)) != 0 ? 1 : 0);
            wrote = true;
        }
    });
    // A coder that raised may have left half a property in the buffer; the error mark keeps that
    // from passing as a complete image.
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
    const bool remote = !(m_flags & kLocalOnly);
    (void)encoding;
    auto coders = std::make_unique<BodyInput>(&reader, toplevel);
    Krgc::GCRoot root(core->gc, coders.get(), sizeof(BodyInput));
    const bool whole = runCoder(core, [&] {
        // endOffset bounds the body within a larger buffer, and a read error ends the loop as
        // well.
        while (!reader.error() && reader.position() < endOffset) {
            String* name = nullptr;
            Atom value = kUndefinedAtom;
            if (bodyEncoding <= 2) {
                // In the classic form the name is a 16-bit length followed by that many bytes, so
                // "score" is the length 5 and five bytes.
                const uint16_t length = reader.readU16();
                std::vector<uint8_t> bytes(length);
                if (reader.error() || !reader.readBytes(bytes.data(), length))
                    break;
                name = core->newStringFromUtf8(bytes.data(), length, false);
                uint8_t marker = 0;
                value = coders->amf0.readAtom(&marker);
                // The end marker shows up where a value would start, after a name has already been
                // read, so that name is dropped without being stored.
                if (marker == kAmf0ObjectEnd)
                    break;
            } else {
                name = coders->amf3.readString();
                value = coders->amf3.readAtom();
            }
            // The byte is read for local objects too, although only remote ones use it; leaving it
            // unread would put the next name one byte off.
            const uint8_t state = reader.readU8();
            // Tested before the store, so a property cut off in the middle does not reach the data
            // object.
            if (reader.error())
                break;
            data->setAtomProperty(core->internString(name)->toAtom(), value);
            if (remote) {
                // A saved 1 does not say whether the change had been sent. Both cases come back as
                // changed locally, so a property saved while waiting for the server is sent again.
                if (state != 0) {
                    m_owner->propertyStates()[utf8Of(name)] = SharedObjectObject::kChangedLocally;
                    m_changesPending = true;
                } else {
                    m_owner->propertyStates().erase(utf8Of(name));
                }
            }
        }
    });
    // Properties stored before the exception remain in the data object; the error mark tells the
    // caller that the body was not read to its end.
    if (!whole)
        reader.setError();
}

// ---- AS3SharedObject: remote objects

WKScriptVariableParser* AS3SharedObject::newReader(const uint8_t* bytes, uint32_t length)
{
    // Without an owner there is no script side to decode into, so the base class supplies its
    // classic reader.
    if (!m_owner)
        return ::SharedObject::newReader(bytes, length);
    return new ScriptVariableInput(m_owner, bytes, length, m_player->sharedObjectClassicPlayer(), false);
}

WKScriptVariableParser* AS3SharedObject::newWriter()
{
    if (!m_owner)
        return ::SharedObject::newWriter();
    return new ScriptVariableOutput(m_owner, m_player->sharedObjectClassicPlayer(), false);
}

// Applies the server's events in order, collecting one info object for each reported change, and
// dispatches a single "sync" event with the list at the end. Handlers for send and status events
// run in the middle of the loop, before that event.
void AS3SharedObject::applySyncEvents(std::vector<SharedObjectSyncEvent>& events)
{
    using namespace sharedobjectevents;
    if (!m_owner)
        return;
    PlayerToplevel* toplevel = PlayerToplevel::of(m_owner->toplevel());
    AvmCore* core = toplevel->core();
    auto& states = m_owner->propertyStates();
    auto* arrays = static_cast<ArrayClass*>(toplevel->arrayClass.value());
    ArrayObject* list = arrays->newArray();
    auto intern = [core](const std::string& text) {
        return core->internString(core->newStringFromUtf8(reinterpret_cast<const uint8_t*>(text.data()),
                                                          static_cast<int32_t>(text.size()), false))
                ->toAtom();
    };
    // Builds one info object for the list. A null name or old value leaves that property out
    // altogether, so script can tell "no old value" from an old value of undefined.
    auto entry = [&](const char* code, const std::string* name, const Atom* oldValue) {
        ScriptObject* info = toplevel->objectClass->newScriptObjectInstance();
        if (name)
            info->setAtomProperty(core->internConstantCString("name")->toAtom(), intern(*name));
        info->setAtomProperty(core->internConstantCString("code")->toAtom(), core->internConstantCString(code)->toAtom());
        if (oldValue)
            info->setAtomProperty(core->internConstantCString("oldValue")->toAtom(), *oldValue);
        const Atom made = info->toAtom();
        list->push(&made, 1);
    };
    bool forceSync = false;
    bool acknowledged = false;
    for (SharedObjectSyncEvent& event : events) {
        // Skipped events are not applied and add nothing to the list.
        if (event.skipped)
            continue;
        // Fetched anew for each event, because a clear event replaces the data object and a
        // pointer from an earlier round would write into the discarded one.
        ScriptObject* data = m_owner->get_data();
        switch (event.type) {
        case kUseSuccess:
            m_awaitingInitialSync = false;
            forceSync = true;
            acknowledged = true;
            break;
        // The server's value wins over a pending local one. With score at 5 marked as sent and a
        // server value of 7, the list gets "reject" with oldValue 5, score becomes 7 and its state
        // is erased. With no pending change the code is "change".
        case kChange: {
            const Atom name = intern(event.nameText);
            const Atom value = scriptAtomToAtom(toplevel, event.value->atom());
            if (data->hasAtomProperty(name)) {
                const uint8_t state = stateOf(states, event.nameText);
                const Atom old = data->getAtomProperty(name);
                entry(state != 0 ? "reject" : "change", &event.nameText, &old);
                if (state & SharedObjectObject::kSentToServer)
                    acknowledged = true;
            } else {
                entry("change", &event.nameText, nullptr);
            }
            states.erase(event.nameText);
            data->setAtomProperty(name, value);
            m_dirty = true;
            break;
        }
        case kSuccess:
            m_dirty = true;
            // A success without names yields no entries, so the sync event has to be forced for
            // script to hear of it.
            if (event.nameTexts.empty())
                forceSync = true;
            for (const std::string& text : event.nameTexts) {
                const Atom name = intern(text);
                if (!data->hasAtomProperty(name))
                    continue;
                const uint8_t state = stateOf(states, text);
                // Sent and not changed since: the server has confirmed the current value. A null
                // or undefined value was sent as a removal, so the property can now be deleted.
                if (state == SharedObjectObject::kSentToServer) {
                    entry("success", &text, nullptr);
                    const Atom value = data->getAtomProperty(name);
                    if (isUndefinedAtom(value) || value == kNullObjectAtom)
                        data->deleteAtomProperty(name);
                    states.erase(text);
                } else if (state == (SharedObjectObject::kSentToServer | SharedObjectObject::kChangedLocally)) {
                    // Changed again while the earlier value was on its way. Dropping the sent bit
                    // lets writeUpdateEvents() pick up the newer value, and no "success" is
                    // reported because the current value is still unconfirmed.
                    states[text] = SharedObjectObject::kChangedLocally;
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
            // The new data object is in place before the "clear" entry is added, so the sync
            // handler finds it empty.
            m_owner->resetData();
            entry("clear", nullptr, nullptr);
            m_dirty = true;
            forceSync = true;
            acknowledged = true;
            break;
        case kRemove: {
            const Atom name = intern(event.nameText);
            // Read before the entry is erased below, since it decides whether this removal answers
            // a change of our own. The state is erased even when the property was not there.
            const uint8_t state = stateOf(states, event.nameText);
            if (data->hasAtomProperty(name) && data->deleteAtomProperty(name)) {
                entry("delete", &event.nameText, nullptr);
                if (state & SharedObjectObject::kSentToServer)
                    acknowledged = true;
            }
            states.erase(event.nameText);
            m_dirty = true;
            break;
        }
        default:
            break;
        }
        // A handler run by a send or status event may have ended the owner. The map behind states
        // belongs to it, so the loop must not go on.
        if (!m_owner)
            return;
    }
    // An empty list is still dispatched after an event that forced it, such as the first
    // successful use.
    if (list->getLength() > 0 || forceSync) {
        m_owner->dispatchSyncEvent(core->internConstantCString("sync"), false, false, list);
        // The applied changes, and those a sync handler may have made, have to reach the local
        // copy.
        if (m_flags & kLocalCopy)
            m_dirty = true;
    }
    // Only an event that answers a request of ours ends the wait; a change or removal of a
    // property with nothing sent leaves it running.
    if (acknowledged)
        m_awaitingAck = false;
}

// Writes one event for each property changed locally and marks it as sent. The result is false
// when there was nothing to send.
bool AS3SharedObject::writeUpdateEvents(WKScriptVariableParser& writer)
{
    using namespace sharedobjectevents;
    if (!m_owner)
        return false;
    PlayerToplevel* toplevel = PlayerToplevel::of(m_owner->toplevel());
    AvmCore* core = toplevel->core();
    ClassicPlayer* classic = m_player->sharedObjectClassicPlayer();
    ClassClosure* functionClass = toplevel->functionClass.value();
    ScriptObject* data = m_owner->get_data();
    auto& states = m_owner->propertyStates();
    bool wrote = false;
    for (int32_t index = data->nextNameIndex(0); index > 0; index = data->nextNameIndex(index)) {
        const Atom nameAtom = data->nextName(index);
        const Atom value = data->nextValue(index);
        if (functionClass && atomIsOfType(value, functionClass->ivtable()->traits))
            continue;
        const std::string name = utf8Of(core->atomToString(nameAtom));
        const auto found = states.find(name);
        // The state must be exactly the changed bit. A property with the sent bit, alone or with
        // the changed one, waits for the server's answer, so at most one update per property is
        // under way.
        if (found == states.end() || found->second != SharedObjectObject::kChangedLocally)
            continue;
        found->second = SharedObjectObject::kSentToServer;
        // Null and undefined both stand for deletion, and such an event carries just the name.
        const bool remove = isUndefinedAtom(value) || value == kNullObjectAtom;
        writer.writeU8(remove ? kRequestRemove : kRequestChange);
        // The event's length is unknown until its body is written, so four bytes are reserved here
        // and filled in below.
        const uint32_t placeholder = writer.length();
        writer.writeU32(0);
        RCScriptAtom nameHolder;
        SerializedVariable v;
        v.name = classicString(classic, name, &nameHolder);
        if (remove) {
            writer.serializeName(&v.name);
        } else {
            v.value = m_owner->toScriptAtom(value);
            writer.serializeAtom(&v, true);
        }
        // Each event starts with an empty object table, so that a reference in it cannot point to
        // an object written in an earlier event.
        writer.clearObjectTable();
        // The 4 takes the length field itself off. With the placeholder at 11 and the writer at 35
        // after the body, the stored length is 35 - 11 - 4 = 20.
        writer.patchU32(placeholder, writer.length() - placeholder - 4);
        wrote = true;
    }
    return wrote;
}

void AS3SharedObject::returnSentChanges()
{
    if (!m_owner)
        return;
    for (auto& [name, state] : m_owner->propertyStates()) {
        // Assigning drops the sent bit, and a property with both bits also ends up as just
        // changed. writeUpdateEvents() accepts that state alone, so these values go out again with
        // the next update.
        if (state & SharedObjectObject::kSentToServer) {
            state = SharedObjectObject::kChangedLocally;
            m_changesPending = true;
        }
    }
}

}  // namespace tolvane
