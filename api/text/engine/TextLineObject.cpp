/*
 * Fills one line of a text block from a break record, gives it a display node and answers metric,
 * atom and dump queries about it. The main path is initFromBreak: it copies the break data,
 * encodes and measures the shaped line, readies the node, then places the graphics and collects
 * mirror regions, each step reading what earlier ones stored. Later queries walk the same shaped
 * line again through walkShapedRuns, and the last atom found stays cached in m_atom for the
 * getters. Shaped data is fixed point, 2048 to the pixel with y up, while display coordinates have
 * y down, so y changes sign on the way out.
 */
#include "api/text/engine/TextLineObject.h"

#include "api/geom/GeometryClasses.h"
#include "api/text/engine/GraphicElementObject.h"
#include "api/text/engine/ShapedRunWalk.h"
#include "api/text/engine/TextBlockObject.h"
#include "api/text/engine/TextEngineValues.h"
#include "api/text/engine/TextSObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/display/node/SObject.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/swf/CharacterDictionary.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "text/classic/CTETextServices.h"
#include "text/classic/TextDumpWriter.h"
#include "vm/core/ExceptionFrame.h"
#include "text/services/fonts/tykFont.h"
#include "text/services/layout/tykPositioning.h"
#include "vm/core/AvmCore.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

using namespace textengine;

constexpr int32_t kCannotInstantiate = 2012;
constexpr int32_t kBadValidityChange = 2008;

int32_t floorDiv2048Twips(int64_t fixed)
{
    // There are 20 twips to a pixel and 2048 fixed units to a pixel, so 1000 becomes 9.77 and
    // yields 9. Negative values go away from zero: -1000 yields -10, which keeps a left or top
    // edge outside the ink.
    return static_cast<int32_t>(std::floor(static_cast<double>(fixed) / 2048.0 * 20.0));
}

int32_t ceilDiv2048Twips(int64_t fixed)
{
    // The counterpart for right and bottom edges: 1000 yields 10 here, so a box made with both
    // helpers never cuts into its contents.
    return static_cast<int32_t>(std::ceil(static_cast<double>(fixed) / 2048.0 * 20.0));
}

String* intern(AvmCore* core, const char* text)
{
    // Interning gives equal texts one String, which is why the validity and baseline code below
    // can compare pointers instead of characters.
    return core->internLatin1(text, static_cast<int32_t>(strlen(text)));
}

// A box (fixed point, y up) that grows by points and boxes.
struct Box {
    // The inverted start values make the first added point set all four edges, and they double as
    // the empty mark, since x0 exceeds x1 until a point arrives.
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    bool empty() const { return x0 > x1; }
    void add(int64_t x, int64_t y)
    {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    void add(const Box& other)
    {
        // Without this test the sentinels of an empty box would be added as points and stretch
        // this box over the whole int64 range.
        if (other.empty())
            return;
        add(other.x0, other.y0);
        add(other.x1, other.y1);
    }
};

}  // namespace

// ---- Construction

TextLineObject::TextLineObject(VTable* vtable, ScriptObject* delegate) : ContainerObject(vtable, delegate)
{
    // The interned string matters: isValid compares this pointer with the interned "valid".
    m_validity = intern(core(), "valid");
    rectSetEmpty(&m_inkBounds);
    rectSetEmpty(&m_bounds);
}

TextLineObject::~TextLineObject()
{
    // The shaped line lives in text services memory and is destroyed explicitly, unlike the
    // references cleared below.
    releaseShapedLine();
    m_fontMovies.free();
    m_textBlock = nullptr;
    m_nextLine = nullptr;
    m_previousLine = nullptr;
    m_validity = nullptr;
    m_mirrorRegions = nullptr;
    m_graphics = nullptr;
}

Atom TextLineClass::construct(int32_t, Atom*)
{
    toplevel()->throwArgumentErrorArgs1(kCannotInstantiate, core()->newStringFromConstantCString("TextLine"));
}

ScriptObject* TextLineClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    return ClassClosure::createSized<TextLineObject>(ivtable, prototype);
}

TextLineObject* TextLineClass::newLine()
{
    auto* line = static_cast<TextLineObject*>(createInstance(ivtable(), prototypePtr()));
    // No constructor runs: the script slot starts as the constructor leaves it.
    line->slots.userData = kUndefinedAtom;
    return line;
}

uint64_t TextLineObject::bytesUsed() const
{
    const TextSObject* lineNode = TextSObject::of(node());
    // The shaped line's share was worked out when it was measured; the node's share is asked for
    // now and counts as zero while the line has no text node.
    return ContainerObject::bytesUsed() + m_shapedBytes + (lineNode ? lineNode->memoryUsage() : 0);
}

void TextLineObject::releaseShapedLine()
{
    // Calling this again is harmless because the pointer is cleared. The byte count must drop to
    // zero with it, since measureShapedLine adds to it rather than setting it.
    if (m_shapedLine) {
        tyk::tykShapedLineDestroy(textServicesMemory(), m_shapedLine);
        m_shapedLine = nullptr;
    }
    m_shapedBytes = 0;
}

// ---- Filling

