// Drawing a classic text field: background and border, then the visible
// lines' text runs with underlines and bullets, through the field's text
// device onto its display node.
#include "text/classic/RichEdit.h"

#include "player/display/DisplayPlayer.h"
#include "player/display/DisplayPlayerServices.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/foundation/geometry/MatrixTransform.h"
#include "render/software/DrawTransform.h"
#include "render/software/RColor.h"
#include "render/software/REdge.h"
#include "render/software/RasterPlayerServices.h"
#include "text/classic/RichEditServices.h"
#include "text/classic/SubpixelFitting.h"
#include "text/glyphs/Pellior.h"
#include "text/glyphs/draw/GlyphRun.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

constexpr uint16_t kCharTab = 9;
constexpr uint16_t kCharSpace = 32;
constexpr uint16_t kCharAsterisk = 42;
constexpr uint16_t kBulletCode = 0x2022;
constexpr uint16_t kLegacyBulletCode = 149;
// A bullet stands this far left of its line, twips.
constexpr int32_t kBulletOffsetTwips = 360;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;

// Only a matrix that scales by positive factors, without rotation, skew or
// mirroring, shows device text.
bool positiveScaleOnly(const MATRIX& m)
{
    return matrixGetB(&m) == 0 && matrixGetC(&m) == 0 && matrixGetA(&m) > 0 && matrixGetD(&m) > 0;
}

// Keeps the device's drawing target for a pass and restores the previous one.
class DrawPass {
public:
    DrawPass(EDevice* device, EDevice::SoftwareTarget* target, const SRECT* clip)
        : m_device(device), m_saved(device->drawTarget), m_clipDepth(device->clipStackDepth)
    {
        // Line strokers are made for the pass's target.
        m_device->releaseLineStrokers();
        m_device->drawTarget = target;
        m_device->pushClip(nullptr);
        m_device->clipped = false;
        EDrawingRequest request{nullptr, clip};
        m_device->beginDrawing(&request);
    }
    ~DrawPass()
    {
        m_device->releaseLineStrokers();
        m_device->endDrawing();
        while (m_device->clipStackDepth > m_clipDepth)
            m_device->popClip();
        m_device->drawTarget = m_saved;
    }
    DrawPass(const DrawPass&) = delete;
    DrawPass& operator=(const DrawPass&) = delete;

private:
    EDevice* m_device;
    EDevice::SoftwareTarget* m_saved;
    int32_t m_clipDepth;
};

GlyphPlayerServices* glyphServicesOfNode(SObject* node)
{
    DisplayPlayer* owner = DisplayPlayer::ofHeapObject(node);
    DisplayPlayerServices* services = owner ? owner->displayServices() : nullptr;
    return services ? services->glyphServices() : nullptr;
}

// The draw call's distance-field renderer, named by the field while the
// call runs.
class RendererScope {
public:
    RendererScope(RichEdit* field, SObject* node, const MATRIX* toDevice) : m_field(field)
    {
        if (!field->rendererActive)
            return;
        GlyphPlayerServices* services = glyphServicesOfNode(node);
        m_renderer.emplace(services, pellior::getPelliorInstance(services), node, &field->bounds, toDevice, nullptr);
        field->renderer = &*m_renderer;
        // A field growing from its centre or its right is drawn sub-pixel
        // fitted for the pass.
        if (field->autoSize == RichEdit::kAutoSizeCenter || field->autoSize == RichEdit::kAutoSizeRight)
            m_fitting.emplace(node);
    }
    ~RendererScope()
    {
        m_fitting.reset();
        m_field->renderer = nullptr;
    }
    RendererScope(const RendererScope&) = delete;
    RendererScope& operator=(const RendererScope&) = delete;

private:
    RichEdit* m_field;
    std::optional<pellior::SPelliorRenderer> m_renderer;
    std::optional<SubpixelFittingScope> m_fitting;
};

}  // namespace

