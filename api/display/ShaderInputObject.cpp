// ShaderInput: the input setter's type check; the other accessors are
// inline.
#include "api/display/ShaderInputObject.h"

#include "api/display/ShaderTargetKind.h"
#include "api/toplevel/PlayerToplevel.h"
#include "player/core/script/PlayerAvmCore.h"

namespace tolvane {

ShaderInputObject::ShaderInputObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

ShaderInputObject::~ShaderInputObject()
{
    input = nullptr;
}

ShaderInputClass::ShaderInputClass(VTable* cvtable) : ClassClosure(cvtable)
{
    // A plain object: an instance of the class's own traits would need the
    // native record's room, which a plain script object does not have.
    installPlainPrototype();
}

ScriptObject* ShaderInputClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    auto* made = ClassClosure::createSized<ShaderInputObject>(ivtable, prototype);
    made->input = nullptr;
    made->width = made->height = made->channels = made->index = 0;
    return made;
}

void ShaderInputObject::set_input(Atom value)
{
    PlayerToplevel* tl = PlayerToplevel::of(toplevel());
    if (shaderTargetKindOf(tl, value) == ShaderTargetKind::kNone)
        PlayerAvmCore::of(core())->throwPlayerError(tl->argumentErrorClass(), kInvalidParameterError);
    input = atomToObject(value);
}

}  // namespace tolvane
