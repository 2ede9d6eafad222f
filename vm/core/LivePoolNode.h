// A node of the core's list of loaded pools. The pool is named through a
// weak reference, so that the list never keeps a pool alive; the node is a
// root over itself (it lives in fixed memory), which keeps the weak
// reference object. The core's presweep unlinks and deletes the node of a
// pool that died.
#pragma once

#include "vm/core/AvmCore.h"
#include "vm/gc/GCRoot.h"

namespace Krgc {
class GCWeakRef;
}

namespace tolvane {

class AvmCore::LivePoolNode final : public Krgc::GCRoot {
public:
    LivePoolNode(Krgc::GC* gc, Krgc::GCWeakRef* pool, LivePoolNode* next)
        : Krgc::GCRoot(gc)
        , next(next)
        , pool(pool)
    {
    }

    LivePoolNode* next;
    Krgc::GCWeakRef* pool;
};

}  // namespace tolvane
