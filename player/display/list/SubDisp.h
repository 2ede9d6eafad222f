// The surfaces a display list draws into, with their dirty regions.
//
// VanillaRC::RCObject is a plain reference-counted base (no collector): the
// holder that drops the count to zero deletes the object.
//
// SubDisp is the drawing surface of a display list (its main surface) or of a
// cached node: it names its list and player, keeps its render target and the
// up to four rectangles that changed since the last screen update, in render
// units (device pixels times the oversampling factor n).
//
// coreplayer::Surface is the counted surface object that display lists and
// cached nodes hold; the cached-surface attributes (mode word, filters,
// matrices) are kept by the surface code above the display list.
#pragma once

#include "player/foundation/geometry/SRECT.h"

#include "player/foundation/geometry/ColorTransform.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SPOINT.h"
#include "render/software/Surface3D.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class Canvas;
class IGPURenderInterface;
class SurfaceFilterList;
struct FilterScale;
class SObject;
class DisplayList;
class DisplayPlayer;
class RColor;
class SBitmapCore;
class RasterPlayerServices;
struct DrawTransform;
struct DisplayRenderState;
struct FilterContext;
struct REdge;
struct RBlendStack;
struct RRaster;
struct SurfaceImageDraw;

namespace VanillaRC {

class RCObject {
public:
    RCObject() = default;
    virtual ~RCObject() = default;
    RCObject(const RCObject&) = delete;
    RCObject& operator=(const RCObject&) = delete;

    void addRef() { ++m_refCount; }
    // Drops one count; the last one deletes the object.
    void release()
    {
        if (--m_refCount == 0)
            delete this;
    }
    uint32_t refCount() const { return m_refCount; }

private:
    uint32_t m_refCount = 0;
};

}  // namespace VanillaRC

class SubDisp : public VanillaRC::RCObject {
public:
    // At most this many rectangles are recorded.
    static constexpr int kMaxDirtyRects = 4;
    // The pixel format code of a surface without a target.
    static constexpr int32_t kNoPixelFormat = 9;
    // The area of a surface whose target is missing or invalid, in pixels.
    static constexpr int32_t kDefaultSide = 2000;

    SubDisp(DisplayList* list, DisplayPlayer* player);
    ~SubDisp() override;

    // Attaches a render target (borrowed from the display context): its
    // pixel format, the bounds of its area, tracking on and the whole area
    // recorded as changed.
    void setTarget(Canvas* target);
    // The bounds in render units of a target (2000 x 2000 pixels without a
    // valid one).
    void recomputeBounds();

    // Records a changed area (render units); grow adds two device pixels on
    // every side. Ignored while tracking is off or the scale is fixed, and
    // outside the bounds.
    void addDirtyRect(const SRECT& rect, bool grow);
    // One merge step over a rectangle list: the pair whose union wastes least
    // is merged when that saves area, or always when forced. True when two
    // were merged.
    static bool mergeStep(SRECT* rects, int32_t* areas, int32_t* count, bool forced);
    static int32_t area(const SRECT& r);

    // Fields in order.
    DisplayList* displayList = nullptr;
    DisplayPlayer* player = nullptr;
    // The oversampling factor of the surface's render state (1, or a power
    // of two): render units per device pixel.
    int32_t oversampling = 1;
    uint8_t targetBorrowed = 0;
    uint8_t trackingEnabled = 0;
    Canvas* target = nullptr;
    int32_t pixelFormat = kNoPixelFormat;
    SRECT bounds{0, 0, 0, 0};
    SRECT dirtyUnion{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
    int32_t dirtyCount = 0;
    int32_t dirtyAreas[kMaxDirtyRects] = {};
    SRECT dirtyRects[kMaxDirtyRects] = {};
    uint8_t changed = 1;
    uint8_t fixedScale = 0;
    // Set when a node drawn into the surface changed (the cached-surface pass
    // redraws it).
    uint8_t needsUpdate = 0;
    // Set while the surface stands in for a bitmap a subtree is drawn into:
    // the surfaces prepared for that draw mark nothing on it.
    uint8_t drawsIntoBitmap = 0;
};

namespace coreplayer {

// The caching a node asks for: the flag word, the scroll rectangle
// (twips) and the opaque background colour as the bytes blue, green, red
// and a fourth that stays 0. A fresh record is all zero but the blue byte,
// which is 0xFF.
struct SurfaceSettings {
    static constexpr uint32_t kCacheAsBitmap = 0x2;
    static constexpr uint32_t kOpaqueBackground = 0x4;
    static constexpr uint32_t kScrollRect = 0x8;
    static constexpr uint32_t kFilters = 0x10;
    static constexpr uint32_t k3D = 0x20;

    uint32_t flags = 0;
    int32_t scrollX = 0;
    int32_t scrollY = 0;
    int32_t scrollWidth = 0;
    int32_t scrollHeight = 0;
    uint8_t background[4] = {0xFF, 0, 0, 0};

    // The background as 0xRRGGBB.
    uint32_t backgroundColor() const
    {
        return static_cast<uint32_t>(background[0]) | static_cast<uint32_t>(background[1]) << 8 |
               static_cast<uint32_t>(background[2]) << 16;
    }
    // Keeps the low three bytes of a colour value.
    void setBackgroundColor(uint32_t rgb)
    {
        background[0] = static_cast<uint8_t>(rgb);
        background[1] = static_cast<uint8_t>(rgb >> 8);
        background[2] = static_cast<uint8_t>(rgb >> 16);
        background[3] = 0;
    }
    bool operator==(const SurfaceSettings& other) const = default;
};

// Any of these flags draws a node through its surface.
inline constexpr uint32_t SURFACE_ROOT_FLAGS = 0x3E;
// Only these make the surface keep a cached bitmap; a node with just an
// opaque background or a scroll rectangle is drawn directly with them.
inline constexpr uint32_t SURFACE_BITMAP_FLAGS = 0x32;

// A node of the subtree an image is drawn from: the device bounds it stood
// aside with while the image was drawn, whether it is drawn in this image
// itself (not inside the image of a surface root below it), and whether it
// is drawn again from the drawing kept from the image's last draw.
struct SurfaceImageNode {
    SObject* node;
    SRECT savedBounds;
    uint8_t direct;
    uint8_t hadDrawing;
};

// A node's cached surface: the settings it asks for (requested) and those
// of its last update (applied), its filter list and, in software, the
// pixels of the node's subtree drawn once and reused while nothing under
// the node changes (CachedSurfaceRender.cpp).
class Surface : public SubDisp, public Surface3DObject {
public:
    // The flag bits of the settings.
    static constexpr uint32_t kCacheAsBitmap = SurfaceSettings::kCacheAsBitmap;
    static constexpr uint32_t kOpaqueBackground = SurfaceSettings::kOpaqueBackground;
    // A scroll rectangle is set: the subtree is shown through the rectangle
    // (0, 0, scrollWidth, scrollHeight) of the node's space, with the
    // content at (scrollX, scrollY) at its top-left.
    static constexpr uint32_t kScrollRect = SurfaceSettings::kScrollRect;
    static constexpr uint32_t kFilters = SurfaceSettings::kFilters;
    static constexpr uint32_t k3D = SurfaceSettings::k3D;
    // The state bits.
    static constexpr uint32_t kGpuEngine = 0x1;
    static constexpr uint32_t kWasVisible = 0x4;
    static constexpr uint32_t kRefilter = 0x8;
    static constexpr uint32_t kHadFilters = 0x10;
    static constexpr uint32_t kForceRedraw = 0x20;
    static constexpr uint32_t kSizeWarned = 0x40;
    static constexpr uint32_t kBitmapLocked = 0x80;
    static constexpr uint32_t kFilteredLocked = 0x100;
    static constexpr uint32_t kProjected3D = 0x200;
    // The image's pixels moved (a scroll): its filters run again over all
    // of it at the next draw, not over the part drawn again.
    static constexpr uint32_t kFilterWhole = 0x400;
    // The largest side and area (pixels) of a surface's pixels; a node
    // whose cached image would be larger is drawn without its surface.
    static constexpr int32_t kMaxSide = 8191;
    static constexpr int64_t kMaxPixels = 16777215;

