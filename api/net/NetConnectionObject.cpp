/*
 * Bridges the script-side NetConnection to a classic core object that does the connecting and
 * holds most of the connection's state. Getters read that object's variables or call its numbered
 * natives, converting classic atoms to strings and booleans; the encoding, the client and the list
 * of unconnected peer streams are kept on this side. Connecting checks the address first, then
 * hands the arguments over as classic atoms. In the other direction, calls from the core are
 * routed to the script's client. Constructing the class installs the hooks that tie the core to
 * these front ends.
 */
#include "api/net/NetConnectionObject.h"

#include "api/net/AvmBridgeClassic.h"
#include "api/net/ClassicValueBridge.h"
#include "api/net/ScriptBoundCore.h"

#include "api/toplevel/PlayerToplevel.h"
#include "net/rtmp/NetConnectionUri.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"
#include "player/security/UrlResolution.h"
#include "player/swf/ScriptPlayer.h"
#include "vm/core/ExecMgrConversions.h"
#include "vm/gc/SystemAlloc.h"
#include "vm/objects/Multiname.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <cstring>
#include <strings.h>
#include <string>

namespace tolvane {

namespace {

// One parser serves every connection. It is returned by reference so that installUriParser can
// replace it in place.
NetConnectionObject::UriParser& installedUriParser()
{
    static NetConnectionObject::UriParser parser = &parseNetConnectionUri;
    return parser;
}

// A null string gives an empty text, so callers that must tell null from empty test the String
// itself, as connect does.
std::string utf8Of(String* text)
{
    if (!text)
        return {};
    StringUtf8Buffer buffer(text);
    return buffer.c_str();
}

bool startsWithIgnoringCase(const std::string& text, const char* prefix)
{
    return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

}  // namespace

// Passing null puts the default parser back, so the slot is never left empty.
void NetConnectionObject::installUriParser(UriParser parser)
{
    installedUriParser() = parser ? parser : &parseNetConnectionUri;
}

NetConnectionObject::NetConnectionObject(VTable* vtable, ScriptObject* delegate) : AvmBridgeObject(vtable, delegate)
{
    m_unconnectedPeerStreams = nullptr;
    m_client = nullptr;
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    // The top bit inverted, so that the word never reads as a reference.
    constexpr uintptr_t kTopBit = uintptr_t{1} << (sizeof(uintptr_t) * 8 - 1);
    m_creatorMovie = reinterpret_cast<uintptr_t>(top->getActiveScriptPlayer()) ^ kTopBit;
    captureStackTrace();
    auto* cls = static_cast<NetConnectionClass*>(top->resolveClassById(kNetConnectionClassIndex));
    // The class default is read once, here: changing it later affects only connections made
    // afterwards. Without the class the encoding is 3.
    m_objectEncoding = cls ? cls->defaultObjectEncoding : 3;
    createCoreObject("NetConnection", kNetConnectionNatives, nullptr, 0, nullptr);
    m_unconnectedPeerStreams = static_cast<ArrayClass*>(toplevel()->arrayClass.value())->newArray();
    m_httpIdleTimeout = 0;
}

NetConnectionObject::~NetConnectionObject()
{
    // The core connection, once bound, is torn down by its classic core
    // object's native-data destructor (the core's binding registers it).
    if (m_connection) {
        if (::ScriptObject* object = classicCoreObject(this)) {
            if (NativeDestructor destroy = object->info()->nativeDestructor)
                destroy(object, object->info()->nativeData);
        }
    }
    m_connection = nullptr;
    m_client = nullptr;
    m_unconnectedPeerStreams = nullptr;
}

namespace {

// The core object or Error 2158.
::ScriptObject* requireCoreObject(NetConnectionObject* connection)
{
    ::ScriptObject* object = classicCoreObject(connection);
    if (!object)
        connection->toplevel()->throwError(NetConnectionObject::kNoCoreObjectError);
    return object;
}

}  // namespace

// get_connected raises 2158 itself when there is no core object, so that error comes before the
// one for not being connected.
void NetConnectionObject::requireConnected()
{
    if (!get_connected())
        ErrorClass::throwError(toplevel()->argumentErrorClass(), kNotConnectedError);
}

String* NetConnectionObject::stringMember(const char* name)
{
    ::ScriptObject* object = requireCoreObject(this);
    ::ScriptVariable* found = object->findVariableByCString(name);
    // A missing variable and one that is not a string both give null, which lets get_proxyType put
    // its own default in place.
    if (!found || !found->m_value.atom().isStringType())
        return nullptr;
    char* text = corePlayer()->atomToNewCString(found->m_value.atom());
    String* made = core()->newStringFromUtf8CString(text ? text : "");
    // The C text belongs to this method and may be freed only after the string has been made from
    // it.
    Krgc::systemFree(text);
    return made;
}

::ScriptAtom NetConnectionObject::callSelector(int32_t selector)
{
    // The core object is passed on without a test, so callers run requireCoreObject first.
    return callCoreNative(corePlayer(), coreDispatcher(kNetConnectionNatives), coreRCObject(), selector, nullptr, 0);
}

// The common path of the text getters that need a live connection. The core object is checked
// first, then the connected state, and only then is the native called.
String* NetConnectionObject::selectorText(int32_t selector)
{
    requireCoreObject(this);
    requireConnected();
    const ::ScriptAtom answer = callSelector(selector);
    // Tested before the conversion so that an absent value reaches the script as null and not as a
    // piece of text.
    if (answer.isUndefined() || answer.isNull())
        return nullptr;
    char* text = corePlayer()->atomToNewCString(answer);
    if (!text)
        return nullptr;
    String* made = core()->newStringFromUtf8CString(text);
    Krgc::systemFree(text);
    return made;
}

// ---- connect

void NetConnectionObject::connect(String* command, const Atom* rest, uint32_t restCount)
{
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    const std::string text = utf8Of(command);
    // These starting values are the passing ones: a null command skips the whole block below,
    // raises none of the three address errors and still goes on to the core.
    bool valid = true;
    bool asfunction = false;
    int result = 1;
    std::string contextUrl;
    if (command) {
        SecurityContext* context = top->getActiveSecurityContext();
        UrlResolution uri;
        uri.set(text.c_str(), nullptr, false);
        asfunction = startsWithIgnoringCase(text, "asfunction:");
        const UriParser parser = installedUriParser();
        // Without an active security context a command counts as invalid, because there is no root
        // URL to parse it against.
        valid = parser && context && parser(&uri, &context->rootUrl());
        result = corePlayer()->checkUrlRequest(text.c_str(), context, 1, false);
        contextUrl = context ? context->urlText() : "";
    }
    const bool serverless = command && strcasecmp(text.c_str(), "rtmfp:") == 0;
    // The outcomes were gathered above so that errors come in a fixed order: asfunction, invalid
    // address, then security violation. An address that fails several checks reports the first.
    if (asfunction)
        ErrorClass::throwError(toplevel()->securityErrorClass(), kAsfunctionError, command);
    if (!valid && !serverless)
        ErrorClass::throwError(toplevel()->argumentErrorClass(), kInvalidUriError);
    if (result != 1)
        top->throwSecurityViolation(result, "NetConnection.connect", contextUrl.c_str(), text.c_str());

    // [0] a classic object backed by this front end, [1] the command, then
    // the rest arguments.
    const uint64_t count = uint64_t{restCount} + 2;
    // The count is 64 bits wide so that adding 2 to a very large restCount cannot wrap to a small
    // area. With two rest arguments it is 4, and they land in argv[2] and argv[3].
    ArgumentArea area(toplevel(), ArgumentArea::slotBytes(count));
    auto* argv = reinterpret_cast<::ScriptAtom*>(area.slots());
    // This holder stays in scope until the core call has returned, since argv[0] carries only its
    // plain atom.
    RCScriptAtom backed;
    backed.setNewObject(corePlayer());
    if (::ScriptObject* object = backed.atom().toScriptObject())
        object->attachNativeObject(toAtom());
    argv[0] = backed.atom();
    argv[1] = toScriptAtom(command ? command->toAtom() : kNullObjectAtom);
    for (uint32_t i = 0; i < restCount; ++i)
        argv[i + 2] = toScriptAtom(rest[i]);
    ::ScriptObject* object = requireCoreObject(this);

    const ::ScriptAtom answer = callCoreNative(corePlayer(), coreDispatcher(kNetConnectionNatives), object,
                                               kConnectFromScript, argv, static_cast<int32_t>(count));
    // No answer and a false answer are different errors. Only the second names the address,
    // written as "null" when the command was null.
    if (answer.isUndefined())
        ErrorClass::throwError(toplevel()->ioErrorClass(), kNoAnswerError);
    if (!corePlayer()->atomToBoolean(answer))
        ErrorClass::throwError(toplevel()->ioErrorClass(), kConnectFailedError,
                               command ? command : core()->newStringFromUtf8CString("null"));
}

// ---- State

bool NetConnectionObject::get_connected()
{
    ::ScriptObject* object = requireCoreObject(this);
    ::ScriptVariable* found = object->findVariableByCString("isConnected");
    // A core object without the variable counts as not connected, as does one whose value converts
    // to false.
    return found && corePlayer()->atomToBoolean(found->m_value.atom());
}

String* NetConnectionObject::get_uri()
{
    return stringMember("uri");
}

void NetConnectionObject::set_objectEncoding(uint32_t version)
{
    // The value is checked before the state, so 1 raises the argument error even on an open
    // connection, while 0 or 3 there raises the read-only error.
    if (version != 0 && version != 3)
        toplevel()->throwArgumentErrorWithName(kBadEncodingError, "objectEncoding");
    if (get_connected()) {
        PlayerToplevel* top = PlayerToplevel::of(toplevel());
        const Multiname name = top->publicNameOn(this, "objectEncoding");
        toplevel()->throwReferenceErrorForNameOn(kReadOnlyError, &name, traits());
    }
    m_objectEncoding = version;
}

void NetConnectionObject::set_client(Atom object)
{
    if (!isNonNullObject(object))
        toplevel()->throwTypeError(kNotAnObjectError);
    ScriptObject* client = atomToObject(object);
    // The connection itself is stored as null, the same state the constructor leaves.
    m_client = client == this ? nullptr : client;
}

String* NetConnectionObject::get_proxyType()
{
    String* type = stringMember("proxyType");
    return type ? type : core()->newStringFromUtf8CString("none");
}

void NetConnectionObject::set_proxyType(String* type)
{
    if (!type)
        toplevel()->throwNullParameterError("proxyType");
    setCoreProperty("proxyType", type->toAtom());
}

String* NetConnectionObject::get_connectedProxyType()
{
    return selectorText(kConnectedProxyType);
}

bool NetConnectionObject::get_usingTLS()
{
    // Makes the same two checks in the same order as selectorText, which cannot be used here
    // because the answer is a boolean.
    requireCoreObject(this);
    requireConnected();
    return corePlayer()->atomToBoolean(callSelector(kUsingTLS));
}

String* NetConnectionObject::get_protocol()
{
    return selectorText(kProtocol);
}

String* NetConnectionObject::get_nearID()
{
    return selectorText(kNearID);
}

String* NetConnectionObject::get_farID()
{
    return selectorText(kFarID);
}

String* NetConnectionObject::get_nearNonce()
{
    return selectorText(kNearNonce);
}

String* NetConnectionObject::get_farNonce()
{
    return selectorText(kFarNonce);
}

uint32_t NetConnectionObject::get_maxPeerConnections()
{
    ::ScriptObject* object = classicCoreObject(this);
    ::ScriptVariable* found = object ? object->findVariableByCString("maxPeerConnections") : nullptr;
    // Unlike the other getters, this one raises nothing without a core object: that case, a
    // missing variable and a value that is not a classic integer all give the default.
    if (!found || found->m_value.atom().effective().kind() != ::ScriptAtom::kInteger)
        return kDefaultMaxPeerConnections;
    return static_cast<uint32_t>(found->m_value.atom().intValue());
}

// The count is widened to 64 bits for the range test, so 4294967295 is seen as too large and not
// as -1. A count that does not fit is stored as the maximum, and the getter then reads back that
// smaller number.
void NetConnectionObject::set_maxPeerConnections(uint32_t count)
{
    // The classic integer keeps 29 bits: the stored count is the value
    // made an integer of that range.
    const int32_t stored = ::ScriptAtom::fitsInteger(int64_t{count}) ? static_cast<int32_t>(count)
                                                                         : ::ScriptAtom::kMaxInteger;
    setCoreProperty("maxPeerConnections", core()->intToAtom(stored));
}

ArrayObject* NetConnectionObject::get_unconnectedPeerStreams()
{
    if (!get_connected())
        ErrorClass::throwError(toplevel()->argumentErrorClass(), kNotConnectedError);
    // The script gets a fresh array, so changing it does not alter the kept list.
    ArrayObject* copy = static_cast<ArrayClass*>(toplevel()->arrayClass.value())->newArray();
    ArrayObject* kept = m_unconnectedPeerStreams.value();
    const uint32_t length = kept ? kept->getLength() : 0;
    for (uint32_t i = 0; i < length; ++i) {
        const Atom stream = kept->getUintProperty(i);
        // Empty entries are left out, so the copy can be shorter than the kept list: a, null, b
        // gives a, b in that order.
        if (isNonNullObject(stream))
            copy->push(&stream, 1);
    }
    return copy;
}

// ---- Calls from the core

bool NetConnectionObject::callClientMethod(const char* methodName, const ::ScriptAtom* argv, int32_t argc,
                                           AvmBridgeObject* target, ::ScriptAtom* result)
{
    // A target other than this connection takes the call itself; with no target, or with this
    // connection as the target, it goes to the client.
    ScriptObject* receiver = target && target != this ? static_cast<ScriptObject*>(target) : clientOrSelf();
    if (callMethodOf(receiver, methodName, argv, argc, result))
        return true;
    // A client without a close method does not swallow the call: the connection's own method is
    // tried. When the receiver was already this connection, there is nothing further to try.
    if (receiver != this && strcasecmp(methodName, "close") == 0)
        return callMethodOf(this, methodName, argv, argc, result);
    return false;
}

namespace {

::ScriptObject* coreConnectionOf(ScriptObject* object)
{
    // The cast is unchecked, so this reader must be registered only under the NetConnection class
    // index, as the class constructor does.
    return classicCoreObject(static_cast<NetConnectionObject*>(object));
}

}  // namespace

NetConnectionClass::NetConnectionClass(VTable* cvtable) : ClassClosure(cvtable)
{
    installPlainPrototype();
    setClassicCoreReader(NetConnectionObject::kNetConnectionClassIndex, coreConnectionOf);
    // From now on the core makes its connections and streams for script
    // front ends bound to them.
    installScriptBoundCore();
}

ScriptObject* NetConnectionClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    return ClassClosure::createSized<NetConnectionObject>(ivtable, prototype);
}

}  // namespace tolvane
