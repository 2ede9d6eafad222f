// SObjectExtension: the rare attributes of a display node, kept apart so that
// the many nodes that never change them share one record.
//
// Every node starts on the process-wide default record (defaultRecord()),
// which nobody writes. The first setter of SObject that changes a value gives
// the node a private record on its collector (zero-filled, scanned,
// finalized) and writes there; setting a value equal to the current one
// allocates nothing.
#pragma once

#include "player/foundation/geometry/ColorTransform.h"
#include "player/foundation/geometry/MATRIX.h"
#include "player/foundation/geometry/SRECT.h"
#include "vm/gc/GCFinalizedObject.h"
#include "vm/gc/WriteBarrier.h"

#include <cstdint>

class RichEdit;
class SBitmapCore;
class SObject;
class ShapeDrawer;
class Viewport3D;
class VideoDecompressor;
namespace coreplayer {
class Surface;
}
namespace pellior {
class CSMSettings;
}

// The matrix under which a cached surface is rendered (float form), with the
// byte that names the display list's array its display object is in.
struct CachedSurfaceMatrix {
    // flag: not registered, waiting for its bitmap, drawn.
    static constexpr uint8_t kUnregistered = 0;
    static constexpr uint8_t kPending = 1;
    static constexpr uint8_t kDrawn = 2;
    MATRIX matrix;
    uint8_t flag;
};

class SObjectExtension : public Krgc::GCFinalizedObject {
public:
    // displayFlags: bits 0-1 the focus-rectangle setting (bit 1 set: unset,
    // else bit 0 the value), bit 4 force-smoothing, bit 5 GPU text drawn
    // without the distance-field renderer.
    static constexpr uint32_t kFocusRectMask = 0x3;
    static constexpr uint32_t kFocusRectUnset = 0x2;
    static constexpr uint32_t kForceSmoothing = 0x10;
    // Set by the classic text field's drawing while it draws for a GPU
    // render interface without the distance-field renderer: its glyphs are
    // then not grid-fitted.
    static constexpr uint32_t kGpuTextWithoutRenderer = 0x20;
    static constexpr uint8_t kBlendNormal = 1;
    static constexpr int32_t kNoTabIndex = -1;

    // The defaults of the table below.
    SObjectExtension();
    // Frees what the record owns in plain memory (the drop-target path, the
    // cached-surface matrix, viewport and drawer, the text settings, the
    // owned bitmap, the blend shader, and its surface count); the node hands
    // back the rest (and usually these) before it deletes a private record.
    ~SObjectExtension() override;

    // Free an owned bitmap or a blend shader that no player takes back (a
    // record swept with its node, a node destroyed after its player went):
    // the same release the player's own answers give. Null does nothing.
    static void freeOwnedBitmap(SBitmapCore* bitmap);
    static void freeBlendShader(void* shader);

    // The process-wide default record: built once with the defaults and
    // never written. It lives outside every collector.
    static SObjectExtension* defaultRecord();

    // Fields in order, with their defaults.
    // A child remembered while children are removed.
    WriteBarrier<SObject*> childCursor;
    // For a masked node its mask, for a mask node the node it masks.
    WriteBarrier<SObject*> maskPartner;
    // A bitmap the node owns (video frames).
    SBitmapCore* ownedBitmap = nullptr;
    pellior::CSMSettings* csmSettings = nullptr;
    // Owned text (new[]): the target path of the drop target while dragged.
    char* dropTargetPath = nullptr;
    // Counted: the script object under the dragged node.
    uintptr_t dropTarget = 0;
    WriteBarrier<RichEdit*> editText;
    // The static-text selection record (owned through the text code).
    void* textSelection = nullptr;
    // Counted (VanillaRC): the node's cached surface.
    coreplayer::Surface* cachedSurface = nullptr;
    CachedSurfaceMatrix* cachedSurfaceMatrix = nullptr;
    Viewport3D* viewport3D = nullptr;
    // Counted: the script Matrix3D object attached to the node.
    uintptr_t matrix3DObject = 0;
    int32_t tabIndex = kNoTabIndex;
    ShapeDrawer* shapeDrawer = nullptr;
    ColorTransform colorTransform{0,
                                  kColorTransformUnitMultiplier,
                                  0,
                                  kColorTransformUnitMultiplier,
                                  0,
                                  kColorTransformUnitMultiplier,
                                  0,
                                  kColorTransformUnitMultiplier,
                                  0};
    SRECT scale9Grid{kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate, kRectEmptyCoordinate};
    // Counted by the decompressor itself.
    VideoDecompressor* videoDecompressor = nullptr;
    uint16_t lastVideoFrame = 0;
    // The flags word of a video node's display record (0x400 while a
    // stream, not a camera, feeds the node).
    uint16_t videoDisplayFlags = 0;
    // Set by a request to clear a video node's picture: the node shows no
    // frame until its source produces the next one.
    uint8_t videoClearRequest = 0;
    uint16_t clipDepth = 0;
    uint8_t blendMode = kBlendNormal;
    uint16_t ratio = 0;
    uint32_t displayFlags = kFocusRectUnset;
    // The shader-interpreter holder of a blend shader.
    void* blendShader = nullptr;
};
