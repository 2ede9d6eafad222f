// SObject: one node of a display list, one placed instance of a character.
//
// The node lives on its player's collector. Its tree links are plain
// barriered pointers (children in increasing depth), its rare attributes sit
// in an extension record shared with every node that keeps the defaults
// (SObjectExtension), and it links to its ActionScript display object either
// strongly (counted) or, under WeakScriptObject, through a weak reference.
//
// Destruction (the collector's or an explicit delete) unhooks the node from
// everything that names it: its mask partner, the player's remembered nodes,
// its display list's focus, its edit-text engine, its own timeline, its
// private extension record and its script object.
#pragma once

#include "player/classic/model/RCScriptAtom.h"
#include "player/classic/model/ScriptAtom.h"
#include "player/foundation/geometry/ColorTransform.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SRECT.h"
#include "player/display/node/SObjectExtension.h"
#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/WriteBarrier.h"

#include <cstdint>
#include <memory>
#include <vector>

class ChildArray;
class RColor;
struct DisplayRenderState;
struct REdge;
struct RRaster;
class Scale9Record;
struct DrawTransform;
struct SPOINT;
struct DistanceProbe;
struct NearestHit;
class DisplayList;
class DisplayPlayer;
class IGPURenderInterface;
class RichEdit;
class SBitmapCore;
class ScriptThread;
class ShapeDrawer;
class ShapeParser;
class SubDisp;
class SurfaceFilterList;
struct SurfaceImageDraw;
class Viewport3D;
struct Matrix3DData;
class VideoDecompressor;
struct SCharacter;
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

class SObject : public Krgc::GCFinalizedObject {
public:
    // ---- The flag word (bit 23 is unassigned)
    static constexpr uint32_t Changed = 0x1;
    static constexpr uint32_t ChildChanged = 0x2;
    static constexpr uint32_t TimelineDetached = 0x4;
    static constexpr uint32_t Drawn = 0x8;
    static constexpr uint32_t Visible = 0x10;
    static constexpr uint32_t PlacementInitialised = 0x20;
    static constexpr uint32_t InTransition = 0x40;
    static constexpr uint32_t IsolatedRoot = 0x80;
    static constexpr uint32_t DragLockCenter = 0x100;
    static constexpr uint32_t IsMask = 0x200;
    static constexpr uint32_t PlacedByScript = 0x400;
    static constexpr uint32_t ChildArrayStale = 0x800;
    static constexpr uint32_t VisibilitySet = 0x1000;
    static constexpr uint32_t ButtonState = 0xE000;
    static constexpr uint32_t OrderMark = 0x10000;
    static constexpr uint32_t Orphaned = 0x20000;
    static constexpr uint32_t MovedByScript = 0x40000;
    static constexpr uint32_t GeneratedName = 0x80000;
    static constexpr uint32_t TextChangePending = 0x100000;
    static constexpr uint32_t OwnsCharacter = 0x200000;
    static constexpr uint32_t LoadedMovieRoot = 0x400000;
    static constexpr uint32_t EdgesOnlyCache = 0x1000000;
    static constexpr uint32_t WeakScriptObject = 0x2000000;
    // The edges and colours cached on the node were built in the space of
    // the cached image above it (kept for the image's next draw; anything
    // else draws the node in its own space).
    static constexpr uint32_t ImageSpaceCache = 0x4000000;
    static constexpr uint32_t BitmapChanged = 0x8000000;
    static constexpr uint32_t RemovalRunning = 0x10000000;
    static constexpr uint32_t MaskChanged = 0x20000000;
    static constexpr uint32_t Pinned = 0x40000000;
    static constexpr uint32_t ScriptVersion3 = 0x80000000;
    // The flags under which the next transform pass places the node and its
    // subtree again (the node's own change and what it hands down).
    static constexpr uint32_t PlacementChanges = Changed | MovedByScript | TextChangePending | BitmapChanged |
                                                 MaskChanged;
    static constexpr int kButtonStateShift = 13;

    // The version a node without a placing timeline reports.
    static constexpr int kVersionWithoutTimeline = 10;

    // Everything zero, the name undefined, the device bounds empty, on the
    // default extension record; kind and depth come from placement.
    SObject();
    // The destruction steps (also run by delete, which then frees the block).
    ~SObject() override;

