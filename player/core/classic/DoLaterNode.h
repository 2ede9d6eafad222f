// The player's deferred-work nodes: a collector root over the node itself,
// so that what a node holds stays alive until the node runs. Nodes live in
// the fixed-size allocator (GCRoot's operator new); the destructor leaves
// the collector's roots.
//
// Two kinds: a classic call that could not run while the action manager was
// running actions (DoCallFunctionNode), and an interval completion that
// fired while script was deferred (DoIntervalCompleteNode). The list runner
// skips a cancelled node and destroys every node it has run or skipped.
#pragma once

#include "player/classic/model/RCScriptAtom.h"
#include "vm/gc/GCRoot.h"

#include <cstdint>

namespace Krgc {
class GCWeakRef;
}
class SecurityContext;

class DoLaterNode : public Krgc::GCRoot {
public:
    static constexpr int32_t kCallFunction = 0;
    static constexpr int32_t kIntervalComplete = 1;

    explicit DoLaterNode(Krgc::GC* gc, int32_t kind = kCallFunction) : Krgc::GCRoot(gc), kind(kind) {}
    ~DoLaterNode() override = default;

    int32_t kind;
    // Only ever goes from 0 to 1.
    uint8_t cancelled = 0;
};

class DoCallFunctionNode final : public DoLaterNode {
public:
    // argumentCount counted atoms are kept (their array is a root of its own).
    DoCallFunctionNode(Krgc::GC* gc, int32_t argumentCount);
    // Releases the arguments and the name.
    ~DoCallFunctionNode() override;

    // Weak: a queued call does not keep its objects alive.
    Krgc::GCWeakRef* thisObject = nullptr;
    Krgc::GCWeakRef* timelineObject = nullptr;
    RCScriptAtom methodName;
    int32_t argumentCount;
    uint8_t flag = 0;
    // First argument first.
    RCScriptAtom* arguments;
    Krgc::GCWeakRef* function = nullptr;
    SecurityContext* securityContext = nullptr;

private:
    Krgc::GCRoot m_argumentsRoot;
};

class DoIntervalCompleteNode final : public DoLaterNode {
public:
    DoIntervalCompleteNode(Krgc::GC* gc, void* interval) : DoLaterNode(gc, kIntervalComplete), interval(interval) {}

    // The interval timer whose completion is pending.
    void* interval;
};
