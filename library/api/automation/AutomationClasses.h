// The native side of the automation classes. This platform generates no
// synthetic input and takes no stage captures: an action generator accepts
// its action lists and drops them, and a stage capture accepts every request,
// keeps nothing and answers null. A stage-capture event is an ordinary event
// content may make and dispatch (its url and checksum live in its slots); the
// player never raises one. The configuration class hands content the
// test-automation text the player globals hold. Included by the compiled
// class library, which sees the generated slot structures.
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "api/events/EventObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/ScriptObject.h"

#include "api.slots.h"

namespace tolvane {

class ArrayObject;
class RectangleObject;
class String;

class ActionGeneratorObject final : public ScriptObject {
public:
    ActionGeneratorObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

    // ---- Natives
    void generateActions(ArrayObject*) {}
};

class ActionGeneratorClass final : public ClassClosure {
public:
    explicit ActionGeneratorClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<ActionGeneratorObject>(ivtable, prototype);
    }
};

class StageCaptureObject final : public EventDispatcherObject {
public:
    StageCaptureObject(VTable* vtable, ScriptObject* delegate) : EventDispatcherObject(vtable, delegate) {}

    // ---- Natives
    void capture(String*) {}
    void cancel() {}
    void set_fileNameBase(String*) {}
    String* get_fileNameBase() { return nullptr; }
    void set_clipRect(RectangleObject*) {}
    RectangleObject* get_clipRect() { return nullptr; }
};

class StageCaptureClass final : public ClassClosure {
public:
    explicit StageCaptureClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<StageCaptureObject>(ivtable, prototype);
    }

    aot::api::StageCaptureClassSlots slots;
};

class StageCaptureEventObject final : public EventObject {
public:
    StageCaptureEventObject(VTable* vtable, ScriptObject* delegate) : EventObject(vtable, delegate) {}

    aot::api::StageCaptureEventObjectSlots slots;
};

class StageCaptureEventClass final : public ClassClosure {
public:
    explicit StageCaptureEventClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<StageCaptureEventObject>(ivtable, prototype);
    }

    aot::api::StageCaptureEventClassSlots slots;
};

// zinth.automation.Configuration: never constructed; its one static getter
// reads the globals' test-automation text.
class ConfigurationClass final : public ClassClosure {
public:
    explicit ConfigurationClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }

    // new Configuration() raises ArgumentError 2012 naming the class.
    Atom construct(int32_t argc, Atom* argv) override;

    // ---- Natives
    // The text interned from its UTF-8 bytes; null when the globals hold none.
    String* get_testAutomationConfiguration();
};

}  // namespace tolvane
