// DisplayPlayerServices: what display nodes and display lists need from the
// players above them (the core player, the script core, the display and text
// natives, the cached surfaces, the text engine and video), which are built
// on top of this layer. The core player implements it beside its state base
// DisplayPlayer, which hands it out through displayServices(); tests use
// fakes. One line per need, grouped by owner.
#pragma once

#include "player/foundation/geometry/SPOINT.h"
#include "player/foundation/geometry/SRECT.h"

#include <cstdint>

class GlyphPlayerServices;
class DeviceTextHook;
class PointerArray;
class RasterPlayerServices;
class RichEdit;
struct DrawTransform;
class DisplayList;
struct MATRIX;
struct DisplayRenderState;
class ScriptPlayer;
class SBitmapCore;
class SObject;
class ScriptThread;
class SurfaceFilterList;
class VideoDecompressor;
namespace coreplayer {
class Surface;
}
namespace pellior {
class CSMSettings;
}
namespace tolvane {
class ScriptObject;
class Toplevel;
}

class DisplayPlayerServices {
public:
    virtual ~DisplayPlayerServices() noexcept(false) = default;

    // ---- Core player
    // A classic display property of the node's timeline (7: _visible).
    virtual void setNodeProperty(SObject* node, int index, double value) = 0;
    // Gives the keyboard focus to a node (null: none).
    virtual void setFocus(SObject* node) = 0;
    // Whether the player is inside script execution (a classic action
    // context or the script core runs).
    virtual bool insideScriptExecution() = 0;
    // The node under the pointer (null for none), and saving its roll chain
    // into the player's saved roll chain before it leaves the tree.
    virtual SObject* overNode() = 0;
    virtual void saveRollChain() = 0;
    // The player's weak listener lists: the live entries copied into out,
    // an object's weak reference taken out or appended, and every display
    // object whose node's timeline belongs to the movie taken out.
    virtual void snapshotWeakList(PointerArray* list, PointerArray* out) = 0;
    virtual void removeWeakRef(PointerArray* list, tolvane::ScriptObject* object) = 0;
    virtual void appendWeakRef(PointerArray* list, tolvane::ScriptObject* object) = 0;
    virtual void removeMovieListeners(PointerArray* list, ScriptPlayer* movie) = 0;
    // Maps a stage point (twips) into the node's coordinates in place, 3D
    // ancestors through their projection; includeStage: the point is in
    // the view's device units and the device matrix is taken out too.
    virtual void globalToLocalPoint(SObject* node, SPOINT* point, bool includeStage) = 0;
    // The part of the view that is visible, in device pixels, for the list
    // it shows; false when the view reports none.
    virtual bool viewVisibleRect(DisplayList* list, SRECT* out) = 0;

    // ---- Script core
    // The node is handed to the script core, which queues the construction of
    // its display object once its parent is ready.
    virtual void queueConstructionIfParentReady(SObject* node) = 0;
    // Runs a classic clip's class constructor for its timeline at once.
    virtual void runClassicConstructor(ScriptThread* timeline) = 0;
    // Marks a timeline placed by script for construction by the script core.
    virtual void markForConstruction(ScriptThread* timeline) = 0;

    // ---- Events and the script core's broadcasts
    // The display events of insertion and removal: "added" and "removed"
    // bubble from the node's display object; "addedToStage" and
    // "removedFromStage" go to it and to every display object below it (the
    // stage bookkeeping of an addition first). Listeners may change the tree.
    enum class DisplayEvent { Added, AddedToStage, Removed, RemovedFromStage };
    virtual void dispatchDisplayEvent(SObject* node, DisplayEvent event) = 0;
    // Whether the script core's enter-frame and exit-frame broadcast lists
    // are both empty, and taking a node out of both.
    virtual bool frameBroadcastsEmpty() = 0;
    virtual void removeFromFrameBroadcasts(SObject* node) = 0;
    // Raises the ActionScript error of that number (class Error) through the
    // root movie's toplevel: it unwinds as a script error.
    virtual void throwScriptError(int32_t errorId) = 0;

    // An ActionScript 3 button's display object (a SimpleButton) removes
    // its children and shows the state object of the state (1 upState, 2
    // and 4 overState, 3 downState, else upState); the movie clips of a
    // shown container go to frame 1 and play.
    virtual void showButtonStateObject(SObject* node, int32_t state) = 0;

