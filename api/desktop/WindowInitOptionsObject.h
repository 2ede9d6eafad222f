// The native side of NativeWindowInitOptions: a script object over one
// window-options record (type, system chrome, transparency, the three
// abilities), made with the record's defaults, and the owner window, which
// nothing on this device reads. The names the type and chrome setters take
// and the names their getters give are the record's (WindowInitOptions).
#pragma once

#include "player/foundation/platform/WindowInitOptions.h"
#include "vm/gc/WriteBarrierRC.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

namespace tolvane {

class WindowObject;

class WindowInitOptionsObject final : public ScriptObject {
public:
    WindowInitOptionsObject(VTable* vtable, ScriptObject* delegate);
    ~WindowInitOptionsObject() override;

    // ---- Natives
    // ArgumentError 2004 for a name the record does not take (null
    // included); the record keeps its value.
    String* get_type() const { return m_options->getType(); }
    void set_type(String* value) { m_options->setType(value); }
    String* get_systemChrome() const { return m_options->getSystemChrome(); }
    void set_systemChrome(String* value) { m_options->setSystemChrome(value); }
    bool get_transparent() const { return m_options->m_transparent; }
    void set_transparent(bool value) { m_options->m_transparent = value; }
    bool get_minimizable() const { return m_options->m_minimizable; }
    void set_minimizable(bool value) { m_options->m_minimizable = value; }
    bool get_maximizable() const { return m_options->m_maximizable; }
    void set_maximizable(bool value) { m_options->m_maximizable = value; }
    bool get_resizable() const { return m_options->m_resizable; }
    void set_resizable(bool value) { m_options->m_resizable = value; }
    WindowObject* get_owner() const;
    void set_owner(WindowObject* value);

    // The record every platform window copies.
    WindowInitOptions* options() const { return m_options; }

private:
    Krgc::WriteBarrierRC<WindowInitOptions*> m_options;
    Krgc::WriteBarrierRC<ScriptObject*> m_owner;
};

class WindowInitOptionsClass final : public ClassClosure {
public:
    explicit WindowInitOptionsClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;
};

}  // namespace tolvane