    // ---- Tree
    // Appends child as the last child of this node (tests and builders; the
    // display list inserts by depth).
    void addChild(SObject* child);
    // The last child, found in constant time while the node remembers it
    // (a node that gets children at the end of its chain, as placements at
    // rising depths and addChild do, keeps it), else by walking the chain
    // (which it then remembers). knownLastChild: the remembered one only
    // (null when the node does not know it).
    SObject* lastChild();
    SObject* knownLastChild() const;
    // What keeps the remembered last child true: every change to the chain
    // of children reports the child linked in or taken out. A child linked
    // without a successor is the last one; the last one taken out is
    // forgotten. forgetLastChild: the chain changed in more ways at once.
    void noteChildLinked(SObject* child);
    void noteChildUnlinked(SObject* child);
    void forgetLastChild() { setLastChildHint(nullptr); }
    // True when this node or any node below it shows character.
    bool showsCharacter(const SCharacter* character) const;

    // ---- Extension setters: nothing when the value is the current one,
    // else a private record is made first when the node has none.
    const SObjectExtension& ext() const { return *extension.value(); }
    bool hasPrivateExtension() const { return extension.value() != SObjectExtension::defaultRecord(); }
    void setChildCursor(SObject* node);
    void setMaskPartner(SObject* node);
    void setOwnedBitmap(SBitmapCore* bitmap);
    void setCSMSettings(pellior::CSMSettings* settings);
    // Takes ownership of path (new[]); the previous path is freed.
    void setDropTargetPath(char* path);
    void setDropTarget(tolvane::ScriptObject* object);
    void setEditText(RichEdit* engine);
    // A new edit-text engine bound to this node (through the player's
    // services), stored as editText.
    RichEdit* createEditText();
    void setTextSelection(void* selection);
    // Stores the node's own cached surface (counted), releasing the previous
    // one; null removes it.
    void setCachedRenderSettings(coreplayer::Surface* surface);
    void setCachedSurface(coreplayer::Surface* surface) { setCachedRenderSettings(surface); }
    void setViewport3D(Viewport3D* viewport);
    void setMatrix3DObject(tolvane::ScriptObject* object);
    void setTabIndex(int32_t index);
    void clearTabIndex();
    void setDynamicShape(ShapeDrawer* drawer);
    void setColorTransform(const ColorTransform& cx);
    void setScale9Grid(const SRECT& grid);
    void setVideoDecompressor(VideoDecompressor* decompressor);
    void setLastVideoFrame(uint16_t frame);
    void setVideoDisplayFlags(uint16_t flags);
    void setVideoClearRequest(uint8_t pending);
    void setClipDepth(uint16_t depth);
    void setBlendMode(uint8_t mode);
    void setRatio(uint16_t ratio);
    // -1 unset, 0 or 1; getFocusRect reads -1 while unset.
    void setFocusRect(int value);
    int getFocusRect() const;
    void setForceSmoothing(bool on);
    void setBlendShader(void* shader);
    // Stores the timeline; a non-null one sets or clears ScriptVersion3 by
    // whether its movie runs ActionScript 3.
    void setThread(ScriptThread* timeline);

    // ---- Rendering attributes set by script (classic property setters)
    // The node's cached surface, made for its display list when it has none
    // (null when the player hands out none).
    coreplayer::Surface* ensureCachedSurface();
    // Blend mode codes 0 to 15; 15 is a shader and has no name.
    static constexpr uint8_t kBlendModeShader = 15;
    // The name of a blend mode code 0 to 14 (null for 15 and above), and the
    // code of a name (-1 when the name is not one).
    static const char* blendModeName(int code);
    static int blendModeCode(const char* name);
    // cacheAsBitmap: null value: nothing. Creates the cached surface first
    // when missing (even for false); a changed bit dirties the node.
    void setCacheAsBitmapProperty(const bool* value);
    // filters: hasValue false: nothing. Replaces the cached surface's filter
    // list (null list: none) and always dirties the node.
    void setFiltersProperty(bool hasValue, SurfaceFilterList* filters);
    // blendMode from an already converted code (null: no value or the
    // conversion failed; nothing happens).
    void setBlendModeProperty(const int* code);
    // The classic getters: filters imply caching.
    bool getCacheAsBitmapProperty() const;
    // The name of the stored blend mode, "" for a shader, null for none.
    const char* getBlendModeProperty() const;
    // Pairs the node with a script mask (null: unpairs); false, changing
    // nothing, when the mask is the node itself.
    bool setMask(SObject* mask);
    // The cacheAsBitmapMatrix property (null: removed). A change of only the
    // translation leaves the node unmarked.
    void setCachedSurfaceMatrix(const MATRIX* m);
    // Destroys the blend shader's interpreter slots and forgets it.
    void releaseBlendShader();
    // Takes over from's cached-surface settings (nothing when from has no
    // cached surface): a cached surface of its own with from's mode word
    // and filters, a copy the caller made of from's list (null: none).
    void copyCachedSettings(const SObject* from, SurfaceFilterList* filters);
    // A perspective viewport of fieldOfViewDegrees over stage (twips) for
    // a node drawn with the render matrix into render units of unitSize.
    static Viewport3D* buildViewport3D(double fieldOfViewDegrees, const MATRIX& render, int32_t unitSize,
                                       const SRECT& stage);
    // A node with a timeline gets a 55-degree viewport over its movie's
    // stage (nothing for a node without one).
    void createViewport3D();