void TextLineObject::initFromBreak(TextLineObject* line, const Fill& fill)
{
    // Order matters here. buildShapedLine reads the block, paragraph range, baselines and
    // rotation, and measuring adds to counters that must be zero by then. ensureNode comes next
    // because resetting a reused line removes its children and mirror regions, so the new graphics
    // and regions can be added only after it.
    line->m_textBlock = fill.block;
    line->m_textBlockBeginIndex = fill.charStart;
    line->m_rawTextLength = fill.charEnd - fill.charStart;
    line->m_specifiedWidth = fill.width;
    line->m_previousLine = fill.previous;
    // Both directions of the chain are set together, so the neighbours see this line at once.
    if (fill.previous)
        fill.previous->m_nextLine = line;
    line->m_nextLine = fill.next;
    if (fill.next)
        fill.next->m_previousLine = line;
    line->m_paragraphStart = fill.start;
    line->m_fitSomething = fill.fitSomething;
    line->m_mirrorRegions = nullptr;
    line->m_graphicSlots.clear();
    // Only the count is reset, since measureShapedLine collects the fonts' movies anew.
    line->m_fontMovies.count = 0;
    line->m_compatFlag = fill.compatFlag;
    line->m_scalingMode3 = fill.scalingMode3;
    line->m_deviceClusters = 0;
    line->m_outlineClusters = 0;
    line->m_atomCount = 0;
    line->m_unjustifiedTextWidth = fill.breakRecord.unjustifiedWidth / 2048.0;
    line->m_textWidth = fill.breakRecord.width / 2048.0;
    line->m_paragraphEnd = fill.breakRecord.endPosition;
    line->m_paragraphBreak = fill.breakRecord.breakPosition;
    line->m_hasTabs = fill.breakRecord.hasTabs;
    line->m_brokeWithHyphen = fill.breakRecord.brokeWithHyphen;
    // Forgets the atom cached for earlier contents; otherwise ensureAtom could take a matching
    // index as a hit and return the old line's data.
    line->m_atom.index = -1;
    line->m_baselines = fill.baselines;
    line->m_lineRotation = fill.lineRotation;
    // Zero is the baseline, and measuring only widens this range, so graphics that stay below the
    // baseline leave the top at 0 and get_totalAscent falls back on the text's ascent.
    line->m_graphicsTop = 0;
    line->m_graphicsBottom = 0;
    // Words 6 and 7 are ascent and descent with y up. With 20480, -6144 and a width of 100, top is
    // -200, bottom 60 and right 2000 twips.
    const int32_t top = static_cast<int32_t>(std::floor(-fill.baselines.words[6] / 2048.0 * 20));
    const int32_t right = static_cast<int32_t>(std::ceil(line->m_textWidth * 20));
    const int32_t bottom = static_cast<int32_t>(std::ceil(-fill.baselines.words[7] / 2048.0 * 20));
    // The box turns in quarter turns about the line's origin. With the values -200, 60 and 2000,
    // rotation 0 spans x 0 to 2000 and y -200 to 60, while rotation 1 spans x -200 to 60 and y
    // -2000 to 0, so the line runs upwards.
    switch (fill.lineRotation & 3) {
    case 0: rectSetFromCorners(0, top, right, bottom, &line->m_bounds); break;
    case 1: rectSetFromCorners(top, -right, bottom, 0, &line->m_bounds); break;
    case 2: rectSetFromCorners(-right, -bottom, 0, -top, &line->m_bounds); break;
    default: rectSetFromCorners(-bottom, 0, -top, right, &line->m_bounds); break;
    }
    // The graphic elements of the block's paragraph, kept by the line.
    line->m_graphics = nullptr;
    line->buildShapedLine(fill.paragraph, fill.bidiLevel);
    line->ensureNode(fill.reusedLine != nullptr);
    line->layoutGraphics(line, 0, 0);
    if (fill.block->hasEventMirror())
        line->collectMirrorRegions(fill.charStart, fill.charBreak);
}

void TextLineObject::initEmpty(TextLineObject* line, TextBlockObject* block, const tyk::tykBaselineRecord& baselines,
                               int32_t lineRotation, bool compatFlag)
{
    Fill fill{};
    fill.block = block;
    fill.baselines = baselines;
    fill.lineRotation = lineRotation;
    fill.compatFlag = compatFlag;
    fill.reusedLine = line;
    // No paragraph: the line is empty, unlinked and belongs to no block.
    line->releaseShapedLine();
    // Only this line's own links are cleared; a neighbour that points to it keeps doing so until
    // its own link is changed.
    line->m_textBlock = nullptr;
    line->m_previousLine = nullptr;
    line->m_nextLine = nullptr;
    line->m_textBlockBeginIndex = 0;
    line->m_rawTextLength = 0;
    line->m_specifiedWidth = 0;
    line->m_paragraphStart = line->m_paragraphBreak = line->m_paragraphEnd = 0;
    line->m_textWidth = line->m_unjustifiedTextWidth = 0;
    line->m_hasTabs = line->m_brokeWithHyphen = line->m_fitSomething = false;
    line->m_graphicSlots.clear();
    line->m_graphics = nullptr;
    line->m_atomCount = 0;
    line->m_deviceClusters = line->m_outlineClusters = 0;
    line->m_atom.index = -1;
    line->m_baselines = baselines;
    line->m_lineRotation = lineRotation;
    line->m_compatFlag = compatFlag;
    line->m_graphicsTop = line->m_graphicsBottom = 0;
    rectSetEmpty(&line->m_inkBounds);
    rectSetEmpty(&line->m_bounds);
    // Passing true makes an existing node go through the full reset, which also sets the validity
    // back to "valid" and drops the mirror regions.
    line->ensureNode(true);
}

