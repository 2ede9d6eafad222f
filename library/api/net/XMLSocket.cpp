// The compiled members of XMLSocket: zero-ended text messages over an
// internal Socket kept for the object's life. The socket's "connect",
// "close", "ioError" and "securityError" are dispatched again on the object;
// its received bytes are collected in a ByteArray and cut at every zero byte
// into "data" events. Only the incomplete message's bytes stay buffered
// between blocks, and a block only moves the bytes it brought itself, so a
// long message costs its length once however it arrives.
//
// Two rules guard the buffer. A connection's half message never reaches the
// next connection: connect and the forwarded "close" empty it. And an
// incomplete message may grow to 256 MiB; beyond that the internal socket
// fails as a failed read does ("ioError" 2031, the connection ended), after
// the messages already cut are delivered, instead of growing the buffer
// until memory runs out.
#include "library/api/net/MethodListeners.h"

#include "api/net/XMLSocketObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "vm/values/bytes/ByteArray.h"
#include "vm/values/bytes/ByteArrayObject.h"
#include "vm/xml/XMLObject.h"

#include <cstring>

namespace tolvane::aot::api {

namespace {

using XMLSocketSelf = ::tolvane::XMLSocketObject;

::tolvane::SocketObject* internalSocket(XMLSocketSelf* self)
{
    return objectSlot<::tolvane::SocketObject>(self, XMLSocket::slot::_internalSocket);
}

::tolvane::ByteArrayObject* receiveBuffer(XMLSocketSelf* self)
{
    return objectSlot<::tolvane::ByteArrayObject>(self, XMLSocket::slot::_rcvBuffer);
}

// The longest incomplete message kept, in bytes.
constexpr uint32_t kLongestIncompleteMessage = 256u << 20;

// The buffer and the count of its incomplete message emptied.
void clearReceived(XMLSocketSelf* self, MethodEnv* env)
{
    if (::tolvane::ByteArrayObject* buffer = receiveBuffer(self)) {
        buffer->byteArray().setLength(0);
        buffer->byteArray().setPosition(0);
    }
    storeSlot(self, XMLSocket::slot::_bytesInPacket, atomOfUint(env, 0));
}

// The message of the bytes (its zero byte excluded), a leading UTF-8 mark
// skipped.
::tolvane::String* messageText(MethodEnv* env, const uint8_t* bytes, uint32_t length)
{
    if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        bytes += 3;
        length -= 3;
    }
    return coreOf(env)->newStringFromUtf8(bytes, static_cast<int32_t>(length), false);
}

}  // namespace

Atom XMLSocket::iinit(XMLSocketSelf* self, ::tolvane::String* host, int32_t port, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    EventDispatcher::iinit(self, nullptr, apiDirectEnv(EventDispatcher::kIinit));
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    storeSlot(self, slot::_rcvBuffer, referenceAtom(top->constructWithSignature(top->byteArrayClass(), "")));
    storeSlot(self, slot::_bytesInPacket, atomOfUint(env, 0));
    ScriptObject* socket = host ? top->constructWithSignature(top->resolveClassById(int32_t(Socket::kClassIndex)), "Si",
                                                              host, port)
                                : top->constructWithSignature(top->resolveClassById(int32_t(Socket::kClassIndex)), "");
    storeSlot(self, slot::_internalSocket, referenceAtom(socket));
    auto* internal = static_cast<::tolvane::SocketObject*>(socket);
    addMethodListener(self, env, internal, "close", method::reflectEvent);
    addMethodListener(self, env, internal, "connect", method::reflectEvent);
    addMethodListener(self, env, internal, "ioError", method::reflectEvent);
    addMethodListener(self, env, internal, "securityError", method::reflectEvent);
    addMethodListener(self, env, internal, "socketData", method::scanAndSendEvent);
    return kUndefinedAtom;
}

void XMLSocket::connect(XMLSocketSelf* self, ::tolvane::String* host, int32_t port, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::SocketObject* socket = internalSocket(self);
    clearReceived(self, env);
    Socket::connect(socket, host, port, apiDirectEnv(Socket::method::connect));
}

// The value's text (toXMLString for XML, toString otherwise), then a zero
// byte, then flush.
void XMLSocket::send(XMLSocketSelf* self, Atom object, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    if (atomIsNull(object) || isUndefinedAtom(object))
        throwNullReceiverError(env->toplevel());
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    Atom text = kNullStringAtom;
    if (isNonNullObject(object)) {
        if (auto* xml = dynamic_cast<::tolvane::XMLObject*>(atomToObject(object))) {
            ::tolvane::String* markup = xml->toXMLString();
            text = markup ? markup->toAtom() : kNullStringAtom;
        } else {
            text = top->callMethodWithSignature(atomToObject(object), "toString", "");
        }
    } else {
        text = coreOf(env)->atomToString(object)->toAtom();
    }
    ::tolvane::String* value =
        atomIsNull(text) || isUndefinedAtom(text) ? nullptr : coreOf(env)->atomToString(text);
    ::tolvane::SocketObject* socket = internalSocket(self);
    socket->writeUTFBytes(value);
    socket->writeByte(0);
    socket->flush();
}

void XMLSocket::close(XMLSocketSelf* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    Socket::close(internalSocket(self), apiDirectEnv(Socket::method::close));
}

bool XMLSocket::get_connected(XMLSocketSelf* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return internalSocket(self)->get_connected();
}

