// A player for the display layer's tests: the DisplayPlayer state base with
// its real display lists, the SWF layer's services answered as TestSwfPlayer
// answers them (SwfTestAnswers, one recorder for both) except the display
// group, which the real display list answers (DisplayListServices), and the
// display services as recorded fakes:
//
// - display objects are FakeDisplayObject records on the collector (counted
//   like the real ones), with the API class and flag word a test gives them;
// - surfaces are real coreplayer::Surface objects (mode word, scroll
//   rectangle and opaque colour in the surface); their filter list is a
//   count kept in this player;
// - edit-text engines, bitmaps, decompressors and shaders are fake words,
//   their calls recorded and decompressor counts kept;
// - the rasteriser's services are a FakeRasterPlayer (raster()).
//
// The display-list and action-list lines of the SWF layer's services and the
// classic seam's action-context lines are the real ones (DisplayListServices,
// DisplayPlayer) rather than SwfTestAnswers' records. Display events are
// recorded and may run a test's hook (onDisplayEvent), which can change the
// tree as a listener would.
// Delete the player before its collector.
#pragma once

#include "player/display/DisplayListServices.h"
#include "player/display/DisplayPlayer.h"
#include "player/display/DisplayPlayerServices.h"
#include "player/display/list/SubDisp.h"
#include "player/display/node/SObject.h"
#include "player/foundation/geometry/SRECT.h"
#include "tests/support/raster/FakeRasterPlayer.h"
#include "tests/support/swfplayer/SwfTestAnswers.h"
#include "vm/gc/RCObject.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class DisplayList;

// A display object: what the node holds (counted or weakly) and what the
// display natives answer about it.
class FakeDisplayObject final : public Krgc::RCObject {
public:
    tolvane::ScriptObject* opaque() { return reinterpret_cast<tolvane::ScriptObject*>(this); }
    static FakeDisplayObject* of(tolvane::ScriptObject* object) { return reinterpret_cast<FakeDisplayObject*>(object); }

    int classIndex = 0;
    uint32_t displayFlags = 0;
    bool wantsLayout = false;
    // The node link (set and cleared through the services).
    SObject* node = nullptr;
    int64_t memory[2] = {0, 0};
    // A Sprite's hitArea and a SimpleButton's hit-test state object.
    tolvane::ScriptObject* hitArea = nullptr;
    tolvane::ScriptObject* hitTestState = nullptr;
    // A SimpleButton's up, over and down state objects.
    tolvane::ScriptObject* visibleStates[3] = {nullptr, nullptr, nullptr};
    // What the object adds to its display list's on-stage and
    // input-listener counters.
    int32_t onStage = 0;
    int32_t inputListeners = 0;
};

class TestDisplayPlayer : public SwfTestAnswers<DisplayPlayer, DisplayListServices>, public DisplayPlayerServices {
public:
    explicit TestDisplayPlayer(Krgc::GC* gc);
    ~TestDisplayPlayer() override;

    using SwfTestAnswers::updateLayout;

    // ---- Helpers
    // A new display object on the collector (the caller keeps it alive).
    FakeDisplayObject* newDisplayObject(int classIndex = 0);
    raster_test::FakeRasterPlayer& raster() { return *m_raster; }

