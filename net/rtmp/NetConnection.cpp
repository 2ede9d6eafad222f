#include "net/rtmp/NetConnection.h"

#include "net/rtmp/ChunkWire.h"
#include "net/rtmp/FAPPacket.h"
#include "net/rtmp/NetConnectionEvent.h"
#include "net/rtmp/NetConnectionIO.h"
#include "net/rtmp/NetConnectionUri.h"
#include "net/rtmp/NetworkTimer.h"
#include "net/rtmp/OwnedText.h"
#include "net/rtmp/ResponseObject.h"
#include "net/rtmp/RtmpPinList.h"
#include "net/rtmp/RtmpPlayerServices.h"
#include "net/rtmp/RtmpStreamServices.h"
#include "net/rtmp/RTMFPInterface.h"
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/classic/serialize/WKScriptVariableParser.h"
#include "player/foundation/platform/ThreadUtilities.h"
#include "player/foundation/platform/WKMessage.h"
#include "player/security/SecurityContext.h"
#include "vm/core/ElapsedClock.h"
#include "vm/gc/SystemAlloc.h"

#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

namespace {

// The writer-side weight and source value of a connection's channel.
constexpr uint32_t kControlChannelWeight = 10;
constexpr int32_t kControlChannelValue = 2;
// The connect command's announced capabilities and codecs.
constexpr double kCapabilities = 232;
constexpr double kAudioCodecs = 2167;
constexpr double kVideoCodecs = 124;
constexpr double kVideoFunction = 1;

NetConnection::ScriptHooks& scriptHooks()
{
    static NetConnection::ScriptHooks hooks;
    return hooks;
}

NetConnection::ClockFunction& shutdownClock()
{
    static NetConnection::ClockFunction clock = &getElapsedMilliseconds;
    return clock;
}

NetConnection::SleepFunction& shutdownSleep()
{
    static NetConnection::SleepFunction sleep = &sleepMilliseconds;
    return sleep;
}

bool beginsWithFile(const char* text)
{
    return text && strncasecmp(text, "file:", 5) == 0;
}

ScriptAtom textAtom(ClassicPlayer& classic, const char* text)
{
    ScriptAtom value;
    value.setCString(&classic, text ? text : "", classic.currentVersion());
    return value;
}

// Whether the object has the property (on itself or a prototype).
bool hasProperty(ScriptObject* object, const char* name)
{
    return object && object->findVariableByCString(name) != nullptr;
}

}  // namespace

bool hasCallableMethod(ScriptObject* object, const char* name)
{
    ScriptVariable* record = object ? object->findVariableByCString(name) : nullptr;
    if (!record)
        return false;
    const ScriptAtom value = record->m_value.atom();
    return value.isObject() && value.objectValue()->isCallable();
}

// ---- Construction and teardown

NetConnection::NetConnection(RtmpPlayerServices* owner)
    : Krgc::GCRoot(owner->rtmpCollector(), nullptr, 0)
    , player(owner)
{
    // The root covers every field from player on, not scriptObject: the
    // classic object's collection is how an abandoned connection learns
    // that script let it go (onScriptObjectCollected), which could never
    // happen while the connection's own root held the object.
    const auto* first = reinterpret_cast<const char*>(&player);
    setRange(first, static_cast<size_t>(reinterpret_cast<const char*>(this + 1) - first));
    creatorContext = player->rtmpExecutingContext();
    io = new NetConnectionIO(this);
    controlChannel.connection = this;
    controlChannel.limit = kControlIncomingLimit;
    controlChannel.dropCount = 1;
    if (io->writer().addChannel(controlChannel.chunkChannel, kControlChannelWeight, kControlChannelValue))
        controlChannel.ownsChunkChannel = false;
}

NetConnection::~NetConnection() noexcept(false)
{
    teardown();
}

void NetConnection::teardown()
{
    if (tornDown)
        return;
    tornDown = 1;
    NetConnectionIO* transport = io;
    rtmpwire::SectionScope dispatch(transport->dispatchLock());
    if (controlChannel.chunkChannel && !controlChannel.ownsChunkChannel) {
        transport->writer().closeChannel(controlChannel.chunkChannel);
        controlChannel.chunkChannel = nullptr;
        controlChannel.ownsChunkChannel = true;
    }
    if (scriptObject) {
        scriptObject->setNativeData(0);
        scriptObject->setNativeDataDestructor(nullptr);
        if (keepsStreamsOnClose())
            scriptObject = nullptr;
    }
    unlinkConnection(&player->netConnectionList(), this);
    player->forgetSharedObjectConnection(this);
    while (FAPPacket* packet = remotingPackets) {
        remotingPackets = packet->nextPacket;
        delete packet;
    }
    clearStatusCodes();
    destroyStreams();
    clearEvents();
    // No peer groups are made without a peer-to-peer session.
    groups = nullptr;
    if (RTMFPInterface* session = transport->peerSession())
        session->forgetChannel(&controlChannel);
    clearPendingCalls(&pendingCalls);
    transport->retire(*player);
    transport->clearConnection();
    io = nullptr;
    creatorContext = nullptr;
    if (connectGate != 0 && connectGate != kGateClosed)
        deleteMessage(reinterpret_cast<WKMessage*>(connectGate));
    connectGate = 0;
}

