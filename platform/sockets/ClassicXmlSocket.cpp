/*
 * Serves the connect, send and close calls of a script object and follows a connection attempt
 * from the security decision to the onConnect call. A connect puts a record with a deadline into
 * the player's list and stores a security request in the object's native data; once the decision
 * comes, the request gives way to a socket or to a failure report. The object's kind says whether
 * the native data is a request or a socket, so the two have to change together.
 * processSocketRecords turns a passed deadline into a failure, and a record is removed just before
 * its result goes to script.
 */
#include "platform/sockets/ClassicXmlSocket.h"

#include "platform/sockets/SocketRecord.h"
#include "platform/sockets/XMLScriptSocket.h"
#include "platform/sockets/XmlSocketPlayerServices.h"
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectHandle.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/foundation/text/CodePageText.h"
#include "player/foundation/text/TextEncoding.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityPlayerServices.h"
#include "player/security/SecurityScopes.h"
#include "vm/core/ElapsedClock.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/gc/SystemAlloc.h"

#include <memory>
#include <string>
#include <strings.h>
#include <vector>

using namespace classicxmlsocket;

namespace {

struct SystemFree {
    void operator()(char* p) const { Krgc::systemFreeIfSet(p); }
};
using OwnedText = std::unique_ptr<char, SystemFree>;

uintptr_t nativeDataOf(ScriptObject* object)
{
    return object && object->info() ? object->info()->nativeData : 0;
}

// The kind is tested before the cast because the same native data word holds an
// XmlSocketSecurityRequest while the object is kKindPending.
XMLScriptSocket* socketOf(ScriptObject* object)
{
    if (!object || object->kind() != kKindSocket)
        return nullptr;
    return reinterpret_cast<XMLScriptSocket*>(nativeDataOf(object));
}

XmlSocketSecurityRequest* pendingRequestOf(ScriptObject* object)
{
    if (!object || object->kind() != kKindPending)
        return nullptr;
    return reinterpret_cast<XmlSocketSecurityRequest*>(nativeDataOf(object));
}

ScriptObject* objectOf(const ScriptObjectHandle* handle)
{
    return handle ? handle->getObject(true) : nullptr;
}

ScriptObject* objectOf(const SocketRecord* record)
{
    return static_cast<ScriptObject*>(resolveSocketScriptHandle(record->handle()));
}

bool recordIsDead(const SocketRecord* record)
{
    return !objectOf(record);
}

// previous has to be the record directly before this one, or null for the head; a wrong one would
// cut other records out of the list.
void unlinkAndDelete(SocketRecord*& head, SocketRecord* previous, SocketRecord* record)
{
    if (previous)
        previous->setNext(record->next());
    else
        head = record->next();
    record->setNext(nullptr);
    delete record;
}

// The record of the object, removing the records of dead objects met on the
// way; null when the object has none.
SocketRecord* findRecord(XmlSocketPlayerServices& player, ScriptObject* object, SocketRecord** previousOut)
{
    SocketRecord*& head = player.socketRecordList();
    SocketRecord* previous = nullptr;
    SocketRecord* record = head;
    while (record) {
        SocketRecord* next = record->next();
        if (recordIsDead(record)) {
            // previous stays as it is: after the removal it stands directly before next.
            unlinkAndDelete(head, previous, record);
        } else if (objectOf(record) == object) {
            *previousOut = previous;
            return record;
        } else {
            previous = record;
        }
        record = next;
    }
    return nullptr;
}

void appendRecord(XmlSocketPlayerServices& player, ScriptObject* object)
{
    Krgc::GC* gc = player.xmlSocketClassicPlayer().gc();
    SocketScriptHandle handle;
    handle.object = object;
    handle.weakRef = gc->weakRefFor(object);
    const uint32_t timeout = xmlSocketTimeout(player, object);
    // The sum wraps at 32 bits: at clock 4294967000 a time-out of 10000 gives the deadline 9704.
    // processSocketRecords compares by signed distance, so that clock is still 10000 away, clock
    // 9704 gives 0 and still waits, and 9705 gives -1 and has expired.
    const auto deadline = static_cast<int32_t>(static_cast<uint32_t>(getElapsedMilliseconds()) + timeout);
    auto* record = new SocketRecord(gc, handle, deadline);
    SocketRecord*& head = player.socketRecordList();
    if (!head) {
        head = record;
        return;
    }
    SocketRecord* last = head;
    while (last->next())
        last = last->next();
    last->setNext(record);
}


// The result tells script only whether the attempt was begun; how it ended comes later through
// onConnect. The caller has checked that argv holds two values.
bool connectNative(XmlSocketPlayerServices& player, ScriptObject* object, const ScriptAtom* argv)
{
    ClassicPlayer& classic = player.xmlSocketClassicPlayer();
    SecurityPlayerServices& security = player.xmlSocketSecurity();
    // Runs before the checks, so a connect that is then refused has still let the earlier socket
    // go.
    releaseXmlSocket(object);
    const int32_t port = ClassicPlayer::doubleToInt32(classic.atomToNumber(argv[1], false));
    if (port >= 65536)
        return false;
    SecurityContext* context = object->getPlayerSecurityContext();
    if (!context || !context->urlText() || !*context->urlText())
        return false;
    ZinthString host;
    const ScriptAtom first = argv[0];
    if (!first.isNull() && !first.isUndefined()) {
        OwnedText text(classic.atomToNewCString(first));
        host = text.get();
    }
    if (host.length() == 0) {
        // The server the content came from.
        host = context->urlText();
        security.urlToDomain(host, true);
    }
    ZinthString url("http://");
    // This check sees the host without the port; the port joins it in startXmlSocketConnect for
    // the security request.
    url.append(host.buffer() ? host.buffer() : "");
    if (security.checkUrlRequest(url.buffer(), context) != SecurityPlayerServices::kUrlRequestAllowed)
        return false;
    SocketRecord* previous = nullptr;
    // A record still waiting for its result is reused along with its deadline, so the object does
    // not get a second one.
    if (!findRecord(player, object, &previous))
        appendRecord(player, object);
    startXmlSocketConnect(player, object, host.buffer() ? host.buffer() : "", port, XMLScriptSocket::kModeFirst);
    return true;
}

void sendNative(XmlSocketPlayerServices& player, ScriptObject* object, const NativeCallInfo* call)
{
    XMLScriptSocket* socket = socketOf(object);
    if (!socket)
        return;
    ClassicPlayer& classic = player.xmlSocketClassicPlayer();
    const bool recode = classic.currentVersion() > 5 && classic.useCodePage();
    std::vector<OwnedText> texts;
    // The first argument that cannot be converted ends the list, and the texts before it are still
    // sent.
    for (uint32_t i = 0; i < call->argc; ++i) {
        OwnedText text(classic.atomToNewCString(call->argv[i]));
        if (!text)
            break;
        if (recode) {
            OwnedText utf8(newUtf8FromNativeText(text.get(), kEncodingSystemCodePage, false));
            if (!utf8)
                break;
            text = std::move(utf8);
        }
        texts.push_back(std::move(text));
    }
    std::vector<const char*> pointers;
    pointers.reserve(texts.size());
    for (const OwnedText& text : texts)
        pointers.push_back(text.get());
    socket->sendTexts(pointers.data(), static_cast<int>(pointers.size()));
}

// Acts on an object that holds a socket; a connect still waiting for its security decision is left
// to go on.
void closeNative(ScriptObject* object)
{
    XMLScriptSocket* socket = socketOf(object);
    if (!socket)
        return;
    socket->setState(NetSocket::kStateClosed, true);
    XMLScriptSocket::closeAndRelease(socket);
}

}  // namespace

