/*
 * Converts between script values and the raw pointers a native icon works with, for both the tray
 * and the dock object. Bitmaps going out are copied from a script array into a null-terminated
 * list, and bitmaps coming back are wrapped in fresh script objects. The bitmap and menu setters
 * return at once while no native icon is attached, so a bad argument is noticed only after that
 * test. The two objects differ in ownership: the tray deletes its icon, the dock merely drops the
 * pointer.
 */
#include "api/desktop/ApplicationIconObjects.h"

#include "api/desktop/MenuObject.h"
#include "api/display/BitmapDataObject.h"
#include "api/toplevel/PlayerToplevel.h"
#include "vm/gc/SystemAlloc.h"
#include "vm/values/arrays/ArrayClass.h"
#include "vm/values/arrays/ArrayObject.h"

#include <new>

namespace tolvane {

namespace {

// The BitmapData class of the API block.
constexpr int32_t kBitmapDataClassId = 256;

ArrayObject* newArray(ScriptObject* scope)
{
    return static_cast<ArrayClass*>(scope->toplevel()->arrayClass.value())->newArray();
}

// The images as a null-terminated list of their bitmaps, for a native icon
// to take over. Every element is checked before the list is handed on.
SBitmapCore** bitmapList(ScriptObject* scope, ArrayObject* images)
{
    PlayerToplevel* tl = PlayerToplevel::of(scope->toplevel());
    tl->checkNullArgument(images ? images->toAtom() : kNullObjectAtom, "bitmaps");
    const uint32_t count = images->getLength();
    // One extra entry holds the terminator: 3 images need 4 pointers. The sum is done in 64 bits
    // because a count of 4294967295 plus 1 would wrap to 0 in 32 bits.
    auto** list = static_cast<SBitmapCore**>(Krgc::systemAlloc((uint64_t{count} + 1) * sizeof(SBitmapCore*), 0));
    if (!list)
        throw std::bad_alloc();
    // Frees the list if an element is rejected by an exception halfway through the loop.
    struct Guard {
        SBitmapCore** list;
        ~Guard()
        {
            if (list)
                Krgc::systemFree(list);
        }
    } guard{list};
    for (uint32_t i = 0; i < count; ++i)
        list[i] = tl->bitmapCoreFromArgument(images->getUintProperty(i));
    list[count] = nullptr;
    // Disarms the guard, since the finished list now belongs to the caller.
    guard.list = nullptr;
    return list;
}

// New BitmapData objects sharing the native icon's bitmaps, in order; a
// bitmap that cannot be wrapped leaves no gap. The list is freed.
ArrayObject* bitmapArray(ScriptObject* scope, SBitmapCore** bitmaps)
{
    ArrayObject* images = newArray(scope);
    if (!bitmaps)
        return images;
    ClassClosure* cls = PlayerToplevel::of(scope->toplevel())->apiClass(kBitmapDataClassId);
    // Without the class nothing is wrapped, but the list must still reach the free below.
    for (SBitmapCore** at = bitmaps; cls && *at; ++at) {
        if (BitmapDataObject* made = BitmapDataClass::createForBitmap(cls, *at)) {
            Atom value = made->toAtom();
            images->push(&value, 1);
        }
    }
    Krgc::systemFree(bitmaps);
    return images;
}

Menu* coreMenuOf(MenuObject* menu)
{
    return menu ? menu->ensureCoreMenu() : nullptr;
}

}  // namespace

// ---- SystemTrayIconObject

SystemTrayIconObject::~SystemTrayIconObject()
{
    // The icon goes first, while the tooltip and menu it was given are still referenced here.
    delete m_nativeIcon;
    m_tooltip = nullptr;
    m_nativeIcon = nullptr;
    m_menu = nullptr;
}

void SystemTrayIconObject::attachNativeIcon(PlatformSystemTrayIcon* icon)
{
    // Attaching the same icon again must not delete it; attaching null destroys the old one. The
    // stored tooltip and menu are not sent to the new icon.
    if (m_nativeIcon != icon)
        delete m_nativeIcon;
    m_nativeIcon = icon;
}

ArrayObject* SystemTrayIconObject::get_bitmaps()
{
    return bitmapArray(this, m_nativeIcon ? m_nativeIcon->bitmaps() : nullptr);
}

void SystemTrayIconObject::set_bitmaps(ArrayObject* images)
{
    if (!m_nativeIcon)
        return;
    m_nativeIcon->setBitmaps(bitmapList(this, images));
}

void SystemTrayIconObject::set_tooltip(String* value)
{
    m_tooltip = value;
    if (m_nativeIcon)
        m_nativeIcon->setTooltip(value);
}

void SystemTrayIconObject::set_menu(MenuObject* value)
{
    if (!m_nativeIcon)
        return;
    m_menu = value;
    m_nativeIcon->setMenu(coreMenuOf(value));
}

// ---- DockIconObject

DockIconObject::~DockIconObject()
{
    m_nativeIcon = nullptr;
    m_menu = nullptr;
}

ArrayObject* DockIconObject::get_bitmaps()
{
    return bitmapArray(this, m_nativeIcon ? m_nativeIcon->bitmaps() : nullptr);
}

void DockIconObject::set_bitmaps(ArrayObject* images)
{
    if (!m_nativeIcon)
        return;
    m_nativeIcon->setBitmaps(bitmapList(this, images));
}

void DockIconObject::set_menu(MenuObject* value)
{
    if (!m_nativeIcon)
        return;
    m_menu = value;
    m_nativeIcon->setMenu(coreMenuOf(value));
}

void DockIconObject::bounce(String* priority)
{
    if (!m_nativeIcon)
        return;
    // Must precede the comparison below, which dereferences priority.
    PlayerToplevel::of(toplevel())->checkNullArgument(priority ? priority->toAtom() : kNullObjectAtom, "value");
    m_nativeIcon->bounce(priority->equalsLatin1("critical") ? 1 : 0);
}

}  // namespace tolvane