    // ---- 3D nodes (surfaces/Surface3DNodes.cpp). Walks up keep no stack
    // (a parent chain), the subtree walks their own.
    // The node's cached surface has a 3D record and asks to be a surface
    // root.
    static bool has3DTransform(const SObject* node);
    // The nearest ancestor (the node excluded) with a 3D transform.
    static SObject* findNearest3DAncestor(const SObject* node);
    // The projection that applies to the node: its own, the nearest
    // ancestor's, else the default one of the top node of its tree (made on
    // first demand); null for a null node or a chain that ends before a top
    // node.
    static Viewport3D* findProjectionNode(SObject* node);
    // The top node's default viewport: 55 degrees over the stage of the
    // movie that placed it (or its parent, else 500 x 500 pixels), in the
    // render units of its target surface, stored on the node.
    static Viewport3D* createDefaultProjection(SObject* node);
    // The 3D matrix from the node's twips into the projection space of
    // viewport (out; identity first); false when it cannot be built (a
    // parentless node without 3D, or a chain that ends). With a point
    // (render units), a chain through a surface root answers whether the
    // point lies in that surface's content bounds.
    static bool getMatrix3D(SObject* node, Matrix3DData* out, const SPOINT* point, Viewport3D* viewport);
    static bool accumulateMatrix3D(SObject* node, Matrix3DData* out, const SPOINT* point, Viewport3D* viewport);
    // Unites into out the bounds of the node and its subtree under matrix
    // (the node's own matrix applied first), refreshing the world matrices
    // of the 3D nodes on the way.
    static void calcSubtreeBounds(SObject* node, const MATRIX& matrix, SRECT* out);
    // A focus rectangle (render units of the nearest 3D ancestor's image)
    // added to the node's target surface as a changed region, mapped
    // through that ancestor.
    static void invalidateFocusRect3D(SObject* node, const SRECT& rect);
    // The content scale of the display list of the node's target surface
    // (1 for a null node or no list).
    static double getContentScaleFactor(const SObject* node);
    // The pending-drawing code's callback: the node marked changed.
    static void markChangedCallback(SObject* node);
    // Brings a viewport the node owns (its own projection, or the top
    // node's) up to date for a bounds pass before the pass descends into
    // the node: its scale from the oversampling of the node's surface
    // display list, and its scaled centre from its centre through the pass
    // matrix (the node's matrix followed by its parent's) and the inverse
    // of the node's render matrix, less the pass's scroll offsets (null for
    // none); the top node (kind 98) maps the centre by scale / 20 alone. The
    // matrices are rebuilt by the next update.
    static void refreshViewport3D(Viewport3D* viewport, SObject* node, const MATRIX& pass,
                                  const SPOINT* scrollOffsets);
    // The node's text anti-aliasing settings, made on first request from
    // its character's CSMTextSettings (a text-engine line: the settings'
    // defaults, advanced by version and the renderer's grid fitting).
    pellior::CSMSettings* getCSMSettings();
    // Makes the settings again when the character's CSMTextSettings changed
    // since they were made (or makes them when there are none).
    void refreshCSMSettings();
    // Stores the grid fitting of the node's text (the classic field's
    // drawing sets it).
    void setTextGridFitType(int32_t type);
    // The grid fitting the node's text is drawn with: none while the field's
    // drawing keeps the GPU-without-renderer mark, else its settings'.
    int32_t resolveGridFitType();
    // Whether the node's text is drawn by the distance-field renderer: the
    // settings (refreshed first) resolve to advanced, else the mark.
    bool usesAdvancedAntiAlias();
    // The mark the classic field's drawing keeps while it draws for a GPU
    // render interface without the distance-field renderer.
    void setGpuTextWithoutRenderer(bool on);

