// The rasteriser's share of the player's process-wide globals: whether the
// global tables are built, the per-thread allocator slots and the render
// worker pool (the render spin lock is the player's, through the services). The core player's globals
// hold one and hand it to every context as the context's owner.
#pragma once

#include <cstdint>

#include "render/software/RasterPlayerServices.h"

constexpr int32_t kRasterThreadSlots = 16;

class RenderWorkerPool;

class RasterGlobals {
public:
    // services: the player these globals belong to (for the processor count).
    explicit RasterGlobals(RasterPlayerServices* services) : m_services(services) {}
    ~RasterGlobals();
    RasterGlobals(const RasterGlobals&) = delete;
    RasterGlobals& operator=(const RasterGlobals&) = delete;

    RasterPlayerServices* services() const { return m_services; }

    // Set by rasterBuildGlobalTables before it builds anything.
    uint8_t globalTablesBuilt = 0;

    // Built right after the rasteriser's tables, when set: the copy-pixel
    // tables of the cached surfaces.
    void (*buildCopyPixelTables)() = nullptr;

    // The allocators of a thread slot (0..15), made on first use. What
    // RasterPlayerServices::rasterThreadAllocators answers.
    RasterThreadAllocators threadAllocators(int32_t slot);

    // The render worker pool, made on first use with the processor count the
    // services give then (read once); none without services.
    RenderWorkerPool* workerPool();
    // Stops and frees the workers (before the page heap goes); the next
    // workerPool makes a new pool.
    void destroyWorkerPool();

private:
    RasterPlayerServices* m_services;
    RenderWorkerPool* m_pool = nullptr;
    RasterThreadAllocators m_slots[kRasterThreadSlots] = {};
};

// Builds the process-wide tables once per owner: sets the owner's built flag,
// the worker count and the painters' point transform, sets the vector-unit
// flag, then builds the copy-pixel tables through the owner's hook. Its
// effects are idempotent; the flag only saves repeating them.
void rasterBuildGlobalTables(RasterGlobals* owner);

// min(processors, 15) for the owner's player (1 without one).
int32_t rasterComputeWorkerCount(const RasterGlobals* owner);