void NetConnection::destroyStreams()
{
    for (;;) {
        RtmpStreamServices* stream;
        {
            rtmpwire::SectionScope hold(streamsLock);
            stream = streams;
            if (stream)
                streams = stream->nextStream;
        }
        if (!stream)
            return;
        stream->nextStream = nullptr;
        delete stream;
    }
}

void NetConnection::clearEvents()
{
    rtmpwire::SectionScope hold(eventsLock);
    while (NetConnectionEvent* event = eventsHead) {
        eventsHead = event->next;
        delete event;
    }
    eventsTail = nullptr;
}

// ---- Virtual operations (classic base)

bool NetConnection::callMethod(ScriptObject* target, const char* name, const ScriptAtom* arguments, int count)
{
    if (!target)
        return false;
    ClassicPlayer& classic = player->rtmpClassicPlayer();
    const bool ran = hasCallableMethod(target, name);
    for (int k = count - 1; k >= 0; --k)
        classic.pushArgument(arguments[k]);
    if (classic.callMethodByName(target, name, count))
        classic.doActions(1);
    classic.popResult();
    return ran;
}

bool NetConnection::invokeClientMethod(ScriptObject* target, const char* name, const ScriptAtom* arguments,
                                       int count)
{
    if (!target || !name)
        return false;
    ClassicPlayer& classic = player->rtmpClassicPlayer();
    bool ran = false;
    player->inContentScope(target->getPlayerSecurityContext(), [&] {
        const char* slash = strrchr(name, '/');
        if (!slash) {
            ran = hasCallableMethod(target, name);
            for (int k = count - 1; k >= 0; --k)
                classic.pushArgument(arguments[k]);
            if (classic.callMethodByName(target, name, count))
                classic.doActions(1);
            return;
        }
        // A path: the text before the last "/" names the receiver, the
        // whole name the function, both from the root timeline for a name
        // that begins with "/", else from the target.
        ScriptThread* hint = name[0] == '/' ? classic.rootTimeline() : nullptr;
        const std::string receiverPath(name, static_cast<size_t>(slash - name));
        ScriptObject* receiver =
            receiverPath.empty() ? target : classic.resolvePath(target, receiverPath.c_str(), 0, hint);
        ScriptObject* function = classic.resolvePath(target, name, 0, hint);
        if (!receiver || !function)
            return;
        for (int k = count - 1; k >= 0; --k)
            classic.pushArgument(arguments[k]);
        RCScriptAtom method;
        method.setCString(&classic, slash + 1, classic.currentVersion());
        if (classic.callFunction(receiver, method.atom(), function, count, false))
            classic.doActions(1);
        ran = true;
    });
    return ran;
}

bool NetConnection::callResponder(ScriptObject* responder, bool isResult, ScriptAtom value)
{
    if (!responder)
        return false;
    ClassicPlayer& classic = player->rtmpClassicPlayer();
    const char* name = isResult ? "onResult" : "onStatus";
    const bool ran = hasCallableMethod(responder, name);
    classic.pushArgument(value);
    if (classic.callMethodByName(responder, name, 1))
        classic.doActions(1);
    classic.popResult();
    return ran;
}

int32_t NetConnection::encodingForPackets()
{
    return 0;
}

double NetConnection::httpIdleTimeout()
{
    return 0;
}

FAPPacket* NetConnection::createRemotingPacket(const UrlResolution& uri, ScriptObject*)
{
    // The packet delivers to this connection's classic object, whichever
    // it is when a response comes.
    return new FAPPacket(uri.url(), player, this);
}

