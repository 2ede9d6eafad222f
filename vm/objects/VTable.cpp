#include "vm/objects/VTable.h"

#include "vm/objects/ScriptObject.h"

namespace tolvane {

VTable::VTable(Traits* t, VTable* base, Toplevel* owner) : createInstanceHook(defaultCreateInstanceHook)
{
    toplevel = owner;
    baseVTable = base;
    traits = t;
}

void VTable::setMethodEnv(uint32_t index, MethodEnv* env)
{
    Krgc::GC::writeBarrierInObject(gc(), this, &methodEnvs[index], env);
}

}  // namespace tolvane
