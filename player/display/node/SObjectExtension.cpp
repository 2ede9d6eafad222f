#include "player/display/node/SObjectExtension.h"

#include "player/display/list/SubDisp.h"
#include "player/display/shapes/ShapeDrawer.h"
#include "player/display/text/TextSelection.h"
#include "render/software/SBitmapCore.h"
#include "render/software/Viewport3D.h"
#include "render/surfaces/shaders/SSMIRShaderState.h"
#include "text/glyphs/CSMSettings.h"

#include <new>

SObjectExtension::SObjectExtension() = default;

SObjectExtension::~SObjectExtension() {
    // A node destroyed by its player has handed all of these back already; a
    // record the collector finalises with its node still owns them.
    delete[] dropTargetPath;
    delete cachedSurfaceMatrix;
    delete viewport3D;
    delete shapeDrawer;
    // The text settings: a node swept together with this record (in any
    // collection, the collector's teardown included) no longer reaches it,
    // so only this record can free them.
    delete csmSettings;
    // The owned bitmap and the blend shader likewise: the node destroyed
    // with a live record has cleared both.
    freeOwnedBitmap(ownedBitmap);
    freeBlendShader(blendShader);
    TextSelection::destroy(static_cast<TextSelection*>(textSelection));
    if (cachedSurface)
        cachedSurface->release();
}

// The bitmap's count of the frame source it shows goes first, then the
// node's use of the bitmap (a bitmap a script's BitmapData also uses lives on).
void SObjectExtension::freeOwnedBitmap(SBitmapCore* bitmap) {
    if (!bitmap)
        return;
    bitmap->setVideoDecompressor(nullptr);
    bitmap->releaseUser();
}

// A blend shader is the pixel-shader state of blend mode 15, with its
// interpreter set.
void SObjectExtension::freeBlendShader(void* shader) {
    shaders::destroyShaderState(static_cast<PixelShaderState*>(shader));
}

SObjectExtension* SObjectExtension::defaultRecord() {
    // Built in static storage and never destroyed: nodes of every collector
    // point at it until they need a private record, and it must outlive them
    // all. Its barriered fields are never stored into.
    alignas(SObjectExtension) static unsigned char storage[sizeof(SObjectExtension)];
    static SObjectExtension* const record = ::new (storage) SObjectExtension();
    return record;
}
