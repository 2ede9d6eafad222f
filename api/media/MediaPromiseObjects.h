// The native sides of MediaPromise and InputMediaStream. A promise records
// where a delivered photo or video lives (a URI with its relative path, or an
// InputMediaStream over the media data) and its media type; the runtime fills
// these through the setters before it hands the promise to content, and the
// compiled members read them through the four natives. An InputMediaStream
// stands over a native media stream, which the media capture code makes: the
// stream opens it with its settings and closes it, and nothing happens for a
// stream without one. The reads over the media data belong to that code.
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "api/events/MediaPromiseFields.h"
#include "api/toplevel/PlayerToplevel.h"
#include "api.slots.h"
#include "vm/core/AvmCore.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"
#include "vm/values/errors/ErrorClass.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace tolvane {

// The media data behind an InputMediaStream: the media capture code derives
// its readers from this class (tests derive recording ones). Once opened, a
// source makes its stream dispatch "progress", "complete", "ioError" and
// "close" as the data arrives.
class NativeMediaStream {
public:
    virtual ~NativeMediaStream() = default;
    // Starts reading with the stream's settings (true: big-endian).
    virtual void open(bool bigEndian, uint32_t objectEncoding) = 0;
    virtual void close() = 0;
    // The data-input object encoding of the source's reader.
    virtual void setObjectEncoding(uint32_t objectEncoding) = 0;
};

class InputMediaStreamObject final : public EventDispatcherObject {
public:
    // The two object encodings a stream accepts.
    static constexpr uint32_t kEncodingAmf0 = 0;
    static constexpr uint32_t kEncodingAmf3 = 3;
    static constexpr int32_t kInvalidEnumError = 2008;

    using EventDispatcherObject::EventDispatcherObject;

    // ---- Natives
    uint32_t get_objectEncoding() const { return m_objectEncoding; }
    // 0 and 3 only (ArgumentError 2008 naming "objectEncoding" otherwise);
    // the native stream's reader takes the value too.
    void set_objectEncoding(uint32_t version)
    {
        if (version != kEncodingAmf0 && version != kEncodingAmf3)
            ErrorClass::throwError(toplevel()->argumentErrorClass(), kInvalidEnumError,
                                   core()->newStringFromUtf8CString("objectEncoding"));
        m_objectEncoding = version;
        if (m_native)
            m_native->setObjectEncoding(version);
    }
    void open()
    {
        if (m_native)
            m_native->open(m_bigEndian, m_objectEncoding);
    }
    void close()
    {
        if (m_native)
            m_native->close();
    }

    // ---- Runtime side
    // The media capture code gives the stream its media data (the stream
    // owns it from then on).
    void attachNativeStream(std::unique_ptr<NativeMediaStream> native) { m_native = std::move(native); }
    NativeMediaStream* nativeStream() const { return m_native.get(); }

private:
    std::unique_ptr<NativeMediaStream> m_native;
    // The reader's byte order: IDataInput's default, big-endian. Changing it
    // is one of the reading natives.
    bool m_bigEndian = true;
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
    using EventDispatcherObject::EventDispatcherObject;
    ~MediaPromiseObject() override
    {
        m_relativePath = nullptr;
        m_mediaType = nullptr;
        m_uri = nullptr;
        m_mediaStream = nullptr;
    }

    // ---- Natives: the recorded values, null when none.
    String* get_relativePath() const { return m_relativePath.value(); }
    String* get_mediaType() const { return m_mediaType.value(); }
    String* getURI() const { return m_uri.value(); }
    InputMediaStreamObject* getMediaStreamObject() const
    {
        return static_cast<InputMediaStreamObject*>(m_mediaStream.value());
    }

    // ---- Runtime side (the counted barriers release what they replace)
    void setURI(String* uri) override { m_uri = uri; }
    void setMediaType(String* mediaType) override { m_mediaType = mediaType; }
    void setRelativePath(String* relativePath) override { m_relativePath = relativePath; }
    // Only an InputMediaStream is recorded; any other object records none.
    void setMediaStreamObject(ScriptObject* stream) override
    {
        m_mediaStream = dynamic_cast<InputMediaStreamObject*>(stream);
    }

private:
    Krgc::WriteBarrierRC<String*> m_relativePath;
    Krgc::WriteBarrierRC<String*> m_mediaType;
    Krgc::WriteBarrierRC<String*> m_uri;
    Krgc::WriteBarrierRC<ScriptObject*> m_mediaStream;

public:
    aot::api::MediaPromiseObjectSlots slots;
};

class MediaPromiseClass final : public ClassClosure {
public:
    explicit MediaPromiseClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<MediaPromiseObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
