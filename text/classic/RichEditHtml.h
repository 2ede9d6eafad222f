// The HTML dialect of classic text fields: the stack of saved formats the
// importer keeps while tags are open, and the hooks through which the field's
// display node, style sheet and inline images join an import.
//
// RichEdit::parseHtml (RichEditHtmlImport.cpp) reads the dialect tag by tag
// with the XML tokenizer; RichEdit::exportHtml (RichEditHtmlExport.cpp)
// writes it back with a fixed spelling.
#pragma once

#include "player/foundation/text/ZinthString.h"
#include "text/classic/ECharFormat.h"
#include "text/classic/EParaFormat.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

class RichEdit;

// Display codes of a saved format.
constexpr int kHtmlDisplayBlock = 0;
constexpr int kHtmlDisplayInline = 1;
constexpr int kHtmlDisplayNone = 2;
constexpr int kHtmlDisplayUnmatched = 3;

// Sandbox types in which inline images are never imported.
constexpr int kHtmlSandboxRuntime = 4;
constexpr int kHtmlSandboxApplication = 5;

// The formats in force before a tag opened, restored when it closes.
struct FormatStackEntry {
    bool hasName = false;
    std::string tagName;
    ECharFormat charFormat;
    EParaFormat paraFormat;
    int display = kHtmlDisplayBlock;
};

// Innermost entry last. A deque: pushing never moves the saved formats, so a
// hundred thousand open tags cost linear time.
class HtmlFormatStack {
public:
    // Saves the current formats under the tag name (null: no name), display
    // block.
    void pushFormat(const char* tagName, const ECharFormat& format, const EParaFormat& paraFormat);
    // Copies the innermost saved formats back into the field's current
    // formats and drops the entry; nothing when empty.
    void restoreAndPop(RichEdit& field);
    int topDisplay() const { return m_entries.empty() ? -1 : m_entries.back().display; }
    void setTopDisplay(int display) {
        if (!m_entries.empty()) {
            m_entries.back().display = display;
        }
    }
    // The innermost entry is named, ignoring ASCII case, like the name.
    bool topNamed(const char* name) const;
    bool empty() const { return m_entries.empty(); }
    size_t size() const { return m_entries.size(); }

private:
    std::deque<FormatStackEntry> m_entries;
};

// An inline image found by the importer, handed to the image layer.
struct HtmlImageRequest {
    const char* source = nullptr;
    int position = 0;           // the character that stands for the image
    bool firstInText = false;
    bool isFile = false;        // a file to load, else a library symbol or class
    bool hasWidth = false;
    int32_t width = 0;
    bool hasHeight = false;
    int32_t height = 0;
    const char* alt = nullptr;
    const char* id = nullptr;
    bool hasAlign = false;
    bool alignRight = false;
    bool hasVSpace = false;
    int32_t vspace = 0;
    bool hasHSpace = false;
    int32_t hspace = 0;
    bool checkPolicyFile = false;
    const char* url = nullptr;     // the link in force, null when none
    const char* target = nullptr;  // its target, null when none
};

// The font an edit-text record names, as the movie's dictionary resolves it.
struct RecordFont {
    ZinthString name;
    bool bold = false;
    bool italic = false;
    bool japanese = false;  // format flag 0x40
};

// What an import needs beyond the engine. Every answer has a default: the
// field's own style sheet and images, no record, no script.
class RichEditHtmlHooks {
public:
    // A style sheet is attached to the field. The defaults of the style and
    // image lines use the field's own sheet and image list.
    virtual bool hasStyleSheet(const RichEdit&) const;
    // Keeps a private copy of the HTML source of a styled field and resets
    // the highlighted link.
    virtual void storeHtmlSource(RichEdit&, const char*);
    // A new copy (Krgc::systemAlloc) of the stored source, null when none.
    virtual char* copyHtmlSource(const RichEdit&) const;
    // Applies the style of a tag selector or of a class to the current
    // formats; with a stack, sets the innermost display code. True when a
    // style was found.
    virtual bool applyStyle(RichEdit&, const char*, bool, HtmlFormatStack*);
    // The sandbox type of the field's movie.
    virtual int sandboxType(const RichEdit&) const { return 0; }
    virtual void addImage(RichEdit&, const HtmlImageRequest&);
    virtual bool hasImages(const RichEdit&) const;
    virtual void layoutImages(RichEdit&);
    // The edit-text record of the field's character from its flags word on;
    // false when the node has no character or its data is empty.
    virtual bool editTextRecord(const RichEdit&, const uint8_t**, size_t*) const { return false; }
    // The field's movie runs ActionScript 3.
    virtual bool isActionScript3(const RichEdit&) const { return false; }
    // Resolves a font id (or, with a null id, a font class name) to a font
    // character that names a face; false when none is usable.
    virtual bool resolveRecordFont(const RichEdit&, int, const char*, RecordFont*) const { return false; }
    // The field's node has a script object.
    virtual bool hasScriptObject(const RichEdit&) const { return false; }

protected:
    ~RichEditHtmlHooks() = default;
};

// Closing tags of one run: U, I, B, then A when it is a link.
void appendFormatCloseTags(ZinthString& out, const ECharFormat& format);
// No TEXTFORMAT tag is needed: margins, indents, leading, per-line margins
// and tab stops are all 0 (alignment and bullet do not count).
bool isPlainParaFormat(const EParaFormat& format);
// The tab stops as decimal numbers separated by ",".
void appendTabStops(const EParaFormat& format, ZinthString& out);