void TextLineObject::buildShapedLine(tyk::tykParagraph* paragraph, uint32_t bidiLevel)
{
    // The old shaped line must go first, because the pointer to it is overwritten next and the
    // byte count has to restart at zero.
    releaseShapedLine();
    m_shapedLine =
        tyk::tykShapedLineCreate(paragraph, m_paragraphStart, m_paragraphBreak, m_paragraphEnd, bidiLevel, m_baselines);
    // Creation reports trouble through the paragraph's status, so it is checked before anything is
    // read from the new line.
    throwIfTextServicesFailed(tyk::tykParagraphStatus(paragraph), toplevel());
    // The graphics of the line's slots, kept while the line lives.
    if (TextBlockObject* block = m_textBlock.value()) {
        ArrayObject* graphics = static_cast<ArrayClass*>(toplevel()->arrayClass.value())->newArray();
        m_graphics = graphics;
        // Bounded by the paragraph's length as well as by the line's end, so an end position past
        // the last glyph reads nothing out of range.
        for (uint32_t i = m_paragraphStart; i < m_paragraphEnd && i < tyk::tykParagraphLength(paragraph); ++i) {
            if (tyk::tykGlyphKind(paragraph, i) != tyk::tykGlyphGraphic)
                continue;
            const uint32_t client = tyk::tykGlyphCode(paragraph, i);
            // The array is keyed by the slot's client word, not by order: a slot with word 3 is
            // stored at index 3. Walks find the element again through the same word in values[0]
            // of a graphic record. A slot without an element stays unset, and readers must allow
            // for that.
            if (GraphicElementObject* element = block->graphicOfSlot(client))
                graphics->setUintProperty(client, element->toAtom());
        }
    }
    measureShapedLine();
}

