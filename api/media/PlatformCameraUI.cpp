/*
 * Shows the host's camera picker for a script object and turns its outcome into an event on that
 * object. launch checks support and the busy flag, then presentPicker makes a
 * CameraUIViewController, whose completion callback clears the flag and calls back into
 * PlatformCameraUI, where raiseOutcome enters the player and dispatches. A weak reference names
 * the script object, and a strong one is added while the picker is up. The busy flag is shared by
 * all camera UIs, so a launch is refused while another object's picker is showing.
 */
#include "api/media/PlatformCameraUI.h"

#include "api/media/CameraUIObject.h"
#include "api/media/InputMediaStream.h"
#include "api/media/MediaPromiseObjects.h"
#include "api/toplevel/PlayerToplevel.h"
#include "host/ui/MediaPicker.h"
#include "media/capture/picker/CTMediaStream.h"
#include "media/capture/picker/PhotoLibrary.h"
#include "platform/sockets/SocketEntry.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "vm/core/MethodFrame.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/values/strings/String.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace tolvane {

namespace {

// Movie capture at medium quality.
constexpr int kVideoQualityMedium = 1;

// Touched on the main thread only.
bool g_cameraUIBusy = false;
// Null until a reader is installed, which cameraUISupported takes as no camera.
std::atomic<CameraCountReader> g_cameraCount{nullptr};
std::atomic<int32_t> g_supportedOverride{-1};

// The text must be non-null and end in a zero byte, since strlen measures it; callers test
// nullable texts first.
String* utf8String(AvmCore* core, const char* text)
{
    return core->newStringFromUtf8(reinterpret_cast<const uint8_t*>(text), static_cast<int32_t>(std::strlen(text)),
                                   false);
}

}  // namespace

// Three sources are asked in turn and the first that decides wins: the override, the environment
// variable, then the host's camera count.
bool cameraUISupported()
{
    const int32_t forced = g_supportedOverride.load(std::memory_order_acquire);
    // Zero and up decides at once: 1 gives true, 0 and any higher value give false, whatever the
    // environment says.
    if (forced >= 0)
        return forced == 1;
    // The variable can only switch support on; with any other text the camera count still decides.
    const char* flag = std::getenv("ZINTH_CAMERA_UI");
    if (flag && std::strcmp(flag, "1") == 0)
        return true;
    // Acquire pairs with the release store in setCameraCountReader, so what the installing thread
    // wrote before it is visible when the reader is called.
    const CameraCountReader count = g_cameraCount.load(std::memory_order_acquire);
    return count && count() > 0;
}

void setCameraCountReader(CameraCountReader reader)
{
    g_cameraCount.store(reader, std::memory_order_release);
}

void setCameraUISupportedOverride(int32_t supported)
{
    g_supportedOverride.store(supported, std::memory_order_release);
}

bool cameraUIBusy()
{
    return g_cameraUIBusy;
}

void setCameraUIBusy(bool busy)
{
    g_cameraUIBusy = busy;
}

// ---- PlatformCameraUI

PlatformCameraUI::PlatformCameraUI(CoreGlobals* globals, CameraUIObject* scriptObject)
    : Krgc::GCRoot(Krgc::GC::GetGC(scriptObject)),
      m_coreGlobals(globals),
      m_scriptObject(Krgc::GC::GetGC(scriptObject)->weakRefFor(scriptObject))
{
}

// The controller goes first, while the rest of the object is intact: its destructor dismisses a
// picker that is still up and frees the busy flag.
PlatformCameraUI::~PlatformCameraUI() noexcept
{
    m_viewController.reset();
    m_keepAlive = nullptr;
}

// This text and the number from errorId go out together in one error event, so a new code needs a
// case in both switches.
const char* PlatformCameraUI::errorText(int32_t code)
{
    switch (code) {
    case kBusy:
        return "busy";
    case kDeliveryFailed:
        return "ioError";
    case kUnavailable:
        return "unavailable";
    default:
        return "";
    }
}

int32_t PlatformCameraUI::errorId(int32_t code)
{
    switch (code) {
    case kBusy:
        return 2041;
    case kDeliveryFailed:
        return 2038;
    case kUnavailable:
        return 2014;
    default:
        return 0;
    }
}

