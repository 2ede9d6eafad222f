// The native side of TextLine: one broken line of a text block, and a
// display object container on the display list. It keeps its place in the
// block's chain, its validity, its metrics (from the break and the block's
// baseline record), its atoms (the selectable units, walked from the shaped
// line the text services encoded for it) and the graphics of its graphic
// elements, placed as children.
//
// The line's node is a display node of the text-engine line character; it
// reports the line's ink and logical bounds and draws the shaped runs. A
// line made from a block with event mirrors keeps mirror regions and hands
// the mouse events over them on to their mirrors (TextLineMirror.cpp).
//
// Included by the compiled class library.
#pragma once

#include "api/display/ContainerObject.h"
#include "api/text/engine/TextBlockParagraph.h"
#include "player/foundation/geometry/SRECT.h"
#include "text/classic/CTEFontSets.h"

#include <cstdint>
#include <vector>

class TextDumpWriter;

namespace tolvane {

class ContentElementObject;
class EventDispatcherObject;
class EventObject;
class GraphicElementObject;
class RectangleObject;
class TextBlockObject;
class TextLineMirrorRegionObject;

class TextLineObject final : public ContainerObject {
public:
    static constexpr int32_t kClassId = 435;
    static constexpr int32_t kMaxLineWidth = 1000000;

    TextLineObject(VTable* vtable, ScriptObject* delegate);
    ~TextLineObject() override;

    // ---- Natives
    TextBlockObject* get_textBlock() { return m_textBlock.value(); }
    TextLineObject* get_nextLine() { return m_nextLine.value(); }
    TextLineObject* get_previousLine() { return m_previousLine.value(); }
    ScriptObject* get_mirrorRegions() { return m_mirrorRegions.value(); }
    bool get_hasTabs() { return m_hasTabs; }
    bool get_hasGraphicElement() { return !m_graphicSlots.empty(); }
    double get_ascent() { return m_baselines.words[6] / 2048.0; }
    double get_descent() { return -m_baselines.words[7] / 2048.0; }
    double get_textHeight() { return get_ascent() + get_descent(); }
    double get_textWidth() { return m_textWidth; }
    double get_specifiedWidth() { return m_specifiedWidth; }
    double get_unjustifiedTextWidth() { return m_unjustifiedTextWidth; }
    double get_totalAscent();
    double get_totalDescent();
    double get_totalHeight() { return get_totalAscent() + get_totalDescent(); }
    int32_t get_textBlockBeginIndex() { return m_textBlockBeginIndex; }
    int32_t get_rawTextLength() { return m_rawTextLength; }
    int32_t get_atomCount() { return m_atomCount; }
    String* get_validity() { return m_validity.value(); }
    void set_validity(String* value);
    double getBaselinePosition(String* baseline);
    int32_t getAtomIndexAtPoint(double x, double y);
    int32_t getAtomIndexAtCharIndex(int32_t index);
    RectangleObject* getAtomBounds(int32_t atomIndex);
    double getAtomCenter(int32_t atomIndex);
    int32_t getAtomBidiLevel(int32_t atomIndex);
    String* getAtomTextRotation(int32_t atomIndex);
    int32_t getAtomTextBlockBeginIndex(int32_t atomIndex);
    int32_t getAtomTextBlockEndIndex(int32_t atomIndex);
    bool getAtomWordBoundaryOnLeft(int32_t atomIndex);
    DisplayObject* getAtomGraphic(int32_t atomIndex);
    // The XML dump of the line (null when it is not valid).
    String* dump();
    // The line element of a dump.
    void dumpLine(TextDumpWriter& writer);
    // What a dump starts with.
    static constexpr const char* kDumpHeader = "<?xml version='1.0' encoding='UTF-8'?>\n";

