// The platform clipboard behind a script Clipboard: the model whose typed
// reads and writes the clipboard natives make. Each script clipboard owns
// one, made through the platform's factory; a plain object of the system
// allocator, released with release().
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvane {

class ArrayObject;
class ScriptObject;
class String;

class Clipboard {
public:
    using Factory = Clipboard* (*)(ScriptObject* owner, bool isPrivate);
    // The platform's factory (installed by the shell; none: no clipboard).
    static Factory& factory()
    {
        static Factory installed = nullptr;
        return installed;
    }
    // A platform clipboard for the owner; null without a factory.
    static Clipboard* create(ScriptObject* owner, bool isPrivate)
    {
        return factory() ? factory()(owner, isPrivate) : nullptr;
    }

    static void* operator new(size_t size);
    static void operator delete(void* object);

    // Deletes the clipboard (nothing for none).
    virtual void release();
    virtual bool supportsFilePromise() { return false; }
    virtual ArrayObject* getFilePromises() { return nullptr; }
    virtual void putFilePromises(ArrayObject* promises) { (void)promises; }
    virtual ~Clipboard();

    // An Array of the format names held, or null.
    virtual ArrayObject* formats() = 0;
    virtual void clear() = 0;
    virtual void clearData(String* format) = 0;
    // The owning script object goes while its player still runs.
    virtual void ownerReleased() = 0;
    virtual ScriptObject* getObjectReference(String* format) = 0;
    virtual void putObjectReference(String* format, ScriptObject* object) = 0;
    virtual ScriptObject* getByteArray(String* format) = 0;
    virtual void putByteArray(String* format, ScriptObject* bytes) = 0;
    virtual String* getString() = 0;
    virtual void putString(String* text) = 0;
    virtual String* getHTML() = 0;
    virtual void putHTML(String* html) = 0;
    virtual ScriptObject* getRTF() = 0;
    virtual void putRTF(ScriptObject* bytes) = 0;
    // A function that supplies a format's data on demand.
    virtual void setHandler(String* format, ScriptObject* handler) = 0;
    virtual String* getURL() = 0;
    virtual void putURL(String* url) = 0;
    virtual ScriptObject* getBitmapData() = 0;
    virtual void putBitmapData(ScriptObject* bitmap) = 0;
    // An Array of File objects.
    virtual ArrayObject* getFileList() = 0;
    // An Array of native path strings.
    virtual void putFileList(ArrayObject* paths) = 0;

    ScriptObject* owner() const { return m_owner; }
    bool isPrivate() const { return m_private != 0; }
    bool alive() const { return m_alive != 0; }
    bool canRead() const { return m_canRead != 0; }
    bool canWrite() const { return m_canWrite != 0; }

protected:
    Clipboard(ScriptObject* owner, uint8_t isPrivate) : m_owner(owner), m_private(isPrivate) {}
    void setFlags(bool alive, bool canRead, bool canWrite)
    {
        m_alive = alive;
        m_canRead = canRead;
        m_canWrite = canWrite;
    }

private:
    ScriptObject* m_owner;
    uint8_t m_private;
    uint8_t m_alive = 0;
    uint8_t m_canRead = 0;
    uint8_t m_canWrite = 0;
};

}  // namespace tolvane
