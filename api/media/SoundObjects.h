// The native sides of Sound and SoundChannel: dispatchers whose sound state
// (the loaded data, the playing channel and its transform record) belongs to
// the sound natives, which are not built yet. Until then the objects are
// plain dispatchers and every native member raises Error 1001 naming itself;
// the compiled constructors and Sound's load front end run in full.
#pragma once

#include "api/events/EventDispatcherObject.h"
#include "vm/objects/ClassClosure.h"

namespace tolvane {

class SoundObject : public EventDispatcherObject {
public:
    using EventDispatcherObject::EventDispatcherObject;
};

class SoundClass final : public ClassClosure {
public:
    explicit SoundClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<SoundObject>(ivtable, prototype);
    }
};

class SoundChannelObject final : public EventDispatcherObject {
public:
    using EventDispatcherObject::EventDispatcherObject;
};

class SoundChannelClass final : public ClassClosure {
public:
    explicit SoundChannelClass(VTable* cvtable) : ClassClosure(cvtable) { installPlainPrototype(); }
    ScriptObject* createInstance(VTable* ivtable, ScriptObject* prototype) override
    {
        return ClassClosure::createSized<SoundChannelObject>(ivtable, prototype);
    }
};

}  // namespace tolvane
