/*
 * Sets up the class object of Class in its toplevel and turns a construct call on it into a thrown
 * TypeError.
 */
#include "vm/objects/ClassClass.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ErrorIds.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"

namespace tolvane {

ClassClass::ClassClass(VTable* cvtable) : ClassClosure(cvtable)
{
    toplevel()->classClass = this;
    // This reads the toplevel's objectClass, so Object's class object must already be stored
    // there.
    installPlainPrototype();
}

ClassClass* ClassClass::create(VTable* cvtable)
{
    return createSized<ClassClass>(cvtable);
}

Atom ClassClass::construct(int32_t, Atom*)
{
    AvmCore* avm = core();
    const Multiname name(avm->publicNamespaceForActiveApi(), avm->kClassSuffix);
    toplevel()->throwTypeErrorArgs2(kNotAConstructorError, avm->multinameToString(&name), nullptr);
}

}  // namespace tolvane
