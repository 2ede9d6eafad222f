// The native side of the ActionScript Socket: the script object that holds
// the connection machinery of platform/sockets (SocketOwner), its typed reads
// and writes over the attached stream, and the events that machinery asks
// for ("connect", "socketData", "close", "ioError", "securityError").
// Included by the API block's ids header, which sees the generated slot
// structures.
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "platform/sockets/ScriptSocket.h"
#include "vm/gc/WriteBarrier.h"
#include "vm/objects/ClassClosure.h"

#include "api.slots.h"

#include <cstdint>

namespace tolvane {

class ByteArrayObject;
class SocketDataIO;

class SocketObject : public EventDispatcherObject, public SocketOwner {
public:
    static constexpr int32_t kInvalidSocketError = 2002;

    SocketObject(VTable* vtable, ScriptObject* delegate);
    // Releases the attached stream (without events), then the dispatcher's
    // destruction runs.
    ~SocketObject() override;

    // ---- Data input
    void readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length);
    bool readBoolean();
    int32_t readByte();
    uint32_t readUnsignedByte();
    int32_t readShort();
    uint32_t readUnsignedShort();
    int32_t readInt();
    uint32_t readUnsignedInt();
    double readFloat();
    double readDouble();
    String* readMultiByte(uint32_t length, String* charSet);
    String* readUTF();
    String* readUTFBytes(uint32_t length);
    Atom readObject();
    uint32_t get_bytesAvailable();

    // ---- Data output
    void writeBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length);
    void writeBoolean(bool value);
    void writeByte(int32_t value);
    void writeShort(int32_t value);
    void writeInt(int32_t value);
    void writeUnsignedInt(uint32_t value);
    void writeFloat(double value);
    void writeDouble(double value);
    void writeMultiByte(String* value, String* charSet);
    void writeUTF(String* value);
    void writeUTFBytes(String* value);
    void writeObject(Atom value);
    void flush();

    // ---- State
    bool get_connected();
    uint32_t get_objectEncoding() { return objectEncoding(); }
    void set_objectEncoding(uint32_t version);
    String* get_endian();
    void set_endian(String* type);
    // No address or port is reported, also while connected.
    String* get_localAddress() { return nullptr; }
    String* get_remoteAddress() { return nullptr; }
    int32_t get_localPort() { return 0; }
    int32_t get_remotePort() { return 0; }

    // ---- The connection
    void internalConnect(String* host, int32_t port);
    void internalClose();
    bool wasCalledByAppContent(String* version);
    String* internalGetSecurityErrorMessage(String* host, int32_t port);
    // didFailureOccur and OnError are the connection half's.

    // ---- What the connection half asks of the script object
    SecurityContext* socketSecurityContext() override { return m_securityContext.value(); }
    void stopTimeoutTimer() override;
    void dispatchConnect() override;
    void dispatchSocketData(uint32_t count) override;
    void dispatchClose() override;
    void dispatchIoError(const char* host) override;
    void dispatchSecurityError(const char* rootUrl, const char* hostAndPort) override;

private:
    // The attached stream, or IOError 2002.
    Socket& stream();
    String* newText(const char* text);

    // The security context of the content that called connect.
    Krgc::WriteBarrier<SecurityContext*> m_securityContext;

public:
    // The compiled class's slots (_timeout, _timeoutTimer, _timeoutEvent),
    // embedded as the last member.
    aot::api::SocketObjectSlots slots;
};

class SocketClass final : public ClassClosure {
public:
    explicit SocketClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;

    aot::api::SocketClassSlots slots;
};

}  // namespace tolvane