bool NetConnection::dispatchStatus(const char* code, const char* level, const char* description,
                                   const char* details, ScriptObject* info, const char* const* names,
                                   const ScriptAtom* values, bool wantResult)
{
    if (!scriptObject)
        return false;
    ClassicPlayer& classic = player->rtmpClassicPlayer();
    bool result = false;
    ScriptObject* target = scriptObject;
    player->inContentScope(target->getPlayerSecurityContext(), [&] {
        RCScriptAtom argument;
        bool isError = false;
        if (info) {
            argument.setObject(info);
            ScriptVariable* record = info->findVariableByCString("level");
            if (record) {
                rtmpwire::OwnedText text(classic.atomToNewCString(record->m_value.atom()));
                isError = strcasecmp(text.get(), "error") == 0;
            }
        } else {
            ScriptObject* made = classic.newScriptObject(0);
            if (!made)
                return;
            argument.setObject(made);
            made->setVariableByCString("code", textAtom(classic, code), 0);
            made->setVariableByCString("level", textAtom(classic, level), 0);
            isError = level && strcasecmp(level, "error") == 0;
            for (int k = 0; names && names[k]; ++k)
                made->setVariableByCString(names[k], values[k], 0);
            if (description)
                made->setVariableByCString("description", textAtom(classic, description), 0);
            if (details)
                made->setVariableByCString("details", textAtom(classic, details), 0);
        }
        classic.pushArgument(argument.atom());
        bool queued = false;
        if (hasCallableMethod(target, "onStatus")) {
            queued = classic.callMethodByName(target, "onStatus", 1);
        } else if (isError) {
            // An error nobody handles goes to "System".
            ScriptObject* system = systemObject(player);
            if (hasCallableMethod(system, "onStatus")) {
                classic.popResult();
                classic.pushArgument(argument.atom());
                queued = classic.callMethodByName(system, "onStatus", 1);
            }
        }
        if (queued)
            classic.doActions(1);
        const ScriptAtom top = classic.popResult();
        result = wantResult && top.typeCode() == ScriptAtom::kTypeBoolean && top.boolValue();
    });
    return result;
}

tolvane::ScriptObject* NetConnection::scriptInstance()
{
    return nullptr;
}

void NetConnection::detachScriptObject()
{
    if (keepsStreamsOnClose() && scriptObject) {
        scriptObject->setNativeData(0);
        scriptObject->setNativeDataDestructor(nullptr);
    }
    scriptObject = nullptr;
}

int32_t NetConnection::objectEncoding()
{
    return 0;
}

// ---- State

bool NetConnection::isConnected()
{
    if (!scriptObject)
        return false;
    ScriptVariable* record = scriptObject->findVariableByCString("isConnected");
    if (!record)
        return false;
    const ScriptAtom value = record->m_value.atom();
    return value.typeCode() == ScriptAtom::kTypeBoolean && value.boolValue();
}

bool NetConnection::keepsStreamsOnClose() const
{
    return !isLocal && (serverCapabilities & kKeepsStreamsCapability) != 0;
}

void NetConnection::setConnectGate(intptr_t value)
{
    intptr_t replaced;
    {
        rtmpwire::SectionScope hold(gateLock);
        replaced = connectGate;
        connectGate = value;
    }
    // A connect command still waiting at the gate (a server that answers
    // before the command went out) is the gate's to free.
    if (replaced != 0 && replaced != kGateClosed && replaced != value)
        deleteMessage(reinterpret_cast<WKMessage*>(replaced));
    if (io) {
        io->signalSend();
        if (RTMFPInterface* session = io->peerSession())
            session->wakeNetworkThread();
    }
}

intptr_t NetConnection::takeConnectGate()
{
    rtmpwire::SectionScope hold(gateLock);
    const intptr_t value = connectGate;
    if (value != 0 && value != kGateClosed)
        connectGate = kGateClosed;
    return value;
}

void NetConnection::postStatusCode(const char* code)
{
    auto* node = new NetConnectionStatusCode;
    node->code = code ? code : "";
    rtmpwire::SectionScope hold(statusCodesLock);
    NetConnectionStatusCode** link = &statusCodes;
    while (*link)
        link = &(*link)->next;
    *link = node;
}

void NetConnection::clearStatusCodes()
{
    rtmpwire::SectionScope hold(statusCodesLock);
    while (NetConnectionStatusCode* node = statusCodes) {
        statusCodes = node->next;
        delete node;
    }
}

void NetConnection::addStream(RtmpStreamServices* stream)
{
    rtmpwire::SectionScope hold(streamsLock);
    stream->nextStream = streams;
    streams = stream;
}

void NetConnection::addGroup(void*)
{
    // Peer groups need a peer-to-peer session, which no transport makes
    // yet: the group list stays empty.
}

// ---- Player-wide

void NetConnection::setShutdownClock(ClockFunction clock, SleepFunction sleep)
{
    shutdownClock() = clock ? clock : &getElapsedMilliseconds;
    shutdownSleep() = sleep ? sleep : &sleepMilliseconds;
}

void NetConnection::installScriptHooks(const ScriptHooks& hooks)
{
    scriptHooks() = hooks;
}

