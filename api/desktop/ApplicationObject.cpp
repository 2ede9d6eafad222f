/*
 * Connects script code, the player core and the desktop shell through one application object. The
 * core fills in facts such as version, descriptor and storage path, which natives and the security
 * callout later read back. Shell events travel the other way: start-up arguments become a script
 * event, and the root content's arrival runs a stored continuation. The clock and exit hooks are
 * process-wide statics, while the remaining state belongs to the object. Calls into script either
 * run inside an exception frame that absorbs errors or let them pass to the caller, so check which
 * one applies before adding a call.
 */
#include "api/desktop/ApplicationObject.h"

#include "api.ids.h"

#include "api/desktop/DesktopHost.h"
#include "api/desktop/PlatformShell.h"
#include "api/toplevel/PlayerToplevel.h"
#include "host/found/Bundle.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerAvmCore.h"
#include "player/foundation/platform/WallClock.h"
#include "player/security/SandboxType.h"
#include "player/security/SecurityContext.h"
#include "vm/core/Exception.h"
#include "vm/core/ExceptionFrame.h"
#include "vm/core/MethodFrame.h"
#include "vm/objects/CodeContext.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/errors/ErrorClass.h"
#include "vm/values/strings/StringBuffer.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tolvane {

namespace {

constexpr int32_t kFileClassId = 405;
constexpr int32_t kInvokeEventClassId = 291;

// Shared by all application objects in the process and null until a setter is called. A null clock
// means the system's time, a null handler means exit does nothing.
ApplicationObject::WallClock s_wallClock = nullptr;
ApplicationObject::ExitHandler s_exitHandler = nullptr;

double wallClockMilliseconds()
{
    return s_wallClock ? s_wallClock() : getEpochMilliseconds();
}

// The folder of the running executable, the bundle of a process without a
// main bundle.
std::string executableFolder()
{
    // The error_code overload reports failure without throwing, and failure gives an empty string.
    // A link to /opt/app/bin/run gives /opt/app/bin.
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.parent_path().string();
}

}  // namespace

// ---- The application object

ApplicationObject::ApplicationObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate)
{
    // The runtime's facts are with the core before it constructs the object.
    PlayerAvmCore* core = playerCore();
    setRuntimeVersion(core->runtimeVersion());
    setRuntimePatchLevel(static_cast<uint32_t>(core->runtimePatchLevel()));
    // Only the function is registered here. The strings are looked up at each request, so the core
    // may set the path and prefix after construction.
    PlayerAvmCore::installApplicationStringReader(&ApplicationObject::storageString);
}

String* ApplicationObject::storageString(ScriptObject* application, int index)
{
    // The reader receives a plain ScriptObject, so null or an object of another type has to answer
    // null rather than be cast blindly.
    auto* self = dynamic_cast<ApplicationObject*>(application);
    if (!self)
        return nullptr;
    switch (index) {
    case 0:
        return self->applicationIdPrefix();
    case 1:
        return self->storagePath();
    default:
        return nullptr;
    }
}

ApplicationObject::~ApplicationObject()
{
    m_runtimeVersion = nullptr;
    m_applicationDescriptor = nullptr;
    m_applicationVersion = nullptr;
    m_platformShell = nullptr;
    m_rootContent = nullptr;
    m_networkChangeCallback = nullptr;
    m_fileSecurityValue = nullptr;
    m_storagePath = nullptr;
    m_applicationIdPrefix = nullptr;
    m_applicationDirectory = nullptr;
}

CorePlayer* ApplicationObject::player() const
{
    return PlayerAvmCore::corePlayerOf(const_cast<ApplicationObject*>(this));
}

void ApplicationObject::setExitHandler(ExitHandler handler)
{
    s_exitHandler = handler;
}

void ApplicationObject::exit(int32_t errorCode)
{
    if (s_exitHandler)
        s_exitHandler(errorCode);
}

void ApplicationObject::setWallClock(WallClock clock)
{
    s_wallClock = clock;
}

