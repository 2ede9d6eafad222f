/*
 * Joins the core's connection, remoting packet and stream to script front ends by overriding their
 * callbacks. Status from the connection and the stream goes through deliverTo(), which converts
 * the extra values and dispatches on the front end; method calls go to callClientMethod(), and
 * answers to pending calls go to invokeResponder(). frontEndOfClassicObject() traces a classic
 * object back to its front end. The connection and the packet hold the front end through a counted
 * pointer, while the stream holds a plain one that has to be cleared before the front end goes.
 * installScriptBoundCore() hands the core the functions that find and create these objects.
 */
#include "api/net/ScriptBoundCore.h"

#include "api/net/AvmBridgeClassic.h"
#include "api/net/ClassicValueBridge.h"
#include "api/net/NetConnectionObject.h"
#include "api/net/NetStreamObject.h"
#include "api/net/ScriptBoundCalls.h"
#include "net/rtmp/ResponseObject.h"
#include "net/rtmp/RtmpPlayerServices.h"
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "vm/objects/ScriptObject.h"

#include <cstring>
#include <new>

namespace tolvane {

namespace {

constexpr uint8_t kKindBridge = ::NetConnection::kKindBridge;

// Extra status pairs as script values (the core passes at most a few).
constexpr int kMaxExtras = 64;

bool deliverTo(AvmBridgeObject* frontEnd, const char* code, const char* level, const char* description,
               const char* details, const ::ScriptAtom* info, const char* const* names, const ::ScriptAtom* values,
               bool cancelable)
{
    // A front end that is already detached is an ordinary case: the status is dropped and the
    // caller gets false.
    if (!frontEnd)
        return false;
    Atom extras[kMaxExtras];
    int count = 0;
    // The names run up to a null entry, and values[i] belongs to names[i]. Two names followed by
    // null give count 2 and two converted values.
    while (names && names[count] && count < kMaxExtras) {
        extras[count] = scriptAtomToAtom(frontEnd->toplevel(), values[count]);
        ++count;
    }
    // Without extras both arrays are passed as null, so the dispatcher never gets names without
    // values or the reverse.
    const char* const* extraNames = count ? names : nullptr;
    return frontEnd->dispatchNetStatus(code, level, description, details, info, extraNames,
                                       count ? extras : nullptr, cancelable);
}

tolvane::ScriptObject* instanceOfBridge(::ScriptObject* bridge)
{
    // The kind has to be checked first, because only a bridge object's nativeData is known here to
    // hold an Atom; the other kinds store native pointers in the same field.
    if (!bridge || bridge->kind() != kKindBridge)
        return nullptr;
    const Atom backing = static_cast<Atom>(bridge->info()->nativeData);
    return isNonNullObject(backing) ? atomToObject(backing) : nullptr;
}

::NetConnection* createForInstance(RtmpPlayerServices* player, tolvane::ScriptObject* instance)
{
    // The cast is also the type check: a null instance or one of another class yields null, and no
    // connection is made.
    auto* frontEnd = dynamic_cast<NetConnectionObject*>(instance);
    return frontEnd ? createBoundConnection(player, frontEnd) : nullptr;
}

void raiseConnectFailed(tolvane::ScriptObject* instance)
{
    // Any bridge object can receive this failure, not just a connection's front end. An instance
    // of another type, or null, is passed over silently.
    if (auto* frontEnd = dynamic_cast<AvmBridgeObject*>(instance))
        frontEnd->dispatchNetStatus("NetConnection.Connect.Failed", "error", nullptr, nullptr, nullptr, nullptr,
                                    nullptr, false);
}

::NetStream* makeScriptStream(StreamPlayerServices* player, ::NetConnection* connection, SecurityContext* context,
                              ::ScriptObject* bridge)
{
    auto* frontEnd = dynamic_cast<NetStreamObject*>(instanceOfBridge(bridge));
    return frontEnd ? createBoundStream(player, connection, context, frontEnd) : nullptr;
}

}  // namespace

// Resolves by kind, since each kind keeps its script instance elsewhere: a connection and a stream
// are asked for it through their native object, and a bridge carries it directly. An object of
// another kind leaves the instance null, which the final cast turns into a null result.
AvmBridgeObject* frontEndOfClassicObject(::ScriptObject* object)
{
    if (!object)
        return nullptr;
    tolvane::ScriptObject* instance = nullptr;
    if (object->kind() == ::NetConnection::kKindNetConnection) {
        if (::NetConnection* connection = ::NetConnection::ofScriptObject(object))
            instance = connection->scriptInstance();
    } else if (object->kind() == ::NetStream::kKindNetStream) {
        if (auto* stream = reinterpret_cast<::NetStream*>(object->info()->nativeData))
            instance = stream->getScriptObject();
    } else if (object->kind() == kKindBridge) {
        instance = instanceOfBridge(object);
    }
    return dynamic_cast<AvmBridgeObject*>(instance);
}

// ---- The bound connection

NetConnection::NetConnection(RtmpPlayerServices* player, NetConnectionObject* frontEnd)
    : ::NetConnection(player)
    , m_scriptObject(frontEnd)
{
    // Links both ways: this object counts the front end, and the front end now names this object
    // as its connection. detachScriptObject() undoes both halves.
    frontEnd->setConnection(this);
}

NetConnection::~NetConnection() noexcept(false)
{
    // Torn down here and not left to the base destructor, because virtual calls made during
    // teardown still reach the overrides of this class while its front end is attached. Detaching
    // first would drop any status raised on the way.
    teardown();
    detachScriptObject();
}

bool NetConnection::callMethod(::ScriptObject* target, const char* name, const ::ScriptAtom* arguments, int count)
{
    AvmBridgeObject* frontEnd = frontEndOfClassicObject(target);
    if (!frontEnd || !name)
        return false;
    // The front end is passed as its own target, and the null result slot means that the method's
    // return value is discarded.
    return frontEnd->callClientMethod(name, arguments, count, frontEnd, nullptr);
}

bool NetConnection::invokeClientMethod(::ScriptObject* target, const char* name, const ::ScriptAtom* arguments,
                                       int count)
{
    if (!name || std::strchr(name, '/'))
        return false;
    // Bridge objects are refused here although frontEndOfClassicObject() could resolve them; a
    // call from the server may address a connection or a stream.
    if (!target || (target->kind() != kKindNetConnection && target->kind() != ::NetStream::kKindNetStream))
        return false;
    AvmBridgeObject* frontEnd = frontEndOfClassicObject(target);
    if (!frontEnd)
        return false;
    ::ScriptAtom result = ::ScriptAtom::undefined();
    // The result starts as undefined and is pushed whether or not the method ran, so past this
    // point there is one value on the stack for the reply. The earlier returns push nothing.
    const bool ran = frontEnd->callClientMethod(name, arguments, count, frontEnd, &result);
    // The reply to the server takes the method's value off the stack.
    player->rtmpClassicPlayer().pushArgument(result);
    return ran;
}

bool NetConnection::callResponder(::ScriptObject* pendingCall, bool isResult, ::ScriptAtom value)
{
    return invokeResponder(pendingCall, isResult, value);
}

int32_t NetConnection::encodingForPackets()
{
    // Clamps to the two packet encodings: 3 gives 3, 0 gives 0, and the initial saved value of -1
    // also gives 0.
    return objectEncoding() >= 3 ? 3 : 0;
}

::FAPPacket* NetConnection::createRemotingPacket(const UrlResolution& uri, ::ScriptObject*)
{
    return new FAPPacket(uri.url(), player, this, m_scriptObject.value());
}

bool NetConnection::dispatchStatus(const char* code, const char* level, const char* description,
                                   const char* details, ::ScriptObject* info, const char* const* names,
                                   const ::ScriptAtom* values, bool wantResult)
{
    ::ScriptAtom infoAtom;
    if (info)
        infoAtom.setObject(info);
    // The info pointer is null when no info object was given, so the dispatcher can tell that case
    // from an atom that holds undefined.
    return deliverTo(m_scriptObject.value(), code, level, description, details, info ? &infoAtom : nullptr, names,
                     values, wantResult);
}

tolvane::ScriptObject* NetConnection::scriptInstance()
{
    return m_scriptObject.value();
}

// May run more than once: the destructor calls it again after an earlier detach, and the null
// front end then ends it before the saved encoding is overwritten.
void NetConnection::detachScriptObject()
{
    ::NetConnection::detachScriptObject();
    NetConnectionObject* frontEnd = m_scriptObject.value();
    if (!frontEnd)
        return;
    // The encoding has to be read before the pointer is cleared, since objectEncoding() answers
    // from this copy afterwards.
    m_savedObjectEncoding = static_cast<int32_t>(frontEnd->get_objectEncoding());
    // The front end may have been given another connection meanwhile, and that newer link must
    // survive the end of this one.
    if (frontEnd->connection() == this)
        frontEnd->setConnection(nullptr);
    m_scriptObject = nullptr;
}

int32_t NetConnection::objectEncoding()
{
    if (NetConnectionObject* frontEnd = m_scriptObject.value())
        return static_cast<int32_t>(frontEnd->get_objectEncoding());
    return m_savedObjectEncoding;
}

double NetConnection::httpIdleTimeout()
{
    NetConnectionObject* frontEnd = m_scriptObject.value();
    return frontEnd ? frontEnd->get_httpIdleTimeout() : 0;
}

// ---- The script connection's remoting packet

FAPPacket::FAPPacket(const char* url, RtmpPlayerServices* player, ::NetConnection* connection,
                     NetConnectionObject* frontEnd)
    : ::FAPPacket(url, player, connection)
    , m_scriptObject(frontEnd)
{
}

FAPPacket::~FAPPacket()
{
    m_scriptObject = nullptr;
}

void FAPPacket::notifyStatus(const char* level, const char* code, const char* description, const char* details)
{
    // This callback receives the level before the code, while dispatchNetStatus() takes the code
    // first, so the two change places here.
    if (NetConnectionObject* frontEnd = m_scriptObject.value())
        frontEnd->dispatchNetStatus(code, level, description, details, nullptr, nullptr, nullptr, false);
}

bool FAPPacket::deliver(const char* name, ::ScriptAtom value, bool, bool mustUnderstand)
{
    // The numbers a response answers are recorded by the packet's reader
    // (its call-id table), so the lookup alone is asked here.
    RemotingCalls calls;
    // The lambda captures the pointer to the packet's table by value. A packet without a table
    // answers null for every number, so no Responder is found.
    ResponseObject* const* pending = pendingCalls;
    calls.findPendingCallById = [pending](int32_t id) -> ::ScriptObject* {
        return pending ? static_cast<::ScriptObject*>(findPendingCallById(*pending, id)) : nullptr;
    };
    return handleRemotingResponse(m_scriptObject.value(), name, value, mustUnderstand, calls);
}

// ---- The bound stream

NetStreamPlus::NetStreamPlus(StreamPlayerServices* player, ::NetConnection* connection, SecurityContext* context,
                             NetStreamObject* frontEnd)
    : ::NetStream(player, connection, context)
    , m_scriptObject(frontEnd)
{
}

NetStreamPlus::~NetStreamPlus() noexcept
{
    // Closing comes first, while m_scriptObject is still set and the overrides of this class still
    // apply, so a status posted by close() can reach the front end. Only then is the link cut from
    // both sides.
    close();
    if (m_scriptObject)
        m_scriptObject->setCoreRCObject(nullptr);
    m_scriptObject = nullptr;
}

bool NetStreamPlus::deliverStatus(const char* code, const char* level, const char* description,
                                  const char* details, const ::ScriptAtom* info, const char* const* names,
                                  const ::ScriptAtom* values)
{
    // The old flag is saved and put back, not simply cleared, because a handler can cause another
    // status on the same stream. The inner delivery then leaves the flag at 1 for the outer one.
    const uint8_t was = statusDispatching;
    statusDispatching = 1;
    const bool result = deliverTo(m_scriptObject, code, level, description, details, info, names, values, false);
    statusDispatching = was;
    return result;
}

void NetStreamPlus::postStatusEvent(const char* code, const char* level, const char* description,
                                    const char* details)
{
    deliverStatus(code, level, description, details, nullptr, nullptr, nullptr);
}

void NetStreamPlus::postStatusDetails(::ScriptAtom details)
{
    // Details that are not an object cannot serve as the event's info, so they take the classic
    // path of the base class.
    if (!details.isObject()) {
        ::NetStream::postStatusDetails(details);
        return;
    }
    // Code and level stay null because the details object itself is passed as the info of the
    // event.
    deliverStatus(nullptr, nullptr, nullptr, nullptr, &details, nullptr, nullptr);
}

void NetStreamPlus::statusEvent(const char* code, const char* level, const char* const* names,
                                const ::ScriptAtom* values)
{
    deliverStatus(code, level, nullptr, nullptr, nullptr, names, values);
}

void NetStreamPlus::seekPointReached(uint32_t timestamp, uint64_t offset)
{
    if (!m_scriptObject || !connection || !connection->player)
        return;
    // The client's handler, when it has one, takes the time in seconds and
    // the byte offset as Numbers.
    ClassicPlayer& classic = connection->player->rtmpClassicPlayer();
    RCScriptAtom values[2];
    // The timestamp is divided as a double to keep the fraction: 2500 becomes 2.5. The counted
    // holders stay in scope until the call below returns, since the argument array just copies
    // their atoms.
    values[0].setDouble(timestamp / 1000.0, &classic);
    values[1].setDouble(static_cast<double>(offset), &classic);
    const ::ScriptAtom arguments[2] = {values[0].atom(), values[1].atom()};
    m_scriptObject->callClientMethod("onSeekPoint", arguments, 2, m_scriptObject, nullptr);
}

tolvane::ScriptObject* NetStreamPlus::getScriptObject()
{
    return m_scriptObject;
}

void NetStreamPlus::postFrameShownEvent()
{
    if (m_scriptObject)
        m_scriptObject->dispatchBasicEvent(m_scriptObject->core()->internConstantCString("render"), false, false);
}

bool NetStreamPlus::onCallResult(bool isResult, Krgc::RCObject* pendingCall, ::ScriptAtom argument)
{
    return invokeResponder(static_cast<::ScriptObject*>(pendingCall), isResult, argument);
}

// ---- Makers

::NetConnection* createBoundConnection(RtmpPlayerServices* player, NetConnectionObject* frontEnd)
{
    // A plain connection is made when there is no front end, so callers get a usable object in
    // both cases.
    if (!frontEnd)
        return new ::NetConnection(player);
    return new NetConnection(player, frontEnd);
}

::NetStream* createBoundStream(StreamPlayerServices* player, ::NetConnection* connection, SecurityContext* context,
                               NetStreamObject* frontEnd)
{
    // Both stream branches use the non-throwing new, so a failed allocation comes back as null and
    // has to be checked by the caller. The connection maker above throws instead.
    if (!frontEnd)
        return new (std::nothrow)::NetStream(player, connection, context);
    return new (std::nothrow) NetStreamPlus(player, connection, context, frontEnd);
}

// The instance hooks serve connections and the stream maker serves streams; both start from a
// bridge object and resolve it through instanceOfBridge().
void installScriptBoundCore()
{
    ::NetConnection::ScriptHooks hooks;
    hooks.instanceOfBridge = &instanceOfBridge;
    hooks.createForInstance = &createForInstance;
    hooks.raiseConnectFailed = &raiseConnectFailed;
    ::NetConnection::installScriptHooks(hooks);
    ::NetStream::installScriptStreamMaker(&makeScriptStream);
}

}  // namespace tolvane
