// The software replay of the drawing recorder: area fills become colour
// sources with the fill edges of their sub-paths, line styles become strokes
// through SStroker, and drawPath and drawTriangles records are walked over
// the path store. The same replay in bounds mode gives the exact bounds of
// drawings whose strokes have miter joints.
#include "player/display/DisplayPlayer.h"
#include "player/display/DisplayPlayerServices.h"
#include "player/display/draw/DisplayRenderState.h"
#include "player/display/draw/FillSources.h"
#include "player/display/node/SObject.h"
#include "player/display/shapes/DrawingPathStore.h"
#include "player/display/shapes/DrawingTriangles.h"
#include "player/display/shapes/ShapeDrawer.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "player/foundation/geometry/PathCommands.h"
#include "player/foundation/geometry/QuadCurve.h"
#include "player/foundation/geometry/VectorLength.h"
#include "player/foundation/numeric/SaturatingConversion.h"
#include "render/software/BitmapFill.h"
#include "render/software/BitmapUserLink.h"
#include "render/software/ColorTransformTable.h"
#include "render/software/DrawTransform.h"
#include "render/software/FillEdgeBuilder.h"
#include "render/software/Gradient.h"
#include "render/software/RColor.h"
#include "render/software/RasterPlayerServices.h"
#include "render/software/SBitmapCore.h"
#include "render/software/SStroker.h"

#include <algorithm>
#include <optional>

using drawing::DrawingPathStore;
using drawing::Word;
using drawing::readField;
using drawing::recordType;
namespace field = drawing::field;

namespace {

// 1 / sqrt(2) in 16.16.
constexpr int64_t kInverseSquareRoot2 = 46341;
// The stroke flag the replay never hands to the stroker.
constexpr uint16_t kStrokeFlagNotStroked = 0x8;
// The drawPath winding that fills by non-zero winding.
constexpr int32_t kWindingNonZero = 2;

// Moves and no-ops are not segments; walkPath uses this to look one command ahead before it starts
// a fill.
bool isSegmentCommand(int32_t command)
{
    return command == kPathCommandLineTo || command == kPathCommandCurveTo || command == kPathCommandWideLineTo;
}

// Leaves the caller's matrix in its own form and converts only the copy, because
// matrixTransformPointFloat is handed float coefficients.
MATRIX renderFloatCopy(const MATRIX& m)
{
    MATRIX out = m;
    if (!matrixIsFloat(&out))
        matrixToFloat(&out);
    return out;
}

// Expects a float-form matrix, as renderFloatCopy makes. Rounding comes after the transform, so
// the fractions of a stored coordinate still count when the matrix scales up, and results beyond
// the 32-bit range saturate instead of wrapping.
SPOINT roundedTransform(const MATRIX& floatMatrix, const float* xy)
{
    const FloatPoint p{xy[0], xy[1]};
    FloatPoint q;
    matrixTransformPointFloat(&floatMatrix, &p, &q);
    return SPOINT{saturatingRoundToInt32(q.x), saturatingRoundToInt32(q.y)};
}

// Straight lines travel as curves too, so that the edge builder and the stroker take a single kind
// of input.
QuadCurve straightCurve(const SPOINT& from, const SPOINT& to)
{
    QuadCurve c;
    quadCurveInitLine(&c, &from, &to);
    return c;
}

// One pass over a drawer's records, carrying the pen, the current fill and the current line style
// from record to record. Colours it makes go to the head of the node's colour list and stay there
// afterwards, so a caller that wants them gone must unlink them. The drawer and the transform are
// held by reference and must outlive the replay.
class DrawingReplay {
public:
    // edgesOnly leaves new colours without set-up, fillsOnly suppresses strokes, and boundsOnly
    // makes the builder and the strokers gather bounds.
    struct Modes {
        bool edgesOnly = false;
        bool fillsOnly = false;
        bool boundsOnly = false;
        // The exact bounds of older content: one colour for every fill and
        // stroke, paths and triangles left out.
        RColor* singleColour = nullptr;
    };

