// Small helpers of the classic model shared by the players above it.
#pragma once

#include <cstdint>

// 0 below SWF 10, 1 for 10, 2 above.
int versionClass(int version);

// The font style code (0 to 3) that results from applying an operation (0, 1
// or 2) to a style; any other operation keeps the style.
int fontStyleFor(int style, int operation);

// Deletes object through its virtual destructor when it is not null.
template <class T>
void deleteIfPresent(T* object) {
    delete object;
}

// A record of native data with a flag byte, written one field at a time.
struct InfoRecord {
    void setNativeData(uintptr_t data) { nativeData = data; }
    void setByteAt12(uint8_t value) { byteAt12 = value; }

    uintptr_t nativeData = 0;
    uint8_t byteAt12 = 0;
};
