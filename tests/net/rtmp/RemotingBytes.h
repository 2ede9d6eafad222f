// Remoting packets for tests, as a gateway writes its responses: big-endian
// counts and lengths, 2-byte names, and the AMF0 string of a text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace remotingbytes {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

inline void put32(Bytes& out, uint32_t v)
{
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
}

inline void putName(Bytes& out, const std::string& s)
{
    put16(out, static_cast<uint32_t>(s.size()));
    out.insert(out.end(), s.begin(), s.end());
}

inline Bytes amfString(const std::string& s)
{
    Bytes out{2};
    putName(out, s);
    return out;
}

struct Header {
    std::string name;
    bool mustUnderstand;
    Bytes value;
};
struct Body {
    std::string target;
    Bytes value;
};

// A response; the declared counts may differ from the entries given.
inline Bytes response(uint16_t version, const std::vector<Header>& headers, const std::vector<Body>& bodies,
                      int headerCount = -1, int bodyCount = -1)
{
    Bytes out;
    put16(out, version);
    put16(out, headerCount < 0 ? static_cast<uint32_t>(headers.size()) : static_cast<uint32_t>(headerCount));
    for (const Header& h : headers) {
        putName(out, h.name);
        out.push_back(h.mustUnderstand ? 1 : 0);
        put32(out, static_cast<uint32_t>(h.value.size()));
        out.insert(out.end(), h.value.begin(), h.value.end());
    }
    put16(out, bodyCount < 0 ? static_cast<uint32_t>(bodies.size()) : static_cast<uint32_t>(bodyCount));
    for (const Body& b : bodies) {
        putName(out, b.target);
        putName(out, "");
        put32(out, static_cast<uint32_t>(b.value.size()));
        out.insert(out.end(), b.value.begin(), b.value.end());
    }
    return out;
}

}  // namespace remotingbytes