    DrawingReplay(ShapeDrawer& drawer, SObject* node, const DrawTransform& transform, const Modes& modes)
        : m_drawer(drawer), m_node(node), m_transform(transform), m_modes(modes)
    {
        DisplayPlayer* player = DisplayPlayer::ofHeapObject(node);
        m_raster = player ? player->displayServices()->rasterServices() : nullptr;
        m_state = node->getSurfaceRenderState();
        // Fill edges go to the node's edge cache, the same one each stroker is given in
        // beginStroke.
        m_fill.init(m_raster, m_state, &node->edgeCache);
        m_fill.rule = kEdgeRuleFirst;
        if (m_modes.boundsOnly)
            m_fill.boundsMode = kEdgeBoundsOnly | kEdgeBoundsColoursFirst;
        m_floatMatrix = renderFloatCopy(transform.matrix);
        m_clipLayer = node->ext().clipDepth != 0;
        // The line colour is a template off the node's list: line styles and line fills rewrite
        // it, and each stroke takes a clone, so a later style can't alter strokes already made.
        m_lineColour = new RColor(m_state ? m_state->raster : nullptr, false);
        m_lineColour->setColorType(kColorSolid);
        const SPOINT origin{0, 0};
        // Without a leading move, drawing starts at the transformed origin, not at device (0, 0):
        // a translated matrix shifts it.
        matrixTransformPoint(&transform.matrix, &origin, &m_current);
        m_order = 1;
        // New colours are numbered above those already on the list, comparing only the low 16 bits
        // of each order. With orders 3 and 0x10005 present, numbering starts at 6.
        for (const RColor* c = node->colorSourceCache; c; c = c->next)
            m_order = std::max<int32_t>(m_order, static_cast<int32_t>(c->order & 0xFFFF) + 1);
    }

    // Only the template is owned here. The fill, path and stroke pointers refer to colours on the
    // node's list or to the caller's single colour.
    ~DrawingReplay() { delete m_lineColour; }

    void run()
    {
        const Word* record = m_drawer.firstCommand();
        for (int32_t i = 0; i < m_drawer.commandCount(); ++i, record = drawing::nextRecord(record))
            replay(record);
        // A drawing may end without an end-fill record, so its last area is closed here. This
        // comes before endStroke because the closing line may belong to the open stroke.
        closeSubPath();
        endStroke();
    }

private:
    // Colours need set-up only when something will be painted. Its negation is passed to
    // cloneColorSource as the request to defer set-up.
    bool prepareColours() const { return !m_modes.edgesOnly && m_state && m_state->hasTarget(); }

    // ---- Colours
    RColor* newAreaColour()
    {
        auto* colour = new RColor(m_state ? m_state->raster : nullptr, false);
        colour->setColorType(kColorSolid);
        return colour;
    }
    // Puts a finished colour on the node's list, which holds it from then on. Set-up runs last,
    // after the kind and the order number are final.
    void adopt(RColor* colour)
    {
        // On a node with a clip depth the fill only marks a region, so whatever paint the record
        // described is dropped and the colour becomes a clip region.
        if (m_clipLayer) {
            colour->freeKindData();
            colour->setColorType(kColorClipRegion);
            colour->blendMode = kColorNormalAlpha;
        }
        colour->order = static_cast<uint32_t>(m_order++);
        colour->next = m_node->colorSourceCache;
        m_node->colorSourceCache = colour;
        if (prepareColours())
            colour->setUp();
    }
    // A solid colour of (red, green, blue) and a stored alpha (percent x 255)
    // through the colour transform, premultiplied.
    void setSolid(RColor* colour, uint32_t rgb, int32_t storedAlpha)
    {
        colour->setColorType(kColorSolid);
        // Stored alpha is percent x 255, so dividing by 100 gives a byte: 50 percent is stored as
        // 12750 and becomes 127, and 25500 becomes 255.
        const auto alpha = static_cast<uint8_t>(std::clamp(storedAlpha / 100, 0, 255));
        colorTransformApplyToColour(colour, &m_transform.colorTransform, static_cast<uint8_t>(rgb >> 16),
                                    static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb), alpha);
    }
    void setGradient(RColor* colour, const Word* record)
    {
        // The options word packs two values: the low nine bits are the focal argument and the bits
        // above them the mode. For example 0x403 splits into mode 2 and focal 3.
        const auto* matrix = readField<MATRIX*>(record, field::kGradientMatrix);
        const auto* definition = readField<GradientDefinition*>(record, field::kGradientRecord);
        const uint32_t options = readField<uint32_t>(record, field::kGradientOptions);
        const bool linear = readField<uint16_t>(record, field::kGradientKind) == 1;
        colour->setGradientFill(&m_transform.colorTransform, linear, static_cast<uint8_t>(options >> 9),
                                static_cast<int32_t>(options & 0x1FF), matrix, definition);
        // Must follow setGradientFill, since it reads the matrix stored in the gradient record and
        // writes the inverse mapping next to it.
        ShapeDrawer::setUpGradientColour(colour, m_node, m_transform.matrix, nullptr);
    }
    void setBitmap(RColor* colour, const Word* record)
    {
        const auto* matrix = readField<MATRIX*>(record, field::kFillMatrix);
        const auto* link = readField<BitmapUserLink*>(record, field::kBitmapLink);
        // A record without a link still makes a bitmap fill, with a null bitmap.
        colour->setBitmapFill(&m_transform.colorTransform, link ? link->bitmap() : nullptr, matrix,
                              readField<uint8_t>(record, field::kBitmapClamp) != 0,
                              readField<uint8_t>(record, field::kBitmapSmooth) != 0);
        ShapeDrawer::setUpBitmapColour(colour, m_node, m_transform.matrix, nullptr);
    }