String* ApplicationObject::get_applicationID()
{
    PlayerAvmCore* core = playerCore();
    String* id = core->applicationID();
    // The console line is only a notice: the missing or empty id is still returned as it is, and
    // each further read writes the line again.
    if (!id || id->length() == 0) {
        String* line = core->formatErrorMessage(kUnhandledEventError, core->newStringFromUtf8CString(kMissingAppId));
        StringBuffer text(core);
        text.writeString(line);
        core->writeConsoleLine(text.c_str());
    }
    return id;
}

String* ApplicationObject::get_publisherID()
{
    return playerCore()->publisherID();
}

XMLObject* ApplicationObject::get_applicationDescriptor() const
{
    return reinterpret_cast<XMLObject*>(m_applicationDescriptor.value());
}

void ApplicationObject::setApplicationDescriptor(XMLObject* descriptor)
{
    // reinterpret_cast does not adjust the address, so this relies on the ScriptObject part lying
    // at the very start of the object. The getter reverses the cast, and the directory and
    // callback fields depend on the same layout.
    m_applicationDescriptor = reinterpret_cast<ScriptObject*>(descriptor);
}

void ApplicationObject::setApplicationDirectory(FileObject* directory)
{
    m_applicationDirectory = reinterpret_cast<ScriptObject*>(directory);
}

FileObject* ApplicationObject::getApplicationDirectory() const
{
    return reinterpret_cast<FileObject*>(m_applicationDirectory.value());
}

PlatformShell* ApplicationObject::platformShell()
{
    // Allocated on the collector's heap next to this object and held by a write-barriered field,
    // so nothing here deletes it. Callers should come through this method, since the field stays
    // null until the first call.
    if (!m_platformShell)
        m_platformShell = new (Krgc::GC::GetGC(this)) PlatformShell(player());
    return m_platformShell;
}

MenuObject* ApplicationObject::get_menu()
{
    // The shell's menu as its script menu; this device has none.
    return reinterpret_cast<MenuObject*>(platformShell()->applicationMenu());
}

void ApplicationObject::set_menu(MenuObject* value)
{
    platformShell()->setApplicationMenu(reinterpret_cast<ScriptObject*>(value));
}

String* ApplicationObject::get_systemIdleMode()
{
    // The check looks at the code calling right now, not at the application's own context. Having
    // no active context counts as a refusal.
    SecurityContext* caller = playerToplevel()->getActiveSecurityContext();
    if (!caller || caller->sandboxType() != kSandboxApplication)
        ErrorClass::throwError(toplevel()->securityErrorClass(), kApplicationSandboxOnly);
    return core()->internConstantCString(m_idleMode == kIdleKeepAwake ? "keepAwake" : "normal");
}

void ApplicationObject::set_systemIdleMode(String* value)
{
    SecurityContext* caller = playerToplevel()->getActiveSecurityContext();
    if (!caller || caller->sandboxType() != kSandboxApplication)
        ErrorClass::throwError(toplevel()->securityErrorClass(), kApplicationSandboxOnly);
    // Comes after the sandbox check, so a caller outside the sandbox gets the security error even
    // when it passes null.
    if (!value)
        toplevel()->throwTypeErrorWithName(kNullArgument, "idleMode");
    AvmCore* c = core();
    // Interned strings with equal text share one object, which is what lets the pointer
    // comparisons below stand for text comparisons.
    String* interned = c->internString(value);
    int32_t mode;
    if (interned == c->internConstantCString("normal"))
        mode = kIdleNormal;
    else if (interned == c->internConstantCString("keepAwake"))
        mode = kIdleKeepAwake;
    else
        toplevel()->throwArgumentErrorWithName(kInvalidEnum, "systemIdleMode");
    // Reached only with a valid mode, so a rejected value leaves the old one in force. The mode is
    // stored even when there is no player to tell.
    m_idleMode = mode;
    if (CorePlayer* p = player())
        p->setIdleMode(mode);
}

ArrayObject* ApplicationObject::get_openedWindows()
{
    // A new empty array for every call, so a script that changes its copy does not affect later
    // answers.
    return static_cast<ArrayClass*>(toplevel()->arrayClass.value())->newArray();
}

