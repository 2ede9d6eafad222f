// A small AMF0 decoder for checking the metadata objects: values become a
// tree the tests look into by key. It reads only what the writer produces
// (numbers, strings, long strings, objects, ECMA and strict arrays and AMF3
// byte arrays behind the switch marker) and fails on anything else.
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace amf0 {

// Decoding runs through one cursor that only moves forward. decode() drops the AMF3 lead byte and
// gives the rest to a Decoder, whose message() reads a name and one value. value() picks a case by
// marker byte and recurses, directly for array elements and through members() for named ones, so
// nested input uses stack depth. Once a call has returned false, the outputs may be partly filled
// and should not be read.
struct Value {
    enum Type { Number, String, Object, Array, ByteArray } type = Number;
    double number = 0;
    std::string text;  // strings and byte arrays
    std::vector<std::pair<std::string, Value>> members;
    std::vector<Value> elements;

    const Value* find(const std::string& key) const
    {
        // The scan is linear and the first match wins, so a later duplicate key stays in members
        // but is not reached from here.
        for (const auto& m : members)
            if (m.first == key)
                return &m.second;
        return nullptr;
    }
    bool has(const std::string& key) const { return find(key) != nullptr; }
    const Value& operator[](const std::string& key) const
    {
        // An absent key yields one shared default Value, so chained lookups need no null checks.
        // It reads as the number 0; has() tells it from a stored zero.
        static const Value missing;
        const Value* v = find(key);
        return v ? *v : missing;
    }
};

// Holds bare pointers into the caller's bytes, which must outlive it.
class Decoder {
public:
    Decoder(const uint8_t* bytes, size_t length) : p(bytes), end(bytes + length) {}

    // The name string and the object that follows it.
    bool message(std::string& name, Value& body)
    {
        if (!need(1) || *p++ != 0x02)
            return false;
        // The order matters, since each step moves p. The final test rejects bytes left over after
        // the value.
        return string16(name) && value(body) && p == end;
    }

private:
    bool need(size_t n) const { return size_t(end - p) >= n; }
    // Reads n bytes, most significant first, without a bounds check: callers call need(n)
    // beforehand. For example, 01 2C gives 300.
    uint64_t be(int n)
    {
        uint64_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | *p++;
        return v;
    }
    bool string16(std::string& out)
    {
        if (!need(2))
            return false;
        const size_t n = be(2);
        if (!need(n))
            return false;
        out.assign(reinterpret_cast<const char*>(p), n);
        p += n;
        return true;
    }
    bool members(Value& out)
    {
        for (int guard = 0; guard < 1000000; ++guard) {
            std::string key;
            if (!string16(key))
                return false;
            // An empty key ends the list and must be followed by the end marker 0x09.
            if (key.empty()) {
                if (!need(1) || *p++ != 0x09)
                    return false;
                return true;
            }
            Value v;
            if (!value(v))
                return false;
            out.members.emplace_back(key, std::move(v));
        }
        return false;
    }
    bool value(Value& out)
    {
        if (!need(1))
            return false;
        const uint8_t marker = *p++;
        switch (marker) {
        case 0x00: {
            if (!need(8))
                return false;
            // The bits are assembled as an integer, then copied unchanged into the double: 40 59
            // followed by six zero bytes gives 100.
            const uint64_t bits = be(8);
            std::memcpy(&out.number, &bits, 8);
            out.type = Value::Number;
            return true;
        }
        case 0x02:
            out.type = Value::String;
            return string16(out.text);
        case 0x0C: {
            if (!need(4))
                return false;
            const size_t n = be(4);
            if (!need(n))
                return false;
            out.type = Value::String;
            out.text.assign(reinterpret_cast<const char*>(p), n);
            p += n;
            return true;
        }
        case 0x03:
            out.type = Value::Object;
            return members(out);
        case 0x08:
            if (!need(4))
                return false;
            // The count is read only to step over it; the end marker decides where the members
            // stop.
            be(4);
            out.type = Value::Object;
            return members(out);
        case 0x0A: {
            if (!need(4))
                return false;
            const size_t n = be(4);
            out.type = Value::Array;
            // A count larger than the data fails at the first element that cannot be read.
            for (size_t i = 0; i < n; ++i) {
                Value v;
                if (!value(v))
                    return false;
                out.elements.push_back(std::move(v));
            }
            return true;
        }
        case 0x11: {
            if (!need(1) || *p++ != 0x0C)
                return false;
            uint32_t header = 0;
            // The length takes one to four bytes: seven bits from each of the first three, all
            // eight from a fourth. 81 01 gives 129.
            for (int i = 0; i < 4; ++i) {
                if (!need(1))
                    return false;
                const uint8_t b = *p++;
                if (i == 3) {
                    header = (header << 8) | b;
                    break;
                }
                header = (header << 7) | (b & 0x7F);
                if (!(b & 0x80))
                    break;
            }
            // The lowest bit is a flag, not part of the length, so 129 means 64 bytes.
            const size_t n = header >> 1;
            if (!need(n))
                return false;
            out.type = Value::ByteArray;
            out.text.assign(reinterpret_cast<const char*>(p), n);
            p += n;
            return true;
        }
        default:
            return false;
        }
    }

    const uint8_t* p;
    const uint8_t* end;
};

// Decodes a builder's output (with the leading 0x00 when amf3).
inline bool decode(const uint8_t* bytes, uint32_t length, bool amf3, std::string& name, Value& body)
{
    if (!bytes)
        return false;
    if (amf3) {
        if (length == 0 || bytes[0] != 0x00)
            return false;
        ++bytes;
        --length;
    }
    return Decoder(bytes, length).message(name, body);
}

}  // namespace amf0