    // Both settings records take a copy of initial when it is given.
    Surface(DisplayList* list, DisplayPlayer* player, const SurfaceSettings* initial = nullptr);
    ~Surface() override;

    // True when the node has a surface whose requested flags ask for one and
    // the node is not a clipping layer; wasSurfaceRoot asks the same of the
    // applied settings.
    static bool isSurfaceRoot(const SObject* node);
    static bool wasSurfaceRoot(const SObject* node);

    // Replaces the filter list by a copy of filters (null or empty: none).
    void setFilters(const SurfaceFilterList* list);
    bool hasFilters() const { return filters != nullptr; }
    // Forgets the drawn pixels (the next render draws them again).
    void dropPixels();

    // The settings as the script and the placements last set them, and as
    // of the last update.
    SurfaceSettings requested;
    SurfaceSettings applied;
    // Set when requested changed since the last update.
    uint8_t settingsChanged = 0;
    uint32_t state = 0;
    // The opaque colour as ARGB with alpha 0xFF.
    uint32_t opaqueColor() const { return 0xFF000000u | requested.backgroundColor(); }
    // The settings a placement carries from one surface to another.
    bool sameSettings(const Surface& other) const { return requested == other.requested; }
    void copySettings(const Surface& other) { requested = other.requested; }
    bool hasScrollRect() const { return (requested.flags & kScrollRect) != 0; }
    // The scroll clip's colour and its edges (room for the rectangle's four
    // sides, made once), kept from one render of the node to the next: the
    // rasteriser reads them until its pass ends.
    RColor* scrollClipColour = nullptr;
    REdge* scrollClipEdges = nullptr;
    // The chain of the clip's edges in that room as last built (null for
    // none: an empty rectangle).
    REdge* scrollClipEdgeList = nullptr;
    // Gives the scroll clip's colour and edges back.
    void releaseScrollClip();
    // The image drawn through the rasteriser (under a clip, in a blend
    // layer): the bitmap view of the image, the fill colour and the quad's
    // edges (room for four, made once), kept until the next composite (the
    // rasteriser reads them until its pass ends); released with the surface.
    SBitmapCore* bitmapSource = nullptr;
    RColor* quadColour = nullptr;
    REdge* quadEdges = nullptr;
    void releaseQuad();
    // The image at (left, top) (pixels) queued on the render state's
    // rasteriser as a rectangle filled with it, one image pixel a device
    // pixel, under the clip colour and in the blend layers open above and
    // of the node's own; answers the pixels it covers inside the clip.
    int64_t drawBitmapQuad(const SObject* node, DisplayRenderState* state, Canvas* image, int32_t left, int32_t top,
                           const DrawTransform& transform, RColor* clipColour);
    // ---- Drawing the image (CachedSurfaceRender.cpp). The render traversal
    // asks imageUse how node (the surface's owner) is drawn; Redraw starts
    // with render, which answers the drawing the traversal draws the subtree
    // into (with its own stack) and ends with finishRender; the image is then
    // (and with Reuse at once) composited by drawCached.
    // How node is drawn under transform (software only): not through its
    // image (no caching flag, a 3D transform, a clip layer, a render
    // interface, a target the image cannot be composited on), through the
    // image as it is (nothing under the node changed, its matrix changed at
    // most by translation), or through an image drawn again.
    enum class ImageUse : uint8_t { None, Reuse, Redraw };
    ImageUse imageUse(SObject* node, DisplayRenderState* state, const DrawTransform& transform, RColor* clipColour);
    // The image drawn again: whole (its pixels dropped first) or, while the
    // kept image still fits, only the dirty part into the kept pixels. Null
    // when there is nothing to draw (*fits true: the subtree is empty, or
    // every change lies outside the image) or the image would exceed the
    // size limit (*fits false: the node is drawn the ordinary way).
    std::unique_ptr<SurfaceImageDraw> render(SObject* node, DisplayRenderState* state,
                                             const DrawTransform& parentTransform, const DrawTransform& transform,
                                             bool* fits);
    // The subtree is drawn into draw: the filters run (over the redrawn part
    // alone for one local filter) and the surface keeps the image, drawn
    // under transform.
    void finishRender(SObject* node, SurfaceImageDraw& draw, const DrawTransform& transform);
    // The shown image composited into the render state's target under
    // transform: copied pixel for pixel when canBlitDirect holds, else drawn
    // through the rasteriser (drawBitmapQuad). True: the node counts as drawn.
    bool drawCached(SObject* node, DisplayRenderState* state, const DrawTransform& transform, RColor* clipColour);
    // ---- Bitmap masks. A cached node whose script mask is itself a cached
    // surface root (neither with an opaque background) is masked by the
    // alpha of the mask's image, not clipped by its fills: the mask's image
    // is brought up to date first (renderMaskImage, not composited), and
    // drawCached composites the node's image multiplied by it.
    // The mask's surface when maskNode masks node that way, else null.
    static Surface* bitmapMaskFor(const SObject* node, const SObject* maskNode);
    // The mask's image drawn again where needed for the masked node's pass
    // (state); false when it has none to show (the mask clips instead).
    static bool renderMaskImage(SObject* masked, DisplayRenderState* state, SObject* maskNode);
    // The mask node (a surface root) walked as a node of its own, placed as
    // a clipping mask of masked is, with its surface's imageOnly set: its
    // image drawn (layoutOnly: the walk before a GPU frame) and placed, not
    // composited.
    static void walkMaskForImage(SObject* masked, DisplayRenderState* state, SObject* maskNode,
                                 void* deviceContext, bool layoutOnly);
    // Copies image (its top-left at (left, top) device pixels) into out,
    // multiplied by the alpha of mask's shown image where it lies (at
    // maskLeft, maskTop); transparent outside the mask's image.
    static void applyMaskAlpha(const Canvas* image, int32_t left, int32_t top, const Surface& mask, int32_t maskLeft,
                               int32_t maskTop, std::vector<uint32_t>* out);