void TextLineObject::measureShapedLine()
{
    // One walk yields the ink box, the cluster and atom counts, the font movies, the graphic slots
    // and the graphics' vertical reach. All but the ink box are accumulated, so they must have
    // been reset before the call.
    rectSetEmpty(&m_inkBounds);
    if (!m_shapedLine)
        return;
    // With room for 100 opcodes and 50 operands of 8 bytes this adds 16 + 100 + 400 = 516 bytes.
    m_shapedBytes += 16 + m_shapedLine->opcodeCapacity + m_shapedLine->operandCapacity * sizeof(uintptr_t);
    tyk::tykStatus status = 0;
    TextServicesContext* context = currentTextServices();
    const tyk::tykFont* engineSet = context ? context->fontSet : nullptr;
    Box ink;
    // The current run of clusters of one font, size and rotation.
    struct Run {
        tyk::tykFont* font = nullptr;
        int32_t size = 0;
        uint32_t rotation = 0;
        Box points;
    } run;
    // Clusters of a run share one font box, so it is enough to track the extremes of their origins
    // and widen them once by that box. The result can be larger than the real ink but needs no
    // glyph outlines.
    auto accumulateRunBounds = [&](const Run& r) {
        // The run starts without a font, so the first glyph can flush it like any other and
        // nothing is added.
        if (!r.font || r.points.empty())
            return;
        tyk::tykStatus fontStatus = 0;
        const int64_t unitsPerEm = tyk::tykFontUnitsPerEm(&fontStatus, r.font);
        if (fontStatus != 0 || unitsPerEm <= 0)
            return;
        int32_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
        tyk::tykFontBounds(r.font, &xMin, &yMin, &xMax, &yMax);
        // Synthetic bold strokes wider on both sides and advances further;
        // synthetic italic slants the top right by 410/2048 of the height.
        if (tyk::tykFontSyntheticBold(r.font)) {
            const int32_t stroke = tyk::tykFontBoldStroke(r.font);
            xMin -= stroke;
            yMin -= stroke;
            yMax += stroke;
            xMax += stroke + tyk::tykFontBoldAdvance(r.font);
        }
        if (tyk::tykFontStyleFlags(r.font) != 0) {
            // This follows the bold step so that the slant is taken from the thickened height. A
            // yMax of 1000 moves the right edge by 200 units, and a yMin of -200 moves the left
            // edge by -40. The clamps to zero keep the slant from ever narrowing the box.
            xMax += static_cast<int32_t>(int64_t{std::max(yMax, 0)} * 410 / 2048);
            xMin += static_cast<int32_t>(int64_t{std::min(yMin, 0)} * 410 / 2048);
        }
        // Scales font units to the run's size: 500 units at size 24576 (12 pixels) with 1000 units
        // per em give 12288. The product is formed in 64 bits because 2000 units at 720 pixels
        // already exceed 32 bits.
        int32_t s = static_cast<int32_t>(int64_t{xMin} * r.size / unitsPerEm);
        int32_t e = static_cast<int32_t>(int64_t{xMax} * r.size / unitsPerEm);
        int32_t o = static_cast<int32_t>(int64_t{yMax} * r.size / unitsPerEm);
        int32_t u = static_cast<int32_t>(int64_t{yMin} * r.size / unitsPerEm);
        tyk::tykRotateBox(r.rotation, &s, &e, &o, &u);
        Box box;
        // Rotation can swap or negate the edges, so the smaller and larger of each pair are chosen
        // again before they widen the extremes.
        box.add(r.points.x0 + std::min(s, e), r.points.y0 + std::min(o, u));
        box.add(r.points.x1 + std::max(s, e), r.points.y1 + std::max(o, u));
        ink.add(box);
    };
    bool sawGlyph = false;
    status = walkShapedRuns(m_shapedLine, 15, 0, 0, static_cast<uint32_t>(m_lineRotation),
                            [&](const tyk::tykShapingRecord& record, const ShapedRunLevel& level, bool afterNested) {
        switch (record.kind) {
        case tyk::tykRunGlyph: {
            auto* font = static_cast<tyk::tykFont*>(record.object);
            const int32_t size = record.values[1];
            const uint32_t rotation = tyk::tykCombineRotation(level.rotation, static_cast<uint32_t>(record.values[6]));
            // A change of font, size or rotation ends the run, because its extremes can be widened
            // by only one font box.
            if (font != run.font || size != run.size || rotation != run.rotation) {
                accumulateRunBounds(run);
                run = Run{font, size, rotation, Box{}};
            }
            int32_t x = 0, y = 0;
            level.moveBy(record.values[4], record.values[5], &x, &y);
            run.points.add(x, y);
            sawGlyph = true;
            // A cluster without a font is counted as an outline cluster, so the two counts
            // together cover every glyph record.
            if (font && tyk::tykFontFormatWord(font) != 0)
                ++m_deviceClusters;
            else
                ++m_outlineClusters;
            // Only outline fonts other than the text services' own font set have a movie collected
            // here. Without a current context engineSet is null and excludes no font.
            if (font && tyk::tykFontFormatWord(font) == 0 && font != engineSet)
                collectFontMovie(&m_fontMovies, font);
            break;
        }
        case tyk::tykRunGraphic: {
            GraphicElementObject* element = nullptr;
            if (auto* graphics = static_cast<ArrayObject*>(m_graphics.value())) {
                const Atom value = graphics->getUintProperty(static_cast<uint32_t>(record.values[0]));
                element = isNonNullObject(value) ? dynamic_cast<GraphicElementObject*>(atomToObject(value)) : nullptr;
            }
            // The box hangs down from the graphic's origin, hence the negative height in y-up
            // units. A slot whose element is missing gets a box of no size but is still recorded
            // below.
            int32_t s = 0, e = element ? fixedRound(element->get_elementWidth()) : 0;
            int32_t o = 0, u = element ? -fixedRound(element->get_elementHeight()) : 0;
            tyk::tykRotateBox(tyk::tykCombineRotation(level.rotation, static_cast<uint32_t>(record.values[5])), &s, &e,
                              &o, &u);
            int32_t x = 0, y = 0;
            level.moveBy(record.values[3], record.values[4], &x, &y);
            const int32_t boxTop = y + std::max(o, u);
            const int32_t boxBottom = y + std::min(o, u);
            // The origin is the graphic's vertical origin on the line (y up).
            m_graphicsTop = std::max(m_graphicsTop, boxTop);
            m_graphicsBottom = std::min(m_graphicsBottom, boxBottom);
            m_graphicSlots.push_back(record.values[0]);
            break;
        }
        case tyk::tykRunGroup:
            // The walk opens the nested line.
            break;
        default:
            // The atom end right after a nested run closes the nested slot,
            // whose own atoms were counted inside it.
            if (!afterNested)
                ++m_atomCount;
            break;
        }
        return true;
    });
    // The last run has no following glyph to flush it, so it is added here.
    accumulateRunBounds(run);
    throwIfTextServicesFailed(status, toplevel());
    // The ink box stays empty for a line with no glyphs, such as one holding only graphics, and
    // for one whose fonts gave no usable bounds.
    if (!sawGlyph || ink.empty())
        return;
    // Flipping y turns the highest ink edge into ymin. One extra pixel (2048) is added on the
    // right and at the bottom: ink of x 0 to 20480 and y -4096 to 16384 becomes x 0 to 220 and y
    // -160 to 60 twips.
    m_inkBounds.xmin = floorDiv2048Twips(ink.x0);
    m_inkBounds.ymin = floorDiv2048Twips(-ink.y1);
    m_inkBounds.xmax = ceilDiv2048Twips(ink.x1 + 2048);
    m_inkBounds.ymax = ceilDiv2048Twips(2048 - ink.y0);
}

