// A recording stand-in for the core player's services to the rasteriser:
// a settable SWF version and processor count, a count of quit requests, and
// the per-thread allocators of a RasterGlobals record.
#pragma once

#include <cstdint>

#include "render/software/RasterGlobals.h"
#include "render/software/RasterPlayerServices.h"

namespace raster_test {

class FakeRasterPlayer final : public RasterPlayerServices {
public:
    int32_t currentVersion() const override { return version; }
    bool isVersion8OrLater() const override { return version > 7; }
    void requestQuit() override { ++quitRequests; }
    int32_t processorCount() const override { return processors; }
    RasterThreadAllocators rasterThreadAllocators(int32_t slot) override { return globals->threadAllocators(slot); }

    int32_t version = 10;
    int32_t processors = 4;
    int32_t quitRequests = 0;
    RasterGlobals* globals = nullptr;
};

}  // namespace raster_test