    // ---- The image drawn on the GPU (SurfaceGpuRender.cpp)
    // What a render of the image through the renderer draws with: the
    // node's content drawn into the current target (rect: the canvas pixels
    // being drawn), the content matrix turned or skewed, and the mask: a
    // vector mask drawn into the stencil, or a bitmap mask's surface (inside:
    // the mask lies in the node's own subtree, so the image's origin counts
    // as 0).
    struct GpuRenderPass {
        IGPURenderInterface* gpu = nullptr;
        std::function<void(const SRECT& rect)> drawContent;
        bool rotated = false;
        std::function<void()> drawVectorMask;
        Surface* bitmapMask = nullptr;
        bool maskInside = false;
    };
    // Each dirty rectangle of the unfiltered canvas drawn as the renderer's
    // target: cleared (transparent, or to the opaque colour with alpha 0xFF),
    // the scroll clip or mask put into the stencil, the content drawn, a
    // bitmap mask's alpha multiplied in, the target ended; then the filters
    // into the filtered canvas. A target the renderer refuses sets
    // renderFailed and answers false (the node is not composited); a
    // pending scroll draws the whole image again.
    bool renderDirtyRectsGPU(const GpuRenderPass& pass);
    // The image composited into the renderer's current target within
    // clipRect (target pixels; targetFactor drawing units a pixel): the
    // part of the unfiltered canvas inside the clip blitted at the image's
    // place, or with texturePath the whole canvas drawn as a texture there
    // at scale. False when nothing was drawn.
    // blendMode: the mode it is composited in (0: the renderer's own).
    bool compositeIntoGPU(IGPURenderInterface* gpu, const SRECT& clipRect, int32_t targetFactor, float scale,
                          bool texturePath, const ColorTransform* colorTransform = nullptr, uint8_t blendMode = 0);
    // The canvas the GPU frame shows (the filtered one for a node with
    // filters) and its place on the target (pixels, targetFactor drawing
    // units a pixel); null when it has none.
    Canvas* gpuShownImage(SRECT* placed, int32_t targetFactor) const;
    // Whether node's image can be composited on the GPU under transform in
    // its blend mode and the blend layers above it, and the mode it is
    // composited in (*mode, when given).
    static bool gpuCompositeBlendMode(const SObject* node, const DrawTransform& transform, uint8_t* mode);
    // ---- The live frame on the GPU. The images are drawn before the
    // frame (the render driver's layout walk over the target, which has no
    // target bound yet): renderOnGpu draws the dirty part of the node's
    // image into its GPU canvas; the frame's traversal then only composites
    // the image (drawCachedOnGpu) while it is current, and draws the node
    // directly when it is not.
    // The render interface the node is drawn with (none in software, and
    // none in a list that always draws in software).
    static IGPURenderInterface* gpuInterfaceOf(const SObject* node);
    // Whether node is drawn through a GPU image under transform: a flat
    // cached image whose filters all run on the GPU and whose blend mode
    // the composite can take, with no 9-slice grid, no turned opaque
    // background or scroll rectangle, not drawn into an image above it.
    bool usesGpuImage(const SObject* node, const DrawTransform& transform) const;
    // Whether the GPU image holds the subtree as the node is now placed
    // (f render units a pixel): nothing left to draw into it.
    bool gpuImageCurrent(const DrawTransform& transform, int32_t f) const;
    // The image's canvas made (once, while its size holds) and its dirty
    // part drawn: the subtree under transform moved into the image, through
    // the render interface. False when the node is not drawn through a GPU
    // image this frame.
    bool renderOnGpu(SObject* node, DisplayRenderState* state, const DrawTransform& transform, void* deviceContext);
    // The current image composited into the renderer's target within the
    // pass's clip under the transform's colour transform.
    bool drawCachedOnGpu(SObject* node, DisplayRenderState* state, const DrawTransform& transform);
    // The image drawn before the frame (the layout walk's call): renderOnGpu,
    // and for a node masked by a bitmap mask (bitmapMaskFor) the mask's
    // image drawn into its own GPU canvas first and the masked composite
    // made from both afterwards.
    void prepareOnGpu(SObject* node, DisplayRenderState* state, const DrawTransform& transform,
                      void* deviceContext);
    // Whether the GPU image holds what the last render drew, wherever the
    // node is placed: both canvases there, nothing failed or left to draw.
    bool gpuImageReady() const;
    // ---- Bitmap masks on the GPU frame. The node's image stays unmasked
    // (a later partial redraw draws over it); before the frame a canvas of
    // the shown image's size is made holding the shown image multiplied by
    // the alpha of the mask's shown image where they overlap (transparent
    // elsewhere), and the frame composites that canvas in the image's
    // place. It is made again only when either image was drawn again or
    // either moved on the target.
    // The mask's image drawn into its own GPU canvas under the masked
    // node's pass, as the mask is placed for a clipping mask; false when
    // it has no image to show.
    static bool renderMaskImageOnGpu(SObject* masked, DisplayRenderState* state, SObject* maskNode,
                                     void* deviceContext);
    // The masked composite made (or kept) from this image and mask's;
    // false (none is current) when either image is not ready or the
    // renderer refuses the canvas.
    bool makeMaskedGpuImage(IGPURenderInterface* gpu, const Surface& mask);
    // Whether the masked composite holds this image under mask's as both
    // now are.
    bool maskedGpuImageCurrent(const Surface& mask) const;
    Canvas* maskedGpuImage = nullptr;
    // What the composite was made from: the two images' draw serials and
    // places on the target (pixels); a zero mask serial for none current.
    uint64_t maskedGpuImageSerial = 0;
    uint64_t maskedGpuMaskSerial = 0;
    SRECT maskedGpuPlaced{};
    SRECT maskedGpuMaskPlaced{};
    // Set anew (unique in the process) each time renderOnGpu draws into the
    // image: what was made from the image compares it.
    uint64_t gpuImageSerial = 0;
    // The filters' source on the GPU: the unfiltered image with its rows
    // turned over (the renderer's filter passes count rows bottom-up), kept
    // for the next run while the image's size holds.
    Canvas* filterSource = nullptr;
    // The canvas made for the image (kept while its size holds) and its
    // dirty list set to all of it, at f render units a pixel; false (the
    // pixels dropped) when the renderer has none.
    bool startWholeGpuImage(SObject* node, SubDisp* record, bool rotated, int32_t f, bool withFilters = false);
    // transform moved so that the image's top-left is the origin, without
    // its colour transform (the composite's).
    void contentInGpuImage(const DrawTransform& transform, DrawTransform* out) const;
    // A transparent rectangle (rect times scale) drawn into the current
    // target.
    static void clearGPURect(IGPURenderInterface* gpu, int32_t scale, const SRECT& rect);
    // The image (current target) multiplied by the alpha of mask's image
    // where they overlap, cleared outside.
    void applyMaskAlphaGPU(IGPURenderInterface* gpu, const Surface& mask, bool inside);
    // The overlap of mask's image with this image (this image's pixels),
    // and the mask image's area there; false when they do not overlap or
    // the mask has no image.
    bool maskRectsIn(const Surface& mask, bool inside, SRECT* overlap, SRECT* maskArea) const;
    // Set for the node's next drawCached: the mask's surface it is masked by.
    Surface* frameMask = nullptr;
    // Set for the node's next drawCached: the clip colour of a script mask
    // that is one solid rectangle on whole pixels, and that rectangle
    // (device pixels). Inside it the clip lets everything through and
    // outside nothing, so the image is copied within it instead of being
    // painted through the clip.
    RColor* rectangleMaskClip = nullptr;
    SRECT rectangleMaskPixels{};
    // Notes the mask maskNode just queued as clip (whose clip colour had no
    // clip above it) when it is such a rectangle, else forgets any.
    void noteRectangleMask(const SObject* maskNode, const RRaster* r, RColor* clip);
    // The images copied within a rectangle mask.
    uint32_t rectangleMaskCopies = 0;
    // While set, drawCached places the image (shownAt) without compositing,
    // and on the GPU the image is drawn into its own canvas even inside an
    // image above (a mask drawn for its image).
    uint8_t imageOnly = 0;
    uint8_t hasShownAt = 0;
    SPOINT shownAt{0, 0};
    // The masked copy last composited (the rasteriser may read it until its
    // pass ends).
    Canvas* maskedImage = nullptr;
    // The node drawn without its image (none can be used): the image goes,
    // the scroll rectangle clips the subtree (placed by unscrolled, the
    // node's matrix before the scroll), and an opaque background is queued
    // under it (fillBackground). *clipColour becomes the scroll clip.
    void drawDirect(SObject* node, DisplayRenderState* state, const MATRIX& parentMatrix, const MATRIX& unscrolled,
                    RColor** clipColour);
    // The opaque colour queued on the state's rasteriser over the subtree's
    // bounds under parentMatrix, under clipColour. Its colour and edges
    // (room for four, made once) are kept until the next fill (the
    // rasteriser reads them until its pass ends).
    void fillBackground(SObject* node, DisplayRenderState* state, const MATRIX& parentMatrix, RColor* clipColour);
    RColor* backgroundColour = nullptr;
    REdge* backgroundEdges = nullptr;
    // Whether the shown image can be copied onto the state's target: no clip
    // colour (mask, clip layer, scroll clip above), no blend layer, and a
    // target format the image's pixels go onto as they are.
    bool canBlitDirect(const SObject* node, const DisplayRenderState* state, const DrawTransform& transform,
                       const RColor* clipColour) const;
    // An image's pixels (the shown one, or its masked copy), its top-left at
    // (left, top) device pixels,
    // source over onto target's canvas within its pixel clip (a 16-bit image
    // copied); what target had queued is painted first. Answers the target
    // pixels covered.
    // within (device pixels, or none) narrows the pixel clip.
    int64_t compositeInto(RRaster* target, Canvas* image, int32_t left, int32_t top, const ColorTransform& cx,
                          const SRECT* within = nullptr);
    // Every surface of node's subtree has its canvases touched in the bitmap
    // cache (most recently used).
    static void touchCacheItems(SObject* node);
    // A node drawn under its cached matrix has its whole image drawn again
    // at the next update (made at another device scale, or its matrix set
    // anew); false, changing nothing, for a node without such an image.
    static bool redrawUnderCachedMatrix(SObject* node);
    // The pre-render of a node of the display list's pre-render list: a
    // node under a cached matrix (whose mask, when it has one, is itself or
    // an ancestor) has its bounds and surface brought up to date under
    // parent (its parent's transform in the list's root space) and its
    // image drawn into its canvas, not shown; the frame's traversal then
    // composites the image drawn. Nothing for any other node, for an image
    // the surface pass finds unusable (the traversal draws the node
    // directly) or inside an image being drawn.
    static void drawRectOfDescendants(SObject* node, DisplayRenderState* state, const DrawTransform& parent);
    // Images the pre-render drew.
    uint32_t preRenders = 0;
    // The one filter run again over the part of the image drawn again
    // (pixels: the image, rowPixels apart, whole: its extent, grown: the
    // filtered image's area in the image's space, redrawn: the part); false
    // when a canvas
    // cannot be had or the filter fails.
    bool applyFilterToDirtyRects(const uint32_t* pixels, int32_t rowPixels, const SRECT& whole, const SRECT& grown,
                                 const SRECT& redrawn, const FilterContext& context);
    // Filter passes over the whole image and over a part drawn again.
    uint32_t fullFilterPasses = 0;
    uint32_t incrementalFilterPasses = 0;
    // Owned: a copy of the node's list (null when it has none).
    SurfaceFilterList* filters = nullptr;
    // The node's 3D record while it carries a 3D transform (owned; made by
    // enable3D, destroyed with the surface).
    Surface3D* surface3D = nullptr;

