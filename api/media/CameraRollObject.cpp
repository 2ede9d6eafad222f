/*
 * Starts image browsing and saving as operations of a media manager owned by the class object, and
 * turns their results into script events. A native creates an operation, sets its target and
 * callbacks, and then starts it. The static result functions at the end of the file receive the
 * outcome, enter the code context of the target's creator and dispatch on it. A browse can come
 * back either as texts, which go through dispatchBrowseResult, or as a platform stream, which is
 * wrapped in a script object and whose ownership has to be settled.
 */
#include "api/media/CameraRollObject.h"

#include "api/display/BitmapDataObject.h"
#include "api/media/CameraUIObject.h"
#include "api/media/InputMediaStream.h"
#include "api/media/MediaPromiseObjects.h"
#include "api/toplevel/PlayerToplevel.h"
#include "media/capture/picker/CTMediaStream.h"
#include "media/capture/picker/MediaManager.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "render/software/SBitmapCore.h"
#include "vm/core/AvmCore.h"
#include "vm/core/MethodFrame.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/String.h"

#include <cstring>

namespace tolvane {

namespace {

// A null text becomes an empty string, so listeners get a string rather than null for a part the
// platform did not supply.
String* lenientText(AvmCore* core, const char* text)
{
    const char* bytes = text ? text : "";
    return core->newStringFromUtf8(reinterpret_cast<const uint8_t*>(bytes), static_cast<int32_t>(std::strlen(bytes)),
                                   false);
}


}  // namespace

CameraRollObject::CameraRollObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate)
{
    captureStackTrace();
    // Throws for content outside the allowed sandboxes, so construction does not complete for it.
    requireApplicationSandbox(this);
}

MediaManager* CameraRollObject::mediaManager()
{
    // The manager is shared by the CameraRoll objects of one class object, so it is fetched
    // through the class table rather than stored here. Null makes both natives return without
    // raising an event.
    auto* cls = dynamic_cast<CameraRollClass*>(PlayerToplevel::of(toplevel())->apiClass(kClassId));
    return cls ? cls->mediaManager() : nullptr;
}

void CameraRollObject::browseForImage()
{
    MediaManager* manager = mediaManager();
    MediaManagerOperation* operation = manager ? manager->createOperation() : nullptr;
    if (!operation)
        return;
    // Target and callbacks are set before the operation starts, because its result is delivered
    // through them.
    operation->target = this;
    operation->selectionCallback = &MediaManagerOperation::onBrowseResult;
    operation->streamCallback = &MediaManagerOperation::createMediaPromiseAndDispatch;
    operation->browseForImage();
}

void CameraRollObject::addBitmapData(BitmapDataObject* bitmapData)
{
    // Throws for null, which is what allows the dereference on the next statement. The validity
    // check must likewise come before the pixels are taken.
    PlayerToplevel::of(toplevel())->checkNullArgument(bitmapData ? bitmapData->toAtom() : kNullObjectAtom,
                                                      "bitmapData");
    bitmapData->checkValid();
    SBitmapCore* canvas = bitmapData->ownPixels();
    MediaManager* manager = mediaManager();
    MediaManagerOperation* operation = manager ? manager->createOperation() : nullptr;
    if (!operation)
        return;
    operation->target = this;
    operation->saveCallback = &MediaManagerOperation::onSaveResult;
    operation->addBitmapData(canvas);
}

void CameraRollObject::dispatchBrowseResult(CameraRollObject* roll, int32_t errorId, uint32_t selected,
                                            const char* uri, const char* mediaType, const char* relativePath)
{
    if (!roll)
        return;
    AvmCore* core = roll->core();
    // An error takes precedence: with a nonzero id the selection flag and the texts are ignored.
    if (errorId != 0) {
        roll->dispatchErrorEventWrapper(core->internConstantCString("error"), false, false, errorId);
        return;
    }
    // Only the low byte counts: 0x100 reads as no selection and raises "cancel", while 0x101
    // raises "select".
    if (selected & 0xFF) {
        roll->dispatchMediaEvent(core->internConstantCString("select"), false, false, lenientText(core, uri),
                                 lenientText(core, mediaType), lenientText(core, relativePath));
        return;
    }
    roll->dispatchBasicEvent(core->internConstantCString("cancel"), false, false);
}