    // ---- The script object
    // Clears a weak link without releasing it, then stores object counted.
    void setScriptObject(tolvane::ScriptObject* object);
    // The weak referent (null once collected) under WeakScriptObject, else
    // the counted object.
    tolvane::ScriptObject* getScriptObject() const;
    // A classic main timeline shown inside an ActionScript 3 player: a
    // display object of API class 407 bound to the node, held weakly. Null
    // when the movie has no script core or construction raised (the error
    // goes to the movie's toplevel as uncaught).
    tolvane::ScriptObject* createWeakScriptObject();

    // ---- Queries
    int getVersion() const;
    bool isDescendantOf(const SObject* other) const;
    tolvane::Toplevel* getToplevel() const;
    DisplayList* getSurfaceDisplayList() const;
    CachedSurfaceMatrix* getCachedSurfaceMatrix() const;
    ScriptThread* getVariableScope() const;
    bool actsAsButton() const;
    bool inButtonModeSprite() const;
    bool parentIsButton() const;
    SObject* findChildByName(const char* name) const;
    // Sums over the subtree the two counts each linked script object reports.
    void collectMemory(int64_t* countA, int64_t* countB) const;
    bool getBooleanProperty(const char* name, bool defaultValue) const;
    ScriptAtom getClassicProperty(const char* name) const;
    bool getTrackAsMenu() const;
    // The node filter of the render driver that every node passes.
    static bool acceptAll(const SObject* node, void* context);

    // ---- Static-text selection (static-text nodes only; other nodes keep
    // no record). Ranges are glyph indices, from and to both included.
    // A record of length glyph bytes (a record of another length is rebuilt
    // with its colour kept); false when it cannot be made.
    bool ensureTextSelection(uint32_t length);
    // True when the node has a record and 0 <= from <= to < its length.
    bool isTextRangeValid(int64_t from, int64_t to) const;
    // True when the range is valid and one of its glyphs is selected.
    bool isTextRangeSelected(int64_t from, int64_t to) const;
    // Writes value into the glyph bytes from..to of a record of length; a
    // changed byte recounts the selection and has the node drawn again.
    void setTextRangeSelected(uint32_t length, int64_t from, int64_t to, uint8_t value);
    // The highlight colour (0xAARRGGBB) of a record of length.
    void setTextSelectionColor(uint32_t length, uint32_t colour);
    // Frees the record; a visible selection has the node drawn again.
    void freeTextSelection();