    // ---- Records
    void replay(const Word* record)
    {
        const uint8_t type = recordType(record);
        // This comparison relies on the order of the command types: path, triangles and marker are
        // numbered above the shader fill, so all three are skipped when one colour stands for
        // everything.
        if (m_modes.singleColour && type > drawing::kCommandShaderFill)
            return;
        switch (type) {
        case drawing::kCommandSolidFill:
            beginArea(record, type);
            break;
        case drawing::kCommandGradientFill:
        case drawing::kCommandBitmapFill:
        case drawing::kCommandShaderFill:
            // The line flag decides whether a fill record restyles the strokes that follow or
            // opens a new area.
            if (readField<uint8_t>(record, type == drawing::kCommandGradientFill ? field::kGradientLineFlag
                                                                                 : field::kFillLineFlag))
                lineFill(record, type);
            else
                beginArea(record, type);
            break;
        case drawing::kCommandMove:
            // The old sub-path is closed before the pen moves, because the closing line runs from
            // the current point back to the old start. The stroke ends after that, so the closing
            // line still joins it.
            closeSubPath();
            m_hasSegments = false;
            endStroke();
            // An implicit move ends the sub-path and the stroke but leaves the pen and the
            // sub-path start where they were.
            if (readField<uint8_t>(record, field::kMoveImplicit))
                break;
            moveTo(SPOINT{readField<int32_t>(record, field::kX), readField<int32_t>(record, field::kY)});
            break;
        case drawing::kCommandLine: {
            const SPOINT to{readField<int32_t>(record, field::kX), readField<int32_t>(record, field::kY)};
            // A line whose pen byte is zero is drawn without moving the pen, so the next segment
            // starts from the same point as this one. Curves always move it.
            addSegment(to, nullptr, readField<uint8_t>(record, field::kLinePen) != 0);
            break;
        }
        case drawing::kCommandCurve: {
            const SPOINT control{readField<int32_t>(record, field::kX), readField<int32_t>(record, field::kY)};
            const SPOINT to{readField<int32_t>(record, field::kAnchorX), readField<int32_t>(record, field::kAnchorY)};
            addSegment(to, &control, true);
            break;
        }
        case drawing::kCommandLineStyle:
            lineStyle(record);
            break;
        case drawing::kCommandEndFill:
            // Closing needs the area colour, so it happens before that colour is cleared. Segments
            // that follow are stroked only.
            if (m_areaFill && !m_closed) {
                if (m_hasSegments)
                    closeSubPath();
                m_closed = true;
            }
            m_areaFill = nullptr;
            break;
        case drawing::kCommandPath:
            path(record);
            break;
        case drawing::kCommandTriangles:
            triangles(record);
            break;
        default:
            break;
        }
    }

    void beginArea(const Word* record, uint8_t type)
    {
        // The previous area is closed with its own colour before the new one replaces it. The
        // colour is then cleared, so each early return below leaves the area unfilled.
        closeSubPath();
        m_areaFill = nullptr;
        // A fill begun in mid-drawing takes the current pen as its sub-path start, and closes back
        // to that point if no move follows.
        m_subPathStart = m_pen;
        m_hasSegments = false;
        m_closed = false;
        if (m_modes.singleColour) {
            // For bounds in one colour only a solid fill marked as having no colour counts as
            // absent; gradient, bitmap and shader fills all take the single colour.
            const bool none = type == drawing::kCommandSolidFill ? readField<uint8_t>(record, field::kSolidNoColour) != 0
                                                                 : false;
            m_areaFill = none ? nullptr : m_modes.singleColour;
            return;
        }
        RColor* colour = nullptr;
        switch (type) {
        case drawing::kCommandSolidFill:
            if (readField<uint8_t>(record, field::kSolidNoColour))
                return;
            colour = newAreaColour();
            setSolid(colour, readField<uint32_t>(record, field::kSolidColour),
                     readField<uint16_t>(record, field::kSolidAlpha));
            break;
        case drawing::kCommandGradientFill:
            if (readField<uint8_t>(record, field::kGradientNoFill) ||
                !readField<GradientDefinition*>(record, field::kGradientRecord))
                return;
            colour = newAreaColour();
            setGradient(colour, record);
            break;
        case drawing::kCommandBitmapFill:
            colour = newAreaColour();
            setBitmap(colour, record);
            break;
        default:
            // Shader fills need the shader system's interpreters, which this
            // replay does not make: the area stays unfilled.
            return;
        }
        // The colour is filled in first and adopted second, so adopt can still turn it into a clip
        // region and its set-up sees the complete mapping.
        adopt(colour);
        m_areaFill = colour;
    }

