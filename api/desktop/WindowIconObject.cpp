/*
 * Holds a window icon's bitmaps and passes changes on to its platform icon, which it refers to but
 * does not delete.
 */
#include "api/desktop/WindowIconObject.h"

#include "vm/values/arrays/ArrayObject.h"

namespace tolvane {

WindowIconObject::WindowIconObject(VTable* vtable, ScriptObject* delegate) : InteractiveIconObject(vtable, delegate)
{
    m_bitmaps = nullptr;
}

WindowIconObject::~WindowIconObject()
{
    m_platformIcon = nullptr;
    m_bitmaps = nullptr;
}

ArrayObject* WindowIconObject::get_bitmaps() const
{
    return static_cast<ArrayObject*>(m_bitmaps.value());
}

void WindowIconObject::set_bitmaps(ArrayObject* images)
{
    // The Array is stored before the platform icon is told, so an icon that reads the images back
    // gets the new ones.
    m_bitmaps = images;
    if (m_platformIcon)
        m_platformIcon->imagesChanged();
}

ScriptObject* WindowIconClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    return ClassClosure::createSized<WindowIconObject>(ivtable, prototype);
}

}  // namespace tolvane
