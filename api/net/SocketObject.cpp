/*
 * Implements a script-visible TCP socket: typed reads and writes, connection control, and the
 * events that report what happens to the connection. Reads and writes fetch the attached platform
 * socket through one accessor that throws an I/O error when there is none, then wrap it in a
 * short-lived SocketDataIO that does the encoding. internalConnect gathers the caller's security
 * context, player and content host, passes them to SocketOwner's doConnect and turns a refusal
 * into a script error. The security context it stores is used later to decide whether application
 * content made the call. The dispatch methods turn socket activity into script events.
 */
#include "api/net/SocketObject.h"

#include "api.ids.h"

#include "api/events/TimerObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "platform/sockets/ScriptSocketData.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityDomain.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/StringUtf8Buffer.h"

#include <cstring>
#include <string>

namespace tolvane {

namespace {

constexpr int32_t kSocketNullArgument = 2007;
constexpr int32_t kSocketInvalidEnum = 2008;
constexpr int32_t kSocketBadPort = 2003;
constexpr int32_t kSocketLocalWithFile = 2010;
// Unlike its neighbours this is not an error id for an error class: it is the first argument of
// throwSecurityViolation.
constexpr int32_t kSocketSecurityViolationNetworking = 8;
constexpr int32_t kSocketLoadDataRefused = 2048;
constexpr int32_t kSocketSocketError = 2031;
constexpr int32_t kSocketEndOfFile = 2030;

XmlSocketPlayerServices* socketServicesOf(ScriptObject* object)
{
    return PlayerAvmCore::corePlayerOf(object);
}

// A null String gives an empty result, so callers that must tell null from "" test the String
// pointer themselves. The copy owns its bytes and outlives the temporary UTF-8 buffer.
std::string socketUtf8Of(String* text)
{
    if (!text)
        return {};
    StringUtf8Buffer buffer(text);
    return std::string(buffer.c_str(), static_cast<size_t>(buffer.length()));
}

}  // namespace

// Bases are constructed in the order of the class declaration, not of this list.
// EventDispatcherObject has to come first there, because socketServicesOf reads the script object
// to find its player.
SocketObject::SocketObject(VTable* vtable, ScriptObject* delegate)
    : EventDispatcherObject(vtable, delegate)
    , SocketOwner(socketServicesOf(this))
{
}

SocketObject::~SocketObject()
{
    // Released here rather than in a base destructor, so that virtual calls made during the
    // release still resolve to this class.
    releaseSocket();
    m_securityContext = nullptr;
}

// The reference is valid only because throwError does not return; without the throw a missing
// socket would be dereferenced as null.
Socket& SocketObject::stream()
{
    Socket* attached = requireSocket();
    if (!attached)
        ErrorClass::throwError(toplevel()->ioErrorClass(), kInvalidSocketError);
    return *attached;
}

String* SocketObject::newText(const char* text)
{
    return core()->newStringFromUtf8CString(text ? text : "");
}

// ---- Data input: every read through the stream's raw read (EOFError 2030
// with nothing consumed when fewer bytes are buffered).

void SocketObject::readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length)
{
    // The socket is fetched before the argument check, so on an object without a socket the I/O
    // error wins over the TypeError for null bytes.
    Socket& socket = stream();
    if (!bytes)
        toplevel()->throwTypeErrorWithName(kSocketNullArgument, "bytes");
    SocketDataIO io(socket, toplevel());
    // A length of 0 means everything buffered now: with 40 bytes waiting, 0 reads 40 and 10 reads
    // 10.
    io.readBytes(&bytes->byteArray(), offset, length == 0 ? socket.available() : length);
}

bool SocketObject::readBoolean()
{
    SocketDataIO io(stream(), toplevel());
    return io.readBoolean();
}

int32_t SocketObject::readByte()
{
    SocketDataIO io(stream(), toplevel());
    // The cast to int8_t makes the sign extend: byte 0xFF is returned as -1, while
    // readUnsignedByte gives 255.
    return static_cast<int8_t>(io.readU8());
}

uint32_t SocketObject::readUnsignedByte()
{
    SocketDataIO io(stream(), toplevel());
    return io.readU8();
}

int32_t SocketObject::readShort()
{
    SocketDataIO io(stream(), toplevel());
    // Sign-extended from 16 bits: 0xFFFE becomes -2, where readUnsignedShort gives 65534.
    return static_cast<int16_t>(io.readU16());
}

