/*
 * Refuses to construct the class: construct ignores its arguments and calls the throwing helper,
 * which names the instance type in the error.
 */
#include "api/net/ObjectEncodingClass.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"
#include "vm/values/errors/ErrorClass.h"

namespace tolvane {

namespace {

constexpr int32_t kEncodingCannotInstantiate = 2012;

}  // namespace

Atom ObjectEncodingClass::construct(int32_t, Atom*)
{
    // The helper is declared noreturn, so no value is returned here.
    throwCannotInstantiate();
}

void ObjectEncodingClass::throwCannotInstantiate()
{
    Toplevel* tl = toplevel();
    ErrorClass::throwError(tl->argumentErrorClass(), kEncodingCannotInstantiate, ivtable()->traits->qualifiedNameString());
}

}  // namespace tolvane