// Null once the object is gone. The weak reference does not hold it, so callers check the result
// each time.
CameraUIObject* PlatformCameraUI::scriptObject() const
{
    return m_scriptObject ? static_cast<CameraUIObject*>(m_scriptObject->get()) : nullptr;
}

// Turning it on when the object is already gone stores null and holds nothing.
void PlatformCameraUI::setKeepAlive(bool on)
{
    m_keepAlive = on ? scriptObject() : nullptr;
}

// Support is tested before the busy flag, so when both refusals apply the script gets id 2014 and
// not 2041.
void PlatformCameraUI::launch(String* mediaType)
{
    if (!cameraUISupported()) {
        onError(kUnavailable);
        return;
    }
    if (g_cameraUIBusy) {
        onError(kBusy);
        return;
    }
    if (!scriptObject())
        return;
    // Zero stands for null or a text other than image and video. viewDidLoad treats it like 2, so
    // a launch without a type asks for a movie.
    int32_t kind = 0;
    if (mediaType && mediaType->equalsLatin1("image", 5))
        kind = 1;
    else if (mediaType && mediaType->equalsLatin1("video", 5))
        kind = 2;
    // Held only once the picker is up: after a failed start no outcome follows that would drop the
    // reference.
    if (presentPicker(kind))
        setKeepAlive(true);
}

bool PlatformCameraUI::presentPicker(int32_t kind)
{
    // The old controller has to go before the flag is set: if its picker is still up its
    // destructor clears the flag, which would leave the new picker unmarked.
    m_viewController.reset();
    m_viewController = std::make_unique<CameraUIViewController>(this);
    setCameraUIBusy(true);
    m_viewController->setRequestedMediaType(kind);
    // No picker came up, so the flag is given back; otherwise later launches would end in the busy
    // error.
    if (!m_viewController->viewDidLoad()) {
        setCameraUIBusy(false);
        m_viewController.reset();
        return false;
    }
    return true;
}

template <class Body>
void PlatformCameraUI::raiseOutcome(Body&& body)
{
    // With the object gone there is nobody to tell, and body does not run.
    CameraUIObject* object = scriptObject();
    if (!object)
        return;
    CorePlayer* player = PlayerAvmCore::corePlayerOf(object);
    enterPlayerFromSocket(player ? player->backgroundMessagePlayer() : nullptr, [&] {
        // The object stays on this frame for the dispatch.
        setKeepAlive(false);
        // The dispatch runs under the code context that created the object, since a host callback
        // brings no script context of its own.
        MethodFrameGuard context(object->core(), object->getCreatorCodeContext());
        body(object, object->core());
    });
}

// A null stream or type turns the success into an error event with the text ioError and the id
// 2038, so the script still gets an answer.
void PlatformCameraUI::onMediaStreamPicked(InputMediaStreamObject* stream, const char* mediaType)
{
    raiseOutcome([&](CameraUIObject* object, AvmCore* core) {
        if (stream && mediaType)
            object->dispatchMediaEventWithPromise(core->internConstantCString("complete"), false, false, stream,
                                                  utf8String(core, mediaType));
        else
            object->dispatchErrorEvent(core->internConstantCString("error"), false, false,
                                       utf8String(core, errorText(kDeliveryFailed)), errorId(kDeliveryFailed));
    });
}

void PlatformCameraUI::onMediaFilePicked(const char* uri, const char* mediaType, const char* relativePath)
{
    raiseOutcome([&](CameraUIObject* object, AvmCore* core) {
        if (uri && mediaType && relativePath)
            object->dispatchMediaEvent(core->internConstantCString("complete"), false, false, utf8String(core, uri),
                                       utf8String(core, mediaType), utf8String(core, relativePath));
        else
            object->dispatchErrorEvent(core->internConstantCString("error"), false, false,
                                       utf8String(core, errorText(kDeliveryFailed)), errorId(kDeliveryFailed));
    });
}

void PlatformCameraUI::onCancel()
{
    raiseOutcome([&](CameraUIObject* object, AvmCore* core) {
        object->dispatchBasicEvent(core->internConstantCString("cancel"), false, false);
    });
}

void PlatformCameraUI::onError(int32_t code)
{
    raiseOutcome([&](CameraUIObject* object, AvmCore* core) {
        object->dispatchErrorEvent(core->internConstantCString("error"), false, false,
                                   utf8String(core, errorText(code)), errorId(code));
    });
}

// ---- CameraUIViewController

