#include "player/display/draw/ShapeWalk.h"

#include <optional>

#include "player/display/DisplayPlayer.h"
#include "player/display/DisplayPlayerServices.h"
#include "player/display/draw/DisplayRenderState.h"
#include "player/display/draw/FillSources.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/classic/model/SharedDataRef.h"
#include "player/swf/ShapeParser.h"
#include "render/software/FillEdgeBuilder.h"
#include "render/software/RColor.h"
#include "render/software/SStroker.h"

namespace {

// The state one walk keeps: the fill builder, the stroker of the current
// line style, and the colours and rule of the current fills.
class EdgeWalk {
public:
    EdgeWalk(ShapeParser& parser, const ShapeWalkTarget& target, bool fillsOnly)
        : m_parser(parser), m_target(target), m_fillsOnly(fillsOnly)
    {
        DisplayPlayer* player = target.list ? target.list->player : nullptr;
        m_raster = player ? player->displayServices()->rasterServices() : nullptr;
        m_state = target.node->getSurfaceRenderState();
        m_fill.init(m_raster, m_state, &target.node->edgeCache);
    }

    bool isClipLayer() const { return m_target.node->ext().clipDepth != 0; }

    // Every fill becomes one clip colour and the lines lose their colours.
    void makeClipLayer()
    {
        RColor* head = nullptr;
        m_parser.useClipColour(m_target.list ? m_target.list->newColorSource(&head) : nullptr);
    }

    void changeFills(bool morph)
    {
        RColor* f0 = m_parser.fillStyle(m_parser.m_currentFill0);
        RColor* f1 = m_parser.fillStyle(m_parser.m_currentFill1);
        const uint8_t single = m_parser.m_fillWinding ? kEdgeRuleWinding : kEdgeRuleFirst;
        if (morph && f0 == f1) {
            f1 = nullptr;
            m_rule = single;
        } else {
            m_rule = f1 ? kEdgeRuleBoth : single;
            // An edge always names its first colour: a fill on the right side
            // alone moves to the first slot. A shape edge then bounds that
            // fill; a morph edge keeps its rule, which toggles the one fill.
            if (!f0) {
                f0 = f1;
                f1 = nullptr;
                if (!morph)
                    m_rule = single;
            }
        }
        m_fill.color0 = f0;
        m_fill.color1 = f1;
        m_fill.rule = m_rule;
        m_fillActive = f0 != nullptr;
    }

    void changeLine(bool morph)
    {
        endStroke();
        const ShapeLineStyle& line = m_parser.lineStyle(m_parser.m_currentLine);
        if (!line.colour || m_fillsOnly || (morph && line.width == 0))
            return;
        m_stroker.emplace(m_raster, m_state, &m_target.node->edgeCache, line.flags, line.miterLimit);
        m_stroker->beginStroke(line.width, line.colour);
    }

    void addEdge(const QuadCurve& edge)
    {
        if (m_fillActive)
            m_fill.addCurve(&edge);
        if (m_stroker)
            m_stroker->addCurve(&edge);
    }

    void endStroke()
    {
        if (m_stroker)
            m_stroker->endStroke();
        m_stroker.reset();
    }

private:
    ShapeParser& m_parser;
    const ShapeWalkTarget& m_target;
    bool m_fillsOnly;
    RasterPlayerServices* m_raster = nullptr;
    const DisplayRenderState* m_state = nullptr;
    FillEdgeBuilder m_fill;
    std::optional<SStroker> m_stroker;
    uint8_t m_rule = kEdgeRuleFirst;
    bool m_fillActive = false;
};

void readIndexBits(ShapeParser& parser)
{
    parser.initBits();
    parser.m_fillIndexBits = static_cast<int32_t>(parser.getBits(4));
    parser.m_lineIndexBits = static_cast<int32_t>(parser.getBits(4));
}

bool styleChange(int result, int flags)
{
    return (result & flags) != 0;
}

}  // namespace

