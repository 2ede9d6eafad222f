// The native halves of URLVariables and URLLoader. A URLVariables is a plain
// dynamic object (its pairs are dynamic properties); a URLLoader is an event
// dispatcher whose fields are all the compiled class's slots. Included by the
// compiled class library, which sees the generated slot structures.
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "vm/objects/ClassClosure.h"

#include "api.slots.h"

namespace tolvane {

class URLVariablesClass final : public ClassClosure {
public:
    explicit URLVariablesClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
};

class URLLoaderObject final : public EventDispatcherObject {
public:
    URLLoaderObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate) {}

    // data, dataFormat, stream, bytesLoaded, bytesTotal.
    aot::api::URLLoaderObjectSlots slots;
};

class URLLoaderClass final : public ClassClosure {
public:
    explicit URLLoaderClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<URLLoaderObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
