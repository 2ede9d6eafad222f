// The native side of the script Clipboard: each script clipboard owns a
// platform clipboard (Clipboard.h) and runs the access checks before its
// typed accessors reach it. A clipboard made by the script constructor is
// private and passes both checks; the general clipboard, made once per
// class object, stands for the system clipboard.
//
// Write check: passes for a private clipboard, while the handler-storing
// flag is set (a deferred-data handler's write), for running code with
// trusted access (the user-action flag among the player's trust flags) or
// of the application sandbox; else SecurityError 2191.
// Read check: passes for a private clipboard, while the player's paste flag
// is set, or for code of the application sandbox; else SecurityError 2179.
//
// The platform clipboard is the installed factory's; without one it is this
// host's (StoredClipboard.h): a memory clipboard for a private clipboard,
// the host-backed one for the general clipboard.
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"

#include "api.slots.h"

#include <cstdint>
#include <string>

namespace tolvane {

class ArrayObject;
class BitmapDataObject;
class ByteArrayObject;
class Clipboard;
class ClipboardObject;
class FunctionObject;

class ClipboardObject final : public EventDispatcherObject {
public:
    static constexpr int32_t kClipboardClassId = 12;
    // "The Clipboard.generalClipboard object may only be read while
    // processing a zinth.events.Event.PASTE event."
    static constexpr int32_t kReadRefused = 2179;
    // "The Clipboard.generalClipboard object may only be written to as the
    // result of user interaction, for example by a mouse click or button
    // press."
    static constexpr int32_t kWriteRefused = 2191;

    ClipboardObject(VTable* vtable, ScriptObject* delegate);
    ~ClipboardObject() override;

    // ---- Natives
    ArrayObject* get_formats();
    void clear();
    void clearData(String* format);
    bool get_supportsFilePromise();
    void nativeSetHandler(String* format, FunctionObject* handler);
    Atom getObjectReference(String* format);
    void putObjectReference(String* format, Atom object);
    ByteArrayObject* getByteArray(String* format);
    void putByteArray(String* format, ByteArrayObject* bytes);
    String* getString();
    void putString(String* string);
    String* getHTML();
    void putHTML(String* html);
    ByteArrayObject* getRTF();
    void putRTF(ByteArrayObject* rtf);
    String* getURL();
    void putURL(String* url);
    BitmapDataObject* getBitmapData();
    void putBitmapData(BitmapDataObject* bitmapData);
    ArrayObject* getFileList();
    void nativePutFileList(ArrayObject* osPaths);
    ArrayObject* nativeGetFilePromiseList();
    void nativePutFilePromiseList(ArrayObject* filePromises);
    bool get_alive();
    bool get_canReadContents();
    bool get_canWriteContents();
    void setHandlerStoringData(bool value);
    int32_t get_swfVersion();

    // ---- For the class object and the tests
    Clipboard* platformClipboard() const { return m_platform; }
    // Releases the current platform clipboard and takes this one.
    void replacePlatformClipboard(Clipboard* clipboard);
    bool handlerStoring() const { return m_handlerStoring != 0; }
    // A deferred-data handler of the format is due: its answer (undefined
    // as null) is put with setData, the handler-storing flag set meanwhile
    // so that the write passes the write check.
    void supplyFromHandler(String* format, ScriptObject* handler, bool serializable);

    // The platform clipboard for an owner: the installed factory's, else
    // this host's.
    static Clipboard* newPlatformClipboard(ScriptObject* owner, bool isPrivate);
    // Whether a promised file's relative path stays inside the folder the
    // receiver writes it to: no ".." anywhere, not absolute, no NUL.
    static bool isAcceptedRelativePath(const std::string& path);

private:
    void checkWrite();
    void checkRead();
    bool isPrivateClipboard() const;

    Clipboard* m_platform = nullptr;
    uint8_t m_handlerStoring = 0;
};

class ClipboardClass final : public ClassClosure {
public:
    explicit ClipboardClass(VTable* cvtable);
    ~ClipboardClass() override;

    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;

    // The general clipboard, made on the first call.
    ClipboardObject* get_generalClipboard();
    // None before the first get_generalClipboard.
    ClipboardObject* generalClipboardIfMade() const { return m_general.value(); }

private:
    Krgc::WriteBarrierRC<ClipboardObject*> m_general;

public:
    aot::api::ClipboardClassSlots slots;
};

}  // namespace tolvane