bool socketHostAllowed(XmlSocketPlayerServices& player, const char* host)
{
    for (const std::string& allowed : player.socketHostsAllowed()) {
        if (strcasecmp(allowed.c_str(), host) == 0)
            return true;
    }
    return false;
}

// context may be null, and its URL then counts as empty; player is dereferenced at once and must
// exist. The base class gets xmlSocketSecurityDone as the function for the decision.
XmlSocketSecurityRequest::XmlSocketSecurityRequest(XmlSocketPlayerServices* player, SecurityContext* context,
                                                   const char* socketUrl, const char* rootUrl,
                                                   const char* hostAndPort, int32_t policyKind)
    : SecurityCallbackData(&player->xmlSocketSecurity(), context, &xmlSocketSecurityDone,
                           context && context->urlText() ? context->urlText() : "", socketUrl, rootUrl, hostAndPort,
                           policyKind, true, false)
    , m_xmlPlayer(player)
{
}

XmlSocketSecurityRequest::~XmlSocketSecurityRequest()
{
    // A request dropped undecided (the player goes) leaves no native data
    // behind in its object.
    ScriptObject* object = objectOf(m_handle);
    // The data must be this very request: one that startXmlSocketConnect deletes before storing it
    // has a handle too, and must not clear what the object holds.
    if (object && object->kind() == kKindPending && nativeDataOf(object) == reinterpret_cast<uintptr_t>(this)) {
        object->setKind(ScriptObject::kKindPlain);
        object->setNativeData(0);
    }
}