    // ---- Invalidation and transforms
    // Marks the node changed with bits (outByte: the text engine's answer,
    // 0 without an engine).
    void setDirty(uint32_t bits, uint8_t* outByte = nullptr);
    void invalidateAncestors();
    // Drops the cached render data of the node (and of the active state of a
    // button).
    void propagateInvalidation();
    // Frees the node's edges and colour sources; a classic text field, which
    // draws onto them, is told its drawing is gone (freeRenderLists alone
    // leaves the field alone, for the field's own pass).
    void freeRenderData();
    void freeRenderLists();
    void setMatrix(const MATRIX& m);
    void updateTransformCache();
    // propagateInvalidation for the node and, depth first, every node below
    // it (resetSurfaces: cached surfaces drop their render caches too).
    void refreshSubtree(bool resetSurfaces);
    // Binds the subtree (children first) to list: cached surfaces and
    // timelines follow it, and a node whose binding changed drops its render
    // data.
    void setDisplayListRecursive(DisplayList* list);
    // The transform from startNode's parent space to display-list root
    // space, as seen by this node drawing (its display list decides).
    void buildDrawTransform(const SObject* startNode, DrawTransform* out, bool skipSurfaceMatrix,
                            bool surfaceDrawMatrix, bool useCachedMatrix) const;
    // The bounds of the subtree in parent space, or in display-list root
    // space; excludeStrokes takes edge bounds where the version has them.
    void getBounds(SRECT* out, bool inRootSpace, bool excludeStrokes);
    // The node's own character bounds in local twips: shape bounds (with
    // strokes) when shapeBounds is set or the node is below SWF 8, else edge
    // bounds. A shape or timeline node with a drawing recorder answers the
    // recorder's bounds instead of its character's.
    virtual void calcCharacterBounds(bool shapeBounds, SRECT* out);
    // The drawing recorder that stands for the node's character: that of a
    // shape, sprite or timeline-root node; none for other kinds.
    ShapeDrawer* drawingRecorder() const;
    // The bounds of a text-engine line node (kind 14) in local twips; the
    // line node supplies them, a plain node has none (empty).
    virtual void calcTextBounds(SRECT* out);
    // The node's own drawing under m, strokes included.
    virtual void calcTransformedBounds(const MATRIX& m, SRECT* out);
    void computeTransformedBounds(const MATRIX& m, SRECT* out);
    // Edge bounds under m grown by how far strokes reach (strokeFlags bit 0:
    // scaling strokes, bit 1: strokes of fixed width, 255 unknown).
    void strokeAwareBounds(const SRECT& edges, const SRECT& strokes, const MATRIX& m, SRECT* out,
                           uint32_t strokeFlags);
    // Root-space bounds for focus rectangles: sprites, edit text (by its
    // engine's auto-size bounds) and buttons (a classic one by all its
    // records, a script one by its state objects); empty for other kinds.
    void calcGlobalBounds(SRECT* out, bool visibleStates);
    // A device point brought into the space of the surfaces the node is
    // drawn through.
    void adjustPointForSurfaces(SPOINT* point);
    // The offsets of the offset cached surfaces above the node.
    void getCachedSurfaceOffset(SPOINT* out);
    // Queues the cached edges of the node and, depth first, of every node
    // below it on a rasteriser.
    void appendSubtreeEdges(RRaster* raster);
    // Unites into bounds the box of every cached edge of the subtree (each
    // taken as a quadratic curve, straight when flagged).
    void unionSubtreeEdgeBounds(SRECT* bounds);
    // Tells the edit-text engines of the subtree that their placement
    // changed.
    void refreshEditTextSubtree();

    // ---- Classic scale, rotation and size; concatenated transforms
    // The classic property indices this setter takes.
    static constexpr int kPropertyXScale = 2;
    static constexpr int kPropertyYScale = 3;
    static constexpr int kPropertyWidth = 8;
    static constexpr int kPropertyHeight = 9;
    static constexpr int kPropertyRotation = 10;
    void setScaleRotationOrSize(int index, double value);
    // Rebuilds matrix from the stored scales, rotation and axis angles
    // (translation kept).
    void rebuildMatrixFromProperties();
    // Accumulates the chain from the root down to this node into t (the
    // node's matrix acts first); false when the chain reaches no root.
    bool accumulateToRoot(DrawTransform* t, SPOINT* point = nullptr);
    bool getConcatenatedParentTransform(DrawTransform* out, SPOINT* point = nullptr);
    void getPixelBounds(SRECT* out);
    // False when the node is not under a display list's root.
    bool getConcatenatedMatrix(MATRIX* out, bool relativeToStage);
    void getConcatenatedColorTransform(ColorTransform* out);
    // The stage-to-render matrix of the node: twips scaled by 20 into the
    // device matrix of its surface's display list (the player's main list
    // without one), the translation times the list's content scale.
    void getRenderMatrix(MATRIX* out) const;
    // The render matrix as the 3D projection takes it: render units of the
    // unscaled stage to render units of the target, that is the render
    // matrix's scale with the stage matrix's own translation (in render
    // units; the device matrix's is in whole device pixels, which at more
    // than one unit a pixel is neither). The projection's matrices and the
    // points mapped back through them use this one.
    void getUnitRenderMatrix(MATRIX* out) const;
    // The per-frame transform pass over the subtree (no recursion).
    void updateTransforms(const DrawTransform& parentTransform, uint32_t inherited);
    // ---- 9-slice grids
    // Fills record from the node's grid; false when the grid does not apply
    // (too small, the node turned or skewed, no content, or the grid not
    // inside the content).
    bool computeScale9(Scale9Record* record, const Scale9Record* inherited, const SRECT& grid);
    // The record to draw the node with (out, inherited or none): the node's
    // own grid first; a shape or morph shape inside a grid owner inherits its
    // record with the node's matrix in front of the inner matrix.
    const Scale9Record* getScale9Record(const MATRIX& drawing, Scale9Record* out, const Scale9Record* inherited);

