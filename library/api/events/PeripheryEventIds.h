// The class ids of the application, window, HTML, network-service, SQL, media
// and stage-capture events, by which their clones find their class objects.
#pragma once

#include <cstdint>

namespace tolvane::aot::api {

enum PeripheryEventClassId : int32_t {
    kHTMLUncaughtScriptExceptionEventClassId = 272,
    kBrowserInvokeEventClassId = 274,
    kStageOrientationEventClassId = 281,
    kLocationChangeEventClassId = 290,
    kInvokeEventClassId = 291,
    kNativeWindowBoundsEventClassId = 292,
    kNativeWindowDisplayStateEventClassId = 293,
    kSQLEventClassId = 294,
    kSQLUpdateEventClassId = 295,
    kOutputProgressEventClassId = 296,
    kShaderEventClassId = 297,
    kSampleDataEventClassId = 298,
    kDatagramSocketDataEventClassId = 300,
    kServerSocketConnectEventClassId = 301,
    kDNSResolverEventClassId = 302,
    kStageCaptureEventClassId = 303,
    kNativeProcessExitEventClassId = 304,
    kMediaEventClassId = 305,
};

}  // namespace tolvane::aot::api