uint32_t xmlSocketTimeout(XmlSocketPlayerServices& player, ScriptObject* object)
{
    ClassicPlayer& classic = player.xmlSocketClassicPlayer();
    ScriptAtom value;
    if (!classic.getMember(object, classic.internName("timeout"), &value, false) || value.isUndefined())
        return kDefaultTimeoutMs;
    const int32_t timeout = value.typeCode() == ScriptAtom::kTypeInteger
                                ? value.intValue()
                                : ClassicPlayer::doubleToInt32(classic.atomToNumber(value, false));
    // Compared unsigned: a negative timeout is the longest.
    const auto ms = static_cast<uint32_t>(timeout);
    // So -1 reads as 4294967295 and ends at kMaxTimeoutMs, while 0 ends at kMinTimeoutMs.
    if (ms < kMinTimeoutMs)
        return kMinTimeoutMs;
    if (ms > kMaxTimeoutMs)
        return kMaxTimeoutMs;
    return ms;
}

// Stores a new security request in the object and hands it to the player for a decision. The
// object holds one request at a time, so an undecided earlier one is cut off first.
void startXmlSocketConnect(XmlSocketPlayerServices& player, ScriptObject* object, const char* host, int32_t port,
                           int mode)
{
    if (XmlSocketSecurityRequest* earlier = pendingRequestOf(object)) {
        // Its decision, when it comes, finds no object.
        earlier->setHandle(nullptr);
        object->setKind(ScriptObject::kKindPlain);
        object->setNativeData(0);
    }
    SecurityContext* context = object->getPlayerSecurityContext();
    ZinthString hostAndPort(host);
    hostAndPort.append(":");
    hostAndPort.appendInt(port, 10);
    ZinthString socketUrl("xmlsocket://");
    socketUrl.append(hostAndPort.buffer());
    const bool strict = (context && context->usesStrictDomains()) || port < kFirstUnprivilegedPort;
    auto* request = new XmlSocketSecurityRequest(&player, context, socketUrl.buffer(),
                                                 context ? context->rootUrl().url() : "", hostAndPort.buffer(),
                                                 strict ? kPolicyStrict : kPolicyRelaxed);
    request->setHandle(object->getHandle());
    request->mode = mode;
    request->host = host;
    request->port = port;
    request->pending = true;
    // The request is not yet stored in the object nor given to the evaluation, so it is deleted
    // here by hand.
    if (player.socketsDisabled() && !socketHostAllowed(player, host)) {
        reportXmlSocketConnect(player, object, false);
        delete request;
        return;
    }
    // All three are set before the evaluation: a decision made during the call must find the
    // object pending, and setting them afterwards would bring the finished request back.
    object->setNativeDataDestructor(&xmlSocketDataDestructor);
    object->setNativeData(reinterpret_cast<uintptr_t>(request));
    object->setKind(kKindPending);
    player.evaluateXmlSocketSecurity(request);
}

void xmlSocketSecurityDone(SecurityCallbackData* record, int32_t decision)
{
    auto* request = static_cast<XmlSocketSecurityRequest*>(record);
    ScriptObject* object = objectOf(request->handle());
    // The handle was cleared by a newer connect or by xmlSocketDataDestructor, or the object is
    // gone.
    if (!object)
        return;
    XmlSocketPlayerServices& player = *request->xmlPlayer();
    SecurityContextScope scope(player.xmlSocketSecurity());
    if (SecurityContext* context = request->requestingContext())
        scope.enter(context);
    request->pending = false;
    // Cleared before a report or a new socket: onConnect may run script that connects again, and
    // clearing later would wipe out its new request.
    object->setKind(ScriptObject::kKindPlain);
    object->setNativeData(0);
    if (request->cancelled)
        return;
    if (decision != SecurityCallbackData::kDecisionAllowed) {
        reportXmlSocketConnect(player, object, false);
        return;
    }
    const char* host = request->host.buffer() ? request->host.buffer() : "";
    const PlatformSocketAddress& resolved = request->targetAddress();
    if (resolved.isValid()) {
        if (request->secondAddress.isValid() && request->secondAddress.equalsIgnoringPort(resolved)) {
            reportXmlSocketConnect(player, object, false);
            return;
        }
        // An address that the policy connection reached is tried first;
        // should it fail, the host name is tried once more.
        const int mode = request->addressState() == SecurityCallbackData::kAddressFromPolicyConnection
                             ? XMLScriptSocket::kModePolicyAddress
                             : request->mode;
        makeXmlSocket(player, object, host, mode, resolved, request->port);
        return;
    }
    makeXmlSocket(player, object, host, XMLScriptSocket::kModeByName, PlatformSocketAddress(), request->port);
}

