// The surface pass of a frame: before the tree is drawn every node with a
// cached surface is brought up to date. The outermost surface roots get their
// bounds (the bounds pass measures the roots below them on the way), then each
// root, parents before children, is prepared under its transform on the
// stage: its image's size and place, whether the image can be used, the
// canvases that no longer fit, and what of the image and of the target is
// drawn again. A surface that is no root lets its pixels go and takes its
// requested settings as applied.
//
// The walk keeps its own stack: a tree is as deep as content makes it.
#include "player/display/DisplayPlayer.h"
#include "player/display/DisplayPlayerServices.h"
#include "player/display/geometry/ColorTransformCombine.h"
#include "player/display/list/DisplayList.h"
#include "player/display/list/SubDisp.h"
#include "player/display/draw/DisplayRenderState.h"
#include "player/display/node/SObject.h"
#include "player/display/node/SObjectExtension.h"
#include "player/foundation/geometry/MatrixConcat.h"
#include "player/swf/SCharacter.h"
#include "render/software/DrawTransform.h"
#include "render/software/RRaster.h"

#include <algorithm>
#include <vector>

namespace coreplayer {

namespace {


// The old answer for a surface that is no flat root (a 3D surface, a
// surface whose node stopped caching): changed flags, background, scroll
// size or a failed filter pass draw it again; the requested settings are
// taken as applied.
void settleSettings(Surface* surface)
{
    const SurfaceSettings& asked = surface->requested;
    const SurfaceSettings& had = surface->applied;
    const bool redraw = asked.flags != had.flags || asked.backgroundColor() != had.backgroundColor() ||
                        asked.scrollWidth != had.scrollWidth || asked.scrollHeight != had.scrollHeight;
    if (surface->settingsChanged || (surface->state & Surface::kRefilter)) {
        if (redraw || (surface->state & Surface::kRefilter))
            surface->needsUpdate = 1;
        surface->settingsChanged = 0;
        surface->state &= ~Surface::kRefilter;
    }
    surface->applied = surface->requested;
}

}  // namespace

void Surface::runSurfacePass(SObject* top, const MATRIX& parent, bool flat3D, bool placedAsBefore)
{
    if (!top)
        return;
    DisplayPlayer* p = DisplayPlayer::ofHeapObject(top);
    DisplayPlayerServices* ds = p ? p->displayServices() : nullptr;
    // A node still to visit with its parent's transform (scrolled). Only
    // nodes that hold a surface or have children are visited: a leaf
    // without a surface has nothing to prepare.
    struct Visit {
        SObject* node;
        MATRIX matrix;
        ColorTransform colour;
        bool visible;
        bool underRoot;  // a surface root above has measured this subtree
        bool still;      // nothing above changed since the last transform pass
    };
    std::vector<Visit> pending;
    pending.push_back({top, parent, kNoColorChange, true, false, placedAsBefore});
    while (!pending.empty()) {
        const Visit v = pending.back();
        pending.pop_back();
        SObject* node = v.node;
        DrawTransform t{};
        matrixConcat(&node->matrix, &v.matrix, &t.matrix);
        t.colorTransform = colorTransformCombine(v.colour, node->ext().colorTransform);
        const bool visible = v.visible && (node->flags & SObject::Visible) != 0;
        bool underRoot = v.underRoot;
        if (Surface* surface = node->ext().cachedSurface) {
            // 3D surfaces keep their own update.
            const bool flatRoot =
                isSurfaceRoot(node) && (flat3D || (!surface->surface3D && !(ds && ds->hasTransform3D(node))));
            if (flatRoot) {
                if (!underRoot)
                    computeBounds(node, v.matrix, v.still);
                underRoot = true;
                DrawTransform placed = t;
                if (surface->prepare(node, &placed, visible))
                    surface->needsUpdate = 1;
                ++surface->preparedFrames;
            } else {
                settleSettings(surface);
                if (!(surface->requested.flags & SURFACE_ROOT_FLAGS))
                    surface->dropPixels();
                surface->cacheActive = 0;
            }
        }
        // An edit text's children are its own drawing.
        if (!node->firstChild || node->kind == SCharacter::kEditText)
            continue;
        // What a scroll rectangle shows is placed scrolled.
        const SubDisp* unitRecord = node->renderRecord ? node->renderRecord
                                                       : (node->parent ? node->parent->renderRecord : nullptr);
        node->applyScrollOffset(&t.matrix, unitRecord ? unitRecord->oversampling : 1);
        const bool still = v.still && !(node->flags & SObject::PlacementChanges);
        const size_t first = pending.size();
        for (SObject* c = node->firstChild; c; c = c->nextSibling) {
            if (c->firstChild || c->ext().cachedSurface)
                pending.push_back({c, t.matrix, t.colorTransform, visible, underRoot, still});
        }
        // Children in order: parents before children, siblings first to last.
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
    }
}

void Surface::drawRectOfDescendants(SObject* node, DisplayRenderState* state, const DrawTransform& parent)
{
    Surface* surface = node ? node->ext().cachedSurface : nullptr;
    if (!surface || !node->getCachedSurfaceMatrix() || !isSurfaceRoot(node) || surface->surface3D)
        return;
    const SObject* mask = node->ext().maskPartner;
    if (mask && mask != node && !node->isDescendantOf(mask))
        return;
    if (!state || !state->raster || !state->raster->canvas || state->imagePass)
        return;
    // The bounds and the surface pass for the node under parent.
    runSurfacePass(node, parent.matrix);
    // An image that cannot be used is left to the traversal; one that is up
    // to date needs no drawing.
    if (!surface->cacheActive || (surface->bitmap && !surface->needsUpdate && !surface->dirtyCount))
        return;
    const uint32_t draws = surface->drawCount;
    // Drawn as a node of its own that only makes its image.
    surface->imageOnly = 1;
    node->render(state, parent, nullptr, nullptr, nullptr, false);
    surface->imageOnly = 0;
    if (surface->drawCount != draws)
        ++surface->preRenders;
}

}  // namespace coreplayer
