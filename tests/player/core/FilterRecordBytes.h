// The bytes of FILTERLIST records as a PlaceObject3 tag carries them.
#pragma once

#include "player/classic/model/SParser.h"
#include "player/classic/model/SharedDataRef.h"
#include "render/surfaces/filters/SurfaceFilter.h"
#include "vm/gc/SystemAlloc.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace filter_record_bytes {

// A reader over an exact heap copy of the bytes, its tag ending with them
// (a read past them is one past the block).
class ReaderOver {
public:
    explicit ReaderOver(const std::vector<uint8_t>& bytes)
    {
        const auto size = static_cast<int32_t>(bytes.size());
        auto* copy = static_cast<uint8_t*>(Krgc::systemAlloc(bytes.empty() ? 1 : bytes.size()));
        if (!bytes.empty())
            std::memcpy(copy, bytes.data(), bytes.size());
        SharedDataRef* block = SharedDataRef::createOver(copy, size, size);
        block->owned = 1;
        parser.shareBlock(block, 0, size);
        SharedDataRef::release(block);
    }
    SParser parser;
};

// Little-endian writers of the record fields.
struct FilterBytes {
    std::vector<uint8_t> bytes;

    FilterBytes& u8(uint32_t v)
    {
        bytes.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    FilterBytes& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    FilterBytes& u32(uint32_t v) { return u16(v).u16(v >> 16); }
    FilterBytes& fixed(double v) { return u32(static_cast<uint32_t>(static_cast<int64_t>(v * 65536.0))); }
    FilterBytes& f32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        return u32(bits);
    }
    // Red, green, blue, alpha.
    FilterBytes& rgba(uint32_t argb) { return u8(argb >> 16).u8(argb >> 8).u8(argb).u8(argb >> 24); }
    FilterBytes& append(const std::vector<uint8_t>& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
};

inline std::vector<uint8_t> blurRecord(double x, double y, uint32_t passes)
{
    return FilterBytes().u8(SurfaceFilter::kBlur).fixed(x).fixed(y).u8(passes << 3).bytes;
}

// A drop shadow record: colour, blur, angle (radians), distance, strength
// 1, one pass, drawn over its object.
inline std::vector<uint8_t> dropShadowRecord(uint32_t argb, double blurX, double blurY, double angle, double distance)
{
    return FilterBytes()
        .u8(SurfaceFilter::kDropShadow)
        .rgba(argb)
        .fixed(blurX)
        .fixed(blurY)
        .fixed(angle)
        .fixed(distance)
        .u16(256)
        .u8(0x20 | 1)
        .bytes;
}

}  // namespace filter_record_bytes