    // Twips per render unit of the node's render record (20 without one).
    int32_t pixelScale() const;

    // ---- Children
    // Unloads and destroys the children, keeping sprites whose classic
    // unload work is pending; true when some node must stay.
    bool unloadChildren();
    // Destroys the children without unload handling.
    void destroyChildren();
    // Rebuilds the indexed child array and the cached child count from the
    // child list; callers test the stale flag (0x800) first.
    void getChildArray();
    // Adds the area the node was last drawn in (its cached surface's area
    // for a cached-surface root) to its render record's dirty region.
    void invalidateDrawnArea();

    // The render record (counted).
    void setRenderRecord(SubDisp* record);

    // ---- Drawing
    // Turns the node's own content (never its children) into edges and
    // colour sources on its render-data lists (software), or into draw calls
    // on the render interface. edgesOnly builds edges without preparing
    // colours (hit tests); asMask leaves strokes out (script masks).
    virtual void draw(const DrawTransform& drawTransform, Scale9Record* scale9, bool edgesOnly, bool asMask);
    // The render state of the node's display list (none without one).
    DisplayRenderState* getSurfaceRenderState() const;
    // A solid colour source of the node: the colour through the transform's
    // colour transform, premultiplied, numbered from the counter (which is
    // incremented) and pushed at the head of the node's colour list; set up
    // when the render state has a target.
    RColor* newSolidColorSource(const uint8_t (&rgba)[4], const DrawTransform* transform, int32_t* order);
    // A text colour for glyph drawing (the sub-pixel or grey glyph kind),
    // numbered from the counter (which is incremented) and pushed at the
    // head of the node's colour list; opaque green until its drawer fills
    // it in.
    RColor* newTextColor(int32_t* order, bool lcd);
    // A copy of source bound to the node's render state, numbered from the
    // counter (which is incremented) and pushed at the head of the node's
    // colour list; set up for painting unless deferSetUp.
    RColor* cloneColorSource(const RColor* source, bool deferSetUp, int32_t* order);