bool RichEdit::chooseRenderer(const SRECT*)
{
    rendererActive = false;
    SObject* node = device ? device->node : nullptr;
    // Only embedded-font glyphs have outlines the renderer can draw.
    if (!node || !(flags & kEditEmbeddedFonts))
        return false;
    // Content before SWF 8 has no advanced anti-aliasing.
    if (node->getVersion() < 8 || !glyphServicesOfNode(node) || !node->usesAdvancedAntiAlias())
        return false;
    rendererActive = true;
    return true;
}

void RichEdit::draw(SObject* node, const DrawTransform& transform, const SRECT* clip, const SRECT* boxOverride)
{
    if (!node || !device)
        return;
    // The node's cached surface's list, else the player's main list.
    DisplayList* list = node->getSurfaceDisplayList();
    if (!list) {
        DisplayPlayer* owner = DisplayPlayer::ofHeapObject(node);
        list = owner ? owner->mainDisplayList() : nullptr;
    }
    EDevice::SoftwareTarget target;
    target.node = node;
    target.list = list;
    target.raster = list ? list->rasterPlayer() : nullptr;
    target.state = node->getSurfaceRenderState();
    target.transform = &transform;
    target.toDevice = transform.matrix;
    if (!target.raster)
        return;
    drawColorTransform = transform.colorTransform;
    if (!device->node)
        device->node = node;
    device->owner = this;
    recordFocusedEditing();
    computeStageMatrix();
    chooseRenderer(&layoutBox);
    RendererScope rendererScope(this, node, &target.toDevice);

    DrawPass pass(device, &target, clip);
    const bool deviceFonts = device->mode == kDeviceModeDeviceFonts;
    // Device text under a rotating, skewing or mirroring matrix is not drawn.
    if (deviceFonts && (!positiveScaleOnly(transform.matrix) || !positiveScaleOnly(matrix) || !inverseValid))
        return;
    SRECT box = bounds;
    if (deviceFonts) {
        // Device-font layout is in device pixels (the field's matrix): back
        // to the node's twips through the inverse, then the pass's matrix.
        matrixConcat(&inverseMatrix, &transform.matrix, &target.toDevice);
        matrixTransformRect(&matrix, &bounds, &box);
        device->clipToRect(box.xmin, box.ymin, box.xmax, box.ymax);
        if (clip) {
            SRECT mapped;
            matrixTransformRect(&matrix, clip, &mapped);
            device->pushClip(&mapped);
        }
    } else if (clip) {
        device->pushClip(clip);
    }

    if (flags & (kEditBorder | kEditBackground)) {
        if (boxOverride)
            box = *boxOverride;
        device->drawBox(box.xmin, box.ymin, box.xmax, box.ymax, borderColor, backgroundColor,
                        (flags & kEditBorder) != 0, (flags & kEditBackground) != 0);
    }
    // A native editing session shows the text itself.
    if ((flags & kEditNativeSession) || lineCount <= 0 || layoutBoxUnset())
        return;
    // Device text is always cut to the layout box.
    if (deviceFonts)
        device->clipToRect(layoutBox.xmin, layoutBox.ymin, layoutBox.xmax, layoutBox.ymax);
    // Embedded text is cut to the layout box only when it is wider.
    if (!deviceFonts && calcMaxScrollH() != 0)
        device->clipToRect(layoutBox.xmin, layoutBox.ymin, layoutBox.xmax, layoutBox.ymax);

    const int version = swfVersion();
    const int maxScroll = calcMaxScrollV();
    if (scrollV > maxScroll)
        scrollV = maxScroll;
    const int first = std::max(scrollV, 0);
    int32_t y = layoutBox.ymin;
    std::vector<EChar> shown;
    for (int line = first; line < lineCount; ++line) {
        LineMetrics m{};
        lineMetrics(line, &m);
        // The first drawn line shows even when it is taller than the box.
        if (line != first && y + m.ascent + m.descent > layoutBox.ymax)
            break;
        const ELine* l = lines[line];
        int end = l->length;
        if (end > 0 && isParagraphEnd(l->chars[end - 1].code))
            --end;
        const EParaFormat& para = paraFormatOfLine(line);
        const bool splitSpaces = version >= 8 && para.align == kAlignJustify;
        const bool password = (flags & kEditPassword) != 0;
        const int32_t baseline = y + m.ascent;
        bool firstRun = true;
        for (int start = 0; start < end;) {
            const EChar head = l->chars[start];
            const bool tabRun = head.code == kCharTab && !password;
            int stop = start + 1;
            if (!tabRun && !(splitSpaces && head.code == kCharSpace)) {
                while (stop < end && l->chars[stop].charFormat == head.charFormat &&
                       (l->chars[stop].code != kCharTab || password)) {
                    ++stop;
                    if (splitSpaces && l->chars[stop - 1].code == kCharSpace)
                        break;
                }
            }
            const double x = charPosition(line, start, nullptr, false, nullptr);
            const ECharFormat& format = head.charFormat < charFormatCount ? charFormats[head.charFormat] : currentFormat;
            format.applyToDevice(device, version);
            if (!tabRun) {
                shown.assign(l->chars + start, l->chars + stop);
                if (password)
                    for (EChar& c : shown)
                        c.code = kCharAsterisk;
                // A paragraph that is not left-aligned starts its runs
                // between pixels: pixel fitting becomes sub-pixel fitting
                // for the run.
                std::optional<SubpixelFittingScope> runFitting;
                if (rendererActive && para.align != kAlignLeft)
                    runFitting.emplace(node);
                device->drawRun(x - scrollH, baseline, shown.data(), static_cast<int>(shown.size()), format.color);
            }
            if (format.flags & kCharFormatUnderline) {
                const double right = charPosition(line, stop, nullptr, false, nullptr);
                const int32_t underlineY = baseline + m.descent / 2;
                const auto x1 = static_cast<int32_t>(x - scrollH);
                const int32_t x2 = std::min(static_cast<int32_t>(right - scrollH), layoutBox.xmax);
                if (x2 > x1)
                    device->drawRuleLine(x1, underlineY, x2, underlineY, format.color);
            }
            if (firstRun && para.bullet && startsParagraph(line)) {
                EChar bullet = head;
                bullet.code = version <= 5 ? kLegacyBulletCode : kBulletCode;
                const uint32_t colour = version <= 7 ? kOpaqueBlack : format.color;
                device->drawRun(x - scrollH - scaleByMatrix(kBulletOffsetTwips, false), baseline, &bullet, 1, colour);
            }
            firstRun = false;
            start = stop;
        }
        y += m.height;
        if (y > layoutBox.ymax)
            break;
    }
}

