/*
 * Sets up and tears down a list's stage state, and answers which node lies under a point. The
 * constructor builds the main surface, root character and root node, and attachPlayer later binds
 * the list to a player and a root movie. Background and resize changes reach drawing as dirty
 * rectangles on the main surface, while hit tests scale device points to render units and share a
 * one-entry cache. A node leaving the list must pass through forgetNode, because the cache and the
 * remembered nodes hold plain pointers.
 */
#include "player/display/render/CanvasPass.h"
#include "player/display/list/DisplayList.h"

#include "player/display/context/DisplayContext.h"

#include "player/display/DisplayPlayer.h"
#include "player/display/DisplayPlayerServices.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/swf/SCharacter.h"
#include "player/swf/ScriptPlayer.h"
#include "player/swf/ScriptThread.h"

#include "player/display/hit/HitTest.h"
#include "render/software/DrawTransform.h"

#include <array>
#include <vector>

// The order matters: createRoot reads both mainSurface and rootCharacter, so they must exist
// before it runs. The player stays null until attachPlayer.
DisplayList::DisplayList(Krgc::GC* gc) {
    matrixSetIdentity(&stageMatrix, nullptr);
    for (PointerArray* array : weakArrays())
        array->reserve(gc, kWeakArrayCapacity);
    rebuildStack.reserve(gc, PointerArray::kFirstCapacity);
    parkedChains.reserve(gc, PointerArray::kFirstCapacity);
    mainSurface = new coreplayer::Surface(this, nullptr);
    mainSurface->addRef();
    rootCharacter = new SCharacter(nullptr, SCharacter::kIdWindowRoot, SCharacter::kTimelineRoot, 0);
    createRoot(gc);
    hitWalk = displayListHitWalk;
}

DisplayList::~DisplayList() {
    SObject* root = rootNode;
    // The root is a collector object and may not be usable during a sweep, so it is touched only
    // after this check. Its character pointer is cleared here because the character is deleted
    // just below.
    if (root && ScriptThread::isUsableFromDestructor(root)) {
        // Colours name the list's own render state and its image pass: they
        // go before them.
        if (ownedRenderState || keptImagePass)
            refreshTree();
        root->freeRenderData();
        if (root->character == rootCharacter)
            root->character = nullptr;
    }
    if (rootCharacter) {
        rootCharacter->freeData();
        delete rootCharacter;
        rootCharacter = nullptr;
    }
    ScriptPlayer* movie = rootMovie;
    // The movie's back pointer is cleared only if it still names this list; a movie since bound to
    // another view keeps its binding.
    if (movie && ScriptThread::isUsableFromDestructor(movie) && movie->m_view == asView())
        movie->m_view = nullptr;
    delete keptImagePass;
    keptImagePass = nullptr;
    destroyOwnedRenderState();
    // A display context the view made goes with its list.
    if (ownsDisplayContext) {
        DisplayContext* context = displayContext;
        // The flag, the surface's target and the field are all cleared before the delete, so
        // nothing reached from the list names the context while it is being destroyed.
        ownsDisplayContext = 0;
        if (mainSurface)
            mainSurface->setTarget(nullptr);
        displayContext = nullptr;
        delete context;
    }
    if (mainSurface) {
        // The surface is reference counted and can outlive this release, so its pointer back to
        // the list is cut first.
        mainSurface->displayList = nullptr;
        mainSurface->release();
        mainSurface = nullptr;
    }
    delete[] savedTextFocus.variableName;
    savedTextFocus.variableName = nullptr;
    // The arrays' storage is made of collector blocks of their own: during a
    // sweep they may already be gone with the list.
    if (!Krgc::GC::GetGC(this)->isFinishing()) {
        rebuildStack.release();
        parkedChains.release();
        for (PointerArray* array : weakArrays())
            array->release();
        Krgc::GC::clearCountedField(&windowObject);
    }
}

// Shared by the constructor and destructor, so an array added here is both reserved and released.
// renderListeners and renderRequesters are not part of it.
std::array<PointerArray*, 5> DisplayList::weakArrays() {
    return {&pendingMatrixCaches, &drawnMatrixCaches, &frameConstructedListeners, &exitFrameListeners,
            &enterFrameListeners};
}

void DisplayList::createRoot(Krgc::GC* gc) {
    auto* root = new (gc) SObject();
    matrixSetIdentity(&root->matrix, nullptr);
    root->flags = SObject::Visible;
    root->xScalePercent = 100.0;
    root->yScalePercent = 100.0;
    root->setRenderRecord(mainSurface);
    root->character = rootCharacter;
    root->kind = static_cast<int32_t>(rootCharacter->m_type);
    rootNode = root;
}

// A null owner only clears the two player pointers and leaves rootMovie as it was.
void DisplayList::attachPlayer(DisplayPlayer* owner) {
    player = owner;
    mainSurface->player = owner;
    if (!owner)
        return;
    if (owner->mainDisplayList() == this) {
        rootMovie = owner->rootMovie();
        return;
    }
    auto* movie = new (owner->gc()) ScriptPlayer(owner);
    rootMovie = movie;
    ScriptThread::setDisplayList(movie, asView(), true);
}

// A level of -1 always applies and leaves the stored level alone; other levels must exceed it.
// Starting from 0, level 2 is accepted, a later 1 or 2 is ignored, and -1 still changes the
// colour.
void DisplayList::setBackgroundColor(uint32_t argb, int32_t level) {
    if (level != -1 && level <= backgroundLevel)
        return;
    if (argb != backgroundColor) {
        backgroundColor = argb;
        drawnBackgroundColor = argb;
        // One rectangle covering the whole surface replaces those collected so far.
        mainSurface->dirtyCount = 0;
        mainSurface->addDirtyRect(mainSurface->bounds, true);
    }
    if (level != -1)
        backgroundLevel = level;
}

