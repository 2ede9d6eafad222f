#include "vm/objects/ClassClass.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ErrorIds.h"
#include "vm/core/Toplevel.h"
#include "vm/objects/Multiname.h"
#include "vm/objects/Traits.h"
#include "vm/objects/VTable.h"

namespace tolvane {

using Krgc::GC;

ClassClass* ClassClass::create(VTable* cvtable)
{
    const Traits* t = cvtable->traits;
    const uint64_t extra = uint64_t{t->instanceSize()} - t->nativeSize();
    return new (GC::GetGC(cvtable), static_cast<size_t>(extra), GC::kZero) ClassClass(cvtable);
}

Atom ClassClass::construct(int32_t, Atom*)
{
    AvmCore* avm = core();
    const Multiname name(avm->publicNamespaceForActiveApi(), avm->kClassSuffix);
    toplevel()->throwTypeErrorArgs2(kNotAConstructorError, avm->multinameToString(&name), nullptr);
}

}  // namespace tolvane
