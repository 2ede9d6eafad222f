#include "api/system/StaticClassRefusal.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/ClassClosure.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"
#include "vm/values/errors/ErrorClass.h"

namespace tolvane {

void refuseConstructionQualified(ClassClosure* cls)
{
    ErrorClass::throwError(cls->toplevel()->argumentErrorClass(), kClassCannotBeInstantiated,
                           cls->ivtable()->traits->qualifiedNameString());
}

void refuseConstructionNamed(ClassClosure* cls, const char* name)
{
    ErrorClass::throwError(cls->toplevel()->argumentErrorClass(), kClassCannotBeInstantiated,
                           cls->core()->newStringFromUtf8CString(name));
}

}  // namespace tolvane
