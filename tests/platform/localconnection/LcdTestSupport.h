// Helpers of the local connection tests: a block accessor over a plain
// buffer with a settable lock time, AMF0 message bytes, and a virtual clock
// for the managers' lock time.
#pragma once

#include "platform/localconnection/CoreLcdAccessor.h"
#include "platform/localconnection/LcdClock.h"
#include "platform/localconnection/LocalConnectionBlock.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace lctest {

// A block of its own, set up, with the lock time the test sets.
class BufferAccessor final : public CoreLcdAccessor {
public:
    BufferAccessor() : bytes(lcd::kBlockSize, 0xCD)
    {
        setBlock(bytes.data());
        setUpBlock(bytes.data());
    }
    int32_t lock() override { return 1; }
    int32_t unlock() override { return 0; }
    uint32_t lockTime() override { return now; }
    int32_t staleMilliseconds() override { return lcd::kStaleMilliseconds; }

    uint32_t word(uint32_t offset) const { return lcd::readWord(bytes.data(), offset); }
    void setWord(uint32_t offset, uint32_t value) { lcd::writeWord(bytes.data(), offset, value); }
    // The registry's strings up to its terminating empty string.
    std::vector<std::string> registryStrings() const
    {
        std::vector<std::string> strings;
        const char* r = reinterpret_cast<const char*>(bytes.data() + lcd::kRegistryOffset);
        size_t p = 0;
        while (p < lcd::kRegistrySize && r[p] != 0) {
            strings.emplace_back(r + p);
            p += strings.back().size() + 1;
        }
        return strings;
    }
    // Writes raw registry bytes (a damaged or foreign registry).
    void setRegistry(const std::string& raw) { std::copy(raw.begin(), raw.end(), bytes.begin() + lcd::kRegistryOffset); }

    std::vector<uint8_t> bytes;
    uint32_t now = 1000;
};

// AMF0 pieces.
inline void amfString(std::vector<uint8_t>& out, const std::string& text)
{
    out.push_back(0x02);
    out.push_back(static_cast<uint8_t>(text.size() >> 8));
    out.push_back(static_cast<uint8_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}
inline void amfLongString(std::vector<uint8_t>& out, const std::string& text)
{
    out.push_back(0x0C);
    const uint32_t n = static_cast<uint32_t>(text.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(n >> shift));
    out.insert(out.end(), text.begin(), text.end());
}
inline void amfBoolean(std::vector<uint8_t>& out, bool value)
{
    out.push_back(0x01);
    out.push_back(value ? 1 : 0);
}
inline void amfNumber(std::vector<uint8_t>& out, double value)
{
    out.push_back(0x00);
    uint64_t bits;
    static_assert(sizeof bits == sizeof value);
    __builtin_memcpy(&bits, &value, sizeof bits);
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(bits >> shift));
}
// A message whose only value is the target name.
inline std::vector<uint8_t> targetOnly(const std::string& target)
{
    std::vector<uint8_t> out;
    amfString(out, target);
    return out;
}

// A clock the managers' lock time reads; it moves only when a test moves it.
inline std::atomic<uint32_t>& virtualNow()
{
    static std::atomic<uint32_t> now{5000};
    return now;
}
inline uint32_t virtualClock()
{
    return virtualNow().load();
}
struct VirtualClockScope {
    VirtualClockScope() { lcd::setMillisecondSource(&virtualClock); }
    ~VirtualClockScope() { lcd::setMillisecondSource(nullptr); }
};

}  // namespace lctest
