// The sizes of the object records the Traits lay instances out after. The
// script-object and class-object classes of the object model are built on
// these constants (and assert that their records match), so the layout of
// every Traits follows from this one header.
#pragma once

#include "vm/values/tables/AtomHashtable.h"

#include <cstdint>

namespace tolvane {

struct ObjectLayout {
    // The header of every script object: the virtual-table pointer, the
    // composite reference-count word (padded to a pointer), the VTable and
    // the delegate.
    static constexpr uint32_t kScriptObjectHeaderWords = 4;
    static constexpr uint32_t kScriptObjectSize = kScriptObjectHeaderWords * sizeof(void*);
    // The bytes of the header that teardown leaves alone: the virtual-table
    // pointer and the reference-count word.
    static constexpr uint32_t kPreservedHeaderSize = 2 * sizeof(void*);
    // A plain class object: the script-object header and the prototype.
    static constexpr uint32_t kClassClosureSize = kScriptObjectSize + sizeof(void*);
    // A function value: the class object and its call environment.
    static constexpr uint32_t kFunctionObjectSize = kClassClosureSize + sizeof(void*);
    // The inline dynamic property table at the end of a dynamic instance.
    static constexpr uint32_t kDynamicTableSize = sizeof(AtomHashtable);
    static constexpr uint32_t kDynamicTableAlign = alignof(AtomHashtable);
};

static_assert(ObjectLayout::kDynamicTableSize == 2 * sizeof(void*), "the table is two words");

}  // namespace tolvane
