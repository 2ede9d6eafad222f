// DisplayList: the tree of display nodes one view shows (the stage of the
// main window, of a further native window, or the private list of a cached
// surface), with the operations that build it: placing a character at a
// depth, giving a placed node its script side, moving a placed node, the
// hit-test entry with its one-entry cache, and the stage background.
//
// The SWF layer knows a display list as an opaque coreplayer::View (asView,
// fromView); timelines name the list that shows them that way.
//
// Placement takes the player as its context: a node's own list is found from
// its parent, so one set of operations serves every list of the player.
#pragma once

#include "player/display/buttons/ButtonTrack.h"
#include "player/display/list/PointerArray.h"
#include "player/foundation/geometry/ColorTransform.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SPOINT.h"
#include "player/foundation/geometry/SRECT.h"
#include "player/swf/ShapeParserHost.h"
#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/WriteBarrier.h"

#include <array>
#include <cstdint>
#include <vector>

struct CanvasPass;
class DisplayContext;
class DisplayPlayer;
class IGPURenderInterface;
class RColor;
class RasterGlobals;
class SObject;
class SecurityContext;
namespace Krgc {
class GCWeakRef;
}
class ScriptPlayer;
class ScriptThread;
struct DisplayRenderState;
struct PlaceInfo;
struct SCharacter;
namespace coreplayer {
class Surface;
class View;
}
namespace tolvane {
class ScriptObject;
}

// The display list is the host of the shape readers that draw its nodes: it
// maps their gradient and bitmap fills to device pixels, takes their colours
// back, and reaches the dictionary and the core player for them.
class DisplayList : public Krgc::GCFinalizedObject, public ShapeParserHost {
public:
    // The depth of nodes script inserts by index or takes out: such nodes
    // are ordered by their place in the chain, not by depth.
    static constexpr int32_t ScriptDepth = -61440;
    // A rebuild removes old timeline nodes only below this depth.
    static constexpr int32_t DynamicDepthBase = 0x4000;
    static constexpr uint32_t kBackgroundUnset = 0xFFFFFFFF;
    // The search distance of the nearest-node hit test, in device pixels.
    static constexpr int32_t kHitSearchDistance = 40;
    // The weak-reference arrays start with room for this many entries.
    static constexpr uint64_t kWeakArrayCapacity = 128;

    // An empty list on gc: identity stage transforms, a new main surface and
    // the root node (type 98 stage character, owned by the list).
    explicit DisplayList(Krgc::GC* gc);
    // Frees the root character, forgets the list in the root movie, drops
    // the root's render data and the main surface, returns array storage.
    ~DisplayList() override;

    coreplayer::View* asView() { return reinterpret_cast<coreplayer::View*>(this); }
    static DisplayList* fromView(coreplayer::View* view) { return reinterpret_cast<DisplayList*>(view); }

    // ---- Set-up
    void createRoot(Krgc::GC* gc);
    // Stores the player. The player's main list takes its root movie;
    // another list gets a new empty movie bound to it.
    void attachPlayer(DisplayPlayer* owner);

    // ---- Placement (the player is the context; parent may be null)
    static SObject* placeObject(DisplayPlayer* player, SObject* parent, const PlaceInfo& info);
    static SObject* modifyObject(DisplayPlayer* player, SObject* parent, const PlaceInfo& info);
    static void initPlacedNode(DisplayPlayer* player, SObject* node);

