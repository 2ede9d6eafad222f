/*
 * Backs a script stream with a classic core object whose native data is the core stream, and
 * carries calls between the two. The constructor's ctor step builds that pair; later methods reach
 * the stream through coreStream() and the connection through the stream. Playback requests are
 * checked, converted and sent on as numbered commands, while flags, sound and appended bytes go
 * straight to the core stream. Statistics come back as classic objects and are rebuilt as API
 * records. Calls from the core end at the client, or at this object while no client is set.
 */
#include "api/net/NetStreamObject.h"

#include "api/net/AvmBridgeClassic.h"
#include "api/net/ClassicValueBridge.h"
#include "api/net/NetConnectionObject.h"
#include "api/net/NetStreamPlayOptionsObject.h"
#include "api/net/ScriptBoundCore.h"

#include "api.ids.h"
#include "api/media/SoundTransformObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "media/streams/NetStream.h"
#include "net/rtmp/NetConnection.h"
#include "net/rtmp/NetConnectionIO.h"
#include "net/rtmp/RTMFPInterface.h"
#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptObject.h"
#include "player/classic/model/ScriptObjectInfo.h"
#include "player/classic/model/ScriptVariable.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityScopes.h"
#include "vm/core/AvmCore.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/Toplevel.h"
#include "vm/gc/SystemAlloc.h"
#include "vm/objects/MethodEnv.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <cstring>
#include <limits>
#include <string>
#include <strings.h>

