// StaticTextSnapshot: the static text inside one container, gathered when a
// script asks the container for its text snapshot. The snapshot keeps the
// path from the stage root down to the container (depths, or instance names
// for ActionScript 3 content, where a node without a name keeps its depth)
// and one item per text node; each query finds
// the container and its text nodes again along that path, so a snapshot of
// a container that went away answers nothing.
//
// A snapshot's characters are numbered across its items in order. Selection
// lives in the text nodes (their selection records); the snapshot maps its
// character ranges onto the nodes. Every range that comes from script is
// checked in 64 bits: a range that does not lie inside the text selects
// nothing and finds nothing.
#pragma once

#include "player/display/text/StaticText.h"
#include "player/display/text/StaticTextQueries.h"
#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/WriteBarrier.h"

#include <cstdint>
#include <string>
#include <vector>

class DisplayPlayer;
class SObject;
class StringRep16;

// What the run information reports of one glyph.
struct TextRunInfo {
    // The font's name (UTF-8); none when the glyph's font is unknown.
    bool hasFont = false;
    std::string font;
    // 0xRRGGBB.
    uint32_t colour = 0;
    int32_t indexInRun = 0;
    // Pixels (the text height in twips / 20).
    double height = 0;
    // The glyph matrix's a, b, c, d scaled by 1024 / height (the glyph's
    // shape in an em of 1024), its translation in pixels.
    double matrix[4] = {0, 0, 0, 0};
    double tx = 0;
    double ty = 0;
    bool selected = false;
    // The four corners of the glyph box under the glyph matrix, in pixels:
    // (xmin, ymin), (xmax, ymin), (xmax, ymax), (xmin, ymax), each x then y.
    bool hasCorners = false;
    double corners[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

// The property names a run-information record is reported under: the four
// matrix terms ("matrix_a" to "matrix_d"), and corner value i of the eight
// (0 to 7: "corner0x", "corner0y", "corner1x" ... "corner3y").
extern const char* const kTextRunMatrixNames[4];
constexpr size_t kTextRunCornerNameSize = sizeof "corner0x";
void textRunCornerName(int i, char (&out)[kTextRunCornerNameSize]);

// A run-information request: the glyphs begin..end (both included) and what
// was gathered; failed when a font name could not be read whole.
struct TextRunInfoRequest {
    int32_t begin = 0;
    int32_t end = 0;
    std::vector<TextRunInfo> runs;
    bool failed = false;
};

class StaticTextSnapshot : public Krgc::GCFinalizedObject {
public:
    // Levels from the container up to the stage root, at most.
    static constexpr int kMaxLevels = 32;
    // A snapshot item: the characters it adds, the node's depth (classic
    // snapshots) or instance name (script snapshots, owned), and its
    // ordering key.
    struct Item {
        int32_t charCount = 0;
        int32_t depth = 0;
        int32_t orderKey = 0;
        char* name = nullptr;
    };

    // An empty snapshot over the root node: no levels, no items, the
    // player's empty text.
    StaticTextSnapshot(DisplayPlayer* player, SObject* root);
    // Frees the items (never touches other heap objects).
    ~StaticTextSnapshot() override;

    // A snapshot of the container's text on the player's heap, or null when
    // it cannot be built (the container is not a timeline container, or it
    // lies more than kMaxLevels below the stage root).
    static StaticTextSnapshot* create(DisplayPlayer* player, SObject* container, bool scriptSnapshot);
    bool build(DisplayPlayer* player, SObject* container);
    // Frees every item node's selection (unless the player is quitting) and
    // the items; the snapshot is empty afterwards.
    void release(DisplayPlayer* player);

    // The container the path leads to from the root (a timeline container),
    // or null.
    SObject* findContainer(DisplayPlayer* player) const;
    // The text node of an item inside the container, or null.
    SObject* findItemNode(DisplayPlayer* player, SObject* container, int32_t item) const;

    // ---- Selection; from and to are character indices, both included (64
    // bits: script hands its exclusive end less one).
    void setSelected(DisplayPlayer* player, int64_t from, int64_t to, bool value);
    bool getSelected(DisplayPlayer* player, int64_t from, int64_t to);
    // 0xAARRGGBB.
    void setSelectColor(DisplayPlayer* player, uint32_t colour);
    void clearSelection(DisplayPlayer* player);

    // ---- Queries
    // The first index at or after start where text occurs, or -1 (also for
    // an empty text and a start outside the snapshot's text).
    int32_t findText(int32_t start, const std::u16string& text, bool caseSensitive);
    int32_t getCharCount() const { return m_charTotal; }
    // The characters begin..end (end excluded), clamped to the text.
    std::u16string getText(DisplayPlayer* player, int32_t begin, int32_t end, bool includeLineEndings);
    std::u16string getSelectedText(DisplayPlayer* player, bool includeLineEndings);
    int32_t hitTestTextNearPos(DisplayPlayer* player, double x, double y, double maxDistance);
    // Gathers the run information of the glyphs begin..end (both included,
    // clamped) into request; false when the request failed.
    bool getTextRunInfo(DisplayPlayer* player, int32_t begin, int32_t end, TextRunInfoRequest* request);
    // The glyph's run information appended to the request (glyphs outside
    // the request's range are skipped); false when the glyph's font name
    // cannot be read whole.
    static bool addRunInfo(const StaticTextGlyph& glyph, TextRunInfoRequest* request);

    StringRep16* text() const { return m_text; }
    int32_t levelCount() const { return m_levelCount; }
    int32_t itemCount() const { return m_itemCount; }
    const Item& item(int32_t i) const { return m_items[i]; }
    bool isScriptSnapshot() const { return m_scriptFlag; }

private:
    struct Level {
        int32_t depth = 0;
        char* name = nullptr;
    };
    // The item nodes in item order (null where one is missing) with their
    // character counts.
    std::vector<SnapshotNode> itemNodes(DisplayPlayer* player);
    // The snapshot's text as UTF-16 units.
    std::u16string textUnits();
    void freeItems();

    int32_t m_levelCount = 0;
    Level m_levels[kMaxLevels];
    WriteBarrier<StringRep16*> m_text;
    int32_t m_charTotal = 0;
    Item* m_items = nullptr;
    int32_t m_itemCount = 0;
    WriteBarrier<SObject*> m_root;
    bool m_scriptFlag = false;
};
