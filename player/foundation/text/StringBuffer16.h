// StringBuffer16: a growable array of UTF-16 units in system memory for
// building text unit by unit. It is not zero-terminated by itself.
#pragma once

#include <cstdint>

class StringRep16;

class StringBuffer16 {
public:
    // Room for capacity units, zero-filled; a capacity below one still gets
    // room for the first unit.
    explicit StringBuffer16(int capacity);
    ~StringBuffer16();
    StringBuffer16(const StringBuffer16&) = delete;
    StringBuffer16& operator=(const StringBuffer16&) = delete;

    void appendUnit(uint16_t unit);
    void appendUnits(const uint16_t* units, int k);
    // The string's flattened units.
    void appendString(StringRep16* s);

    const uint16_t* items() const { return m_items; }
    int capacity() const { return m_capacity; }
    int count() const { return m_count; }

private:
    // n zeroed units with the count units copied over.
    void reserve(int64_t n);

    uint16_t* m_items = nullptr;
    int32_t m_capacity = 0;
    int32_t m_count = 0;
};