namespace tolvane {

namespace {

// Whether the connection was made for the peer-to-peer network.
bool isPeerToPeerConnection(NetConnectionObject* connection)
{
    String* uri = connection->get_uri();
    if (!uri)
        return false;
    StringUtf8Buffer text(uri);
    return strncasecmp(text.c_str(), "rtmfp:", 6) == 0;
}

// A peer-to-peer session of the connection that is open and connected.
bool hasOpenPeerSession(::NetConnection* connection)
{
    // The connection, its io and the session may each be missing; any gap gives false rather than
    // a null access.
    RTMFPInterface* session = connection && connection->io ? connection->io->peerSession() : nullptr;
    return session && session->isEstablished() && session->isConnected();
}

// Null becomes an empty string. The result is built from a C string, so it ends at the first zero
// character of the text; appendBytesAction relies on that shortening when it compares lengths.
std::string utf8Of(String* text)
{
    if (!text)
        return {};
    StringUtf8Buffer buffer(text);
    return buffer.c_str();
}

// The names of the statistics, in the order of NetStreamInfo's
// constructor (the core's info object carries them by name).
constexpr const char* kInfoOrder[] = {
    "currentBytesPerSecond", "byteCount", "maxBytesPerSecond", "audioBytesPerSecond", "audioByteCount",
    "videoBytesPerSecond", "videoByteCount", "dataBytesPerSecond", "dataByteCount", "playbackBytesPerSecond",
    "droppedFrames", "audioBufferByteLength", "videoBufferByteLength", "dataBufferByteLength", "audioBufferLength",
    "videoBufferLength", "dataBufferLength", "SRTT", "audioLossRate", "videoLossRate",
};
constexpr int kInfoCount = sizeof kInfoOrder / sizeof kInfoOrder[0];

// The multicast record's values, in the order of NetStreamMulticastInfo's
// constructor.
constexpr const char* kMulticastOrder[] = {
    "sendDataBytesPerSecond", "sendControlBytesPerSecond", "receiveDataBytesPerSecond",
    "receiveControlBytesPerSecond", "bytesPushedToPeers", "fragmentsPushedToPeers", "bytesRequestedByPeers",
    "fragmentsRequestedByPeers", "bytesPushedFromPeers", "fragmentsPushedFromPeers", "bytesRequestedFromPeers",
    "fragmentsRequestedFromPeers", "sendControlBytesPerSecondToServer", "receiveDataBytesPerSecondFromServer",
    "bytesReceivedFromServer", "fragmentsReceivedFromServer", "receiveDataBytesPerSecondFromIPMulticast",
    "bytesReceivedFromIPMulticast", "fragmentsReceivedFromIPMulticast",
};
constexpr int kMulticastCount = sizeof kMulticastOrder / sizeof kMulticastOrder[0];

// A new instance of the API class with the named numbers of the classic
// object, in the order given (a missing one is NaN).
template <int N>
ScriptObject* recordOf(PlayerToplevel* top, int32_t classId, CorePlayer* player, ::ScriptObject* values,
                       const char* const (&names)[N])
{
    // Names and constructor parameters are matched by position alone: names[i] lands in argv[i +
    // 1] because argv[0] is the class as receiver. With 20 names, argv has 21 atoms and construct
    // is told 20. Reordering a name table would put numbers into the wrong properties without any
    // error.
    ClassClosure* cls = top->resolveClassById(classId);
    if (!cls || !values)
        return nullptr;
    AvmCore* core = top->core();
    Atom argv[N + 1];
    argv[0] = cls->toAtom();
    for (int i = 0; i < N; ++i) {
        ::ScriptVariable* found = values->findVariableByCString(names[i]);
        // The value may be of another classic type, so it is converted to a number; NaN marks a
        // name the object lacks, which keeps it distinct from a real 0.
        const double number = found ? player->atomToNumber(found->m_value.atom(), true) : std::numeric_limits<double>::quiet_NaN();
        argv[i + 1] = core->doubleToAtom(number);
    }
    const Atom made = cls->construct(N, argv);
    return isNonNullObject(made) ? atomToObject(made) : nullptr;
}

}  // namespace

NetStreamObject::NetStreamObject(VTable* vtable, ScriptObject* delegate) : AvmBridgeObject(vtable, delegate)
{
    m_peerStreams = nullptr;
    m_client = nullptr;
    captureStackTrace();
    // The list exists from construction on. Scripts receive copies of it through get_peerStreams,
    // so they cannot alter this one.
    m_peerStreams = static_cast<ArrayClass*>(toplevel()->arrayClass.value())->newArray();
}

NetStreamObject::~NetStreamObject()
{
    // The core stream lives as the classic core object's native data; its
    // destructor takes the stream down. The stream forgets this object
    // first: its close must deliver nothing to an object being destroyed.
    if (auto* bound = dynamic_cast<NetStreamPlus*>(coreStream()))
        bound->forgetFrontEnd();
    // Runs after forgetFrontEnd, since the native destructor is what closes the stream. An object
    // whose constructor never attached native data, or that has no destructor, is passed over.
    if (::ScriptObject* object = classicCoreObject(this)) {
        const ScriptObjectInfo* info = object->info();
        if (info && info->nativeDestructor)
            info->nativeDestructor(object, info->nativeData);
    }
    m_client = nullptr;
    m_peerStreams = nullptr;
}

// ---- The core stream

::NetStream* NetStreamObject::coreStream() const
{
    ::ScriptObject* object = classicCoreObject(this);
    // The kind tag must be checked before the cast, because nativeData is untyped and the cast
    // itself verifies nothing. Null is an ordinary answer here, for instance before the core's
    // script constructor has attached a stream, so callers test for it.
    if (!object || object->kind() != ::NetStream::kKindNetStream || !object->info())
        return nullptr;
    return reinterpret_cast<::NetStream*>(object->info()->nativeData);
}

::NetConnection* NetStreamObject::coreConnection() const
{
    ::NetStream* stream = coreStream();
    return stream ? stream->connection : nullptr;
}

// Checks only that a core object exists, not that a stream is attached to it. That is why methods
// which call this first still test coreStream() for null afterwards.
void NetStreamObject::requireCoreObject()
{
    if (!coreRCObject())
        ErrorClass::throwError(toplevel()->errorClass(), kNoCoreStreamError);
}

NetConnectionObject* NetStreamObject::connectionFrontEnd() const
{
    ::NetConnection* connection = coreConnection();
    if (!connection)
        return nullptr;
    // The connection's script instance may be absent or of another type; the dynamic cast turns
    // both into null.
    return dynamic_cast<NetConnectionObject*>(connection->scriptInstance());
}

// The throwing form of connectionFrontEnd: without a core object it raises an error, while a
// missing connection still comes back as null.
NetConnectionObject* NetStreamObject::connectionObject()
{
    requireCoreObject();
    return connectionFrontEnd();
}

// Two failures are told apart: no core object raises kNoCoreStreamError from connectionObject, and
// a missing or unconnected connection raises an ArgumentError with kNotConnectedError.
void NetStreamObject::requireConnectedFrontEnd()
{
    NetConnectionObject* connection = connectionObject();
    if (!connection || !connection->get_connected())
        ErrorClass::throwError(toplevel()->argumentErrorClass(), kNotConnectedError);
}

// ---- Construction

void NetStreamObject::ctor(NetConnectionObject* connection, String* peerID)
{
    // These checks come before anything is created, so a refused call leaves no half-built core
    // object behind. The null check must stay first, as the next one dereferences the connection.
    if (!connection)
        toplevel()->throwNullParameterError("connection");
    if (!connection->get_connected())
        ErrorClass::throwError(toplevel()->argumentErrorClass(), kNotConnectedError);
    // The peer ID rule depends on the transport. On an "rtmfp:" connection it must be present, and
    // its content is not examined here. On other connections null passes, the exact text
    // "connectToQVS" passes, and anything else, such as "G:abc", is refused.
    if (isPeerToPeerConnection(connection)) {
        if (!peerID)
            ErrorClass::throwError(toplevel()->argumentErrorClass(), kUnservedPeerError, core()->newStringLatin1("null", 4));
    } else if (peerID) {
        StringUtf8Buffer text(peerID);
        if (std::strncmp(text.c_str(), "G:", 2) == 0 || std::strcmp(text.c_str(), "connectToQVS") != 0)
            ErrorClass::throwError(toplevel()->argumentErrorClass(), kUnservedPeerError, peerID);
    }
    // The core object is a plain classic object of class "NetStream"; the
    // core's script constructor makes the stream for this front end and
    // attaches it as the object's native data.
    CorePlayer* player = corePlayer();
    // The classic objects and the stream belong to the running code.
    SecurityContextScope scope(*player);
    scope.enter(PlayerToplevel::of(toplevel())->getActiveSecurityContext());
    RCScriptAtom core;
    core.setNewObject(player);
    ::ScriptObject* object = core.atom().toScriptObject();
    // Returning here leaves the bridge without a core object, so later calls that begin with
    // requireCoreObject throw.
    if (!object)
        return;
    // The class is set and the object stored in the bridge before the core constructor runs. The
    // stream is attached to this very object, and coreStream() below finds it only through the
    // stored reference.
    player->setObjectClassByCString(object, "NetStream", false);
    setCoreRCObject(object);
    setNativeClassId(kNetStreamNatives);
    // [0] a classic object backed by this front end, [1] the core object,
    // [2] the connection, [3] the peer ID or null.
    RCScriptAtom backed;
    // The holders core, backed, converted and peer are locals of the method, while argv carries
    // bare atoms taken from them. They must therefore stay in scope until callCoreNative has
    // returned.
    backed.setNewObject(player);
    if (::ScriptObject* bridge = backed.atom().toScriptObject())
        bridge->attachNativeObject(toAtom());
    RCScriptAtom converted;
    converted = toScriptAtom(connection->toAtom());
    RCScriptAtom peer;
    // Absence of a peer ID is passed as an explicit null, so the constructor gets four arguments
    // in either case.
    peer = peerID ? toScriptAtom(peerID->toAtom()) : ::ScriptAtom::null();
    ::ScriptAtom argv[] = {backed.atom(), core.atom(), converted.atom(), peer.atom()};
    callCoreNative(player, coreDispatcher(kNetStreamNatives), object, kScriptConstructor, argv, 4);
    // A stream of a peer group that joined its multicast tells its
    // connection so.
    ::NetStream* stream = coreStream();
    // The stream is read again because the constructor call may have attached one or not. The
    // event goes to the connection rather than to this stream, and carries this object's atom so
    // that the receiver can tell which stream connected.
    if (stream && stream->isGroupStream() && stream->groupStream && stream->connection)
        ::NetConnection::postStatus(stream->connection, "NetStream.Connect.Success", "status",
                                    static_cast<uintptr_t>(toAtom()), true);
}

void NetStreamObject::onResult(int32_t streamId)
{
    requireCoreObject();
    // [the stream (its classic core object), the number], as the core's
    // command takes them.
    const Atom argv[] = {toAtom(), core()->intToAtom(streamId)};
    // The first argument is this front end itself, and the number is the stream's ID as given by
    // the caller; the command attaches the two.
    invoke(kStreamCreated, argv, 2);
}

// ---- Playing

void NetStreamObject::checkPlayPolicy(String* name, bool checkAsfunction, bool ignoreRefusal)
{
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    const std::string text = utf8Of(name);
    // The prefix is tested over its 11 characters in either case, so "ASFunction:x" is refused as
    // well. This happens before the URL check and is not softened by ignoreRefusal.
    if (checkAsfunction && strncasecmp(text.c_str(), "asfunction:", 11) == 0)
        ErrorClass::throwError(toplevel()->securityErrorClass(), kAsfunctionError, name);
    SecurityContext* context = top->getActiveSecurityContext();
    const int result = corePlayer()->checkUrlRequest(text.c_str(), context, 1, false);
    // Only the answer 1 lets the request pass. With ignoreRefusal the check still runs but its
    // answer is dropped; play2 uses this so that stopping a stream is not blocked by its name.
    if (result != 1 && !ignoreRefusal) {
        // Without an active context the message carries an empty URL in place of the caller's.
        const std::string contextUrl = context ? context->urlText() : "";
        top->throwSecurityViolation(result, "NetStream.play", contextUrl.c_str(), text.c_str());
    }
}

void NetStreamObject::play(const Atom* rest, uint32_t restCount)
{
    // The two texts fill the error message with the number of arguments received and the number
    // expected.
    if (restCount == 0)
        ErrorClass::throwError(toplevel()->argumentErrorClass(), kMissingArgumentsError,
                               core()->newStringLatin1("0", 1), core()->newStringLatin1("1", 1));
    // This text is used only for the policy check. The command below gets rest[0] unconverted, so
    // a value such as false or null reaches the core with its own type.
    String* name = core()->atomToString(rest[0]);
    requireCoreObject();
    ::NetConnection* connection = coreConnection();
    if (!connection)
        return;
    if (connection->isLocal) {
        SecurityContext* context = PlayerToplevel::of(toplevel())->getActiveSecurityContext();
        // Content up to version 9, or code without a context, has its first argument checked
        // whatever its type. Newer content is checked only for a real string: play(false) from
        // version 10 skips the check, while from version 9 it is checked as text.
        const bool oldContent = !context || context->contentVersion() <= 9;
        if (oldContent || (isStringAtom(rest[0]) && rest[0] != kNullStringAtom))
            checkPlayPolicy(name, true, false);
    }
    // [this, "play", no responder, the name, start and length in
    // milliseconds, the reset flag]; later arguments are dropped.
    Atom argv[7];
    // Seven slots are the most that can be filled: three fixed ones, the name, start, length and
    // reset.
    uint32_t argc = 0;
    argv[argc++] = toAtom();
    argv[argc++] = core()->newStringLatin1("play", 4)->toAtom();
    argv[argc++] = kNullObjectAtom;
    argv[argc++] = rest[0];
    // Script gives seconds and the core takes milliseconds. For play("a", 2.5, 10) the slots hold
    // 2500 and 10000 and argc is 6; with the name alone argc is 4. Bounding i below 3 keeps
    // rest[3], the reset flag, out of the multiplication.
    for (uint32_t i = 1; i < restCount && i < 3; ++i)
        argv[argc++] = core()->doubleToAtom(core()->atomToNumber(rest[i]) * 1000);
    if (restCount > 3)
        argv[argc++] = rest[3];
    invoke(kStreamCommand, argv, argc);
}

void NetStreamObject::play2(NetStreamPlayOptionsObject* options)
{
    // Null options are reported as a missing argument, with the same "0" received and "1" expected
    // as an empty play call.
    if (!options)
        ErrorClass::throwError(toplevel()->argumentErrorClass(), kMissingArgumentsError,
                               core()->newStringLatin1("0", 1), core()->newStringLatin1("1", 1));
    CorePlayer* player = corePlayer();
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    // Declared outside the block because the converted object is read and passed on after the
    // security scope has ended. Only the conversion needs to run in the caller's context.
    RCScriptAtom converted;
    {
        SecurityContextScope scope(*player);
        scope.enter(top->getActiveSecurityContext());
        converted = playOptionsToScriptAtom(toplevel(), options->toAtom());
    }
    ::ScriptObject* classic = converted.atom().toScriptObject();
    if (!converted.atom().isObject() || !classic)
        return;
    ::ScriptVariable* nameVariable = classic->findVariableByCString("streamName");
    ::ScriptVariable* transitionVariable = classic->findVariableByCString("transition");
    bool stops = false;
    // A transition that is absent or not a string leaves stops false. The comparison ignores case,
    // so "STOP" also counts.
    if (transitionVariable && transitionVariable->m_value.atom().isStringType()) {
        char* text = player->atomToNewCString(transitionVariable->m_value.atom());
        stops = text && strcasecmp(text, "stop") == 0;
        Krgc::systemFree(text);
    }
    const ::ScriptAtom nameValue = nameVariable ? nameVariable->m_value.atom() : ::ScriptAtom::undefined();
    // A stream name is required unless the request is a stop; otherwise the call ends quietly
    // without an error.
    if (!stops && !nameValue.isStringType())
        return;
    char* nameText = player->atomToNewCString(nameValue);
    // The VM string takes its copy before the C text is freed on the next line; swapping the two
    // would read released memory.
    String* name = core()->newStringFromUtf8CString(nameText ? nameText : "");
    Krgc::systemFree(nameText);
    requireCoreObject();
    ::NetConnection* connection = coreConnection();
    if (!connection)
        return;
    // Only local connections are checked here. The "asfunction:" test is left out, and a refusal
    // is ignored when the transition is a stop.
    if (connection->isLocal)
        checkPlayPolicy(name, false, stops);
    const Atom argv[] = {toAtom(), core()->newStringLatin1("play2", 5)->toAtom(), kNullObjectAtom, options->toAtom()};
    // The classic object whose name and transition were examined above is handed over beside the
    // script options, as the prepared form of the last argument.
    const ::ScriptAtom prepared = converted.atom();
    invokeWithPreparedArgument(kStreamCommand, argv, 4, &prepared);
}

void NetStreamObject::preloadEmbeddedData(NetStreamPlayOptionsObject* options)
{
    if (!options)
        ErrorClass::throwError(toplevel()->argumentErrorClass(), kMissingArgumentsError,
                               core()->newStringLatin1("0", 1), core()->newStringLatin1("1", 1));
    CorePlayer* player = corePlayer();
    RCScriptAtom converted;
    {
        SecurityContextScope scope(*player);
        scope.enter(PlayerToplevel::of(toplevel())->getActiveSecurityContext());
        converted = playOptionsToScriptAtom(toplevel(), options->toAtom());
    }
    // Options that do not convert to an object end the call quietly, even before the test for a
    // core object.
    if (!converted.atom().isObject())
        return;
    requireCoreObject();
    ::NetStream* stream = coreStream();
    ::NetConnection* connection = stream ? stream->connection : nullptr;
    if (!connection)
        return;
    // The opposite of play's handling of remote connections: this command exists for local streams
    // only, so any other connection raises an error instead of being sent the command.
    if (!connection->isLocal)
        ErrorClass::throwError(toplevel()->errorClass(), kNotALocalStreamError);
    // Set before the command is sent, so that the stream already carries the mark while
    // "loadMetadata" runs.
    stream->metadataPreload = 1;
    const Atom argv[] = {toAtom(), core()->newStringLatin1("loadMetadata", 12)->toAtom(), kNullObjectAtom,
                         options->toAtom()};
    const ::ScriptAtom prepared = converted.atom();
    invokeWithPreparedArgument(kStreamCommand, argv, 4, &prepared);
}

// ---- Data generation

void NetStreamObject::appendBytes(ByteArrayObject* bytes)
{
    requireCoreObject();
    ::NetStream* stream = coreStream();
    // A null array, a missing stream and a stream outside data generation mode all give the same
    // TypeError; only a missing core object is reported differently, by the line above.
    if (!stream || !stream->dataGenerationMode || !bytes)
        toplevel()->throwTypeError(kBadValueError);
    // The whole array, from its first byte, whatever its position.
    const ByteArray& array = bytes->byteArray();
    stream->appendBytes(array.buffer(), array.length());
}

void NetStreamObject::appendBytesAction(String* action)
{
    requireCoreObject();
    ::NetStream* stream = coreStream();
    if (!stream || !stream->dataGenerationMode || !action)
        toplevel()->throwTypeError(kBadValueError);
    // The three actions are exact: a text that only resembles one (in
    // another case, or with a character outside Latin-1) is refused.
    const std::string text = utf8Of(action);
    // The length comparison catches what the C string hides. A non-ASCII character takes more than
    // one byte in UTF-8, making the text longer than the action, and an embedded zero character
    // cuts it short: five characters with a zero in third place give a size of 2.
    if (text.size() != static_cast<size_t>(action->length()) || !stream->appendBytesAction(text.c_str()))
        toplevel()->throwTypeError(kBadValueError);
}

// ---- Statistics

ScriptObject* NetStreamObject::get_info()
{
    requireCoreObject();
    if (!coreStream())
        return nullptr;
    CorePlayer* player = corePlayer();
    RCScriptAtom values;
    // The answer is kept in a holder because recordOf reads the values out of it by name. An
    // answer without an object makes the property null.
    values = callCoreNative(player, coreDispatcher(kNetStreamNatives), coreRCObject(), kInfoSelector, nullptr, 0);
    return recordOf(PlayerToplevel::of(toplevel()), kNetStreamInfoClassIndex, player,
                    values.atom().toScriptObject(), kInfoOrder);
}

ScriptObject* NetStreamObject::get_multicastInfo()
{
    requireCoreObject();
    ::NetStream* stream = coreStream();
    // Streams outside a peer group have no multicast record, so the property is null rather than
    // an object full of NaN.
    if (!stream || !stream->groupStream)
        return nullptr;
    CorePlayer* player = corePlayer();
    RCScriptAtom record;
    record.setNewObject(player);
    ::ScriptObject* values = record.atom().toScriptObject();
    if (!values || !stream->fillMulticastInfo(values))
        return nullptr;
    return recordOf(PlayerToplevel::of(toplevel()), kNetStreamMulticastInfoClassIndex, player, values,
                    kMulticastOrder);
}

// ---- Sound

void NetStreamObject::soundTransformToXform(const SoundTransformObject* value, SoundXform* out)
{
    SoundTransformObject::toSoundXform(value, out);
}

void NetStreamObject::soundTransformFromXform(SoundTransformObject* value, const SoundXform& in)
{
    SoundTransformObject::fromSoundXform(value, in);
}

SoundTransformObject* NetStreamObject::get_soundTransform()
{
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    // A new object with its default values is made on each read. If the stream has no sound
    // transform those defaults are what script sees. Changing the result does not touch the stream
    // until it is assigned back.
    auto* made = static_cast<SoundTransformObject*>(
        top->constructWithSignature(top->resolveClassById(kSoundTransformClassIndex), ""));
    requireCoreObject();
    ::NetStream* stream = coreStream();
    if (made && stream && stream->soundTransform)
        soundTransformFromXform(made, *stream->soundTransform);
    return made;
}

void NetStreamObject::set_soundTransform(SoundTransformObject* value)
{
    // Null is ignored without an error, even when there is no core object, because this test comes
    // first.
    if (!value)
        return;
    requireCoreObject();
    ::NetStream* stream = coreStream();
    if (!stream)
        return;
    SoundXform xform;
    soundTransformToXform(value, &xform);
    // The order volume, ll, lr, rl, rr is the one setSoundTransform receives; the array is
    // positional, so a swap would exchange channels.
    const int32_t values[5] = {xform.volume, xform.ll, xform.lr, xform.rl, xform.rr};
    stream->setSoundTransform(values);
}

// ---- Flags

bool NetStreamObject::get_checkPolicyFile()
{
    // The flag properties from here to dataReliable share one pattern: without a core object they
    // throw, and with an object but no stream the getter answers false and the setter does
    // nothing. Flags are stored as 0 or 1.
    requireCoreObject();
    ::NetStream* stream = coreStream();
    return stream && stream->checkPolicyFile != 0;
}

void NetStreamObject::set_checkPolicyFile(bool state)
{
    requireCoreObject();
    if (::NetStream* stream = coreStream())
        stream->checkPolicyFile = state ? 1 : 0;
}

bool NetStreamObject::get_audioReliable()
{
    requireCoreObject();
    ::NetStream* stream = coreStream();
    return stream && stream->audioReliable != 0;
}

void NetStreamObject::set_audioReliable(bool reliable)
{
    requireCoreObject();
    if (::NetStream* stream = coreStream())
        stream->audioReliable = reliable ? 1 : 0;
}

bool NetStreamObject::get_videoReliable()
{
    requireCoreObject();
    ::NetStream* stream = coreStream();
    return stream && stream->videoReliable != 0;
}

void NetStreamObject::set_videoReliable(bool reliable)
{
    requireCoreObject();
    if (::NetStream* stream = coreStream())
        stream->videoReliable = reliable ? 1 : 0;
}

bool NetStreamObject::get_dataReliable()
{
    requireCoreObject();
    ::NetStream* stream = coreStream();
    return stream && stream->dataReliable != 0;
}

void NetStreamObject::set_dataReliable(bool reliable)
{
    requireCoreObject();
    if (::NetStream* stream = coreStream())
        stream->dataReliable = reliable ? 1 : 0;
}

// Serves both reading and writing of the audio and video access flags. With write false the value
// argument is ignored; either way the answer is the flag as it stands afterwards, and both
// directions pass the same checks.
bool NetStreamObject::sampleAccess(bool audio, bool write, bool value)
{
    requireConnectedFrontEnd();
    ::NetStream* stream = coreStream();
    // Only the publisher of a peer-to-peer stream grants its subscribers
    // access to the samples.
    if (!stream || !hasOpenPeerSession(stream->connection) || stream->mode != ::NetStream::kModePublishingStream)
        ErrorClass::throwError(toplevel()->argumentErrorClass(), kNoCoreStreamError);
    // A reference, not a copy, so that the assignment below changes the stream's own flag.
    uint8_t& flag = audio ? stream->audioSampleAccess : stream->videoSampleAccess;
    if (write)
        flag = value ? 1 : 0;
    return flag != 0;
}

// ---- Peers and multicast

String* NetStreamObject::peerText(int32_t selector)
{
    requireConnectedFrontEnd();
    CorePlayer* player = corePlayer();
    RCScriptAtom answer;
    answer = callCoreNative(player, coreDispatcher(kNetStreamNatives), coreRCObject(), selector, nullptr, 0);
    // Tested before the text conversion, so that a missing answer becomes a null String and not a
    // text made from undefined or null.
    if (answer.atom().isUndefined() || answer.atom().isNull())
        return nullptr;
    char* text = player->atomToNewCString(answer.atom());
    if (!text)
        return nullptr;
    String* made = core()->newStringFromUtf8CString(text);
    Krgc::systemFree(text);
    return made;
}

double NetStreamObject::multicastValue(MulticastProperty)
{
    requireConnectedFrontEnd();
    // The multicast settings belong to the peer-to-peer layer's interface,
    // which no transport offers: 0.
    return 0;
}

void NetStreamObject::setMulticastValue(MulticastProperty, double)
{
    requireConnectedFrontEnd();
}

ArrayObject* NetStreamObject::get_peerStreams()
{
    ArrayObject* copy = static_cast<ArrayClass*>(toplevel()->arrayClass.value())->newArray();
    ArrayObject* kept = m_peerStreams.value();
    const uint32_t length = kept ? kept->getLength() : 0;
    for (uint32_t i = 0; i < length; ++i) {
        // Entries that are not objects are left out, so the copy can be shorter than the kept
        // list: [a, null, b] gives [a, b].
        const Atom stream = kept->getUintProperty(i);
        if (isNonNullObject(stream))
            copy->push(&stream, 1);
    }
    return copy;
}

// ---- The client

void NetStreamObject::set_client(Atom object)
{
    // Null and undefined are refused, so script cannot clear the client; assigning the stream
    // itself restores the default.
    if (!isNonNullObject(object))
        toplevel()->throwTypeError(kBadValueError);
    ScriptObject* client = atomToObject(object);
    // The stream as its own client is stored as null, which avoids a counted reference from the
    // object to itself.
    m_client = client == this ? nullptr : client;
}

uint32_t NetStreamObject::get_objectEncoding()
{
    // Unlike most properties this one does not throw without a core object. The connection's
    // encoding comes first, then the default of the connection class, and 3 if that class cannot
    // be resolved.
    if (NetConnectionObject* connection = coreRCObject() ? connectionFrontEnd() : nullptr)
        return connection->get_objectEncoding();
    auto* cls = static_cast<NetConnectionClass*>(
        PlayerToplevel::of(toplevel())->resolveClassById(NetConnectionObject::kNetConnectionClassIndex));
    return cls ? cls->defaultObjectEncoding : 3;
}

bool NetStreamObject::callClientMethod(const char* methodName, const ::ScriptAtom* argv, int32_t argc,
                                       AvmBridgeObject* target, ::ScriptAtom* result)
{
    // A call aimed at another object goes to that object directly. A null target, or this stream
    // as target, is redirected to the client.
    ScriptObject* receiver = target && target != this ? static_cast<ScriptObject*>(target) : clientOrSelf();
    return callMethodOf(receiver, methodName, argv, argc, result);
}

// ---- The class

namespace {

::ScriptObject* coreStreamObjectOf(ScriptObject* object)
{
    // The cast is unchecked and relies on the reader being registered under the stream's class
    // index, as the constructor below does.
    return classicCoreObject(static_cast<NetStreamObject*>(object));
}

}  // namespace

NetStreamClass::NetStreamClass(VTable* cvtable) : ClassClosure(cvtable)
{
    installPlainPrototype();
    // Registering the reader lets a script stream handed to the classic side be turned into its
    // classic core object.
    setClassicCoreReader(NetStreamObject::kNetStreamClassIndex, coreStreamObjectOf);
}

ScriptObject* createOnPlayStatusCompleteObject(NetStreamObject* frontEnd)
{
    if (!frontEnd)
        return nullptr;
    PlayerToplevel* top = PlayerToplevel::of(frontEnd->toplevel());
    ClassClosure* cls = top->resolveClassById(NetStreamObject::kNetStreamClassIndex);
    if (!cls)
        return nullptr;
    // Lives outside the frame so that the result survives it. A missing front end, an unresolved
    // class, a thrown exception and a non-object answer all come back as null.
    ScriptObject* made = nullptr;
    ExceptionFrame frame;
    frame.run(
        PlayerAvmCore::of(frontEnd->core()),
        [&] {
            // Marks the exception as handled here, so an error thrown by the script method ends in
            // the handler below instead of travelling on into the caller.
            frame.catchAction = ExceptionFrame::kCatch;
            // The method table index is the dispatch ID less one: an ID of 5 would read entry 4.
            MethodEnv* method =
                cls->vtable->methodEnv(aot::api::NetStream::staticDisp::createOnPlayStatusCompleteObject - 1);
            Atom argv[] = {cls->toAtom()};
            // The count of 0 leaves out the receiver, which still has to be present as argv[0].
            const Atom answer = method->invoke(0, argv);
            if (isNonNullObject(answer))
                made = atomToObject(answer);
        },
        [&](Exception*) { made = nullptr; });
    return made;
}

}  // namespace tolvane