    void lineFill(const Word* record, uint8_t type)
    {
        // The template colour is not used in single-colour mode, so there is nothing to restyle.
        if (m_modes.singleColour)
            return;
        if (type == drawing::kCommandGradientFill) {
            // Ending the stroke makes the next segment start a new one with a fresh clone of the
            // gradient; an open stroke would go on with the clone it already holds.
            endStroke();
            if (readField<GradientDefinition*>(record, field::kGradientRecord))
                setGradient(m_lineColour, record);
        } else if (type == drawing::kCommandBitmapFill) {
            setBitmap(m_lineColour, record);
        }
    }

    void lineStyle(const Word* record)
    {
        // An open stroke was begun with the old width, flags and colour, so it is finished before
        // any of them change.
        endStroke();
        if (readField<uint8_t>(record, field::kStyleNoLine)) {
            m_lineActive = false;
            return;
        }
        m_lineActive = true;
        m_strokeFlags = readField<uint16_t>(record, field::kStyleFlags);
        m_miterLimit = readField<uint16_t>(record, field::kStyleMiter);
        // The width is brought to device units once per style, and every stroke begun under that
        // style shares it.
        m_deviceWidth = ShapeDrawer::strokeWidthForScaleMode(readField<uint16_t>(record, field::kStyleWidth),
                                                             m_strokeFlags, m_transform.matrix,
                                                             m_state ? m_state->pixelScale : 1);
        if (!m_modes.singleColour)
            setSolid(m_lineColour, readField<uint32_t>(record, field::kStyleColour),
                     readField<uint16_t>(record, field::kStyleAlpha));
    }

    // The position is kept twice: m_pen and m_subPathStart in drawing coordinates, m_current after
    // the transform. Both forms must be updated together.
    void moveTo(const SPOINT& p)
    {
        m_subPathStart = p;
        m_pen = p;
        m_closed = false;
        matrixTransformPoint(&m_transform.matrix, &p, &m_current);
    }

    // The stroke of the current line style begins with a colour of its own.
    void beginStroke(RColor* colour)
    {
        m_stroker.emplace(m_raster, m_state, &m_node->edgeCache,
                          static_cast<uint16_t>(m_strokeFlags & ~kStrokeFlagNotStroked),
                          static_cast<uint16_t>(m_miterLimit));
        // The bounds mode has to be on the stroker before it receives any curve.
        if (m_modes.boundsOnly)
            m_stroker->boundsMode = kEdgeBoundsOnly | kEdgeBoundsColoursFirst;
        m_stroker->beginStroke(m_deviceWidth, colour);
    }
    bool strokes() const { return m_lineActive && !m_modes.fillsOnly; }
    RColor* cloneLineColour()
    {
        // The caller's single colour is shared by all strokes and never cloned, so that mode adds
        // nothing to the node's list.
        if (m_modes.singleColour)
            return m_modes.singleColour;
        RColor* colour = m_node->cloneColorSource(m_lineColour, !prepareColours(), &m_order);
        if (m_clipLayer) {
            colour->freeKindData();
            colour->setColorType(kColorClipRegion);
        }
        return colour;
    }
    // Does no harm when no stroke is open, so callers need not check first.
    void endStroke()
    {
        if (m_stroker)
            m_stroker->endStroke();
        m_stroker.reset();
    }

    void addFillEdge(RColor* colour, uint8_t rule, const QuadCurve& curve)
    {
        // The colour is given on one side only, the other being null. Colour and rule are set for
        // every edge because one builder serves ordinary areas, paths and triangles in turn.
        m_fill.color0 = colour;
        m_fill.color1 = nullptr;
        m_fill.rule = rule;
        m_fill.addCurve(&curve);
    }