    // ---- 3D (Surface3DNodes.cpp)
    // Gives node a 3D surface (nothing when it has one): its cached surface
    // and Surface3D made when missing, the 3D flags requested, its 2D
    // matrix moved into the record's matrix and reset to the identity.
    // Answers the record (null when the node can have no surface).
    static Surface3D* enable3D(SObject* node);
    // The node's 3D record when SObject::has3DTransform holds, else null.
    static Surface3D* surface3DOf(const SObject* node);
    // Makes the node flat again: the 3D record goes, the record's matrix
    // (its 2D part) goes back to the node, the 3D flag is cleared.
    static void disable3D(SObject* node);
    // After a matrix or child-order change at node: a 2D node between a 3D
    // ancestor and a 3D descendant gets 3D (walking down from node), and,
    // with a stop node and a 3D node, every 2D ancestor strictly below stop.
    // Both walks keep their own stacks.
    static void refresh3DSurfaces(SObject* node, SObject* stop);
    // The device pixels the node's subtree (its 3D descendants left out)
    // covers under parentMatrix at f units a pixel.
    static SRECT flatContentPixels(SObject* node, const MATRIX& parentMatrix, int32_t f);
    // Sizes and places the flat image of a surface the flat surface pass
    // does not prepare (a 3D node's, drawn in its own space) from the
    // subtree's pixel cover under parentMatrix, at f units a pixel.
    void placeFlatImage(SObject* node, const MATRIX& parentMatrix, int32_t f);
    // Sizes and places the image (and its filtered image) over content,
    // device pixels at f units a pixel.
    void placeImagePixels(const SRECT& content, int32_t f);
    // The stage a projection owned by node covers (twips): the frame of the
    // movie that placed it, else its parent's, else 500 x 500 pixels.
    static SRECT projectionStage(const SObject* node);
    // ---- Projected drawing (Surface3DDraw.cpp)
    // Before a frame draws: each 3D node of the list's tree gets its
    // projection, its node-to-projection matrix and its projected bounds;
    // the target is told the old and new bounds of those that moved or
    // changed. The walk follows the node links (no stack).
    static void project3DNodes(DisplayList* list);
    // The same for the 3D nodes of top's subtree (at f render units a
    // pixel; the target told of the areas that changed, when given);
    // answers the device bounds of top's image when top is 3D (its whole
    // stage image for one drawn as one image, else the union of its and its
    // 3D descendants' projections). *gpuImagesStale (when given) is set when
    // a projected node's GPU image is not current.
    static SRECT projectSubtree3D(SObject* top, int32_t f, SubDisp* target, std::vector<Viewport3D*>* refreshed,
                                  bool* gpuImagesStale = nullptr);
    // The bounds pass of one 3D node (at f render units a pixel): its
    // projection (brought up to date once a pass: the viewports already
    // refreshed are listed), its node-to-projection matrix (its parent's
    // after its own under a 3D parent of the same projection, else the
    // whole chain), and the device bounds of its projected image, which it
    // answers (empty when nothing projects); the node's canvases are kept
    // from the bitmap cache while projected.
    // flatPixels (optional): the device pixels of the node's flat content
    // in its own space.
    static SRECT computeBounds3D(SObject* node, int32_t f, std::vector<Viewport3D*>* refreshed,
                                 SRECT* flatPixels = nullptr);
    // Whether the node is drawn by a 3D ancestor's pass (the ancestor's
    // image is being drawn): it is projected after that image, not into it.
    static bool inside3DImage(const SObject* node);
    // The flat image of the node's subtree drawn again when anything under
    // it changed (whole, in the node's own space at one image pixel a
    // pixel); null when the kept image is shown as it is or there is
    // nothing to draw (*drawable false: nothing shows this frame).
    std::unique_ptr<SurfaceImageDraw> render3D(SObject* node, DisplayRenderState* state, const DrawTransform& transform,
                                               bool* drawable);
    // The image drawn through its projection as a perspective-mapped
    // quadrilateral under the colour transform and clip; false when nothing
    // was drawn (no image, no projection, non-finite or empty bounds).
    bool drawProjected(SObject* node, DisplayRenderState* state, const DrawTransform& transform, RColor* clipColour);
    // Projected images drawn, in all.
    uint32_t projectedDraws = 0;

