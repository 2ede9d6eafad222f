// The native side of NativeApplication: the one application object of a
// player, made by the player core at start-up (PlayerAvmCore::
// createNativeApplication) and never by content, whose construction raises
// ArgumentError 2012.
//
// It keeps what the rest of the system asks of the application: the runtime
// version, the application descriptor and version, the application directory,
// the storage path, the idle mode, the network-change callback and the
// platform shell; and it is where the shell delivers the application's life:
// "invoke" (dispatchInvokeEvent, through the public "dispatchEvent" so that
// the compiled members can keep it for listeners added later) and
// "exiting" (dispatchExiting). Most desktop features are fixed answers on
// this device: no menu, no dock or tray icon, no default application, one
// window that content does not see in openedWindows.
//
// Included by the compiled class library, which sees the generated slot
// structures (the instance ends with the class's declared slots).
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "vm/gc/WriteBarrier.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"

#include "api.slots.h"

#include <cstdint>
#include <functional>

class CorePlayer;

namespace tolvane {

class InteractiveIconObject;

class ApplicationObject;
class ArrayObject;
class FileObject;
class FunctionObject;
class KeyboardEventObject;
class MenuObject;
class PlatformShell;
class WindowObject;
class XMLObject;

class ApplicationObject final : public EventDispatcherObject {
public:
    // Errors.
    static constexpr int32_t kNullArgument = 2007;
    static constexpr int32_t kInvalidEnum = 2008;
    static constexpr int32_t kApplicationSandboxOnly = 3205;
    // The console line of a missing application id: 2044 with this text.
    static constexpr const char* kMissingAppId = "missing appId";
    // The edit commands of performEditCommand.
    static constexpr int32_t kCommandClear = 6;
    static constexpr int32_t kCommandCut = 9;
    static constexpr int32_t kCommandCopy = 10;
    static constexpr int32_t kCommandPaste = 11;
    static constexpr int32_t kCommandSelectAll = 12;
    // The idle modes.
    static constexpr int32_t kIdleNormal = 0;
    static constexpr int32_t kIdleKeepAwake = 1;

    ApplicationObject(VTable* vtable, ScriptObject* delegate);
    ~ApplicationObject() override;

    // ---- Natives
    // Hands the code to the installed exit handler (none: nothing happens).
    void exit(int32_t errorCode);
    String* get_runtimeVersion() const { return m_runtimeVersion; }
    uint32_t get_runtimePatchLevel() const { return m_runtimePatchLevel; }
    // The core's application id; a missing or empty one writes the 2044
    // line "missing appId" to the console first.
    String* get_applicationID();
    String* get_publisherID();
    XMLObject* get_applicationDescriptor() const;
    MenuObject* get_menu();
    void set_menu(MenuObject* value);
    bool get_autoExit() const { return true; }
    void set_autoExit(bool value) { (void)value; }
    InteractiveIconObject* get_icon() const { return nullptr; }
    // SecurityError 3205 outside the application sandbox.
    String* get_systemIdleMode();
    // SecurityError 3205, TypeError 2007 "idleMode", ArgumentError 2008
    // "systemIdleMode"; the player's hook hears the new mode.
    void set_systemIdleMode(String* value);
    bool get_startAtLogin() const { return false; }
    void set_startAtLogin(bool value) { (void)value; }
    void _activate(WindowObject* window) { (void)window; }
    WindowObject* get_activeWindow() const { return nullptr; }
    ArrayObject* get_openedWindows();
    int32_t get_timeSinceLastUserInput();
    // Whole seconds since the last user input (since the epoch before any),
    // clamped to the int range.
    int32_t _timeSinceLastMouseOrKeyboardEvent();
    bool copy() { return performEditCommand(kCommandCopy); }
    bool cut() { return performEditCommand(kCommandCut); }
    bool paste() { return performEditCommand(kCommandPaste); }
    bool clear() { return performEditCommand(kCommandClear); }
    bool selectAll() { return performEditCommand(kCommandSelectAll); }
    bool performKeyEquivalent(KeyboardEventObject* event);
    bool _menuPerformKeyEquivalent(MenuObject* menu, KeyboardEventObject* event);
    void registerClosures(FunctionObject* callback);
    String* _getDefaultApplication(String* extension) { (void)extension; return nullptr; }
    bool _isSetAsDefaultApplication(String* applicationPath, String* extension, String* name)
    {
        (void)applicationPath, (void)extension, (void)name;
        return false;
    }
    void _setAsDefaultApplication(String*, String*, String*, ArrayObject*) {}
    void _removeAsDefaultApplication(String*, String*, String*, ArrayObject*) {}

