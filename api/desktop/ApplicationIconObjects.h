// The native side of the application's dock and system-tray icons. A
// platform with icons attaches a native icon object (the two interfaces
// below); the natives then forward bitmaps, size, tooltip, menu and bounce
// requests to it. This host has neither a dock nor a tray: no native icon is
// ever attached and content cannot construct either icon, so the natives
// answer as an icon without one (no bitmaps, a size of 0, the menu not
// kept, bounce ignored; the tray's tooltip is kept and read back).
#pragma once

#include "api/desktop/IconObject.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"

#include <cstdint>

class Menu;
class SBitmapCore;

namespace tolvane {

class ArrayObject;
class MenuObject;

// The native tray icon of a platform.
class PlatformSystemTrayIcon {
public:
    virtual ~PlatformSystemTrayIcon() = default;
    // A null-terminated list from Krgc::systemAlloc; the icon takes it over.
    virtual void setBitmaps(SBitmapCore** bitmaps) = 0;
    // A null-terminated list from Krgc::systemAlloc; the caller frees it.
    virtual SBitmapCore** bitmaps() = 0;
    virtual int32_t height() = 0;
    virtual int32_t width() = 0;
    virtual void setTooltip(String* tooltip) = 0;
    // The core menu of a NativeMenu, or none.
    virtual void setMenu(Menu* menu) = 0;
};

// The native dock icon of a platform.
class PlatformDockIcon {
public:
    virtual ~PlatformDockIcon() = default;
    virtual void setBitmaps(SBitmapCore** bitmaps) = 0;
    virtual SBitmapCore** bitmaps() = 0;
    virtual int32_t height() = 0;
    virtual int32_t width() = 0;
    virtual void setMenu(Menu* menu) = 0;
    // 0 informational, 1 critical.
    virtual void bounce(int32_t priority) = 0;
};

class SystemTrayIconObject final : public InteractiveIconObject {
public:
    SystemTrayIconObject(VTable* vtable, ScriptObject* delegate) : InteractiveIconObject(vtable, delegate) {}
    // An attached native icon is destroyed with the object.
    ~SystemTrayIconObject() override;

    // ---- Natives
    ArrayObject* get_bitmaps();
    // TypeError 2007 "bitmaps" for null, ArgumentError 2005 for an element
    // that is no usable bitmap: only with a native icon.
    void set_bitmaps(ArrayObject* images);
    int32_t get_width() { return m_nativeIcon ? m_nativeIcon->width() : 0; }
    int32_t get_height() { return m_nativeIcon ? m_nativeIcon->height() : 0; }
    // The stored tooltip: kept as set (no length limit here), passed on to
    // a native icon.
    String* get_tooltip() const { return m_tooltip.value(); }
    void set_tooltip(String* value);
    // Kept only with a native icon, which gets the menu's core menu.
    MenuObject* get_menu() const { return m_menu.value(); }
    void set_menu(MenuObject* value);

    // Takes the native icon over (platforms and tests).
    void attachNativeIcon(PlatformSystemTrayIcon* icon);

private:
    PlatformSystemTrayIcon* m_nativeIcon = nullptr;
    Krgc::WriteBarrierRC<String*> m_tooltip;
    Krgc::WriteBarrierRC<MenuObject*> m_menu;
};

class DockIconObject final : public InteractiveIconObject {
public:
    DockIconObject(VTable* vtable, ScriptObject* delegate) : InteractiveIconObject(vtable, delegate) {}
    // The native icon is the platform's: not destroyed here.
    ~DockIconObject() override;

    // ---- Natives
    ArrayObject* get_bitmaps();
    void set_bitmaps(ArrayObject* images);
    int32_t get_width() { return m_nativeIcon ? m_nativeIcon->width() : 0; }
    int32_t get_height() { return m_nativeIcon ? m_nativeIcon->height() : 0; }
    MenuObject* get_menu() const { return m_menu.value(); }
    void set_menu(MenuObject* value);
    // "critical" (compared by its characters) gives 1, anything else 0;
    // TypeError 2007 "value" for null, only with a native icon.
    void bounce(String* priority);

    // The platform's icon, not owned.
    void attachNativeIcon(PlatformDockIcon* icon) { m_nativeIcon = icon; }

private:
    PlatformDockIcon* m_nativeIcon = nullptr;
    Krgc::WriteBarrierRC<MenuObject*> m_menu;
};

class SystemTrayIconClass final : public ClassClosure {
public:
    explicit SystemTrayIconClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<SystemTrayIconObject>(ivtable, prototype);
    }

    // MAX_TIP_LENGTH.
    aot::api::SystemTrayIconClassSlots slots;
};

class DockIconClass final : public ClassClosure {
public:
    explicit DockIconClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<DockIconObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