    // ---- Removal, script insertion and rebuild (the player is the context)
    // The child at depth (with a timeline: the first child whose timeline it
    // is, at exactly depth) taken out; null when none matches or it stays for
    // its unload work or its script object. A removed node may already be
    // destroyed: callers only test the result against null.
    static SObject* removeObject(DisplayPlayer* player, SObject* parent, int32_t depth, ScriptThread* timeline);
    // Unlinks the child a link names and disposes of it: classic clips with
    // pending unload work stay at depth -(depth + 1); ActionScript 3 nodes
    // stay while a display object below them lives. True when the node left
    // the tree (and was destroyed).
    static bool detachChild(DisplayPlayer* player, WriteBarrier<SObject*>* link, DisplayList* list);
    // Script removal from the parent. A node whose removal is running raises
    // error 2094.
    static void removeChild(DisplayPlayer* player, SObject* node, bool dispatchEvents);
    // Script insertion or move to a child index of parent.
    static void moveChildToIndex(DisplayPlayer* player, SObject* node, SObject* parent, int32_t index,
                                 bool dispatchEvents);
    // The classic swap of the nodes at two depths, or the move of one node
    // to a free depth.
    static void swapDepths(SObject* parentA, int32_t depthA, SObject* parentB, int32_t depthB);
    // The render records and display-list bindings of a moved subtree.
    static void rebindSubtree(DisplayPlayer* player, SObject* node);
    // Clears the focus, the remembered nodes, the rebuild stack and the
    // root's render data, and rebinds the root subtree. The focus leaves
    // through the player's focus change (its events) unless notifyFocus is
    // clear, as when the player is being shut down.
    void reset(bool notifyFocus = true);
    // The rebuild of a container around a backward seek: its children are
    // parked, the seek replays its frames into the empty container, and the
    // merge keeps the old nodes the replay placed again.
    void beginRebuild(SObject* container);
    void endRebuild();
    // Adds the drawn area of every node of the subtree to its surface's dirty
    // region.
    static void invalidateSubtreeArea(SObject* node);
    // Whether the node is in a display list's tree (its topmost ancestor is
    // a list's root).
    static bool isOnStage(const SObject* node);

    // ---- Button tracking (the records are buttonTrack[0] and [1])
    // The pointer is over hit (null: none) with pressed; selector 1 picks
    // the secondary record from version 9 on. True when a transition ran.
    bool updateButtonTracking(SObject* hit, bool pressed, int32_t selector);
    // Runs transition code on node for the primary or secondary record.
    void buttonTransition(SObject* node, int32_t code, bool secondary);
    // Shows the children (or state object) of a button's state.
    static void setButtonState(DisplayPlayer* player, SObject* node, int32_t state, bool force);
    // The clip event, frame label, queued actions and sound of a transition.
    void runButtonEvents(SObject* node, int32_t code);
    // Each record whose weak reference names node drops that reference.
    void forgetTrackedNode(SObject* node);
    // The record that names node (primary first), or null.
    ButtonTrack* trackFor(const SObject* node);

    // ---- Forwarders to the player's listener lists
    void snapshotListeners(PointerArray* weakList, PointerArray* out);
    void removeWeakListener(PointerArray* weakList, tolvane::ScriptObject* object);
    static void addWeakListener(DisplayList* owner, PointerArray* weakList, tolvane::ScriptObject* object);
    // The frame listeners of the movie leave the enter-frame, frame-
    // constructed and exit-frame lists.
    void purgeFrameListeners(ScriptPlayer* movie);
    // ---- The "render" listeners of the list
    // One registration of a display object for "render" from a security
    // context: a weak reference, the context and a count. A second
    // registration from the same context counts from version 10 content on
    // (the context's version; 10 without a context) and changes nothing
    // before.
    struct RenderListener {
        Krgc::GCWeakRef* object;
        SecurityContext* context;
        int32_t count;
    };
    void addBroadcastListener(tolvane::ScriptObject* object, SecurityContext* context);
    // One registration fewer; the record goes when its count reaches 0.
    void removeBroadcastListener(tolvane::ScriptObject* object, SecurityContext* context);
    // Drops the records whose object was collected (order kept), then
    // appends each live record's object and context to out, in list order.
    void snapshotBroadcastListeners(PointerArray* out);
    // The record of the object and context, or null.
    RenderListener* findRenderListener(tolvane::ScriptObject* object, SecurityContext* context);
    // The native-window script object (counted).
    void setWindowObject(uintptr_t object);
    // Every node's render data is dropped, from the root down.
    void refreshTree();
    // Takes a list of colour sources (linked through next), leaving it
    // empty, and destroys each.
    static void recycleRenderObjects(RColor** colours);
    // A clip colour source bound to the list's render state, pushed at the
    // head of the list of colours (order 0, transparent), set up when the
    // render state has a target.
    RColor* newColorSource(RColor** head);