uint32_t SocketObject::readUnsignedShort()
{
    SocketDataIO io(stream(), toplevel());
    return io.readU16();
}

int32_t SocketObject::readInt()
{
    SocketDataIO io(stream(), toplevel());
    return static_cast<int32_t>(io.readU32());
}

uint32_t SocketObject::readUnsignedInt()
{
    SocketDataIO io(stream(), toplevel());
    return io.readU32();
}

double SocketObject::readFloat()
{
    SocketDataIO io(stream(), toplevel());
    return io.readFloat();
}

double SocketObject::readDouble()
{
    SocketDataIO io(stream(), toplevel());
    return io.readDouble();
}

String* SocketObject::readMultiByte(uint32_t length, String* charSet)
{
    if (!charSet)
        toplevel()->throwTypeErrorWithName(kSocketNullArgument, "charSet");
    SocketDataIO io(stream(), toplevel());
    return io.readMultiByte(length, charSet);
}

String* SocketObject::readUTF()
{
    Socket& socket = stream();
    // The length and its text are taken together: a text not yet whole
    // leaves its length buffered for the next try, as every short read
    // leaves its bytes.
    uint8_t prefix[2];
    // peek leaves the two length bytes in the buffer, which matters because io.readUTF below reads
    // them again.
    if (socket.peek(prefix, 2)) {
        // Endian 1 is little-endian. Bytes 05 00 then give 5, and bytes 00 05 give 5 in the other
        // order; in both cases 7 bytes must be buffered before the read goes ahead.
        const uint32_t length = socket.endian() == 1 ? prefix[0] | prefix[1] << 8u : prefix[0] << 8u | prefix[1];
        if (socket.available() < 2 + length)
            toplevel()->throwEOFError(kSocketEndOfFile);
    }
    SocketDataIO io(socket, toplevel());
    return io.readUTF();
}

String* SocketObject::readUTFBytes(uint32_t length)
{
    SocketDataIO io(stream(), toplevel());
    return io.readUTFBytes(length);
}

Atom SocketObject::readObject()
{
    SocketDataIO io(stream(), toplevel());
    return io.readObject();
}

uint32_t SocketObject::get_bytesAvailable()
{
    return stream().available();
}

// ---- Data output: into the platform socket's output queue (dropped while
// it is closed).

void SocketObject::writeBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length)
{
    Socket& socket = stream();
    if (!bytes)
        toplevel()->throwTypeErrorWithName(kSocketNullArgument, "bytes");
    SocketDataIO io(socket, toplevel());
    // Here length is passed on as given; the "0 means all available" rule of readBytes is not
    // applied at this level.
    io.writeBytes(&bytes->byteArray(), offset, length);
}

void SocketObject::writeBoolean(bool value)
{
    SocketDataIO io(stream(), toplevel());
    io.writeBoolean(value);
}

void SocketObject::writeByte(int32_t value)
{
    SocketDataIO io(stream(), toplevel());
    // Only the low 8 bits are sent: 300 goes out as 44 and -1 as 255.
    io.writeU8(static_cast<uint8_t>(value));
}

void SocketObject::writeShort(int32_t value)
{
    SocketDataIO io(stream(), toplevel());
    // Only the low 16 bits are sent: 65537 goes out as 1.
    io.writeU16(static_cast<uint16_t>(value));
}

void SocketObject::writeInt(int32_t value)
{
    SocketDataIO io(stream(), toplevel());
    io.writeU32(static_cast<uint32_t>(value));
}

void SocketObject::writeUnsignedInt(uint32_t value)
{
    SocketDataIO io(stream(), toplevel());
    io.writeU32(value);
}

void SocketObject::writeFloat(double value)
{
    SocketDataIO io(stream(), toplevel());
    io.writeFloat(value);
}

void SocketObject::writeDouble(double value)
{
    SocketDataIO io(stream(), toplevel());
    io.writeDouble(value);
}

void SocketObject::writeMultiByte(String* value, String* charSet)
{
    // Arguments are checked before stream() is called, so a null value raises its TypeError even
    // when no socket is attached.
    if (!value)
        toplevel()->throwTypeErrorWithName(kSocketNullArgument, "value");
    if (!charSet)
        toplevel()->throwTypeErrorWithName(kSocketNullArgument, "charSet");
    SocketDataIO io(stream(), toplevel());
    io.writeMultiByte(value, charSet);
}

void SocketObject::writeUTF(String* value)
{
    if (!value)
        toplevel()->throwTypeErrorWithName(kSocketNullArgument, "value");
    SocketDataIO io(stream(), toplevel());
    io.writeUTF(value);
}