    // ---- For the block
    // What line creation hands a line.
    struct Fill {
        TextBlockObject* block;
        TextLineObject* previous;
        TextLineObject* next;
        double width;
        uint32_t start;
        int32_t charStart, charBreak, charEnd;
        tyk::tykParagraph* paragraph;
        tyk::tykBaselineRecord baselines;
        int32_t lineRotation;
        tyk::tykBreakRecord breakRecord;
        bool fitSomething;
        TextLineObject* reusedLine;
        bool compatFlag;
        bool scalingMode3;
        uint32_t bidiLevel;
    };
    static void initFromBreak(TextLineObject* line, const Fill& fill);
    // An empty, unlinked line of no width (a reused line emptied).
    static void initEmpty(TextLineObject* line, TextBlockObject* block, const tyk::tykBaselineRecord& baselines,
                          int32_t lineRotation, bool compatFlag);
    void setValidityInternal(String* value, bool markStale);
    uint32_t paragraphEnd() const { return m_paragraphEnd; }
    void setRawTextLength(int32_t length) { m_rawTextLength = length; }
    bool brokeWithHyphen() const { return m_brokeWithHyphen; }
    bool fitSomething() const { return m_fitSomething; }
    bool isValid();
    // Chain links, set by the block.
    void setNextLine(TextLineObject* line) { m_nextLine = line; }
    void setPreviousLine(TextLineObject* line) { m_previousLine = line; }
    void setTextBlock(TextBlockObject* block) { m_textBlock = block; }

    // ---- Atoms
    // The cached atom after a walk: coordinates fixed point, y down.
    struct AtomCache {
        int32_t index = -1;
        int32_t left = 0, bottom = 0, right = 0, top = 0, centre = 0;
        int32_t begin = 0, end = 0;
        int32_t rotation = 0, bidiLevel = 0;
        bool wordBoundaryOnLeft = false;
        int32_t graphic = -1;  // the client word of the atom's graphic slot
    };
    void ensureAtom(int32_t index);
    // Mode 0 by point (x, y fixed point, y down), 1 by character index, 2
    // by atom index: true when an atom matched (the cache then holds it).
    bool findAtom(int32_t mode, int32_t x, int32_t y, int32_t charIndex, int32_t atomIndex);
    void cachedAtomRect(bool rounded, double out[4]) const;
    const AtomCache& cachedAtom() const { return m_atom; }

    // ---- Layout
    void layoutGraphics(ContainerObject* container, int32_t x, int32_t y);
    // The regions of [charStart, charBreak) (block character indices) for
    // the elements with event mirrors and those inside groups with one.
    void collectMirrorRegions(int32_t charStart, int32_t charBreak);
    const SRECT& inkBounds() const { return m_inkBounds; }
    const SRECT& bounds() const { return m_bounds; }
    const tyk::tykGlyphLine* shapedLine() const { return m_shapedLine; }
    uint32_t deviceClusters() const { return m_deviceClusters; }
    uint32_t outlineClusters() const { return m_outlineClusters; }
    bool scalingMode3() const { return m_scalingMode3; }
    bool compatFlag() const { return m_compatFlag; }
    // Line creation hands the flag in (distance fields when set, glyph
    // images of the text services when clear); tests choose it here.
    void setCompatFlag(bool compat) { m_compatFlag = compat; }
    int32_t lineRotation() const { return m_lineRotation; }
    const FontMovieList& fontMovies() const { return m_fontMovies; }
    uint64_t bytesUsed() const override;