int32_t ApplicationObject::get_timeSinceLastUserInput()
{
    // The device offers no idle time of its own.
    platformShell();
    return -1;
}

int32_t ApplicationObject::_timeSinceLastMouseOrKeyboardEvent()
{
    // Whole seconds in 64 bits: the epoch's seconds leave the int range in
    // 2038. The script reads an int, so the difference is clamped.
    const int64_t now = static_cast<int64_t>(std::trunc(wallClockMilliseconds() / 1000.0));
    CorePlayer* p = player();
    const int64_t last = p ? p->m_lastUserInputSeconds : 0;
    const int64_t elapsed = now - last;
    if (elapsed > INT32_MAX)
        return INT32_MAX;
    if (elapsed < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(elapsed);
}

bool ApplicationObject::performKeyEquivalent(KeyboardEventObject* event)
{
    auto* keyEvent = reinterpret_cast<EventObject*>(event);
    // The shell decides whether the key was handled. Only then is the event's default prevented,
    // and only if the event allows it; the answer is true either way.
    if (!platformShell()->performKeyEquivalent(keyEvent))
        return false;
    if (keyEvent && keyEvent->cancelable)
        keyEvent->preventDefault();
    return true;
}

bool ApplicationObject::_menuPerformKeyEquivalent(MenuObject* menu, KeyboardEventObject* event)
{
    auto* menuObject = reinterpret_cast<ScriptObject*>(menu);
    if (!menuObject)
        return false;
    // The menu's public "performKeyEquivalent", bound to it and called with
    // the event; a missing method or an error it raises answers false.
    PlayerToplevel* top = playerToplevel();
    // Stays false unless the call completes, which covers the early return and a dropped error
    // alike.
    bool performed = false;
    ExceptionFrame frame;
    frame.run(
        core(),
        [&] {
            frame.catchAction = ExceptionFrame::kCatchAndDrop;
            const Atom method = top->getPublicProperty(menuObject, "performKeyEquivalent");
            if (!isNonNullObject(method))
                return;
            // The first atom is the receiver and is not counted, hence two entries but a count of
            // 1.
            Atom argv[] = {menuObject->toAtom(), reinterpret_cast<ScriptObject*>(event)
                                                     ? reinterpret_cast<ScriptObject*>(event)->toAtom()
                                                     : kNullObjectAtom};
            // Compares with the true atom itself, so a method returning another truthy value, such
            // as 1, still answers false.
            performed = atomToObject(method)->call(1, argv) == kTrueAtom;
        },
        [](Exception*) {});
    return performed;
}

void ApplicationObject::registerClosures(FunctionObject* callback)
{
    m_networkChangeCallback = reinterpret_cast<ScriptObject*>(callback);
}

bool ApplicationObject::performEditCommand(int32_t code)
{
    // The command goes to the active window's stage focus; there is never
    // an active window on this device.
    (void)code;
    return get_activeWindow() != nullptr;
}

void ApplicationObject::onListenersChanged(Atom type)
{
    EventDispatcherObject::onListenersChanged(type);
    // The type is compared as an atom, which matches only if the caller passes the interned
    // string.
    if (m_networkDetectorAsked || type != core()->internConstantCString("networkChange")->toAtom())
        return;
    // This hook also runs when listeners change without any remaining, so an actual listener is
    // required before the detector is asked for.
    if (!hasListenersForType(type, false))
        return;
    // Set before the host is looked up, so the request is not repeated even if no host was
    // installed at that moment.
    m_networkDetectorAsked = true;
    if (DesktopHost* host = DesktopHost::installed())
        host->startNetworkDetector(player());
}

void ApplicationObject::notifyNetworkChange()
{
    ScriptObject* callback = m_networkChangeCallback;
    if (!callback)
        return;
    // Kept on the stack for the length of the call, so the callback runs with the application's
    // code context and not whatever happened to be active.
    MethodFrameGuard frame(core(), getCreatorCodeContext());
    // Receiver only: the callback is called with undefined as this and no arguments.
    Atom argv[] = {kUndefinedAtom};
    callback->call(0, argv);
}

bool ApplicationObject::dispatchInvokeEvent(int32_t count, const char* const* arguments)
{
    PlayerAvmCore* c = playerCore();
    // While the core forbids event dispatch nothing is built, and the event is dropped rather than
    // queued.
    if (!c->isEventDispatchAllowed())
        return false;
    PlayerToplevel* top = playerToplevel();
    ArrayObject* list = static_cast<ArrayClass*>(toplevel()->arrayClass.value())->newArray();
    for (int32_t i = 0; i < count; ++i) {
        // A null entry, or a null array with a positive count, becomes an empty string, so the
        // list always has count elements and positions stay aligned.
        const char* text = arguments && arguments[i] ? arguments[i] : "";
        const Atom value = c->newStringFromUtf8CString(text)->toAtom();
        list->push(&value, 1);
    }
    bool prevented = false;
    ExceptionFrame frame;
    frame.run(
        c,
        [&] {
            // Construction of the directory and the event lies inside the frame too, so an error
            // there is reported in the same way as one raised during dispatch.
            frame.catchAction = ExceptionFrame::kCatch;
            ScriptObject* directory = top->constructWithSignature(top->resolveClassById(kFileClassId), "s", "/");
            // Each letter of the signature describes one argument after it, in order: the type
            // string, two flags, the directory and the argument list. Change both together.
            ScriptObject* event = top->constructWithSignature(top->resolveClassById(kInvokeEventClassId), "Sbboo",
                                                              c->internConstantCString("invoke"), 0, 0, directory,
                                                              list);
            top->callMethodWithSignature(this, "dispatchEvent", "o", event);
            prevented = static_cast<EventObject*>(event)->isDefaultPrevented();
        },
        [&](Exception* thrown) {
            c->reportUncaughtErrorInContext(thrown, getCreatorSecurityContext(), toplevel());
            // Resets the answer so that a failed dispatch cannot be read as a prevented default.
            prevented = false;
        });
    return prevented;
}

bool ApplicationObject::dispatchExiting()
{
    return dispatchBasicEvent(core()->internConstantCString("exiting"), false, true);
}

void ApplicationObject::rootContentReady(ScriptObject* content)
{
    // Stored before the continuation runs, so the continuation can already read it through
    // rootContent. The continuation is not cleared afterwards and would run again on a second
    // call.
    m_rootContent = content;
    if (m_startupContinuation)
        m_startupContinuation(this);
}

// ---- The class

ApplicationClass::ApplicationClass(VTable* cvtable) : ClassClosure(cvtable)
{
    installPlainPrototype();
}

Atom ApplicationClass::construct(int32_t argc, Atom* argv)
{
    // Has to stand before the base call, so that a refused construction never creates an instance.
    PlayerAvmCore::of(core())->checkNativeConstruction(toplevel(), ivtable()->traits);
    return ClassClosure::construct(argc, argv);
}

ScriptObject* ApplicationClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    return ClassClosure::createSized<ApplicationObject>(ivtable, prototype);
}

void ApplicationClass::_createSingleton()
{
    ScriptObject* application = PlayerAvmCore::of(core())->applicationDispatcher();
    // An absent dispatcher or one of another type ends up as null in the static slot.
    auto* typed = dynamic_cast<ApplicationObject*>(application);
    storeSlotFromAtom(aot::api::NativeApplication::staticSlot::_instance - 1,
                      typed ? typed->toAtom() : kNullObjectAtom);
}

String* ApplicationClass::initThisApplicationPath()
{
    std::shared_ptr<host::Bundle> bundle = host::Bundle::main();
    // An empty path is possible when there is no bundle and the executable link cannot be read;
    // script then gets an empty string, not null.
    const std::string path = bundle ? bundle->path() : executableFolder();
    return core()->newStringFromUtf8CString(path.c_str());
}

}  // namespace tolvane
