#include "api/media/CameraRollObject.h"

#include "media/capture/picker/MediaManager.h"
#include "vm/core/AvmCore.h"
#include "vm/values/strings/String.h"

#include <cstring>

namespace tolvane {

namespace {

String* lenientText(AvmCore* core, const char* text)
{
    const char* bytes = text ? text : "";
    return core->newStringFromUtf8(reinterpret_cast<const uint8_t*>(bytes), static_cast<int32_t>(std::strlen(bytes)),
                                   false);
}

}  // namespace

void CameraRollObject::dispatchBrowseResult(CameraRollObject* roll, int32_t errorId, uint32_t selected,
                                            const char* uri, const char* mediaType, const char* relativePath)
{
    if (!roll)
        return;
    AvmCore* core = roll->core();
    if (errorId != 0) {
        roll->dispatchErrorEventWrapper(core->internConstantCString("error"), false, false, errorId);
        return;
    }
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

CameraRollClass::CameraRollClass(VTable* cvtable) : ClassClosure(cvtable), m_manager(std::make_unique<MediaManager>())
{
    installPlainPrototype();
}

CameraRollClass::~CameraRollClass() = default;

void CameraRollClass::setMediaManager(std::unique_ptr<MediaManager> manager)
{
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
