// The base of the player's deferred-work nodes: a collector root over the
// node itself, so that what a node holds stays alive until the node runs.
// Nodes live in the fixed-size allocator (GCRoot's operator new); the
// destructor leaves the collector's roots.
#pragma once

#include "vm/gc/GCRoot.h"

class DoLaterNode : public Krgc::GCRoot {
public:
    explicit DoLaterNode(Krgc::GC* gc) : Krgc::GCRoot(gc) {}
    ~DoLaterNode() override = default;
};
