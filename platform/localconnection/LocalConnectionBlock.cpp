/*
 * Derives the names and keys of the two block kinds and copies the block's 32-bit words in and
 * out, leaving offset checks to the caller.
 */
#include "platform/localconnection/LocalConnectionBlock.h"

#include <cstdio>
#include <cstring>

namespace lcd {

uint32_t perUserHash(uint32_t uid)
{
    // All steps are unsigned, so overflow wraps by definition and a user id gives the same hash
    // each time.
    uint32_t h = uid + ~(uid << 15);
    h = (h ^ (h >> 10)) * 9u;
    h = (h ^ (h >> 6)) * 0x4005u;
    h = h ^ (h >> 16);
    return h == 0 ? 1u : h;
}

void semaphoreName(bool perUser, uint32_t uid, char* out)
{
    if (!perUser) {
        std::snprintf(out, kSemaphoreNameSize, "%s", kGlobalSemaphoreName);
        return;
    }
    // A 32-bit number has at most ten digits, well within the buffer.
    std::snprintf(out, kSemaphoreNameSize, "%u", perUserHash(uid));
}

int32_t segmentKey(bool perUser, uint32_t uid)
{
    return perUser ? static_cast<int32_t>(perUserHash(uid)) : kGlobalSegmentKey;
}

uint32_t readWord(const uint8_t* block, uint32_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, block + offset, sizeof value);
    return value;
}

void writeWord(uint8_t* block, uint32_t offset, uint32_t value)
{
    std::memcpy(block + offset, &value, sizeof value);
}

}  // namespace lcd
