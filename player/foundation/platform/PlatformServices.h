// Small platform services: two clock readings, random bytes, the clipboard
// hooks (empty on this platform), a mounted-volume test and release helpers.
#pragma once

#include <cstddef>
#include <cstdint>

class CorePlayerServices;

// The microsecond counter of the player's clock as low and high words;
// always true.
bool currentTimeUs64(uint32_t* low, uint32_t* high);

// Sixtieths of a second of the clock's absolute time (its source's reading,
// not the time since the elapsed clock started), as an unsigned 32-bit
// number that wraps.
uint32_t tickCount60();

// Fills the buffer with random bytes from the system's cryptographic source
// (a length of 0 or less writes nothing); always true. When the system
// offers no source at all the process ends with a message: predictable bytes
// are never returned.
bool fillRandomBytes(void* buffer, int length);

// True when the path begins (ASCII case ignored) with the name of an entry of
// the directory "/Volumes/" (entries beginning with '.' skipped); false when
// none matches or the directory cannot be read.
bool pathOnMountedVolume(const char* path);
// The same test against another directory of volumes (its path ends in '/').
bool pathOnMountedVolumeIn(const char* volumesDirectory, const char* path);

// Clipboard hooks of the text field and of setClipboard: nothing is copied
// and nothing can be pasted on this platform.
CorePlayerServices* clipboardBegin(CorePlayerServices* player, bool flag);
const char* clipboardSetText(const char* text);
CorePlayerServices* clipboardEnd(CorePlayerServices* player);
const char* clipboardGetText();
bool clipboardHasText();

// Frees the held memory (Krgc::systemFree) when set and nulls the holder;
// answers null.
void* freeAndNull(void** holder);

// A holder that owns one buffer from Krgc::systemAlloc and frees it when it
// goes (freeHeldBuffer is its destructor's work).
struct HeldBuffer {
    void* buffer = nullptr;
    ~HeldBuffer();
};
void freeHeldBuffer(HeldBuffer* holder);

// Destroys the held object through its deleting destructor when set, and
// nulls the holder.
template <class T>
void deleteHeld(T** holder)
{
    if (*holder) {
        delete *holder;
        *holder = nullptr;
    }
}
