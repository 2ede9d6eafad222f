/*
 * Creates the options record together with its script object and keeps the owner window as a plain
 * script object, cast back when read.
 */
#include "api/desktop/WindowInitOptionsObject.h"

#include "api/desktop/WindowObject.h"
#include "vm/gc/GC.h"

namespace tolvane {

WindowInitOptionsObject::WindowInitOptionsObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate)
{
    // Allocated from this object's own collector. The accessors use the record without a null
    // test, so it must exist from construction on.
    m_options = new (Krgc::GC::GetGC(this)) WindowInitOptions();
    m_owner = nullptr;
}

WindowInitOptionsObject::~WindowInitOptionsObject()
{
    m_options = nullptr;
    m_owner = nullptr;
}

WindowObject* WindowInitOptionsObject::get_owner() const
{
    return static_cast<WindowObject*>(m_owner.value());
}

void WindowInitOptionsObject::set_owner(WindowObject* value)
{
    m_owner = value;
}

ScriptObject* WindowInitOptionsClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    return ClassClosure::createSized<WindowInitOptionsObject>(ivtable, prototype);
}

}  // namespace tolvane