    // ---- Render traversal
    // Draws the node and its subtree into the render state: parentTransform
    // is the parent's, clipColour the software clip colour in force (or
    // none), deviceContext where device text may draw (none here), scale9
    // the inherited 9-slice record. layoutOnly walks without drawing own
    // content (only the blend layers' bookkeeping runs). The walk keeps its
    // own stack: every level of a tree is drawn, however deep.
    void render(DisplayRenderState* state, const DrawTransform& parentTransform, RColor* clipColour,
                void* deviceContext, const Scale9Record* scale9, bool layoutOnly);
    // Draws the node's own content and its subtree under transform (the
    // node's composed one) with no look at its own surface: a cached
    // image's content drawn into the image.
    void renderContent(DisplayRenderState* state, const DrawTransform& transform, void* deviceContext);
    // Draws the node's 3D children, each projected (its own 3D children
    // after it), under transform: the images of a node drawn as one image
    // projected into its stage image.
    void render3DChildren(DisplayRenderState* state, const DrawTransform& transform, void* deviceContext);
    // The node moved or changed: the area its image was last shown in and
    // the area the image will cover under the parent's matrix (the
    // subtree's bounds grown by the filters' reach) are added to the render
    // record's changed areas.
    void invalidateSurfaceImage(const MATRIX& parentMatrix);
    // After a change under the node: while the surface pass keeps its image
    // where it is the changed nodes' own areas are all the target needs
    // drawn again; else (or with filters, whose reach spreads a change) as
    // invalidateSurfaceImage.
    void invalidateSurfaceImageUnder(const MATRIX& parentMatrix);
    // A node with a scroll rectangle shows its subtree scrolled: the
    // content's matrix (render units, composed) moves by the scroll position
    // mapped through the matrix's linear part, snapped to whole pixels of
    // unit render units. False (matrix unchanged) without a scroll rectangle.
    bool applyScrollOffset(MATRIX* composed, int32_t unit) const;
    // That move alone (render units, the matrix's content moving by minus
    // it); false without a scroll rectangle.
    bool scrollShift(const MATRIX& composed, int32_t unit, SPOINT* out) const;
    // The scroll rectangle's area in the node's space, (0, 0, width,
    // height) in twips; false without a scroll rectangle.
    bool scrollClipRect(SRECT* out) const;
    // The sum of the shifts into the cached images of the ancestors being
    // drawn (render units; (0, 0) outside any).
    void drawingImageShift(SPOINT* out) const;
    // Whether a point (render units) falls inside the scroll rectangle under
    // the composed (unscrolled) matrix; true without a scroll rectangle.
    bool scrollClipAdmits(const MATRIX& composed, const SPOINT& point);
    // Queues the scroll rectangle under the composed (unscrolled) transform
    // as a clip colour gated by the caller's clip, which it replaces.
    void renderScrollClip(DisplayRenderState* state, const MATRIX& composed, RColor** clipColour);
    // This node is a clip layer under its container's transform: draws it
    // as a mask and the following siblings up to its clip depth through it.
    // Answers the sibling the container's walk continues with (null at the
    // end).
    SObject* renderClipLayer(DisplayRenderState* state, const DrawTransform& transform, RColor* clipColour,
                             void* deviceContext, bool layoutOnly);
    // A script mask's parent transform for drawing it over masked: the
    // mask's own transform above it, moved by the two nodes' cached
    // surface offsets.
    static void maskParentTransform(SObject* masked, SObject* maskNode, DrawTransform* out);
    // Draws maskNode's subtree as the clip of masked (fills only) and makes
    // its clip colour the caller's. transform: the mask's parent transform,
    // or null to take it relative to masked.
    static void renderScriptMask(SObject* masked, DisplayRenderState* state, SObject* maskNode, RColor** clipColour,
                                 const DrawTransform* transform);
    // Draws the subtree's fills (strokes left out) into the clip colour.
    void drawMaskSubtree(DisplayRenderState* state, const DrawTransform& transform, RColor* clipColour);
    // The render record, made through the player when the node has none.
    SubDisp* getOrCreateSurface();

    // ---- Hit testing (points in render units)
    // Whether the point falls on the node's painted area under its composed
    // transform t (its fills by their rules). With a probe, a miss offers
    // the nearest edge end to it.
    bool hitTestPoint(const DrawTransform& t, const SPOINT& point, DistanceProbe* probe);
    // The clip-layer test under the parent's transform: with returnSelf the
    // node when the point is inside (its subtree's fills wind non-zero),
    // else none; without, the sibling testing continues at (the first
    // masked one when inside, else the first past the masked range).
    SObject* hitTestClipLayer(const DrawTransform& parentTransform, const SPOINT& point, bool returnSelf,
                              int32_t* winding);
    // The front-most node of the subtree whose shape holds the point (into
    // *result); every node hit is appended to collected when given, and its
    // script object stored in the script array under index *count (which
    // grows) when an array, a count and its owner are given. A 3D node of
    // the subtree takes the point again from devicePoint (the point in the
    // target's render units; point itself when none is given).
    void hitTestCollect(SObject** result, const DrawTransform& parentTransform, const SPOINT& point,
                        NearestHit* nearest, bool ignoreVisibility, bool asMask, std::vector<SObject*>* collected,
                        tolvane::ScriptObject* array = nullptr, int32_t* count = nullptr,
                        tolvane::ScriptObject* owner = nullptr, const SPOINT* devicePoint = nullptr);
    // The interactive target under the point (into *result): sprites in
    // button mode and sprites whose children the script keeps from the
    // pointer take it as a whole; mouseEnabled false leaves a node out.
    void findMouseTarget(SObject** result, const DrawTransform& parentTransform, const SPOINT& point,
                         NearestHit* nearest, bool asMask, bool forMouse);