void SocketObject::writeUTFBytes(String* value)
{
    if (!value)
        toplevel()->throwTypeErrorWithName(kSocketNullArgument, "value");
    SocketDataIO io(stream(), toplevel());
    io.writeUTFBytes(value);
}

void SocketObject::writeObject(Atom value)
{
    SocketDataIO io(stream(), toplevel());
    io.writeObject(value);
}

void SocketObject::flush()
{
    stream().flush();
}

// ---- State

bool SocketObject::get_connected()
{
    // Uses requireSocket directly instead of stream(), so asking an object without a socket
    // answers false rather than throwing.
    Socket* attached = requireSocket();
    return attached && attached->connected();
}

void SocketObject::set_objectEncoding(uint32_t version)
{
    // Only 0 (AMF0) and 3 (AMF3) are accepted; a refused value leaves the current encoding
    // unchanged.
    if (version != 0 && version != 3)
        toplevel()->throwArgumentErrorWithName(kSocketInvalidEnum, "objectEncoding");
    setObjectEncoding(version);
}

String* SocketObject::get_endian()
{
    return endian() == 1 ? core()->klittleEndian : core()->kbigEndian;
}

void SocketObject::set_endian(String* type)
{
    if (!type)
        toplevel()->throwTypeErrorWithName(kSocketNullArgument, "endian");
    // Interning gives equal strings one shared pointer, which is what lets the comparisons below
    // be by pointer. The match is exact, including case.
    String* name = core()->internString(type);
    if (name == core()->kbigEndian)
        setEndian(0);
    else if (name == core()->klittleEndian)
        setEndian(1);
    else
        toplevel()->throwArgumentErrorWithName(kSocketInvalidEnum, "type");
}

// ---- The connection

void SocketObject::internalConnect(String* host, int32_t port)
{
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    SecurityContext* context = top->getActiveSecurityContext();
    // Kept for wasCalledByAppContent, which runs later and must judge the context that asked for
    // the connection.
    m_securityContext = context;
    setMovie(top->getActiveScriptPlayer());
    if (!socketPlayer()) {
        // A script core without a player has no network.
        releaseSocket();
        ErrorClass::throwError(toplevel()->ioErrorClass(), kInvalidSocketError);
    }
    CorePlayer* player = PlayerAvmCore::corePlayerOf(this);
    const bool networkingNone = player->getAllowNetworking() == CorePlayer::kNetworkingNone;
    const std::string hostText = socketUtf8Of(host);
    // The server the content came from, reduced to its whole host name.
    ZinthString contentHost(context && context->urlText() ? context->urlText() : "");
    socketPlayer()->xmlSocketSecurity().urlToDomain(contentHost, true);
    // A null host is passed as null, not as "", so doConnect can tell the two apart. Without a
    // security context the sandbox type is 0 and the content host is empty.
    const int32_t check = doConnect(host ? hostText.c_str() : nullptr, static_cast<int64_t>(port), networkingNone,
                                    context ? context->sandboxType() : 0,
                                    contentHost.buffer() ? contentHost.buffer() : "");
    switch (check) {
    case kConnectNetworkingOff: {
        // The name comes from the object's own traits, so an instance of a subclass is reported
        // under the subclass's name.
        const std::string className = socketUtf8Of(traits()->name()) + ".connect";
        top->throwSecurityViolation(kSocketSecurityViolationNetworking, className.c_str(),
                                    context && context->urlText() ? context->urlText() : "", nullptr);
        break;
    }
    // This case and the next have no break because throwError leaves the method.
    case kConnectBadPort: ErrorClass::throwError(toplevel()->securityErrorClass(), kSocketBadPort);
    case kConnectLocalWithFile: ErrorClass::throwError(toplevel()->securityErrorClass(), kSocketLocalWithFile);
    default: break;
    }
}

void SocketObject::internalClose()
{
    // Called only for its throw: closing an object that has no socket raises the I/O error instead
    // of passing silently.
    stream();
    SocketOwner::internalClose();
}

bool SocketObject::wasCalledByAppContent(String* version)
{
    SecurityContext* context = m_securityContext.value();
    // Before a connect has stored a context there is no domain, and the content then counts as not
    // being the application's.
    SecurityDomain* domain = context ? context->securityDomain(0) : nullptr;
    const bool application = domain && domain->sandboxType() == kSandboxApplication;
    const std::string text = socketUtf8Of(version);
    // The application's descriptor namespace is the API version the player
    // was configured with.
    const int32_t descriptorVersion = PlayerAvmCore::of(core())->configuredApiVersion();
    return socketCalledByAppContent(application, version ? text.c_str() : nullptr, descriptorVersion);
}

