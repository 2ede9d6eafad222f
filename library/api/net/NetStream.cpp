// The compiled members of NetStream: the constructor that asks a server
// connection for its stream ("createStream", answered to onResult or
// onStatus), attach, the status relay, and the thin members that turn
// properties and operations into the core stream's numbered commands or
// into named calls ("play", "pause", "seek", "publish" ...) of the stream.
// They keep no state: the bridge returns undefined while the stream has no
// core counterpart, which the conversions turn into NaN, 0 or false.
#include "library/api/net/StatusRelay.h"

#include "api/net/NetConnectionObject.h"
#include "api/net/NetStreamObject.h"
#include "api/net/ResponderObject.h"
#include "vm/objects/MethodClosure.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

namespace tolvane::aot::api {

namespace {

using Stream = ::tolvane::NetStreamObject;
namespace streamDisp = NetStream::disp;

// The core stream's commands.
constexpr uint32_t kStreamClose = 0;
// These numbers are the whole agreement with the core stream, so they must not be renumbered for
// tidiness. The gaps and the distance between a getter and its setter, such as 302 and 4 for the
// buffer time, carry no meaning in this code.
constexpr uint32_t kStreamAttachAudio = 1;
constexpr uint32_t kStreamAttachVideo = 2;
constexpr uint32_t kStreamSend = 3;
constexpr uint32_t kStreamSetBufferTime = 4;
// One command carries every named call: the name is an element of its argument array, not a number
// of its own.
constexpr uint32_t kStreamCall = 202;
constexpr uint32_t kStreamGetTime = 300;
constexpr uint32_t kStreamGetCurrentFps = 301;
constexpr uint32_t kStreamGetBufferTime = 302;
constexpr uint32_t kStreamGetBufferLength = 303;
constexpr uint32_t kStreamGetLiveDelay = 304;
constexpr uint32_t kStreamGetBytesLoaded = 305;
constexpr uint32_t kStreamGetBytesTotal = 306;
// This command backs the decodedFrames property, whose name differs from the constant's.
constexpr uint32_t kStreamGetTotalFrames = 307;
constexpr uint32_t kStreamGetVideoCodecID = 311;
constexpr uint32_t kStreamGetAudioCodecID = 313;
constexpr uint32_t kStreamAttach = 345;
constexpr uint32_t kStreamGetMaxPauseBufferTime = 400;
constexpr uint32_t kStreamSetMaxPauseBufferTime = 401;
constexpr uint32_t kStreamGetBufferTimeMax = 410;
constexpr uint32_t kStreamSetBufferTimeMax = 411;
constexpr uint32_t kStreamGetBackBufferTime = 450;
constexpr uint32_t kStreamSetBackBufferTime = 451;
constexpr uint32_t kStreamGetBackBufferLength = 452;
constexpr uint32_t kStreamStep = 453;
constexpr uint32_t kStreamGetInBufferSeek = 454;
constexpr uint32_t kStreamSetInBufferSeek = 455;
constexpr char kConnectToServer[] = "connectToQVS";
// The time getter and seek's offset are in seconds, while the named calls carry milliseconds.
constexpr double kMillisecondsPerSecond = 1000;

// An Array of the values, then the rest.
::tolvane::ArrayObject* streamArguments(MethodEnv* env, std::initializer_list<Atom> first, const Atom* rest = nullptr,
                                        uint32_t restCount = 0)
{
    // A new array is made for each call, so the arguments of one command are not shared with
    // another.
    auto* made = static_cast<ArrayClass*>(env->toplevel()->arrayClass.value())->newArray();
    for (Atom value : first)
        made->push(&value, 1);
    // With a count of 0 the rest pointer is not read, which is why it may default to null.
    for (uint32_t i = 0; i < restCount; ++i)
        made->push(&rest[i], 1);
    return made;
}

// The method at the dispatch id, bound to the stream.
Atom boundMember(MethodEnv* env, Stream* self, uint32_t disp)
{
    // The closure class comes from the toplevel of the calling method's environment, and makes a
    // function value that keeps the stream as its receiver.
    auto* closures = static_cast<MethodClosureClass*>(env->toplevel()->methodClosureClass.value());
    // Dispatch ids count from 1 and the method table from 0, so id 5 is entry 4. The lookup uses
    // the object's own vtable, so an override of onResult or onStatus in a subclass is what gets
    // bound.
    return closures->createBound(self->vtable->methodEnv(disp - 1), self->toAtom())->toAtom();
}

// connection.call("createStream", a Responder of the stream's onResult and
// onStatus), late-bound as content calls it (an override applies; a null
// connection raises TypeError 1009).
void askForServerStream(MethodEnv* env, Stream* self, ::tolvane::NetConnectionObject* connection)
{
    // The Responder class is fetched by its index and constructed like any script class, with the
    // success handler first and the failure handler second.
    ClassClosure* responders = PlayerToplevel::of(env->toplevel())->getApiClass(Responder::kClassIndex);
    const Atom responder = construct(env, responders->toAtom(), boundMember(env, self, streamDisp::onResult),
                                     boundMember(env, self, streamDisp::onStatus));
    // The test stands after the construction, so a null connection raises only once the responder
    // has been built.
    if (!connection)
        throwNullReceiverError(env->toplevel());
    // The name "call" is looked up in the public namespace that belongs to the calling method's
    // pool. Calling NetConnection::call directly instead would bypass a subclass's override.
    const Multiname call(coreOf(env)->publicNamespaceForPool(env->method()->pool()), nameOf(env, "call"));
    callProperty(env, &call, static_cast<ScriptObject*>(connection), nameOf(env, "createStream")->toAtom(), responder);
}

// The stream's time through its own getter (a subclass's override applies).
double currentTime(Stream* self)
{
    // Going through the vtable rather than calling get_time directly is what lets an override take
    // part; the 1 is subtracted for the same reason as in boundMember.
    MethodEnv* callee = self->vtable->methodEnv(streamDisp::get_time - 1);
    uint64_t slots[1] = {pointerSlot(self)};
    // The argument count is 0 because the receiver is not counted, though it still fills the first
    // slot. The cast has to agree with the getter's real return type, a double, or the result
    // would be read wrongly.
    return reinterpret_cast<AotNumberEntry>(callee->implEntry)(callee, 0, slots);
}

// A named call of the stream with no responder.
void namedCall(MethodEnv* env, Stream* self, const char* name, std::initializer_list<Atom> args)
{
    ::tolvane::ArrayObject* list = streamArguments(
        env, {self->toAtom(), nameOf(env, name)->toAtom(), kNullObjectAtom});
    // The call's own arguments follow the three fixed elements. A seek to 2.5 seconds becomes the
    // stream, "seek", null and 2500.
    for (Atom value : args)
        list->push(&value, 1);
    self->invokeWithArgsArray(kStreamCall, list);
}

}  // namespace

// Every stream gets its dispatcher part and its native part. Only the exact identifier
// "connectToQVS" also sends a request to the server; any other identifier goes to the native
// constructor alone.
Atom NetStream::iinit(Stream* self, ::tolvane::NetConnectionObject* connection, String* peerID, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    // The native part is set up before the request below, which hands out closures bound to this
    // stream.
    self->ctor(connection, peerID);
    // Only a server stream asks for its number; a null identifier is no
    // match.
    if (peerID && peerID->equalsLatin1(kConnectToServer))
        askForServerStream(env, self, connection);
    return kUndefinedAtom;
}

// The attach command runs first; a null connection then fails the call.
void NetStream::attach(Stream* self, ::tolvane::NetConnectionObject* connection, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The stream itself is the first argument and the connection the second. A null connection is
    // turned into the null atom here because toAtom needs an object.
    runCommand(self, kStreamAttach, {self->toAtom(), connection ? connection->toAtom() : kNullObjectAtom});
    // Unlike the constructor, attach asks for a server stream whatever identifier the stream was
    // made with, and asks again on each call.
    askForServerStream(env, self, connection);
}

void NetStream::onStatus(Stream* self, Atom info, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    dispatchStatusRelay(env, self, info);
}

// This is a static member: its receiver is the class object and not a stream. Each call makes a
// new plain object, so a listener that changes one does not affect the next.
Atom NetStream::createOnPlayStatusCompleteObject(::tolvane::NetStreamClass* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ScriptObject* made = env->toplevel()->objectClass->newScriptObjectInstance();
    setProperty(env, made->toAtom(), nameOf(env, "level"), nameOf(env, "status")->toAtom());
    setProperty(env, made->toAtom(), nameOf(env, "code"), nameOf(env, "NetStream.Play.Complete")->toAtom());
    return made->toAtom();
}

// The receiver runs the command, but the stream it concerns is the separate first argument, which
// may be null. The array holds the stream, the command's name, the responder and then the further
// arguments, so two further arguments make five elements. The first three places stay filled with
// null when absent, so that the rest keep their positions.
void NetStream::call(Stream* self, Stream* stream, String* command, ::tolvane::ResponderObject* responder,
                     const Atom* restAtoms, uint32_t restCount, ::tolvane::ArrayObject*, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    self->invokeWithArgsArray(kStreamCall,
                              streamArguments(env,
                                              {stream ? stream->toAtom() : kNullObjectAtom, atomOf(env, command),
                                               responder ? responder->toAtom() : kNullObjectAtom},
                                              restAtoms, restCount));
}

// Here only the handler's name stands in front of the further arguments; there is no place for a
// stream or a responder as in call.
void NetStream::send(Stream* self, String* handlerName, const Atom* restAtoms, uint32_t restCount,
                     ::tolvane::ArrayObject*, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    self->invokeWithArgsArray(kStreamSend, streamArguments(env, {atomOf(env, handlerName)}, restAtoms, restCount));
}

void NetStream::step(Stream* self, int32_t frames, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The arguments have the layout of a named call, but go out under step's own command 453, so
    // namedCall, which is tied to command 202, cannot be used.
    runCommand(self, kStreamStep,
               {self->toAtom(), nameOf(env, "step")->toAtom(), kNullObjectAtom, atomOf(env, frames)});
}

// Every subscriber is welcome here; the core stream asks the client first.
bool NetStream::onPeerConnect(Stream* self, Stream*, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return true;
}

void NetStream::close(Stream* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    runCommand(self, kStreamClose);
}

void NetStream::attachAudio(Stream* self, ::tolvane::MicrophoneObject* microphone, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The cast does not adjust the pointer, so it relies on the ScriptObject part lying at the
    // very start of the microphone object. The same holds for the camera in attachCamera.
    runCommand(self, kStreamAttachAudio, {referenceAtom(reinterpret_cast<ScriptObject*>(microphone))});
}

void NetStream::attachCamera(Stream* self, ::tolvane::CameraObject* theCamera, int32_t snapshotMilliseconds,
                             MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The snapshot time goes on in milliseconds as given, without a range check.
    runCommand(self, kStreamAttachVideo,
               {referenceAtom(reinterpret_cast<ScriptObject*>(theCamera)), atomOf(env, snapshotMilliseconds)});
}

// A Number property over a getter command and a setter command.
#define ZINTH_STREAM_NUMBER_PROPERTY(name, getCommand, setCommand)               \
    double NetStream::get_##name(Stream* self, MethodEnv* env)                   \
    {                                                                            \
        CompiledFrame frame(env);                                                \
        requireReceiver(self, env);                                              \
        return resultAsNumber(env, runCommand(self, getCommand));                 \
    }                                                                            \
    void NetStream::set_##name(Stream* self, double value, MethodEnv* env)       \
    {                                                                            \
        CompiledFrame frame(env);                                                \
        requireReceiver(self, env);                                              \
        runCommand(self, setCommand, {atomOf(env, value)});                      \
    }
// The conversion decides what an undefined result becomes: NaN for resultAsNumber, 0 for
// resultAsUint, false for resultAsBoolean. It has to suit the return type given beside it.
#define ZINTH_STREAM_GETTER(Type, name, command, convert)                        \
    Type NetStream::get_##name(Stream* self, MethodEnv* env)                     \
    {                                                                            \
        CompiledFrame frame(env);                                                \
        requireReceiver(self, env);                                              \
        return convert(env, runCommand(self, command));                          \
    }

// The setters pass their value on without a range check and keep no copy, so a later read reports
// what the core stream answers and not necessarily what was written.
ZINTH_STREAM_NUMBER_PROPERTY(bufferTime, kStreamGetBufferTime, kStreamSetBufferTime)
ZINTH_STREAM_NUMBER_PROPERTY(maxPauseBufferTime, kStreamGetMaxPauseBufferTime, kStreamSetMaxPauseBufferTime)
ZINTH_STREAM_NUMBER_PROPERTY(backBufferTime, kStreamGetBackBufferTime, kStreamSetBackBufferTime)
ZINTH_STREAM_NUMBER_PROPERTY(bufferTimeMax, kStreamGetBufferTimeMax, kStreamSetBufferTimeMax)
ZINTH_STREAM_GETTER(bool, inBufferSeek, kStreamGetInBufferSeek, resultAsBoolean)
ZINTH_STREAM_GETTER(double, backBufferLength, kStreamGetBackBufferLength, resultAsNumber)
ZINTH_STREAM_GETTER(double, time, kStreamGetTime, resultAsNumber)
ZINTH_STREAM_GETTER(double, currentFPS, kStreamGetCurrentFps, resultAsNumber)
ZINTH_STREAM_GETTER(double, bufferLength, kStreamGetBufferLength, resultAsNumber)
ZINTH_STREAM_GETTER(double, liveDelay, kStreamGetLiveDelay, resultAsNumber)
ZINTH_STREAM_GETTER(uint32_t, bytesLoaded, kStreamGetBytesLoaded, resultAsUint)
ZINTH_STREAM_GETTER(uint32_t, bytesTotal, kStreamGetBytesTotal, resultAsUint)
ZINTH_STREAM_GETTER(uint32_t, decodedFrames, kStreamGetTotalFrames, resultAsUint)
ZINTH_STREAM_GETTER(uint32_t, videoCodec, kStreamGetVideoCodecID, resultAsUint)
ZINTH_STREAM_GETTER(uint32_t, audioCodec, kStreamGetAudioCodecID, resultAsUint)

#undef ZINTH_STREAM_NUMBER_PROPERTY
#undef ZINTH_STREAM_GETTER

void NetStream::set_inBufferSeek(Stream* self, bool value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The setter is written out because the property macro above handles only Numbers.
    runCommand(self, kStreamSetInBufferSeek, {atomOf(env, value)});
}

void NetStream::receiveAudio(Stream* self, bool flag, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    namedCall(env, self, "receiveAudio", {atomOf(env, flag)});
}

// The same call name also carries receiveVideoFPS; the two differ in the type of the argument, a
// Boolean here and a Number there.
void NetStream::receiveVideo(Stream* self, bool flag, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    namedCall(env, self, "receiveVideo", {atomOf(env, flag)});
}

// The frame rate goes out under the name of receiveVideo.
void NetStream::receiveVideoFPS(Stream* self, double FPS, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    namedCall(env, self, "receiveVideo", {atomOf(env, FPS)});
}

void NetStream::pause(Stream* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // True asks for the pause, and the position goes with it: at 12.5 seconds the call carries
    // 12500. While the time is NaN, the product is NaN as well.
    namedCall(env, self, "pause", {kTrueAtom, atomOf(env, currentTime(self) * kMillisecondsPerSecond)});
}

void NetStream::resume(Stream* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Resuming is also a "pause" call, with false in front of the position.
    namedCall(env, self, "pause", {kFalseAtom, atomOf(env, currentTime(self) * kMillisecondsPerSecond)});
}

void NetStream::togglePause(Stream* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // Undefined, being neither true nor false, marks the toggle; this code keeps no paused state
    // from which it could choose.
    namedCall(env, self, "pause", {kUndefinedAtom, atomOf(env, currentTime(self) * kMillisecondsPerSecond)});
}

void NetStream::seek(Stream* self, double offset_, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The offset is turned from seconds into milliseconds without rounding, so 0.0005 goes out as
    // 0.5.
    namedCall(env, self, "seek", {atomOf(env, offset_ * kMillisecondsPerSecond)});
}

// The publishing type goes only when it is a non-empty text.
void NetStream::publish(Stream* self, String* name, String* type, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    // The null test must come first, since isEmpty is called on the object. With "live" the call
    // has five elements, the last being the type; with null or an empty text it has four, and the
    // type is left out rather than sent as null.
    if (type && !type->isEmpty())
        namedCall(env, self, "publish", {atomOf(env, name), type->toAtom()});
    else
        namedCall(env, self, "publish", {atomOf(env, name)});
}

}  // namespace tolvane::aot::api
