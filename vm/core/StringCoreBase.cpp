#include "vm/core/StringCoreBase.h"

#include "vm/gc/GC.h"

#include <cstdio>
#include <cstdlib>

namespace tolvane {

StringCoreBase::StringCoreBase(Krgc::GC* collector)
    : Krgc::GCRoot(collector)
    , m_collector(collector)
{
    // A collector serves one core: strings, names and objects reach their core
    // through the collector they live in.
    if (collector->core()) {
        std::fputs("error: a collector already has a virtual machine core\n", stderr);
        std::abort();
    }
    collector->setCore(this);
}

StringCoreBase::~StringCoreBase()
{
    // The root may already have left the collector's list (the core unlinks
    // itself early in its teardown), so the collector is kept apart.
    if (m_collector->core() == this)
        m_collector->setCore(nullptr);
}

}  // namespace tolvane