    void addCurve(const QuadCurve& curve, bool stroke, bool fill)
    {
        if (stroke && strokes()) {
            // A stroke starts with its first curve, not with the style or the move, so a style
            // that draws nothing leaves no colour on the list.
            if (!m_stroker)
                beginStroke(cloneLineColour());
            m_stroker->addCurve(&curve);
        }
        if (fill && m_areaFill) {
            addFillEdge(m_areaFill, kEdgeRuleFirst, curve);
            // Counts only edges that went into an area, which is what closeSubPath asks about;
            // stroked segments outside a fill never cause a closing line.
            m_hasSegments = true;
        }
    }

    // A line or curve to `to` (drawing coordinates) from the current point.
    void addSegment(const SPOINT& to, const SPOINT* control, bool movesPen)
    {
        SPOINT end;
        matrixTransformPoint(&m_transform.matrix, &to, &end);
        QuadCurve curve;
        if (control) {
            SPOINT c;
            matrixTransformPoint(&m_transform.matrix, control, &c);
            quadCurveInit(&curve, &m_current, &c, &end);
        } else {
            quadCurveInitLine(&curve, &m_current, &end);
        }
        // Closure is tested in drawing coordinates. At a small scale two different points can
        // round to one device point, and that must not pass for a closed outline. Any later
        // segment that ends elsewhere opens the sub-path again.
        m_closed = to == m_subPathStart;
        addCurve(curve, true, true);
        if (movesPen) {
            m_current = end;
            m_pen = to;
        }
    }

    void closeSubPath()
    {
        // Nothing is added without an area, without segments, or when the outline already returned
        // to its start.
        if (!m_areaFill || m_closed || !m_hasSegments)
            return;
        const SPOINT current = m_current;
        const SPOINT pen = m_pen;
        // After (0,0), (100,0) and (100,100) this adds the line back to (0,0) and leaves the pen
        // at (100,100). The line goes through addSegment, so with an active line style it is
        // stroked as well as filled.
        addSegment(m_subPathStart, nullptr, false);
        m_current = current;
        m_pen = pen;
        m_closed = true;
    }

    // ---- drawPath
    void path(const Word* record)
    {
        const DrawingPathStore* store = m_drawer.pathStore();
        if (!store)
            return;
        // A continuing record draws with the fill and stroke colours made for the path record
        // before it; any other record makes its own pair.
        const bool continues = readField<uint32_t>(record, field::kPathContinuation) != 0;
        if (!continues) {
            m_pathFill = m_areaFill ? m_node->cloneColorSource(m_areaFill, !prepareColours(), &m_order) : nullptr;
            m_pathStroke = strokes() ? cloneLineColour() : nullptr;
        }
        const uint8_t rule =
            readField<int32_t>(record, field::kPathWinding) == kWindingNonZero ? kEdgeRuleWinding : kEdgeRuleFirst;
        walkPath(*store, record, rule);
        // What follows the path gets a new copy of the fill with a higher order number. If
        // numbering stands at 4 with both a fill and a line active, the path fill takes 4, its
        // stroke 5 and this copy 6.
        if (m_areaFill)
            m_areaFill = m_node->cloneColorSource(m_areaFill, !prepareColours(), &m_order);
    }