CameraUIViewController::~CameraUIViewController()
{
    // The callback clears m_pickerUp before it delivers an outcome, so a controller replaced after
    // that neither dismisses a picker nor clears the flag.
    if (m_pickerUp) {
        if (const std::shared_ptr<host::MediaPicker> picker = host::MediaPicker::installed())
            picker->dismiss();
        g_cameraUIBusy = false;
    }
    m_cameraUI = nullptr;
}

bool CameraUIViewController::viewDidLoad()
{
    return loadImagePicker(m_requestedMediaType != 1);
}

bool CameraUIViewController::loadImagePicker(bool movie)
{
    const std::shared_ptr<host::MediaPicker> picker = host::MediaPicker::installed();
    if (!picker)
        return false;
    host::MediaPickerRequest request;
    request.source = host::MediaPickerRequest::kCamera;
    request.mediaTypes = {movie ? host::kMediaTypeMovie : host::kMediaTypeImage};
    request.videoQuality = movie ? kVideoQualityMedium : 0;
    request.folder = PhotoLibrary::folder();
    // The callback can outlive this controller. The token dies with it, so the weak pointer has
    // expired by then and the captured this is not touched.
    std::weak_ptr<int> alive = m_token;
    m_pickerUp = picker->present(request, [this, alive](const host::MediaPickerOutcome& outcome) {
        if (alive.expired())
            return;
        m_pickerUp = false;
        if (outcome.cancelled)
            imagePickerControllerDidCancel();
        else
            didFinishPickingMedia(outcome.mediaType.c_str(), outcome.path.c_str());
    });
    return m_pickerUp;
}

void CameraUIViewController::imagePickerControllerDidCancel()
{
    // Flag and owner are cleared before the event goes out, so a listener can launch again at
    // once. Such a launch may replace this controller, so nothing here uses a member after the
    // call.
    setCameraUIBusy(false);
    PlatformCameraUI* owner = m_cameraUI;
    m_cameraUI = nullptr;
    if (owner)
        owner->onCancel();
}

void CameraUIViewController::didFinishPickingMedia(const char* mediaType, const char* path)
{
    setCameraUIBusy(false);
    PlatformCameraUI* owner = m_cameraUI;
    m_cameraUI = nullptr;
    if (!owner)
        return;
    if (std::strcmp(mediaType, host::kMediaTypeImage) == 0) {
        // A picture that cannot be read is not rejected here but inside the entry below, where it
        // becomes the ioError outcome.
        std::shared_ptr<const host::Image> image = PhotoLibrary::readImage(path);
        CameraUIObject* object = owner->scriptObject();
        if (!object)
            return;
        CorePlayer* player = PlayerAvmCore::corePlayerOf(object);
        // The stream's script object is constructed inside the player's entry; onMediaStreamPicked
        // then enters once more through raiseOutcome.
        enterPlayerFromSocket(player ? player->backgroundMessagePlayer() : nullptr, [&] {
            CTMediaStream* stream = image ? CTMediaStream::create() : nullptr;
            if (!stream) {
                owner->onError(PlatformCameraUI::kDeliveryFailed);
                return;
            }
            stream->setImage(std::move(image));
            PlayerToplevel* toplevel = PlayerToplevel::of(object->toplevel());
            ClassClosure* cls = toplevel->apiClass(InputMediaStreamObject::kClassId);
            ScriptObject* made = cls ? toplevel->constructWithSignature(cls, "") : nullptr;
            auto* streamObject = dynamic_cast<InputMediaStreamObject*>(made);
            if (!streamObject) {
                // Not attached to a script object yet, so the stream still belongs to this
                // function.
                delete stream;
                owner->onUnreportedPick();
                return;
            }
            // Attached before the event goes out, so the listener finds the picture in place.
            InputMediaStreamObject::attachPlatformStream(streamObject, stream);
            owner->onMediaStreamPicked(streamObject, "image");
        });
        return;
    }
    if (std::strcmp(mediaType, host::kMediaTypeMovie) == 0) {
        // The movie's URL text and its last path component.
        const std::string uri = std::string("file://") + path;
        const std::string relative = std::filesystem::path(path).filename().string();
        owner->onMediaFilePicked(uri.c_str(), "video", relative.c_str());
        return;
    }
    // Any other medium reports nothing; the camera UI lets its object go.
    owner->onUnreportedPick();
}

}  // namespace tolvane
