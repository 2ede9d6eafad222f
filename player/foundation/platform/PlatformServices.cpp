/*
 * Supplies small process-wide services: time in two units, random bytes, a check of paths against
 * mounted volumes, clipboard calls that hold no text, and the release of system-allocated buffers.
 */
#include "player/foundation/platform/PlatformServices.h"

#include "vm/core/ElapsedClock.h"
#include "player/foundation/text/CStringMatch.h"
#include "vm/gc/SystemAlloc.h"

#include <dirent.h>
#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>

// Splits the 64-bit count into halves: 5,000,000,000 us gives high 1 and low 705,032,704.
bool currentTimeUs64(uint32_t* low, uint32_t* high)
{
    const uint64_t microseconds = getMicroseconds();
    *low = static_cast<uint32_t>(microseconds);
    *high = static_cast<uint32_t>(microseconds >> 32);
    return true;
}

// Division truncates, so 16,666 us gives 0 ticks and 16,667 us gives 1. The 128-bit type keeps the
// product from overflowing before the division.
uint32_t tickCount60()
{
    // 60 ticks per 1,000,000 us (3 per 50,000), in exact integer arithmetic; the count
    // wraps at 32 bits.
    const unsigned __int128 ticks = static_cast<unsigned __int128>(getMicroseconds()) * 3u / 50000u;
    return static_cast<uint32_t>(ticks);
}

bool fillRandomBytes(void* buffer, int length)
{
    // An empty request succeeds without touching the buffer, which may then be null.
    if (length <= 0)
        return true;
    // OpenSSL draws on the kernel's generator. Without any source the bytes
    // would be predictable, and they name peer groups and identifiers.
    if (RAND_bytes(static_cast<unsigned char*>(buffer), length) != 1) {
        std::fputs("error: no source of random bytes\n", stderr);
        std::abort();
    }
    return true;
}

bool pathOnMountedVolume(const char* path)
{
    return pathOnMountedVolumeIn("/Volumes/", path);
}

bool pathOnMountedVolumeIn(const char* volumesDirectory, const char* path)
{
    if (!path)
        return false;
    DIR* directory = opendir(volumesDirectory);
    if (!directory)
        return false;
    bool found = false;
    while (!found) {
        const dirent* entry = readdir(directory);
        if (!entry)
            break;
        // Skips the directory's own "." and ".." entries, along with hidden names.
        if (entry->d_name[0] == '.')
            continue;
        // The entry belongs to the directory stream, so its name is used before the next readdir
        // or closedir.
        found = matchPrefixNoCase(path, entry->d_name) != nullptr;
    }
    closedir(directory);
    return found;
}

CorePlayerServices* clipboardBegin(CorePlayerServices* player, bool)
{
    return player;
}

const char* clipboardSetText(const char* text)
{
    return text;
}

CorePlayerServices* clipboardEnd(CorePlayerServices* player)
{
    return player;
}

const char* clipboardGetText()
{
    return nullptr;
}

bool clipboardHasText()
{
    return false;
}

// The holder itself must not be null, but what it points to may be. The result is always null.
void* freeAndNull(void** holder)
{
    if (*holder) {
        Krgc::systemFree(*holder);
        *holder = nullptr;
    }
    return nullptr;
}

HeldBuffer::~HeldBuffer()
{
    freeHeldBuffer(this);
}

void freeHeldBuffer(HeldBuffer* holder)
{
    if (holder->buffer) {
        Krgc::systemFree(holder->buffer);
        // Clearing the pointer lets an explicit call be followed by the destructor without freeing
        // the buffer twice.
        holder->buffer = nullptr;
    }
}