    // ---- The shape reader's host
    // The inverse mapping of a gradient or bitmap fill from device pixels,
    // by the SWF version rules of the parser's movie; prepared for painting
    // when prepare is set.
    void buildFillSource(ShapeParser& parser, RColor* colour, bool prepare) override;
    void recycleRenderObjects(RColor* colours) override;
    int32_t renderStateScaleFactor() override;
    SBitmapCore* findBitmap(ScriptPlayer* movie, uint16_t id) override;
    RasterPlayerServices* rasterPlayer() override;
    void requestQuit() override;
    bool quitRequested() override;

    // ---- The list
    void setBackgroundColor(uint32_t argb, int32_t level);
    void stageResized();
    // The embedded entry of an edit-text node's engine whose node is the
    // child at exactly depth and not being removed; null for none.
    static void* findTextEntryAtDepth(DisplayPlayer* player, SObject* textNode, int32_t depth);
    SObject* getRootNode() const { return rootNode; }
    // Fills savedTextFocus from the focused edit-text node (none: emptied).
    void saveTextFocus(SObject* focusedTextNode);
    IGPURenderInterface* getRenderInterface() const;
    void setNeedsRedraw();
    void invalidateHitCache();
    // The interactive node under a device point, through the one-entry cache.
    SObject* hitTest(const SPOINT& devicePoint, uint8_t queryFlags);
    // The front-most node whose shape contains the point.
    SObject* hitTestShape(const SPOINT& devicePoint);
    // Adds a rectangle (render units) to the main surface's dirty region.
    void addDirtyRect(const SRECT& rect);
    // A node leaves the list: the hit-test cache and the remembered nodes
    // stop naming it.
    void forgetNode(SObject* node);
    // Whether a rebuild is idle for nodes of this list (no active container).
    bool rebuildIdle() const;

    // ---- The render driver
    // The list's own software render state over the player's rasteriser
    // globals (nothing when it has one).
    void createRenderState(RasterGlobals* globals);
    void destroyOwnedRenderState();
    // The main surface's count becomes 0 and its whole area is recorded.
    void invalidateAll();
    // Recomputes the focus rectangle from the node's root-space bounds (the
    // remembered node when null) and records it, when one is shown.
    void updateFocusRect(SObject* node);
    // Stores the context and gives its target to the main surface.
    void setDisplayContext(DisplayContext* context);
    // ---- The view's drawing state
    // Both pending flags of the display context, when there is one: the
    // next size check reports a change and the surface is reconfigured.
    void markContextDirty();
    // The clip of invalidated areas (empty: none).
    void getInvalidationClip(SRECT& clip) const { clip = invalidationClip; }
    // Appends the main surface's dirty rectangles in device pixels
    // (without area ones left out); the number appended. The transform
    // pass runs first, so that nodes changed since the last update have
    // added their old and new areas.
    int32_t collectDirtyDeviceRects(std::vector<SRECT>& out);
    // Forgets the main surface's dirty region.
    void clearDirtyRegion();
    // Brings transforms and cached surfaces up to date before drawing.
    void prepareRender();
    // The bookkeeping of display objects drawn through a cached-surface
    // matrix: those waiting redraw their bitmaps for state and join the
    // drawn ones; a changed device scale sends the drawn ones back.
    void updateMatrixCaches(DisplayRenderState* state);
    // A display object drawn through a cached-surface matrix waits for its
    // bitmap (its record marked pending); removal takes it from the array
    // its record's mark names.
    void addWeakNode(tolvane::ScriptObject* object);
    void removeWeakNode(tolvane::ScriptObject* object);
    // Installs another render state (cached surfaces draw through it) bound
    // to the player's rasteriser services; the previous one.
    DisplayRenderState* swapRenderState(DisplayRenderState* state);
    // Draws every dirty rectangle of the main surface.
    void updateScreen();
    // Draws one device rectangle.
    void render(const SRECT& deviceRect);
    // Appends a device rectangle to the present list (clipped to the
    // view's visible rectangle when the list has one).
    void addPresentRect(const SRECT& rect);
    // Prepares, adds the main surface's rectangles in device pixels to the
    // present list, finishes it and copies it out; the count.
    int32_t collectPresentRects(SRECT* out, int32_t capacity);
    void clearPresentRects() { presentCount = 0; }
    // The stage matrix scaled by 1/n (device pixels per twip).
    MATRIX getDeviceMatrix() const;
    // The horizontal and vertical device scale times 20.
    void getDeviceScale(double* scaleX, double* scaleY) const;
    // The outline (one device pixel wide, inside) of the rectangle being
    // drawn, in the redraw-regions colour.
    void drawRedrawRegionOutline(const SRECT& deviceRect);
    // The focus rectangle (kept in render units) of the remembered node,
    // 3 device pixels wide inside it in argb, painted over what the pass
    // drew; only when that node was drawn by the pass.
    void drawFocusRect(uint32_t argb);
    // The stage matrix from the movie frame, the view, the oversampling
    // shift and the layout flags (scale mode in bits 0-3, alignment 0x10 to
    // 0x80, origin mode 0x100); a change redraws everything.
    void setStageLayout(const SRECT& movieRect, const SRECT& viewRect, int32_t oversamplingShift,
                        uint32_t layoutFlags);
    // The render units per device pixel of the list (its render state's).
    int32_t oversampling() const;
    // Finishing a rectangle list before drawing: merges that save area,
    // then every overlapping pair re-cut into disjoint rectangles.
    static void finishRectList(SRECT* rects, int32_t* areas, int32_t* count);