void TextLineObject::ensureNode(bool reused)
{
    // Only a reused line that already has a node is reset. A reused line without one goes on to
    // get a new node, and a line that is not reused keeps the node it has.
    if (reused && node()) {
        resetReusedDisplay();
        return;
    }
    if (node())
        return;
    PlayerToplevel* top = playerToplevel();
    CorePlayer* player = corePlayer();
    // With no player, no active movie or no usable character the line simply stays without a node.
    // It still answers metric and atom queries, and code that uses node() must allow for null.
    if (!top || !player)
        return;
    ScriptPlayer* movie = top->getActiveScriptPlayer();
    if (!movie)
        return;
    // The character is looked up in the active movie and made on first need, so later lines of
    // that movie share it.
    SCharacter* character = CharacterDictionary::find(movie, SCharacter::kIdTextLine);
    if (!character) {
        character = movie->createCharacter(SCharacter::kIdTextLine);
        if (!character)
            return;
        character->m_type = SCharacter::kTextLine;
        character->m_data = nullptr;
        character->m_dataLength = 0;
    }
    // The id could be taken by a character of another type, and a line must not be placed from
    // that.
    if (character->m_type != SCharacter::kTextLine)
        return;
    // Placement makes the line node of its own class.
    installTextLineNodeAnswers();
    if (SObject* made = player->createDisplayNode(this, character, nullptr, top)) {
        // Node and script object are linked both ways before the text node learns its line.
        setNode(made);
        made->setScriptObject(this);
        if (TextSObject* lineNode = TextSObject::of(made))
            lineNode->setLine(this);
    }
}

void TextLineObject::resetReusedDisplay()
{
    if (SObject* own = node())
        own->setDirty(1);
    setFlags((flags() | 2u) & ~0x40u);
    setFlags(flags() | 1u);
    // This also takes off the graphic holders that the earlier contents had placed.
    while (get_numChildren() > 0)
        removeChildAt(0);
    if (SObject* own = node())
        own->setCachedRenderSettings(nullptr);
    set_accessibilityProperties(nullptr);
    set_alpha(1);
    set_blendMode(intern(core(), "normal"));
    clearBlendShader();
    set_mask(nullptr);
    set_rotation(0);
    set_scale9Grid(nullptr);
    set_scaleX(1);
    set_scaleY(1);
    if (SObject* own = node()) {
        MATRIX identity;
        matrixSet(&identity, 1, 0, 0, 1, 0, 0);
        // Replacing the whole matrix also removes any skew, which none of the setters here
        // addresses.
        own->setMatrix(identity);
        own->setColorTransform(ColorTransform{0, kColorTransformUnitMultiplier, 0, kColorTransformUnitMultiplier, 0,
                                              kColorTransformUnitMultiplier, 0, kColorTransformUnitMultiplier, 0});
    }
    set_visible(true);
    set_x(0);
    set_y(0);
    // The line starts over as a new one would: nobody listens to it, and the
    // frame, activation and render lists no longer hold it.
    detachAllListeners();
    // Assigned directly because set_validity would refuse to bring an invalid or static line back
    // to "valid".
    m_validity = intern(core(), "valid");
    m_mirrorRegions = nullptr;
}

// ---- Metrics

double TextLineObject::get_totalAscent()
{
    // With an ascent of 10 and a graphic reaching 30720 (15 pixels) up, the result is 15.
    return std::max(get_ascent(), m_graphicsTop / 2048.0);
}

double TextLineObject::get_totalDescent()
{
    // The graphics' bottom is zero or negative with y up, so it is negated to compare with the
    // positive descent.
    return std::max(get_descent(), -m_graphicsBottom / 2048.0);
}

bool TextLineObject::isValid()
{
    return m_validity.value() == intern(core(), "valid");
}

// ---- Validity

void TextLineObject::set_validity(String* value)
{
    checkNotNull(this, value, "validity");
    // Interned first so that the comparisons below can be by pointer. Setting the current value
    // again is accepted without effect, even on a static line.
    String* next = core()->internString(value);
    String* now = m_validity.value();
    if (next == now)
        return;
    String* valid = intern(core(), "valid");
    String* possiblyInvalid = intern(core(), "possiblyInvalid");
    String* invalid = intern(core(), "invalid");
    String* staticLine = intern(core(), "static");
    bool refused = false;
    // A static line accepts no other value, and an invalid one can only become static. A possibly
    // invalid line cannot be declared valid again, and any other line cannot be set to
    // "possiblyInvalid" from here. Texts outside the four names pass where they are not refused: a
    // valid line may become "edited".
    if (now == staticLine)
        refused = true;
    else if (now == invalid)
        refused = next != staticLine;
    else if (now == possiblyInvalid)
        refused = next == valid;
    else
        refused = next == possiblyInvalid;
    if (refused)
        toplevel()->throwArgumentErrorArgs1(kBadValidityChange, core()->newStringFromConstantCString("validity"));
    setValidityInternal(next, true);
}

void TextLineObject::setValidityInternal(String* value, bool markStale)
{
    // No transition rules apply on this path, and the value must already be interned, since
    // isValid and set_validity compare pointers.
    m_validity = value;
    if (value == intern(core(), "static")) {
        // A static line leaves its block, so the block is not marked stale below even when
        // markStale is set. The graphics are then placed under the line again from the array it
        // keeps itself.
        m_textBlock = nullptr;
        layoutGraphics(this, 0, 0);
    }
    if (TextBlockObject* block = m_textBlock.value()) {
        if (markStale)
            block->markFirstInvalidLineStale();
    }
}

