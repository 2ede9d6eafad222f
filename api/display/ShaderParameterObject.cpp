#include "api/display/ShaderParameterObject.h"

#include "vm/values/arrays/ArrayObject.h"
#include "vm/values/strings/String.h"

namespace tolvane {

ShaderParameterObject::ShaderParameterObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate)
{
}

ShaderParameterObject::~ShaderParameterObject()
{
    type = nullptr;
    value = nullptr;
}

ShaderParameterClass::ShaderParameterClass(VTable* cvtable) : ClassClosure(cvtable)
{
    // A plain object: an instance of the class's own traits would need the
    // native record's room, which a plain script object does not have.
    installPlainPrototype();
}

ScriptObject* ShaderParameterClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    auto* made = ClassClosure::createSized<ShaderParameterObject>(ivtable, prototype);
    made->type = nullptr;
    made->value = nullptr;
    made->index = 0;
    return made;
}

}  // namespace tolvane
