/*
 * Backs a script camera object with a counted reference to a classic object and turns native calls
 * into lookups of the core camera behind it. getCamera asks the player's instance manager for the
 * classic object, constructs a script object, binds the two and installs an event target on the
 * instance. After that, the natives that touch a setting go through cameraInstance(), which
 * searches the manager afresh on each call, so no instance pointer is kept between calls and
 * binding has to come first. Reads made through readSetting hold the core camera's settings lock,
 * while setters hand their arguments to the core camera unchanged.
 */
#include "api/media/CameraObject.h"

#include "api/media/CaptureNatives.h"
#include "api/net/ClassicValueBridge.h"
#include "api/toplevel/PlayerToplevel.h"
#include "media/capture/camera/CameraPlayerLink.h"
#include "media/capture/camera/CoreCamera.h"
#include "media/capture/camera/PlatformCamera.h"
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
#include <memory>
#include <cstdlib>
#include <string>

namespace tolvane {

namespace {

// A Camera handed to classic code (a stream's attachCamera) stands for its
// core camera.
::ScriptObject* coreCameraOf(ScriptObject* object)
{
    // The checked cast gives null for an object of another class, so a null result covers both a
    // foreign object and a camera that was never bound.
    auto* camera = dynamic_cast<CameraObject*>(object);
    return camera ? static_cast<::ScriptObject*>(camera->coreCamera()) : nullptr;
}

// The index text as a decimal integer; 0 when it does not parse whole.
int32_t parseIndexText(const std::string& text)
{
    if (text.empty())
        return 0;
    char* end = nullptr;
    // "12" gives 12; "12a" stops at the letter and gives 0; "3000000000" fits a long long but
    // exceeds INT32_MAX and gives 0. Text too long even for a long long saturates at that type's
    // limit, which the same range check rejects.
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (!end || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
        return 0;
    return static_cast<int32_t>(value);
}

// The player's cameras (made by the first use); null without capture.
CorePlayerCameras* playerCameras(ClassicPlayer* player)
{
    return CorePlayerCameras::of(static_cast<CorePlayer*>(player));
}

// A setting of the instance's core camera, read under its settings lock.
template <typename Value, typename Read>
Value readSetting(CameraInstance* camera, Value none, Read read)
{
    // Without an instance there is no lock to take, so the caller's fallback is returned before
    // anything is dereferenced.
    if (!camera)
        return none;
    CoreCamera* core = camera->coreCamera();
    core->settingsLock().enter();
    // The readers passed in return by value, so a text such as the index is copied out while the
    // lock is still held.
    Value value = read(*core);
    core->settingsLock().leave();
    return value;
}

// The ActionScript 3 Camera object as its instance raises "activity" on it:
// held weakly (the object may be collected first), the weak reference kept
// reachable by the bridge's root.
class CameraObjectTarget final : public CameraEventTarget {
public:
    CameraObjectTarget(Krgc::GC* gc, CameraObject* object)
        : m_fields {gc->weakRefFor(object)}, m_root(std::make_unique<Krgc::GCRoot>(gc, &m_fields, sizeof m_fields))
    {
    }
    ~CameraObjectTarget() override = default;
    bool hasEventListener(const char* type) override
    {
        CameraObject* object = alive();
        return object && object->hasEventListener(object->core()->internConstantCString(type));
    }
    void dispatchActivityEvent(bool activating) override
    {
        if (CameraObject* object = alive())
            object->dispatchActivityEvent(object->core()->internConstantCString("activity"), false, false, activating);
    }
    // Asks the weak reference again on each use; a caller has to test the result, since it turns
    // null once the object is collected.
    CameraObject* alive() const { return m_fields.ref ? static_cast<CameraObject*>(m_fields.ref->get()) : nullptr; }

private:
    // The root holds this struct's address, so a target has to stay where it was built; getCamera
    // makes it on the heap. Members are destroyed in reverse order, so the root goes away before
    // the struct it covers.
    struct Fields {
        Krgc::GCWeakRef* ref;
    } m_fields;
    std::unique_ptr<Krgc::GCRoot> m_root;
};

}  // namespace

// Walks from the toplevel to its core and on to the player, passing null along from whichever step
// lacks its object. The CorePlayer is returned as its ClassicPlayer base, which playerCameras
// casts back down.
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
    // An object that does not convert to an array leaves source null and yields an empty array,
    // whereas a value that is no object has already returned null.
    auto* source = isNonNullObject(converted) ? dynamic_cast<ArrayObject*>(atomToObject(converted)) : nullptr;
    ArrayObject* names = static_cast<ArrayClass*>(toplevel->arrayClass.value())->newArray();
    for (uint32_t i = 0; source && i < source->getLength(); ++i) {
        const Atom name = source->getUintProperty(i);
        // The copy ends at the first element that is not a string: "A", "B", 7, "C" gives an array
        // of two names, and "C" is not reached.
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
    // Binding null releases the count this object holds on its classic object.
    bindCoreCamera(nullptr);
}

void replaceCountedClassicObject(void** field, void* classicObject)
{
    auto* object = static_cast<::ScriptObject*>(classicObject);
    // Counting the new object first matters when it is the one already stored: with a count of 1
    // it goes to 2 and back to 1, while releasing first would take it to 0 before it is stored
    // again.
    if (object)
        object->incrementRef();
    auto* old = static_cast<::ScriptObject*>(*field);
    *field = object;
    // The field already holds the new object here, so whatever the release sets off does not find
    // the outgoing pointer in it.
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

CameraInstanceManager* CameraObject::cameraManager() const
{
    CorePlayerCameras* cameras = playerCameras(classicPlayer());
    return cameras ? &cameras->instances() : nullptr;
}

// The classic object is the key: it is wrapped in an atom and the manager is searched for the
// instance that belongs to it. Since an instance can go away while the script object lives on,
// callers should use the result at once and not store it.
CameraInstance* CameraObject::cameraInstance()
{
    if (!m_coreCamera)
        return nullptr;
    ClassicPlayer* player = classicPlayer();
    CameraInstanceManager* manager = cameraManager();
    if (!player || !manager)
        return nullptr;
    SecurityContext* context = playerToplevel()->getActiveSecurityContext();
    CameraInstance* found = nullptr;
    player->inSecurityContextScope(context, [&] {
        ::ScriptAtom value;
        value.setObject(static_cast<::ScriptObject*>(m_coreCamera));
        found = manager->findCameraInstanceForAtom(value);
    });
    // An instance that has lost its core camera counts as not found, which is why callers use
    // coreCamera() without testing it for null.
    return found && found->coreCamera() ? found : nullptr;
}

int32_t CameraObject::get_width()
{
    return readSetting(cameraInstance(), 0, [](const CoreCamera& c) { return c.width; });
}

int32_t CameraObject::get_height()
{
    return readSetting(cameraInstance(), 0, [](const CoreCamera& c) { return c.height; });
}

double CameraObject::get_fps()
{
    return readSetting(cameraInstance(), 0.0, [](const CoreCamera& c) { return c.fps; });
}

double CameraObject::get_currentFPS()
{
    // The instance answers this one itself, so it does not pass through readSetting.
    CameraInstance* camera = cameraInstance();
    return camera ? camera->currentFps() : 0;
}

int32_t CameraObject::get_bandwidth()
{
    return readSetting(cameraInstance(), 0, [](const CoreCamera& c) { return c.bandwidth; });
}

int32_t CameraObject::get_quality()
{
    return readSetting(cameraInstance(), 0, [](const CoreCamera& c) { return c.quality; });
}

int32_t CameraObject::get_motionLevel()
{
    return readSetting(cameraInstance(), 0, [](const CoreCamera& c) { return c.motionLevel; });
}

int32_t CameraObject::get_motionTimeout()
{
    return readSetting(cameraInstance(), 0, [](const CoreCamera& c) { return c.motionTimeout; });
}

int32_t CameraObject::get_keyFrameInterval()
{
    return readSetting(cameraInstance(), 0, [](const CoreCamera& c) { return c.keyFrameInterval; });
}

bool CameraObject::get_loopback()
{
    return readSetting(cameraInstance(), false, [](const CoreCamera& c) { return c.loopback; });
}

double CameraObject::get_activityLevel()
{
    CameraInstance* camera = cameraInstance();
    return camera ? camera->activityLevel : 0;
}

int32_t CameraObject::get_index()
{
    // The core keeps the index as text. Without an instance the fallback is an empty text, which
    // parses to 0, so script cannot tell an unbound camera from one whose index is "0".
    return parseIndexText(readSetting(cameraInstance(), std::string(), [](const CoreCamera& c) { return c.index; }));
}

String* CameraObject::get_name()
{
    CameraInstance* camera = cameraInstance();
    ClassicPlayer* player = classicPlayer();
    PlatformCamera* platform = camera ? camera->coreCamera()->platform : nullptr;
    if (!platform || !player)
        return nullptr;
    ::ScriptAtom name;
    // Starting from undefined means that a getName call which stores nothing fails the string test
    // below and the property reads as null.
    name.setUndefined();
    platform->getName(player, &name);
    if (!name.isStringType())
        return nullptr;
    const Atom converted = scriptAtomToAtom(toplevel(), name);
    return isStringAtom(converted) ? core()->atomToString(converted) : nullptr;
}

bool CameraObject::get_muted()
{
    // The player's privacy query; an unbound camera answers false.
    CameraInstance* camera = cameraInstance();
    CameraInstanceManager* manager = camera ? camera->manager() : nullptr;
    CameraPlayerServices* services = manager ? manager->services() : nullptr;
    return services && services->cameraAccessDenied(camera->classicObject());
}

void CameraObject::setMode(int32_t width, int32_t height, double fps, bool favorArea)
{
    if (CameraInstance* camera = cameraInstance())
        camera->coreCamera()->setMode(width, height, fps, favorArea);
}

void CameraObject::setQuality(int32_t bandwidth, int32_t quality)
{
    if (CameraInstance* camera = cameraInstance())
        camera->coreCamera()->setQuality(bandwidth, quality);
}

void CameraObject::setMotionLevel(int32_t motionLevel, int32_t timeout)
{
    if (CameraInstance* camera = cameraInstance())
        camera->coreCamera()->setMotionLevel(motionLevel, timeout);
}

void CameraObject::setKeyFrameInterval(int32_t keyFrameInterval)
{
    if (CameraInstance* camera = cameraInstance())
        camera->coreCamera()->setKeyFrameInterval(keyFrameInterval);
}

void CameraObject::setLoopback(bool compress)
{
    if (CameraInstance* camera = cameraInstance())
        camera->coreCamera()->setLoopback(compress);
}

void CameraObject::setCursor(bool) {}

// ---- CameraClass

CameraClass::CameraClass(VTable* cvtable) : ClassClosure(cvtable)
{
    installPlayerCameras();
    installPlainPrototype();
    // Registers the reader under this class's id; it is what turns a script camera back into its
    // classic object.
    setClassicCoreReader(kClassId, coreCameraOf);
}

ArrayObject* CameraClass::get_names()
{
    CorePlayerCameras* cameras = playerCameras(classicPlayerOf(toplevel()));
    if (!cameras)
        return nullptr;
    ::ScriptAtom names;
    // If the manager stores nothing, the value stays undefined and the copy returns null instead
    // of an array.
    names.setUndefined();
    cameras->instances().getNames(&names);
    return copyClassicNames(toplevel(), names);
}

CameraObject* CameraClass::getCamera(String* name)
{
    ClassicPlayer* player = classicPlayerOf(toplevel());
    CorePlayerCameras* cameras = playerCameras(player);
    if (!cameras)
        return nullptr;
    // Declared outside the lambda so that the pointer given to the manager stays valid for the
    // whole call. A null name is passed on as a null pointer, distinct from an empty name, which
    // arrives as a pointer to an empty text.
    std::string utf8;
    if (name) {
        StringBuffer buffer(core());
        buffer.writeString(name);
        utf8.assign(buffer.c_str(), static_cast<size_t>(buffer.length()));
    }
    SecurityContext* context = PlayerToplevel::of(toplevel())->getActiveSecurityContext();
    ::ScriptAtom found;
    // Null is no object, so a lookup that finds nothing ends in a null result below.
    found.setNull();
    player->inSecurityContextScope(context,
                                   [&] { cameras->instances().getCamera(&found, name ? utf8.c_str() : nullptr); });
    ::ScriptObject* coreCamera = found.isObject() ? found.toScriptObject() : nullptr;
    if (!coreCamera)
        return nullptr;
    PlayerToplevel* top = PlayerToplevel::of(toplevel());
    ClassClosure* cls = top->resolveClassById(kClassId);
    // A successful call constructs a new script object, even when the manager hands back a classic
    // object that was given out before.
    auto* camera = static_cast<CameraObject*>(top->constructWithSignature(cls, ""));
    // Has to precede the cameraInstance() call below, which returns null while the object is
    // unbound; the event target would then not be installed.
    camera->bindCoreCamera(coreCamera);
    // The instance takes ownership of the target. The target refers to the script object only
    // weakly, so listening for activity does not keep the camera object alive.
    if (CameraInstance* instance = camera->cameraInstance())
        instance->setScriptTarget(std::make_unique<CameraObjectTarget>(core()->gc, camera));
    return camera;
}

void CameraClass::_scanHardware()
{
    ClassicPlayer* player = classicPlayerOf(toplevel());
    if (!player)
        return;
    // Cameras and microphones are rescanned independently: the absence of one manager does not
    // stop the other's scan.
    if (CorePlayerCameras* cameras = playerCameras(player))
        cameras->instances().scanHardware();
    if (CoreMicrophoneManager* microphones = CoreMicrophoneManager::ofPlayer(player))
        microphones->rescan();
}

}  // namespace tolvane