    // ---- Toplevel and display natives
    // The display object drops the reference its parent timeline declared
    // for it.
    virtual void dropTimelineReference(tolvane::ScriptObject* object) = 0;
    // The on-stage and input-listener counts the display objects of a
    // subtree contribute to their display list.
    virtual void subtreeListenerCounts(SObject* node, int32_t* onStage, int32_t* inputListeners) = 0;
    // A subtree moved into a display list (it had none or another one): its
    // display objects' pending render registrations go to that list. A
    // player without script objects has nothing to move.
    virtual void subtreeEnteredDisplayList(SObject* /*node*/) {}
    // An object of the content class (API index 432) binds its content to
    // the display list its node moved to.
    virtual void rebindContent(tolvane::ScriptObject* object, void* displayList) = 0;
    // The display object's node link (a plain barriered reference).
    virtual void setNodeLink(tolvane::ScriptObject* object, SObject* node) = 0;
    virtual void clearNodeLink(tolvane::ScriptObject* object) = 0;
    // The display object's layout bit (0x100), and its layout notification.
    virtual bool wantsLayout(tolvane::ScriptObject* object) = 0;
    virtual void notifyLayout(tolvane::ScriptObject* object) = 0;
    // Whether the object is an instance of the API class of that index (407
    // the classic movie holder, 426 SimpleButton, 431 Sprite, 432 Loader,
    // 437 MovieClip), and the word of its display flags (bit 2: buttonMode).
    virtual bool isInstanceOfApiClass(tolvane::ScriptObject* object, int classIndex) = 0;
    virtual uint32_t displayObjectFlags(tolvane::ScriptObject* object) = 0;
    // The bit of displayObjectFlags set while the object takes double clicks.
    static constexpr uint32_t kDisplayObjectDoubleClickEnabled = 0x40;
    // Constructs an instance of the API class of that index bound to the
    // node in the toplevel. Script errors unwind as C++ exceptions (the
    // caller reports them); the object made.
    virtual tolvane::ScriptObject* constructBoundDisplayObject(tolvane::Toplevel* toplevel, int classIndex,
                                                               SObject* node) = 0;
    // The error that unwound to a native frame is reported to the toplevel
    // as uncaught.
    virtual void reportUncaughtError(tolvane::Toplevel* toplevel) = 0;
    // The two counts a display object reports to memory statistics.
    virtual void scriptObjectMemory(tolvane::ScriptObject* object, int64_t* countA, int64_t* countB) = 0;
    // The script Matrix3D object is detached from the node it was set on.
    virtual void detachMatrix3D(tolvane::ScriptObject* matrix3D, SObject* node) = 0;
    // The node a display object is linked to (null for none).
    virtual SObject* displayObjectNode(tolvane::ScriptObject* object) = 0;
    // A display object drawn through a cached-surface matrix redraws its
    // bitmap for the render state.
    virtual void redrawCachedMatrixBitmap(tolvane::ScriptObject* object, DisplayRenderState* state) = 0;
    // The sprite's hitArea sprite (null for none), and the hit-test state
    // object of a SimpleButton (null for none).
    virtual tolvane::ScriptObject* spriteHitArea(tolvane::ScriptObject* sprite) = 0;
    virtual tolvane::ScriptObject* buttonHitTestState(tolvane::ScriptObject* button) = 0;
    // A SimpleButton's state object by index: 0 up, 1 over, 2 down, 3 hit
    // test (null for none, another index, or an object that is no button).
    virtual tolvane::ScriptObject* buttonStateObject(tolvane::ScriptObject* button, int32_t index) = 0;
    // Stores object in the script array under the index (an interned
    // decimal name), as the objects-under-point natives collect them.
    virtual void storeInScriptArray(tolvane::ScriptObject* owner, tolvane::ScriptObject* array, int32_t index,
                                    tolvane::ScriptObject* object) = 0;

    // ---- Cached surfaces
    // A new surface for the node's display list (one count held by the
    // caller).
    virtual coreplayer::Surface* newSurface(SObject* node) = 0;
    // The surface's mode word (0x2 cacheAsBitmap, 0x4 opaque background, 0x8
    // filters changed, 0x10 filters).
    virtual uint32_t surfaceMode(coreplayer::Surface* surface) = 0;
    virtual void setSurfaceMode(coreplayer::Surface* surface, uint32_t mode) = 0;
    virtual void setSurfaceOpaqueColor(coreplayer::Surface* surface, uint32_t argb) = 0;
    // Whether the surface has filters, whether its list equals filters, and
    // copying a list into it (null: the filters are cleared).
    virtual bool surfaceHasFilters(coreplayer::Surface* surface) = 0;
    virtual bool surfaceFiltersEqual(coreplayer::Surface* surface, SurfaceFilterList* filters) = 0;
    virtual void copySurfaceFilters(coreplayer::Surface* surface, SurfaceFilterList* filters) = 0;
    // Whether the node carries a 3D transform, and its default perspective
    // projection.
    virtual bool hasTransform3D(SObject* node) = 0;
    // The cached surfaces of the tree under root are brought up to date
    // against the stage matrix before a screen update draws.
    virtual void refreshCachedSurfaces(SObject* root, const MATRIX& stage) = 0;
    // A surface whose image the player refuses at its size (warning 99 for
    // a filtered image, width and height in pixels); once per surface until
    // it can be cached again.
    virtual void surfaceSizeWarning(int32_t /*code*/, int32_t /*width*/, int32_t /*height*/) {}
    virtual void setDefaultProjection(SObject* node) = 0;