    // ---- What the player core and the shell call
    void setRuntimeVersion(String* version) { m_runtimeVersion = version; }
    void setRuntimePatchLevel(uint32_t patch) { m_runtimePatchLevel = patch; }
    void setApplicationDescriptor(XMLObject* descriptor);
    void setApplicationVersion(String* version) { m_applicationVersion = version; }
    String* getApplicationVersion() const { return m_applicationVersion; }
    void setApplicationDirectory(FileObject* directory);
    FileObject* getApplicationDirectory() const;
    // The storage directory ("Local Store") and the id prefix "#appid/"
    // followed by the id, which the application-file security callout reads.
    void setStoragePath(String* path) { m_storagePath = path; }
    String* storagePath() const { return m_storagePath; }
    void setApplicationIdPrefix(String* prefix) { m_applicationIdPrefix = prefix; }
    String* applicationIdPrefix() const { return m_applicationIdPrefix; }
    // The core's reader of the strings the application-file security callout
    // asks for: 0 the id prefix (the storage domain name), 1 the storage
    // directory; the application keeps no storage name (2).
    static String* storageString(ScriptObject* application, int index);
    ScriptObject* fileSecurityValue() const { return m_fileSecurityValue; }
    // An "invoke" event of the UTF-8 arguments dispatched through the public
    // "dispatchEvent"; its current directory is a File for "/". A script
    // error is reported as uncaught and the answer is false; otherwise
    // whether a listener prevented the default.
    bool dispatchInvokeEvent(int32_t count, const char* const* arguments);
    // A plain cancelable "exiting"; whether a listener prevented it (false
    // when nobody listens).
    bool dispatchExiting();
    // Clear 6, cut 9, copy 10, paste 11, select all 12: there is never an
    // active window here, so nothing happens and the answer is false.
    bool performEditCommand(int32_t code);
    // The root movie entered its first frame: its main timeline is kept and
    // the shell's start-up continuation runs.
    void rootContentReady(ScriptObject* content);
    ScriptObject* rootContent() const { return m_rootContent; }
    // A movie load failed: nothing happens on this device.
    void dispatchLoadError(String* url, bool flag) { (void)url, (void)flag; }
    // Calls the network-change callback under the application's code
    // context; its errors go on to the caller.
    void notifyNetworkChange();
    // Made on first need and kept.
    PlatformShell* platformShell();
    // The player's idle mode (0 normal, 1 keep awake).
    int32_t idleMode() const { return m_idleMode; }

    // The shell's start-up continuation, run by rootContentReady (none: the
    // content is only kept).
    using StartupContinuation = std::function<void(ApplicationObject*)>;
    void setStartupContinuation(StartupContinuation continuation) { m_startupContinuation = std::move(continuation); }

    // The wall clock the idle answer reads, in epoch milliseconds (tests set
    // a clock of their own; null restores the system's).
    using WallClock = double (*)();
    static void setWallClock(WallClock clock);
    // What exit does with its code: the application runtime installs its
    // exit request (null: none).
    using ExitHandler = void (*)(int32_t errorCode);
    static void setExitHandler(ExitHandler handler);

    // ---- Virtual operations
    // A "networkChange" listener asks the player for its network detector,
    // once per application.
    void onListenersChanged(Atom type) override;

private:
    CorePlayer* player() const;

    Krgc::WriteBarrierRC<String*> m_runtimeVersion;
    uint32_t m_runtimePatchLevel = 0;
    Krgc::WriteBarrierRC<ScriptObject*> m_applicationDescriptor;
    Krgc::WriteBarrierRC<String*> m_applicationVersion;
    Krgc::WriteBarrier<PlatformShell*> m_platformShell;
    Krgc::WriteBarrierRC<ScriptObject*> m_rootContent;
    Krgc::WriteBarrierRC<ScriptObject*> m_networkChangeCallback;
    Krgc::WriteBarrierRC<ScriptObject*> m_fileSecurityValue;
    Krgc::WriteBarrierRC<String*> m_storagePath;
    Krgc::WriteBarrierRC<String*> m_applicationIdPrefix;
    Krgc::WriteBarrierRC<ScriptObject*> m_applicationDirectory;
    int32_t m_idleMode = kIdleNormal;
    bool m_networkDetectorAsked = false;
    StartupContinuation m_startupContinuation;

public:
    // Last: the class's declared slots.
    aot::api::ApplicationObjectSlots slots;
};

class ApplicationClass final : public ClassClosure {
public:
    explicit ApplicationClass(VTable* cvtable);
    ~ApplicationClass() override = default;

    // Only the player core makes the application object: a construction
    // by content raises ArgumentError 2012.
    Atom construct(int32_t argc, Atom* argv) override;
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;

    // ---- Natives
    // Stores the core's application object in the static _instance.
    void _createSingleton();
    bool initSupportsMenu() const { return false; }
    bool initSupportsDockIcon() const { return false; }
    bool initSupportsSystemTrayIcon() const { return false; }
    bool get_supportsDefaultApplication() const { return false; }
    bool get_supportsStartAtLogin() const { return false; }
    // The main bundle's folder (the executable's folder without one).
    String* initThisApplicationPath();
    bool _hasBundleIdentifier() const { return false; }

    aot::api::ApplicationClassSlots slots;
};

}  // namespace tolvane
