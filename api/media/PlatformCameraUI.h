// The platform half of a CameraUI object: a launch shows the host's media
// picker with the camera as its source, through a CameraUIViewController
// that takes the picker's outcome (a picture, a movie, a cancel) and hands
// it back here; the outcome is raised on the script object inside the
// player's entry as "complete" with a media promise, "cancel" or "error".
//
// A picture arrives as an in-memory medium: a CTMediaStream over the
// picture wrapped in a new InputMediaStream; a movie arrives as a file whose
// path becomes the promise's URI.
//
// The camera UI is there when cameraUISupported() says so: when the host
// lists a camera (the camera manager installs the count) or ZINTH_CAMERA_UI
// is "1". Everything here runs on the main thread.
#pragma once

#include "vm/gc/GCRoot.h"
#include "vm/gc/RCPtr.h"

#include <cstdint>
#include <memory>

class CoreGlobals;
class CTMediaStream;

namespace Krgc {
class GCWeakRef;
}

namespace tolvane {

class CameraUIObject;
class CameraUIViewController;
class InputMediaStreamObject;
class String;

// Whether a launch can show the camera's picker.
bool cameraUISupported();
// The number of cameras the host lists (installed by the camera manager);
// null: none known.
using CameraCountReader = int32_t (*)();
void setCameraCountReader(CameraCountReader reader);
// For tests: the flag as given, or back to the host's answer.
void setCameraUISupportedOverride(int32_t supported /* -1 none, 0 false, 1 true */);
// True while a camera picker is up (main thread only).
bool cameraUIBusy();
void setCameraUIBusy(bool busy);

class PlatformCameraUI : public Krgc::GCRoot {
public:
    // The error codes of the outcomes.
    static constexpr int32_t kBusy = 1;
    static constexpr int32_t kDeliveryFailed = 2;
    static constexpr int32_t kUnavailable = 3;

    PlatformCameraUI(CoreGlobals* globals, CameraUIObject* scriptObject);
    ~PlatformCameraUI() noexcept override;

    void launch(String* mediaType);
    CameraUIObject* scriptObject() const;
    void setKeepAlive(bool on);

    // ---- Outcomes (the controller calls them)
    void onMediaStreamPicked(InputMediaStreamObject* stream, const char* mediaType);
    void onMediaFilePicked(const char* uri, const char* mediaType, const char* relativePath);
    void onCancel();
    void onError(int32_t code);
    // A pick that reports nothing ends its keep-alive.
    void onUnreportedPick() { setKeepAlive(false); }

    static const char* errorText(int32_t code);
    static int32_t errorId(int32_t code);

    CameraUIViewController* viewController() const { return m_viewController.get(); }
    bool keepsScriptObject() const { return m_keepAlive.value() != nullptr; }

private:
    // The picker of the kind (1 picture, 2 movie); false when the controller
    // cannot be made or the host shows no picker.
    bool presentPicker(int32_t kind);
    // The common frame of the outcomes: the script object, inside the
    // player's entry, with the keep-alive dropped.
    template <class Body>
    void raiseOutcome(Body&& body);

    std::unique_ptr<CameraUIViewController> m_viewController;
    CoreGlobals* m_coreGlobals;
    Krgc::GCWeakRef* m_scriptObject;
    Krgc::RCPtr<CameraUIObject*> m_keepAlive;
};

// The controller of one launch: it shows the host's picker and hands the
// outcome to its camera UI, once.
class CameraUIViewController {
public:
    explicit CameraUIViewController(PlatformCameraUI* owner) : m_cameraUI(owner) {}
    ~CameraUIViewController();
    CameraUIViewController(const CameraUIViewController&) = delete;
    CameraUIViewController& operator=(const CameraUIViewController&) = delete;

    // takePicture (kind 1) or recordVideo; false when no picker is shown.
    bool viewDidLoad();
    void imagePickerControllerDidCancel();
    void didFinishPickingMedia(const char* mediaType, const char* path);

    // 0 none, 1 picture, 2 movie.
    int32_t requestedMediaType() const { return m_requestedMediaType; }
    void setRequestedMediaType(int32_t kind) { m_requestedMediaType = kind; }

private:
    bool loadImagePicker(bool movie);

    PlatformCameraUI* m_cameraUI;
    // Outlived by the picker's completion, which checks it.
    std::shared_ptr<int> m_token = std::make_shared<int>(0);
    bool m_pickerUp = false;
    int32_t m_requestedMediaType = 0;
};

}  // namespace tolvane
