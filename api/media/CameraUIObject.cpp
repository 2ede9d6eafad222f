/*
 * Gives a script object its own platform camera UI, created in the constructor and deleted in the
 * destructor, and forwards launches to it. The sandbox check here is also used by other media
 * constructors and reports a refusal by throwing.
 */
#include "api/media/CameraUIObject.h"

#include "api/media/PlatformCameraUI.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "vm/values/errors/ErrorClass.h"

namespace tolvane {

void requireApplicationSandbox(ScriptObject* object)
{
    PlayerToplevel* top = PlayerToplevel::of(object->toplevel());
    SecurityContext* context = top->getActiveSecurityContext();
    // With no active context the value is -1, so that case goes through the same comparison as a
    // real sandbox type.
    const int32_t sandbox = context ? context->sandboxType() : -1;
    if (sandbox != kSandboxApplication && sandbox != kSandboxRuntime)
        ErrorClass::throwError(top->securityErrorClass(), CameraUIObject::kApplicationSandboxOnly);
}

CameraUIObject::CameraUIObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate)
{
    CorePlayer* player = PlayerAvmCore::corePlayerOf(this);
    m_platformCameraUI = new PlatformCameraUI(player ? player->coreGlobals() : nullptr, this);
    // The platform camera UI exists already; it goes with the object.
    requireApplicationSandbox(this);
}

CameraUIObject::~CameraUIObject()
{
    if (PlatformCameraUI* platform = m_platformCameraUI) {
        // The field is cleared before the delete, so a call to platformCameraUI() during the
        // teardown gets null.
        m_platformCameraUI = nullptr;
        delete platform;
    }
}

void CameraUIObject::internalLaunch(String* mediaType)
{
    if (m_platformCameraUI)
        m_platformCameraUI->launch(mediaType);
}

bool CameraUIClass::get_isSupported()
{
    return cameraUISupported();
}

}  // namespace tolvane
