// The native side of System and IME. System is a static facade: memory
// figures, the clipboard, the code-page switch, pausing under a debugger,
// process exit, collection requests, the native-construction guard and XML
// disposal; constructing it is refused. IME's class object admits one
// construction while its construct-allowed flag is open, and the IME object
// registers itself with its toplevel. Included by the compiled class library,
// which sees the generated slot structures.
#pragma once

#include "api.slots.h"

#include "api/events/EventDispatcherObject.h"
#include "vm/objects/ClassClosure.h"

#include <cstdint>

namespace tolvane {

class String;
class XMLObject;

class SystemClass final : public ClassClosure {
public:
    static constexpr int32_t kIllegalOperationErrorClassId = 0;
    static constexpr int32_t kUserInteractionRequired = 2176;
    static constexpr int32_t kExitNotAvailable = 2018;
    static constexpr int32_t kInvalidArgument = 1508;
    static constexpr uint32_t kPageBytes = 4096;

    explicit SystemClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    // ArgumentError 2012 with the qualified class name.
    Atom construct(int32_t argc, Atom* argv) override;

    // ---- Natives
    // TypeError 2007 for null, IllegalOperationError 2176 without trusted
    // access; then the player's clipboard holds the text.
    void setClipboard(String* text);
    double get_totalMemoryNumber();
    double get_freeMemory();
    double get_privateMemory();
    bool get_useCodePage();
    void set_useCodePage(bool value);
    String* get_vmVersion();
    void pause();
    void resume();
    // Ends the process at once when ZINTH_ENABLE_EXIT is defined (any value);
    // otherwise SecurityError 2018.
    void exit(uint32_t code);
    // Asks for a full collection at the end of the entry when a debugger is
    // attached or the running code is of the application sandbox or a
    // privileged domain; otherwise does nothing.
    void gc();
    void nativeConstructionOnly(Atom object);
    void disposeXML(XMLObject* xml);

    aot::api::SystemClassSlots slots;
};

class IMEObject final : public EventDispatcherObject {
public:
    // Registers the new object with its toplevel.
    IMEObject(VTable* vtable, ScriptObject* delegate);
};

class IMEClass final : public ClassClosure {
public:
    explicit IMEClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    // An IMEObject while the flag is open (which closes it); otherwise
    // ArgumentError 2012 with the qualified class name.
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override;

    bool constructAllowed() const { return m_constructAllowed; }
    void setConstructAllowed(bool allowed) { m_constructAllowed = allowed; }

private:
    bool m_constructAllowed = false;
};

}  // namespace tolvane
