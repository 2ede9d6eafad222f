#include "api/ui/CustomActionsClass.h"

#include "api/system/StaticClassRefusal.h"
#include "api/toplevel/PlayerToplevel.h"
#include "vm/core/AvmCore.h"
#include "vm/values/errors/ErrorClass.h"

namespace tolvane {

namespace {

// IllegalOperationError's class id in the API block.
constexpr int32_t kIllegalOperationErrorClassId = 0;

}  // namespace

Atom CustomActionsClass::construct(int32_t, Atom*)
{
    refuseConstructionQualified(this);
}

void CustomActionsClass::requireNonNull(String* value, const char* argument)
{
    if (!value)
        ErrorClass::throwError(toplevel()->typeErrorClass(), kParameterNull,
                               core()->newStringFromUtf8CString(argument));
}

void CustomActionsClass::refuse()
{
    ErrorClass::throwError(PlayerToplevel::of(toplevel())->resolveClassById(kIllegalOperationErrorClassId),
                           kAuthoringOnly);
}

void CustomActionsClass::installActions(String* name, String* data)
{
    requireNonNull(name, "name");
    requireNonNull(data, "data");
    refuse();
}

void CustomActionsClass::uninstallActions(String* name)
{
    requireNonNull(name, "name");
    refuse();
}

String* CustomActionsClass::getActions(String* name)
{
    requireNonNull(name, "name");
    refuse();
}

ArrayObject* CustomActionsClass::get_actionsList()
{
    refuse();
}

}  // namespace tolvane
