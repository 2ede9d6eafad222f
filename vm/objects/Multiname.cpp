#include "vm/objects/Multiname.h"

#include "vm/objects/Namespace.h"
#include "vm/objects/NamespaceSet.h"

namespace tolvane {

bool Multiname::isValidDynamicName() const
{
    if (isAttr() || isRtname() || !m_name)
        return false;
    if (isNsset())
        return m_nsset && m_nsset->containsAnyPublicEmpty();
    return m_ns && m_ns->isPublicEmpty();
}

}  // namespace tolvane
