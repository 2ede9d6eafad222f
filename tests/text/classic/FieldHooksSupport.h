// Shared helpers of the style sheet, pointer and image tests: a classic test
// player for text format records and style sheet objects, a style sheet of
// named records, and player hooks that record what the field asked of the
// player (links, events, nodes and their properties) over an injected clock.
#pragma once

#include "ClassicTextTest.h"
#include "player/classic/natives/TextFormat.h"
#include "player/classic/natives/TextFormatRecord.h"
#include "tests/support/classic/TestClassicPlayer.h"
#include "text/classic/RichEditHtml.h"
#include "text/classic/RichEditPlayerHooks.h"
#include "text/classic/StyleSheetImpl.h"
#include "vm/gc/GCRoot.h"

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace classic_text_test {

// Styles by exact name; every lookup is logged.
class NamedStyleSheet final : public StyleSheetImpl {
public:
    const TextFormatRecord* getStyle(const char* name) override {
        lookups.push_back(name);
        auto found = styles.find(name);
        return found == styles.end() ? nullptr : found->second;
    }
    std::map<std::string, TextFormatRecord*> styles;
    std::vector<std::string> lookups;
};

struct NodeRecord {
    std::string kind;  // "image", "mask", "class", "file"
    std::map<int, double> properties;
    SObject* mask = nullptr;
    bool removed = false;
    std::string name;
    int outlineWidth = -1;
    int outlineHeight = -1;
};

class RecordingPlayerHooks final : public RichEditPlayerHooks {
public:
    int64_t elapsedMilliseconds() override { return now; }
    bool mouseButtonDown() override { return buttonDown; }
    bool dispatchLinkEvent(RichEdit&, const char* text) override {
        if (!scriptObject) {
            return false;
        }
        linkEvents.push_back(text);
        return true;
    }
    void navigateToLink(RichEdit&, const char* url, const char* target) override {
        requests.push_back(std::string(url) + " " + target);
    }
    void markChanged(RichEdit&) override { ++changedMarks; }
    void dispatchChange(RichEdit&) override { ++changeEvents; }
    bool scriptImages(const RichEdit&) override { return script; }
    SObject* createImageFromClass(RichEdit&, ImageTag& image, bool* raised) override {
        *raised = !classNames.count(image.src.buffer() ? image.src.buffer() : "");
        return *raised ? nullptr : newNode("class", image);
    }
    SObject* loadImageFromURL(RichEdit&, ImageTag& image) override { return newNode("file", image); }
    SObject* createImagePlaceholder(RichEdit&, const SRECT& box) override { return newMask(box); }
    SObject* placeClassicImage(RichEdit&, ImageTag& image) override {
        return noFreeDepth ? nullptr : newNode("image", image);
    }
    SObject* placeClassicMask(RichEdit&, ImageTag&, const SRECT& box) override { return newMask(box); }
    void setMask(SObject* node, SObject* mask) override { record(node).mask = mask; }
    bool clearMask(SObject* mask) override {
        for (NodeRecord& n : nodes) {
            if (n.mask == mask) {
                n.mask = nullptr;
                return true;
            }
        }
        return false;
    }
    void removeImageChild(RichEdit&, SObject* node) override { record(node).removed = true; }
    double nodeProperty(SObject* node, int index) override { return record(node).properties[index]; }
    void setNodeProperty(SObject* node, int index, double value) override { record(node).properties[index] = value; }
    bool nodeNamed(SObject* node, const ZinthString& id) override {
        return record(node).name == (id.buffer() ? id.buffer() : "");
    }
    void drawImageOutline(SObject* node, int w, int h) override {
        record(node).outlineWidth = w;
        record(node).outlineHeight = h;
    }

    // A node made outside the field (a loader's content), named.
    SObject* foreignNode(const std::string& name) {
        nodes.push_back(NodeRecord{"file", {}, nullptr, false, name});
        return handleOf(nodes.size() - 1);
    }
    NodeRecord& record(SObject* node) { return nodes[indexOf(node)]; }
    static size_t indexOf(SObject* node) { return reinterpret_cast<uintptr_t>(node) / 8 - 1; }
    static SObject* handleOf(size_t index) { return reinterpret_cast<SObject*>((index + 1) * 8); }

    int64_t now = 0;
    bool buttonDown = false;
    bool scriptObject = true;
    bool script = false;
    bool noFreeDepth = false;
    std::set<std::string> classNames;
    std::vector<std::string> linkEvents;
    std::vector<std::string> requests;
    int changedMarks = 0;
    int changeEvents = 0;
    std::deque<NodeRecord> nodes;
    std::vector<SRECT> maskBoxes;

private:
    SObject* newNode(const char* kind, const ImageTag& image) {
        nodes.push_back(NodeRecord{kind, {}, nullptr, false, image.id.buffer() ? image.id.buffer() : ""});
        // A symbol or class instance shows 30 by 20 pixels until a size is
        // set; a file has no size until its content loads.
        if (!image.isFile) {
            nodes.back().properties[kImagePropertyWidth] = 30;
            nodes.back().properties[kImagePropertyHeight] = 20;
        }
        return handleOf(nodes.size() - 1);
    }
    SObject* newMask(const SRECT& box) {
        maskBoxes.push_back(box);
        nodes.push_back(NodeRecord{"mask", {}, nullptr, false, ""});
        return handleOf(nodes.size() - 1);
    }
};

// Text fields with a classic test player beside them (for text format
// records and style sheet objects) and recording player hooks.
class FieldHooksTest : public ClassicTextTest {
protected:
    void SetUp() override {
        ClassicTextTest::SetUp();
        player = std::make_unique<TestClassicPlayer>(gc);
        m_pinRoot = std::make_unique<Krgc::GCRoot>(gc, m_pinned, sizeof m_pinned);
    }
    void TearDown() override {
        m_pinRoot.reset();
        player.reset();
        ClassicTextTest::TearDown();
    }

    // Keeps a collector object alive while the test runs: the fields, sheets
    // and records are otherwise held only from memory the collector does not
    // scan (the fixture's lists, a sheet's map).
    template <class T>
    T* pin(T* object) {
        EXPECT_LT(m_pinCount, kPinSlots) << "too many pinned objects";
        if (m_pinCount < kPinSlots) {
            m_pinned[m_pinCount++] = object;
        }
        return object;
    }
    RichEdit* makeHtmlField(int version, const SRECT& box, uint32_t extraFlags = 0) {
        RichEdit* field = pin(makeField(version, kEditHtml | kEditMultiline | kEditWordWrap | extraFlags, box));
        field->playerHooks = &hooks;
        return field;
    }
    TextFormatRecord* newStyle() { return pin(TextFormatRecord::create(player.get())); }
    NamedStyleSheet* newSheet() { return pin(new (gc) NamedStyleSheet()); }
    // Layout x of the left edge of character pos on its line, plus one.
    static int xOf(RichEdit* field, int pos) {
        int line = 0;
        int offset = 0;
        field->locate(pos, &line, &offset);
        return static_cast<int>(field->charPosition(line, offset, nullptr, false, nullptr)) + 1;
    }
    // Layout y inside the line holding pos.
    static int yOf(RichEdit* field, int pos) {
        int line = 0;
        int offset = 0;
        field->locate(pos, &line, &offset);
        int top = field->layoutBox.ymin - field->scrollOffsetY();
        for (int i = 0; i < line; ++i) {
            LineMetrics m{};
            field->lineMetrics(i, &m);
            top += m.height;
        }
        return top + 2;
    }
    static const ECharFormat& formatAt(RichEdit* field, int pos) {
        EChar cell{};
        field->charAt(pos, &cell);
        return field->charFormats[cell.charFormat];
    }
    static std::string text(RichEdit* field) {
        std::string out;
        for (int i = 0; i < field->textLength; ++i) {
            uint16_t c = field->charCodeAt(i);
            out += c == 10 ? '|' : (c < 128 ? static_cast<char>(c) : '?');
        }
        return out;
    }

    std::unique_ptr<TestClassicPlayer> player;
    RecordingPlayerHooks hooks;

private:
    static constexpr int kPinSlots = 256;
    void* m_pinned[kPinSlots] = {};
    int m_pinCount = 0;
    std::unique_ptr<Krgc::GCRoot> m_pinRoot;
};

}  // namespace classic_text_test