    static constexpr uint32_t kRedrawRegionsDefault = 0xFFFF0000;
    static constexpr uint32_t kFocusRectColor = 0xFFFFFF00;
    static constexpr int32_t kMaxPresentRects = 4;
    // Layout flag bits.
    static constexpr uint32_t kScaleModeMask = 0xF;
    static constexpr uint32_t kAlignLeft = 0x10;
    static constexpr uint32_t kAlignRight = 0x20;
    static constexpr uint32_t kAlignTop = 0x40;
    static constexpr uint32_t kAlignBottom = 0x80;
    static constexpr uint32_t kOriginMode = 0x100;

    // The five arrays of weak references.
    std::array<PointerArray*, 5> weakArrays();

    // ---- Fields in order
    MATRIX stageMatrix{};
    ColorTransform stageColorTransform{0,
                                       kColorTransformUnitMultiplier,
                                       0,
                                       kColorTransformUnitMultiplier,
                                       0,
                                       kColorTransformUnitMultiplier,
                                       0,
                                       kColorTransformUnitMultiplier,
                                       0};
    WriteBarrier<SObject*> rootNode;
    SCharacter* rootCharacter = nullptr;
    WriteBarrier<ScriptPlayer*> rootMovie;
    uint32_t backgroundColor = kBackgroundUnset;
    int32_t backgroundLevel = 0;
    uint32_t drawnBackgroundColor = kBackgroundUnset;
    uint8_t hasTextNodes = 0;
    uint8_t merging = 0;
    WriteBarrier<SObject*> pendingChildren;
    NodeArray rebuildStack;
    // The parked chains of the rebuilds below the top one (one entry per
    // stack entry, null for none), so that nested rebuilds keep their own.
    NodeArray parkedChains;
    uint8_t textPlacedInRebuild = 0;
    // The primary and secondary pointer's tracked button.
    ButtonTrack buttonTrack[2];
    SRECT focusRect{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
    // Weak references to the display objects drawn through a cached-surface
    // matrix, waiting for and done with their bitmap.
    PointerArray pendingMatrixCaches;
    PointerArray drawnMatrixCaches;
    int32_t onStageCount = 0;
    int32_t inputListenerCount = 0;
    // The changed byte, then the hit-test cache.
    struct HitCache {
        uint8_t changed = 0;
        uint8_t valid = 0;
        uint8_t lastFlags = 0;
        SObject* lastResult = nullptr;
        SPOINT lastPoint{0, 0};
    } hitCache;
    DisplayPlayer* player = nullptr;
    // The software render state of the list (made by the render driver).
    DisplayRenderState* renderState = nullptr;
    coreplayer::Surface* mainSurface = nullptr;
    // The drawing target (none until the view has one).
    DisplayContext* displayContext = nullptr;
    uint8_t deviceStaticText = 0;
    uint8_t softwareDrawing = 0;
    // Set once a node of the list has a 3D transform: the frame projects
    // the list's 3D nodes before it draws.
    uint8_t has3DContent = 0;
    // Weak references to the dispatchers of the frame-constructed, exit-frame
    // and enter-frame broadcasts of this list.
    PointerArray frameConstructedListeners;
    PointerArray exitFrameListeners;
    PointerArray enterFrameListeners;
    // The "render" registrations (RenderListener records on the collector).
    PointerArray renderListeners;
    float fullScreenScale = 1.0f;
    int32_t letterboxX = 0;
    int32_t letterboxY = 0;
    // The focused edit-text field saved around a timeline seek.
    struct SavedTextFocus {
        char* variableName = nullptr;
        int32_t depth = 0;
        int32_t values[4] = {};
        uint8_t flag = 0;
    } savedTextFocus;
    WriteBarrier<SObject*> focusNode;
    // Counted: the native-window script object of a list that shows one.
    uintptr_t windowObject = 0;
    // The walk of the hit test from the root (point in render units, search
    // distance on each axis): the node hit exactly, and through nearest the
    // nearest one within the distance. Installed by the hit-testing code;
    // without it nothing is hit.
    using HitWalk = SObject* (*)(DisplayList* list, const SPOINT& point, uint8_t queryFlags, int32_t distance,
                                 SObject** nearest);
    HitWalk hitWalk = nullptr;
    // ---- The render driver's state
    // The device rectangles changed by the updates since the view last
    // cleared them.
    int32_t presentAreas[kMaxPresentRects] = {};
    SRECT presentRects[kMaxPresentRects] = {};
    int32_t presentCount = 0;
    uint8_t rendering = 0;
    // Counts the screen updates: what an update's passes take once is known
    // to be of this update.
    uint32_t updateSerial = 0;
    uint8_t surfacesPrepared = 0;
    uint8_t transparentBackground = 0;
    uint32_t redrawRegionsColor = kRedrawRegionsDefault;
    // The device scale the drawn cached-matrix objects were made at.
    double drawnDeviceScale[2] = {0, 0};
    // ---- Stage layout
    uint8_t layoutLocked = 0;
    // The stage settings word: scale mode in bits 0-3, the alignment flags
    // in bits 4-7 (kAlignLeft ... kAlignBottom).
    uint32_t stageSettings = 0;
    // The stage's size in pixels (0: not known; the stage then asks its
    // view).
    int32_t stageWidthPixels = 0;
    int32_t stageHeightPixels = 0;
    // The list's own stage rectangle (twips): when set, and the scale mode
    // is not the unscaled one, layout maps it instead of the movie's frame.
    // Empty (every coordinate kRectEmptyCoordinate) when the list has none.
    SRECT ownStageRect{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
    // The stage switches: the default context menu and the focus rectangle.
    uint8_t showDefaultContextMenu = 1;
    uint8_t stageFocusRect = 1;
    // The security contexts whose code asked for a "render" event before
    // the next drawing (Stage.invalidate).
    PointerArray renderRequesters;
    float contentScale = 1.0f;
    uint8_t antiAliasSetting = 0;
    uint8_t antiAliasExtra = 0;
    // The render state made by createRenderState (owned), or none.
    struct OwnedRenderState;
    OwnedRenderState* ownedRenderState = nullptr;
    // The pass the cached images with no image above them are drawn with:
    // its rasteriser stays, so that the drawings built for an image (bound
    // to it) are kept on the nodes for the image's next draw. Made on
    // first use; the tree's drawings go before it.
    CanvasPass* keptImagePass = nullptr;
    // Nodes the list remembers for button tracking and the focus overlay;
    // cleared when the node is destroyed.
    SObject* rememberedNode = nullptr;
    SObject* secondRememberedNode = nullptr;
    // ---- The view's fields
    // Clip of invalidated areas of the view; empty (xmin kRectEmptyCoordinate)
    // means no clip.
    SRECT invalidationClip{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
    // How full-screen size queries order width and height: 1 the height is
    // the larger screen dimension, 2 the smaller, 0 as the screen reports.
    int32_t orientationKind = 0;
    // Whether the view may ask for a hardware context (recomputed at each
    // display-context creation).
    uint8_t allowHardwareContext = 1;
    // The display context was made by the view, which deletes it on release.
    uint8_t ownsDisplayContext = 0;
};