    // ---- The event mirror
    // While the line has regions, "mouseMove" and "rollOut" are always
    // heard, and so is any type a region's mirror listens to.
    bool hasListenersForType(Atom type, bool restrictToAccessible) override;
    // The line's own listeners, then (unless they stopped the event, and
    // when the line is the current target) the mirrors of the regions under
    // the pointer.
    void invokeListeners(EventObject* event, AvmCore* core, bool currentTargetIsStage) override;
    void mirrorMouseEvent(EventObject* event, AvmCore* core);
    // A new MouseEvent of the type at this line for the mirror's listeners;
    // whether they stopped it at once.
    bool dispatchMirroredMouseEvent(AvmCore* core, String* type, EventObject* source, EventDispatcherObject* mirror);

private:
    // The child index of the display object of the graphic with the code.
    static int32_t graphicChildOf(void* lineObject, int32_t graphicCode);
    struct MirrorWalk;
    void collectLeafRegions(ContentElementObject* element, int32_t first, int32_t elementEnd, int32_t begin,
                            int32_t end, MirrorWalk* walk);
    void flushMirrorRegion(ContentElementObject* element, const double rect[4], MirrorWalk* walk);
    TextLineMirrorRegionObject* addMirrorRegion(ContentElementObject* element, TextLineMirrorRegionObject** lastRegion,
                                                EventDispatcherObject* mirror, RectangleObject* bounds);
    TextLineMirrorRegionObject* lastRegionOfElement(ContentElementObject* element,
                                                    TextLineMirrorRegionObject* lastRegion);

    void buildShapedLine(tyk::tykParagraph* paragraph, uint32_t bidiLevel);
    void measureShapedLine();
    void releaseShapedLine();
    void walkAtoms(int32_t mode, int32_t x, int32_t y, int32_t charIndex, int32_t atomIndex, bool* found);
    void atomBox(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g, int32_t rotation,
                 AtomCache* out) const;
    void ensureNode(bool reused);
    void resetReusedDisplay();

    Krgc::WriteBarrierRC<TextBlockObject*> m_textBlock;
    Krgc::WriteBarrierRC<TextLineObject*> m_nextLine;
    Krgc::WriteBarrierRC<TextLineObject*> m_previousLine;
    Krgc::WriteBarrierRC<String*> m_validity;
    uint32_t m_paragraphStart = 0;
    uint32_t m_paragraphBreak = 0;
    Krgc::WriteBarrierRC<ScriptObject*> m_mirrorRegions;
    bool m_brokeWithHyphen = false;
    bool m_fitSomething = false;
    int32_t m_rawTextLength = 0;
    double m_specifiedWidth = 0;
    double m_unjustifiedTextWidth = 0;
    int32_t m_textBlockBeginIndex = 0;
    double m_textWidth = 0;
    uint32_t m_paragraphEnd = 0;
    bool m_hasTabs = false;
    SRECT m_inkBounds{};
    SRECT m_bounds{};
    uint32_t m_deviceClusters = 0;
    uint32_t m_outlineClusters = 0;
    int32_t m_atomCount = 0;
    bool m_compatFlag = false;
    bool m_scalingMode3 = false;
    // The client words of the graphic slots on the line, in line order.
    std::vector<int32_t> m_graphicSlots;
    AtomCache m_atom;
    tyk::tykGlyphLine* m_shapedLine = nullptr;
    tyk::tykBaselineRecord m_baselines{};
    int32_t m_lineRotation = 0;
    int32_t m_graphicsTop = 0;
    int32_t m_graphicsBottom = 0;
    uint32_t m_shapedBytes = 0;
    // The movies owning the embedded fonts of the line's outline clusters.
    FontMovieList m_fontMovies;
    // The graphic elements of the line's graphic slots, kept for the atoms'
    // getAtomGraphic once the block has dropped its paragraph.
    Krgc::WriteBarrierRC<ScriptObject*> m_graphics;

public:
    aot::api::TextLineObjectSlots slots;
};

class TextLineClass final : public InteractiveObjectClassBase {
public:
    explicit TextLineClass(VTable* cvtable) : InteractiveObjectClassBase(cvtable) {}
    // Script cannot construct a line: ArgumentError 2012.
    Atom construct(int32_t argc, Atom* argv) override;
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;
    // A line made without running script code.
    TextLineObject* newLine();

    aot::api::TextLineClassSlots slots;
};

}  // namespace tolvane