void NetConnection::closeAllAndWait(NetConnection** list)
{
    NetConnection* taken = *list;
    *list = nullptr;
    int count = 0;
    for (NetConnection* c = taken; c; c = c->next) {
        c->destroyStreams();
        c->groups = nullptr;
        if (c->io)
            c->io->close(true);
        ++count;
    }
    const int start = shutdownClock()();
    const int64_t deadline = static_cast<int64_t>(start) + static_cast<int64_t>(kShutdownWaitPerConnectionMs) * count;
    while (taken) {
        for (NetConnection** link = &taken; *link;) {
            NetConnection* c = *link;
            if (!c->io || c->io->threadsFinished()) {
                *link = c->next;
                c->next = nullptr;
                delete c;
            } else {
                link = &c->next;
            }
        }
        if (!taken)
            break;
        shutdownSleep()(kShutdownStepMs);
        if (shutdownClock()() >= deadline)
            break;
    }
}

void NetConnection::closeConnectionsOfContent(NetConnection* list, uint32_t key)
{
    const NetConnection::ScriptHooks& hooks = scriptHooks();
    if (!hooks.closeIfContentMatches)
        return;
    for (NetConnection* c = list; c;) {
        NetConnection* next = c->next;
        if (c->scriptInstance() && hooks.closeIfContentMatches(c, key)) {
            if (c->streams)
                c->streams->close();
        }
        c = next;
    }
}

// ---- The connect sequence

NetConnection* NetConnection::ofScriptObject(ScriptObject* object)
{
    if (!object || !object->info())
        return nullptr;
    return reinterpret_cast<NetConnection*>(object->info()->nativeData);
}

void NetConnection::clearUriProperty(ScriptObject* scriptObject)
{
    if (scriptObject)
        scriptObject->setVariableByCString("uri", ScriptAtom::undefined(), kUriFlags);
}

void NetConnection::notifyConnectResult(NetConnection* connection, bool success)
{
    ScriptObject* object = connection->scriptObject;
    if (!object)
        return;
    if (hasProperty(object, "isConnected"))
        object->setVariableByCString("isConnected", ScriptAtom::boolean(success),
                                     7 | ScriptVariable::kOverrideReadOnly);
    if (connection->inStatusCallback)
        return;
    connection->inStatusCallback = true;
    if (success)
        connection->dispatchStatus("NetConnection.Connect.Success", "status", nullptr, nullptr, nullptr, nullptr,
                                   nullptr, false);
    else
        connection->dispatchStatus("NetConnection.Connect.Failed", "error", nullptr, nullptr, nullptr, nullptr,
                                   nullptr, false);
    connection->inStatusCallback = false;
}

void NetConnection::notifyClosed(NetConnection* connection)
{
    ScriptObject* object = connection->scriptObject;
    if (!object)
        return;
    if (hasProperty(object, "isConnected"))
        object->setVariableByCString("isConnected", ScriptAtom::boolean(false), 7 | ScriptVariable::kOverrideReadOnly);
    if (!connection->inStatusCallback) {
        connection->inStatusCallback = true;
        connection->dispatchStatus("NetConnection.Connect.Closed", "status", nullptr, nullptr, nullptr, nullptr,
                                   nullptr, false);
        connection->inStatusCallback = false;
    }
    if (!connection->keepsStreamsOnClose() && connection->scriptObject) {
        connection->scriptObject->setNativeData(0);
        connection->scriptObject->setNativeDataDestructor(nullptr);
        connection->detachScriptObject();
    }
}

void NetConnection::reportConnectFailedEarly(RtmpPlayerServices* player, tolvane::ScriptObject* scriptInstance,
                                             ScriptObject* scriptObject)
{
    const NetConnection::ScriptHooks& hooks = scriptHooks();
    if (scriptInstance && player->rtmpApiVersion() > kFirstApiRefusingEncrypted - 1 && hooks.raiseConnectFailed) {
        hooks.raiseConnectFailed(scriptInstance);
        return;
    }
    auto* temporary = new NetConnection(player);
    temporary->scriptObject = scriptObject;
    temporary->inStatusCallback = true;
    temporary->dispatchStatus("NetConnection.Connect.Failed", "error", nullptr, nullptr, nullptr, nullptr, nullptr,
                              false);
    // The receiver's native data (an earlier connection) is not this one's.
    temporary->scriptObject = nullptr;
    delete temporary;
}

void NetConnection::addToPlayer(NetConnection* connection)
{
    if (RtmpPinList* pins = connection->player->rtmpPinList())
        pins->pin(connection->scriptObject);
    NetConnection*& head = connection->player->netConnectionList();
    connection->next = head;
    head = connection;
}

void NetConnection::onScriptObjectCollected(ScriptObject* scriptObject, uintptr_t data)
{
    auto* connection = reinterpret_cast<NetConnection*>(data);
    if (!connection)
        return;
    if (connection->isLocal) {
        for (RtmpStreamServices* stream = connection->streams; stream; stream = stream->nextStream)
            stream->close();
    }
    if (connection->io)
        connection->io->close(true);
    connection->detachScriptObject();
    if (scriptObject) {
        scriptObject->setNativeData(0);
        scriptObject->setNativeDataDestructor(nullptr);
    }
}

