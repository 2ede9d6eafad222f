// The natives of zinth.media.Camera. CameraClass serves getCamera, names and
// _scanHardware; CameraObject binds a script object to the classic object of
// a core camera instance (null until getCamera fills it) and reads and
// changes the instance's settings through the player's camera manager. Every
// clamp is the core's. An object that was never bound, or whose core camera
// is gone, answers zero, false or null and ignores its setters. Main thread
// only.
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "vm/objects/ClassClosure.h"

#include <cstdint>

class CameraInstance;
class CameraInstanceManager;
class ClassicPlayer;

namespace tolvane {

class ArrayObject;
class String;

class CameraObject final : public EventDispatcherObject {
public:
    CameraObject(VTable* vtable, ScriptObject* delegate);
    ~CameraObject() override;

    // ---- Natives
    int32_t get_width();
    int32_t get_height();
    double get_fps();
    // Whole tenths, rounded toward zero.
    double get_currentFPS();
    int32_t get_bandwidth();
    int32_t get_quality();
    int32_t get_motionLevel();
    int32_t get_motionTimeout();
    int32_t get_keyFrameInterval();
    bool get_loopback();
    double get_activityLevel();
    int32_t get_index();
    String* get_name();
    // The player's privacy query for device access.
    bool get_muted();
    void setMode(int32_t width, int32_t height, double fps, bool favorArea);
    void setQuality(int32_t bandwidth, int32_t quality);
    void setMotionLevel(int32_t motionLevel, int32_t timeout);
    void setKeyFrameInterval(int32_t keyFrameInterval);
    void setLoopback(bool compress);
    void setCursor(bool value);

    // The camera instance of the bound classic object, found inside a
    // security context scope of the running code (SecurityError 2000 when
    // no code runs); null when unbound or gone.
    CameraInstance* cameraInstance();
    // Binds the object to a core camera's classic object (counted). The
    // classic object model's type stays out of this header, which the API
    // block's generated header includes: it is passed as its address.
    void bindCoreCamera(void* classicObject);
    void* coreCamera() const { return m_coreCamera; }

    ClassicPlayer* classicPlayer() const;
    CameraInstanceManager* cameraManager() const;

private:
    void* m_coreCamera = nullptr;
};

class CameraClass final : public ClassClosure {
public:
    static constexpr int32_t kClassId = 348;

    explicit CameraClass(VTable* cvtable);
    ArrayObject* get_names();
    CameraObject* getCamera(String* name);
    void _scanHardware();
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<CameraObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
