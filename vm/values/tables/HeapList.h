// A list held as an object of its own on the collected heap (the Atom lists,
// node lists and namespace lists of XML, for example). The object is scanned,
// so the list's buffer lives as long as the object; the collector's finalizer
// destroys the list, releasing what its items hold.
#pragma once

#include "vm/gc/GCFinalizedObject.h"

#include <cstdint>

namespace tolvane {

template <class ListType>
class HeapList final : public Krgc::GCFinalizedObject {
public:
    explicit HeapList(Krgc::GC* gc, uint32_t capacity = 0) { list.init(gc, capacity); }
    ~HeapList() override { list.destroy(); }

    ListType list;
};

}  // namespace tolvane
