/*
 * Forwards the reflection natives to TypeDescriber, with the toplevel taken from the global object
 * they receive. Two of them build a describer for the call, while getQualifiedClassName needs only
 * the static traitsOf.
 */
#include "vm/objects/DescribeTypeClass.h"

#include "vm/objects/ScriptObject.h"
#include "vm/objects/Traits.h"
#include "vm/objects/TypeDescriber.h"

namespace tolvane {

Atom DescribeTypeClass::describeTypeJSON(ScriptObject* self, Atom value, uint32_t flags)
{
    TypeDescriber describer(self->toplevel());
    ScriptObject* type = describer.describeType(value, flags);
    // Without a description there is no object to ask for an Atom.
    return type ? type->toAtom() : kNullObjectAtom;
}

String* DescribeTypeClass::getQualifiedClassName(ScriptObject* self, Atom value)
{
    Traits* traits = TypeDescriber::traitsOf(self->toplevel(), value);
    return traits ? traits->qualifiedNameString() : nullptr;
}

String* DescribeTypeClass::getQualifiedSuperclassName(ScriptObject* self, Atom value)
{
    TypeDescriber describer(self->toplevel());
    return describer.superclassName(value);
}

}  // namespace tolvane