void CameraRollObject::dispatchSaveResult(CameraRollObject* roll, int32_t errorId)
{
    if (!roll)
        return;
    AvmCore* core = roll->core();
    if (errorId == 0)
        roll->dispatchBasicEvent(core->internConstantCString("complete"), false, false);
    else
        roll->dispatchErrorEventWrapper(core->internConstantCString("error"), false, false, errorId);
}

CameraRollClass::CameraRollClass(VTable* cvtable)
    : ClassClosure(cvtable), m_manager(MediaManager::create(PlayerAvmCore::corePlayerOf(this)))
{
    installPlainPrototype();
}

// Defined here, where MediaManager is a complete type; the header only declares it, and the
// unique_ptr's deleter needs the full definition.
CameraRollClass::~CameraRollClass() = default;

void CameraRollClass::setMediaManager(std::unique_ptr<MediaManager> manager)
{
    // Destroys the previous manager, so a pointer obtained earlier from mediaManager() must not be
    // used after this.
    m_manager = std::move(manager);
}

bool CameraRollClass::get_supportsAddBitmapData()
{
    return m_manager && m_manager->supportsAddBitmapData();
}

bool CameraRollClass::get_supportsBrowseForImage()
{
    return m_manager && m_manager->supportsBrowseForImage();
}

}  // namespace tolvane

// ---- The operations' result functions: each raises its result on the
// CameraRoll object that started the operation, in the code context that
// made the object.

namespace {

// Runs the body only for a non-null target, inside the creator's code context for its whole
// length. The downcast is unchecked, so these callbacks may be set only on operations whose target
// is a CameraRollObject, as both natives here do.
template <class Body>
void onRoll(Krgc::RCObject* target, Body&& body)
{
    auto* roll = static_cast<tolvane::CameraRollObject*>(static_cast<tolvane::ScriptObject*>(target));
    if (!roll)
        return;
    tolvane::MethodFrameGuard context(roll->core(), roll->getCreatorCodeContext());
    body(roll);
}

}  // namespace

void MediaManagerOperation::onBrowseResult(Krgc::RCObject* target, int32_t errorId, bool selected, const char* uri,
                                           const char* mediaType, const char* relativePath)
{
    onRoll(target, [&](tolvane::CameraRollObject* roll) {
        tolvane::CameraRollObject::dispatchBrowseResult(roll, errorId, selected ? 1 : 0, uri, mediaType,
                                                        relativePath);
    });
}

void MediaManagerOperation::onSaveResult(Krgc::RCObject* target, int32_t errorId, const char*)
{
    onRoll(target, [&](tolvane::CameraRollObject* roll) { tolvane::CameraRollObject::dispatchSaveResult(roll, errorId); });
}

void MediaManagerOperation::createMediaPromiseAndDispatch(Krgc::RCObject* target, CTMediaStream* stream,
                                                          const char* mediaType)
{
    using namespace tolvane;
    // Records whether the script object took over the stream. It stays false when the target is
    // null or no InputMediaStreamObject could be made.
    bool taken = false;
    onRoll(target, [&](CameraRollObject* roll) {
        PlayerToplevel* toplevel = PlayerToplevel::of(roll->toplevel());
        ClassClosure* cls = toplevel->apiClass(InputMediaStreamObject::kClassId);
        auto* object = dynamic_cast<InputMediaStreamObject*>(cls ? toplevel->constructWithSignature(cls, "") : nullptr);
        if (!object)
            return;
        InputMediaStreamObject::attachPlatformStream(object, stream);
        // Set as soon as the stream is attached and before the event is dispatched, since from
        // here on the stream is no longer this function's to delete.
        taken = true;
        AvmCore* core = roll->core();
        const char* type = mediaType ? mediaType : "";
        roll->dispatchMediaEventWithPromise(core->internConstantCString("select"), false, false, object,
                                            core->newStringFromUtf8(reinterpret_cast<const uint8_t*>(type),
                                                                    static_cast<int32_t>(std::strlen(type)), false));
    });
    // The body may not have run at all, so the leftover stream is deleted here, outside it, to
    // cover each path that did not attach it.
    if (!taken)
        delete stream;
}
