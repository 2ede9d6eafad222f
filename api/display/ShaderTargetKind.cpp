/*
 * Sorts a script value into the target kinds by testing its class, ruling out null and non-objects
 * first so that the later tests have an object to look at.
 */
#include "api/display/ShaderTargetKind.h"

#include "api/toplevel/PlayerToplevel.h"
#include "vm/objects/ScriptObject.h"
#include "vm/objects/VTable.h"
#include "vm/values/vectors/VectorClass.h"

namespace tolvane {

ShaderTargetKind shaderTargetKindOf(PlayerToplevel* toplevel, Atom value)
{
    if (!isNonNullObject(value))
        return ShaderTargetKind::kNone;
    if (toplevel->isBitmapData(value))
        return ShaderTargetKind::kBitmapData;
    if (toplevel->isByteArray(value))
        return ShaderTargetKind::kByteArray;
    DoubleVectorClass* numbers = DoubleVectorClass::of(toplevel);
    // Traits are compared for identity, so vectors of other element types give kNone.
    if (numbers && atomToObject(value)->traits() == numbers->ivtable()->traits)
        return ShaderTargetKind::kNumberVector;
    return ShaderTargetKind::kNone;
}

}  // namespace tolvane
