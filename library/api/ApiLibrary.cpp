#include "library/api/ApiLibrary.h"

#include "api.ids.h"

#include "api/classic/ClassicFilterNatives.h"
#include "media/capture/camera/CameraPlayerLink.h"
#include "player/core/script/ApiBlock.h"

namespace tolvane {

void registerApiLibrary()
{
    registerApiBlock({&aot::api::kAbcInfo, aot::api::kNativeMethods, aot::api::kNativeClasses, aot::api::kMethodCount,
                      aot::api::kClassCount});
    registerApiClassIds({aot::api::kPinnedClassIds, aot::api::kPinnedClassIndices, aot::api::kPinnedClassCount});
    // The classic filter classes the core player's native table forwards.
    classicfilters::installClassicFilterNatives();
    // The players' cameras the core player makes, ticks and asks.
    installPlayerCameras();
}

}  // namespace tolvane
