// The native sides of MediaPromise and InputMediaStream. A promise records
// where a delivered photo or video lives (a URI with its relative path, or an
// InputMediaStream over the media data) and its media type; the runtime fills
// these through the setters before it hands the promise to content, and the
// compiled members read them through the four natives. An InputMediaStream
// reads a picked medium's bytes through its native stream
// (api/media/InputMediaStream.h) with the IDataInput operations.
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "api/events/MediaPromiseFields.h"
#include "api/toplevel/PlayerToplevel.h"
#include "api.slots.h"
#include "media/capture/picker/PlatformMediaStream.h"
#include "vm/core/AvmCore.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"
#include "vm/values/errors/ErrorClass.h"

#include <cstdint>

namespace tolvane {

class ByteArrayObject;
class InputMediaStream;

// The script object of zinth.media.internal.InputMediaStream. Script may
// construct one, but only the runtime gives it a native stream (through
// attachPlatformStream); without one every read raises IOError 2029 and
// open and close do nothing. The byte order and object encoding are kept
// here and copied into the native stream at open and whenever they change.
class InputMediaStreamObject final : public EventDispatcherObject {
public:
    // The two object encodings a stream accepts.
    static constexpr uint32_t kEncodingAmf0 = 0;
    static constexpr uint32_t kEncodingAmf3 = 3;
    static constexpr int32_t kNullArgumentError = 2007;
    static constexpr int32_t kInvalidEnumError = 2008;
    static constexpr int32_t kStreamNotOpenError = 2029;
    // The class's id in the API block.
    static constexpr int32_t kClassId = 388;

    InputMediaStreamObject(VTable* vtable, ScriptObject* delegate);
    ~InputMediaStreamObject() override;

    // ---- Natives: settings
    String* get_endian();
    // TypeError 2007 "endian" for null; ArgumentError 2008 "type" for
    // anything but "bigEndian" and "littleEndian".
    void set_endian(String* type);
    uint32_t get_objectEncoding() const { return m_objectEncoding; }
    // 0 and 3 only (ArgumentError 2008 naming "objectEncoding" otherwise).
    void set_objectEncoding(uint32_t version);
    void open();
    void close();

    // ---- Natives: reads (checkStreamOpen first)
    uint32_t get_bytesAvailable();
    bool readBoolean();
    int32_t readByte();
    // TypeError 2007 "bytes"; length 0 reads every byte available.
    void readBytes(ByteArrayObject* bytes, uint32_t offset, uint32_t length);
    double readDouble();
    double readFloat();
    int32_t readInt();
    // TypeError 2007 "charSet".
    String* readMultiByte(uint32_t length, String* charSet);
    Atom readObject();
    int32_t readShort();
    uint32_t readUnsignedByte();
    uint32_t readUnsignedInt();
    uint32_t readUnsignedShort();
    String* readUTF();
    String* readUTFBytes(uint32_t length);

    // ---- Runtime side
    // Gives the object a native stream over the platform stream (owned by
    // the native stream from then on); nothing when it has one already (the
    // platform stream is deleted).
    static void attachPlatformStream(InputMediaStreamObject* object, PlatformMediaStream* stream);
    // The native stream when it is attached and its bytes exist; IOError
    // 2029 otherwise.
    InputMediaStream* checkStreamOpen();
    InputMediaStream* nativeStream() const { return m_stream; }
    // The native stream lets the object go after a failed load.
    void streamReleased(InputMediaStream* stream);

private:
    InputMediaStream* m_stream = nullptr;
    int32_t m_littleEndian = 0;
    uint32_t m_objectEncoding = kEncodingAmf3;
};

class InputMediaStreamClass final : public ClassClosure {
public:
    explicit InputMediaStreamClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<InputMediaStreamObject>(ivtable, prototype);
    }
};

class MediaPromiseObject final : public EventDispatcherObject, public MediaPromiseFields {
public:
    // Records where it was made for later error events (the class object
    // refuses construction by script first).
    MediaPromiseObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate)
    {
        captureStackTrace();
    }
    ~MediaPromiseObject() override
    {
        m_relativePath = nullptr;
        m_mediaType = nullptr;
        m_uri = nullptr;
        m_mediaStreamObject = nullptr;
    }

    // ---- Natives: the recorded values, null when none.
    String* get_relativePath() const { return m_relativePath.value(); }
    String* get_mediaType() const { return m_mediaType.value(); }
    String* getURI() const { return m_uri.value(); }
    InputMediaStreamObject* getMediaStreamObject() const
    {
        return static_cast<InputMediaStreamObject*>(m_mediaStreamObject.value());
    }

    // ---- Runtime side (the counted barriers release what they replace)
    void setURI(String* uri) override { m_uri = uri; }
    void setMediaType(String* mediaType) override { m_mediaType = mediaType; }
    void setRelativePath(String* relativePath) override { m_relativePath = relativePath; }
    // Only an InputMediaStream is recorded; any other object records none.
    void setMediaStreamObject(ScriptObject* stream) override
    {
        m_mediaStreamObject = dynamic_cast<InputMediaStreamObject*>(stream);
    }

private:
    Krgc::WriteBarrierRC<String*> m_relativePath;
    Krgc::WriteBarrierRC<String*> m_mediaType;
    Krgc::WriteBarrierRC<String*> m_uri;
    Krgc::WriteBarrierRC<ScriptObject*> m_mediaStreamObject;

public:
    aot::api::MediaPromiseObjectSlots slots;
};

class MediaPromiseClass final : public ClassClosure {
public:
    explicit MediaPromiseClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    // Only the runtime's protected construction passes: script gets
    // ArgumentError 2012 naming the class.
    Atom construct(int32_t argc, Atom* argv) override;
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<MediaPromiseObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
