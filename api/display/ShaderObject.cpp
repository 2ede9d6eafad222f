// Shader: the precision hint natives; the data accessors are inline.
#include "api/display/ShaderObject.h"

#include "api/display/ShaderDataObject.h"
#include "player/core/script/PlayerAvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/values/strings/String.h"

namespace tolvane {

ShaderObject::ShaderObject(VTable* vtable, ScriptObject* delegate) : ScriptObject(vtable, delegate) {}

ShaderObject::~ShaderObject()
{
    data = nullptr;
    precision = kPrecisionFull;
}

ScriptObject* ShaderClass::createInstance(VTable* ivtable, ScriptObject* prototype)
{
    auto* shader = ClassClosure::createSized<ShaderObject>(ivtable, prototype);
    shader->data = nullptr;
    shader->precision = ShaderObject::kPrecisionFull;
    return shader;
}

String* ShaderObject::get_precisionHint()
{
    // Any precision other than kPrecisionFast reads as "full".
    return core()->internConstantCString(precision == kPrecisionFast ? "fast" : "full");
}

// Interning makes equal texts the same String, so pointer comparison is enough and "Full" does not
// match "full". The names must come from the same core's intern table.
void ShaderObject::set_precisionHint(String* value)
{
    // The interned text is compared by identity with the interned names.
    String* interned = value ? core()->internString(value) : nullptr;
    // A null value stays null and matches neither name, so it ends at the error below.
    if (interned && interned == core()->internConstantCString("full")) {
        precision = kPrecisionFull;
        return;
    }
    if (interned && interned == core()->internConstantCString("fast")) {
        precision = kPrecisionFast;
        return;
    }
    // Reached with precision untouched, so a rejected hint leaves the earlier one in force.
    PlayerAvmCore::of(core())->throwPlayerError(toplevel()->argumentErrorClass(), kInvalidParameterError);
}

}  // namespace tolvane
