#include "application/ApplicationBlock.h"

#include "app.ids.h"

#include "vm/compiled/ApplicationDescriptors.h"

namespace tolvane::aot::app {

namespace {

// The table of application descriptors: this one block.
const AotAbcInfo* const kApplicationEntries[] = {&kAbcInfo};

}  // namespace

void installApplicationBlock()
{
    ApplicationDescriptors::install(kApplicationEntries, 1);
}

const AotAbcInfo& applicationDescriptor()
{
    return kAbcInfo;
}

}  // namespace tolvane::aot::app
