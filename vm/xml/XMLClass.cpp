#include "vm/xml/XMLClass.h"

#include "vm/core/Toplevel.h"

namespace tolvane {

XMLClass* xmlClassOf(Toplevel* toplevel)
{
    return static_cast<XMLClass*>(toplevel->xmlClass());
}

}  // namespace tolvane
