#pragma once

// A reader of SWF bytes written here from the format, sharing nothing with
// the builders it checks: bit fields most significant bit first, little-endian
// integers, EncodedU32, strings and the records, plus a tag walker over whole
// movies (FWS, or CWS through zlib's inflate).

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace swfcheck {

// Bytes from a text of '0' and '1' (other characters are ignored), padded
// with zero bits to a whole byte: hand-written expectations of bit records.
inline std::vector<uint8_t> fromBits(std::string_view bits)
{
    std::vector<uint8_t> out;
    int count = 0;
    for (char c : bits) {
        if (c != '0' && c != '1')
            continue;
        if (count % 8 == 0)
            out.push_back(0);
        if (c == '1')
            out.back() = static_cast<uint8_t>(out.back() | (0x80 >> (count % 8)));
        ++count;
    }
    return out;
}

class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes, size_t at = 0) : m_bytes(bytes), m_pos(at) {}
    // The reader keeps a view: a temporary would be gone before the first read.
    Reader(std::vector<uint8_t>&&, size_t = 0) = delete;

    uint32_t ub(unsigned n)
    {
        uint32_t v = 0;
        for (unsigned i = 0; i < n; ++i) {
            if (m_bit == 0 && m_pos >= m_bytes.size())
                m_overrun = true;
            const uint8_t byte = m_pos < m_bytes.size() ? m_bytes[m_pos] : 0;
            v = (v << 1) | ((byte >> (7 - m_bit)) & 1u);
            if (++m_bit == 8) {
                m_bit = 0;
                ++m_pos;
            }
        }
        return v;
    }
    int32_t sb(unsigned n)
    {
        const uint32_t v = ub(n);
        if (n == 0 || n == 32)
            return static_cast<int32_t>(v);
        return (v >> (n - 1)) ? static_cast<int32_t>(v | (~0u << n)) : static_cast<int32_t>(v);
    }
    bool bit() { return ub(1) != 0; }
    void align()
    {
        if (m_bit) {
            m_bit = 0;
            ++m_pos;
        }
    }
    uint8_t u8()
    {
        align();
        return static_cast<uint8_t>(ub(8));
    }
    uint16_t u16()
    {
        const uint16_t lo = u8();
        return static_cast<uint16_t>(lo | u8() << 8);
    }
    uint32_t u32()
    {
        const uint32_t lo = u16();
        return lo | uint32_t {u16()} << 16;
    }
    int16_t s16() { return static_cast<int16_t>(u16()); }
    uint32_t encodedU32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 5; ++i) {
            const uint8_t b = u8();
            v |= uint32_t {b & 0x7Fu} << (7 * i);
            if (!(b & 0x80))
                break;
        }
        return v;
    }
    std::string string()
    {
        align();
        std::string s;
        while (m_pos < m_bytes.size() && m_bytes[m_pos] != 0)
            s.push_back(static_cast<char>(m_bytes[m_pos++]));
        if (m_pos >= m_bytes.size())
            m_overrun = true;
        else
            ++m_pos;
        return s;
    }
    std::vector<uint8_t> bytes(size_t n)
    {
        align();
        std::vector<uint8_t> out;
        for (size_t i = 0; i < n; ++i)
            out.push_back(u8());
        return out;
    }

    size_t position() const { return m_pos; }
    unsigned bitOffset() const { return m_bit; }
    bool overrun() const { return m_overrun; }
    bool atEnd() const { return m_pos >= m_bytes.size(); }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_pos;
    unsigned m_bit = 0;
    bool m_overrun = false;
};

struct RectRead {
    unsigned bits;
    int32_t xmin, xmax, ymin, ymax;
};

inline RectRead readRect(Reader& r)
{
    r.align();
    RectRead rect {};
    rect.bits = r.ub(5);
    rect.xmin = r.sb(rect.bits);
    rect.xmax = r.sb(rect.bits);
    rect.ymin = r.sb(rect.bits);
    rect.ymax = r.sb(rect.bits);
    r.align();
    return rect;
}

struct MatrixRead {
    bool hasScale, hasRotate;
    int32_t scaleX = 0x10000, scaleY = 0x10000, skew0 = 0, skew1 = 0, tx = 0, ty = 0;
};

inline MatrixRead readMatrix(Reader& r)
{
    r.align();
    MatrixRead m {};
    m.hasScale = r.bit();
    if (m.hasScale) {
        const unsigned n = r.ub(5);
        m.scaleX = r.sb(n);
        m.scaleY = r.sb(n);
    }
    m.hasRotate = r.bit();
    if (m.hasRotate) {
        const unsigned n = r.ub(5);
        m.skew0 = r.sb(n);
        m.skew1 = r.sb(n);
    }
    const unsigned n = r.ub(5);
    m.tx = r.sb(n);
    m.ty = r.sb(n);
    r.align();
    return m;
}

