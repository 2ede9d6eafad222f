/*
 * Keeps fixed-size elements in one block that is regrown through the array's memory record. A push
 * writes into spare room if there is some and otherwise takes the insert path, where growForOne
 * widens the block by the growth step; growth of every kind ends in tykArrayReserve. Failures set
 * the status word and leave the count alone. Growth may move the block, which ends the use of
 * element pointers handed out earlier.
 */
#include "text/services/fonts/cff/tykArray.h"

#include <algorithm>
#include <cstring>

namespace tyk {

namespace {

constexpr std::uint32_t tykComponentArray = 0x2b;
constexpr std::uint32_t tykArrayGrowthStep = 10;

char* bytes(const tykArray* array) { return static_cast<char*>(array->data); }

bool growForOne(tykArray* array)
{
    if (array->count < array->capacity)
        return true;
    // Summed in 64 bits so that a capacity near the 32-bit limit is reported as out of memory
    // instead of wrapping to a small one. With the initial step a full array of 10 goes to 20.
    std::uint64_t wanted = std::uint64_t(array->capacity) + array->growthStep;
    if (wanted > 0xFFFFFFFFu) {
        tykSetStatus(array->status, tykErrorCode(0x55, tykComponentArray, tykKindOutOfMemory));
        return false;
    }
    return tykArrayReserve(array, std::uint32_t(wanted));
}

} // namespace

// Allocates nothing, so data stays null until the first growth. Old fields are overwritten without
// a release; storage already owned must go through tykArrayFree first.
void tykArrayInit(tykArray* array, tykMemory* memory, tykStatus* status, std::uint32_t elementSize)
{
    *array = tykArray{memory, status, elementSize, 0, tykArrayGrowthStep, 0, nullptr};
}

void tykArrayFree(tykArray* array)
{
    tykFree(array->memory, array->data);
    array->data = nullptr;
    array->count = 0;
    array->capacity = 0;
}

void tykArrayClear(tykArray* array) { array->count = 0; }

std::uint32_t tykArrayCount(const tykArray* array) { return array->count; }

void* tykArrayData(const tykArray* array) { return array->data; }

void* tykArrayAt(tykArray* array, std::uint32_t index)
{
    if (index >= array->count) {
        tykSetStatus(array->status, 0x822b02);
        // This is null while nothing has been allocated.
        return array->data;
    }
    return bytes(array) + std::size_t(index) * array->elementSize;
}

void tykArrayRemoveAt(tykArray* array, std::uint32_t index)
{
    if (index >= array->count) {
        tykSetStatus(array->status, 0xd52b02);
        return;
    }
    char* at = bytes(array) + std::size_t(index) * array->elementSize;
    // The ranges overlap, hence memmove. Removing index 1 of 5 shifts three elements down;
    // removing the last shifts none.
    std::memmove(at, at + array->elementSize, std::size_t(array->count - index - 1) * array->elementSize);
    array->count--;
}

bool tykArrayReserve(tykArray* array, std::uint32_t capacity)
{
    if (capacity < array->count) {
        tykSetStatus(array->status, 0x4c2b02);
        return false;
    }
    if (capacity <= array->capacity)
        return true;
    const std::uint64_t size = std::uint64_t(capacity) * array->elementSize;
    void* grown = size > SIZE_MAX ? nullptr : tykRealloc(array->memory, array->data, std::size_t(size));
    if (!grown) {
        tykSetStatus(array->status, 0x552b01);
        return false;
    }
    array->data = grown;
    array->capacity = capacity;
    return true;
}

bool tykArrayResize(tykArray* array, std::uint32_t count)
{
    if (count > array->capacity && !tykArrayReserve(array, count))
        return false;
    // Slots past the old count may hold data left by a clear or a smaller resize. Going from 3 to
    // 5 zeroes elements 3 and 4.
    if (count > array->count)
        std::memset(bytes(array) + std::size_t(array->count) * array->elementSize, 0,
                    std::size_t(count - array->count) * array->elementSize);
    array->count = count;
    return true;
}

void* tykArrayPush(tykArray* array, const void* element)
{
    if (array->count < array->capacity) {
        // Room at the end: nothing to move.
        char* at = bytes(array) + std::size_t(array->count) * array->elementSize;
        // The common sizes copied inline rather than through a library call.
        if (element && array->elementSize == 4)
            std::memcpy(at, element, 4);
        else if (element && array->elementSize == 8)
            std::memcpy(at, element, 8);
        else if (element)
            std::memcpy(at, element, array->elementSize);
        else
            std::memset(at, 0, array->elementSize);
        array->count++;
        return at;
    }
    return tykArrayInsertAt(array, array->count, element);
}

bool tykArrayGrowForPush(tykArray* array)
{
    if (array->count < array->capacity)
        return true;
    // Capacity 5 becomes 16, and 20 becomes 40.
    const std::uint64_t wanted = std::max<std::uint64_t>(16, std::uint64_t(array->capacity) * 2);
    return tykArrayReserve(array, std::uint32_t(std::min<std::uint64_t>(wanted, 0xFFFFFFFFu)));
}

void* tykArrayInsertAt(tykArray* array, std::uint32_t index, const void* element)
{
    if (index > array->count) {
        tykSetStatus(array->status, 0xb72b02);
        return nullptr;
    }
    if (!growForOne(array))
        return nullptr;
    // Computed after growing, since the block may have moved; for the same reason element must not
    // point into this array.
    char* at = bytes(array) + std::size_t(index) * array->elementSize;
    std::memmove(at + array->elementSize, at, std::size_t(array->count - index) * array->elementSize);
    if (element)
        std::memcpy(at, element, array->elementSize);
    else
        std::memset(at, 0, array->elementSize);
    array->count++;
    return at;
}

} // namespace tyk