    // ---- DisplayListServices
    DisplayPlayer* displayPlayer() override { return this; }
    // The real display list and action lists answer (over SwfTestAnswers'
    // records).
    void removeFromDisplayList(coreplayer::View* view, int32_t depth) override
    {
        DisplayListServices::removeFromDisplayList(view, depth);
    }
    SObject* removeObject(SObject* parent, int32_t depth) override
    {
        return DisplayListServices::removeObject(parent, depth);
    }
    SObject* removeObjectPlacedBy(SObject* parent, int32_t depth, ScriptThread* owner) override
    {
        return DisplayListServices::removeObjectPlacedBy(parent, depth, owner);
    }
    void beginRebuild(coreplayer::View* view, SObject* rootNode) override
    {
        DisplayListServices::beginRebuild(view, rootNode);
    }
    void endRebuild(coreplayer::View* view, SObject* rootNode) override
    {
        DisplayListServices::endRebuild(view, rootNode);
    }
    void* actionEntryAt(SObject* parent, int32_t depth) override
    {
        return DisplayListServices::actionEntryAt(parent, depth);
    }
    void handActionEntry(void* entry, SObject* node) override { DisplayListServices::handActionEntry(entry, node); }
    ActionList* playerActionList(bool init) override { return DisplayListServices::playerActionList(init); }
    void queueClipAction(ActionList* list, ScriptThread* target, int32_t handlerIndex, int32_t length) override
    {
        DisplayListServices::queueClipAction(list, target, handlerIndex, length);
    }
    void queueDoAction(const uint8_t* bytes, int32_t offset, ScriptThread* target, int32_t length) override
    {
        DisplayListServices::queueDoAction(bytes, offset, target, length);
    }
    void queueInitAction(const uint8_t* actions, int32_t offset, ScriptThread* target, ScriptPlayer* owner,
                         int32_t length) override
    {
        DisplayListServices::queueInitAction(actions, offset, target, owner, length);
    }
    ActionList* newActionList() override { return DisplayListServices::newActionList(); }
    void deleteActionList(ActionList* list) override { DisplayListServices::deleteActionList(list); }
    void runActionListNow(ActionList* list) override { DisplayListServices::runActionListNow(list); }
    ActionList* createActionLists() override { return DisplayListServices::createActionLists(); }
    void destroyActionLists(ActionList* lists) override { DisplayListServices::destroyActionLists(lists); }
    void removeQueuedActions(ScriptThread* timeline) override { DisplayListServices::removeQueuedActions(timeline); }
    void purgeActionsFor(ScriptThread* timeline) override { DisplayListServices::purgeActionsFor(timeline); }
    void holdTimelineActions(ScriptThread* timeline, ActionList* held) override
    {
        DisplayListServices::holdTimelineActions(timeline, held);
    }
    void restoreTimelineActions(ScriptThread* timeline, ActionList* held) override
    {
        DisplayListServices::restoreTimelineActions(timeline, held);
    }
    bool hasRunningActionContext() const override { return DisplayPlayer::hasRunningActionContext(); }
    int runningActionContextVersion() const override { return DisplayPlayer::runningActionContextVersion(); }
    void clearTimelineFromActionContexts(ScriptThread* timeline) override
    {
        DisplayPlayer::clearTimelineFromActionContexts(timeline);
    }
    ScopeChain* runningActionContextScopeChain() override { return DisplayPlayer::runningActionContextScopeChain(); }
    void queueTimelineAction(ScriptThread* timeline, int32_t priority) override
    {
        DisplayPlayer::queueTimelineAction(timeline, priority);
    }
    // The blocks of an action list's entries (their first byte, -1 for an
    // entry without bytes), in order.
    static std::vector<int> actionBytes(ActionList* list);
    SObject* viewFocusNode(coreplayer::View* view) override;
    void setVideoPlayState(SObject* node, int state) override;
    void copyNodeDrawing(SObject* from, SObject* to) override;
    void setNodeScalingGrid(SObject* node, const SRECT& grid) override;
    void setNodeBlendMode(SObject* node, uint16_t blend) override;
    void copyNodeCachedSettings(SObject* from, SObject* to) override;
    SurfaceFilterList* copyNodeFilters(SObject*) override { return nullptr; }
    // The script core's lists: the nodes handed over, in order.
    void addNodeAwaitingConstruction(SObject* node) override;
    void addPendingFrameScript(SObject* node) override;
    std::vector<SObject*> awaitingConstruction;
    std::vector<SObject*> pendingFrameScripts;
    coreplayer::View* mainView() override;

    // ---- DisplayPlayerServices
    bool scriptRunning = false;
    bool constructionThrows = false;
    // Nodes with a 3D transform.
    std::set<const SObject*> transformed3D;
    // A surface's filter list as a count (-1: none).
    struct SurfaceState {
        int filters = -1;
    };
    std::map<const coreplayer::Surface*, SurfaceState> surfaces;
    // Decompressor counts the player keeps.
    std::map<const VideoDecompressor*, int> decompressorCounts;
    // Nodes queued for construction by the script core.
    std::vector<SObject*> constructionQueue;

