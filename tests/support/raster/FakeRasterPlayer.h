// A recording stand-in for the core player's services to the rasteriser:
// a settable SWF version and processor count, a count of quit requests, the
// per-thread allocators of a RasterGlobals record, a largest bitmap side, the
// bitmap cache of its RasterPlayer record and the JPEG-tables readers of
// stand-in movies.
#pragma once

#include <cstdint>
#include <map>

#include "render/software/RasterGlobals.h"
#include "render/software/RasterPlayer.h"
#include "render/software/RasterPlayerServices.h"

namespace raster_test {

class FakeRasterPlayer final : public RasterPlayer, public RasterPlayerServices {
public:
    FakeRasterPlayer() : RasterPlayer(this) {}

    int32_t currentVersion() const override { return version; }
    bool isVersion8OrLater() const override { return version > 7; }
    void requestQuit() override { ++quitRequests; }
    int32_t processorCount() const override { return processors; }
    RasterThreadAllocators rasterThreadAllocators(int32_t slot) override { return globals->threadAllocators(slot); }
    bool isValidBitmapSize(int32_t width, int32_t height) const override
    {
        return width <= maxBitmapSide && height <= maxBitmapSide;
    }
    BitmapCache* bitmapCache() override { return &m_bitmapCache; }
    JpegReader* movieJpegTables(ScriptPlayer* movie) override
    {
        const auto found = jpegTables.find(movie);
        return found == jpegTables.end() ? nullptr : found->second;
    }

    int32_t version = 10;
    int32_t processors = 4;
    int32_t quitRequests = 0;
    RasterGlobals* globals = nullptr;
    int32_t maxBitmapSide = 8192;
    // Stand-in movies (any distinct pointers) and their tables readers.
    std::map<ScriptPlayer*, JpegReader*> jpegTables;
};

}  // namespace raster_test
