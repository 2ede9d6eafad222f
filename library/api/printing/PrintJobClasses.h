// The native side of PrintJob. Printing is not available on this platform:
// every member of the class is compiled and reaches no native, so the
// instance is an event dispatcher that only records that it was made (its
// state word, 1 from construction) and the class object gives it a plain
// prototype. Included by the compiled class library, which sees the generated
// slot structures.
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "vm/objects/ClassClosure.h"

namespace tolvane {

class PrintJobObject final : public EventDispatcherObject {
public:
    PrintJobObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate) {}

    int32_t state() const { return m_state; }

private:
    int32_t m_state = 1;
};

class PrintJobClass final : public ClassClosure {
public:
    explicit PrintJobClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<PrintJobObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