    // ---- Fields in order
    WriteBarrier<SObjectExtension*> extension;
    WriteBarrier<SObject*> parent;
    WriteBarrier<SObject*> nextSibling;
    WriteBarrier<SObject*> firstChild;
    RCScriptAtom name;
    SCharacter* character = nullptr;
    int32_t kind = 0;
    int32_t depth = 0;
    uint32_t flags = 0;
    WriteBarrier<ScriptThread*> thread;
    // The indexed child array (getChildArray).
    WriteBarrier<ChildArray*> childArray;
    SubDisp* renderRecord = nullptr;
    MATRIX matrix{};
    int32_t childCount = 0;
    // The edges the node was last drawn with (linked through next).
    REdge* edgeCache = nullptr;
    // The colour sources the edges name (linked through next, newest first).
    RColor* colorSourceCache = nullptr;
    double rotationDegrees = 0;
    int32_t xAxisAngle = 0;
    int32_t yAxisAngle = 0;
    double xScalePercent = 0;
    double yScalePercent = 0;
    // A counted display object, or a Krgc::GCWeakRef under WeakScriptObject.
    uintptr_t scriptObject = 0;
    SRECT deviceBounds{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};

private:
    // The render traversal's walk (NodeRender.cpp).
    class RenderWalk;
    // The remembered last child and, on that child, the node that remembers
    // it: each side clears the other when it is destroyed first, so the
    // hint never names a freed node. Not collector references.
    SObject* m_lastChildHint = nullptr;
    SObject* m_hintOwner = nullptr;
    void setLastChildHint(SObject* child);
    // The private record, made first when the node is on the default one.
    SObjectExtension* writableExtension();
    // The player that owns the node (null during teardown).
    DisplayPlayer* player() const;
    // Releases everything the node holds and every record that names it.
    void destroy();
    // Releases what a private record holds and frees it.
    void freeExtension();
    // ---- Drawing by type
    // The list that hosts the node's shape readers: its cached surface's,
    // else the player's main list.
    DisplayList* drawingList() const;
    // A shape's or a morph shape's records through a shape reader: the
    // walks in software, the cached shape list on the GPU.
    void drawRecords(const DrawTransform& drawTransform, Scale9Record* scale9, bool edgesOnly, bool asMask,
                     IGPURenderInterface* renderInterface, bool morph);
    // The character's cached GPU shape list (built on first need) drawn on
    // the render interface; false when the build failed.
    bool drawShapeList(ShapeParser& parser, const DrawTransform& drawTransform, Scale9Record* scale9,
                       IGPURenderInterface* renderInterface, bool morph);
    void drawBitmapNode(const DrawTransform& drawTransform, bool edgesOnly);
    void drawVideoNode(const DrawTransform& drawTransform, bool edgesOnly);

public:
    // A bitmap node's pixels copied straight onto the render state's
    // software target (its placement a whole-pixel move of one bitmap pixel
    // a device pixel, no colour transform, clip colour, blend layer or mask
    // role), what the rasteriser had queued painted first. 1: the node is
    // done (copied, or nothing of it lies in the clip or has pixels); 0: it
    // is drawn the ordinary way.
    int32_t drawBitmapDirect(DisplayRenderState* state, const DrawTransform& transform, const RColor* clipColour);
    // A bitmap's matrix into render units at f units a pixel with its
    // translation moved onto whole device pixels as the snapping mode asks
    // (always, or automatically at unit scale); true when the matrix is unit
    // scale (positive scales of one device pixel a bitmap pixel, no turn).
    static bool snapBitmapMatrix(MATRIX* m, int32_t f, uint8_t snapping);

private:
    // A static text's glyphs as edges of their fonts' glyph shapes, with the
    // highlight of selected glyphs behind them (software drawing).
    void drawStaticText(const DrawTransform& drawTransform, bool edgesOnly);
    // The node's drawing-API recorder: replayed into edges in software.
    void drawDynamicShape(const DrawTransform& drawTransform, bool edgesOnly, bool asMask,
                          IGPURenderInterface* renderInterface, const Scale9Record* scale9);

public:
    // The recorder's cached GPU shape list for the render interface's
    // situation (ordinary or stencil mask), built on first need and
    // registered with the interface's GPU cache, drawn under the transform.
    void drawDynamicShapeGpu(ShapeDrawer* drawer, IGPURenderInterface* renderInterface,
                             const DrawTransform& drawTransform, const Scale9Record* scale9);
};

// The player that owns a collected object (null when none is registered), and
// the render interface of its main display list (null in software mode and
// until the player has a display context).
DisplayPlayer* corePlayerOfGCObject(const void* object);
IGPURenderInterface* corePlayerRenderInterfaceOf(const void* object);
