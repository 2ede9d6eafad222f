// Shared helpers of the HTML import and export tests: hooks that play the
// style sheet, the image layer and the display node's edit-text record, and
// helpers that run an import and read back the export.
#pragma once

#include "ClassicTextTest.h"
#include "text/classic/RichEditHtml.h"
#include "vm/gc/SystemAlloc.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace classic_text_test {

// What applyStyle of the fake does for one selector. The default display is block, so an entry
// meant to stay in the line has to say so, and bold set to false leaves the bold bit alone instead
// of clearing it.
struct FakeStyle {
    int display = kHtmlDisplayBlock;
    bool bold = false;
    uint32_t color = 0;  // 0: not set
};

// A test fills in the answers (styleSheet, styles, sandbox, record, actionScript3, fonts), runs an
// import and then reads what the field reported in source, lookups, images and imageLayouts.
// Nothing is reset between imports, so a test that runs several clears what it counts.
class FakeHtmlHooks final : public RichEditHtmlHooks {
public:
    bool hasStyleSheet(const RichEdit&) const override { return styleSheet; }
    void storeHtmlSource(RichEdit&, const char* text) override { source = text; }
    // The copy includes the ending zero and comes from systemAlloc, because the caller owns it and
    // releases it with systemFree.
    char* copyHtmlSource(const RichEdit&) const override {
        auto* out = static_cast<char*>(Krgc::systemAlloc(source.size() + 1, 0));
        std::memcpy(out, source.c_str(), source.size() + 1);
        return out;
    }
    bool applyStyle(RichEdit& field, const char* name, bool tagSelector, HtmlFormatStack* stack) override {
        std::string key = tagSelector ? std::string(name) : "." + std::string(name);
        // Logged before the search, so selectors without a style are recorded too and a test can
        // check the full order of lookups.
        lookups.push_back(key);
        auto found = styles.find(key);
        if (found == styles.end()) {
            return false;
        }
        if (found->second.bold) {
            field.currentFormat.flags |= kCharFormatBold;
        }
        if (found->second.color != 0) {
            field.currentFormat.color = found->second.color;
        }
        // The stack can be null, in which case the style changes the format but has no display to
        // set.
        if (stack) {
            stack->setTopDisplay(found->second.display);
        }
        return true;
    }
    int sandboxType(const RichEdit&) const override { return sandbox; }
    void addImage(RichEdit&, const HtmlImageRequest& image) override {
        // The strings are copied so that they can be read after the import; a null url or alt
        // becomes an empty string.
        images.push_back({image.source, image.position, image.firstInText, image.isFile,
                          image.url ? image.url : "", image.alt ? image.alt : ""});
    }
    bool hasImages(const RichEdit&) const override { return !images.empty(); }
    void layoutImages(RichEdit&) override { ++imageLayouts; }
    // The pointer leads into the record vector and holds until a test assigns a new one. An empty
    // vector means that the field has no record.
    bool editTextRecord(const RichEdit&, const uint8_t** data, size_t* length) const override {
        *data = record.data();
        *length = record.size();
        return !record.empty();
    }
    bool isActionScript3(const RichEdit&) const override { return actionScript3; }
    bool resolveRecordFont(const RichEdit&, int id, const char* className, RecordFont* out) const override {
        // A class name wins over the number; without one, id 5 is looked up as "5".
        std::string key = className ? className : std::to_string(id);
        auto found = fonts.find(key);
        if (found == fonts.end()) {
            return false;
        }
        *out = found->second;
        return true;
    }

    struct Image {
        std::string source;
        int position;
        bool first;
        bool isFile;
        std::string url;
        std::string alt;
    };

    bool styleSheet = false;
    std::string source;
    std::map<std::string, FakeStyle> styles;
    std::vector<std::string> lookups;
    int sandbox = 0;
    std::vector<Image> images;
    int imageLayouts = 0;
    std::vector<uint8_t> record;
    bool actionScript3 = false;
    std::map<std::string, RecordFont> fonts;
};

// The whole text's HTML.
inline std::string exportAll(RichEdit* field) {
    char* html = field->exportHtml(0, field->textLength);
    // A null export becomes a visible word, so a comparison fails with a readable message instead
    // of building a string from null.
    std::string out = html ? html : "<null>";
    Krgc::systemFree(html);
    return out;
}

// The text as UTF-16 units.
inline std::u16string textOf(RichEdit* field) {
    std::u16string out;
    for (int i = 0; i < field->textLength; ++i) {
        out += static_cast<char16_t>(field->charCodeAt(i));
    }
    return out;
}

// The opening FONT tag of a paragraph of the fixture's format.
inline std::string fullFont(const char* face = "_sans", int points = 12, const char* color = "000000") {
    // The size is given in whole points, 12 for a format that stores -240.
    return std::string("<FONT FACE=\"") + face + "\" SIZE=\"" + std::to_string(points) + "\" COLOR=\"#" + color +
           "\" LETTERSPACING=\"0\" KERNING=\"0\">";
}

// The body goes inside a single default font tag, so text in another face, size or colour must
// bring its own tags.
inline std::string paragraph(const std::string& body, const char* align = "LEFT") {
    return std::string("<P ALIGN=\"") + align + "\">" + fullFont() + body + "</FONT></P>";
}

}  // namespace classic_text_test