double TextLineObject::getBaselinePosition(String* baseline)
{
    // Each value is an index into the first six baseline words, and the null name ends the loop.
    static const Enum kBaselineNames[] = {{"ideographicTop", 0}, {"ideographicCenter", 1}, {"ideographicBottom", 2},
                                          {"roman", 3},          {"ascent", 4},            {"descent", 5},
                                          {nullptr, 0}};
    checkNotNull(this, baseline, "baseline");
    String* name = core()->internString(baseline);
    for (const Enum* entry = kBaselineNames; entry->name; ++entry) {
        // The word is y up and the result y down: an ascent word of 20480 returns -10.
        if (intern(core(), entry->name) == name)
            return -m_baselines.words[entry->value] / 2048.0;
    }
    toplevel()->throwArgumentErrorArgs1(kNotAcceptedValue, core()->newStringFromConstantCString("dominantBaseline"));
}

// ---- Atoms

void TextLineObject::atomBox(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g,
                             int32_t rotation, AtomCache* out) const
{
    // The origin is (a, b), c to d is the extent along the line, e the centre, and f and g the
    // ascent and descent, all y up. With origin 0, c 0, d 20480, f 16384 and g -4096, rotation 0
    // gives x 0 to 20480 and y -16384 to 4096; rotation 1 gives x -16384 to 4096 and y -20480 to
    // 0. For odd rotations the centre is a y coordinate.
    switch (rotation & 3) {
    case 0:
        out->left = a + c, out->right = a + d, out->centre = a + e, out->top = -b - f, out->bottom = -b - g;
        break;
    case 1:
        out->left = a - f, out->right = a - g, out->top = -b - d, out->bottom = -b - c, out->centre = -b - e;
        break;
    case 2:
        out->left = a - d, out->right = a - c, out->top = g - b, out->bottom = f - b, out->centre = a - e;
        break;
    default:
        out->left = a + g, out->right = a + f, out->top = c - b, out->bottom = d - b, out->centre = e - b;
        break;
    }
}

// A graphic's record comes before the atom record that closes it, so its data is held in the
// pending variables until that atom is reached. The numbering must agree with the count made in
// measureShapedLine, which is why both leave out the atom end after a nested line.
void TextLineObject::walkAtoms(int32_t mode, int32_t x, int32_t y, int32_t charIndex, int32_t atomIndex, bool* found)
{
    *found = false;
    if (!m_shapedLine)
        return;
    int32_t count = 0;
    int32_t pendingGraphic = -1;
    int32_t graphicHeight = 0, graphicWidth = 0, graphicY = 0;
    const tyk::tykStatus status = walkShapedRuns(
        m_shapedLine, 14, 0, 0, static_cast<uint32_t>(m_lineRotation),
        [&](const tyk::tykShapingRecord& record, const ShapedRunLevel& level, bool afterNested) {
        if (record.kind == tyk::tykRunGraphic) {
            pendingGraphic = record.values[0];
            // Cleared for each graphic so that a slot without an element does not take the size of
            // the one before.
            graphicWidth = graphicHeight = 0;
            graphicY = record.values[4];
            if (auto* graphics = static_cast<ArrayObject*>(m_graphics.value())) {
                const Atom value = graphics->getUintProperty(static_cast<uint32_t>(pendingGraphic));
                if (auto* element =
                        isNonNullObject(value) ? dynamic_cast<GraphicElementObject*>(atomToObject(value)) : nullptr) {
                    graphicWidth = fixedRound(element->get_elementWidth());
                    graphicHeight = fixedRound(element->get_elementHeight());
                }
            }
            return true;
        }
        // A group's nested line is opened by the walk; the atom end right
        // after a nested line closes its slot and is not an atom here.
        if (record.kind != tyk::tykRunAtom || afterNested)
            return true;
        // Ascent and descent of the line, y up; a graphic's own box when it
        // reaches further.
        int32_t f = m_baselines.words[6];
        int32_t g = m_baselines.words[7];
        if (pendingGraphic >= 0) {
            int32_t s = 0, e = graphicWidth, o = 0, u = -graphicHeight;
            tyk::tykRotateBox(level.rotation, &s, &e, &o, &u);
            f = std::max(f, graphicY + std::max(o, u));
            g = std::min(g, graphicY + std::min(o, u));
        }
        AtomCache atom;
        // The record keeps the centre in word 1 and the far edge in word 2, so the two are passed
        // in swapped order.
        atomBox(level.x, level.y, record.values[0], record.values[2], record.values[1], f, g,
                static_cast<int32_t>(level.rotation), &atom);
        const int32_t bidiLevel = record.values[7];
        int32_t begin = record.values[3];
        int32_t end = record.values[4];
        // The two character positions may come in reverse order. After the swap a pair of 7 and 5
        // covers characters 5 and 6, as the half-open test below expects.
        if (begin > end)
            std::swap(begin, end);
        bool match = false;
        // Both edges count as inside, so a point on the border of two atoms matches the one walked
        // first.
        if (mode == 0)
            match = atom.left <= x && x <= atom.right && atom.top <= y && y <= atom.bottom;
        else if (mode == 1)
            match = charIndex >= begin && charIndex < end;
        else
            match = count == atomIndex;
        if (match) {
            atom.index = count;
            atom.begin = begin;
            atom.end = end;
            atom.rotation = static_cast<int32_t>(level.rotation);
            atom.bidiLevel = bidiLevel;
            // Odd bidi levels run right to left, so the boundary on the visual left is kept in a
            // different word for them.
            atom.wordBoundaryOnLeft = record.values[(bidiLevel & 1) ? 6 : 5] != 0;
            atom.graphic = pendingGraphic;
            // Written only on a match. After a failed search the cache still holds the earlier
            // atom under its own index, so it remains consistent.
            m_atom = atom;
            *found = true;
        }
        // Reset whether or not the atom matched, so the next atom is not taken for a graphic.
        pendingGraphic = -1;
        ++count;
        // False asks the walk to stop once an atom has matched.
        return !*found;
    });
    throwIfTextServicesFailed(status, toplevel());
}

