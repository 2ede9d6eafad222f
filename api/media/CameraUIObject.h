// The natives of zinth.media.CameraUI: the support flag and the launch that
// hands over to the platform camera UI (PlatformCameraUI.h), which raises
// the outcome as events on this object. Only application content may make
// one (SecurityError 3205 otherwise).
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "api.slots.h"
#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace tolvane {

class PlatformCameraUI;

// SecurityError 3205 unless the running code is application or runtime
// content (the media natives that only such content may make call it from
// their constructors).
void requireApplicationSandbox(ScriptObject* object);

class CameraUIObject final : public EventDispatcherObject {
public:
    static constexpr int32_t kApplicationSandboxOnly = 3205;

    CameraUIObject(VTable* vtable, ScriptObject* delegate);
    ~CameraUIObject() override;

    // The compiled launch calls it with "image" or "video" only.
    void internalLaunch(String* mediaType);

    PlatformCameraUI* platformCameraUI() const { return m_platformCameraUI; }

private:
    PlatformCameraUI* m_platformCameraUI = nullptr;
};

class CameraUIClass final : public ClassClosure {
public:
    explicit CameraUIClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    bool get_isSupported();
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<CameraUIObject>(ivtable, prototype);
    }

    aot::api::CameraUIClassSlots slots;
};

}  // namespace tolvane
