// The buffers of a drawing command's vector data: three growable arrays of
// 32-bit entries, the first and third of integers, the second of floats
// (the command's vertex or path numbers). Each starts with room for 128
// entries; reserving n more hands back the first of them, growing the array
// to exactly what it then holds when it lacks room. A size an array cannot
// take (its count past 32 bits or past what one command may hold, or memory
// refused) answers null and leaves the array as it was.
#pragma once

#include <cstdint>

class SObject;

class DrawingVectorBuffers {
public:
    static constexpr uint32_t kInitialCapacity = 128;
    // The most entries one array may hold (a quarter of a gigabyte).
    static constexpr uint32_t kMaxEntries = uint32_t{1} << 26;

    struct Array {
        uint32_t* data = nullptr;
        uint32_t count = 0;
        uint32_t capacity = 0;
    };
    enum class Ints : uint8_t { First, Third };

    explicit DrawingVectorBuffers(SObject* owner);
    ~DrawingVectorBuffers();
    DrawingVectorBuffers(const DrawingVectorBuffers&) = delete;
    DrawingVectorBuffers& operator=(const DrawingVectorBuffers&) = delete;

    // n more floats (the second array) or integers; null when refused.
    float* reserveFloats(uint32_t n);
    uint32_t* reserveInts(uint32_t n, Ints which = Ints::First);
    // A record of the same owner holding copies of the source's entries,
    // each array's room exactly its count; null when memory is refused.
    static DrawingVectorBuffers* clone(const DrawingVectorBuffers& source);

    SObject* owner() const { return m_owner; }
    const Array& ints(Ints which) const { return which == Ints::First ? m_first : m_third; }
    const Array& floats() const { return m_floats; }
    // Counts back to 0; the room stays.
    void clear();

private:
    static uint32_t* reserve(Array* array, uint32_t n);
    static bool sizeTo(Array* array, uint32_t capacity);

    SObject* m_owner;
    Array m_first;
    Array m_floats;
    Array m_third;
};
