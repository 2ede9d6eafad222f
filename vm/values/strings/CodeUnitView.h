// A read-only view of text stored as 8-bit (Latin-1) or 16-bit (UTF-16) code
// units. The number parsers read a string's storage through it in place, so a
// string of either width, or a substring of a larger one, is never copied.
#pragma once

#include <cassert>
#include <cstdint>
#include <string_view>

namespace tolvane {

class CodeUnitView {
public:
    CodeUnitView(const uint8_t* units, int32_t length)
        : m_units(units)
        , m_length(length)
        , m_is16Bit(false)
    {
        assert(length >= 0 && (units || length == 0));
    }

    CodeUnitView(const uint16_t* units, int32_t length)
        : m_units(units)
        , m_length(length)
        , m_is16Bit(true)
    {
        assert(length >= 0 && (units || length == 0));
    }

    // 8-bit text; every byte is one character (Latin-1).
    static CodeUnitView latin1(std::string_view text)
    {
        assert(text.size() <= static_cast<size_t>(INT32_MAX));
        return CodeUnitView(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
    }

    int32_t length() const { return m_length; }
    bool is16Bit() const { return m_is16Bit; }

    // Calls f(units, length) with the units typed by their width, so that a
    // template over the unit type reads them without a per-character branch.
    template <class F>
    decltype(auto) visit(F&& f) const
    {
        if (m_is16Bit)
            return f(static_cast<const uint16_t*>(m_units), m_length);
        return f(static_cast<const uint8_t*>(m_units), m_length);
    }

private:
    const void* m_units;
    int32_t m_length;
    bool m_is16Bit;
};

// The index of the first unit where a and b differ, or count; the units are
// compared by value, whatever their widths.
template <class A, class B>
int32_t firstMismatch(const A* a, const B* b, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        if (a[i] != b[i])
            return i;
    }
    return count;
}

template <class A, class B>
bool sameUnits(const A* a, const B* b, int32_t count)
{
    return firstMismatch(a, b, count) == count;
}

}  // namespace tolvane
