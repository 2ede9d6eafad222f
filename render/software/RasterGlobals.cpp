#include "render/software/RasterGlobals.h"

#include <algorithm>
#include <cassert>

#include "player/foundation/geometry/MatrixTransform.h"
#include "player/foundation/geometry/NeonFlag.h"
#include "render/software/PixelConverters.h"
#include "render/software/RActiveEdgeAllocator.h"
#include "render/software/RRun.h"
#include "render/software/RasterTables.h"
#include "render/software/RenderWorkerPool.h"
#include "render/software/TempAlloc.h"

std::atomic<int32_t> gRasterWorkerCount{1};
std::atomic<RasterPointTransform> gRasterPointTransform{&matrixTransformPoint};

RasterGlobals::~RasterGlobals()
{
    // The workers go first: none may still use a slot's allocators.
    delete m_pool;
    for (RasterThreadAllocators& slot : m_slots) {
        delete slot.runs;
        delete slot.temp;
        delete slot.activeEdges;
    }
}

RasterThreadAllocators RasterGlobals::threadAllocators(int32_t slot)
{
    assert(slot >= 0 && slot < kRasterThreadSlots);
    RasterThreadAllocators& allocators = m_slots[slot];
    if (!allocators.runs)
        allocators.runs = new RRunAllocator;
    if (!allocators.temp)
        allocators.temp = new TempAlloc;
    if (!allocators.activeEdges)
        allocators.activeEdges = new RActiveEdgeAllocator;
    return allocators;
}

RenderWorkerPool* RasterGlobals::workerPool()
{
    if (!m_pool && m_services)
        m_pool = new RenderWorkerPool(m_services->processorCount(), &m_services->renderSpinLock());
    return m_pool;
}

void RasterGlobals::destroyWorkerPool()
{
    delete m_pool;
    m_pool = nullptr;
}

int32_t rasterComputeWorkerCount(const RasterGlobals* owner)
{
    const RasterPlayerServices* services = owner ? owner->services() : nullptr;
    const int32_t processors = services ? services->processorCount() : 1;
    return std::clamp(processors, 1, kMaxRenderWorkers);
}

void rasterBuildGlobalTables(RasterGlobals* owner)
{
    owner->globalTablesBuilt = 1;
    gRasterWorkerCount.store(rasterComputeWorkerCount(owner), std::memory_order_relaxed);
    // The reciprocal, bilinear, dither and expansion tables and the span
    // function tables are constants. The painters transform points with the
    // player's own rounding rule; the vector-unit flag selects the vector
    // paths here and in the foundation's matrix and span kernels.
    gRasterPointTransform.store(&matrixTransformPoint, std::memory_order_relaxed);
    gNeonEnabled.store(true, std::memory_order_relaxed);
    // The row converters of canvas copies, now with their vector forms.
    initPixelConverters();
    if (owner->buildCopyPixelTables)
        owner->buildCopyPixelTables();
}
