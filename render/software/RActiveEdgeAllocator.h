// The per-thread block allocator of active edges (RBlockAllocator).
#pragma once

#include "render/software/RActiveEdge.h"
#include "render/software/RBlockAllocator.h"

class RActiveEdgeAllocator : public RBlockAllocator<RActiveEdge, 4096> {};