bool NetConnection::startTransport(NetConnection* connection, const char* host, int32_t port, int32_t protocol)
{
    if (connection->isRemoting || connection->isLocal)
        return true;
    return connection->io->startConnect(host, port, protocol);
}

WKMessage* NetConnection::buildConnectCommand(NetConnection* connection, NativeCallInfo* call, const char* uriText,
                                              const char* app, bool zpad, int32_t, uint32_t uriArgument)
{
    RtmpPlayerServices* player = connection->player;
    ClassicPlayer& classic = player->rtmpClassicPlayer();
    std::unique_ptr<WKScriptVariableParser> writer = player->newRtmpCommandWriter(connection->scriptInstance());
    if (!writer)
        return nullptr;
    RCScriptAtom value;
    value.setCString(&classic, "connect", classic.currentVersion());
    writer->serializeAtomAndReset(&value, false);
    value.setDouble(connection->nextTransactionId, &classic);
    writer->serializeAtomAndReset(&value, false);

    ScriptObject* command = classic.newScriptObject(0);
    if (!command)
        return nullptr;
    RCScriptAtom held;
    held.setObject(command);
    command->setVariableByCString("app", textAtom(classic, app), 0);
    ZinthString version;
    player->rtmpPlayerVersion(&version);
    command->setVariableByCString("zinthVer", textAtom(classic, version.buffer()), 0);
    SecurityContext* context = connection->scriptObject ? connection->scriptObject->getPlayerSecurityContext() : nullptr;
    const char* swfUrl = context ? context->urlText() : nullptr;
    command->setVariableByCString("swfUrl", swfUrl && !beginsWithFile(swfUrl) ? textAtom(classic, swfUrl)
                                                                              : ScriptAtom::undefined(),
                                  0);
    command->setVariableByCString("tcUrl", textAtom(classic, uriText), 0);
    command->setVariableByCString("zpad", ScriptAtom::boolean(zpad), 0);
    RCScriptAtom number;
    number.setDouble(kCapabilities, &classic);
    command->setVariableByCString("capabilities", number.atom(), 0);
    number.setDouble(kAudioCodecs, &classic);
    command->setVariableByCString("audioCodecs", number.atom(), 0);
    number.setDouble(kVideoCodecs, &classic);
    command->setVariableByCString("videoCodecs", number.atom(), 0);
    number.setDouble(kVideoFunction, &classic);
    command->setVariableByCString("videoFunction", number.atom(), 0);
    ZinthString page;
    const bool hasPage = player->rtmpPageUrl(&page) && !beginsWithFile(page.buffer());
    command->setVariableByCString("pageUrl", hasPage ? textAtom(classic, page.buffer()) : ScriptAtom::undefined(),
                                  0);
    if (connection->scriptInstance()) {
        number.setDouble(connection->objectEncoding(), &classic);
        command->setVariableByCString("objectEncoding", number.atom(), 0);
    }
    writer->serializeAtomAndReset(&held, false);
    // The connect arguments are AMF0 whatever the instance's encoding: the
    // script API's writer is made for encoding 0 by its owner while the
    // connection connects.
    for (uint32_t k = uriArgument + 1; k < call->argc; ++k) {
        RCScriptAtom argument;
        argument = call->argv[k];
        writer->serializeAtomAndReset(&argument, false);
        if (writer->length() > RtmpStreamChannel::kLargestPayload)
            return nullptr;
    }
    if (writer->error())
        return nullptr;
    // A command longer than its 24-bit size field is not sent at all.
    return buildRtmpMessage(&connection->controlChannel, 20, writer->buffer(), writer->length(),
                            getNetworkTimer(connection));
}