void DisplayList::stageResized() {
    mainSurface->dirtyCount = 0;
    mainSurface->addDirtyRect(mainSurface->bounds, true);
    SObject* root = rootNode;
    root->setDirty(SObject::Changed);
    DisplayPlayerServices* ds = player ? player->displayServices() : nullptr;
    if (!ds)
        return;
    // Only direct children of the root are notified, and only those with a script object that
    // wants layout.
    for (SObject* child = root->firstChild; child; child = child->nextSibling) {
        tolvane::ScriptObject* object = child->getScriptObject();
        if (object && ds->wantsLayout(object))
            ds->notifyLayout(object);
    }
}

void* DisplayList::findTextEntryAtDepth(DisplayPlayer* player, SObject* textNode, int32_t depth) {
    RichEdit* engine = textNode ? textNode->ext().editText.value() : nullptr;
    if (!engine || !player)
        return nullptr;
    for (SObject* child = textNode->firstChild; child; child = child->nextSibling) {
        // A child on its way out can share the depth with its replacement, so it is skipped and
        // the search goes on.
        if (child->depth != depth || (child->flags & (SObject::InTransition | SObject::RemovalRunning)))
            continue;
        return player->displayServices()->richEditEmbeddedEntry(engine, child);
    }
    return nullptr;
}

void DisplayList::saveTextFocus(SObject* focusedTextNode) {
    // The name is owned by the record and must be freed before the assignment overwrites the
    // pointer.
    delete[] savedTextFocus.variableName;
    savedTextFocus = SavedTextFocus{};
    if (!focusedTextNode || !focusedTextNode->ext().editText.value())
        return;
    // The engine's selection and scroll values are the text field's to
    // report; the node's depth says where the field is placed again.
    savedTextFocus.depth = focusedTextNode->depth;
}

IGPURenderInterface* DisplayList::getRenderInterface() const {
    // Software mode until the list has a display context, and while the
    // player suspends GPU drawing.
    if (player && player->m_renderSuspendCount > 0)
        return nullptr;
    return displayContext ? displayContext->renderInterface() : nullptr;
}

// While changed is set, hitTest stores its results but does not mark them valid, so each query
// walks the tree again.
void DisplayList::setNeedsRedraw() {
    hitCache.changed = 1;
    hitCache.valid = 0;
}

void DisplayList::invalidateHitCache() {
    hitCache.valid = 0;
    hitCache.lastFlags = 0;
    hitCache.lastResult = nullptr;
    hitCache.lastPoint = SPOINT{0, 0};
}

SObject* DisplayList::hitTest(const SPOINT& devicePoint, uint8_t queryFlags) {
    // With an oversampling of 4, device point (10, 5) becomes (40, 20) and the search distance
    // grows from 40 to 160 render units.
    const int32_t n = mainSurface->oversampling;
    const SPOINT point{devicePoint.x * n, devicePoint.y * n};
    if (!rectContainsPoint(&mainSurface->bounds, &point))
        return nullptr;
    // A remembered miss counts too: a valid entry with a null result returns null without a walk.
    if (hitCache.valid && hitCache.lastFlags == queryFlags && hitCache.lastPoint.x == point.x &&
        hitCache.lastPoint.y == point.y)
        return hitCache.lastResult;
    hitCache.lastFlags = queryFlags;
    hitCache.lastPoint = point;
    hitCache.lastResult = nullptr;
    hitCache.valid = hitCache.changed ? 0 : 1;
    // The walk from the root with the stage matrix: the node hit exactly, and
    // the nearest one within the search distance on each axis.
    SObject* nearest = nullptr;
    if (hitWalk) {
        const int32_t distance = kHitSearchDistance * n;
        hitCache.lastResult = hitWalk(this, point, queryFlags, distance, &nearest);
    }
    // An exact hit wins; the nearest node is used only when there is none.
    if (!hitCache.lastResult)
        hitCache.lastResult = nearest;
    return hitCache.lastResult;
}

SObject* DisplayList::hitTestShape(const SPOINT& devicePoint) {
    const int32_t n = mainSurface->oversampling;
    const SPOINT point{devicePoint.x * n, devicePoint.y * n};
    SObject* root = rootNode;
    if (!root)
        return nullptr;
    // This test bypasses the cache and starts from the stage matrix and colour transform.
    DrawTransform stage{};
    stage.matrix = stageMatrix;
    stage.colorTransform = stageColorTransform;
    SObject* result = nullptr;
    root->hitTestCollect(&result, stage, point, nullptr, false, false, nullptr);
    return result;
}

void DisplayList::addDirtyRect(const SRECT& rect) {
    mainSurface->addDirtyRect(rect, true);
}

bool DisplayList::rebuildIdle() const {
    // A null entry on top of the stack also counts as idle, even with containers below it.
    return rebuildStack.count() == 0 || rebuildStack.top() == nullptr;
}

void DisplayList::forgetNode(SObject* node) {
    if (hitCache.lastResult == node)
        invalidateHitCache();
    if (rememberedNode == node)
        rememberedNode = nullptr;
    if (secondRememberedNode == node)
        secondRememberedNode = nullptr;
    if (focusNode.value() == node) {
        // The rectangle is emptied along with the node, so no focus outline remains for a node
        // that has left.
        focusNode = nullptr;
        rectSetEmpty(&focusRect);
    }
}
