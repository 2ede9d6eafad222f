// The texts error messages give values, types, multinames and methods. Each
// is printed into a string buffer and returned as a new String.
#include "vm/core/AvmCore.h"

#include "vm/core/MethodInfoBase.h"
#include "vm/core/TraitsBase.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Namespace.h"
#include "vm/values/strings/String.h"
#include "vm/values/strings/StringBuffer.h"

namespace tolvane {

String* AvmCore::formatAtom(Atom value)
{
    StringBuffer out(this);
    out.writeAtom(value);
    return out.toString();
}

String* AvmCore::typeNameForError(const TraitsBase* type)
{
    if (!type)
        return kAsterisk;
    StringBuffer out(this);
    // The type of a class object is named after the class.
    const TraitsBase* classType = builtinTraits[kBuiltinClass - 1];
    if (classType && type->base() == classType) {
        out.writeCString("class ");
        if (const TraitsBase* instance = type->instanceTraits())
            type = instance;
    }
    const Namespace* ns = type->ns();
    if (const String* uri = ns ? ns->getURI() : nullptr; uri && !uri->isEmpty())
        out.writeString(uri).writeChar('.');
    out.writeNullableString(type->name());
    return out.toString();
}

String* AvmCore::multinameToString(const Multiname* name)
{
    if (!name)
        return kEmptyString;
    StringBuffer out(this);
    name->print(out, Multiname::kMessageForm);
    return out.toString();
}

String* AvmCore::methodInfoToString(const MethodInfoBase* method)
{
    if (!method)
        return kEmptyString;
    StringBuffer out(this);
    method->print(out);
    return out.toString();
}

}  // namespace tolvane
