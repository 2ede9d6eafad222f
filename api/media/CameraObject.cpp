#include "api/media/CameraObject.h"

#include "api/media/CaptureNatives.h"
#include "api/net/ClassicValueBridge.h"
#include "api/toplevel/PlayerToplevel.h"
#include "media/capture/camera/CameraControls.h"
#include "media/sound/live/CoreMicrophoneManager.h"
#include "media/sound/mixer/SoundPlayerServices.h"
#include "player/classic/model/ClassicPlayer.h"
#include "player/classic/model/ScriptObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "vm/gc/GC.h"
#include "vm/gc/SystemAlloc.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringBuffer.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace tolvane {

namespace {

// A Camera handed to classic code (a stream's attachCamera) stands for its
// core camera.
::ScriptObject* coreCameraOf(ScriptObject* object)
{
    auto* camera = dynamic_cast<CameraObject*>(object);
    return camera ? static_cast<::ScriptObject*>(camera->coreCamera()) : nullptr;
}

// The index text as a decimal integer; 0 when it does not parse whole.
int32_t parseIndexText(const std::string& text)
{
    if (text.empty())
        return 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (!end || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
        return 0;
    return static_cast<int32_t>(value);
}

}  // namespace

ClassicPlayer* classicPlayerOf(Toplevel* toplevel)
{
    PlayerToplevel* top = toplevel ? PlayerToplevel::of(toplevel) : nullptr;
    PlayerAvmCore* core = top ? top->playerCore() : nullptr;
    CorePlayer* player = core ? core->corePlayer() : nullptr;
    return player;
}

ArrayObject* copyClassicNames(Toplevel* toplevel, ::ScriptAtom value)
{
    if (!value.isObject())
        return nullptr;
    const Atom converted = scriptAtomToAtom(toplevel, value);
    auto* source = isNonNullObject(converted) ? dynamic_cast<ArrayObject*>(atomToObject(converted)) : nullptr;
    ArrayObject* names = static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray();
    for (uint32_t i = 0; source && i < source->getLength(); ++i) {
        const Atom name = source->getUintProperty(i);
        if (!isStringAtom(name))
            break;
        names->setUintProperty(i, name);
    }
    return names;
}

// ---- CameraObject

CameraObject::CameraObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate) {}

CameraObject::~CameraObject()
{
    bindCoreCamera(nullptr);
}

void replaceCountedClassicObject(void** field, void* classicObject)
{
    auto* object = static_cast<::ScriptObject*>(classicObject);
    if (object)
        object->incrementRef();
    auto* old = static_cast<::ScriptObject*>(*field);
    *field = object;
    if (old)
        old->decrementRef();
}

void CameraObject::bindCoreCamera(void* classicObject)
{
    replaceCountedClassicObject(&m_coreCamera, classicObject);
}

ClassicPlayer* CameraObject::classicPlayer() const
{
    return classicPlayerOf(toplevel());
}

CameraControlManager* CameraObject::cameraManager() const
{
    ClassicPlayer* player = classicPlayer();
    return player ? CameraControlManager::ofPlayer(player) : nullptr;
}

CameraControl* CameraObject::cameraInstance()
{
    if (!m_coreCamera)
        return nullptr;
    ClassicPlayer* player = classicPlayer();
    CameraControlManager* manager = cameraManager();
    if (!player || !manager)
        return nullptr;
    SecurityContext* context = playerToplevel()->getActiveSecurityContext();
    CameraControl* found = nullptr;
    player->inSecurityContextScope(context, [&] {
        ::ScriptAtom value;
        value.setObject(static_cast<::ScriptObject*>(m_coreCamera));
        found = manager->findCameraInstanceForAtom(value);
    });
    return found;
}

int32_t CameraObject::get_width()
{
    CameraControl* camera = cameraInstance();
    return camera ? camera->settings().width : 0;
}

int32_t CameraObject::get_height()
{
    CameraControl* camera = cameraInstance();
    return camera ? camera->settings().height : 0;
}

double CameraObject::get_fps()
{
    CameraControl* camera = cameraInstance();
    return camera ? camera->settings().fps : 0;
}

double CameraObject::get_currentFPS()
{
    CameraControl* camera = cameraInstance();
    if (!camera)
        return 0;
    const double measured = camera->measuredFrameRate();
    return std::isfinite(measured) ? std::trunc(measured * 10.0) / 10.0 : 0;
}

int32_t CameraObject::get_bandwidth()
{
    CameraControl* camera = cameraInstance();
    return camera ? camera->settings().bandwidth : 0;
}

int32_t CameraObject::get_quality()
{
    CameraControl* camera = cameraInstance();
    return camera ? camera->settings().quality : 0;
}