    // ---- A 3D node drawn as one flat image (Surface3DStage.cpp)
    // A 3D node with a 3D child that has filters or a blend mode of its own
    // is drawn as one image in the space of its target: its own content is
    // drawn flat in its own space (the content image), projected into the
    // target-space image (the stage image: the surface's own canvases), its
    // 3D descendants are projected into it after, and the stage image is
    // filtered and composited as a flat cached image is, blend mode and
    // colour transform included.
    // Whether the node has a 3D child and filters or a blend mode that needs
    // a layer: its subtree is then drawn as one flat image.
    static bool drawsAsOneImage(const SObject* node);
    // The stage image sized and placed for this frame (the union of the
    // projected bounds, moved into the image being drawn around it, grown by
    // the filters) and opened for drawing; null when the kept one is shown
    // as it is or nothing shows (*drawable false).
    std::unique_ptr<SurfaceImageDraw> renderStage3D(SObject* node, DisplayRenderState* state,
                                                    const DrawTransform& transform, bool* drawable);
    // The content image's area at f render units a pixel (its pixels in
    // the node's own space) and its flat drawing matrix; false, with the
    // content image let go, when there is none or it is too large to hold.
    bool contentArea3D(SObject* node, int32_t f, MATRIX* flat, SRECT* content);
    // The content image opened for drawing inside the open stage image
    // (stageState: its pass's state); null when the kept one still holds the
    // content, or there is none.
    std::unique_ptr<SurfaceImageDraw> renderContent3D(SObject* node, DisplayRenderState* stageState);
    // The content image's pass ended: the stage image is drawn into again.
    void finishContent3D(SurfaceImageDraw& draw);
    // The content image projected into the open stage image.
    bool projectContent3D(SObject* node, DisplayRenderState* stageState);
    // The content image (owned; none when the node has no content of its
    // own), its top-left in pixels of the node's own space, its size.
    Canvas* contentImage = nullptr;
    SPOINT contentOrigin{0, 0};
    int32_t contentWidth = 0;
    int32_t contentHeight = 0;
    // Set while the content image is drawn: 3D descendants are left out of
    // it (they are projected into the stage image after).
    uint8_t drawingContent = 0;
    // The content image holds the node's content as it is now.
    uint8_t contentCurrent = 0;
    // Set by the frame's 3D pass when the node or something projected under
    // it moved or changed: the stage image is drawn again.
    uint8_t stageStale = 0;
    // Set by the 3D pass: the node or something projected under it moved or
    // changed since the last pass.
    uint8_t stageChanged = 0;
    // The device bounds (render units) of the node's projection and its 3D
    // descendants' (the frame's 3D pass unites them), and the stage image's
    // place (pixels of the space it was drawn in) when last drawn.
    SRECT stageBounds{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
    SRECT stagePlace{0, 0, 0, 0};
    // The stage pass's shift (render units), kept while the content image
    // is drawn inside it.
    SPOINT stageShift{0, 0};
    // While the stage image is drawn: the shift into the images drawn
    // around it (render units).
    SPOINT stageShiftAbove{0, 0};
    // The image passes draw with rasterisers of their own (none takes the
    // list's kept pass while another image of the node is open).
    uint8_t ownImagePasses = 0;
    // The frame's 3D pass found the image usable: its size is one the
    // player takes, and a projected image has bounds to draw in.
    uint8_t usable3D = 1;
    // The 3D pass warned of a refused size; cleared once the image is
    // usable again.
    uint8_t sizeWarned3D = 0;
    // The 3D pass's usability step for the node (flatPixels: its flat
    // content in its own space): the target followed (a new target draws
    // the image again), the image's size checked (warning 98 once while the
    // player refuses it), and a projected image without bounds or filters
    // left unused. prepareStage3D adds the check of the stage image of a
    // node drawn as one image (pixels: its area before the filters).
    void prepare3D(SObject* node, const SRECT& flatPixels);
    void prepareStage3D(SObject* node, const SRECT& pixels);
    // An image of the size of image (and filtered, with the filters' reach)
    // the player refuses makes the surface unusable, lets its canvases go
    // and warns once.
    void refuseSize3D(SObject* node, const SRECT& image, const SRECT& filtered);
    // The kind-1 image's area from stageBounds at f units a pixel: device
    // pixels of the stage moved by shift (render units), before the filters.
    static SRECT stagePixels(const SRECT& stageBounds, const SPOINT& shift, int32_t f);
    // A hit point (render units of the node's target) taken back through
    // the node's projection onto its plane: outPoint is the plane's point
    // at the target's units a pixel of the node's own space, and outMatrix
    // maps the node's twips into that space (set in every case). False
    // when the point lies outside the record's hit rectangle (an empty one
    // accepts all), or its ray meets the plane nowhere in front of the eye.
    static bool mapHitPoint(Surface3D* s3, SObject* node, MATRIX* outMatrix, SPOINT* outPoint, const SPOINT& point);
    // The projection that applies to node brought up to date for its owner
    // (centre and matrices), as the frame's pass does before it projects.
    static void refreshProjection(SObject* node, Viewport3D* viewport);
    // The transform a surface's content is drawn with, from source: a 3D
    // surface with projected bounds draws at a uniform unitSize / 20 in its
    // node's own space; the colour transform is left to the image's draw.
    static void contentRenderState(const Surface* surface, const DrawTransform& source, DrawTransform* out);
    // matrix followed by the surface's render-unit scale (unitSize / 20
    // times its display scale).
    static void renderScaleMatrix(const Surface* surface, const MATRIX& matrix, MATRIX* out);
    // The filtered pixel size of the node's surface from rect (render
    // units, rounded up); a change marks the node changed.
    static void updateFilteredSize(SObject* node, const SRECT& rect);
    // The surface as the projected drawing sees it: the render interface
    // while its image is projected on the GPU frame (none in software), and
    // the texture of its shown image's canvas.
    IGPURenderInterface* renderInterface() override { return projectingGpu; }
    Canvas* canvas2D() override;
    Canvas* canvas3D() override { return nullptr; }
    IGPUTextureInterface* texture2D(IGPURenderInterface*) override;
    IGPUTextureInterface* texture3D() override { return nullptr; }
    // ---- 3D nodes on the GPU frame (Surface3DGpu.cpp). Before the frame
    // (the render driver's layout walk) a projected node's flat image is
    // drawn into a GPU canvas, whole, when anything under the node changed,
    // and filtered there by the renderer's filters; the frame then draws the
    // canvas's texture as the projected polygon through the render
    // interface. A node drawn as one image has its content image and stage
    // image drawn into GPU canvases the same way,
    // with the images of the 3D nodes under it made first, and the frame
    // composites the stage image.
    // The node's images drawn into their GPU canvases when they are not
    // current; false when the node is not drawn on the GPU this frame. A
    // node under one drawn as one image is left to that node.
    bool render3DOnGpu(SObject* node, DisplayRenderState* state, const DrawTransform& transform,
                       void* deviceContext);
    // The flat image of a projected node drawn into its GPU canvas (and
    // filtered) when it is not current.
    bool drawFlat3DOnGpu(SObject* node, DisplayRenderState* state, void* deviceContext);
    // Whether node is projected on the GPU frame drawn with state (the
    // list's own target, under a render interface).
    static bool projects3DOnGpu(const SObject* node, const DisplayRenderState* state);
    // Whether the GPU canvas holds the flat image as it is now, at f render
    // units a pixel, filtered when its filters run on the GPU.
    bool gpuImage3DCurrent(int32_t f) const;
    // The GPU canvas the frame projects (its top-left in pixels of the
    // node's own space and its size in *at, *w, *h): the filtered one while
    // the filters hold, the unfiltered one while only they were refused;
    // null while the image is not current.
    Canvas* gpuImage3D(int32_t f, SPOINT* at, int32_t* w, int32_t* h) const;
    // Whether every filter of the node has a counterpart in gpu.
    bool filtersRunOnGpu(IGPURenderInterface* gpu) const;
    // A node drawn as one image, before the GPU frame: the images of the 3D
    // nodes under it, its content image and its stage image drawn where
    // they are not current.
    bool renderStage3DOnGpu(SObject* node, DisplayRenderState* state, const DrawTransform& transform,
                            void* deviceContext);
    // The content image and the stage image of one node drawn as one image
    // (matrix: the node's matrix in the target's space), the images
    // projected into the stage image being current already.
    bool drawStage3DOnGpu(SObject* node, DisplayRenderState* state, const MATRIX& matrix, void* deviceContext);
    // The content image drawn into its GPU canvas.
    bool drawContent3DOnGpu(SObject* node, DisplayRenderState* state, void* deviceContext, int32_t f);
    // Whether the stage image's GPU canvases hold the subtree as it is now
    // at pixels (filtered when its filters run on the GPU).
    bool gpuStage3DCurrent(int32_t f, const SRECT& pixels) const;
    // The stage image composited on the GPU frame (in the image being drawn
    // around it, when there is one) under transform's colour transform and
    // the node's blend mode; the unfiltered one while only its filters were
    // refused.
    bool compositeStage3DOnGpu(SObject* node, DisplayRenderState* state, const DrawTransform& transform);
    // The pass of an image drawn whole on the GPU run (its filters too when
    // filterable) and its bookkeeping done; false when the renderer refused
    // a target (a refused filter run leaves the image drawn, unfiltered).
    bool drawWholeGpuImage3D(const GpuRenderPass& pass, bool filterable, int32_t f);
    // The images drawn on the GPU: whether their filters run there, and
    // whether the last run held (a refused one leaves the image unfiltered
    // and runs again at the next render).
    uint8_t gpuFilterable3D = 0;
    uint8_t gpuFiltered3D = 0;
    // Set by the 3D pass: a 3D ancestor is drawn as one image, which draws
    // this node's image on the GPU when it needs it.
    uint8_t insideOneImage3D = 0;
    // The canvas being projected (its texture is the polygon's).
    Canvas* projectingImage = nullptr;
    // Whether a 3D node lies under node this frame (the 3D pass marks its
    // ancestors' surfaces): such a node is drawn directly on the GPU frame,
    // its 3D descendants projected there.
    static bool holds3DNodes(const SObject* node);
    // The 3D pass's mark on the surfaces above a 3D node.
    static void markHolders3D(SObject* node);
    // The render interface while the image is projected through it.
    IGPURenderInterface* projectingGpu = nullptr;
    // The screen update (its list's serial) whose 3D pass found a 3D node
    // under this surface's node.
    uint32_t holds3DSerial = 0;
    bool updateFilterBounds(float scale, SRECT* rect, void* context) override;

    // The drawn image (owned canvases; null for none): the unfiltered one,
    // made by ensureBitmaps and kept while the image fits it (the image is
    // its top-left bitmapWidth x bitmapHeight), and, when the filters ran
    // over it, the filtered one. Their top-left pixels lie at origin and filteredOrigin (drawing
    // units, whole pixels of unitSize units) when the node is placed by
    // appliedMatrix. The bitmap cache may take either away (purged).
    Canvas* bitmap = nullptr;
    int32_t bitmapWidth = 0;
    int32_t bitmapHeight = 0;
    Canvas* filteredBitmap = nullptr;
    int32_t filteredWidth = 0;
    int32_t filteredHeight = 0;
    SPOINT origin{0, 0};
    SPOINT filteredOrigin{0, 0};
    uint8_t purged = 0;
    // The image composited into the target, or null when it must be drawn
    // again; and where its top-left pixel lies (drawing units, and pixels).
    // A node with filters shows the filtered image, or the unfiltered one
    // while its filters failed (kRefilter: they run again next frame).
    bool showsFiltered() const { return hasFilters() && !(state & kRefilter); }
    Canvas* shownImage() const { return showsFiltered() ? filteredBitmap : bitmap; }
    SPOINT shownOrigin() const { return showsFiltered() ? filteredOrigin : origin; }
    SPOINT shownOriginPixels() const { return toPixels(shownOrigin()); }
    SPOINT originPixels() const { return toPixels(origin); }
    SPOINT toPixels(const SPOINT& units) const;
    // The shown image's size: the canvases are made by ensureBitmaps and
    // may be larger than the image they hold (the image is their top-left).
    int32_t shownWidth() const { return showsFiltered() ? filteredWidth : bitmapWidth; }
    int32_t shownHeight() const { return showsFiltered() ? filteredHeight : bitmapHeight; }
    // The shown image as a canvas of its own size over the kept canvas's
    // rows, made for each composite (the rasteriser may read it until its
    // pass ends); owned.
    Canvas* imageView = nullptr;
    // A 16-bit image has no alpha: only the part its opaque colour covers
    // (image pixels) is shown; the margin around it is never painted.
    SRECT paintedArea{0, 0, 0, 0};
    // Releases both canvases (their cache items go with them); the image's
    // sizes stay.
    void releaseBitmaps();
    // How many times the image has been drawn.
    uint32_t drawCount = 0;
    // While the image is drawn: set (the bitmap cache leaves its canvases
    // alone), and the shift (render units) from the target's space to the
    // image's. Nodes placed by their place on the stage while they draw into
    // the image (script masks) move by it.
    uint8_t drawing = 0;
    SPOINT drawShift{0, 0};
    // Points over the shown image: set while the image exists, with the
    // target-space position (render units) of the space its subtree was
    // drawn in, as last shown (drawnOffset: as drawn), so that a point on
    // the target maps to where the subtree's drawing records it.
    uint8_t hasOffset = 0;
    SPOINT offset{0, 0};
    SPOINT drawnOffset{0, 0};

    // Partial redraw. While an image exists the surface's dirty list (the
    // rectangles above) is kept in the image's own space, render units of
    // the drawn image; a change under the node adds the changed node's old
    // and new areas, and the next render draws only their union again.
    // childChanged: something under the node changed since the image was
    // drawn (with nothing recorded, the image is drawn whole again).
    uint8_t childChanged = 0;
    // New areas of changed nodes, in the target's space: they are taken
    // into the image's space when the node's place on the target is known.
    std::vector<SRECT> pendingTargetRects;
    // How many of the draws redrew only the dirty part; the dirty list the
    // last of them redrew (image space, render units).
    uint32_t partialDrawCount = 0;
    std::vector<SRECT> redrawnRects;
    // The room the subtree's records of a draw are kept in between draws
    // (lent to each draw: a frame allocates none of it again).
    std::vector<SurfaceImageNode> imageNodeRoom;
    // What the draws and composites of the image have touched, in all: the
    // image's pixels cleared and drawn again, the subtree's nodes whose
    // drawing was built for it, and the target's pixels the image was
    // composited onto.
    int64_t redrawnPixels = 0;
    int64_t nodesDrawn = 0;
    int64_t compositedPixels = 0;
    // True when the image's pixels can be drawn again in part for the node
    // under nodeMatrix (its transform in the target, render units at f a
    // pixel): the surface pass kept the image where the node is now, of the
    // same linear part, and asked for no whole redraw.
    bool keepsImageFor(const MATRIX& nodeMatrix, int32_t f) const;
    // Starts the dirty list over the whole drawn image (tracking on).
    void resetImageDirtyList();
    // Adds a target-space area (render units) of a node drawn into the
    // image, at the image's place when it was last shown; without an image
    // shown the next render draws it whole.
    void markImageArea(const SRECT& targetUnits);
    // Adds the pending areas at the image's place given by offset (the
    // target-space position of the image's space).
    void takePendingRects(const SPOINT& imageOffset);
    // The nearest ancestor of node drawn through a cached image, when it is
    // the only one above node (nested images are drawn whole); else null.
    static Surface* soleImageAbove(const SObject* node, SObject** owner = nullptr);

    // The update's geometry (SurfaceUpdate.cpp). Rectangles are in drawing
    // units (k per bitmap pixel, k the list's raster scale factor 1, 2 or
    // 4); sizes in pixels.
    // The area the content covers, relative to contentMatrix, and with what
    // the filters add.
    SRECT contentBounds{0, 0, 0, 0};
    SRECT filteredBounds{0, 0, 0, 0};
    // The content's bounds relative to contentMatrix's translation before
    // they are widened to whole pixels (empty for none): where the content
    // lies at its own place within a pixel decides which pixels it touches.
    SRECT drawnBounds{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
    SRECT scrollClipRect{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
    SRECT bitmapRect{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
    // Where the shown image lies on the target (drawing units; empty for
    // none): as last composited, and as the update places it.
    SRECT drawRect{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
    // The filtered bitmap's whole area.
    SRECT fullRect{0, 0, 0, 0};
    MATRIX contentMatrix{};
    MATRIX relativeMatrix{};
    MATRIX drawMatrix{};
    MATRIX nextDrawMatrix{};
    // The translation below one pixel at the last whole redraw.
    int32_t subPixelPhase[2] = {0, 0};
    // Set while the GPU refused the canvas as a render target.
    uint8_t renderFailed = 0;
    // Pixels the unfiltered canvas still has to be scrolled by.
    SPOINT scrollPending{0, 0};
    // High-water marks of the canvases' sizes: a growing surface does not
    // make a new canvas every frame.
    int32_t allocWidth = 0;
    int32_t allocHeight = 0;
    int32_t filteredAllocWidth = 0;
    int32_t filteredAllocHeight = 0;

    // The pixel sizes of contentBounds and filteredBounds (whole pixels,
    // rounded up) at k drawing units a pixel, and fullRect from them.
    void computeSizes(int32_t k);
    // The canvas format: 8 (premultiplied with alpha) with filters, without
    // an opaque background, under a rotated or skewed matrix or the GPU
    // engine; else 4 when the target is 16-bit, else 7.
    int32_t chooseFormat(const SubDisp* target, bool rotated) const;
    // Whether the unfiltered (filtered) canvas must be made again for the
    // sizes; a canvas much larger than needed resets the high-water marks.
    bool needsNewBitmap(const SubDisp* target, bool rotated, bool gpu);
    bool needsNewFilteredBitmap(bool gpu);
    // True when the cache is not used: no caching flag, or a size the
    // player refuses (raster answers isValidBitmapSize; null accepts all).
    bool sizeInvalid(const RasterPlayerServices* raster) const;
    // Whether m has contentMatrix's linear part (16.16 form before version 8).
    bool sameScaleAndRotation(const MATRIX& m, int32_t version) const;
    // An opaque background without a scroll rectangle under a rotated or
    // skewed m.
    bool isOpaqueRotated(const MATRIX& m) const;
    // Moves the surface's geometry by (dx, dy) drawing units.
    void offsetGeometry(int32_t dx, int32_t dy);

    // ---- The per-frame update (SurfacePrepare.cpp)
    // Set while the node is drawn from its cached image (0: drawn directly).
    uint8_t cacheActive = 0;
    // Drawing units per bitmap pixel (the target's), as of the bounds pass
    // or of the image's last whole draw.
    int32_t unitSize = 1;
    SRECT previousContentBounds{0, 0, 0, 0};
    // The colour transform drawn into the image, and the one (alpha only)
    // applied when the image is composited; with the matrices, their values
    // at the last update. appliedMatrix is also the node's transform the
    // kept image was drawn whole under: an image is reused under a matrix
    // of the same linear part, moved by whole pixels.
    static constexpr ColorTransform kNoColorChange{0, 256, 0, 256, 0, 256, 0, 256, 0};
    ColorTransform contentTransform = kNoColorChange;
    ColorTransform drawTransform = kNoColorChange;
    ColorTransform appliedTransform = kNoColorChange;
    ColorTransform appliedDrawTransform = kNoColorChange;
    MATRIX appliedMatrix{};
    MATRIX appliedRelativeMatrix{};
    // Counted: the surface the image was composited into at the last update.
    SubDisp* targetSurface = nullptr;
    // Replaces the target (counted; null lets it go).
    void setTargetSurface(SubDisp* target);
    // What the updates decided, in all: full redraws, and the pixels the
    // dirty list asked to be drawn again (the strips of a scroll, the whole
    // image of a full redraw).
    uint32_t fullRedraws = 0;
    int64_t invalidatedPixels = 0;

    // The bounds pass over node's subtree under parent (the matrix into
    // drawing units above node): fills every surface root's bounds on the
    // way and answers the subtree's bounds in parent's output space. The
    // walk keeps its own stack.
    // placedAsBefore: nothing above node changed since the last transform
    // pass, so an unchanged leaf's bounds are the ones that pass found.
    static SRECT computeBounds(SObject* node, const MATRIX& parent, bool placedAsBefore = false);
    // Stores a root's bounds (drawing units, under m): contentMatrix,
    // scrollClipRect, contentBounds, filteredBounds. localBounds: the
    // node's own space's bounds the filters grow from.
    void storeBounds(const MATRIX& m, const SRECT& bounds, bool cached, int32_t version);
    // The update of node's surface before a frame: sizes, usability,
    // canvases to remake, what of the image and of the target to draw
    // again. t is the node's transform (drawing units) in and its image's
    // placement out; true when the node's content must be drawn again.
    bool prepare(SObject* node, DrawTransform* t, bool visible);
    // The surface pass over top's subtree under parent (the matrix into
    // drawing units above top): the bounds pass for the outermost roots,
    // then prepare for every flat surface root, parents first; a
    // surface's answer asks its render for a whole redraw.
    // flat3D: 3D nodes are prepared as flat roots (a draw into a bitmap
    // draws them flat).
    // placedAsBefore: parent is the transform the last transform pass
    // placed top's subtree with (unchanged leaves keep their bounds).
    static void runSurfacePass(SObject* top, const MATRIX& parent, bool flat3D = false, bool placedAsBefore = true);
    // Frames the surface was prepared for.
    uint32_t preparedFrames = 0;
    // Set by a software render that draws into the canvases' memory in place:
    // a canvas of the view's it cannot draw into that way (bottom-up rows,
    // a GPU side, another format) is replaced by pixels of the surface's own.
    uint8_t pixelsInPlace = 0;
    // Makes the canvases the image needs through the target's display
    // list's view; false when one could not be made.
    bool ensureBitmaps(SubDisp* target, int32_t characterType, bool rotated, bool needUnfiltered, bool needFiltered,
                       uint32_t unfilteredFlags, uint32_t filteredFlags);
    // Releases the canvases that no longer fit (true: the unfiltered one).
    bool releaseBitmaps(SubDisp* target, bool rotated);
    // Whether the image can show in the view (the outermost active surface
    // of the node and its ancestors decides).
    bool isVisibleInView(const SObject* node, int32_t shift) const;
    // Moves the cached geometry of the subtree drawn into surface by (dx,
    // dy) drawing units (own stack).
    static void offsetSubtree(SObject* node, const Surface* surface, int32_t dx, int32_t dy);
    // Scrolls the unfiltered canvas by scrollPending.
    void flushScroll();
    // The image's content moved by (dx, dy) pixels at k units a pixel:
    // scrollPending and the dirty list follow, and the strips the move
    // uncovers (or the whole area) are added to the dirty list.
    void scrollImage(int32_t dx, int32_t dy, int32_t k, bool wholeArea);
    // The scale pair the filters are sized with: the device scale of the
    // surface's display list (its own, else the player's main one); (1, 1)
    // for a surface of a fixed scale, without a list, or drawn into a
    // bitmap.
    void displayScale(double* sx, double* sy) const;
    // The same pair as the filters take it.
    FilterScale filterScale() const;
    // The surface's changed regions, merged, carried into the target: each
    // grown by the filters in order (each given the content grown by the
    // ones before), mapped through relativeMatrix, clipped to drawRect and
    // marked on the target (with the margin unless the image is active).
    void propagateDirty(SubDisp* target);
    // Whether point (render units of the node's target; moved into the
    // image's space on the way) falls on the surface: outside bitmapRect it
    // misses unless force; under a cached matrix it is mapped through the
    // matrix's inverse and contentMatrix (outMatrix becomes contentMatrix),
    // else outMatrix becomes drawMatrix followed by it; an active image
    // moves it by -origin; without a scroll rectangle, or active and
    // unrotated, it hits; else the parity of the scroll clip's edges left of
    // it decides (no edges: a hit).
    bool hitTestPoint(const SObject* node, SPOINT* point, MATRIX* outMatrix, bool force) const;
    // Lets the canvases go (both locks cleared, purged cleared); with reset
    // the sizes become unknown (-1), the format none, the image inactive and
    // the requested settings the applied ones.
    void releaseRenderCache(bool reset);
    // Starts the dirty list over as fullRect (tracking on, k units a pixel).
    void resetDirtyToFull();

private:
    // Starts the pass that draws node's subtree into the image within area,
    // the node translated by (tx, ty); with boundsShift (the target's space
    // to the image's) the nodes outside area are left out.
    void startImagePass(SObject* node, DisplayRenderState& state, const DrawTransform& transform,
                        SurfaceImageDraw& draw, const SRECT& area, int32_t tx, int32_t ty, const SPOINT* boundsShift);
    // The node's own blend layer (a mode that needs one) on top of stack,
    // over the layer the rasteriser is at.
    static void addOwnBlendLayer(const SObject* node, const RRaster* r, RBlendStack* stack);
    // Ends the pass: the list's render state back, the nodes' bounds back,
    // the drawings kept on the image's own nodes or freed; answers the nodes
    // drawn anew.
    int32_t endImagePass(SurfaceImageDraw& draw);
    // The image (its top-left at `at`, pixels of the node's own space, w x
    // h) drawn through the node's projection into the state's target, moved
    // by the shift into the images drawn around the node and by extraShift
    // (render units); false when nothing was drawn.
    bool projectImage(SObject* node, DisplayRenderState* state, const DrawTransform& transform, RColor* clipColour,
                      Canvas* image, const SPOINT& at, int32_t w, int32_t h, const SPOINT& extraShift);
    // The projection of an image of w x h pixels at (at) pixels of the
    // node's space, moved by shift (render units) into the target: set up
    // and drawn, in software or through projectingGpu.
    bool projectImageThrough(SObject* node, DisplayRenderState* state, const DrawTransform& transform,
                             RColor* clipColour, const SPOINT& at, int32_t w, int32_t h, const SPOINT& shift);
};

}  // namespace coreplayer
