// The settings shared by the input and output sides of one typed stream: the
// object encoding handed to the toplevel's encoded-object operations and the
// byte order of multi-byte values (exactly 1 is little-endian, anything else
// big-endian). The stream answers the toplevel its errors are raised through.
#pragma once

#include <cstdint>

namespace tolvane {

class Toplevel;

class DataIOBase {
public:
    static constexpr uint32_t kBigEndian = 0;
    static constexpr uint32_t kLittleEndian = 1;

    virtual ~DataIOBase() = default;
    virtual Toplevel* toplevel() const = 0;

    uint32_t objectEncoding() const { return m_objectEncoding; }
    void setObjectEncoding(uint32_t encoding) { m_objectEncoding = encoding; }
    uint32_t endian() const { return m_endian; }
    void setEndian(uint32_t endian) { m_endian = endian; }

    // EOFError 2030, RangeError 2006 and MemoryError 1000 through toplevel().
    [[noreturn]] void throwEOFError() const;
    [[noreturn]] void throwRangeError() const;
    [[noreturn]] void throwMemoryError() const;

protected:
    // The stream's byte order applied to a value in host (little-endian)
    // order: unchanged for little-endian, reversed otherwise. The same step
    // converts both ways.
    uint16_t swapped(uint16_t value) const { return m_endian == kLittleEndian ? value : __builtin_bswap16(value); }
    uint32_t swapped(uint32_t value) const { return m_endian == kLittleEndian ? value : __builtin_bswap32(value); }
    uint64_t swapped(uint64_t value) const { return m_endian == kLittleEndian ? value : __builtin_bswap64(value); }

    uint32_t m_objectEncoding = 0;
    uint32_t m_endian = kBigEndian;
};

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "stream byte order assumes a little-endian host");

}  // namespace tolvane
