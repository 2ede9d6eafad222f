// A recording stand-in for the GPU renderer's texture side: representations
// that remember their size, uploads and binds, and a render interface whose
// allocations can be made to fail for chosen textures.
#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "render/gpu/interface/IGPURenderInterface.h"
#include "render/gpu/interface/IGPUTextureInterface.h"
#include "render/gpu/interface/IGPUTextureRepInterface.h"
#include "tests/support/raster/RecordingGpu.h"

namespace raster_test {

// Declared ahead because the representation points back to its interface, while the interface
// creates representations. For the same reason bind and allocate are defined below both classes.
class FakeRenderInterface;

class FakeTextureRep final : public IGPUTextureRepInterface {
public:
    FakeTextureRep(FakeRenderInterface* owner, IGPUTextureInterface* texture) : owner(owner), texture(texture) {}

    bool hasTexture() const override { return allocated; }
    // Only the flag drops; size and formats keep their last values, and the object can be
    // allocated again.
    void release(IGPURenderInterface*, bool keepName) override
    {
        ++releases;
        allocated = false;
        keptName = keepName;
    }
    bool bind(IGPURenderInterface*, int32_t unit) override;
    void unbind(IGPURenderInterface*, int32_t) override { ++unbinds; }
    bool allocate(IGPURenderInterface*, int32_t width, int32_t height, int32_t formatIndex) override;
    // Position and the last argument are ignored, and no earlier allocation is required. Only null
    // pixels make it fail.
    bool upload(IGPURenderInterface*, int32_t, int32_t, int32_t width, int32_t height, const uint8_t* pixels,
                int32_t rowBytes, int32_t formatIndex, const uint32_t*) override
    {
        uploadedFormat = formatIndex;
        uploadedStride = rowBytes;
        // Keeps the first byte, not a whole pixel; -1 cannot be a byte value, so it marks an empty
        // or null upload.
        firstPixel = pixels && width > 0 && height > 0 ? pixels[0] : -1;
        return pixels != nullptr;
    }

    FakeRenderInterface* owner;
    IGPUTextureInterface* texture;
    bool allocated = false;
    bool keptName = false;
    int32_t releases = 0;
    int32_t unbinds = 0;
    int32_t width = 0, height = 0, allocatedFormat = -1, uploadedFormat = -1, uploadedStride = 0;
    int32_t firstPixel = -1;
};

class FakeRenderInterface final : public RecordingRenderInterface {
public:
    IGPUTextureRepInterface* createTextureRep(IGPUTextureInterface* texture) override
    {
        // The interface keeps no record of the new object and does not delete it.
        return new FakeTextureRep(this, texture);
    }
    void registerResource(IGPUTextureInterface* texture) override { registered.insert(texture); }
    void unregisterResource(IGPUTextureInterface* texture) override { registered.erase(texture); }
    // Returns a value traceable to its format, not a plain yes or no: index 3 gives 0x300.
    uint32_t formatSwapsRedBlue(int32_t formatIndex) override { return static_cast<uint32_t>(formatIndex) << 8; }
    std::set<IGPUTextureInterface*> registered;
    // Textures whose allocation fails.
    std::set<const IGPUTextureInterface*> failing;
    // Keeps order and repeats, so redundant binds can be counted.
    std::vector<const IGPUTextureInterface*> bound;
};

inline bool FakeTextureRep::bind(IGPURenderInterface*, int32_t)
{
    owner->bound.push_back(texture);
    return true;
}

inline bool FakeTextureRep::allocate(IGPURenderInterface*, int32_t w, int32_t h, int32_t formatIndex)
{
    // A refusal returns before anything is stored, so a representation allocated earlier keeps its
    // old size and stays allocated.
    if (owner->failing.count(texture) || formatIndex >= 16 || w < 1 || h < 1)
        return false;
    width = w;
    height = h;
    allocatedFormat = formatIndex;
    allocated = true;
    return true;
}

}  // namespace raster_test