bool TextLineObject::findAtom(int32_t mode, int32_t x, int32_t y, int32_t charIndex, int32_t atomIndex)
{
    bool found = false;
    walkAtoms(mode, x, y, charIndex, atomIndex, &found);
    return found;
}

void TextLineObject::ensureAtom(int32_t index)
{
    // An empty line has an atom count of zero, so every index raises the range error.
    if (index < 0 || index >= m_atomCount)
        throwRangeError(this, kIndexOutOfBounds);
    // Asking for several properties of one atom in turn costs a single walk.
    if (m_atom.index == index)
        return;
    if (!findAtom(2, 0, 0, 0, index))
        throwRangeError(this, kIndexOutOfBounds);
}

void TextLineObject::cachedAtomRect(bool rounded, double out[4]) const
{
    out[0] = m_atom.left / 2048.0;
    out[1] = m_atom.top / 2048.0;
    out[2] = m_atom.right / 2048.0;
    out[3] = m_atom.bottom / 2048.0;
    if (rounded) {
        // Cuts to whole twips toward zero: 1.27 becomes 1.25 and -1.27 becomes -1.25.
        for (int k = 0; k < 4; ++k)
            out[k] = std::trunc(out[k] * 20) / 20;
    }
}

int32_t TextLineObject::getAtomIndexAtPoint(double x, double y)
{
    // NaN would have no meaningful fixed-point value, so it counts as 0.
    if (std::isnan(x))
        x = 0;
    if (std::isnan(y))
        y = 0;
    PlayerToplevel* top = playerToplevel();
    auto* stagePoint = static_cast<PointObject*>(top->newPoint({x, y}));
    // The given point is in stage coordinates, while atom boxes are relative to the line. A point
    // that hits no atom returns -1 and raises nothing.
    PointObject* local = globalToLocal(stagePoint);
    if (!findAtom(0, fixedRound(local->slots.x), fixedRound(local->slots.y), 0, 0))
        return -1;
    return m_atom.index;
}

int32_t TextLineObject::getAtomIndexAtCharIndex(int32_t index)
{
    // An index outside the line's atoms gives -1, unlike the getters that take an atom index,
    // which throw.
    if (!findAtom(1, 0, 0, index, 0))
        return -1;
    return m_atom.index;
}

RectangleObject* TextLineObject::getAtomBounds(int32_t atomIndex)
{
    // Runs before m_atom is read: it either leaves the wanted atom in the cache or throws. The
    // other atom getters rely on it in the same way.
    ensureAtom(atomIndex);
    PlayerToplevel* top = playerToplevel();
    return static_cast<RectangleObject*>(top->constructWithSignature(
        top->resolveClassById(kRectangleClassId), "nnnn", m_atom.left / 2048.0, m_atom.top / 2048.0,
        (m_atom.right - m_atom.left) / 2048.0, (m_atom.bottom - m_atom.top) / 2048.0));
}

double TextLineObject::getAtomCenter(int32_t atomIndex)
{
    ensureAtom(atomIndex);
    // An x coordinate for rotations 0 and 2 and a y coordinate for 1 and 3, as atomBox fills it.
    return m_atom.centre / 2048.0;
}

int32_t TextLineObject::getAtomBidiLevel(int32_t atomIndex)
{
    ensureAtom(atomIndex);
    return m_atom.bidiLevel;
}

String* TextLineObject::getAtomTextRotation(int32_t atomIndex)
{
    ensureAtom(atomIndex);
    return enumName(this, kElementRotations, "textRotation", m_atom.rotation & 3);
}

int32_t TextLineObject::getAtomTextBlockBeginIndex(int32_t atomIndex)
{
    ensureAtom(atomIndex);
    return m_atom.begin;
}

int32_t TextLineObject::getAtomTextBlockEndIndex(int32_t atomIndex)
{
    ensureAtom(atomIndex);
    return m_atom.end;
}

bool TextLineObject::getAtomWordBoundaryOnLeft(int32_t atomIndex)
{
    ensureAtom(atomIndex);
    return m_atom.wordBoundaryOnLeft;
}