namespace {

// The connect of methods 0 and 300 on a receiver.
void connectNative(RtmpPlayerServices* player, NativeCallInfo* call, ScriptObject* receiver, bool fromScript)
{
    ClassicPlayer& classic = player->rtmpClassicPlayer();
    const NetConnection::ScriptHooks& hooks = scriptHooks();
    tolvane::ScriptObject* instance = nullptr;
    uint32_t uriArgument = 0;
    if (fromScript) {
        if (call->argc < 2)
            return;
        ScriptObject* bridge = call->argv[0].isObject() ? call->argv[0].objectValue() : nullptr;
        if (!bridge)
            return;
        if (bridge->kind() != NetConnection::kKindBridge) {
            player->rtmpRequestQuit();
            return;
        }
        instance = hooks.instanceOfBridge ? hooks.instanceOfBridge(bridge) : nullptr;
        uriArgument = 1;
    } else if (call->argc == 0) {
        return;
    }
    if (NetConnection* existing = NetConnection::ofScriptObject(receiver)) {
        if (existing->inStatusCallback)
            return;
        NetConnection::clearUriProperty(receiver);
        if (existing->scriptObject)
            NetConnection::notifyClosed(existing);
        if (existing->keepsStreamsOnClose()) {
            existing->markCloseRequested();
            existing->detachScriptObject();
        }
        if (existing->io)
            existing->io->close(true);
    }
    call->result = ScriptAtom::boolean(false);
    const ScriptAtom uriAtom = call->argv[uriArgument];
    rtmpwire::OwnedText text(classic.atomToNewCString(uriAtom));
    UrlResolution record;
    record.set(text.get(), nullptr, false);
    receiver->deleteVariable(classic.internName("zpadInfo"));
    receiver->setVariableByCString("uri", textAtom(classic, text.get()), NetConnection::kUriFlags);
    if (!text || !*text) {
        NetConnection::reportConnectFailedEarly(player, instance, receiver);
        return;
    }
    if (player->rtmpApiVersion() >= NetConnection::kFirstApiRefusingEncrypted && !isNotEncryptedRtmpUrl(text.get())) {
        NetConnection::reportConnectFailedEarly(player, instance, receiver);
        return;
    }
    const bool serverless = isServerlessRtmfpUri(text.get());
    const int32_t protocol = netConnectionProtocolOf(text.get());
    const bool isLocal = uriAtom.isUndefined() || uriAtom.isNull();
    const bool isRemoting = protocol == NetConnection::kProtocolNone && !isLocal;
    UrlResolution base;
    if (SecurityContext* context = receiver->getPlayerSecurityContext())
        base = context->rootUrl();
    if (!isLocal && !parseNetConnectionUri(&record, &base) && !serverless) {
        NetConnection::reportConnectFailedEarly(player, instance, receiver);
        return;
    }
    const ZinthString host = record.m_host;
    const std::string path = record.m_path.buffer() ? record.m_path.buffer() : "";
    NetConnection* connection = nullptr;
    if (instance)
        connection = hooks.createForInstance ? hooks.createForInstance(player, instance) : nullptr;
    else
        connection = new NetConnection(player);
    if (!connection)
        return;
    connection->scriptObject = receiver;
    NetConnection::addToPlayer(connection);
    connection->isRemoting = isRemoting;
    connection->isLocal = isLocal;
    if (!isLocal) {
        const bool refused = strncasecmp(text.get(), "asfunction:", 11) == 0
                             || player->rtmpCheckUrlRequest(record.url(), player->rtmpExecutingContext())
                                    != RtmpPlayerServices::kUrlRequestAllowed;
        if (refused) {
            NetConnection::notifyConnectResult(connection, false);
            connection->scriptObject = nullptr;
            delete connection;
            return;
        }
        if (!isRemoting && !serverless) {
            const char* app = path.c_str();
            if (*app == '/')
                ++app;
            WKMessage* viaProxy =
                NetConnection::buildConnectCommand(connection, call, text.get(), app, true, protocol, uriArgument);
            WKMessage* direct = viaProxy ? NetConnection::buildConnectCommand(connection, call, text.get(), app,
                                                                               false, protocol, uriArgument)
                                         : nullptr;
            if (!direct) {
                // Too long for its size field (or out of memory): nothing
                // goes on the wire, and script hears the failure.
                deleteMessage(viaProxy);
                NetConnection::notifyConnectResult(connection, false);
                connection->scriptObject = nullptr;
                delete connection;
                return;
            }
            connection->io->setConnectCommands(viaProxy, direct);
            connection->nextTransactionId += 1;
        }
    }
    const char* transportHost = host.length() ? host.buffer() : text.get();
    NetConnection::startTransport(connection, transportHost, record.m_port, protocol);
    call->result = ScriptAtom::boolean(true);
    receiver->setNativeDataDestructor(&NetConnection::onScriptObjectCollected);
    receiver->setNativeData(reinterpret_cast<uintptr_t>(connection));
    if (isLocal) {
        NetConnection::notifyConnectResult(connection, true);
    } else if (isRemoting) {
        if (FAPPacket* packet = connection->createRemotingPacket(record, receiver))
            registerPacket(connection, packet);
    }
    connection->url = text.get();
    connection->uri = record;
}

}  // namespace

std::unique_ptr<WKScriptVariableParser> NetConnection::beginCommand(NetConnection* connection, bool* amf3)
{
    std::unique_ptr<WKScriptVariableParser> writer =
        connection->player->newRtmpCommandWriter(connection->scriptInstance());
    *amf3 = connection->scriptInstance() && connection->objectEncoding() >= 3;
    if (writer && *amf3)
        writer->writeU8(0);
    return writer;
}