int32_t XMLSocket::get_timeout(XMLSocketSelf* self, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    return static_cast<int32_t>(Socket::get_timeout(internalSocket(self), apiDirectEnv(Socket::method::get_timeout)));
}

// The int passes unchanged into the unsigned setter.
void XMLSocket::set_timeout(XMLSocketSelf* self, int32_t value, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    Socket::set_timeout(internalSocket(self), static_cast<uint32_t>(value),
                        apiDirectEnv(Socket::method::set_timeout));
}

// A forwarded "close" ends the connection's half message first.
void XMLSocket::reflectEvent(XMLSocketSelf* self, ::tolvane::EventObject* event, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    if (event) {
        ::tolvane::String* type = event->get_type();
        if (type && type->equalsLatin1("close"))
            clearReceived(self, env);
    }
    EventDispatcher::dispatchEvent(self, event, apiDirectEnv(EventDispatcher::method::dispatchEvent));
}

// Appends what the internal socket holds to the buffer, dispatches every
// message it completes in arrival order, and keeps the incomplete one's
// bytes at the buffer's front. The bytes are taken in steps that keep the
// buffer within the longest incomplete message (and its zero byte).
void XMLSocket::scanAndSendEvent(XMLSocketSelf* self, ::tolvane::EventObject*, MethodEnv* env)
{
    CompiledFrame frame(env);
    requireReceiver(self, env);
    ::tolvane::ByteArrayObject* buffer = receiveBuffer(self);
    ::tolvane::SocketObject* socket = internalSocket(self);
    if (!buffer || !socket)
        throwNullReceiverError(env->toplevel());
    // The type held by DataEvent's class constant DATA ("data"): the block's
    // class holds it in its first static slot; a class of a host's in the
    // table is asked by name.
    PlayerToplevel* top = PlayerToplevel::of(env->toplevel());
    ClassClosure* dataEvents = top->getApiClass(kDataEventClassId);
    if (!dataEvents)
        throwNullReceiverError(env->toplevel());
    const Atom dataType = top->hasBlockConstructor(dataEvents, DataEvent::kIinit)
                              ? dataEvents->getSlotAtom(DataEvent::staticSlot::DATA - 1)
                              : getProperty(env, dataEvents->toAtom(), nameOf(env, "DATA"));
    // The "data" event of a message's bytes.
    const auto dataEvent = [&](const uint8_t* message, uint32_t length) {
        return newDataEvent(env, dataType, messageText(env, message, length));
    };
    // The event is dispatched on this object. dispatchEvent's one step
    // beyond the dispatch, a copy of an event that was dispatched before,
    // never applies to a data event made here (it has no target yet).
    const auto dispatch = [&](::tolvane::EventObject* event) {
        if (!event) {
            EventDispatcher::dispatchEvent(self, event, apiDirectEnv(EventDispatcher::method::dispatchEvent));
            return;
        }
        self->dispatchEventFunction(event);
    };
    ::tolvane::ByteArray& bytes = buffer->byteArray();
    for (;;) {
        const uint32_t kept = bytes.position();
        const uint32_t available = socket->get_bytesAvailable();
        const uint32_t room = kLongestIncompleteMessage - kept;
        if (available != 0 && room == 0) {
            // The buffer is full: only the message's zero byte may follow.
            if (socket->readUnsignedByte() != 0) {
                clearReceived(self, env);
                socket->OnError();
                return;
            }
            ::tolvane::EventObject* event = dataEvent(bytes.buffer(), kept);
            clearReceived(self, env);
            dispatch(event);
            if (!socket->get_connected() || socket->get_bytesAvailable() == 0)
                return;
            continue;
        }
        if (available != 0)
            socket->readBytes(buffer, kept, available < room ? available : room);
        bytes.setPosition(kept);
        uint32_t inPacket = readSlotAs<uint32_t>(env, self, slot::_bytesInPacket);
        uint32_t start = 0;
        // Offsets, not pointers, across a dispatch: a listener may touch the
        // buffer. Between dispatches the zero bytes are searched at once.
        for (uint32_t at = kept;;) {
            const uint32_t length = bytes.length();
            if (at >= length)
                break;
            const uint8_t* data = bytes.buffer();
            const auto* zero = static_cast<const uint8_t*>(std::memchr(data + at, 0, length - at));
            if (!zero) {
                inPacket += length - at;
                break;
            }
            const auto end = static_cast<uint32_t>(zero - data);
            inPacket += end - at + 1;
            ::tolvane::EventObject* event = dataEvent(data + start, inPacket - 1);
            start += inPacket;
            inPacket = 0;
            storeSlot(self, slot::_bytesInPacket, atomOfUint(env, 0));
            dispatch(event);
            // A listener that connected again or closed emptied the buffer:
            // the rest of the block was the old connection's.
            if (bytes.length() <= end)
                return;
            at = end + 1;
        }
        if (inPacket == 0) {
            bytes.setLength(0);
            bytes.setPosition(0);
        } else {
            // Nothing to move while the incomplete message starts the buffer.
            if (start != 0) {
                uint8_t* data = bytes.writableBuffer();
                std::memmove(data, data + start, inPacket);
            }
            bytes.setLength(inPacket);
            bytes.setPosition(inPacket);
        }
        storeSlot(self, slot::_bytesInPacket, atomOfUint(env, inPacket));
        // A listener may have closed the socket.
        if (available == 0 || !socket->get_connected() || socket->get_bytesAvailable() == 0)
            return;
    }
}

}  // namespace tolvane::aot::api