void makeXmlSocket(XmlSocketPlayerServices& player, ScriptObject* object, const char* host, int mode,
                   const PlatformSocketAddress& address, int32_t port)
{
    auto* socket = new XMLScriptSocket(&player, object, mode, address);
    const bool started = address.isValid() ? socket->connectToAddress(address, host, port) : socket->connect(host, port);
    if (!started)
        XMLScriptSocket::closeAndRelease(socket);
}

// Delivers the result to onConnect, once per record. A first failure only marks the record and
// waits: a second failure, a success or the deadline then brings the call. With classic calls off
// nothing changes and the record stays.
void reportXmlSocketConnect(XmlSocketPlayerServices& player, ScriptObject* object, bool success)
{
    if (player.classicScriptCallsOff())
        return;
    SocketRecord* previous = nullptr;
    SocketRecord* record = findRecord(player, object, &previous);
    if (!record)
        return;
    if (!success && !record->failed()) {
        // The report comes from the time-out or from a second failure.
        record->setFailed(true);
        return;
    }
    // Removed before script runs: onConnect may connect again and needs a fresh record, and
    // previous could be stale after the call.
    unlinkAndDelete(player.socketRecordList(), previous, record);
    ClassicPlayer& classic = player.xmlSocketClassicPlayer();
    classic.pushArgument(ScriptAtom::boolean(success));
    if (classic.callMethodByName(object, "onConnect", 1))
        classic.doActions(1);
    classic.popResult();
}

void processSocketRecords(XmlSocketPlayerServices& player)
{
    const auto now = static_cast<uint32_t>(getElapsedMilliseconds());
    // A report runs script, which may connect, close or drop other records:
    // the walk starts again after each one. Records that timed out already
    // (kept while classic calls are off) are not handled twice.
    for (;;) {
        SocketRecord*& head = player.socketRecordList();
        SocketRecord* previous = nullptr;
        SocketRecord* record = head;
        ScriptObject* expired = nullptr;
        while (record) {
            SocketRecord* next = record->next();
            ScriptObject* object = objectOf(record);
            if (!object) {
                unlinkAndDelete(head, previous, record);
                record = next;
                continue;
            }
            // On the wrapping millisecond clock: past when the distance is
            // negative.
            if (!record->timedOut() && static_cast<int32_t>(static_cast<uint32_t>(record->deadline()) - now) < 0) {
                // Marked as failed so that the single report below gets through instead of
                // counting as a first failure. The timedOut mark keeps a record that stays in the
                // list from being picked again; without it this loop would not end while classic
                // calls are off.
                record->setFailed(true);
                record->setTimedOut(true);
                expired = object;
                break;
            }
            previous = record;
            record = next;
        }
        if (!expired)
            return;
        // The socket goes before onConnect runs. A pending request is only marked, as its decision
        // is still to come and xmlSocketSecurityDone then drops it.
        if (expired->kind() == kKindSocket)
            releaseXmlSocket(expired);
        else if (XmlSocketSecurityRequest* request = pendingRequestOf(expired))
            request->cancelled = true;
        reportXmlSocketConnect(player, expired, false);
    }
}

void releaseXmlSocket(ScriptObject* object)
{
    XMLScriptSocket::closeAndRelease(socketOf(object));
}

// The kind tells what nativeData points to. A socket is parted from the object before it closes. A
// pending request is not deleted, as its decision may still come; without a handle that decision
// ends at the null object.
void xmlSocketDataDestructor(ScriptObject* object, uintptr_t nativeData)
{
    if (!nativeData || !object)
        return;
    if (object->kind() == kKindSocket) {
        auto* socket = reinterpret_cast<XMLScriptSocket*>(nativeData);
        socket->forgetScriptObject();
        socket->close();
        socket->releaseFromScript();
    } else if (object->kind() == kKindPending) {
        reinterpret_cast<XmlSocketSecurityRequest*>(nativeData)->setHandle(nullptr);
    }
}

void classicXmlSocketCall(XmlSocketPlayerServices& player, NativeCallInfo* call)
{
    if (!call->thisAtom.isObject())
        return;
    ScriptObject* object = player.xmlSocketClassicPlayer().atomToObject(call->thisAtom);
    if (!object)
        return;
    switch (call->methodIndex) {
    case kConnect:
        // connectNative reads two arguments, so another count does nothing and leaves the result
        // as it was.
        if (call->argc == 2)
            call->result = ScriptAtom::boolean(connectNative(player, object, call->argv));
        return;
    case kSend:
        sendNative(player, object, call);
        return;
    case kClose:
        closeNative(object);
        return;
    default:
        return;
    }
}

void classicXmlSocketNative(NativeCallInfo* call)
{
    if (auto* player = dynamic_cast<XmlSocketPlayerServices*>(call->player))
        classicXmlSocketCall(*player, call);
}
