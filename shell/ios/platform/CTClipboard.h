// The device's script clipboard: it holds nothing. It offers no formats,
// every read answers null and every write is dropped, so the clipboard
// natives see an always-empty clipboard. (The player's own copy and paste
// between text fields goes through host::Clipboard instead.)
#pragma once

#include "api/desktop/Clipboard.h"

namespace tolvane {

class CTClipboard final : public Clipboard {
public:
    // The factory the shell installs: a new CTClipboard on the system
    // allocator.
    static Clipboard* create(ScriptObject* owner, bool isPrivate);

    CTClipboard(ScriptObject* owner, uint8_t value);

    ArrayObject* formats() override { return nullptr; }
    void clear() override {}
    void clearData(String*) override {}
    void ownerReleased() override {}
    ScriptObject* getObjectReference(String*) override { return nullptr; }
    void putObjectReference(String*, ScriptObject*) override {}
    ScriptObject* getByteArray(String*) override { return nullptr; }
    void putByteArray(String*, ScriptObject*) override {}
    String* getString() override { return nullptr; }
    void putString(String*) override {}
    String* getHTML() override { return nullptr; }
    void putHTML(String*) override {}
    ScriptObject* getRTF() override { return nullptr; }
    void putRTF(ScriptObject*) override {}
    void setHandler(String*, ScriptObject*) override {}
    String* getURL() override { return nullptr; }
    void putURL(String*) override {}
    ScriptObject* getBitmapData() override { return nullptr; }
    void putBitmapData(ScriptObject*) override {}
    ArrayObject* getFileList() override { return nullptr; }
    void putFileList(ArrayObject*) override {}
};

}  // namespace tolvane