bool NetConnection::sendCommand(NetConnection* connection, WKScriptVariableParser& writer, bool amf3)
{
    if (writer.error() || writer.length() > RtmpStreamChannel::kLargestPayload)
        return false;
    sendRtmpMessage(&connection->controlChannel, amf3 ? 17 : 20, writer.buffer(), writer.length(),
                    getNetworkTimer(connection));
    return true;
}

namespace {

// "call" (method 2) on a remoting connection whose newest packet is open:
// the call goes into that packet with the response URI "/" and, with a
// responder, the new pending call's id; its body is one Array of the
// arguments from index 2 on.
void remotingCallNative(NetConnection* connection, NativeCallInfo* call)
{
    RtmpPlayerServices* player = connection->player;
    ClassicPlayer& classic = player->rtmpClassicPlayer();
    std::string response = "/";
    if (call->argc >= 2 && call->argv[1].isObject()) {
        const int32_t id = connection->nextTransactionId;
        addPendingCall(&connection->pendingCalls,
                       new ResponseObject(player->rtmpCollector(), call->argv[1].objectValue(), id));
        response += std::to_string(id);
        connection->nextTransactionId += 1;
    }
    std::unique_ptr<WKScriptVariableParser> writer = player->newRemotingWriter(connection->scriptInstance());
    ScriptObject* arguments = writer ? classic.newArrayObject(static_cast<int>(call->argc)) : nullptr;
    if (!arguments)
        return;
    RCScriptAtom value;
    value.setObject(arguments);
    for (uint32_t k = 2; k < call->argc; ++k)
        arguments->appendElement(call->argv[k], 0);
    writer->serializeAtomAndReset(&value, false);
    rtmpwire::OwnedText method(classic.atomToNewCString(call->argv[0]));
    if (writer->error() || !method)
        return;
    connection->remotingPackets->addCall(method.get(), response.c_str(), writer->buffer(), writer->length());
}

// "addHeader" (method 3): on a remoting connection whose newest packet is
// open, a string name sets the header to the value written in AMF (with
// the must-understand flag), or removes it when the value is null or
// missing.
void addHeaderNative(NetConnection* connection, NativeCallInfo* call)
{
    FAPPacket* packet = connection ? connection->remotingPackets : nullptr;
    if (!packet || packet->closed || call->argc < 1 || !call->argv[0].isStringType())
        return;
    RtmpPlayerServices* player = connection->player;
    ClassicPlayer& classic = player->rtmpClassicPlayer();
    rtmpwire::OwnedText name(classic.atomToNewCString(call->argv[0]));
    if (!name)
        return;
    const ScriptAtom value = call->argc >= 3 ? call->argv[2] : ScriptAtom::null();
    if (value.isNull()) {
        packet->addHeader(name.get(), false, nullptr, 0);
        return;
    }
    std::unique_ptr<WKScriptVariableParser> writer = player->newRemotingWriter(connection->scriptInstance());
    if (!writer)
        return;
    RCScriptAtom held;
    held = value;
    writer->serializeAtomAndReset(&held, false);
    if (writer->error())
        return;
    const bool mustUnderstand = call->argc >= 2 && classic.atomToBoolean(call->argv[1]);
    packet->addHeader(name.get(), mustUnderstand, writer->buffer(), writer->length());
}

// "call" (method 2) on the RTMP path: the command on stream 0, with a
// pending call when argument 1 is an object.
void callNative(NetConnection* connection, NativeCallInfo* call)
{
    if (!connection || call->argc < 1 || connection->isLocal)
        return;
    if (connection->remotingPackets && !connection->remotingPackets->closed) {
        remotingCallNative(connection, call);
        return;
    }
    RtmpPlayerServices* player = connection->player;
    ClassicPlayer& classic = player->rtmpClassicPlayer();
    bool amf3 = false;
    std::unique_ptr<WKScriptVariableParser> writer = NetConnection::beginCommand(connection, &amf3);
    if (!writer)
        return;
    RCScriptAtom value;
    value = call->argv[0];
    writer->serializeAtomAndReset(&value, false);
    int32_t id = 0;
    if (call->argc >= 2 && call->argv[1].isObject()) {
        id = connection->nextTransactionId;
        connection->nextTransactionId += 1;
        addPendingCall(&connection->pendingCalls,
                       new ResponseObject(player->rtmpCollector(), call->argv[1].objectValue(), id));
    }
    value.setDouble(id, &classic);
    writer->serializeAtomAndReset(&value, false);
    value.setNull();
    writer->serializeAtomAndReset(&value, false);
    for (uint32_t k = 2; k < call->argc; ++k) {
        value = call->argv[k];
        writer->serializeAtomAndReset(&value, false);
        if (writer->length() > RtmpStreamChannel::kLargestPayload)
            break;
    }
    // A command longer than its 24-bit size field is not sent, and no call
    // waits for its answer.
    if (!NetConnection::sendCommand(connection, *writer, amf3) && id != 0)
        removePendingCall(&connection->pendingCalls, id);
}

void closeNative(NetConnection* connection, ScriptObject* receiver)
{
    if (!connection || connection->inStatusCallback)
        return;
    NetConnection::clearUriProperty(receiver);
    if (connection->scriptObject)
        NetConnection::notifyClosed(connection);
    if (connection->keepsStreamsOnClose()) {
        connection->markCloseRequested();
        connection->detachScriptObject();
    }
    connection->clearEvents();
    if (connection->io)
        connection->io->close(true);
    for (FAPPacket* packet = connection->remotingPackets; packet; packet = packet->nextPacket)
        packet->close();
}

void getterNative(RtmpPlayerServices* player, NativeCallInfo* call, NetConnection* connection)
{
    ClassicPlayer& classic = player->rtmpClassicPlayer();
    const uintptr_t method = call->methodIndex;
    if (method == NetConnection::kConnectedProxyType || method == NetConnection::kUsingTls)
        call->result = ScriptAtom::null();
    const bool connected = connection && connection->io && connection->isConnected();
    switch (method) {
    case NetConnection::kConnectedProxyType:
        if (connected) {
            const int mode = connection->io->tunnelMode();
            const char* name = mode == NetConnectionIO::kTunnelHttps     ? "HTTPS"
                               : mode == NetConnectionIO::kTunnelConnect ? "CONNECT"
                               : mode == NetConnectionIO::kTunnelHttp    ? "HTTP"
                                                                         : "none";
            call->result = textAtom(classic, name);
        }
        return;
    case NetConnection::kUsingTls:
        if (connected)
            call->result = ScriptAtom::boolean(connection->io->usingTls());
        return;
    case NetConnection::kProtocol:
        if (connected)
            call->result = textAtom(classic, connection->io->protocolName());
        return;
    default:
        break;
    }
    if (!connection || !connection->io)
        return;
    // The identities: the session made on demand; the nonces: once it is
    // established. No transport makes a session yet, so these are empty.
    RTMFPInterface* session = connection->io->peerSession();
    if ((method == NetConnection::kNearId || method == NetConnection::kFarId) && !session)
        session = connection->io->createPeerSession();
    ZinthString text;
    if (session && method == NetConnection::kNearId)
        text = session->nearIdText();
    else if (session && method == NetConnection::kFarId)
        text = session->farIdText();
    else if (session && session->isEstablished() && method == NetConnection::kNearNonce)
        session->nearNonceText(&text);
    else if (session && session->isEstablished() && method == NetConnection::kFarNonce)
        session->farNonceText(&text);
    call->result = textAtom(classic, text.buffer());
}

}  // namespace