    void walkPath(const DrawingPathStore& store, const Word* record, uint8_t rule)
    {
        const int32_t* commands = store.commands.data();
        const size_t firstCommand = readField<uint32_t>(record, field::kPathFirstCommand);
        // Ranges come from the record and are cut to what the store holds, so a range that is too
        // long shortens the path instead of reading past the arrays.
        const size_t endCommand = std::min<size_t>(readField<uint32_t>(record, field::kPathEndCommand),
                                                   store.commands.length());
        const size_t endCoordinate = std::min<size_t>(readField<uint32_t>(record, field::kPathEndCoordinate),
                                                      store.coordinates.length());
        const float* at = store.coordinates.data() + std::min<size_t>(readField<uint32_t>(record, field::kPathFirstCoordinate), endCoordinate);
        const float* end = store.coordinates.data() + endCoordinate;
        // A path without a leading move starts where drawing last stopped.
        SPOINT start = m_current;
        bool filling = false;
        bool inSubPath = false;
        // Closes the fill only: the edge goes to the builder and not to the stroker, so unlike
        // closeSubPath an open path gets no stroked closing line. The comparison is between
        // rounded device points.
        const auto endSubPath = [&] {
            if (filling && m_current != start)
                addFillEdge(m_pathFill, rule, straightCurve(m_current, start));
            filling = false;
            inSubPath = false;
            endStroke();
        };
        for (size_t i = firstCommand; i < endCommand; ++i) {
            const int32_t command = commands[i];
            // This check comes before any coordinate is read. A command whose coordinates are not
            // all there ends the walk, and the sub-path drawn so far is still finished after the
            // loop.
            if (!pathCommandFits(at, end, command))
                break;
            if (command == kPathCommandNoOp)
                continue;
            if (command == kPathCommandMoveTo || command == kPathCommandWideMoveTo) {
                // The wide forms carry an extra leading pair, which is skipped so that the cursor
                // stays in step with the commands.
                if (command == kPathCommandWideMoveTo)
                    at += 2;
                endSubPath();
                m_current = roundedTransform(m_floatMatrix, at);
                start = m_current;
                at += 2;
                continue;
            }
            if (command == kPathCommandWideLineTo)
                at += 2;
            QuadCurve curve;
            if (command == kPathCommandCurveTo) {
                const SPOINT control = roundedTransform(m_floatMatrix, at);
                const SPOINT anchor = roundedTransform(m_floatMatrix, at + 2);
                at += 4;
                quadCurveInit(&curve, &m_current, &control, &anchor);
            } else {
                const SPOINT to = roundedTransform(m_floatMatrix, at);
                at += 2;
                curve = straightCurve(m_current, to);
            }
            if (!inSubPath) {
                inSubPath = true;
                // Taken before m_current advances: it is the point the closing edge returns to.
                start = m_current;
                // A lone segment outlines nothing: the fill begins only when
                // another segment follows before the next move.
                filling = m_pathFill && i + 1 < endCommand && isSegmentCommand(commands[i + 1]);
                // A continuing record may still hold a stroke colour after the line style was
                // switched off, so the style is checked again. Every sub-path gets its own
                // stroker, all with the same colour.
                if (m_pathStroke && strokes())
                    beginStroke(m_pathStroke);
            }
            if (filling)
                addFillEdge(m_pathFill, rule, curve);
            if (m_stroker)
                m_stroker->addCurve(&curve);
            // The next segment starts at the rounded end point of this one, so neighbouring edges
            // meet exactly.
            m_current = curve.anchor2;
        }
        endSubPath();
    }

    // ---- drawTriangles
    void triangles(const Word* record)
    {
        const DrawingPathStore* store = m_drawer.pathStore();
        if (!store)
            return;
        const size_t coordEnd = std::min<size_t>(readField<uint32_t>(record, field::kTrianglesEndVertex),
                                                 store->coordinates.length());
        const size_t coordFirst = std::min<size_t>(readField<uint32_t>(record, field::kTrianglesFirstVertex), coordEnd);
        // Triangle indices live in the same integer array as path commands.
        const size_t indexEnd = std::min<size_t>(readField<uint32_t>(record, field::kTrianglesEndIndex),
                                                 store->commands.length());
        const size_t indexFirst = std::min<size_t>(readField<uint32_t>(record, field::kTrianglesFirstIndex), indexEnd);
        const int32_t culling = readField<int32_t>(record, field::kTrianglesCulling);
        // The record's vertex range counts floats, two to a vertex, so a range of 8 holds 4
        // vertices and an odd last float is ignored.
        const size_t vertexCount = (coordEnd - coordFirst) / 2;
        const float* vertices = store->coordinates.data() + coordFirst;
        const int32_t* indices = store->commands.data() + indexFirst;
        const size_t indexCount = indexEnd - indexFirst;

        // A bitmap fill with texture coordinates (two or three per vertex;
        // the third, the perspective weight, is not applied) maps the
        // bitmap onto each triangle through a colour of its own.
        const size_t uvtEnd = std::min<size_t>(readField<uint32_t>(record, field::kTrianglesEndUvt),
                                               store->uvt.length());
        const size_t uvtFirst = std::min<size_t>(readField<uint32_t>(record, field::kTrianglesFirstUvt), uvtEnd);
        const size_t uvtCount = uvtEnd - uvtFirst;
        const SBitmapCore* texture = m_areaFill && m_areaFill->kind == kColorBitmapFill
                                             ? m_areaFill->bitmapFillRecord()->bitmap
                                             : nullptr;
        size_t stride = 0;
        // The layout is inferred from the count: for 4 vertices, 12 values mean a stride of 3 and
        // 8 a stride of 2. Any other count gives 0 and the plain fill. Bounds depend on the
        // corners alone, so no colour per triangle is made for them.
        if (texture && vertexCount && !m_modes.boundsOnly)
            stride = uvtCount == 3 * vertexCount ? 3 : uvtCount == 2 * vertexCount ? 2 : 0;
        const float* uvt = store->uvt.data() + uvtFirst;

        // All triangles share one stroke colour, though each is outlined by a stroker of its own.
        RColor* stroke = strokes() ? cloneLineColour() : nullptr;
        const size_t triangles = drawing::triangleCount(indexCount, vertexCount);
        for (size_t t = 0; t < triangles; ++t) {
            size_t corner[3];
            if (!drawing::triangleCorners(indices, indexCount, vertexCount, t, corner))
                break;
            SPOINT p[3];
            for (int k = 0; k < 3; ++k)
                p[k] = roundedTransform(m_floatMatrix, vertices + 2 * corner[k]);
            // Culling is judged on the transformed corners, so a mirroring matrix changes which
            // triangles face the viewer.
            if (!drawing::cullingKeeps(culling, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y))
                continue;
            RColor* fill = m_areaFill;
            if (stride)
                fill = texturedTriangleColour(vertices, uvt, stride, corner, texture);
            if (stroke)
                beginStroke(stroke);
            for (int k = 0; k < 3; ++k) {
                // The modulo makes the sides 0-1, 1-2 and 2-0, so each outline is closed. With
                // non-zero winding, overlapping triangles of the same orientation stay filled
                // where they overlap.
                const QuadCurve side = straightCurve(p[k], p[(k + 1) % 3]);
                if (fill)
                    addFillEdge(fill, kEdgeRuleWinding, side);
                if (m_stroker)
                    m_stroker->addCurve(&side);
            }
            endStroke();
        }
        // As after a path, later drawing gets a fill colour ordered after the triangles.
        if (m_areaFill)
            m_areaFill = m_node->cloneColorSource(m_areaFill, !prepareColours(), &m_order);
    }

