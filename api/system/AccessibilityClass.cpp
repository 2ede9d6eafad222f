#include "api/system/AccessibilityClass.h"

#include "api/system/StaticClassRefusal.h"
#include "api/toplevel/PlayerToplevel.h"
#include "vm/values/errors/ErrorClass.h"

namespace tolvane {

Atom AccessibilityClass::construct(int32_t, Atom*)
{
    refuseConstructionQualified(this);
}

void AccessibilityClass::refuse()
{
    ErrorClass::throwError(PlayerToplevel::of(toplevel())->resolveClassById(kIllegalOperationErrorClassId),
                           kNotAvailable);
}

}  // namespace tolvane