// Builds the text from the context active now, not the one stored by internalConnect. Host
// "example.com" and port 80 give "example.com:80"; a null host gives ":80".
String* SocketObject::internalGetSecurityErrorMessage(String* host, int32_t port)
{
    SecurityContext* context = PlayerToplevel::of(toplevel())->getActiveSecurityContext();
    const std::string hostAndPort = socketUtf8Of(host) + ":" + std::to_string(port);
    const char* root = context ? context->rootUrl().url() : "";
    return core()->formatErrorMessage(kSocketLoadDataRefused, newText(root), newText(hostAndPort.c_str()), nullptr);
}

// ---- Events

void SocketObject::stopTimeoutTimer()
{
    // The timer lives in a script slot and may be null, in which case there is nothing to stop.
    if (TimerObject* timer = slots._timeoutTimer)
        timer->stop();
}

void SocketObject::dispatchConnect()
{
    dispatchBasicEvent(core()->internConstantCString("connect"), false, false);
}

// The "socketData" ProgressEvent of count new bytes (not bubbling, not
// cancelable, bytesTotal 0). While the class table holds the block's
// ProgressEvent, its constructor chain (ProgressEvent, Event, Object) only
// sets those fields, so they are set here without running it: a socket
// raises one such event for every block it receives.
void SocketObject::dispatchSocketData(uint32_t count)
{
    struct Made {
        PlayerToplevel* toplevel;
        String* type;
        double loaded;
    } made{PlayerToplevel::of(toplevel()), core()->internConstantCString("socketData"), static_cast<double>(count)};
    // The lambda captures nothing and gets its values through the context pointer. That pointer
    // refers to a local of this call, so the event has to be made before dispatchMadeEvent
    // returns.
    dispatchMadeEvent(made.type, [](void* context) -> EventObject* {
        const Made& m = *static_cast<const Made*>(context);
        namespace progress = aot::api::ProgressEvent;
        ClassClosure* cls = m.toplevel->apiClass(static_cast<int32_t>(progress::kClassIndex));
        // When the class's constructor is not the block's own, the shortcut would skip its code,
        // so the event is built by a real constructor call with the same values.
        if (!m.toplevel->hasBlockConstructor(cls, progress::kIinit))
            return cls ? dynamic_cast<EventObject*>(
                             m.toplevel->constructWithSignature(cls, "Sbbnn", m.type, 0, 0, m.loaded, 0.0))
                       : nullptr;
        VTable* instances = cls->ivtable();
        ScriptObject* made =
            m.toplevel->createInstanceThroughBase(cls, static_cast<int32_t>(aot::api::Event::kClassIndex));
        // If no instance comes through the Event base, the class's own creation hook is used.
        auto* event = dynamic_cast<EventObject*>(made ? made : instances->createInstanceHook(cls, instances));
        if (!event)
            return nullptr;
        event->ctor(m.type, false, false);
        // The two Number slots, stored in place.
        auto* at = reinterpret_cast<uint8_t*>(event);
        const double total = 0;
        // Offsets count from the start of the event object. A block of 1500 bytes stores 1500.0 as
        // loaded and 0 as total; memcpy writes the raw doubles without relying on the type or
        // alignment of that address.
        std::memcpy(at + progress::offset::m_bytesLoaded, &m.loaded, sizeof(double));
        std::memcpy(at + progress::offset::m_bytesTotal, &total, sizeof(double));
        return event;
    }, &made);
}

void SocketObject::dispatchClose()
{
    dispatchBasicEvent(core()->internConstantCString("close"), false, false);
}

void SocketObject::dispatchIoError(const char* host)
{
    dispatchIOErrorEvent(core()->internConstantCString("ioError"), false, false, kSocketSocketError, newText(host));
}

void SocketObject::dispatchSecurityError(const char* rootUrl, const char* hostAndPort)
{
    // The arguments follow the order used by internalGetSecurityErrorMessage, the content's root
    // URL and then host and port, since both fill the same message.
    dispatchSecurityErrorEvent(kSocketLoadDataRefused, newText(rootUrl), newText(hostAndPort), nullptr);
}

ScriptObject* SocketClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    return ClassClosure::createSized<SocketObject>(ivtable, prototype);
}

}  // namespace tolvane
