#pragma once
// A growable array of fixed-size elements over the client's memory record,
// reporting through a status word. It grows by ten elements at a time when
// a push or an insert finds it full; callers only ever grow it.

#include <cstddef>
#include <cstdint>

#include "text/services/tykMemory.h"
#include "text/services/tykStatus.h"

namespace tyk {

struct tykArray {
    tykMemory* memory;
    tykStatus* status;
    std::uint32_t elementSize;
    std::uint32_t capacity;
    std::uint32_t growthStep;
    std::uint32_t count;
    void* data;
};

void tykArrayInit(tykArray* array, tykMemory* memory, tykStatus* status, std::uint32_t elementSize);
void tykArrayFree(tykArray* array);
// Count 0; the storage stays.
void tykArrayClear(tykArray* array);
std::uint32_t tykArrayCount(const tykArray* array);
void* tykArrayData(const tykArray* array);
// Element index; beyond the count an error and the first element's storage.
void* tykArrayAt(tykArray* array, std::uint32_t index);
void tykArrayRemoveAt(tykArray* array, std::uint32_t index);
// Room for capacity elements; false (array unchanged) on failure or when the
// request is below the count.
bool tykArrayReserve(tykArray* array, std::uint32_t capacity);
// count elements, the new ones zero-filled.
bool tykArrayResize(tykArray* array, std::uint32_t count);
// Appends a copy of element (zeros when nothing); its storage, or nothing.
void* tykArrayPush(tykArray* array, const void* element);
void* tykArrayInsertAt(tykArray* array, std::uint32_t index, const void* element);
// Before a push onto an array that may grow large: when full, room for twice
// as many (at least 16), so that a long run of pushes copies the data a
// logarithmic number of times rather than once every ten elements. False
// (error set) when memory refuses.
bool tykArrayGrowForPush(tykArray* array);

} // namespace tyk