// Multipliers in the order red, green, blue, alpha; addends likewise.
struct CxformRead {
    bool hasAdd, hasMult;
    unsigned bits;
    int32_t mult[4] = {256, 256, 256, 256};
    int32_t add[4] = {0, 0, 0, 0};
};

inline CxformRead readCxform(Reader& r, bool withAlpha)
{
    r.align();
    CxformRead c {};
    c.hasAdd = r.bit();
    c.hasMult = r.bit();
    c.bits = r.ub(4);
    const int channels = withAlpha ? 4 : 3;
    for (int i = 0; c.hasMult && i < channels; ++i)
        c.mult[i] = r.sb(c.bits);
    for (int i = 0; c.hasAdd && i < channels; ++i)
        c.add[i] = r.sb(c.bits);
    r.align();
    return c;
}

struct TagRead {
    uint16_t code;
    size_t headerOffset, bodyOffset;
    uint32_t length;
    bool longHeader;
};

enum class WalkStop { End, BadSignature, BadVersion, BadFileLength, InflateFailed, Incomplete, BadTagLength };

struct Walk {
    WalkStop stop = WalkStop::Incomplete;
    size_t offset = 0;       // where the walk stopped (after End: the end of the End tag)
    size_t available = 0;    // the uncompressed bytes the walk had
    uint16_t frameCount = 0;
    std::vector<TagRead> tags;  // complete tags, End included
    std::vector<uint8_t> data;  // the uncompressed file
};

// The whole file's tags, as a player reads them: header checks, inflation
// into the declared length (bytes after the zlib stream are ignored), then
// tag headers until End.
inline Walk walkMovie(std::span<const uint8_t> file)
{
    Walk w;
    if (file.size() < 8)
        return w;
    if (file[1] != 'W' || file[2] != 'S' || (file[0] != 'F' && file[0] != 'C')) {
        w.stop = WalkStop::BadSignature;
        return w;
    }
    const uint32_t length = Reader(file, 4).u32();
    if (file[3] == 0 || length < 8 || length > 0x7FFFFFFF) {
        w.stop = file[3] == 0 ? WalkStop::BadVersion : WalkStop::BadFileLength;
        w.offset = file[3] == 0 ? 3 : 4;
        return w;
    }
    w.data.assign(file.begin(), file.begin() + 8);
    if (file[0] == 'F') {
        w.data.insert(w.data.end(), file.begin() + 8, file.begin() + std::min<size_t>(file.size(), length));
    } else {
        w.data.resize(length);
        z_stream z {};
        if (inflateInit(&z) != Z_OK)
            return w;
        z.next_in = const_cast<Bytef*>(file.data() + 8);
        z.avail_in = static_cast<uInt>(file.size() - 8);
        z.next_out = w.data.data() + 8;
        z.avail_out = length - 8;
        const int rc = inflate(&z, Z_NO_FLUSH);
        const bool overran = rc == Z_OK && z.avail_out == 0 && z.avail_in > 0;  // more than the length holds
        w.data.resize(8 + z.total_out);
        w.data[0] = 'F';  // the stored data reads as an uncompressed movie
        inflateEnd(&z);
        if ((rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) || overran) {
            w.stop = WalkStop::InflateFailed;
            w.offset = 8 + (file.size() - 8 - z.avail_in);
            return w;
        }
    }
    w.available = w.data.size();
    Reader r(w.data, 8);
    readRect(r);
    r.u16();
    w.frameCount = r.u16();
    for (size_t at = r.position(); at <= w.data.size();) {
        w.offset = at;
        if (w.data.size() - at < 2)
            return w;  // Incomplete
        const uint16_t word = Reader(w.data, at).u16();
        TagRead t {static_cast<uint16_t>(word >> 6), at, at + 2, word & 0x3Fu, false};
        if (t.length == 0x3F) {
            if (w.data.size() - at < 6)
                return w;
            t.length = Reader(w.data, at + 2).u32();
            t.bodyOffset = at + 6;
            t.longHeader = true;
            if (t.length & 0x80000000u) {
                w.stop = WalkStop::BadTagLength;
                return w;
            }
        }
        if (t.length > w.data.size() - t.bodyOffset)
            return w;
        w.tags.push_back(t);
        at = t.bodyOffset + t.length;
        if (t.code == 0) {
            w.stop = WalkStop::End;
            w.offset = at;
            return w;
        }
    }
    return w;
}

}  // namespace swfcheck