    // ---- Text engine
    // A new edit-text engine bound to the node; its layout; clearing its node
    // link and its variable binding; telling it its drawing is invalid.
    virtual RichEdit* createRichEdit(SObject* node) = 0;
    virtual void updateLayout(RichEdit* engine) = 0;
    virtual void unbindRichEdit(RichEdit* engine) = 0;
    virtual void invalidateRichEdit(RichEdit* engine) = 0;
    // The node's changed notice to its engine (bits, outByte) unless skip;
    // the engine then updates its pending state.
    virtual void richEditChanged(RichEdit* engine, uint32_t bits, uint8_t* outByte, bool skip) = 0;
    // The embedded entry whose node is node (null for none).
    virtual void* richEditEmbeddedEntry(RichEdit* engine, SObject* node) = 0;
    // Every embedded-object entry of the player's text engines that names
    // the node is cleared; an engine recomputes its stage matrix.
    virtual void clearEmbeddedEntries(SObject* node) = 0;
    virtual void updateStageMatrix(RichEdit* engine) = 0;
    // The field's bounds rectangle (local twips) with its auto-size applied;
    // false, leaving out alone, when the engine has none to give.
    virtual bool richEditAutoSizeBounds(RichEdit* engine, SRECT* out) = 0;
    // Hit testing of text fields: the field's flags word, and whether a
    // point of the field node's own space (twips) lies on one of its links.
    virtual uint32_t richEditFlags(RichEdit* engine) = 0;
    virtual bool richEditLinkAtPoint(RichEdit* engine, const SPOINT& local) = 0;
    // Classic text field drawing (the node's edit text): with a transform,
    // the field draws itself for the node and true is answered; without
    // one, true when the field still holds its drawing of an earlier pass
    // (the node then has nothing to show anew).
    virtual bool drawRichEdit(RichEdit* engine, SObject* node, const DrawTransform* transform) = 0;
    // Frees a static-text selection record and a CSM settings object.
    virtual void freeTextSelection(void* selection) = 0;
    virtual void destroyCSMSettings(pellior::CSMSettings* settings) = 0;
    // The player as the distance-field renderer layer sees it (null when it
    // serves no renderer): a node's anti-aliasing settings resolve through
    // it.
    virtual GlyphPlayerServices* glyphServices() = 0;

    // ---- Video and bitmaps
    // A new empty bitmap owned by a video node, destroying one (its
    // decompressor detached first when it has one).
    virtual SBitmapCore* newVideoBitmap(SObject* node) = 0;
    virtual void destroyBitmap(SBitmapCore* bitmap) = 0;
    // The decompressor's own count.
    virtual void retainVideoDecompressor(VideoDecompressor* decompressor) = 0;
    virtual void releaseVideoDecompressor(VideoDecompressor* decompressor) = 0;
    // Attaches the video stream a node shows.
    virtual void attachVideoStream(SObject* node) = 0;
    // The rectangle (in bitmap pixels) that changed in a bitmap node's
    // bitmap since it was last taken, which the bitmap then forgets; the
    // answer is whether the bitmap has its pixel store.
    virtual bool takeBitmapChangedRect(SObject* node, SRECT* pixels) = 0;
    // Destroys the 17 interpreter slots of a blend shader holder.
    virtual void destroyBlendShader(void* shader) = 0;

    // ---- Drawing
    // The core player's services to the software rasteriser: the edge
    // allocator, gradient ramps, bitmap decoding, the SWF version in force.
    virtual RasterPlayerServices* rasterServices() = 0;

    // ---- Device-font static text
    // The platform's font lookup and device-text drawing for static text in
    // device fonts; null when the platform draws no device text.
    virtual DeviceTextHook* deviceTextHook() { return nullptr; }
};