void NetConnection::dispatchNative(NativeCallInfo* call)
{
    if (auto* player = dynamic_cast<RtmpPlayerServices*>(call->player))
        dispatchNativeOn(player, call);
}

void NetConnection::dispatchNativeOn(RtmpPlayerServices* player, NativeCallInfo* call)
{
    const uintptr_t method = call->methodIndex;
    if (method == kConstructor) {
        if (call->argc >= 1 && call->argv[0].isObject()) {
            ScriptObject* object = call->argv[0].objectValue();
            object->setKind(kKindNetConnection);
            object->setStringByCString("contentType", "application/x-kcs");
        }
        return;
    }
    if (!call->thisAtom.isObject())
        return;
    ScriptObject* receiver = call->thisAtom.objectValue();
    for (int walked = 0; receiver && receiver->kind() == ScriptObject::kKindPlain; ++walked) {
        if (walked >= ScriptObject::kMaxPrototypeWalk)
            return;
        receiver = receiver->protoLink();
    }
    if (!receiver || receiver->kind() != kKindNetConnection)
        return;
    NetConnection* connection = ofScriptObject(receiver);
    switch (method) {
    case kConnect:
        connectNative(player, call, receiver, false);
        return;
    case kScriptConnect:
        connectNative(player, call, receiver, true);
        return;
    case kClose:
        closeNative(connection, receiver);
        return;
    case kCall:
        callNative(connection, call);
        return;
    case kAddHeader:
        addHeaderNative(connection, call);
        return;
    case kConnectedProxyType:
    case kUsingTls:
    case kProtocol:
    case kNearId:
    case kFarId:
    case kNearNonce:
    case kFarNonce:
        getterNative(player, call, connection);
        return;
    default:
        return;
    }
}
