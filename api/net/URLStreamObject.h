// The native side of the ActionScript URLStream: the script object with its
// read buffer and counters (URLStreamObject), the buffer itself, a data
// input over a chunked byte queue that a pending security decision about
// the answering URL suspends (URLStreamBuffer), and the transfer of one load
// over the player's platform URL stream (DataURLStream), which reports to
// the object on the player's thread.
//
// The object is open exactly while it has a buffer: a buffer outlives its
// transfer, so the received bytes stay readable after "complete" or
// "ioError" until close or the next load. A running transfer holds a
// counted reference to its object, so its events arrive even when content
// drops every reference to the object.
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "platform/url/ChunkBufferList.h"
#include "vm/objects/ClassClosure.h"
#include "vm/values/bytes/DataInput.h"

#include <cstdint>
#include <memory>

class SecurityCallbackData;
class SecurityContext;

namespace tolvane {

class ByteArrayObject;
class DataURLStream;
class URLRequestObject;

// The received bytes not yet read. While suspended it reports no bytes and
// every read fails.
class URLStreamBuffer final : public DataInput {
public:
    explicit URLStreamBuffer(Toplevel* toplevel) : m_toplevel(toplevel) {}
    ~URLStreamBuffer() override = default;

    uint32_t available() override { return suspended ? 0 : m_bytes.bytesAvailable(); }
    // Copies and consumes count bytes, or raises EOFError 2030 (nothing
    // consumed) when fewer are available or the buffer is suspended.
    void read(void* destination, uint32_t count) override;
    Toplevel* toplevel() const override { return m_toplevel; }

    // Adds received bytes (false when the queue cannot grow).
    bool append(const uint8_t* bytes, uint32_t count) { return m_bytes.append(bytes, count); }
    // The expected total caps the queue's growth (0: unknown).
    void setExpectedLength(uint32_t length) { m_bytes.setLimit(length); }
    // The first two bytes without consuming them; false with fewer.
    bool peekTwo(uint8_t out[2]);

    bool suspended = false;

private:
    ChunkBufferList m_bytes;
    Toplevel* m_toplevel;
};

class URLStreamObject : public EventDispatcherObject {
public:
    static constexpr int32_t kErrorNotOpen = 2029;
    static constexpr int32_t kErrorEndOfFile = 2030;
    static constexpr int32_t kErrorNullArgument = 2007;
    static constexpr int32_t kErrorInvalidValue = 2008;
    static constexpr int32_t kErrorStream = 2032;
    static constexpr int32_t kErrorDataRefused = 2048;
    static constexpr int32_t kErrorHeadersRefused = 2170;

    URLStreamObject(VTable* vtable, ScriptObject* delegate);
    ~URLStreamObject() override;

    // ---- Natives
    void load(URLRequestObject* request);
    void readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length);
    bool readBoolean();
    int32_t readByte();
    uint32_t readUnsignedByte();
    int32_t readShort();
    uint32_t readUnsignedShort();
    uint32_t readUnsignedInt();
    int32_t readInt();
    double readFloat();
    double readDouble();
    String* readMultiByte(uint32_t length, String* charSet);
    String* readUTF();
    String* readUTFBytes(uint32_t length);
    bool get_connected() { return m_buffer != nullptr; }
    uint32_t get_bytesAvailable();
    void close();
    Atom readObject();
    uint32_t get_objectEncoding() { return m_objectEncoding; }
    void set_objectEncoding(uint32_t version);
    String* get_endian();
    void set_endian(String* type);

    // ---- What the transfer tells the object (on the player's thread)
    void onOpen();
    void onData(const uint8_t* bytes, int32_t count);
    void onContentLength(uint32_t length);
    void onComplete();
    void onIOError(const char* urlText);
    void dispatchResponseStatus();
    void onSecurityResult(SecurityCallbackData* data, bool allowed);
    void onHeadersRefused(const char* rootUrl, const char* urlText);
    void resume();
    void suspendBuffer();
    // Detaches the transfer (it stops and raises nothing more) and deletes
    // the buffer with its unread bytes.
    void release();

    void dispatchHttpStatus();
    void dispatchProgress();

    // The attached transfer (null when none) and the buffer, for tests.
    DataURLStream* stream() const { return m_stream; }
    URLStreamBuffer* buffer() const { return m_buffer.get(); }
    uint32_t bytesLoaded() const { return m_bytesLoaded; }
    uint32_t bytesTotal() const { return m_bytesTotal; }

private:
    friend class DataURLStream;
    // The buffer, or IOError 2029.
    URLStreamBuffer& open();
    String* newText(const char* text);

    std::unique_ptr<URLStreamBuffer> m_buffer;
    DataURLStream* m_stream = nullptr;
    int32_t m_endian = 0;
    uint32_t m_objectEncoding = 3;
    uint32_t m_bytesLoaded = 0;
    uint32_t m_bytesTotal = 0;
    bool m_completePending = false;
    // The VM core's life, taken at construction: no transfer event once it
    // has ended.
    std::weak_ptr<const bool> m_coreAlive;
    bool coreAlive() const { return !m_coreAlive.expired(); }
};

class URLStreamClass final : public ClassClosure {
public:
    explicit URLStreamClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;
};

}  // namespace tolvane
