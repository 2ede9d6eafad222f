/*
 * Deletes the owned pattern where PcrePattern is a complete type.
 */
#include "vm/values/regexp/CompiledRegExp.h"

#include "vm/values/regexp/PcreAdapter.h"

namespace tolvane {

CompiledRegExp::~CompiledRegExp()
{
    // Deleting null does nothing.
    delete regex;
    regex = nullptr;
}

}  // namespace tolvane
