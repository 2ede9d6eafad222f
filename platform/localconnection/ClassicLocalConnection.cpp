/*
 * Gives classic scripts their local connection object: the natives that connect, send, close and
 * report a domain, and the receiving side that checks a message and calls the named method. A send
 * writes a header, the method name and the arguments into one byte run, which a queue item copies
 * and hands to the manager. On delivery the connection parses that header, lets the owner's
 * handler or the default rules decide on access, and then turns the remaining bytes into call
 * arguments. The writing order in the send and the reading order in the parser must therefore
 * change together. Each script object carries a native record, made by the constructor call, that
 * the other natives need; a locked set of these records lets a departing player be struck out of
 * them.
 */
#include "platform/localconnection/ClassicLocalConnection.h"

#include "platform/localconnection/LocalConnectionBlock.h"
#include "platform/localconnection/LocalConnectionManager.h"
#include "platform/localconnection/LocalConnectionPlayerServices.h"
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectHandle.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/serialize/WKScriptVariableParser.h"
#include "player/foundation/text/ZinthString.h"
#include "player/security/OSXFileManager.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityDecisionCallout.h"
#include "player/security/SecurityPlayerServices.h"
#include "player/security/SecurityScopes.h"
#include "vm/gc/SystemAlloc.h"

#include <cstring>
#include <mutex>
#include <set>
#include <strings.h>

