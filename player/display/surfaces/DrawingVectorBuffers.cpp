/*
 * Keeps three growable arrays of 32-bit entries that all grow through one path: the public reserve
 * calls go to reserve, which calls sizeTo when room runs out. Growth moves the entries to a new
 * block and frees the old one, so a pointer handed out earlier is dead once the same array grows.
 */
#include "player/display/surfaces/DrawingVectorBuffers.h"

#include "vm/gc/SystemAlloc.h"

#include <algorithm>
#include <cstring>

DrawingVectorBuffers::DrawingVectorBuffers(SObject* owner) : m_owner(owner)
{
    // A refused allocation here leaves capacity 0, and the first reserve of an entry tries again.
    for (Array* a : {&m_first, &m_floats, &m_third})
        sizeTo(a, kInitialCapacity);
    clear();
}

DrawingVectorBuffers::~DrawingVectorBuffers()
{
    for (Array* a : {&m_first, &m_floats, &m_third}) {
        Krgc::systemFreeIfSet(a->data);
        *a = Array{};
    }
}

void DrawingVectorBuffers::clear()
{
    m_first.count = m_floats.count = m_third.count = 0;
}

bool DrawingVectorBuffers::sizeTo(Array* array, uint32_t capacity)
{
    if (capacity > kMaxEntries)
        return false;
    // At least one entry is allocated, so null means only refusal, even for capacity 0.
    auto* fresh = static_cast<uint32_t*>(
        Krgc::systemAlloc(size_t{std::max<uint32_t>(capacity, 1)} * sizeof(uint32_t), Krgc::kSystemAllocCanFail));
    if (!fresh)
        return false;
    if (array->data && array->count)
        std::memcpy(fresh, array->data, size_t{std::min(array->count, capacity)} * sizeof(uint32_t));
    Krgc::systemFreeIfSet(array->data);
    array->data = fresh;
    array->capacity = capacity;
    return true;
}

uint32_t* DrawingVectorBuffers::reserve(Array* array, uint32_t n)
{
    const uint32_t first = array->count;
    // Summed in 64 bits so that a huge n cannot wrap past the limit check.
    const uint64_t end = uint64_t{first} + n;
    if (end > kMaxEntries)
        return nullptr;
    // With 100 entries of 128, reserving 50 grows to exactly 150 and returns entry 100.
    if (end > array->capacity && !sizeTo(array, static_cast<uint32_t>(end)))
        return nullptr;
    // Only the last new entry is zeroed; the caller fills the rest.
    if (n)
        array->data[end - 1] = 0;
    array->count = static_cast<uint32_t>(end);
    return array->data + first;
}

float* DrawingVectorBuffers::reserveFloats(uint32_t n)
{
    return reinterpret_cast<float*>(reserve(&m_floats, n));
}

uint32_t* DrawingVectorBuffers::reserveInts(uint32_t n, Ints which)
{
    return reserve(which == Ints::First ? &m_first : &m_third, n);
}

DrawingVectorBuffers* DrawingVectorBuffers::clone(const DrawingVectorBuffers& source)
{
    auto* copy = new DrawingVectorBuffers(source.m_owner);
    const std::pair<const Array*, Array*> pairs[] = {
        {&source.m_first, &copy->m_first}, {&source.m_floats, &copy->m_floats}, {&source.m_third, &copy->m_third}};
    for (const auto& [from, to] : pairs) {
        // The copy's count is still 0, so sizeTo carries nothing over.
        if (!sizeTo(to, from->count)) {
            delete copy;
            return nullptr;
        }
        if (from->count)
            std::memcpy(to->data, from->data, size_t{from->count} * sizeof(uint32_t));
        to->count = from->count;
    }
    return copy;
}