    // A clone of the bitmap fill that maps the bitmap onto one triangle:
    // each corner's (u, v) onto the corner. Texture coordinates that span
    // no area leave the fill's own mapping.
    RColor* texturedTriangleColour(const float* vertices, const float* uvt, size_t stride, const size_t corner[3],
                                   const SBitmapCore* texture)
    {
        float xy[6];
        float uv[6];
        for (int k = 0; k < 3; ++k) {
            xy[2 * k] = vertices[2 * corner[k]];
            xy[2 * k + 1] = vertices[2 * corner[k] + 1];
            // The stride steps over a third value where there is one; only the first two are read.
            uv[2 * k] = uvt[stride * corner[k]];
            uv[2 * k + 1] = uvt[stride * corner[k] + 1];
        }
        MATRIX mapping;
        if (!drawing::triangleTextureMatrix(xy, uv, texture->width(), texture->height(), &mapping))
            return m_areaFill;
        // Set-up is deferred because the clone still carries the source's matrix and inverse. Both
        // are replaced below before setUp may run.
        RColor* colour = m_node->cloneColorSource(m_areaFill, true, &m_order);
        // Setting the bitmap fill can leave a clone of another kind, which has no bitmap record to
        // write to.
        if (colour->kind != kColorBitmapFill)
            return colour;
        colour->bitmapFillRecord()->matrix = mapping;
        ShapeDrawer::setUpBitmapColour(colour, m_node, m_transform.matrix, nullptr);
        if (prepareColours())
            colour->setUp();
        return colour;
    }

    ShapeDrawer& m_drawer;
    SObject* m_node;
    const DrawTransform& m_transform;
    Modes m_modes;
    RasterPlayerServices* m_raster = nullptr;
    const DisplayRenderState* m_state = nullptr;
    MATRIX m_floatMatrix{};
    bool m_clipLayer = false;
    FillEdgeBuilder m_fill;
    // Holds a value exactly while a stroke is open; addCurve and the path and triangle walks test
    // it for that.
    std::optional<SStroker> m_stroker;

    RColor* m_areaFill = nullptr;
    RColor* m_pathFill = nullptr;
    RColor* m_pathStroke = nullptr;
    // The sub-path start and the pen are in drawing coordinates, whereas m_current is in device
    // coordinates.
    SPOINT m_subPathStart{0, 0};
    SPOINT m_pen{0, 0};
    SPOINT m_current{0, 0};
    bool m_hasSegments = false;
    bool m_closed = false;

    bool m_lineActive = false;
    uint16_t m_strokeFlags = 0;
    int32_t m_miterLimit = 0;
    int32_t m_deviceWidth = 0;
    RColor* m_lineColour = nullptr;
    int32_t m_order = 1;
};

}  // namespace

