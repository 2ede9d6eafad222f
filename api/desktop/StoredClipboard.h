// This host's script clipboards. A StoredClipboard keeps what content puts
// on it in the memory of its player: each format's value in an Array of the
// owner's collector (rooted, so the collector sees the values) beside the
// format names in order. The private clipboards that `new Clipboard()`
// makes are StoredClipboards.
//
// HostClipboard is the general clipboard: its plain text lives in the
// host's clipboard (host/ui/Clipboard.h), so that text content copies
// reaches the player's own paste and the window's, and text copied there
// reaches content. Every other format (HTML, rich text, URL, bitmaps, files,
// application formats) stays in the player's memory: the host's rich slot
// is the text field's own rich format and HTML must not land there.
//
// The format names are the system names of the script side ("oxu:text",
// "oxu:html", ...) and, for an application format, its reference and
// serialisation names; formats lists an application format once, by the
// name content gave it.
#pragma once

#include "api/desktop/Clipboard.h"

#include <memory>
#include <string>
#include <vector>

namespace Krgc {
class GCRoot;
}

namespace host {
class Clipboard;
}

namespace tolvane {

class StoredClipboard : public Clipboard {
public:
    static constexpr const char* kTextFormat = "oxu:text";
    static constexpr const char* kHtmlFormat = "oxu:html";
    static constexpr const char* kRtfFormat = "oxu:rtf";
    static constexpr const char* kUrlFormat = "oxu:url";
    static constexpr const char* kBitmapFormat = "oxu:bitmap";
    static constexpr const char* kFileListFormat = "oxu:file list";
    static constexpr const char* kFilePromiseListFormat = "oxu:file promise list";
    static constexpr const char* kReferencePrefix = "oxu:reference:";
    static constexpr const char* kSerializationPrefix = "oxu:serialization:";

    StoredClipboard(ScriptObject* owner, bool isPrivate);
    ~StoredClipboard() override;

    bool supportsFilePromise() override { return isPrivate(); }
    ArrayObject* getFilePromises() override;
    void putFilePromises(ArrayObject* promises) override;

    ArrayObject* formats() override;
    void clear() override;
    void clearData(String* format) override;
    void ownerReleased() override;
    ScriptObject* getObjectReference(String* format) override;
    void putObjectReference(String* format, ScriptObject* object) override;
    ScriptObject* getByteArray(String* format) override;
    void putByteArray(String* format, ScriptObject* bytes) override;
    String* getString() override;
    void putString(String* text) override;
    String* getHTML() override;
    void putHTML(String* html) override;
    ScriptObject* getRTF() override;
    void putRTF(ScriptObject* bytes) override;
    // The handler is called (with no arguments) the first time the format
    // is read while it holds no data; it is expected to put the data.
    void setHandler(String* format, ScriptObject* handler) override;
    String* getURL() override;
    void putURL(String* url) override;
    ScriptObject* getBitmapData() override;
    void putBitmapData(ScriptObject* bitmap) override;
    // New File objects of the stored native paths.
    ArrayObject* getFileList() override;
    void putFileList(ArrayObject* paths) override;

    // The number of formats that hold data (handlers not counted).
    size_t storedCount() const;

protected:
    // The text slot: the memory one here, the host's for the general
    // clipboard.
    virtual bool hasStoredText();
    virtual String* readText();
    virtual void writeText(String* text);
    virtual void clearText();

    AvmCore* core() const;

private:
    struct Slot {
        std::string format;
        // A value is at this slot's index in the values Array.
        bool hasValue = false;
        bool hasHandler = false;
    };

    Atom read(const std::string& format);
    void write(const std::string& format, Atom value);
    void drop(const std::string& format);
    // The slot of the format, made when asked.
    int64_t slotOf(const std::string& format, bool make);
    ArrayObject* values();
    // Runs the format's handler when it has no data yet; errors pass to the
    // caller (the script that reads).
    void supplyFromHandler(int64_t slot);

    std::vector<Slot> m_slots;
    ArrayObject* m_values = nullptr;
    ArrayObject* m_handlers = nullptr;
    std::unique_ptr<Krgc::GCRoot> m_root;
};

class HostClipboard final : public StoredClipboard {
public:
    // host: the clipboard plain text goes to (the process's when none).
    HostClipboard(ScriptObject* owner, host::Clipboard* hostClipboard = nullptr);

protected:
    bool hasStoredText() override;
    String* readText() override;
    void writeText(String* text) override;
    void clearText() override;

private:
    host::Clipboard* m_host;
};

}  // namespace tolvane
