/*
 * Refuses both construction and the script natives by throwing, so no call here returns a value.
 */
#include "api/utils/XMLUIClass.h"

#include "api/system/StaticClassRefusal.h"
#include "api/toplevel/PlayerToplevel.h"
#include "vm/values/errors/ErrorClass.h"

namespace tolvane {

Atom XMLUIClass::construct(int32_t, Atom*)
{
    refuseConstructionNamed(this, "XMLUI");
}

void XMLUIClass::refuse()
{
    // The error class is resolved through this class's own toplevel.
    ErrorClass::throwError(PlayerToplevel::of(toplevel())->resolveClassById(kIllegalOperationErrorClassId),
                           kAuthoringOnly);
}

}  // namespace tolvane
