#include "player/display/DisplayListServices.h"

#include "player/display/DisplayPlayer.h"
#include "player/display/DisplayPlayerServices.h"
#include "player/display/list/DisplayList.h"
#include "player/display/node/SObject.h"
#include "player/swf/ClipNodeState.h"
#include "player/swf/ScriptThread.h"

namespace {

constexpr uint32_t kModeCacheAsBitmap = 0x2;

}  // namespace

SObject* DisplayListServices::placeObject(SObject* parent, const PlaceInfo& info) {
    return DisplayList::placeObject(displayPlayer(), parent, info);
}

SObject* DisplayListServices::moveObject(SObject* parent, const PlaceInfo& info) {
    return DisplayList::modifyObject(displayPlayer(), parent, info);
}

void DisplayListServices::setNodeFlags(SObject* node, uint32_t flags) {
    node->flags |= flags;
}

void DisplayListServices::setNodeThread(SObject* node, ScriptThread* timeline) {
    node->setThread(timeline);
}

SObject* DisplayListServices::viewRootNode(coreplayer::View* view) {
    return view ? DisplayList::fromView(view)->getRootNode() : nullptr;
}

SObject* DisplayListServices::nodeFirstChild(SObject* node) {
    return node ? node->firstChild.value() : nullptr;
}

SObject* DisplayListServices::nodeNextSibling(SObject* node) {
    return node ? node->nextSibling.value() : nullptr;
}

ScriptThread* DisplayListServices::nodeTimeline(SObject* node) {
    return node ? node->thread.value() : nullptr;
}

SCharacter* DisplayListServices::nodeCharacter(SObject* node) {
    return node ? node->character : nullptr;
}

int32_t DisplayListServices::nodeDepth(SObject* node) {
    return node ? node->depth : 0;
}

ScriptPlayer* DisplayListServices::movieHoldingNode(SObject* node) {
    SObject* parent = node ? node->parent.value() : nullptr;
    ScriptThread* timeline = parent ? parent->thread.value() : nullptr;
    return timeline ? static_cast<ScriptPlayer*>(timeline->m_movie) : nullptr;
}

void DisplayListServices::setNodeTabIndex(SObject* node, int32_t index) {
    node->setTabIndex(index);
}

void DisplayListServices::setBackgroundColor(coreplayer::View* view, const SRGB& color, int priority) {
    if (view)
        DisplayList::fromView(view)->setBackgroundColor(color.all, priority);
}

tolvane::ScriptObject* DisplayListServices::getScriptObject(SObject* node) {
    return node ? node->getScriptObject() : nullptr;
}

void DisplayListServices::readClipNode(SObject* node, ClipNodeState* out) {
    *out = ClipNodeState{};
    const SObjectExtension& e = node->ext();
    out->matrix = node->matrix;
    out->hasColorTransform = e.colorTransform.flags != 0;
    out->colorTransform = e.colorTransform;
    out->clipDepth = e.clipDepth;
    out->blendValue = e.blendMode;
    out->timelineDetached = (node->flags & SObject::TimelineDetached) != 0;
    out->isolatedRoot = (node->flags & SObject::IsolatedRoot) != 0;
    out->placedByScript = (node->flags & SObject::PlacedByScript) != 0;
    out->nameIsFunction = node->name.atom().kind() == ScriptAtom::kName;
    out->grid = e.scale9Grid;
    DisplayPlayerServices* ds = displayPlayer()->displayServices();
    out->plainTransform = !ds->hasTransform3D(node);
    if (e.cachedSurface)
        out->cacheAsBitmap = (ds->surfaceMode(e.cachedSurface) & kModeCacheAsBitmap) != 0;
}