void walkShape(ShapeParser& parser, const ShapeWalkTarget& target, bool hasStyles, bool fillsOnly)
{
    EdgeWalk walk(parser, target, fillsOnly);
    if (hasStyles) {
        if (!parser.getStyles())
            return;
        if (fillsOnly)
            parser.useClipColour(nullptr);
        else if (walk.isClipLayer())
            walk.makeClipLayer();
    } else {
        readIndexBits(parser);
    }
    // A node under a 9-slice grid takes the edges mapped through the grid's
    // cells, which the reader computes beside the plain ones.
    QuadCurve edge;
    QuadCurve gridEdge;
    QuadCurve* const gridded = parser.m_gridMapping ? &gridEdge : nullptr;
    for (;;) {
        const int result = parser.getEdge(&edge, gridded);
        if (result == ShapeParser::kEndOfShape || parser.m_outOfRange)
            break;
        if (result == 0) {
            walk.addEdge(gridded ? gridEdge : edge);
            continue;
        }
        if (styleChange(result, ShapeParser::kFill0 | ShapeParser::kFill1))
            walk.changeFills(false);
        if (styleChange(result, ShapeParser::kMoveTo | ShapeParser::kLine))
            walk.changeLine(false);
    }
    walk.endStroke();
    parser.flushBits();
    if (parser.m_pos > parser.m_tagEnd)
        parser.m_outOfRange = true;
}

void walkMorph(ShapeParser& parser, const ShapeWalkTarget& target, int32_t dataLength)
{
    // The end edges start offset bytes after the offset word. Offsets whose
    // end lies past the data are corrupt: the player is asked to quit and
    // nothing is drawn.
    const int64_t offsetAt = parser.m_pos;
    const uint32_t offset = parser.getDWord();
    const int64_t endStart = offsetAt + 4 + int64_t{offset};
    if ((offset & 0x80000000u) != 0 || endStart > dataLength || parser.m_outOfRange) {
        if (target.list)
            target.list->requestQuit();
        return;
    }
    ShapeParser end(parser.m_movie, parser.m_displayList, parser.m_script->data,
                    static_cast<int32_t>(endStart), dataLength, parser.m_matrix);
    // The end stream's style changes name no styles of its own.
    end.m_lenientIndices = true;
    if (target.list && target.list->quitRequested())
        return;
    readIndexBits(end);
    if (!parser.getMorphStyles(static_cast<int32_t>(endStart)))
        return;
    EdgeWalk walk(parser, target, false);
    if (walk.isClipLayer())
        walk.makeClipLayer();
    readIndexBits(parser);

    QuadCurve start;
    QuadCurve finish;
    const uint16_t ratio = parser.m_ratio;
    for (;;) {
        const int result = parser.getEdge(&start);
        if (result == ShapeParser::kEndOfShape || parser.m_outOfRange)
            break;
        if (result != 0) {
            if (styleChange(result, ShapeParser::kFill0 | ShapeParser::kFill1))
                walk.changeFills(true);
            if (styleChange(result, ShapeParser::kMoveTo | ShapeParser::kLine))
                walk.changeLine(true);
            continue;
        }
        int endResult = end.getEdge(&finish);
        if (endResult != 0 && !end.m_outOfRange)
            endResult = end.getEdge(&finish);
        if (endResult != 0 || end.m_outOfRange) {
            parser.m_outOfRange = true;
            break;
        }
        QuadCurve mixed;
        mixed.anchor1 = SPOINT{ShapeParser::blend(start.anchor1.x, finish.anchor1.x, ratio),
                               ShapeParser::blend(start.anchor1.y, finish.anchor1.y, ratio)};
        mixed.control = SPOINT{ShapeParser::blend(start.control.x, finish.control.x, ratio),
                               ShapeParser::blend(start.control.y, finish.control.y, ratio)};
        mixed.anchor2 = SPOINT{ShapeParser::blend(start.anchor2.x, finish.anchor2.x, ratio),
                               ShapeParser::blend(start.anchor2.y, finish.anchor2.y, ratio)};
        mixed.isLine = start.isLine && finish.isLine ? 1 : 0;
        walk.addEdge(mixed);
    }
    walk.endStroke();
    parser.flushBits();
}