    void setNodeProperty(SObject* node, int index, double value) override;
    void setFocus(SObject* node) override { record("focus " + nameOf(node)); }
    bool insideScriptExecution() override { return scriptRunning; }
    SObject* pointerOver = nullptr;
    SObject* overNode() override { return pointerOver; }
    void saveRollChain() override { record("save roll chain"); }
    // Weak lists hold the objects themselves here.
    void snapshotWeakList(PointerArray* list, PointerArray* out) override;
    void removeWeakRef(PointerArray* list, tolvane::ScriptObject* object) override;
    void appendWeakRef(PointerArray* list, tolvane::ScriptObject* object) override;
    void removeMovieListeners(PointerArray* list, ScriptPlayer* movie) override;
    // Stage-to-node mapping: the identity unless a test installs a mapping.
    std::function<void(SObject*, SPOINT*, bool)> onGlobalToLocal;
    void globalToLocalPoint(SObject* node, SPOINT* point, bool includeStage) override
    {
        if (onGlobalToLocal)
            onGlobalToLocal(node, point, includeStage);
    }
    // The view's visible rectangle (none unless a test sets one).
    bool hasVisibleRect = false;
    SRECT visibleRect{};
    bool viewVisibleRect(DisplayList*, SRECT* out) override
    {
        if (hasVisibleRect)
            *out = visibleRect;
        return hasVisibleRect;
    }
    SObject* displayObjectNode(tolvane::ScriptObject* object) override { return FakeDisplayObject::of(object)->node; }
    void redrawCachedMatrixBitmap(tolvane::ScriptObject* object, DisplayRenderState*) override
    {
        record("redraw matrix bitmap " + nameOf(object));
    }
    tolvane::ScriptObject* spriteHitArea(tolvane::ScriptObject* sprite) override
    {
        return FakeDisplayObject::of(sprite)->hitArea;
    }
    tolvane::ScriptObject* buttonHitTestState(tolvane::ScriptObject* button) override
    {
        return FakeDisplayObject::of(button)->hitTestState;
    }
    tolvane::ScriptObject* buttonStateObject(tolvane::ScriptObject* button, int32_t index) override
    {
        FakeDisplayObject* object = FakeDisplayObject::of(button);
        if (index == 3)
            return object->hitTestState;
        return index >= 0 && index < 3 ? object->visibleStates[index] : nullptr;
    }
    // Script arrays by their (opaque) word: index to stored object.
    std::map<const void*, std::map<int32_t, tolvane::ScriptObject*>> scriptArrays;
    void storeInScriptArray(tolvane::ScriptObject*, tolvane::ScriptObject* array, int32_t index,
                            tolvane::ScriptObject* object) override
    {
        scriptArrays[array][index] = object;
    }
    // Display events: recorded ("event removed <node>"), then the hook runs.
    std::function<void(SObject*, DisplayEvent)> onDisplayEvent;
    void dispatchDisplayEvent(SObject* node, DisplayEvent event) override;
    void showButtonStateObject(SObject* node, int32_t state) override {
        record("button state object " + nameOf(node) + " " + std::to_string(state));
    }
    bool broadcastsEmpty = true;
    bool frameBroadcastsEmpty() override { return broadcastsEmpty; }
    void removeFromFrameBroadcasts(SObject* node) override { record("unbroadcast " + nameOf(node)); }
    // Records the error and unwinds as a script error.
    void throwScriptError(int32_t errorId) override;
    void dropTimelineReference(tolvane::ScriptObject* object) override { record("drop reference " + nameOf(object)); }
    void subtreeListenerCounts(SObject* node, int32_t* onStage, int32_t* inputListeners) override;
    void rebindContent(tolvane::ScriptObject* object, void*) override { record("rebind content " + nameOf(object)); }
    void clearEmbeddedEntries(SObject* node) override;
    void updateStageMatrix(RichEdit* engine) override { record("stage matrix " + nameOf(engine)); }
    // The auto-size bounds a test gives an engine (none: no answer).
    std::map<RichEdit*, SRECT> autoSizeBounds;
    // Drawing a node's edit text: the test's drawer when it sets one (for
    // real engines), else recorded; the query answers false.
    std::function<void(RichEdit*, SObject*, const DrawTransform&)> richEditDrawer;
    bool drawRichEdit(RichEdit* engine, SObject* node, const DrawTransform* transform) override
    {
        if (!transform)
            return false;
        if (richEditDrawer)
            richEditDrawer(engine, node, *transform);
        else
            record("draw text " + nameOf(engine));
        return true;
    }
    bool richEditAutoSizeBounds(RichEdit* engine, SRECT* out) override
    {
        auto it = autoSizeBounds.find(engine);
        if (it == autoSizeBounds.end())
            return false;
        *out = it->second;
        return true;
    }
    // Text fields under the pointer: the flags and link areas (in the
    // field node's twips) a test gives an engine.
    std::map<RichEdit*, uint32_t> fieldFlags;
    std::map<RichEdit*, std::vector<SRECT>> fieldLinks;
    uint32_t richEditFlags(RichEdit* engine) override
    {
        auto it = fieldFlags.find(engine);
        return it == fieldFlags.end() ? 0 : it->second;
    }
    bool richEditLinkAtPoint(RichEdit* engine, const SPOINT& local) override
    {
        auto it = fieldLinks.find(engine);
        if (it == fieldLinks.end())
            return false;
        for (const SRECT& link : it->second) {
            if (rectContainsPoint(&link, &local))
                return true;
        }
        return false;
    }
    void queueConstructionIfParentReady(SObject* node) override;
    void runClassicConstructor(ScriptThread* timeline) override { record("construct " + nameOf(timeline)); }
    void markForConstruction(ScriptThread* timeline) override { record("mark construction " + nameOf(timeline)); }
    void setNodeLink(tolvane::ScriptObject* object, SObject* node) override { FakeDisplayObject::of(object)->node = node; }
    void clearNodeLink(tolvane::ScriptObject* object) override;
    bool wantsLayout(tolvane::ScriptObject* object) override { return FakeDisplayObject::of(object)->wantsLayout; }
    void notifyLayout(tolvane::ScriptObject* object) override { record("layout " + nameOf(object)); }
    bool isInstanceOfApiClass(tolvane::ScriptObject* object, int classIndex) override
    {
        return FakeDisplayObject::of(object)->classIndex == classIndex;
    }
    uint32_t displayObjectFlags(tolvane::ScriptObject* object) override
    {
        return FakeDisplayObject::of(object)->displayFlags;
    }
    tolvane::ScriptObject* constructBoundDisplayObject(tolvane::Toplevel* toplevel, int classIndex,
                                                       SObject* node) override;
    void reportUncaughtError(tolvane::Toplevel* toplevel) override { record("uncaught " + nameOf(toplevel)); }
    void scriptObjectMemory(tolvane::ScriptObject* object, int64_t* countA, int64_t* countB) override;
    void detachMatrix3D(tolvane::ScriptObject* matrix3D, SObject* node) override;
    coreplayer::Surface* newSurface(SObject* node) override;
    uint32_t surfaceMode(coreplayer::Surface* surface) override { return surface ? surface->requested.flags : 0; }
    void setSurfaceMode(coreplayer::Surface* surface, uint32_t mode) override
    {
        if (!surface)
            return;
        surface->requested.flags = mode;
        // A caching mode makes the list run its surface pass, as the
        // setters do.
        if (mode & coreplayer::SURFACE_ROOT_FLAGS)
            m_surfacesInUse = 1;
    }
    void setSurfaceOpaqueColor(coreplayer::Surface* surface, uint32_t argb) override
    {
        if (surface)
            surface->requested.setBackgroundColor(argb);
    }
    bool surfaceHasFilters(coreplayer::Surface* surface) override { return surfaces[surface].filters >= 0; }
    bool surfaceFiltersEqual(coreplayer::Surface* surface, SurfaceFilterList* filters) override;
    void copySurfaceFilters(coreplayer::Surface* surface, SurfaceFilterList* filters) override;
    bool hasTransform3D(SObject* node) override
    {
        return transformed3D.count(node) != 0 || SObject::has3DTransform(node);
    }
    void refreshCachedSurfaces(SObject* root, const MATRIX& stage) override
    {
        record("refresh surfaces " + nameOf(root));
        coreplayer::Surface::runSurfacePass(root, stage);
    }
    void surfaceSizeWarning(int32_t code, int32_t width, int32_t height) override
    {
        record("warning " + std::to_string(code) + " " + std::to_string(width) + " " + std::to_string(height));
    }
    void setDefaultProjection(SObject* node) override { record("projection " + nameOf(node)); }
    RichEdit* createRichEdit(SObject* node) override;
    void updateLayout(RichEdit* engine) override { record("text layout " + nameOf(engine)); }
    void unbindRichEdit(RichEdit* engine) override { record("unbind text " + nameOf(engine)); }
    // Telling a field its drawing is gone: the test's hook when it sets one
    // (for real engines), else recorded.
    std::function<void(RichEdit*)> richEditInvalidator;
    void invalidateRichEdit(RichEdit* engine) override
    {
        if (richEditInvalidator)
            richEditInvalidator(engine);
        else
            record("text invalid " + nameOf(engine));
    }
    void richEditChanged(RichEdit* engine, uint32_t bits, uint8_t* outByte, bool skip) override;
    void* richEditEmbeddedEntry(RichEdit*, SObject* node) override;
    void freeTextSelection(void* selection) override { record("free selection " + nameOf(selection)); }
    void destroyCSMSettings(pellior::CSMSettings* settings) override { record("destroy csm " + nameOf(settings)); }
    // No distance-field renderer: a node's settings resolve without a movie.
    // None unless a test gives the player its glyph services.
    GlyphPlayerServices* glyphServices() override { return glyphs; }
    GlyphPlayerServices* glyphs = nullptr;
    // A video node's bitmap is a real empty one: whoever frees it last (this
    // player when the node hands it back, else the node's record) frees it.
    SBitmapCore* newVideoBitmap(SObject* node) override;
    // Recorded; a bitmap this player made is freed, any other left to its test.
    void destroyBitmap(SBitmapCore* bitmap) override;
    void retainVideoDecompressor(VideoDecompressor* decompressor) override { ++decompressorCounts[decompressor]; }
    void releaseVideoDecompressor(VideoDecompressor* decompressor) override { --decompressorCounts[decompressor]; }
    void attachVideoStream(SObject* node) override { record("attach video " + nameOf(node)); }
    void destroyBlendShader(void* shader) override { record("destroy shader " + nameOf(shader)); }
    RasterPlayerServices* rasterServices() override { return m_raster.get(); }
    // Device-font static text: the hook a test installs (none by default).
    DeviceTextHook* deviceTextHook() override { return deviceTextHookForTest; }
    DeviceTextHook* deviceTextHookForTest = nullptr;
    // A bitmap node's changed pixels, as a test sets them (none: no store).
    struct BitmapChange {
        SRECT pixels;
        bool hasPixelStore;
    };
    bool takeBitmapChangedRect(SObject* node, SRECT* pixels) override
    {
        rectSetEmpty(pixels);
        auto it = bitmapChanges.find(node);
        if (it == bitmapChanges.end())
            return false;
        *pixels = it->second.pixels;
        rectSetEmpty(&it->second.pixels);
        return it->second.hasPixelStore;
    }
    std::map<const SObject*, BitmapChange> bitmapChanges;

    // Embedded entries of text engines by node.
    std::map<const SObject*, void*> embeddedEntries;

private:
    std::unique_ptr<raster_test::FakeRasterPlayer> m_raster;
    int m_fakeWords = 0;
    std::set<SBitmapCore*> m_madeBitmaps;
};