// Transforms the vector (width, width) and derives the device width from the result according to
// the scale bits. Only the unrestricted mode lets a zero width stay zero; the others give at least
// 1.
int32_t ShapeDrawer::strokeWidthForScaleMode(int32_t width, uint16_t strokeFlags, const MATRIX& m, int32_t pixelScale)
{
    const SPOINT diagonal{width, width};
    SPOINT v;
    matrixDeltaTransformPoint(&m, &diagonal, &v);
    switch (strokeFlags & drawing::kStrokeScaleMask) {
    case 0: {
        const int64_t length = fixedVectorLength(&v);
        // The diagonal is the square root of 2 longer than the width, so the length is divided by
        // it in 16.16 with rounding. Width 20 under a uniform scale of 2 becomes (40, 40), whose
        // length of about 57 comes back as 40.
        const auto scaled = static_cast<int32_t>((length * kInverseSquareRoot2 + 0x8000) >> 16);
        return width > 0 ? std::max(scaled, 1) : scaled;
    }
    case drawing::kStrokeScaleVertical:
        return v.x > 0 ? v.x : 1;
    case drawing::kStrokeScaleHorizontal:
        return v.y > 0 ? v.y : 1;
    default:
        // Without scaling the matrix is ignored and twips become device units: width 40 at pixel
        // scale 4 gives 8. The product is formed in 64 bits so it can't overflow.
        return std::max(static_cast<int32_t>(int64_t{width} * pixelScale / 20), 1);
    }
}

void ShapeDrawer::render(const DrawTransform& transform, bool edgesOnly, bool fillsOnly, const void* projected,
                         bool boundsOnly)
{
    // With no owner there is no node to take edges and colours, and a projected drawing is not
    // replayed here.
    if (!m_owner || projected)
        return;
    DrawingReplay::Modes modes;
    // Gathering bounds paints nothing, so it also turns off the set-up of colours.
    modes.edgesOnly = edgesOnly || boundsOnly;
    modes.fillsOnly = fillsOnly;
    modes.boundsOnly = boundsOnly;
    DrawingReplay replay(*this, m_owner, transform, modes);
    replay.run();
}

// Replays the drawing in bounds mode and leaves the node's colour list as it found it. The result
// is empty when there is no owner or nothing was drawn.
void ShapeDrawer::computeExactBounds(const MATRIX& matrix, SRECT* out)
{
    rectSetEmpty(out);
    if (!m_owner)
        return;
    DrawTransform transform;
    transform.matrix = matrix;
    transform.colorTransform = kIdentityColorTransform;
    const DisplayRenderState* state = m_owner->getSurfaceRenderState();
    if (m_owner->getVersion() <= 9) {
        // Content up to version 9 collects everything in one local colour that never joins the
        // node's list, so there is nothing to unlink. It is declared before the replay and so
        // outlives it.
        RColor colour(state ? state->raster : nullptr, true);
        colour.setColorType(kColorSolid);
        DrawingReplay::Modes modes;
        modes.edgesOnly = true;
        modes.boundsOnly = true;
        modes.singleColour = &colour;
        DrawingReplay replay(*this, m_owner, transform, modes);
        replay.run();
        if (colour.boundRects)
            *out = colour.boundRects[0];
        return;
    }
    // New colours are put in front of the old head, so everything ahead of it after the replay was
    // made by the replay.
    RColor* head = m_owner->colorSourceCache;
    render(transform, true, false, nullptr, true);
    while (m_owner->colorSourceCache && m_owner->colorSourceCache != head) {
        RColor* colour = m_owner->colorSourceCache;
        // Each temporary colour is unlinked before it is deleted, so the list never points at
        // freed memory. With an empty list at the start, the loop runs until it is empty again.
        m_owner->colorSourceCache = colour->next;
        if (colour->boundRects)
            rectUnion(out, &colour->boundRects[0], out);
        delete colour;
    }
}

void ShapeDrawer::updateExactBounds()
{
    if (!m_exactBoundsStale)
        return;
    // Cleared before the computation, so bounds are worked out once until something marks them
    // stale again.
    m_exactBoundsStale = 0;
    // An identity matrix keeps the bounds in the drawing's own coordinates.
    MATRIX identity;
    DisplayPlayer* player = m_owner ? DisplayPlayer::ofHeapObject(m_owner) : nullptr;
    matrixSetIdentity(&identity, player ? player->displayServices()->rasterServices() : nullptr);
    SRECT bounds;
    computeExactBounds(identity, &bounds);
    // An empty result does not overwrite the stroke bounds already stored.
    if (!rectIsEmpty(&bounds))
        m_strokeBounds = bounds;
}
