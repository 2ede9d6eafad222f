#include "vm/objects/ClassClosure.h"

#include "vm/gc/GC.h"

namespace tolvane {

using Krgc::GC;

ClassClosure::ClassClosure(VTable* cvtable) : ScriptObject(cvtable, nullptr) {}

ClassClosure::~ClassClosure()
{
    prototype = nullptr;
}

ClassClosure* ClassClosure::create(VTable* cvtable)
{
    const Traits* t = cvtable->traits;
    const uint64_t extra = uint64_t{t->instanceSize()} - t->nativeSize();
    return new (GC::GetGC(cvtable), static_cast<size_t>(extra), GC::kZero) ClassClosure(cvtable);
}

void ClassClosure::setPrototype(ScriptObject* object)
{
    prototype = object;
    if (!object && ivtable())
        ivtable()->createInstanceHook = defaultCreateInstanceHook;
}

ScriptObject* ClassClosure::newScriptObjectInstance()
{
    return ScriptObject::create(ivtable(), prototype);
}

}  // namespace tolvane