DisplayObject* TextLineObject::getAtomGraphic(int32_t atomIndex)
{
    ensureAtom(atomIndex);
    auto* graphics = static_cast<ArrayObject*>(m_graphics.value());
    // A negative code marks an atom that is not a graphic, and must not reach the array as a huge
    // unsigned index.
    if (m_atom.graphic < 0 || !graphics)
        return nullptr;
    const Atom value = graphics->getUintProperty(static_cast<uint32_t>(m_atom.graphic));
    auto* element = isNonNullObject(value) ? dynamic_cast<GraphicElementObject*>(atomToObject(value)) : nullptr;
    return element ? element->get_graphic() : nullptr;
}

// ---- Dumps

int32_t TextLineObject::graphicChildOf(void* lineObject, int32_t graphicCode)
{
    // Handed to the dump writer as a plain function, hence the untyped line pointer, which must be
    // a TextLineObject.
    auto* line = static_cast<TextLineObject*>(lineObject);
    auto* graphics = static_cast<ArrayObject*>(line->m_graphics.value());
    if (!graphics || graphicCode < 0)
        return -1;
    const Atom value = graphics->getUintProperty(static_cast<uint32_t>(graphicCode));
    auto* element = isNonNullObject(value) ? dynamic_cast<GraphicElementObject*>(atomToObject(value)) : nullptr;
    DisplayObject* shown = element ? element->get_graphic() : nullptr;
    // The line's child is the graphic's parent, not the graphic itself, so the parent's index is
    // looked up.
    ContainerObject* parent = shown ? shown->get_parent() : nullptr;
    if (!parent)
        return -1;
    // The lookup raises when the parent is not the line's child: -1 then.
    int32_t index = -1;
    ExceptionFrame frame;
    frame.run(line->core(), [&] { index = line->getChildIndex(parent); }, [](Exception*) {});
    return index;
}

void TextLineObject::dumpLine(TextDumpWriter& writer)
{
    writer.dumpLine(this, &TextLineObject::graphicChildOf, m_shapedLine, m_baselines.words[6], m_baselines.words[7],
                    static_cast<uint32_t>(m_lineRotation), getTextServices(toplevel()));
    throwIfTextServicesFailed(writer.status(), toplevel());
}

String* TextLineObject::dump()
{
    // Only a line that is exactly "valid" is dumped; static and possibly invalid lines also give
    // null.
    if (!isValid())
        return nullptr;
    TextDumpWriter writer(0);
    writer.append(kDumpHeader);
    dumpLine(writer);
    return core()->newStringFromUtf8(reinterpret_cast<const uint8_t*>(writer.out.data()),
                                     static_cast<int32_t>(writer.out.size()), false);
}

// ---- Graphics

void TextLineObject::layoutGraphics(ContainerObject* container, int32_t x, int32_t y)
{
    if (m_graphicSlots.empty() || !m_shapedLine)
        return;
    auto* graphics = static_cast<ArrayObject*>(m_graphics.value());
    if (!graphics)
        return;
    // The walk works with y up, so the y offset is negated going in and gy is negated again when
    // the holder is placed.
    const tyk::tykStatus status = walkShapedRuns(
        m_shapedLine, 6, fixedRound(x), -fixedRound(y), static_cast<uint32_t>(m_lineRotation),
        [&](const tyk::tykShapingRecord& record, const ShapedRunLevel& level, bool) {
        // Groups are opened by the walk; only graphics are placed.
        if (record.kind != tyk::tykRunGraphic)
            return true;
        const Atom value = graphics->getUintProperty(static_cast<uint32_t>(record.values[0]));
        auto* element = isNonNullObject(value) ? dynamic_cast<GraphicElementObject*>(atomToObject(value)) : nullptr;
        if (!element)
            return true;
        auto* holder = static_cast<DisplayObject*>(element->getHolder());
        if (!holder)
            return true;
        // The holder may still sit under another container, or under this line when it is laid out
        // again, so it is detached before it is added below.
        if (SObject* holderNode = holder->node()) {
            if (holderNode->parent) {
                if (auto* parent = dynamic_cast<ContainerObject*>(holderNode->parent->getScriptObject()))
                    parent->removeChild(holder);
            }
        }
        int32_t gx = 0, gy = 0;
        level.moveBy(record.values[3], record.values[4], &gx, &gy);
        const uint32_t rotation = tyk::tykCombineRotation(level.rotation, static_cast<uint32_t>(record.values[5]));
        // The top byte is the opacity: 0x80 gives 128 / 255, about 0.5. The unsigned cast keeps
        // values of 0x80 and above from becoming negative in the shift.
        const double alpha = (static_cast<uint32_t>(record.values[1]) >> 24) / 255.0;
        // The element's own quarter turns are taken back out of the combined rotation: for an
        // element turned by 1, 4 - 1 = 3 further turns complete the circle.
        element->placeHolder(gx, -gy, static_cast<int32_t>(tyk::tykCombineRotation(rotation, 4 - (element->rotation() & 3))),
                             alpha);
        container->addChild(holder);
        return true;
    });
    throwIfTextServicesFailed(status, toplevel());
}

}  // namespace tolvane