namespace {

// Method names a send refuses, in whatever letter case, so a message cannot call the receiver's
// own connection methods or fake its status event.
constexpr const char* kReservedMethods[] = {"connect",     "send",          "close",   "domain",
                                            "allowDomain", "allowInsecureDomain", "onStatus"};

bool startsWithIgnoringCase(const std::string& text, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

// The player hands out a new C string that must be freed here once it is copied. A null one
// becomes empty text, so callers test for empty only.
std::string textOf(ClassicPlayer& player, ScriptAtom value)
{
    char* text = player.atomToNewCString(value);
    std::string out = text ? text : "";
    Krgc::systemFreeIfSet(text);
    return out;
}

ScriptObjectHandle* handleOf(ScriptObject* object)
{
    return object ? object->getHandle() : nullptr;
}

// Null when there is no handle or it no longer yields an object. Messages and results arrive later
// than the call that set them up, so each user has to test for that.
ScriptObject* objectOf(ScriptObjectHandle* handle)
{
    return handle ? handle->getObject(true) : nullptr;
}

// One value read by the classic reader: its marker (-1 when the bytes did
// not read) and the value.
struct ReadValue {
    int marker = -1;
    RCScriptAtom value;
    // Both string markers count, so a text stored in the long form passes wherever a text is
    // expected.
    bool isString() const
    {
        return marker == WKScriptVariableParser::kMarkerString || marker == WKScriptVariableParser::kMarkerLongString;
    }
};

// Reads the next value into out (its marker -1 when nothing read).
ReadValue& readValue(WKScriptVariableParser& reader, ReadValue& out)
{
    // The header parser reads into the same ReadValue several times. Without this reset a failed
    // read would leave the former marker standing and the old value would pass for a new one.
    out.marker = -1;
    out.value = ScriptAtom::undefined();
    if (reader.remaining() == 0)
        return out;
    SerializedVariable v;
    const int marker = reader.serializeAtom(&v, false);
    if (reader.error())
        return out;
    out.marker = marker;
    out.value = v.value;
    return out;
}

// The writer wants a pointer to a counted atom that it may reset, so a local one is given to it.
void writeAtom(WKScriptVariableParser& writer, ScriptAtom value)
{
    RCScriptAtom held;
    held = value;
    writer.serializeAtomAndReset(&held, true);
}

void writeText(WKScriptVariableParser& writer, ClassicPlayer& player, const std::string& text)
{
    RCScriptAtom held;
    held.setCString(&player, text.c_str(), player.currentVersion());
    writer.serializeAtomAndReset(&held, true);
}

void writeNumber(WKScriptVariableParser& writer, ClassicPlayer& player, double value)
{
    RCScriptAtom held;
    held.setDouble(value, &player);
    writer.serializeAtomAndReset(&held, true);
}

// Runs the queued actions of a call that asked for them, then takes its
// result off the stack.
ScriptAtom finishCall(ClassicPlayer& player, bool runActions)
{
    // The actions run while the result is still on the stack; the pop comes last and happens even
    // when no actions were asked for, which keeps the stack level.
    if (runActions)
        player.doActions(1);
    return player.popResult();
}

// The live native records, so that a player that goes can make its records
// forget it (their objects may be freed after the player, by its
// collector's last sweep). Players on several threads share it.
struct LiveRecords {
    std::mutex mutex;
    std::set<ClassicLocalConnectionRecord*> records;
};

LiveRecords& liveRecords()
{
    // Never deleted, so no static destructor can take the set away from records that are released
    // late in the process. The language makes this first initialisation safe between threads.
    static LiveRecords* instance = new LiveRecords;
    return *instance;
}

ClassicLocalConnectionRecord* recordOf(ScriptObject* object)
{
    const ScriptObjectInfo* info = object->info();
    // The destructor pointer serves as the type tag. Other native classes keep their own data in
    // the same field, and the cast below is valid only for data that the construct call stored.
    if (!info || info->nativeDestructor != &releaseClassicLocalConnection || !info->nativeData)
        return nullptr;
    return reinterpret_cast<ClassicLocalConnectionRecord*>(info->nativeData);
}

// The superdomain form of a host text: "http://" in front, reduced.
std::string superdomainOf(LocalConnectionPlayerServices& player, const std::string& domain)
{
    ZinthString text(("http://" + domain).c_str());
    player.localConnectionSecurity().urlToDomain(text, false);
    return text.buffer() ? text.buffer() : "";
}

}  // namespace

// ---- The connection and the message item

LocalConnectionAvmMinus::LocalConnectionAvmMinus(LocalConnectionPlayerServices* player, ScriptObject* owner,
                                                 std::string name)
    : LocalConnection(player->localConnectionCollector())
    , m_player(player)
    , m_handle(handleOf(owner))
    , m_name(std::move(name))
{
    // The sandbox type comes from the owner's player context. With no owner or no context it is
    // remote, the same default the access check takes for a receiver.
    SecurityContext* effective = owner ? owner->getPlayerSecurityContext() : nullptr;
    setSandboxType(effective ? effective->sandboxType() : kSandboxRemote);
}

ScriptObject* LocalConnectionAvmMinus::ownerObject() const
{
    return objectOf(m_handle);
}

const void* LocalConnectionAvmMinus::owner()
{
    return ownerObject();
}

char LocalConnectionAvmMinus::versionChar()
{
    return lcd::kClassicVersionChar;
}

// The object's own context, which is the one entered while its script runs. Sandbox and domain
// decisions use the player context from effectiveSecurityContext instead.
SecurityContext* LocalConnectionAvmMinus::ownerSecurityContext()
{
    ScriptObject* object = ownerObject();
    return object ? object->securityContext() : nullptr;
}

SecurityContext* LocalConnectionAvmMinus::effectiveSecurityContext()
{
    ScriptObject* object = ownerObject();
    return object ? object->getPlayerSecurityContext() : nullptr;
}

// Drops the message without a word when the owner is gone, the header does not parse or access is
// refused; only the access check may leave something in the notice.
void LocalConnectionAvmMinus::deliverMessage(const uint8_t* bytes, uint32_t length, LocalConnectionNotice* notice)
{
    ScriptObject* object = ownerObject();
    if (!object)
        return;
    ClassicPlayer& classic = m_player->localConnectionClassicPlayer();
    // The scope lasts to the end of the function, so the owner's access handler and the called
    // method both run in the owner's context. It has to be entered before the access check, which
    // already runs script.
    SecurityContextScope scope(m_player->localConnectionSecurity());
    if (SecurityContext* own = object->securityContext())
        scope.enter(own);
    LocalConnectionHeader header;
    // Zero can only mean a bad header, as a good one holds at least three texts. Otherwise it is
    // the offset at which the arguments begin.
    const uint32_t headerLength = parseLocalConnectionHeader(classic, bytes, length, &header);
    if (!headerLength)
        return;
    if (!checkLocalConnectionAccess(this, header, notice, object->getPlayerSecurityContext()))
        return;
    invokeLocalConnectionMethod(classic, object, header.method, bytes + headerLength, length - headerLength);
}

MsgQueueItemAvmMinus::MsgQueueItemAvmMinus(LocalConnectionManager* manager, ScriptObject* sender,
                                           const WKScriptVariableParser& writer, int32_t builtFor, bool* queued)
    : MsgQueueItem(manager->player()->localConnectionCollector(), builtFor,
                   sender ? sender->getPlayerSecurityContext() : nullptr)
    , m_player(manager->player())
    , m_handle(handleOf(sender))
{
    *queued = false;
    // A message of exactly the maximum length still goes. A longer one is left out of the queue
    // with queued false, and the caller then has to delete the item.
    if (writer.length() > lcd::kMaxMessageLength)
        return;
    // The bytes are copied because the writer is a local of the sending call and is gone when the
    // message is delivered. Enqueueing comes last, so the manager gets a finished item.
    m_length = writer.length();
    m_bytes.assign(writer.buffer(), writer.buffer() + m_length);
    manager->enqueue(this);
    *queued = true;
}

const void* MsgQueueItemAvmMinus::owner()
{
    return objectOf(m_handle);
}

// Reports the outcome to the sender by calling its onStatus with an object whose level is "status"
// or "error". A sender that has gone in the meantime is skipped.
void MsgQueueItemAvmMinus::onSendResult(bool accepted)
{
    ScriptObject* sender = objectOf(m_handle);
    if (!sender)
        return;
    ClassicPlayer& classic = m_player->localConnectionClassicPlayer();
    SecurityContextScope scope(m_player->localConnectionSecurity());
    if (SecurityContext* own = sender->securityContext())
        scope.enter(own);
    ScriptObject* info = classic.newScriptObject(0);
    // Holds a reference to the new object while its class and property are set and the call runs,
    // so it does not hang on the raw pointer alone.
    RCScriptAtom keep;
    keep = ScriptAtom::object(info);
    classic.setObjectClassByCString(info, "Object", false);
    info->setStringByCString("level", accepted ? "status" : "error");
    classic.pushArgument(ScriptAtom::object(info));
    finishCall(classic, classic.callMethodByName(sender, "onStatus", 1));
}

// ---- Domains

bool localConnectionDomain(LocalConnectionPlayerServices& player, SecurityContext* context, bool exact,
                           std::string* out)
{
    // Cleared before anything can fail. The send ignores the return value and tests the text for
    // empty, so a failure must not leave old text behind.
    out->clear();
    if (!context)
        return false;
    // A name given by the callout wins over the URL. If it declines or gives a null text, the URL
    // decides.
    if (SecurityDecisionCallout* callout = context->decisionCallout()) {
        ZinthString naming;
        if (callout->storageDomainName(context, naming) && naming.buffer()) {
            *out = naming.buffer();
            return true;
        }
    }
    // Every file URL shares this one name, and the access check compares the sender's domain with
    // the same word to recognise a local sender.
    if (context->url().m_protocol == UrlResolution::kProtocolFile) {
        *out = "localhost";
        return true;
    }
    // With exact false the host is reduced to its superdomain; with true it is kept as the exact
    // domain.
    ZinthString text(context->urlText());
    player.localConnectionSecurity().urlToDomain(text, exact);
    if (!text.buffer())
        return false;
    *out = text.buffer();
    return true;
}

// ---- The header and the access check

uint32_t parseLocalConnectionHeader(ClassicPlayer& player, const uint8_t* bytes, uint32_t length,
                                    LocalConnectionHeader* header)
{
    // The header has no version field: the type of each next value tells the form. Target, domain,
    // method is form 6; two booleans before the method make 7; sandbox type and content version
    // after them make 8; one more number makes 9. On a return of zero the header may be partly
    // filled and must not be used.
    WKScriptVariableParser reader(bytes, length, &player, false);
    ReadValue target;
    readValue(reader, target);
    // The target only has to be a text here; its value is not kept, as the connection has already
    // been chosen.
    if (!target.isString())
        return 0;
    ReadValue domain;
    readValue(reader, domain);
    if (!domain.isString())
        return 0;
    header->senderDomain = textOf(player, domain.value.atom());
    ReadValue next;
    readValue(reader, next);
    header->form = 6;
    // A text in third place is already the method and ends a form 6 header. Anything else has to
    // be the first of two booleans.
    if (!next.isString()) {
        if (next.marker != WKScriptVariableParser::kMarkerBoolean)
            return 0;
        header->strict = player.atomToBoolean(next.value.atom());
        ReadValue https;
        readValue(reader, https);
        if (https.marker != WKScriptVariableParser::kMarkerBoolean)
            return 0;
        header->https = player.atomToBoolean(https.value.atom());
        readValue(reader, next);
        header->form = 7;
    }
    if (!next.isString()) {
        header->form = 8;
        if (next.marker != WKScriptVariableParser::kMarkerNumber)
            return 0;
        header->sandboxType = ClassicPlayer::doubleToInt32(player.atomToNumber(next.value.atom(), false));
        // The domain prefix overrides the number that was sent, so such a sender counts as an
        // application whatever type it wrote.
        if (startsWithIgnoringCase(header->senderDomain, "app#"))
            header->sandboxType = kSandboxApplication;
        ReadValue version;
        readValue(reader, version);
        if (version.marker != WKScriptVariableParser::kMarkerNumber)
            return 0;
        header->contentVersion = ClassicPlayer::doubleToInt32(player.atomToNumber(version.value.atom(), false));
        // The send writes a path for this sandbox type alone, so reading one for another type
        // would swallow the method name.
        if (header->sandboxType == kSandboxLocalWithFile) {
            ReadValue path;
            readValue(reader, path);
            if (!path.isString())
                return 0;
            header->path = textOf(player, path.value.atom());
        }
        readValue(reader, next);
        if (!next.isString()) {
            if (next.marker != WKScriptVariableParser::kMarkerNumber)
                return 0;
            header->extra = ClassicPlayer::doubleToInt32(player.atomToNumber(next.value.atom(), false));
            header->form = 9;
            readValue(reader, next);
            if (!next.isString())
                return 0;
        }
    }
    header->method = textOf(player, next.value.atom());
    // The bytes consumed so far, which is where the first argument starts.
    return reader.position();
}

bool checkLocalConnectionAccess(LocalConnectionAvmMinus* connection, LocalConnectionHeader& header,
                                LocalConnectionNotice* notice, SecurityContext* receiver)
{
    LocalConnectionPlayerServices& player = *connection->player();
    ClassicPlayer& classic = player.localConnectionClassicPlayer();
    ScriptObject* owner = connection->ownerObject();
    if (!owner)
        return false;
    // Taken before the domain may be rewritten below, since "localhost" is a fixed word and not a
    // host to reduce.
    const bool local = header.senderDomain == "localhost";
    const char* handler = "allowDomain";
    bool exact = true;
    bool insecure = false;
    // Neither side asks for strict domains, so superdomains are compared. A form 6 sender has
    // already written its superdomain; later forms carry the exact domain and are reduced here to
    // match. This is the only case that clears exact.
    if (!header.strict && receiver && !receiver->usesStrictDomains()) {
        if (header.form > 6 && !local)
            header.senderDomain = superdomainOf(player, header.senderDomain);
        exact = false;
    } else if (receiver && !startsWithIgnoringCase(receiver->urlText(), "https:")) {
        // allowDomain, exact.
    } else if (header.https) {
        // allowDomain, exact.
    } else if (receiver && receiver->contentVersion() < 8 && local) {
        // allowDomain, exact.
    } else if (receiver && !receiver->usesStrictDomains()) {
        // An https receiver without strict domains faces a strict sender that did not come over
        // https. It is still asked through allowDomain, but without that handler the default below
        // refuses.
        insecure = true;
    } else {
        // Also a receiver without a context facing a sender that did not
        // come over https: the strictest handler.
        handler = "allowInsecureDomain";
        insecure = true;
    }

    RCScriptAtom domain;
    domain.setCString(&classic, header.senderDomain.c_str(), classic.currentVersion());
    classic.pushArgument(domain.atom());
    // False when no handler was run; the default rules after this block then decide instead of the
    // script.
    const bool called = classic.callMethodByName(owner, handler, 1);
    const int32_t receiverType = receiver ? receiver->sandboxType() : kSandboxRemote;
    if (called) {
        const bool allowed = classic.atomToBoolean(finishCall(classic, true));
        // A refusal by the handler is final. Its consent is final only for forms 6 and 7, which
        // carry no sandbox type; later forms must still pass the sandbox rules below.
        if (!allowed || header.form < 8)
            return allowed;
        const int32_t s = header.sandboxType;
        // File access and network access may not be joined, in either direction, even with the
        // handler's consent.
        if ((s == kSandboxLocalWithFile && receiverType == kSandboxLocalWithNetwork)
            || (s == kSandboxLocalWithNetwork && receiverType == kSandboxLocalWithFile))
            return false;
        if (s == kSandboxLocalWithFile && receiverType == kSandboxRemote) {
            notice->present = 1;
            notice->localPath = header.path;
            const UrlResolution& url = receiver->url();
            const char* part = url.m_host.buffer() && *url.m_host.buffer() ? url.m_host.buffer() : url.m_path.buffer();
            notice->remotePath = part ? part : "";
            notice->receiverType = kSandboxRemote;
            notice->localVersion = header.contentVersion;
            notice->remoteVersion = receiver->contentVersion();
            return false;
        }
        // The mirrored case. The notice is arranged by local and remote side, not by sender and
        // receiver: here the receiver is the local side, so its URL and version fill the local
        // fields and the header fills the remote ones.
        if (s == kSandboxRemote && receiverType == kSandboxLocalWithFile) {
            notice->present = 1;
            notice->localPath = receiver->urlText();
            notice->remotePath = header.senderDomain;
            notice->receiverType = kSandboxLocalWithFile;
            notice->localVersion = receiver->contentVersion();
            notice->remoteVersion = header.contentVersion;
            return false;
        }
        return true;
    }
    // The call leaves a result slot even when no handler ran, so it is popped to keep the stack
    // level.
    classic.popResult();
    int32_t senderType = header.sandboxType;
    // Old forms do not say their sandbox type. "localhost" is accepted at once and any other
    // domain is treated as remote.
    if (header.form < 8) {
        if (local)
            return true;
        senderType = kSandboxRemote;
    }
    // With no handler, a less secure sender is refused. So is form 6 under exact comparison,
    // because its domain is only a superdomain and cannot prove an exact match.
    if (insecure || (exact && header.form == 6))
        return false;
    if (header.form >= 8 && senderType == kSandboxLocalTrusted)
        return true;
    // From here both sides must share a sandbox type. Equal local types are enough; two remote
    // sides must also have the same domain.
    if (senderType != receiverType)
        return false;
    if (senderType != kSandboxRemote)
        return true;
    std::string own;
    // The receiver's domain is formed with the same exactness as the header's, so exact meets
    // exact and superdomain meets superdomain. Letter case is ignored.
    return localConnectionDomain(player, receiver, exact, &own)
           && strcasecmp(own.c_str(), header.senderDomain.c_str()) == 0;
}

void invokeLocalConnectionMethod(ClassicPlayer& player, ScriptObject* owner, const std::string& method,
                                 const uint8_t* bytes, uint32_t length)
{
    // The arguments arrive last first, so pushing them as they are read leaves the first argument
    // on top of the stack.
    WKScriptVariableParser reader(bytes, length, &player, false);
    int argc = 0;
    while (reader.remaining() > 0) {
        ReadValue value;
        readValue(reader, value);
        // Values already pushed are taken off again: if the third one fails, argc is 2 and two
        // pops restore the stack.
        if (value.marker < 0) {
            // An argument that does not read refuses the whole call.
            for (; argc > 0; --argc)
                player.popResult();
            return;
        }
        player.pushArgument(value.value.atom());
        ++argc;
    }
    finishCall(player, player.callFunction(owner, player.internName(method.c_str()), nullptr, argc, false));
}

// ---- The natives

namespace {

bool connect(LocalConnectionPlayerServices& player, ScriptObject* object, ClassicLocalConnectionRecord* record,
             NativeCallInfo* call)
{
    ClassicPlayer& classic = player.localConnectionClassicPlayer();
    if (call->argc < 1 || player.localConnectionNetworking() == classiclc::kNetworkingNone)
        return false;
    // No conversion is made: a number or object as the name fails instead of being turned into
    // text.
    if (!call->argv[0].isStringType())
        return false;
    const std::string name = textOf(classic, call->argv[0]);
    // The colon divides domain from name in the full name, so a script cannot register under a
    // domain of its own choosing.
    if (name.empty() || name.find(':') != std::string::npos)
        return false;
    std::string full = name;
    // On superdomain example.com, "chat" is registered as "example.com:chat". A name with a
    // leading underscore stays bare and is the same for senders of every domain.
    if (name[0] != '_') {
        std::string domain;
        if (!localConnectionDomain(player, object->getPlayerSecurityContext(), false, &domain))
            return false;
        full = domain + ":" + name;
    }
    auto* connection = new LocalConnectionAvmMinus(&player, object, full);
    LocalConnectionManager* manager = getLocalConnectionManager(&player, record->perUser, true);
    // Set even if adding the connection fails, since from now on the per-user choice must not
    // change.
    record->managerUsed = true;
    if (!manager->addConnection(connection))
        return false;
    record->connected = true;
    return true;
}

bool send(LocalConnectionPlayerServices& player, ScriptObject* object, ClassicLocalConnectionRecord* record,
          NativeCallInfo* call)
{
    ClassicPlayer& classic = player.localConnectionClassicPlayer();
    if (call->argc < 2 || player.localConnectionNetworking() == classiclc::kNetworkingNone)
        return false;
    // An argument that is not a string gives an empty text, which the test for empty texts below
    // refuses.
    const bool hasName = call->argv[0].isStringType();
    const bool hasMethod = call->argv[1].isStringType();
    const std::string name = hasName ? textOf(classic, call->argv[0]) : std::string();
    const std::string method = hasMethod ? textOf(classic, call->argv[1]) : std::string();
    SecurityContext* context = object->getPlayerSecurityContext();
    std::string exactDomain;
    std::string superdomain;
    localConnectionDomain(player, context, true, &exactDomain);
    localConnectionDomain(player, context, false, &superdomain);
    // Without a context both flags are true, but such a send ends below because its superdomain is
    // empty.
    const bool strict = context ? context->usesStrictDomains() : true;
    const bool https = context ? startsWithIgnoringCase(context->urlText(), "https:") : true;
    for (const char* reserved : kReservedMethods) {
        if (strcasecmp(method.c_str(), reserved) == 0)
            return false;
    }
    if (name.empty() || method.empty() || superdomain.empty())
        return false;
    // A name with a colon already states its domain and can reach another one; an underscore name
    // has none. A plain name gets the sender's superdomain, just as connect builds it.
    const std::string target =
        name.find(':') != std::string::npos || name[0] == '_' ? name : superdomain + ":" + name;
    LocalConnectionManager* manager = getLocalConnectionManager(&player, record->perUser, true);
    record->managerUsed = true;
    const int32_t senderType = context ? context->sandboxType() : kSandboxRemote;
    const int32_t version = manager->findVersionLocked(target.c_str(), senderType);

    // The version found for the target sets how much header is written. Below 2 it is the
    // superdomain and the method; 2 adds the strict and https flags and switches to the exact
    // domain; 3 adds the sandbox type and content version. The order has to match
    // parseLocalConnectionHeader.
    WKScriptVariableParser writer(&classic, false);
    writeText(writer, classic, target);
    writeText(writer, classic, version < 2 ? superdomain : exactDomain);
    if (version >= 2) {
        writeAtom(writer, ScriptAtom::boolean(strict));
        writeAtom(writer, ScriptAtom::boolean(https));
    }
    if (version >= 3 && context) {
        writeNumber(writer, classic, context->sandboxType());
        writeNumber(writer, classic, context->contentVersion());
        if (context->sandboxType() == kSandboxLocalWithFile) {
            ZinthString path;
            OSXFileManager* files = player.localConnectionSecurity().fileManager();
            // With no file manager the path stays empty but is still written, because the parser
            // demands a text at this place.
            if (files)
                files->urlToPath(context->rootUrl().url(), path, false, true);
            writeText(writer, classic, path.buffer() ? path.buffer() : "");
        }
    }
    if (version >= 4)
        writeNumber(writer, classic, 0);
    writeText(writer, classic, method);
    // Written from last to first, for the receiver's stack. With argc 4 this writes argv[3], then
    // argv[2]; with argc 2 it writes nothing.
    for (uint32_t i = call->argc; i > 2; --i)
        writeAtom(writer, call->argv[i - 1]);
    if (writer.error())
        return false;
    bool queued = false;
    auto* item = new MsgQueueItemAvmMinus(manager, object, writer, version, &queued);
    // The constructor enqueues the item itself. Once queued it is no longer this function's to
    // delete; if not, nobody else holds it.
    if (!queued)
        delete item;
    return queued;
}

}  // namespace

void classicLocalConnectionCall(LocalConnectionPlayerServices& player, NativeCallInfo* call)
{
    ClassicPlayer& classic = player.localConnectionClassicPlayer();
    ScriptObject* object = classic.atomToObject(call->thisAtom);
    if (!object || object->kind() != ScriptObject::kKindPlain)
        return;
    // Plain calls to the constructor do nothing; the record is made only for a real construction.
    if (call->methodIndex == classiclc::kConstruct) {
        if (!call->isConstructor)
            return;
        auto* record = new ClassicLocalConnectionRecord;
        record->player = &player;
        {
            LiveRecords& live = liveRecords();
            std::lock_guard<std::mutex> hold(live.mutex);
            live.records.insert(record);
        }
        object->setNativeDataDestructor(&releaseClassicLocalConnection);
        object->setNativeData(reinterpret_cast<uintptr_t>(record));
        return;
    }
    // An object that was never constructed has no record, and the call ends with its result
    // untouched.
    ClassicLocalConnectionRecord* record = recordOf(object);
    if (!record || call->methodIndex > classiclc::kSetPerUser)
        return;
    switch (call->methodIndex) {
    case classiclc::kConnect:
        call->result = ScriptAtom::boolean(connect(player, object, record, call));
        return;
    case classiclc::kSend:
        call->result = ScriptAtom::boolean(send(player, object, record, call));
        return;
    case classiclc::kClose: {
        LocalConnectionManager* manager = getLocalConnectionManager(&player, record->perUser, true);
        record->managerUsed = true;
        const bool removed = manager->removeConnection(object) != 0;
        // The flag tells the release whether there is a connection to take out, so it falls only
        // when one was really removed.
        if (removed)
            record->connected = false;
        call->result = ScriptAtom::boolean(removed);
        return;
    }
    case classiclc::kDomain: {
        SecurityContext* context = object->getPlayerSecurityContext();
        std::string domain;
        // A context with strict domains reports its exact domain, others their superdomain.
        const bool found = localConnectionDomain(player, context, !context || context->usesStrictDomains(), &domain);
        call->result.setCString(&classic, found ? domain.c_str() : nullptr, classic.currentVersion());
        return;
    }
    case classiclc::kGetPerUser:
        call->result = ScriptAtom::boolean(record->perUser);
        return;
    case classiclc::kSetPerUser: {
        if (call->argc < 1)
            return;
        const bool value = classic.atomToBoolean(call->argv[0]);
        if (value == record->perUser)
            return;
        // The per-user value selects the manager on each lookup. Changing it after the first use
        // would make close and release search a different manager from the one that holds the
        // connection, so the change is only logged and dropped.
        if (record->managerUsed)
            player.logLocalConnectionDiagnostic(classiclc::kPerUserChangeMessage);
        else
            record->perUser = value;
        return;
    }
    default:
        return;
    }
}

void classicLocalConnectionNative(NativeCallInfo* call)
{
    // A player that does not offer the local connection services makes the native do nothing.
    auto* player = dynamic_cast<LocalConnectionPlayerServices*>(call->player);
    if (player)
        classicLocalConnectionCall(*player, call);
}

void releaseClassicLocalConnection(ScriptObject* object, uintptr_t nativeData)
{
    auto* record = reinterpret_cast<ClassicLocalConnectionRecord*>(nativeData);
    if (!record)
        return;
    {
        // The record leaves the set before it is deleted, so the forgetting loop cannot meet a
        // freed one. This lock ends with the block and is not held while the manager's lock is
        // taken.
        LiveRecords& live = liveRecords();
        std::lock_guard<std::mutex> hold(live.mutex);
        live.records.erase(record);
    }
    // A forgotten player is null here, and then the manager is not touched at all; only the record
    // is freed.
    if (record->player && record->connected) {
        LocalConnectionManager* manager = getLocalConnectionManager(record->player, record->perUser, false);
        if (manager && manager->lock()) {
            manager->removeConnection(object);
            manager->purgeDeadConnections();
            manager->unlock();
        }
    }
    record->player = nullptr;
    delete record;
}

// To be called while the player goes. The records stay in the set and belong to their objects;
// losing the player pointer just makes their later release skip the manager.
void forgetClassicLocalConnectionPlayer(LocalConnectionPlayerServices* player)
{
    LiveRecords& live = liveRecords();
    std::lock_guard<std::mutex> hold(live.mutex);
    for (ClassicLocalConnectionRecord* record : live.records) {
        if (record->player == player)
            record->player = nullptr;
    }
}