void RichEdit::recordFocusedEditing()
{
    focusedEditing = stageHooks && isSelectable() && stageHooks->nativeInputShows(*this);
}

void EEdgeList::release(RasterPlayerServices* raster)
{
    while (raster && edges) {
        REdge* next = edges->next;
        raster->freeEdge(edges);
        edges = next;
    }
    edges = nullptr;
    if (colour) {
        colour->next = nullptr;
        DisplayList::recycleRenderObjects(&colour);
    }
}

void RichEdit::releaseDrawingCache()
{
    releaseTempCanvas();
    if (!heldEdgesEmpty()) {
        SObject* node = device ? device->node : nullptr;
        DisplayPlayer* owner = node ? DisplayPlayer::ofHeapObject(node) : nullptr;
        RasterPlayerServices* raster = owner ? owner->displayServices()->rasterServices() : nullptr;
        heldEdges.release(raster);
        heldEdges2.release(raster);
    }
    // Whatever the field drew is gone: the next pass draws it again.
    needsDrawing = true;
}

bool RichEdit::heldEdgesEmpty() const
{
    return heldEdges.empty() && heldEdges2.empty();
}

void RichEdit::reportStageBounds()
{
    constexpr int kStageReportApiVersion = 668;
    const SRECT empty{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
    if (!stageHooks || stageHooks->apiVersion() < kStageReportApiVersion || !isEditable() ||
        !stageHooks->nativeInputShows(*this)) {
        reportedStageBounds = empty;
        return;
    }
    const SRECT rect = stageHooks->stageRect(*this);
    if (rect == reportedStageBounds)
        return;
    reportedStageBounds = rect;
    stageHooks->showStageRect(*this, rect);
}
