// Remoting packets for tests, as a gateway writes its responses: big-endian
// counts and lengths, 2-byte names, and the AMF0 string of a text; and a
// request body read back as a gateway reads it.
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

// One call of a request body: its target, response URI and AMF body.
struct SentCall {
    std::string target;
    std::string response;
    Bytes body;
};
// A request body: its version, the names of its headers and its calls.
struct SentRequest {
    uint16_t version = 0xFFFF;
    std::vector<std::string> headers;
    std::vector<SentCall> calls;
};

// Reads a request body the way a gateway does (every length is taken as
// written); false when it does not hold together or bytes are left over.
inline bool readRequest(const uint8_t* bytes, size_t size, SentRequest* out)
{
    size_t at = 0;
    auto u16 = [&](uint32_t* v) {
        if (at + 2 > size)
            return false;
        *v = uint32_t{bytes[at]} << 8 | bytes[at + 1];
        at += 2;
        return true;
    };
    auto u32 = [&](uint32_t* v) {
        uint32_t high = 0, low = 0;
        if (!u16(&high) || !u16(&low))
            return false;
        *v = high << 16 | low;
        return true;
    };
    auto name = [&](std::string* s) {
        uint32_t length = 0;
        if (!u16(&length) || at + length > size)
            return false;
        s->assign(reinterpret_cast<const char*>(bytes) + at, length);
        at += length;
        return true;
    };
    uint32_t version = 0, count = 0, length = 0;
    if (!u16(&version) || !u16(&count))
        return false;
    out->version = static_cast<uint16_t>(version);
    for (uint32_t n = 0; n < count; ++n) {
        std::string header;
        // The name, the must-understand byte, the value's length and value.
        if (!name(&header) || ++at > size || !u32(&length) || at + length > size)
            return false;
        at += length;
        out->headers.push_back(header);
    }
    if (!u16(&count))
        return false;
    for (uint32_t n = 0; n < count; ++n) {
        SentCall call;
        if (!name(&call.target) || !name(&call.response) || !u32(&length) || at + length > size)
            return false;
        call.body.assign(bytes + at, bytes + at + length);
        at += length;
        out->calls.push_back(std::move(call));
    }
    return at == size;
}
inline bool readRequest(const std::string& body, SentRequest* out)
{
    return readRequest(reinterpret_cast<const uint8_t*>(body.data()), body.size(), out);
}

// The first argument of a call's body, as its bytes: the body is a strict
// array (0x0A, a 4-byte count), and an echo gateway answers these bytes
// (empty when the body is no such array).
inline Bytes firstArgument(const Bytes& body)
{
    if (body.size() <= 5 || body[0] != 0x0A)
        return {};
    return Bytes(body.begin() + 5, body.end());
}

}  // namespace remotingbytes