int32_t CameraObject::get_motionLevel()
{
    CameraControl* camera = cameraInstance();
    return camera ? camera->settings().motionLevel : 0;
}

int32_t CameraObject::get_motionTimeout()
{
    CameraControl* camera = cameraInstance();
    return camera ? camera->settings().motionTimeout : 0;
}

int32_t CameraObject::get_keyFrameInterval()
{
    CameraControl* camera = cameraInstance();
    return camera ? camera->settings().keyFrameInterval : 0;
}

bool CameraObject::get_loopback()
{
    CameraControl* camera = cameraInstance();
    return camera && camera->settings().loopback;
}

double CameraObject::get_activityLevel()
{
    CameraControl* camera = cameraInstance();
    return camera ? camera->activityLevel() : 0;
}

int32_t CameraObject::get_index()
{
    CameraControl* camera = cameraInstance();
    return camera ? parseIndexText(camera->deviceIndexText()) : 0;
}

String* CameraObject::get_name()
{
    CameraControl* camera = cameraInstance();
    ClassicPlayer* player = classicPlayer();
    if (!camera || !player)
        return nullptr;
    ::ScriptAtom name;
    name.setUndefined();
    camera->deviceName(player, &name);
    if (!name.isStringType())
        return nullptr;
    const Atom converted = scriptAtomToAtom(toplevel(), name);
    return isStringAtom(converted) ? core()->atomToString(converted) : nullptr;
}

bool CameraObject::get_muted()
{
    // Device access is never denied on this platform; an unbound camera
    // answers false as well.
    return false;
}

void CameraObject::setMode(int32_t width, int32_t height, double fps, bool favorArea)
{
    if (CameraControl* camera = cameraInstance())
        camera->setMode(width, height, fps, favorArea);
}

void CameraObject::setQuality(int32_t bandwidth, int32_t quality)
{
    if (CameraControl* camera = cameraInstance())
        camera->setQuality(bandwidth, quality);
}

void CameraObject::setMotionLevel(int32_t motionLevel, int32_t timeout)
{
    if (CameraControl* camera = cameraInstance())
        camera->setMotionLevel(motionLevel, timeout);
}

void CameraObject::setKeyFrameInterval(int32_t keyFrameInterval)
{
    if (CameraControl* camera = cameraInstance())
        camera->setKeyFrameInterval(keyFrameInterval);
}

void CameraObject::setLoopback(bool compress)
{
    if (CameraControl* camera = cameraInstance())
        camera->setLoopback(compress);
}

void CameraObject::setCursor(bool) {}

// ---- CameraClass

CameraClass::CameraClass(VTable* cvtable) : ClassClosure(cvtable)
{
    installPlainPrototype();
    setClassicCoreReader(kClassId, coreCameraOf);
}

ArrayObject* CameraClass::get_names()
{
    ClassicPlayer* player = classicPlayerOf(toplevel());
    CameraControlManager* manager = player ? CameraControlManager::ofPlayer(player) : nullptr;
    if (!manager)
        return nullptr;
    ::ScriptAtom names;
    names.setUndefined();
    manager->getNames(&names);
    return copyClassicNames(toplevel(), names);
}

CameraObject* CameraClass::getCamera(String* name)
{
    ClassicPlayer* player = classicPlayerOf(toplevel());
    CameraControlManager* manager = player ? CameraControlManager::ofPlayer(player) : nullptr;
    if (!manager)
        return nullptr;
    std::string utf8;
    if (name) {
        StringBuffer buffer(core());
        buffer.writeString(name);
        utf8.assign(buffer.c_str(), static_cast<size_t>(buffer.length()));
    }
    SecurityContext* context = PlayerToplevel::of(toplevel())->getActiveSecurityContext();
    ::ScriptAtom found;
    found.setNull();
    player->inSecurityContextScope(context, [&] { manager->getCamera(&found, name ? utf8.c_str() : nullptr); });
    ::ScriptObject* coreCamera = found.isObject() ? found.toScriptObject() : nullptr;
    if (!coreCamera)
        return nullptr;
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    ClassClosure* cls = top->resolveClassById(kClassId);
    auto* camera = static_cast<CameraObject*>(top->constructWithSignature(cls, ""));
    camera->bindCoreCamera(coreCamera);
    if (CameraControl* instance = camera->cameraInstance())
        instance->setScriptObject(core()->gc->weakRefFor(camera));
    return camera;
}

void CameraClass::_scanHardware()
{
    ClassicPlayer* player = classicPlayerOf(toplevel());
    if (!player)
        return;
    if (CameraControlManager* cameras = CameraControlManager::ofPlayer(player))
        cameras->rescan();
    if (CoreMicrophoneManager* microphones = CoreMicrophoneManager::ofPlayer(player))
        microphones->rescan();
}

}  // namespace tolvane
